// The content models of the HTML 4.01 Transitional DTD (its ELEMENT declarations and the
// %inline, %block and %flow entities, exclusions applied), one record per tag number.
// Where that DTD has no declaration the record follows the HTML 4.01 Frameset DTD
// (FRAMESET: FRAMESET, FRAME, NOFRAMES) or, for ARTICLE, the flow content of a DIV.
// Content bits only: inclusions (+(INS|DEL) on BODY, the head elements on HEAD) are listed
// as members, and sequences and repetition are not represented.
#include <qzhtml/qzHtmlTagInfo.h>

#include <initializer_list>

namespace qzhtml {

namespace {

// Tag numbers in the order of the tag table; checked against TagNames by the tests.
enum : int {
  tNone,
  A,
  ABBR,
  ACRONYM,
  ADDRESS,
  APPLET,
  AREA,
  ARTICLE,
  B,
  BASE,
  BASEFONT,
  BDO,
  BIG,
  BLOCKQUOTE,
  BODY,
  BR,
  BUTTON,
  CAPTION,
  CENTER,
  CITE,
  CODE,
  COL,
  COLGROUP,
  DD,
  DEL,
  DFN,
  DIR,
  DIV,
  DL,
  DT,
  EM,
  FIELDSET,
  FONT,
  FORM,
  FRAME,
  FRAMESET,
  H1,
  H2,
  H3,
  H4,
  H5,
  H6,
  HEAD,
  HR,
  HTML,
  I,
  IFRAME,
  IMG,
  INPUT,
  INS,
  ISINDEX,
  KBD,
  LABEL,
  LEGEND,
  LI,
  LINK,
  MAP,
  MENU,
  META,
  NOFRAMES,
  NOSCRIPT,
  OBJECT,
  OL,
  OPTGROUP,
  OPTION,
  P,
  PARAM,
  PRE,
  Q,
  S,
  SAMP,
  SCRIPT,
  SELECT,
  SMALL,
  SPAN,
  STRIKE,
  STRONG,
  STYLE,
  SUB,
  SUP,
  TABLE,
  TBODY,
  TD,
  TEXTAREA,
  TFOOT,
  TH,
  THEAD,
  TITLE,
  TR,
  TT,
  U,
  UL,
  VAR,
  tCount
};
static_assert(tCount == MaxTagId + 1 && PRE == TagIdPRE && SCRIPT == TagIdSCRIPT &&
              STYLE == TagIdSTYLE);

// The other marks: #PCDATA allowed, an EMPTY-like element, an item of a list or a row.
constexpr int BitText = 112;
constexpr int BitEmpty = 9;
constexpr int BitItem = 8;

struct TSet {
  std::array<std::uint8_t, 16> Bytes{};

