#include <tint/Listing.h>
#include <tint/Runs.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlTags.h>

#include <algorithm>

namespace tint {

namespace {

// clang-format off
// 0x80 to 0x9F of Windows-1252; the five bytes it leaves undefined keep their own value.
constexpr std::array<char16_t, 32> HighControls = {
  //  0       1       2       3       4       5       6       7
  //  8       9       A       B       C       D       E       F
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};
// clang-format on

constexpr char32_t Map1252(unsigned Byte) {
  return Byte >= 0x80 && Byte < 0xA0 ? HighControls[Byte - 0x80] : static_cast<char32_t>(Byte);
}

struct TUtf8Char {
  std::array<char, 3> Bytes{};
  std::uint8_t Length = 0;
};

constexpr TUtf8Char EncodeBmp(char32_t Ch) {
  TUtf8Char U;
  if (Ch < 0x80) {
    U.Bytes[0] = static_cast<char>(Ch);
    U.Length = 1;
  } else if (Ch < 0x800) {
    U.Bytes[0] = static_cast<char>(0xC0 | (Ch >> 6));
    U.Bytes[1] = static_cast<char>(0x80 | (Ch & 0x3F));
    U.Length = 2;
  } else {
    U.Bytes[0] = static_cast<char>(0xE0 | (Ch >> 12));
    U.Bytes[1] = static_cast<char>(0x80 | ((Ch >> 6) & 0x3F));
    U.Bytes[2] = static_cast<char>(0x80 | (Ch & 0x3F));
    U.Length = 3;
  }
  return U;
}

constexpr std::array<TUtf8Char, 256> MakeUtf8Table() {
  std::array<TUtf8Char, 256> T{};
  for (unsigned B = 0; B < 256; ++B)
    T[B] = EncodeBmp(Map1252(B));
  return T;
}

constexpr auto Utf8Table = MakeUtf8Table();
static_assert(Utf8Table[0x80].Length == 3 && Utf8Table[0x81].Length == 2 &&
              Utf8Table[0xE9].Length == 2);
static_assert(Map1252(0x80) == 0x20AC && Map1252(0x9F) == 0x178 && Map1252(0xFF) == 0xFF);

} // namespace

std::span<const TListingLine> TElementLines::Take(const qzhtml::THtmlReporter& Reporter) {
  const TElementLook& Look = ElementLook(Reporter.ElementKind());
  for (std::size_t I = 0; I < Look.Count; ++I) {
    const TLineLook& L = Look.Lines[I];
    std::string_view Text = Reporter.ElementView();
    if (L.Source == TLineSource::TagText) {
      FTagText.clear();
      AppendTagText(FTagText, Reporter.HtmlTag());
      Text = FTagText;
    }
    FLines[I] = {Text, L.Color, L.Style};
  }
  return {FLines.data(), Look.Count};
}

void TShortText::Append(std::string_view S) noexcept {
  const std::size_t N = std::min(S.size(), Bytes.size() - Length);
  std::copy_n(S.begin(), N, Bytes.begin() + static_cast<std::ptrdiff_t>(Length));
  Length += N;
}

const TTagMarkup TagMarkup = [] {
  using namespace qzhtml;
  TTagMarkup M;
  for (int Id = -128; Id < 128; ++Id) {
    TShortText& Start = M.Starts[static_cast<std::uint8_t>(Id)];
    const int Magnitude = Id < 0 ? -Id : Id;
    Start.Append(Id < 0 ? "</" : "<");
    if (Magnitude <= MaxTagId)
      Start.Append(TagNames[static_cast<std::size_t>(Magnitude)]);
  }
  for (std::size_t Id = 0; Id < M.Attribs.size(); ++Id) {
    M.Attribs[Id].Append(" ");
    if (Id <= MaxAttribId)
      M.Attribs[Id].Append(AttribNames[Id]);
  }
  M.Close.Append(">");
  M.EndOpen.Append("</");
  return M;
}();

void AppendTagText(std::string& Out, const qzhtml::THtmlTag& Tag) {
  struct TSink {
    std::string& Out;
    void Markup(const TShortText& S) { Out += S.View(); }
    void Name(std::string_view N) { Out += N; }
    void Value(std::string_view V) {
      Out += "=\"";
      Out += V;
      Out += '"';
    }
  } Sink{Out};
  ForEachTagTextPiece(Tag, Sink);
}

// Through the published writers in their published order, as a stored description would.
void ApplyViewerSwitches(qzhtml::THtmlReporter& Reporter) {
  Reporter.SetConvertEntities(true);
  for (const auto& P : Reporter.PublishedBools())
    if (P.Key != 0)
      P.Set(Reporter, P.Key, (ViewerReportFlags & P.Key) != 0);
}

char32_t Windows1252ToUnicode(std::uint8_t Byte) noexcept {
  return Map1252(Byte);
}

std::string_view Windows1252ToUtf8(std::uint8_t Byte) noexcept {
  const TUtf8Char& U = Utf8Table[Byte];
  return {U.Bytes.data(), U.Length};
}

std::size_t Utf8SequenceLength(std::string_view Bytes, std::size_t Pos) noexcept {
  const auto At = [&Bytes](std::size_t I) { return static_cast<std::uint8_t>(Bytes[I]); };
  const std::size_t Left = Bytes.size() - Pos;
  const std::uint8_t B0 = At(Pos);
  const auto Cont = [&At](std::size_t I) { return (At(I) & 0xC0) == 0x80; };
  if (B0 < 0xC2 || B0 > 0xF4)
    return 0;
  if (B0 < 0xE0)
    return Left >= 2 && Cont(Pos + 1) ? 2 : 0;
  if (B0 < 0xF0) {
    if (Left < 3)
      return 0;
    const std::uint8_t B1 = At(Pos + 1);
    // E0 needs A0..BF (no overlong form); ED needs 80..9F (no surrogate).
    const std::uint8_t Lo = B0 == 0xE0 ? 0xA0 : 0x80, Hi = B0 == 0xED ? 0x9F : 0xBF;
    return B1 >= Lo && B1 <= Hi && Cont(Pos + 2) ? 3 : 0;
  }
  if (Left < 4)
    return 0;
  const std::uint8_t B1 = At(Pos + 1);
  // F0 needs 90..BF (no overlong form); F4 needs 80..8F (nothing past U+10FFFF).
  const std::uint8_t Lo = B0 == 0xF0 ? 0x90 : 0x80, Hi = B0 == 0xF4 ? 0x8F : 0xBF;
  return B1 >= Lo && B1 <= Hi && Cont(Pos + 2) && Cont(Pos + 3) ? 4 : 0;
}

void AppendUtf8(std::string& Out, char32_t Ch) {
  if (Ch < 0x80) {
    Out += static_cast<char>(Ch);
  } else if (Ch < 0x800) {
    Out += static_cast<char>(0xC0 | (Ch >> 6));
    Out += static_cast<char>(0x80 | (Ch & 0x3F));
  } else if (Ch < 0x10000) {
    Out += static_cast<char>(0xE0 | (Ch >> 12));
    Out += static_cast<char>(0x80 | ((Ch >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Ch & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Ch >> 18));
    Out += static_cast<char>(0x80 | ((Ch >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Ch >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Ch & 0x3F));
  }
}

void AppendDecoded(std::string& Out, std::string_view Bytes, TEncoding Encoding) {
  std::size_t Pos = 0;
  while (Pos < Bytes.size()) {
    const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
    if (B < 0x80) {
      // Copy the ASCII run whole: it reads the same in both encodings.
      const std::size_t End = RunEnd<TAsciiBytes>(Bytes, Pos);
      Out.append(Bytes, Pos, End - Pos);
      Pos = End;
      continue;
    }
    const std::size_t L = Encoding == TEncoding::Auto ? Utf8SequenceLength(Bytes, Pos) : 0;
    if (L != 0) {
      Out.append(Bytes, Pos, L);
      Pos += L;
    } else {
      Out += Windows1252ToUtf8(B);
      ++Pos;
    }
  }
}

char32_t DecodeNext(std::string_view Bytes, std::size_t& Pos, TEncoding Encoding) noexcept {
  const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
  const std::size_t L =
      B >= 0x80 && Encoding == TEncoding::Auto ? Utf8SequenceLength(Bytes, Pos) : 0;
  if (L == 0) {
    ++Pos;
    return Map1252(B);
  }
  const auto At = [&Bytes, Pos](std::size_t I) {
    return static_cast<char32_t>(static_cast<std::uint8_t>(Bytes[Pos + I]) & 0x3F);
  };
  char32_t Ch = static_cast<char32_t>(B) & (L == 2 ? 0x1F : L == 3 ? 0x0F : 0x07);
  for (std::size_t I = 1; I < L; ++I)
    Ch = (Ch << 6) | At(I);
  Pos += L;
  return Ch;
}

} // namespace tint
