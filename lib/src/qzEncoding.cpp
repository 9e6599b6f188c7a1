// qzEncoding.cpp: the label table, the browsers' prescan for a meta element, the UTF-8
// check and the UTF-16 transcoder.
#include <qzhtml/qzEncoding.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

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
    const std::uint8_t C = *P;
    if (C < 0x80) {
      ++P;
      continue;
    }
    // The lead byte gives the length and the range of the second byte, which rules out
    // overlong forms, surrogates and values past U+10FFFF; the rest are 80..BF.
    std::size_t Length;
    std::uint8_t Low = 0x80, High = 0xBF;
    if (C >= 0xC2 && C <= 0xDF) {
      Length = 2;
    } else if (C >= 0xE0 && C <= 0xEF) {
      Length = 3;
      if (C == 0xE0)
        Low = 0xA0;
      else if (C == 0xED)
        High = 0x9F;
    } else if (C >= 0xF0 && C <= 0xF4) {
      Length = 4;
      if (C == 0xF0)
        Low = 0x90;
      else if (C == 0xF4)
        High = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(E - P) < Length || P[1] < Low || P[1] > High)
      return false;
    for (std::size_t I = 2; I < Length; ++I)
      if ((P[I] & 0xC0) != 0x80)
        return false;
    P += Length;
  }
  return true;
}

namespace {

char* PutUtf8(char* Out, char32_t C) {
  if (C < 0x80) {
    *Out++ = static_cast<char>(C);
  } else if (C < 0x800) {
    *Out++ = static_cast<char>(0xC0 | (C >> 6));
    *Out++ = static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    *Out++ = static_cast<char>(0xE0 | (C >> 12));
    *Out++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (C & 0x3F));
  } else {
    *Out++ = static_cast<char>(0xF0 | (C >> 18));
    *Out++ = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    *Out++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (C & 0x3F));
  }
  return Out;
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

} // namespace qzhtml
