#include "PlaceStore.h"
#include "VarNumber.h"

#include <algorithm>
#include <iterator>

namespace tintwise {

void TPlaceStore::Clear() noexcept {
  FRecords = {};
  FMarks = {};
  FLast = {};
  FCount = 0;
}

void TPlaceStore::Add(const TPlace& Place) {
  if (FCount % IndexStep == 0) {
    FMarks.push_back({Place, FRecords.size()});
  } else {
    // Differences wrap around like any unsigned number, so that even a place out of order
    // comes back as it went in; it only takes more bytes.
    unsigned char Record[4 * MaxVarNumberBytes];
    std::size_t N = PutVarNumber(Record, Place.FirstLine - FLast.FirstLine);
    N += PutVarNumber(Record + N, Place.Start - FLast.Start);
    N += PutVarNumber(Record + N, Place.Line - FLast.Line);
    // A column starts over on each new line: kept whole then.
    N += PutVarNumber(Record + N,
                      Place.Line == FLast.Line ? Place.Column - FLast.Column : Place.Column);
    FRecords.insert(FRecords.end(), Record, Record + N); // all of it or, out of memory, none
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
  const unsigned char* At = FRecords.data() + Mark.Records;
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
  return FRecords.capacity() + FMarks.capacity() * sizeof(TMark);
}

} // namespace tintwise
