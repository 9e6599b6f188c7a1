#include "PlaceStore.h"
#include "VarNumber.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

namespace tintwise {

TPlaceStore::~TPlaceStore() {
  std::free(FRecords);
}

void TPlaceStore::Clear() noexcept {
  std::free(FRecords);
  FRecords = nullptr;
  FSize = FCapacity = 0;
  FMarks = {};
  FLast = {};
  FCount = 0;
}

void TPlaceStore::Add(const TPlace& Place) {
  if (FCount % IndexStep == 0) {
    FMarks.push_back({Place, FSize});
  } else {
    if (FCapacity - FSize < 4 * MaxVarNumberBytes) {
      const std::size_t Capacity = FCapacity + FCapacity / 2 + 4096;
      auto* Records = static_cast<unsigned char*>(std::realloc(FRecords, Capacity));
      if (!Records)
        throw std::bad_alloc();
      FRecords = Records;
      FCapacity = Capacity;
    }
    // Differences wrap around like any unsigned number, so that even a place out of order
    // comes back as it went in; it only takes more bytes.
    unsigned char* const Record = FRecords + FSize;
    std::size_t N = PutVarNumber(Record, Place.FirstLine - FLast.FirstLine);
    N += PutVarNumber(Record + N, Place.Start - FLast.Start);
    N += PutVarNumber(Record + N, Place.Line - FLast.Line);
    // A column starts over on each new line: kept whole then.
    N += PutVarNumber(Record + N,
                      Place.Line == FLast.Line ? Place.Column - FLast.Column : Place.Column);
    FSize += N;
  }
  FLast = Place;
  ++FCount;
}

std::optional<TPlaceStore::TPlace> TPlaceStore::Find(std::uint64_t ViewLine) const {
  const auto After =
      std::upper_bound(FMarks.begin(), FMarks.end(), ViewLine,
                       [](std::uint64_t Line, const TMark& M) { return Line < M.Place.FirstLine; });
  if (After == FMarks.begin())
    return std::nullopt;
  const TMark& Mark = *std::prev(After);
  const std::size_t First = static_cast<std::size_t>(std::prev(After) - FMarks.begin()) * IndexStep;
  const std::size_t Records = std::min(IndexStep, FCount - First) - 1;
  TPlace Place = Mark.Place;
  const unsigned char* At = FRecords + Mark.Records;
  for (std::size_t I = 0; I < Records; ++I) {
    TPlace Next;
    Next.FirstLine = Place.FirstLine + GetVarNumber(At);
    if (Next.FirstLine > ViewLine)
      break;
    Next.Start = Place.Start + GetVarNumber(At);
    Next.Line = Place.Line + GetVarNumber(At);
    const std::uint64_t Column = GetVarNumber(At);
    Next.Column = Next.Line == Place.Line ? Place.Column + Column : Column;
    Place = Next;
  }
  return Place;
}

std::size_t TPlaceStore::Allocated() const noexcept {
  return FCapacity + FMarks.capacity() * sizeof(TMark);
}

} // namespace tintwise
