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

#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlParser.h>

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

// How element bytes become characters for display.
enum class TEncoding : std::uint8_t {
  Auto,        // a well-formed UTF-8 sequence is its character; any other byte as Windows1252
  Windows1252, // every byte is one Windows-1252 character; undefined bytes map to U+0081 etc.
};

// The Unicode character of a Windows-1252 byte.
char32_t Windows1252ToUnicode(std::uint8_t Byte) noexcept;

// The UTF-8 form of Windows1252ToUnicode(Byte), from a table.
std::string_view Windows1252ToUtf8(std::uint8_t Byte) noexcept;

// Length of the well-formed UTF-8 sequence of two to four bytes at Bytes[Pos], or 0 when
// there is none (ASCII, a stray or overlong byte, a surrogate, past U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view Bytes, std::size_t Pos) noexcept;

// Appends Ch (at most U+10FFFF, not a surrogate) to Out as UTF-8.
void AppendUtf8(std::string& Out, char32_t Ch);

// Appends Bytes decoded as Encoding to Out as UTF-8.
void AppendDecoded(std::string& Out, std::string_view Bytes, TEncoding Encoding);

// Decodes the character at Bytes[Pos] and moves Pos past it. Pos < Bytes.size().
char32_t DecodeNext(std::string_view Bytes, std::size_t& Pos, TEncoding Encoding) noexcept;

} // namespace tint
