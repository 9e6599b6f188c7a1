// PlaceStore.h: where each listed element stands in its file, for the element under a line
// of the view. A listing may hold millions of elements, so places are kept as differences
// from the element before, each a variable-length number: a typical element costs four or
// five bytes instead of thirty-two. Every 64th element is kept whole, and reaching any
// element walks at most 63 records from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

  TPlaceStore() = default;
  ~TPlaceStore();
  TPlaceStore(const TPlaceStore&) = delete;
  TPlaceStore& operator=(const TPlaceStore&) = delete;

  void Clear() noexcept;
  // Appends the next element's place. Elements come in the order of the view, so that
  // FirstLine grows from one to the next; Start and Line do not shrink.
  void Add(const TPlace& Place);
  std::size_t Count() const noexcept { return FCount; }
  // The place of the last element whose first line is at or before ViewLine; none when no
  // element starts that early.
  std::optional<TPlace> Find(std::uint64_t ViewLine) const;
  std::size_t Allocated() const noexcept;

  static constexpr std::size_t IndexStep = 64;

private:
  struct TMark {
    TPlace Place;        // of the element at this index step, whole
    std::size_t Records; // where the records of the elements after it start
  };

  // Per element but the marked ones: four numbers. A buffer of its own, grown by realloc,
  // which moves large blocks without copying them, and never cleared before it is written.
  unsigned char* FRecords = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
  std::vector<TMark> FMarks;
  TPlace FLast;
  std::size_t FCount = 0;
};

} // namespace tintwise
