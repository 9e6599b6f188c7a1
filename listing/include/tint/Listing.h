// Listing.h: the coloured element listing that both front ends show, kept apart from any
// window system: which lines an element gives, their colours and styles, and how element
// bytes are decoded for display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <qzhtml/qzEncoding.h>
#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlNames.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzHtmlTag.h>

namespace tint {

struct TRgb {
  std::uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

enum class TFontStyle : std::uint8_t { None, Bold, Italic };

// The listing's colours, on the white page the window shows.
inline constexpr TRgb clBlack{0, 0, 0};
inline constexpr TRgb clMaroon{128, 0, 0};
inline constexpr TRgb clGreen{0, 128, 0};
inline constexpr TRgb clOlive{128, 128, 0};
inline constexpr TRgb clNavy{0, 0, 128};
inline constexpr TRgb clGray{128, 128, 128};
inline constexpr TRgb clRed{255, 0, 0};
inline constexpr TRgb clFuchsia{255, 0, 255};

// Where a line of the listing takes its text from.
enum class TLineSource : std::uint8_t {
  Element, // the element's own bytes
  TagText, // the tag record, rendered as tag text
};

// How one line of an element looks, and what it shows.
struct TLineLook {
  TLineSource Source = TLineSource::Element;
  TRgb Color;
  TFontStyle Style = TFontStyle::None;
};

// The lines an element of one kind gives: one, or two for scripts and styles (start tag
// text, then body).
struct TElementLook {
  std::array<TLineLook, 2> Lines{};
  std::uint8_t Count = 1;
};

namespace detail {
constexpr TElementLook LookOfKind(qzhtml::TElementKind Kind) noexcept {
  using namespace qzhtml;
  constexpr auto Bytes = TLineSource::Element;
  constexpr auto Tag = TLineSource::TagText;
  const auto One = [](TLineLook Line) { return TElementLook{{Line, TLineLook{}}, 1}; };
  const auto Two = [](TLineLook Start, TLineLook Body) { return TElementLook{{Start, Body}, 2}; };
  switch (Kind) {
  case ekASP:
    return One({Bytes, clGray});
  case ekComment:
    return One({Bytes, clNavy, TFontStyle::Italic});
  case ekDTD:
    return One({Bytes, clOlive});
  case ekScript:
    return Two({Tag, clGreen}, {Bytes, clFuchsia});
  case ekSSI:
    return One({Bytes, clMaroon, TFontStyle::Bold});
  case ekStyle:
    return Two({Tag, clNavy}, {Bytes, clMaroon});
  case ekTag:
    return One({Tag, clRed});
  case ekNone:
  case ekPHP:
  case ekText:
    break;
  }
  return One({Bytes, clBlack});
}
} // namespace detail

// The element kinds, ekNone included (indexes of ElementLooks).
inline constexpr std::size_t ElementKindCount = qzhtml::ElementKindCount;

// The look of each kind of element, looked up once per element.
inline constexpr std::array<TElementLook, ElementKindCount> ElementLooks = [] {
  std::array<TElementLook, ElementKindCount> Looks{};
  for (std::size_t Kind = 0; Kind < ElementKindCount; ++Kind)
    Looks[Kind] = detail::LookOfKind(static_cast<qzhtml::TElementKind>(Kind));
  return Looks;
}();

constexpr const TElementLook& ElementLook(qzhtml::TElementKind Kind) noexcept {
  return ElementLooks[Kind];
}

// One line of the listing. Text is the element's raw bytes, not yet framed by '|' and not
// yet decoded; it stays valid until the reporter reads on or the TElementLines is reused.
struct TListingLine {
  std::string_view Text;
  TRgb Color;
  TFontStyle Style = TFontStyle::None;
};

// The lines of the element the reporter delivered last: one, or two for scripts and
// styles (start tag text, then body). Reused from element to element so that rendering
// tag text allocates only while it grows.
class TElementLines {
public:
  std::span<const TListingLine> Take(const qzhtml::THtmlReporter& Reporter);

private:
  std::string FTagText;
  std::array<TListingLine, 2> FLines{};
};

// A few bytes in a block of 32, for text built once and written often: a writer copies the
// whole block, a fixed size that takes two moves, of which Length bytes count.
struct TShortText {
  std::array<char, 32> Bytes{};
  std::size_t Length = 0;

