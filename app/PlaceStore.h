// PlaceStore.h: where each listed element stands in its file, for the element under a line
// of the view. A listing may hold millions of elements, so an element keeps only its first
// line in the view and its byte offset, each a difference from the element before as a
// variable-length number: two or three bytes an element. Lines and columns are worked out
// when asked for, from the file's line breaks, kept as the distances between them (a run
// of equal distances as one): no work per element while a file is listed, and a few bytes
// a line of the file. Every 64th element, and every 64th run of breaks, is kept whole, and
// reaching any one walks at most 63 records from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "VarNumber.h"

namespace tintwise {

class TPlaceStore {
public:
  struct TPlace {
    std::uint64_t FirstLine = 0; // the element's first line in the view
    std::uint64_t Start = 0;     // byte offset of its first byte in the file
    std::uint64_t Line = 1;      // of that byte, from 1
    std::uint64_t Column = 1;    // of that byte, from 1, in bytes
    friend bool operator==(const TPlace&, const TPlace&) = default;
  };

  // A line and a column, both from 1, the column in bytes.
  struct TLineColumn {
    std::uint64_t Line = 1;
    std::uint64_t Column = 1;
    friend bool operator==(const TLineColumn&, const TLineColumn&) = default;
  };

  // Elements written by a TWriter and handed over (TWriter::Take), in the store's form.
  class TElements {
  public:
    std::size_t Count() const noexcept { return FCount; }
    void Clear() noexcept;

  private:
    friend class TPlaceStore;
    struct TMark {
      std::uint64_t FirstLine;
      std::uint64_t Start;
      std::size_t Records; // where the records of the elements after it start
    };
    TVarBuffer FRecords;
    std::vector<TMark> FMarks; // of the elements whose number from the writer's start is a
                               // multiple of IndexStep
    std::size_t FFirst = 0;    // the writer's number of the first element
    std::size_t FCount = 0;
    TPlace FBefore; // the element before the first, and the last (FirstLine and Start)
    TPlace FLast;
  };

  // Writes elements in the store's form, on a report run's thread, and hands them over a
  // batch at a time. Elements come in the order of the view: FirstLine grows from one to
  // the next, Start does not shrink.
  class TWriter {
  public:
    void Add(std::uint64_t FirstLine, std::uint64_t Start) {
      if (FCount % IndexStep == 0) {
        FOut.FMarks.push_back({FirstLine, Start, FOut.FRecords.Size()});
      } else {
        // Differences wrap around like any unsigned number, so that even a place out of
        // order comes back as it went in; it only takes more bytes.
        FOut.FRecords.Put(FirstLine - FLast.FirstLine, Start - FLast.Start);
      }
      FLast.FirstLine = FirstLine;
      FLast.Start = Start;
      ++FCount;
    }
    // Moves the elements written since the last Take into Into, which is cleared first.
    void Take(TElements& Into);

  private:
    TElements FOut;
    TPlace FLast;
    std::size_t FCount = 0;
    std::size_t FTaken = 0;
    TPlace FTakenLast;
  };

  TPlaceStore() = default;
  TPlaceStore(const TPlaceStore&) = delete;
  TPlaceStore& operator=(const TPlaceStore&) = delete;

  void Clear() noexcept;
  // Appends the next elements. A store takes the elements of one writer from its start.
  void Append(const TElements& Elements);
  // The file's next bytes, all of them in order, as the elements' offsets count them.
  void Feed(std::span<const std::uint8_t> Bytes);
  std::size_t Count() const noexcept { return FCount; }
  // The place of the last element whose first line is at or before ViewLine; none when no
  // element starts that early.
  std::optional<TPlace> Find(std::uint64_t ViewLine) const;
  // The line and column of the byte at Offset: LF, CR LF and a lone CR each end a line.
  // Past the bytes fed, from the last line fed.
  TLineColumn Locate(std::uint64_t Offset) const noexcept;
  std::size_t Allocated() const noexcept;

  static constexpr std::size_t IndexStep = 64;

private:
  using TMark = TElements::TMark;
  // A run of Count line breaks, each Gap bytes after the one before (or, for the first of
  // the file, Gap - 1 bytes from its start): a line starts Gap bytes after the last.
  struct TBreakRun {
    std::uint64_t Gap = 0;
    std::uint64_t Count = 0;
  };
  struct TBreakMark {
    std::uint64_t LineStart; // where the line starts before the run
    std::uint64_t Breaks;    // before the run
    std::size_t Records;     // where the run starts
  };

  void AddElement(std::uint64_t FirstLine, std::uint64_t Start);
  void AddBreak(std::uint64_t Offset);
  void EndBreakRun();

  // Per element but the marked ones: two numbers.
  TVarBuffer FRecords;
  std::vector<TMark> FMarks;
  TPlace FLast;
  std::size_t FCount = 0;

  // The line breaks: runs but the one in hand, each two numbers (the gap shifted left, its
  // lowest bit set when a count follows) or one (a run of one).
  TVarBuffer FBreaks;
  std::vector<TBreakMark> FBreakMarks;
  std::size_t FBreakRuns = 0;
  TBreakRun FRun;                // in hand
  TBreakMark FRunStart{0, 0, 0}; // of the run in hand
  std::uint64_t FLineStart = 0;  // after the last break
  std::uint64_t FFed = 0;
  bool FLastWasCR = false; // the last byte fed is a CR, a line's end unless a LF comes next
};

} // namespace tintwise
