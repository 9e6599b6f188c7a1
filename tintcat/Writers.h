// Writers.h: an element as tintcat writes it, as listing lines or as one JSON object.
// Both copy runs of plain ASCII whole and allocate nothing per element once warm.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tint/Listing.h>

#include <qzhtml/qzHtmlParser.h>

namespace tintcat {

class TOutput;

// Where an element stands in its file, for --positions.
struct TPosition {
  std::uint64_t Start = 0, End = 0; // byte offsets
  std::uint64_t Line = 1, Column = 1;
};

// The listing: each line framed by '|', coloured by kind when Color is set.
class TListingWriter {
public:
  TListingWriter(TOutput& Output, tint::TEncoding Encoding, bool Color)
      : FOut(Output), FEncoding(Encoding), FColor(Color) {}

  // The lines of the element the reporter delivered last; with At, its LINE:COL stands
  // before its first line and its other lines are indented to match.
  void Element(const qzhtml::THtmlReporter& Reporter, const TPosition* At = nullptr);
  void Line(const tint::TListingLine& Line);

private:
  void Margin();
  void BuildSgr(const tint::TListingLine& Line);
  std::string_view Sgr() const noexcept { return {FSgrBuffer.data(), FSgrLength}; }
  void LineBreak();
  void Text(std::string_view Bytes);

  TOutput& FOut;
  tint::TEncoding FEncoding;
  bool FColor;
  std::array<char, 24> FSgrBuffer{}; // "\x1b[1;38;2;255;255;255m" at most
  std::size_t FSgrLength = 0;
  std::array<char, 48> FPlace{}; // "LINE:COL", both up to 20 digits
  std::size_t FPlaceLength = 0;  // 0 without positions
  bool FPlaceShown = false;      // the element's first line has had it
  tint::TElementLines FLines;
};

// JSON lines: one object per element, {"kind":...,"id":...,"tag":...,"attributes":[...],
// "text":...}, the tag fields for tags, scripts and styles, the text for all but tags.
class TJsonWriter {
public:
  TJsonWriter(TOutput& Output, tint::TEncoding Encoding) : FOut(Output), FEncoding(Encoding) {}

  void Element(const qzhtml::THtmlReporter& Reporter, const TPosition* At = nullptr);

private:
  void String(std::string_view Bytes);
  void Number(std::string_view Name, std::uint64_t Value);

  TOutput& FOut;
  tint::TEncoding FEncoding;
  std::string FTagText;
};

} // namespace tintcat