  void Append(std::string_view S) noexcept; // as much of S as fits
  std::string_view View() const noexcept { return {Bytes.data(), Length}; }
};

// The markup of tag text in short texts: the opening ("<NAME" or "</NAME") of each signed
// tag number, a blank and the name of each attribute number, and the closing ">". A number
// outside the tables (a host may write any) has no name, as in THtmlTag::TagText().
struct TTagMarkup {
  std::array<TShortText, 256> Starts;  // by the tag number's byte
  std::array<TShortText, 256> Attribs; // by attribute number
  TShortText Close;
  TShortText EndOpen; // "</", before the name of an end tag the table does not hold

  const TShortText& Start(std::int8_t TagID) const noexcept {
    return Starts[static_cast<std::uint8_t>(TagID)];
  }
};
extern const TTagMarkup TagMarkup;

// Walks the tag text of Tag, the text of Tag.TagText(), in pieces, so that a writer escapes
// only what may need it: Sink.Markup(const TShortText&) for the markup and the names the
// tables hold (printable ASCII without quotes or backslashes), Sink.Name(N) for a name read
// from the page (the HTML5 reading keeps names the tables lack: any bytes but blanks, '/'
// and '>'), and Sink.Value(V) for each value that is written, which stands after '=' in
// double quotes that the sink writes itself.
template <class TSink>
void ForEachTagTextPiece(const qzhtml::THtmlTag& Tag, TSink& Sink) {
  if (Tag.TagID == 0 && !Tag.TagName().empty()) {
    Sink.Markup(Tag.IsEndTag() ? TagMarkup.EndOpen : TagMarkup.Start(0));
    Sink.Name(Tag.UpperTagName());
  } else {
    Sink.Markup(TagMarkup.Start(Tag.TagID));
  }
  for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
    const std::uint8_t Id = Tag.AttribID(I);
    Sink.Markup(TagMarkup.Attribs[Id]);
    if (Id == 0)
      Sink.Name(Tag.AttribName(I));
    const std::string_view Value = Tag.AttribValueView(I);
    // Most values start with a byte that is not blank; IsBlank decides the others.
    if ((!Value.empty() && static_cast<std::uint8_t>(Value[0]) > 32) || !qzhtml::IsBlank(Value))
      Sink.Value(Value);
  }
  Sink.Markup(TagMarkup.Close);
}

// Appends the tag text of Tag to Out: the same text as Tag.TagText(), without a new string.
void AppendTagText(std::string& Out, const qzhtml::THtmlTag& Tag);

// Sets the switches the viewer window starts with, through the reporter's published
// properties in their order, as the window's stored description (made from them at build
// time) does: the switches of ViewerReportFlags on, the others off, entities decoded.
void ApplyViewerSwitches(qzhtml::THtmlReporter& Reporter);

// The report flag word of ApplyViewerSwitches: the switch of every kind but PHP, which the
// window has no box for; a switch of no kind (the tag filter) stays off.
inline constexpr std::uint32_t ViewerReportFlags = [] {
  std::uint32_t Flags = 0;
  for (const qzhtml::TReportSwitchInfo& S : qzhtml::ReportSwitchTable)
    if (S.Kind != qzhtml::ekNone && S.Kind != qzhtml::ekPHP)
      Flags |= S.Flag;
  return Flags;
}();

// How element bytes become characters for display: the window's Encoding box and
// tintcat's --encoding. Not the document's encoding (qzhtml::TEncoding): by the time
// bytes are shown, a page in any other encoding has been brought to UTF-8.
enum class TDisplayEncoding : std::uint8_t {
  Auto,        // a well-formed UTF-8 sequence is its character; any other byte as Windows1252
  Windows1252, // every byte is one Windows-1252 character; undefined bytes map to U+0081 etc.
};

// The UTF-8 form of qzhtml::Windows1252ToUnicode(Byte), from a table.
std::string_view Windows1252ToUtf8(std::uint8_t Byte) noexcept;

// Appends Bytes decoded as Encoding to Out as UTF-8.
void AppendDecoded(std::string& Out, std::string_view Bytes, TDisplayEncoding Encoding);

// Decodes the character at Bytes[Pos] and moves Pos past it. Pos < Bytes.size().
char32_t DecodeNext(std::string_view Bytes, std::size_t& Pos, TDisplayEncoding Encoding) noexcept;

} // namespace tint
