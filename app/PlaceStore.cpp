#include "PlaceStore.h"

#include <algorithm>
#include <iterator>

namespace tintwise {

namespace {

void PutNumber(std::vector<std::uint8_t>& Out, std::uint64_t Value) {
  while (Value >= 0x80) {
    Out.push_back(static_cast<std::uint8_t>(Value | 0x80));
    Value >>= 7;
  }
  Out.push_back(static_cast<std::uint8_t>(Value));
}

std::uint64_t GetNumber(const std::uint8_t*& At) noexcept {
  std::uint64_t Value = 0;
  for (unsigned Shift = 0;; Shift += 7) {
    const std::uint8_t Byte = *At++;
    Value |= static_cast<std::uint64_t>(Byte & 0x7f) << Shift;
    if (Byte < 0x80)
      return Value;
  }
}

} // namespace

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
    const std::size_t Size = FRecords.size();
    try {
      PutNumber(FRecords, Place.FirstLine - FLast.FirstLine);
      PutNumber(FRecords, Place.Start - FLast.Start);
      PutNumber(FRecords, Place.Line - FLast.Line);
      // A column starts over on each new line: kept whole then.
      PutNumber(FRecords, Place.Line == FLast.Line ? Place.Column - FLast.Column : Place.Column);
    } catch (...) {
      FRecords.resize(Size);
      throw;
    }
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
  const std::uint8_t* At = FRecords.data() + Mark.Records;
  for (std::size_t I = 0; I < Records; ++I) {
    TPlace Next;
    Next.FirstLine = Place.FirstLine + GetNumber(At);
    if (Next.FirstLine > ViewLine)
      break;
    Next.Start = Place.Start + GetNumber(At);
    Next.Line = Place.Line + GetNumber(At);
    const std::uint64_t Column = GetNumber(At);
    Next.Column = Next.Line == Place.Line ? Place.Column + Column : Column;
    Place = Next;
  }
  return Place;
}

std::size_t TPlaceStore::Allocated() const noexcept {
  return FRecords.capacity() + FMarks.capacity() * sizeof(TMark);
}

} // namespace tintwise