  constexpr TSet& Bit(int N) {
    Bytes[static_cast<std::size_t>(N / 8)] |= static_cast<std::uint8_t>(1u << (N % 8));
    return *this;
  }
  constexpr TSet& Tags(std::initializer_list<int> List) {
    for (const int T : List)
      Bit(T + 16);
    return *this;
  }
  constexpr TSet& Without(std::initializer_list<int> List) {
    for (const int T : List)
      Bytes[static_cast<std::size_t>((T + 16) / 8)] &=
          static_cast<std::uint8_t>(~(1u << ((T + 16) % 8)));
    return *this;
  }
  constexpr TSet& Add(const TSet& Other) {
    for (std::size_t I = 0; I < 16; ++I)
      Bytes[I] |= Other.Bytes[I];
    return *this;
  }
};

// %fontstyle, %phrase, %special and %formctrl, with #PCDATA.
constexpr TSet Inline() {
  return TSet{}.Bit(BitText).Tags(
      {TT,      I,      B,        U,      S,      STRIKE, BIG,      SMALL,       // fontstyle
       EM,      STRONG, DFN,      CODE,   SAMP,   KBD,    VAR,      CITE,  ABBR, // phrase
       ACRONYM, A,      IMG,      APPLET, OBJECT, FONT,   BASEFONT, BR,    SCRIPT,
       MAP,     Q,      SUB,      SUP,    SPAN,   BDO,    IFRAME, // special
       INPUT,   SELECT, TEXTAREA, LABEL,  BUTTON});               // formctrl
}
constexpr TSet Block() {
  return TSet{}.Tags({P,        H1,         H2,   H3,      H4, H5,    H6,       UL,
                      OL,       DIR,        MENU, PRE,     DL, DIV,   CENTER,   NOSCRIPT,
                      NOFRAMES, BLOCKQUOTE, FORM, ISINDEX, HR, TABLE, FIELDSET, ADDRESS});
}
constexpr TSet Flow() {
  return Block().Add(Inline());
}

constexpr std::array<TSet, tCount> MakeSets() {
  std::array<TSet, tCount> R{};
  R[tNone] = TSet{}.Bit(BitText);
  // (%inline;)*
  for (const int T : {TT,   I,   B,   U,    S,    STRIKE,  BIG,  SMALL, EM,     STRONG, DFN, CODE,
                      SAMP, KBD, VAR, CITE, ABBR, ACRONYM, FONT, SUB,   SUP,    SPAN,   BDO, P,
                      H1,   H2,  H3,  H4,   H5,   H6,      Q,    DT,    LEGEND, CAPTION})
    R[static_cast<std::size_t>(T)] = Inline();
  // (%flow;)*
  for (const int T : {ARTICLE, BLOCKQUOTE, CENTER, DD, DIV, IFRAME, LI, NOFRAMES, NOSCRIPT, TD, TH})
    R[static_cast<std::size_t>(T)] = Flow();
  R[A] = Inline().Without({A});
  R[LABEL] = Inline().Without({LABEL});
  R[PRE] = Inline().Without({IMG, OBJECT, APPLET, BIG, SMALL, SUB, SUP, FONT, BASEFONT});
  R[ADDRESS] = Inline().Tags({P});
  R[BODY] = Flow().Tags({INS, DEL});
  R[FORM] = Flow().Without({FORM});
  R[BUTTON] =
      Flow().Without({A, INPUT, SELECT, TEXTAREA, LABEL, BUTTON, FORM, FIELDSET, IFRAME, ISINDEX});
  R[FIELDSET] = Flow().Tags({LEGEND});
  R[OBJECT] = Flow().Tags({PARAM});
  R[APPLET] = Flow().Tags({PARAM});
  R[MAP] = Block().Tags({AREA});
  R[DL] = TSet{}.Tags({DT, DD});
  for (const int T : {UL, OL, DIR, MENU})
    R[static_cast<std::size_t>(T)] = TSet{}.Tags({LI});
  R[SELECT] = TSet{}.Tags({OPTGROUP, OPTION});
  R[OPTGROUP] = TSet{}.Tags({OPTION});
  R[TABLE] = TSet{}.Tags({CAPTION, COL, COLGROUP, THEAD, TFOOT, TBODY});
  R[COLGROUP] = TSet{}.Tags({COL});
  for (const int T : {THEAD, TFOOT, TBODY})
    R[static_cast<std::size_t>(T)] = TSet{}.Tags({TR});
  R[TR] = TSet{}.Tags({TH, TD});
  R[HTML] = TSet{}.Tags({HEAD, BODY});
  R[HEAD] = TSet{}.Tags({BASE, ISINDEX, LINK, META, OBJECT, SCRIPT, STYLE, TITLE});
  R[FRAMESET] = TSet{}.Tags({FRAMESET, FRAME, NOFRAMES});
  // #PCDATA only.
  R[TEXTAREA] = TSet{}.Bit(BitText);
  R[TITLE] = TSet{}.Bit(BitText);
  // BASEFONT, COL, DEL, INS, ISINDEX, PARAM, SCRIPT and STYLE stay empty.
  for (const int T : {AREA, BASE, BR, FRAME, HR, IMG, INPUT, LINK, META, OPTION})
    R[static_cast<std::size_t>(T)].Bit(BitEmpty);
  for (const int T : {LI, TD, TH})
    R[static_cast<std::size_t>(T)].Bit(BitItem);
  return R;
}

constexpr std::array<std::string_view, tCount> Names = {
    "",       "A",       "ABBR",     "ACRONYM",  "ADDRESS",  "APPLET",     "AREA",     "ARTICLE",
    "B",      "BASE",    "BASEFONT", "BDO",      "BIG",      "BLOCKQUOTE", "BODY",     "BR",
    "BUTTON", "CAPTION", "CENTER",   "CITE",     "CODE",     "COL",        "COLGROUP", "DD",
    "DEL",    "DFN",     "DIR",      "DIV",      "DL",       "DT",         "EM",       "FIELDSET",
    "FONT",   "FORM",    "FRAME",    "FRAMESET", "H1",       "H2",         "H3",       "H4",
    "H5",     "H6",      "HEAD",     "HR",       "HTML",     "I",          "IFRAME",   "IMG",
    "INPUT",  "INS",     "ISINDEX",  "KBD",      "LABEL",    "LEGEND",     "LI",       "LINK",
    "MAP",    "MENU",    "META",     "NOFRAMES", "NOSCRIPT", "OBJECT",     "OL",       "OPTGROUP",
    "OPTION", "P",       "PARAM",    "PRE",      "Q",        "S",          "SAMP",     "SCRIPT",
    "SELECT", "SMALL",   "SPAN",     "STRIKE",   "STRONG",   "STYLE",      "SUB",      "SUP",
    "TABLE",  "TBODY",   "TD",       "TEXTAREA", "TFOOT",    "TH",         "THEAD",    "TITLE",
    "TR",     "TT",      "U",        "UL",       "VAR"};

constexpr std::array<TTagInfo, tCount> MakeTagInfos() {
  constexpr auto Sets = MakeSets();
  std::array<TTagInfo, tCount> R{};
  for (std::size_t I = 0; I < R.size(); ++I)
    R[I] = {Names[I], Sets[I].Bytes};
  return R;
}

} // namespace

// Constant data, so it is there before any code runs and needs no release.
constexpr std::array<TTagInfo, MaxTagId + 1> TagInfos = MakeTagInfos();

} // namespace qzhtml
