// qzEncoding.cpp: the label table, the browsers' prescan for a meta element and the longer
// search through the head, the UTF-8 check, and the decoders to UTF-8.
#include <qzhtml/qzEncoding.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include <iconv.h>

namespace qzhtml {
namespace {

// Every label of every encoding browsers know, sorted by its bytes.
// clang-format off
constexpr std::array<TEncodingLabel, 228> LabelList = {{
    {"866", "IBM866"}, {"ansi_x3.4-1968", "windows-1252"}, {"arabic", "ISO-8859-6"},
    {"ascii", "windows-1252"}, {"asmo-708", "ISO-8859-6"}, {"big5", "Big5"}, {"big5-hkscs", "Big5"},
    {"chinese", "GBK"}, {"cn-big5", "Big5"}, {"cp1250", "windows-1250"}, {"cp1251", "windows-1251"},
    {"cp1252", "windows-1252"}, {"cp1253", "windows-1253"}, {"cp1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"cp1256", "windows-1256"}, {"cp1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"cp819", "windows-1252"}, {"cp866", "IBM866"}, {"csbig5", "Big5"},
    {"cseuckr", "EUC-KR"}, {"cseucpkdfmtjapanese", "EUC-JP"}, {"csgb2312", "GBK"},
    {"csibm866", "IBM866"}, {"csiso2022jp", "ISO-2022-JP"}, {"csiso2022kr", "replacement"},
    {"csiso58gb231280", "GBK"}, {"csiso88596e", "ISO-8859-6"}, {"csiso88596i", "ISO-8859-6"},
    {"csiso88598e", "ISO-8859-8"}, {"csiso88598i", "ISO-8859-8-I"}, {"csisolatin1", "windows-1252"},
    {"csisolatin2", "ISO-8859-2"}, {"csisolatin3", "ISO-8859-3"}, {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "windows-1254"}, {"csisolatin6", "ISO-8859-10"}, {"csisolatin9", "ISO-8859-15"},
    {"csisolatinarabic", "ISO-8859-6"}, {"csisolatincyrillic", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"}, {"csisolatinhebrew", "ISO-8859-8"}, {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "EUC-KR"}, {"csmacintosh", "macintosh"}, {"csshiftjis", "Shift_JIS"},
    {"csunicode", "UTF-16LE"}, {"cyrillic", "ISO-8859-5"}, {"dos-874", "windows-874"},
    {"ecma-114", "ISO-8859-6"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"euc-jp", "EUC-JP"}, {"euc-kr", "EUC-KR"}, {"gb18030", "gb18030"}, {"gb2312", "GBK"},
    {"gb_2312", "GBK"}, {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"}, {"hebrew", "ISO-8859-8"}, {"hz-gb-2312", "replacement"},
    {"ibm819", "windows-1252"}, {"ibm866", "IBM866"}, {"iso-10646-ucs-2", "UTF-16LE"},
    {"iso-2022-cn", "replacement"}, {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-jp", "ISO-2022-JP"}, {"iso-2022-kr", "replacement"}, {"iso-8859-1", "windows-1252"},
    {"iso-8859-10", "ISO-8859-10"}, {"iso-8859-11", "windows-874"}, {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso-8859-15", "ISO-8859-15"}, {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"}, {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"}, {"iso-8859-7", "ISO-8859-7"}, {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"}, {"iso-8859-8-i", "ISO-8859-8-I"},
    {"iso-8859-9", "windows-1254"}, {"iso-ir-100", "windows-1252"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso-ir-109", "ISO-8859-3"}, {"iso-ir-110", "ISO-8859-4"}, {"iso-ir-126", "ISO-8859-7"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso-ir-138", "ISO-8859-8"}, {"iso-ir-144", "ISO-8859-5"},
    {"iso-ir-148", "windows-1254"}, {"iso-ir-149", "EUC-KR"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso-ir-58", "GBK"}, {"iso8859-1", "windows-1252"}, {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "windows-874"}, {"iso8859-13", "ISO-8859-13"}, {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"}, {"iso8859-2", "ISO-8859-2"}, {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"}, {"iso8859-5", "ISO-8859-5"}, {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"}, {"iso8859-8", "ISO-8859-8"}, {"iso8859-9", "windows-1254"},
    {"iso88591", "windows-1252"}, {"iso885910", "ISO-8859-10"}, {"iso885911", "windows-874"},
    {"iso885913", "ISO-8859-13"}, {"iso885914", "ISO-8859-14"}, {"iso885915", "ISO-8859-15"},
    {"iso88592", "ISO-8859-2"}, {"iso88593", "ISO-8859-3"}, {"iso88594", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"}, {"iso88596", "ISO-8859-6"}, {"iso88597", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"}, {"iso88599", "windows-1254"}, {"iso_8859-1", "windows-1252"},
    {"iso_8859-15", "ISO-8859-15"}, {"iso_8859-1:1987", "windows-1252"},
    {"iso_8859-2", "ISO-8859-2"}, {"iso_8859-2:1987", "ISO-8859-2"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"}, {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"}, {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"}, {"koi8_r", "KOI8-R"},
    {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"}, {"ksc_5601", "EUC-KR"}, {"l1", "windows-1252"}, {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"}, {"l4", "ISO-8859-4"}, {"l5", "windows-1254"}, {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"}, {"latin1", "windows-1252"}, {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"}, {"latin4", "ISO-8859-4"}, {"latin5", "windows-1254"},
    {"latin6", "ISO-8859-10"}, {"logical", "ISO-8859-8-I"}, {"mac", "macintosh"},
    {"macintosh", "macintosh"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"},
    {"replacement", "replacement"}, {"shift-jis", "Shift_JIS"}, {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"}, {"sun_eu_greek", "ISO-8859-7"}, {"tis-620", "windows-874"},
    {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"}, {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"}, {"us-ascii", "windows-1252"}, {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"}, {"utf-16le", "UTF-16LE"}, {"utf-8", "UTF-8"}, {"utf8", "UTF-8"},
    {"visual", "ISO-8859-8"}, {"windows-1250", "windows-1250"}, {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"}, {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"}, {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"}, {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"}, {"windows-31j", "Shift_JIS"}, {"windows-874", "windows-874"},
    {"windows-949", "EUC-KR"}, {"x-cp1250", "windows-1250"}, {"x-cp1251", "windows-1251"},
    {"x-cp1252", "windows-1252"}, {"x-cp1253", "windows-1253"}, {"x-cp1254", "windows-1254"},
    {"x-cp1255", "windows-1255"}, {"x-cp1256", "windows-1256"}, {"x-cp1257", "windows-1257"},
    {"x-cp1258", "windows-1258"}, {"x-euc-jp", "EUC-JP"}, {"x-gbk", "GBK"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-roman", "macintosh"},
    {"x-mac-ukrainian", "x-mac-cyrillic"}, {"x-sjis", "Shift_JIS"}, {"x-unicode20utf8", "UTF-8"},
    {"x-user-defined", "x-user-defined"}, {"x-x-big5", "Big5"},
}};
// clang-format on

constexpr std::size_t LongestLabel = 19; // "cseucpkdfmtjapanese"

static_assert(
    [] {
      for (std::size_t I = 1; I < LabelList.size(); ++I)
        if (!(LabelList[I - 1].Label < LabelList[I].Label))
          return false;
      return true;
    }(),
    "labels sorted and distinct");
static_assert(
    [] {
      std::size_t Longest = 0;
      for (const auto& L : LabelList) {
        for (const char C : L.Label)
          if (C >= 'A' && C <= 'Z')
            return false;
        Longest = std::max(Longest, L.Label.size());
      }
      return Longest == LongestLabel;
    }(),
    "labels are lower case");
// 40 encodings, and each name, in lower case, is a label of its own encoding.
constexpr bool FoldedEquals(std::string_view Lower, std::string_view Name) {
  if (Lower.size() != Name.size())
    return false;
  for (std::size_t I = 0; I < Name.size(); ++I) {
    const char C = Name[I] >= 'A' && Name[I] <= 'Z' ? static_cast<char>(Name[I] + 32) : Name[I];
    if (Lower[I] != C)
      return false;
  }
  return true;
}
static_assert([] {
  std::array<std::string_view, LabelList.size()> Names{};
  std::size_t Count = 0;
  for (const auto& L : LabelList) {
    bool Seen = false;
    for (std::size_t I = 0; I < Count; ++I)
      Seen = Seen || Names[I] == L.Name;
    if (!Seen)
      Names[Count++] = L.Name;
    bool Labelled = false;
    for (const auto& M : LabelList)
      Labelled = Labelled || (FoldedEquals(M.Label, L.Name) && M.Name == L.Name);
    if (!Labelled)
      return false;
  }
  return Count == 40;
}());

constexpr bool IsSpace(std::uint8_t C) {
  return C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}
constexpr std::uint8_t Lower(std::uint8_t C) {
  return C >= 'A' && C <= 'Z' ? static_cast<std::uint8_t>(C + ('a' - 'A')) : C;
}

using TBytes = std::span<const std::uint8_t>;

// The bytes at P equal Lit (lower case) under ASCII case folding; P has Lit.size() bytes.
bool EqualsFolded(const std::uint8_t* P, std::string_view Lit) {
  for (std::size_t I = 0; I < Lit.size(); ++I)
    if (Lower(P[I]) != static_cast<std::uint8_t>(Lit[I]))
      return false;
  return true;
}
bool EqualsFolded(TBytes B, std::string_view Lit) {
  return B.size() == Lit.size() && EqualsFolded(B.data(), Lit);
}

std::string_view NameOfLabel(TBytes B) {
  while (!B.empty() && IsSpace(B.front()))
    B = B.subspan(1);
  while (!B.empty() && IsSpace(B.back()))
    B = B.first(B.size() - 1);
  if (B.empty() || B.size() > LongestLabel)
    return {};
  char Folded[LongestLabel];
  for (std::size_t I = 0; I < B.size(); ++I)
    Folded[I] = static_cast<char>(Lower(B[I]));
  const std::string_view Key(Folded, B.size());
  const auto It =
      std::lower_bound(LabelList.begin(), LabelList.end(), Key,
                       [](const TEncodingLabel& L, std::string_view K) { return L.Label < K; });
  return It != LabelList.end() && It->Label == Key ? It->Name : std::string_view{};
}

// The prescan reads [P, End); running out of bytes anywhere gives up, as the construct it
// was reading may go on past them.
class TPrescan {
public:
  TPrescan(const std::uint8_t* Begin, const std::uint8_t* End) : P(Begin), E(End) {}
  std::string_view Run();
  // The head as the parser meets it: the encoding of the first meta element that declares
  // one, or empty; Ended says whether the bytes ran out before the head did.
  std::string_view RunHead(bool& Ended);

private:
  enum class TGot { Attribute, None, Ended };
  struct TAttribute {
    TBytes Name;
    TBytes Value;
  };

  const std::uint8_t* P;
  const std::uint8_t* E;

  bool Has(std::size_t N) const { return static_cast<std::size_t>(E - P) >= N; }
  TGot GetAttribute(TAttribute& A);
  // At "<meta" and the byte after it: the encoding it declares, or empty.
  std::string_view ReadMeta(bool& Ended);
  // Past the body of a script, style, title or other element of raw text whose name is
  // Name, and its end tag's name; false when the bytes end first.
  bool SkipRawText(std::string_view Name);
  // On to the next Stop byte; false when there is none.
  template <class TStop>
  bool SkipTo(TStop Stop) {
    while (P < E && !Stop(*P))
      ++P;
    return P < E;
  }
};

// An attribute name runs to '=', whitespace, '/' or '>' (a leading '=' is part of it); a
// value is quoted or runs to whitespace or '>'. The position is left on the byte after.
TPrescan::TGot TPrescan::GetAttribute(TAttribute& A) {
  if (!SkipTo([](std::uint8_t C) { return !IsSpace(C) && C != '/'; }))
    return TGot::Ended;
  if (*P == '>')
    return TGot::None;
  const std::uint8_t* Name = P++;
  for (;;) {
    if (P == E)
      return TGot::Ended;
    if (*P == '=' || IsSpace(*P) || *P == '/' || *P == '>')
      break;
    ++P;
  }
  A = {{Name, P}, {}};
  if (IsSpace(*P)) {
    if (!SkipTo([](std::uint8_t C) { return !IsSpace(C); }))
      return TGot::Ended;
    if (*P != '=')
      return TGot::Attribute; // a name alone; this byte starts the next
  } else if (*P != '=') {
    return TGot::Attribute; // '/' or '>'
  }
  ++P;
  if (!SkipTo([](std::uint8_t C) { return !IsSpace(C); }))
    return TGot::Ended;
  if (*P == '"' || *P == '\'') {
    const std::uint8_t Quote = *P++;
    const std::uint8_t* Value = P;
    if (!SkipTo([Quote](std::uint8_t C) { return C == Quote; }))
      return TGot::Ended;
    A.Value = {Value, P++};
    return TGot::Attribute;
  }
  if (*P == '>')
    return TGot::Attribute;
  const std::uint8_t* Value = P;
  if (!SkipTo([](std::uint8_t C) { return IsSpace(C) || C == '>'; }))
    return TGot::Ended;
  A.Value = {Value, P};
  return TGot::Attribute;
}

// The encoding a content attribute's value names: the first "charset" followed by '=',
// then a quoted label or one ending at whitespace or ';'.
std::string_view CharsetOfContent(TBytes V) {
  constexpr std::string_view Charset = "charset";
  std::size_t I = 0;
  for (;;) {
    while (I + Charset.size() <= V.size() && !EqualsFolded(V.data() + I, Charset))
      ++I;
    if (I + Charset.size() > V.size())
      return {};
    I += Charset.size();
    while (I < V.size() && IsSpace(V[I]))
      ++I;
    if (I < V.size() && V[I] == '=')
      break;
  }
  ++I;
  while (I < V.size() && IsSpace(V[I]))
    ++I;
  if (I == V.size())
    return {};
  if (V[I] == '"' || V[I] == '\'') {
    std::size_t Close = I + 1;
    while (Close < V.size() && V[Close] != V[I])
      ++Close;
    return Close == V.size() ? std::string_view{} : NameOfLabel(V.subspan(I + 1, Close - I - 1));
  }
  std::size_t End = I;
  while (End < V.size() && !IsSpace(V[End]) && V[End] != ';')
    ++End;
  return NameOfLabel(V.subspan(I, End - I));
}

std::string_view TPrescan::ReadMeta(bool& Ended) {
  P += 6; // "<meta" and the whitespace or '/' after it
  bool SeenHttpEquiv = false, SeenContent = false, SeenCharset = false;
  bool GotPragma = false;
  enum { NoNeed, NeedPragma, NoPragma } Need = NoNeed;
  bool CharsetSet = false; // a charset attribute was read, even one naming nothing known
  std::string_view Charset;
  for (;;) {
    TAttribute A;
    const TGot Got = GetAttribute(A);
    if (Got == TGot::Ended) {
      Ended = true;
      return {};
    }
    if (Got == TGot::None)
      break;
    // Only the first of two attributes of one name counts.
    if (EqualsFolded(A.Name, "http-equiv")) {
      if (!std::exchange(SeenHttpEquiv, true) && EqualsFolded(A.Value, "content-type"))
        GotPragma = true;
    } else if (EqualsFolded(A.Name, "content")) {
      if (!std::exchange(SeenContent, true) && !CharsetSet) {
        const std::string_view Found = CharsetOfContent(A.Value);
        if (!Found.empty()) {
          Charset = Found;
          CharsetSet = true;
          Need = NeedPragma;
        }
      }
    } else if (EqualsFolded(A.Name, "charset")) {
      if (!std::exchange(SeenCharset, true)) {
        Charset = NameOfLabel(A.Value);
        CharsetSet = true;
        Need = NoPragma;
      }
    }
  }
  if (Need == NoNeed || (Need == NeedPragma && !GotPragma) || Charset.empty())
    return {};
  if (Charset == "UTF-16BE" || Charset == "UTF-16LE")
    return "UTF-8";
  if (Charset == "x-user-defined")
    return "windows-1252";
  return Charset;
}

constexpr bool IsAsciiLetter(std::uint8_t C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

std::string_view TPrescan::Run() {
  for (; P < E; ++P) {
    if (*P != '<')
      continue;
    if (Has(4) && P[1] == '!' && P[2] == '-' && P[3] == '-') {
      // To the first "-->", whose dashes may be those of "<!--".
      P += 4;
      while (P < E && !(*P == '>' && P[-1] == '-' && P[-2] == '-'))
        ++P;
      if (P == E)
        return {};
    } else if (Has(6) && EqualsFolded(P + 1, "meta") && (IsSpace(P[5]) || P[5] == '/')) {
      bool Ended = false;
      const std::string_view Found = ReadMeta(Ended);
      if (Ended)
        return {};
      if (!Found.empty())
        return Found;
    } else if (Has(2) && (IsAsciiLetter(P[1]) || (Has(3) && P[1] == '/' && IsAsciiLetter(P[2])))) {
      // A tag: its name, then its attributes, whose values may hold '>'.
      if (!SkipTo([](std::uint8_t C) { return IsSpace(C) || C == '>'; }))
        return {};
      TAttribute A;
      TGot Got;
      while ((Got = GetAttribute(A)) == TGot::Attribute) {
      }
      if (Got == TGot::Ended)
        return {};
    } else if (Has(2) && (P[1] == '!' || P[1] == '/' || P[1] == '?')) {
      if (!SkipTo([](std::uint8_t C) { return C == '>'; }))
        return {};
    }
  }
  return {};
}

// The elements whose bodies the parser reads as raw text, up to their end tag; a browser
// runs scripts, so noscript is one of them.
constexpr std::array<std::string_view, 9> RawTextNames = {
    "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript",
};

bool TPrescan::SkipRawText(std::string_view Name) {
  for (;;) {
    const void* Lt = std::memchr(P, '<', static_cast<std::size_t>(E - P));
    if (Lt == nullptr)
      return false;
    P = static_cast<const std::uint8_t*>(Lt);
    if (!Has(Name.size() + 3))
      return false;
    if (P[1] == '/' && EqualsFolded(P + 2, Name)) {
      const std::uint8_t After = P[2 + Name.size()];
      if (IsSpace(After) || After == '/' || After == '>') {
        P += 2 + Name.size();
        return true;
      }
    }
    ++P;
  }
}

std::string_view TPrescan::RunHead(bool& Ended) {
  Ended = true;
  for (; P < E; ++P) {
    if (IsSpace(*P))
      continue;
    if (*P != '<') {
      Ended = false; // text that is not blank: the body has begun
      return {};
    }
    if (!Has(2))
      return {};
    if (P[1] == '!') {
      if (Has(4) && P[2] == '-' && P[3] == '-') {
        // "<!-->" and "<!--->" close at once; else the first "-->" or "--!>".
        P += 4;
        if (P < E && *P == '>')
          continue;
        if (Has(2) && P[0] == '-' && P[1] == '>') {
          ++P;
          continue;
        }
        for (;; ++P) {
          if (!Has(3))
            return {};
          if (P[0] == '-' && P[1] == '-' && (P[2] == '>' || (Has(4) && P[2] == '!' && P[3] == '>')))
            break;
        }
        P += P[2] == '>' ? 2 : 3;
        continue;
      }
      if (!Has(4) && (P + 2 == E || P[2] == '-'))
        return {};
      if (!SkipTo([](std::uint8_t C) { return C == '>'; }))
        return {};
      continue;
    }
    if (P[1] == '?' || (P[1] == '/' && Has(3) && !IsAsciiLetter(P[2]) && P[2] != '>')) {
      if (!SkipTo([](std::uint8_t C) { return C == '>'; }))
        return {};
      continue;
    }
    if (P[1] == '/' && !Has(3))
      return {};
    if (P[1] == '/' && P[2] == '>') {
      P += 2;
      continue;
    }
    const bool EndTag = P[1] == '/';
    if (!EndTag && !IsAsciiLetter(P[1])) {
      Ended = false; // '<' as text
      return {};
    }
    const std::uint8_t* Name = P + (EndTag ? 2 : 1);
    P = Name;
    if (!SkipTo([](std::uint8_t C) { return IsSpace(C) || C == '/' || C == '>'; }))
      return {};
    const TBytes TagName(Name, P);
    if (!EndTag && *P != '>' && EqualsFolded(TagName, "meta")) {
      P = Name - 1; // ReadMeta starts at "<meta"
      bool Cut = false;
      const std::string_view Found = ReadMeta(Cut);
      if (Cut)
        return {};
      if (!Found.empty()) {
        Ended = false;
        return Found;
      }
      continue; // on '>'
    }
    if (!EndTag && (EqualsFolded(TagName, "body") || EqualsFolded(TagName, "plaintext"))) {
      Ended = false;
      return {};
    }
    TAttribute A;
    TGot Got;
    while ((Got = GetAttribute(A)) == TGot::Attribute) {
    }
    if (Got == TGot::Ended)
      return {};
    if (EndTag)
      continue;
    for (const std::string_view Raw : RawTextNames)
      if (EqualsFolded(TagName, Raw)) {
        if (!SkipRawText(Raw))
          return {};
        // The end tag's attributes, if any, up to its '>'.
        if (!SkipTo([](std::uint8_t C) { return C == '>'; }))
          return {};
        break;
      }
  }
  return {};
}

} // namespace

std::span<const TEncodingLabel> EncodingLabels() noexcept {
  return LabelList;
}

std::string_view EncodingNameOfLabel(std::string_view Label) noexcept {
  return NameOfLabel({reinterpret_cast<const std::uint8_t*>(Label.data()), Label.size()});
}

TEncoding EncodingOfName(std::string_view Name) noexcept {
  if (Name == "UTF-8")
    return TEncoding::Utf8;
  if (Name == "UTF-16LE")
    return TEncoding::Utf16LE;
  if (Name == "UTF-16BE")
    return TEncoding::Utf16BE;
  if (Name == "windows-1252")
    return TEncoding::Windows1252;
  return TEncoding::Other;
}

TSniffedEncoding SniffEncoding(std::span<const std::uint8_t> Head,
                               std::string_view DefaultLabel) noexcept {
  using TSource = TSniffedEncoding::TSource;
  const std::size_t N = Head.size();
  if (N >= 3 && Head[0] == 0xEF && Head[1] == 0xBB && Head[2] == 0xBF)
    return {TEncoding::Utf8, "UTF-8", 3, TSource::Bom};
  if (N >= 2 && Head[0] == 0xFE && Head[1] == 0xFF)
    return {TEncoding::Utf16BE, "UTF-16BE", 2, TSource::Bom};
  if (N >= 2 && Head[0] == 0xFF && Head[1] == 0xFE)
    return {TEncoding::Utf16LE, "UTF-16LE", 2, TSource::Bom};
  const std::size_t Scanned = std::min<std::size_t>(N, 1024);
  const std::string_view Found = TPrescan(Head.data(), Head.data() + Scanned).Run();
  if (!Found.empty())
    return {EncodingOfName(Found), Found, 0, TSource::Meta};
  std::string_view Default = EncodingNameOfLabel(DefaultLabel);
  if (Default.empty())
    Default = "windows-1252";
  return {EncodingOfName(Default), Default, 0, TSource::Default};
}

bool IsValidUtf8(std::span<const std::uint8_t> Bytes) noexcept {
  const std::uint8_t* P = Bytes.data();
  const std::uint8_t* const E = P + Bytes.size();
  while (P < E) {
    // ASCII in two words at a time.
    if (E - P >= 16) {
      std::uint64_t A, B;
      std::memcpy(&A, P, 8);
      std::memcpy(&B, P + 8, 8);
      if (((A | B) & 0x8080808080808080u) == 0) {
        P += 16;
        continue;
      }
    }
    const std::size_t Length =
        Utf8SequenceLength({reinterpret_cast<const char*>(P),
                            std::min<std::size_t>(4, static_cast<std::size_t>(E - P))});
    if (Length == 0)
      return false;
    P += Length;
  }
  return true;
}

TDocumentEncoding FindDocumentEncoding(std::span<const std::uint8_t> Document,
                                       std::string_view TransportLabel) noexcept {
  using TSource = TDocumentEncoding::TSource;
  const TSniffedEncoding Bom =
      SniffEncoding(Document.first(std::min<std::size_t>(Document.size(), 3)));
  if (Bom.Source == TSniffedEncoding::TSource::Bom)
    return {Bom.Encoding, Bom.Name, Bom.BomLength, TSource::Bom, true};
  if (const std::string_view Name = EncodingNameOfLabel(TransportLabel); !Name.empty())
    return {EncodingOfName(Name), Name, 0, TSource::Transport, true};
  // The prescan as browsers run it before they parse, then the head as the parser meets it.
  const std::uint8_t* const Begin = Document.data();
  std::string_view Found =
      TPrescan(Begin, Begin + std::min<std::size_t>(Document.size(), 1024)).Run();
  bool Ended = false;
  if (Found.empty())
    Found = TPrescan(Begin, Begin + Document.size()).RunHead(Ended);
  if (!Found.empty())
    return {EncodingOfName(Found), Found, 0, TSource::Meta, true};
  if (IsValidUtf8(Document))
    return {TEncoding::Utf8, "UTF-8", 0, TSource::Utf8, !Ended};
  return {TEncoding::Windows1252, "windows-1252", 0, TSource::Default, !Ended};
}

std::string_view EncodingSourceName(TDocumentEncoding::TSource Source) noexcept {
  switch (Source) {
  case TDocumentEncoding::TSource::Bom:
    return "bom";
  case TDocumentEncoding::TSource::Transport:
    return "transport";
  case TDocumentEncoding::TSource::Meta:
    return "meta";
  case TDocumentEncoding::TSource::Utf8:
    return "utf-8";
  case TDocumentEncoding::TSource::Default:
    break;
  }
  return "default";
}

namespace {

char* PutUtf8(char* Out, char32_t C) {
  return Out + EncodeUtf8(C, Out);
}

constexpr char32_t Replacement = 0xFFFD;

} // namespace

void TUtf16Decoder::Decode(std::span<const std::uint8_t> In, std::string& Out) {
  // Room for the worst case, cut back at the end: a unit gives at most 3 bytes, a pair 4,
  // and a pending lead that turns out alone 3 more.
  const std::size_t Start = Out.size();
  Out.resize(Start + (In.size() + 1) / 2 * 3 + 3);
  char* W = Out.data() + Start;
  const std::uint8_t* P = In.data();
  const std::uint8_t* const E = P + In.size();
  const unsigned Hi = FBigEndian ? 0 : 1; // the index of the high byte in a unit
  auto Unit = [&](std::uint8_t B0, std::uint8_t B1) -> char16_t {
    return static_cast<char16_t>(Hi == 0 ? (B0 << 8) | B1 : (B1 << 8) | B0);
  };
  auto Put = [&](char16_t U) {
    if (FLead != 0) {
      if (U >= 0xDC00 && U <= 0xDFFF) {
        W = PutUtf8(W, 0x10000 + ((static_cast<char32_t>(FLead) - 0xD800) << 10) + (U - 0xDC00));
        FLead = 0;
        return;
      }
      W = PutUtf8(W, Replacement);
      FLead = 0;
    }
    if (U >= 0xD800 && U <= 0xDBFF)
      FLead = U;
    else if (U >= 0xDC00 && U <= 0xDFFF)
      W = PutUtf8(W, Replacement);
    else
      W = PutUtf8(W, U);
  };
  if (FHaveByte && P < E) {
    Put(Unit(FByte, *P++));
    FHaveByte = false;
  }
  while (E - P >= 2) {
    // ASCII units straight through while no lead waits.
    if (FLead == 0 && P[Hi] == 0 && P[1 - Hi] < 0x80) {
      *W++ = static_cast<char>(P[1 - Hi]);
      P += 2;
      continue;
    }
    Put(Unit(P[0], P[1]));
    P += 2;
  }
  if (P < E) {
    FByte = *P;
    FHaveByte = true;
  }
  Out.resize(static_cast<std::size_t>(W - Out.data()));
}

void TUtf16Decoder::Finish(std::string& Out) {
  if (FHaveByte || FLead != 0)
    Out += "\xEF\xBF\xBD";
  FHaveByte = false;
  FLead = 0;
}

namespace {

// How a TDecoder decodes.
enum class TDecoderKind : std::uint8_t {
  Utf8,
  Utf16,
  SingleByte, // through a table of 0x80..0xFF
  Refused,    // "replacement": one U+FFFD for the whole input
  MultiByte,  // through iconv
};

// The name iconv knows each encoding by that browsers read through it, chosen so that it
// decodes as they do: Shift_JIS as Microsoft's code page, GBK as gb18030, Big5 with the
// Hong Kong extensions, EUC-KR as the unified Hangul code page.
struct TIconvName {
  std::string_view Name;
  const char* Iconv;
  bool MultiByte;
};
constexpr std::array<TIconvName, 34> IconvNames = {{
    {"Big5", "BIG5-HKSCS", true},
    {"EUC-JP", "EUC-JP", true},
    {"EUC-KR", "CP949", true},
    {"GBK", "GB18030", true},
    {"IBM866", "CP866", false},
    {"ISO-2022-JP", "ISO-2022-JP", true},
    {"ISO-8859-10", "ISO-8859-10", false},
    {"ISO-8859-13", "ISO-8859-13", false},
    {"ISO-8859-14", "ISO-8859-14", false},
    {"ISO-8859-15", "ISO-8859-15", false},
    {"ISO-8859-16", "ISO-8859-16", false},
    {"ISO-8859-2", "ISO-8859-2", false},
    {"ISO-8859-3", "ISO-8859-3", false},
    {"ISO-8859-4", "ISO-8859-4", false},
    {"ISO-8859-5", "ISO-8859-5", false},
    {"ISO-8859-6", "ISO-8859-6", false},
    {"ISO-8859-7", "ISO-8859-7", false},
    {"ISO-8859-8", "ISO-8859-8", false},
    {"ISO-8859-8-I", "ISO-8859-8", false},
    {"KOI8-R", "KOI8-R", false},
    {"KOI8-U", "KOI8-U", false},
    {"Shift_JIS", "WINDOWS-31J", true},
    {"gb18030", "GB18030", true},
    {"macintosh", "MACINTOSH", false},
    {"windows-1250", "CP1250", false},
    {"windows-1251", "CP1251", false},
    {"windows-1253", "CP1253", false},
    {"windows-1254", "CP1254", false},
    {"windows-1255", "CP1255", false},
    {"windows-1256", "CP1256", false},
    {"windows-1257", "CP1257", false},
    {"windows-1258", "CP1258", false},
    {"windows-874", "CP874", false},
    {"x-mac-cyrillic", "MAC-CYRILLIC", false},
}};

// Where the C library's table and the browsers' differ for a single-byte encoding.
struct TTableFix {
  std::string_view Name;
  std::uint8_t Byte;
  char32_t Ch;
};
constexpr std::array<TTableFix, 2> TableFixes = {{
    {"KOI8-U", 0xAE, 0x045E}, // browsers read KOI8-U with the Belarusian letters of KOI8-RU
    {"KOI8-U", 0xBE, 0x040E},
}};

const std::uint8_t* SkipAscii(const std::uint8_t* P, const std::uint8_t* E) {
  while (E - P >= 16) {
    std::uint64_t A, B;
    std::memcpy(&A, P, 8);
    std::memcpy(&B, P + 8, 8);
    if (((A | B) & 0x8080808080808080u) != 0)
      break;
    P += 16;
  }
  while (P < E && *P < 0x80)
    ++P;
  return P;
}

// The lead bytes of a multi-byte encoding's two-byte sequences, whose second byte, when it
// is not ASCII, browsers take into the U+FFFD of a sequence that does not decode.
bool IsLead(std::string_view Name, std::uint8_t B) {
  if (Name == "Shift_JIS")
    return (B >= 0x81 && B <= 0x9F) || (B >= 0xE0 && B <= 0xFC);
  if (Name == "EUC-JP")
    return B == 0x8E || B == 0x8F || (B >= 0xA1 && B <= 0xFE);
  return B >= 0x81 && B <= 0xFE;
}

// What a UTF-8 lead byte needs after it: its sequence's length (0 for a byte that cannot
// lead) and the range of its second byte, which rules out overlong forms, surrogates and
// values past U+10FFFF; the rest are 80..BF.
struct TUtf8Need {
  std::size_t Length = 0;
  std::uint8_t Low = 0x80, High = 0xBF;
  bool Fits(std::size_t Index, std::uint8_t B) const {
    return Index == 1 ? B >= Low && B <= High : (B & 0xC0) == 0x80;
  }
};
constexpr TUtf8Need Utf8Need(std::uint8_t B0) {
  if (B0 >= 0xC2 && B0 <= 0xDF)
    return {2};
  if (B0 >= 0xE0 && B0 <= 0xEF)
    return {3, std::uint8_t(B0 == 0xE0 ? 0xA0 : 0x80), std::uint8_t(B0 == 0xED ? 0x9F : 0xBF)};
  if (B0 >= 0xF0 && B0 <= 0xF4)
    return {4, std::uint8_t(B0 == 0xF0 ? 0x90 : 0x80), std::uint8_t(B0 == 0xF4 ? 0x8F : 0xBF)};
  return {};
}

} // namespace

struct TDecoder::TState {
  TDecoderKind Kind = TDecoderKind::Utf8;
  std::string_view Name;
  std::optional<TUtf16Decoder> Utf16;
  iconv_t Cd = reinterpret_cast<iconv_t>(-1);
  bool AsciiRuns = true; // ASCII bytes between characters stand for themselves
  bool ReplacementGiven = false;
  std::string Carry; // the start of a sequence the last block cut off
  // The UTF-8 of 0x80..0xFF for a single-byte encoding.
  std::array<std::array<char, 4>, 128> High{};
  std::array<std::uint8_t, 128> HighLength{};

  ~TState() {
    if (Cd != reinterpret_cast<iconv_t>(-1))
      iconv_close(Cd);
  }

  void DecodeUtf8(const std::uint8_t* P, const std::uint8_t* E, std::string& Out);
  void DecodeSingleByte(const std::uint8_t* P, const std::uint8_t* E, std::string& Out);
  void DecodeMultiByte(const std::uint8_t* P, const std::uint8_t* E, std::string& Out);
  // Converts [P, E) through iconv; returns how many bytes at its end start a sequence that
  // the block cut off (0 unless AtBlockEnd, when more bytes may finish it).
  std::size_t Convert(const std::uint8_t* P, const std::uint8_t* E, bool AtBlockEnd,
                      std::string& Out);
  // The bytes of a sequence at P..E that iconv refused, taken into one U+FFFD.
  std::size_t BadLength(const std::uint8_t* P, const std::uint8_t* E) const;
};

TDecoder::TDecoder(std::string_view Label) : FState(std::make_unique<TState>()) {
  TState& S = *FState;
  S.Name = EncodingNameOfLabel(Label);
  if (S.Name.empty())
    throw std::invalid_argument("qzhtml: unknown encoding \"" + std::string(Label) + "\"");
  if (S.Name == "UTF-8") {
    S.Kind = TDecoderKind::Utf8;
  } else if (S.Name == "UTF-16LE" || S.Name == "UTF-16BE") {
    S.Kind = TDecoderKind::Utf16;
    S.Utf16.emplace(S.Name == "UTF-16BE");
  } else if (S.Name == "replacement") {
    S.Kind = TDecoderKind::Refused;
  } else if (S.Name == "windows-1252" || S.Name == "x-user-defined") {
    S.Kind = TDecoderKind::SingleByte;
    const bool UserDefined = S.Name == "x-user-defined";
    for (unsigned B = 0x80; B < 0x100; ++B) {
      const char32_t Ch =
          UserDefined ? 0xF780 + (B - 0x80) : Windows1252ToUnicode(static_cast<std::uint8_t>(B));
      S.HighLength[B - 0x80] = static_cast<std::uint8_t>(EncodeUtf8(Ch, S.High[B - 0x80].data()));
    }
  } else {
    const auto It = std::find_if(IconvNames.begin(), IconvNames.end(),
                                 [&S](const TIconvName& N) { return N.Name == S.Name; });
    if (It == IconvNames.end())
      throw std::invalid_argument("qzhtml: no decoder for \"" + std::string(S.Name) + "\"");
    S.Cd = iconv_open("UTF-8", It->Iconv);
    if (S.Cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("qzhtml: the C library cannot convert " + std::string(S.Name));
    S.AsciiRuns = S.Name != "ISO-2022-JP";
    if (It->MultiByte) {
      S.Kind = TDecoderKind::MultiByte;
    } else {
      // A table made once, a byte at a time: faster than iconv, and free of the
      // converters that hold a letter back to join it with an accent that may follow.
      S.Kind = TDecoderKind::SingleByte;
      for (unsigned B = 0x80; B < 0x100; ++B) {
        char In = static_cast<char>(B);
        char* InP = &In;
        std::size_t InLeft = 1;
        char Utf8[16];
        char* OutP = Utf8;
        std::size_t OutLeft = sizeof Utf8;
        iconv(S.Cd, nullptr, nullptr, nullptr, nullptr);
        const bool Done =
            iconv(S.Cd, &InP, &InLeft, &OutP, &OutLeft) != static_cast<std::size_t>(-1) &&
            iconv(S.Cd, nullptr, nullptr, &OutP, &OutLeft) != static_cast<std::size_t>(-1);
        std::size_t Length = static_cast<std::size_t>(OutP - Utf8);
        if (!Done || Length == 0 || Length > 4 || Utf8SequenceLength({Utf8, Length}) != Length) {
          Length = EncodeUtf8(0xFFFD, Utf8);
        }
        for (const TTableFix& Fix : TableFixes)
          if (Fix.Name == S.Name && Fix.Byte == B)
            Length = EncodeUtf8(Fix.Ch, Utf8);
        std::memcpy(S.High[B - 0x80].data(), Utf8, Length);
        S.HighLength[B - 0x80] = static_cast<std::uint8_t>(Length);
      }
      iconv_close(S.Cd);
      S.Cd = reinterpret_cast<iconv_t>(-1);
    }
  }
}

TDecoder::~TDecoder() = default;
TDecoder::TDecoder(TDecoder&& Other) noexcept = default;
TDecoder& TDecoder::operator=(TDecoder&& Other) noexcept = default;

std::string_view TDecoder::Name() const noexcept {
  return FState->Name;
}

void TDecoder::Decode(std::span<const std::uint8_t> In, std::string& Out) {
  TState& S = *FState;
  const std::uint8_t* const P = In.data();
  const std::uint8_t* const E = P + In.size();
  switch (S.Kind) {
  case TDecoderKind::Utf8:
    S.DecodeUtf8(P, E, Out);
    break;
  case TDecoderKind::Utf16:
    S.Utf16->Decode(In, Out);
    break;
  case TDecoderKind::SingleByte:
    S.DecodeSingleByte(P, E, Out);
    break;
  case TDecoderKind::Refused:
    if (!In.empty() && !std::exchange(S.ReplacementGiven, true))
      AppendUtf8(Out, 0xFFFD);
    break;
  case TDecoderKind::MultiByte:
    S.DecodeMultiByte(P, E, Out);
    break;
  }
}

void TDecoder::Finish(std::string& Out) {
  TState& S = *FState;
  if (S.Kind == TDecoderKind::Utf16)
    S.Utf16->Finish(Out);
  if (!S.Carry.empty())
    AppendUtf8(Out, 0xFFFD);
  S.Carry.clear();
  S.ReplacementGiven = false;
  if (S.Cd != reinterpret_cast<iconv_t>(-1))
    iconv(S.Cd, nullptr, nullptr, nullptr, nullptr);
}

void TDecoder::TState::DecodeSingleByte(const std::uint8_t* P, const std::uint8_t* E,
                                        std::string& Out) {
  const std::size_t Start = Out.size();
  Out.resize(Start + 3 * static_cast<std::size_t>(E - P));
  char* W = Out.data() + Start;
  while (P < E) {
    const std::uint8_t* Ascii = SkipAscii(P, E);
    std::memcpy(W, P, static_cast<std::size_t>(Ascii - P));
    W += Ascii - P;
    for (P = Ascii; P < E && *P >= 0x80; ++P) {
      const std::size_t I = *P - 0x80u;
      std::memcpy(W, High[I].data(), 4);
      W += HighLength[I];
    }
  }
  Out.resize(static_cast<std::size_t>(W - Out.data()));
}

void TDecoder::TState::DecodeUtf8(const std::uint8_t* P, const std::uint8_t* E, std::string& Out) {
  if (!Carry.empty()) {
    // The cut sequence was right so far: this block's first bytes finish it, break it (one
    // U+FFFD, the breaking byte read afresh) or, too few, leave it waiting.
    const auto* C = reinterpret_cast<const std::uint8_t*>(Carry.data());
    const TUtf8Need Need = Utf8Need(C[0]);
    std::size_t Good = Carry.size();
    const std::uint8_t* Q = P;
    while (Good < Need.Length && Q < E && Need.Fits(Good, *Q)) {
      ++Good;
      ++Q;
    }
    if (Good == Need.Length) {
      Out += Carry;
      Out.append(reinterpret_cast<const char*>(P), static_cast<std::size_t>(Q - P));
    } else if (Q == E) {
      Carry.append(reinterpret_cast<const char*>(P), static_cast<std::size_t>(Q - P));
      return;
    } else {
      AppendUtf8(Out, 0xFFFD);
    }
    Carry.clear();
    P = Q;
  }
  const std::size_t Start = Out.size();
  Out.resize(Start + 3 * static_cast<std::size_t>(E - P) + 3);
  char* W = Out.data() + Start;
  while (P < E) {
    const std::uint8_t* Ascii = SkipAscii(P, E);
    std::memcpy(W, P, static_cast<std::size_t>(Ascii - P));
    W += Ascii - P;
    P = Ascii;
    if (P == E)
      break;
    const std::size_t Left = std::min<std::size_t>(4, static_cast<std::size_t>(E - P));
    const std::size_t Length = Utf8SequenceLength({reinterpret_cast<const char*>(P), Left});
    if (Length != 0) {
      std::memcpy(W, P, Length);
      W += Length;
      P += Length;
      continue;
    }
    // The longest prefix of a sequence that is right so far: cut off by the block's end it
    // waits; else it is one U+FFFD, and the byte that broke it starts afresh.
    const TUtf8Need Need = Utf8Need(*P);
    std::size_t Good = 1;
    while (Good < Need.Length && P + Good < E && Need.Fits(Good, P[Good]))
      ++Good;
    if (Need.Length != 0 && P + Good == E) {
      Carry.assign(reinterpret_cast<const char*>(P), Good);
      break;
    }
    W += EncodeUtf8(0xFFFD, W);
    P += Good;
  }
  Out.resize(static_cast<std::size_t>(W - Out.data()));
}

// An ASCII byte that stands inside a multi-byte character (a trail byte of Shift_JIS, Big5
// or EUC-KR, a digit of a four-byte gb18030 one) always follows a byte that is not ASCII,
// so a run of iconv's ends before an ASCII byte that follows another: there a character
// starts, and the ASCII run from there is copied as it is.
void TDecoder::TState::DecodeMultiByte(const std::uint8_t* P, const std::uint8_t* E,
                                       std::string& Out) {
  if (!AsciiRuns) {
    if (!Carry.empty()) {
      std::string Joined = std::exchange(Carry, {});
      Joined.append(reinterpret_cast<const char*>(P), static_cast<std::size_t>(E - P));
      const auto* J = reinterpret_cast<const std::uint8_t*>(Joined.data());
      const std::size_t Left = Convert(J, J + Joined.size(), true, Out);
      Carry.assign(Joined, Joined.size() - Left, Left);
      return;
    }
    const std::size_t Left = Convert(P, E, true, Out);
    Carry.assign(reinterpret_cast<const char*>(E - Left), Left);
    return;
  }
  // The end of iconv's run from Q, where the byte before it was ASCII or not.
  const auto RunEnd = [E](const std::uint8_t* Q, bool AfterAscii) {
    for (; Q < E; ++Q) {
      const bool Ascii = *Q < 0x80;
      if (Ascii && AfterAscii)
        break;
      AfterAscii = Ascii;
    }
    return Q;
  };
  if (!Carry.empty()) {
    const std::uint8_t* End = RunEnd(P, static_cast<std::uint8_t>(Carry.back()) < 0x80);
    std::string Joined = std::exchange(Carry, {});
    Joined.append(reinterpret_cast<const char*>(P), static_cast<std::size_t>(End - P));
    const auto* J = reinterpret_cast<const std::uint8_t*>(Joined.data());
    const std::size_t Left = Convert(J, J + Joined.size(), End == E, Out);
    Carry.assign(Joined, Joined.size() - Left, Left);
    P = End;
  }
  while (P < E) {
    const std::uint8_t* Ascii = SkipAscii(P, E);
    Out.append(reinterpret_cast<const char*>(P), static_cast<std::size_t>(Ascii - P));
    if (Ascii == E)
      break;
    const std::uint8_t* End = RunEnd(Ascii, false);
    const std::size_t Left = Convert(Ascii, End, End == E, Out);
    Carry.assign(reinterpret_cast<const char*>(End - Left), Left);
    P = End;
  }
}

std::size_t TDecoder::TState::Convert(const std::uint8_t* P, const std::uint8_t* E, bool AtBlockEnd,
                                      std::string& Out) {
  // A byte gives at most 3 bytes of UTF-8, and a two-byte sequence two characters of 2 each.
  std::size_t Start = Out.size();
  Out.resize(Start + 3 * static_cast<std::size_t>(E - P) + 16);
  char* In = const_cast<char*>(reinterpret_cast<const char*>(P)); // iconv does not write it
  std::size_t InLeft = static_cast<std::size_t>(E - P);
  char* W = Out.data() + Start;
  std::size_t OutLeft = Out.size() - Start;
  std::size_t Left = 0;
  while (InLeft > 0) {
    if (iconv(Cd, &In, &InLeft, &W, &OutLeft) != static_cast<std::size_t>(-1))
      break;
    if (errno == E2BIG || OutLeft < 4) {
      const std::size_t Used = static_cast<std::size_t>(W - Out.data());
      Out.resize(Out.size() + 4 * InLeft + 16);
      W = Out.data() + Used;
      OutLeft = Out.size() - Used;
      continue;
    }
    if (errno == EINVAL && AtBlockEnd) {
      Left = InLeft; // cut off by the block's end: the next block may finish it
      break;
    }
    // A sequence that does not decode, or one cut off by a byte that cannot go on with it.
    const auto* Q = reinterpret_cast<const std::uint8_t*>(In);
    const std::size_t Bad = errno == EILSEQ ? BadLength(Q, Q + InLeft) : 1;
    // Browsers read Shift_JIS's 0x80 as U+0080, where Microsoft's code page has nothing.
    W += EncodeUtf8(*Q == 0x80 && Name == "Shift_JIS" ? 0x80 : 0xFFFD, W);
    OutLeft -= 3;
    In += Bad;
    InLeft -= Bad;
  }
  Out.resize(static_cast<std::size_t>(W - Out.data()));
  return Left;
}

std::size_t TDecoder::TState::BadLength(const std::uint8_t* P, const std::uint8_t* E) const {
  if (!AsciiRuns || E - P < 2 || !IsLead(Name, P[0]))
    return 1;
  if (Name == "gb18030" || Name == "GBK") {
    // A four-byte form is taken whole when its bytes are in their ranges.
    if (P[1] >= 0x30 && P[1] <= 0x39)
      return E - P >= 4 && P[2] >= 0x81 && P[2] <= 0xFE && P[3] >= 0x30 && P[3] <= 0x39 ? 4 : 1;
  } else if (Name == "EUC-JP") {
    if (P[1] < 0xA1 || P[1] == 0xFF)
      return 1;
    if (P[0] == 0x8F)
      return E - P >= 3 && P[2] >= 0xA1 && P[2] <= 0xFE ? 3 : 1;
  }
  return P[1] >= 0x80 ? 2 : 1;
}

} // namespace qzhtml
