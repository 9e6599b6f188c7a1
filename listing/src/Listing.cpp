/*
 * Turns parsed elements and raw page bytes into the text of a listing. Take gives the text, colour
 * and style of an element's lines, building tag text through AppendTagText where the look asks for
 * it. The decoding functions share one rule: under Auto a well-formed UTF-8 sequence is kept, and
 * a byte that starts none is read as Windows-1252.
 */
#include <tint/Listing.h>
#include <tint/Runs.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlTags.h>

#include <algorithm>

namespace tint {

namespace {

struct TUtf8Char {
  std::array<char, 4> Bytes{};
  std::uint8_t Length = 0;
};

constexpr std::array<TUtf8Char, 256> Utf8Table = [] {
  std::array<TUtf8Char, 256> T{};
  for (unsigned B = 0; B < 256; ++B)
    T[B].Length = static_cast<std::uint8_t>(qzhtml::EncodeUtf8(
        qzhtml::Windows1252ToUnicode(static_cast<std::uint8_t>(B)), T[B].Bytes.data()));
  return T;
}();
// 0x80 is the euro sign, U+20AC, three bytes in UTF-8; 0x81, which has no printable character,
// still needs an entry, of two.
static_assert(Utf8Table[0x80].Length == 3 && Utf8Table[0x81].Length == 2 &&
              Utf8Table[0xE9].Length == 2);

} // namespace

// The result views FLines, and its tag text views FTagText. The next Take overwrites both, so use
// the lines before calling it again.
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
  // What does not fit is dropped, so Length never passes the size of Bytes.
  const std::size_t N = std::min(S.size(), Bytes.size() - Length);
  std::copy_n(S.begin(), N, Bytes.begin() + static_cast<std::ptrdiff_t>(Length));
  Length += N;
}

const TTagMarkup TagMarkup = [] {
  using namespace qzhtml;
  TTagMarkup M;
  for (int Id = -128; Id < 128; ++Id) {
    // A negative Id is an end tag; the cast keeps its index in range, so -1 goes to 255.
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
  // A switch with key 0 has no bit in the flag word: the test below would give false and turn it
  // off.
  for (const auto& P : Reporter.PublishedBools())
    if (P.Key != 0)
      P.Set(Reporter, P.Key, (ViewerReportFlags & P.Key) != 0);
}

std::string_view Windows1252ToUtf8(std::uint8_t Byte) noexcept {
  const TUtf8Char& U = Utf8Table[Byte];
  return {U.Bytes.data(), U.Length};
}

namespace {
// The length of the well-formed UTF-8 sequence at Bytes[Pos], 0 when there is none.
std::size_t SequenceAt(std::string_view Bytes, std::size_t Pos) noexcept {
  return qzhtml::Utf8SequenceLength(Bytes.substr(Pos, 4));
}
} // namespace

void AppendDecoded(std::string& Out, std::string_view Bytes, TDisplayEncoding Encoding) {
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
    // Under Auto, E9 before a space becomes C3 A9, while C3 A9 is copied whole; without Auto, C3
    // and A9 become two characters.
    const std::size_t L = Encoding == TDisplayEncoding::Auto ? SequenceAt(Bytes, Pos) : 0;
    if (L != 0) {
      Out.append(Bytes, Pos, L);
      Pos += L;
    } else {
      Out += Windows1252ToUtf8(B);
      ++Pos;
    }
  }
}

// Pos must be inside Bytes. Each call moves it on by at least one byte, so a loop over Bytes ends.
char32_t DecodeNext(std::string_view Bytes, std::size_t& Pos, TDisplayEncoding Encoding) noexcept {
  const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
  const std::size_t L =
      B >= 0x80 && Encoding == TDisplayEncoding::Auto ? SequenceAt(Bytes, Pos) : 0;
  if (L == 0) {
    ++Pos;
    return qzhtml::Windows1252ToUnicode(B);
  }
  const auto At = [&Bytes, Pos](std::size_t I) {
    return static_cast<char32_t>(static_cast<std::uint8_t>(Bytes[Pos + I]) & 0x3F);
  };
  // The mask strips the length bits of the lead byte. E2 82 AC gives 2, then 0x82, then 0x20AC.
  char32_t Ch = static_cast<char32_t>(B) & (L == 2 ? 0x1F : L == 3 ? 0x0F : 0x07);
  for (std::size_t I = 1; I < L; ++I)
    Ch = (Ch << 6) | At(I);
  Pos += L;
  return Ch;
}

} // namespace tint
