// TextFinder.h: finding text in a listing as it is shown: in each line's display text, in
// the encoding chosen, ASCII letters matched in either case. Lines that are all printable
// ASCII, most of any listing, are their own display text and are searched in place; only
// the others are rendered, into one buffer used again for every line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tint/Listing.h>

#include "LineStore.h"

namespace tintwise {

// A place in a listing's display text: a line, and a byte offset into its UTF-8 display text.
struct TTextPlace {
  std::size_t Line = 0;
  std::size_t Offset = 0;
  friend bool operator==(const TTextPlace&, const TTextPlace&) = default;
};

struct TTextMatch {
  TTextPlace Place;
  std::size_t Length = 0; // bytes of display text
  bool Wrapped = false;   // found only after going round past the end (or the start)
};

class TTextFinder {
public:
  // Text is UTF-8 and not empty.
  explicit TTextFinder(std::string_view Text);

  // Forward: the first match at From or after it. Backward: the last match that starts
  // before From. Either goes round the listing once, coming back to From's line.
  std::optional<TTextMatch> Find(const TLineStore& Lines, tint::TDisplayEncoding Encoding,
                                 TTextPlace From, bool Backward);

  // Where Text is in Shown from From on, or npos.
  std::size_t FindIn(std::string_view Shown, std::size_t From) const noexcept;
  // The display text of a stored line: the bytes themselves when they need no rendering,
  // else the rendering in a buffer of this finder, valid until the next call.
  std::string_view Shown(std::string_view Bytes, tint::TDisplayEncoding Encoding);

private:
  // The last match in Shown that starts before Before, or npos.
  std::size_t FindLastIn(std::string_view Shown, std::size_t Before) const noexcept;

  std::string FText;                    // ASCII letters in lower case
  std::array<std::size_t, 256> FSkip{}; // Horspool's shift, by the lower-cased byte
  std::string FShown;
};

} // namespace tintwise
