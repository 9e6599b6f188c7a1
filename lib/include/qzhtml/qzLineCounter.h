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
/// columns count from 1, columns in bytes.
///
/// Feed() marks the line breaks of its bytes in a bitmap, one bit a byte, which Locate()
/// counts as it passes them and a later Feed() gives up: what is kept is at most about two
/// bits for each byte fed and not yet passed, whatever the number of line breaks. A host
/// that reads in blocks keeps it to about one block by calling Forget() before each Feed(),
/// with the parser's ElementStart() of that moment:
///
///     std::span<const std::uint8_t> TMyHost::ReadBlock() { // the parser's OnReadBlock
///       const std::span<const std::uint8_t> Block = ReadFromFile();
///       Lines.Forget(Parser.ElementStart());
///       Lines.Feed(Block);
///       return Block;
///     }
///
/// Bytes that no lookup can fall in (when the host wants no places but still the line
/// count at the end) go to Skip(), which only counts.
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
  /// The next bytes of the input, in none of which a lookup will fall: only their line
  /// breaks are counted, nothing is kept, and lookups go on from Fed(). Faster than Feed().
  void Skip(std::span<const std::uint8_t> Bytes);
  /// The place of the byte at Offset. An offset before one asked for earlier, or past
  /// what was fed, is answered from the line reached so far.
  TPlace Locate(std::uint64_t Offset);
  /// Says that of the offsets fed so far a lookup will ask only for Pending (which it may
  /// ask for several times), and afterwards only for offsets from Fed() on. The counter
  /// keeps Pending's place and gives up everything else it holds. A host reading blocks
  /// for a parser calls it before feeding each block, with the parser's ElementStart():
  /// the start of the element being read, or of the one just read and not yet delivered;
  /// every later element starts at or after the block. With nothing waiting to be
  /// located, Forget(Fed()).
  void Forget(std::uint64_t Pending);
  /// Back to the start of an input.
  void Reset() noexcept;

  /// Bytes fed so far.
  std::uint64_t Fed() const noexcept { return FFed; }
  /// The memory the counter holds for lookups to come, in bytes: its bitmap's capacity.
  std::size_t Kept() const noexcept { return FWords.capacity() * sizeof(std::uint64_t); }

private:
  QZHTML_NO_EXPORT void Advance(std::uint64_t To) noexcept;
  QZHTML_NO_EXPORT void Trim();
  QZHTML_NO_EXPORT bool JoinCrLf(std::span<const std::uint8_t> Bytes);
  QZHTML_NO_EXPORT TPlace PlaceAt(std::uint64_t Offset) const noexcept;

  // Bit I of FWords[K] is set when the byte at offset (FFirstWord + K) * 64 + I ends a
  // line: a LF, or a CR that no LF follows. A CR that ends what was fed counts as one that
  // none follows until the next byte comes (FLastWasCR).
  std::vector<std::uint64_t> FWords;
  std::uint64_t FFirstWord = 0; // the word of offset FFirstWord * 64 is FWords[0]
  std::uint64_t FFed = 0;
  std::uint64_t FPassed = 0;    // line breaks before this offset are counted in FLine
  std::uint64_t FLine = 1;      // the line of the byte at FPassed
  std::uint64_t FLineStart = 0; // where that line starts
  std::uint64_t FPending = 0;   // Forget()'s offset, answered from FPendingPlace
  TPlace FPendingPlace{};
  bool FHavePending = false;
  bool FLastWasCR = false; // the last byte fed is a CR, marked as a line's end
};

} // namespace qzhtml
