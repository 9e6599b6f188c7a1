/// \file
/// Lines and columns for the parser's byte offsets, counted as a run goes forward, without a
/// second pass over the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <qzhtml/qzExport.h>

namespace qzhtml {

/// The host hands the counter every byte of the input once, in order (Feed(): for example
/// each block as it hands it to the parser, or the whole buffer), and asks where offsets
/// stand in non-decreasing order (Locate()), typically each element's
/// TAbstractHtmlParser::ElementStart(). LF, CR LF and a lone CR each end a line; lines and
/// columns count from 1, columns in bytes. It keeps the line starts fed but not yet passed
/// by Locate(): a few per block when the host locates every element as it goes.
class QZHTML_EXPORT TLineCounter {
public:
  /// A line and a column, both from 1.
  struct TPlace {
    std::uint64_t Line = 1;   ///< from 1
    std::uint64_t Column = 1; ///< from 1, in bytes
    /// The same line and column.
    friend bool operator==(const TPlace&, const TPlace&) = default;
  };

  /// The next bytes of the input.
  void Feed(std::span<const std::uint8_t> Bytes);
  /// The place of the byte at Offset. An offset before one asked for earlier, or past
  /// what was fed, is answered from the line reached so far.
  TPlace Locate(std::uint64_t Offset);
  /// Back to the start of an input.
  void Reset() noexcept;

  /// Bytes fed so far.
  std::uint64_t Fed() const noexcept { return FFed; }

private:
  std::vector<std::uint64_t> FStarts; // line starts not yet passed, from FHead on
  std::size_t FHead = 0;
  std::uint64_t FFed = 0;
  std::uint64_t FLine = 1;
  std::uint64_t FLineStart = 0;
  bool FLastWasCR = false; // the last byte fed was a CR, whose line start is FStarts.back()
};

} // namespace qzhtml
