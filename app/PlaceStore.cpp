/*
 * Keeps two compressed sequences that grow independently: Append adds where elements start, and
 * Feed scans the file's bytes for line breaks. Both store variable-length numbers with a whole
 * entry at intervals, so a lookup searches the marks by halves and then decodes forward. Find gets
 * an element's offset from the first sequence and has Locate turn it into a line and column with
 * the second.
 */
#include "PlaceStore.h"

#include <algorithm>
#include <bit>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tintwise {

void TPlaceStore::TElements::Clear() noexcept {
  FRecords.Clear();
  FMarks.clear();
  FFirst = FCount = 0;
  FBefore = FLast = {};
}

void TPlaceStore::TWriter::Take(TElements& Into) {
  Into.Clear();
  FOut.FFirst = FTaken;
  FOut.FCount = FCount - FTaken;
  FOut.FBefore = FTakenLast;
  FOut.FLast = FLast;
  FTaken = FCount;
  FTakenLast = FLast;
  // FOut gets the cleared Into, so the next batch's record positions start from zero, while FLast
  // stays and its differences run on.
  std::swap(FOut, Into);
}

void TPlaceStore::Clear() noexcept {
  FRecords = {};
  FMarks = {};
  FLast = {};
  FCount = 0;
  FBreaks = {};
  FBreakMarks = {};
  FBreakRuns = 0;
  FRun = {};
  FRunStart = {0, 0, 0};
  FLineStart = 0;
  FFed = 0;
  FLastWasCR = false;
}

void TPlaceStore::AddElement(std::uint64_t FirstLine, std::uint64_t Start) {
  // A marked element has no record: element 64 is in the mark alone, and the mark points to where
  // the record of element 65 goes.
  if (FCount % IndexStep == 0) {
    FMarks.push_back({FirstLine, Start, FRecords.Size()});
  } else {
    FRecords.Put(FirstLine - FLast.FirstLine, Start - FLast.Start);
  }
  FLast.FirstLine = FirstLine;
  FLast.Start = Start;
  ++FCount;
}

void TPlaceStore::Append(const TElements& Elements) {
  if (Elements.FCount == 0)
    return;
  // The count must match so that marks fall on the same elements, and the last place because the
  // first record is a difference from it.
  if (Elements.FFirst == FCount && Elements.FBefore.FirstLine == FLast.FirstLine &&
      Elements.FBefore.Start == FLast.Start) {
    // The writer's records go on from this store's last: taken whole.
    const std::size_t Base = FRecords.Size();
    FRecords.Append(Elements.FRecords);
    for (const TMark& M : Elements.FMarks)
      FMarks.push_back({M.FirstLine, M.Start, Base + M.Records});
    FCount += Elements.FCount;
    FLast = Elements.FLast;
    return;
  }
  // Elements of another writer, or not the next ones: each added on its own.
  const unsigned char* At = Elements.FRecords.Data();
  // Marks follow the writer's numbering: a batch from element 100 has 28 differences, starting
  // from FBefore, before the mark of 128. AddElement encodes them anew by this store's count.
  auto Mark = Elements.FMarks.begin();
  TPlace Place = Elements.FBefore;
  for (std::size_t I = Elements.FFirst; I < Elements.FFirst + Elements.FCount; ++I) {
    if (I % IndexStep == 0) {
      Place.FirstLine = Mark->FirstLine;
      Place.Start = Mark->Start;
      ++Mark;
    } else {
      Place.FirstLine += GetVarNumber(At);
      Place.Start += GetVarNumber(At);
    }
    AddElement(Place.FirstLine, Place.Start);
  }
}

void TPlaceStore::EndBreakRun() {
  if (FRun.Count == 0)
    return;
  if (FBreakRuns++ % IndexStep == 0)
    FBreakMarks.push_back(FRunStart);
  // One break with gap 40 is stored as 80; three of them as 81, 3.
  if (FRun.Count == 1)
    FBreaks.Put(FRun.Gap << 1);
  else
    FBreaks.Put(FRun.Gap << 1 | 1, FRun.Count);
}

inline void TPlaceStore::AddBreak(std::uint64_t Offset) {
  // The gap is the line's length with its break, so at least 1: breaks at 9, 19 and 29 make one
  // run of gap 10, count 3.
  const std::uint64_t Gap = Offset + 1 - FLineStart;
  if (FRun.Count != 0 && Gap == FRun.Gap) {
    ++FRun.Count;
  } else {
    const std::uint64_t Breaks = FRunStart.Breaks + FRun.Count;
    // Must come before FRunStart and FRun are replaced, since it writes the old run, and before
    // FBreaks.Size() is read for the new one.
    EndBreakRun();
    FRunStart = {FLineStart, Breaks, FBreaks.Size()};
    FRun = {Gap, 1};
  }
  FLineStart = Offset + 1;
}

void TPlaceStore::Feed(std::span<const std::uint8_t> Bytes) {
  if (Bytes.empty())
    return;
  const std::uint8_t* const P = Bytes.data();
  const std::size_t N = Bytes.size();
  const std::uint64_t Base = FFed;
  // A CR that ended the previous bytes was held back; if a LF comes first now, that LF is the
  // break instead.
  if (FLastWasCR && P[0] != '\n')
    AddBreak(Base - 1);
  std::size_t I = 0;
#if defined(__SSE2__)
  // 64 bytes at a time; most hold no line break.
  for (; I + 64 <= N; I += 64) {
    __m128i L[4], C[4];
    for (int K = 0; K < 4; ++K) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I + 16 * K));
      L[K] = _mm_cmpeq_epi8(V, _mm_set1_epi8('\n'));
      C[K] = _mm_cmpeq_epi8(V, _mm_set1_epi8('\r'));
    }
    const __m128i Any =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(L[0], C[0]), _mm_or_si128(L[1], C[1])),
                     _mm_or_si128(_mm_or_si128(L[2], C[2]), _mm_or_si128(L[3], C[3])));
    if (_mm_movemask_epi8(Any) == 0)
      continue;
    std::uint64_t LF = 0, CR = 0;
    for (int K = 0; K < 4; ++K) {
      LF |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(L[K])))
            << (16 * K);
      CR |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(C[K])))
            << (16 * K);
    }
    // A CR ends a line unless a LF follows; the last byte fed waits for the next.
    const bool Last = I + 64 == N;
    const std::uint64_t NextIsLF = Last || P[I + 64] == '\n';
    // Shifting LF down lines each LF up with the byte before it: with CR at 3 and LF at 4, bit 3
    // is dropped and only 4 ends the line. Bit 63 takes the byte after the block, or counts as
    // followed by LF when there is none yet.
    std::uint64_t Ends = LF | (CR & ~((LF >> 1) | (NextIsLF << 63)));
    while (Ends != 0) {
      AddBreak(Base + I + static_cast<std::uint64_t>(std::countr_zero(Ends)));
      // Clears the lowest bit, so breaks reach AddBreak in rising order, as its gaps require.
      Ends &= Ends - 1;
    }
  }
#endif
  for (; I < N; ++I)
    if (P[I] == '\n' || (P[I] == '\r' && I + 1 < N && P[I + 1] != '\n'))
      AddBreak(Base + I);
  FLastWasCR = P[N - 1] == '\r';
  FFed += N;
}

TPlaceStore::TLineColumn TPlaceStore::Locate(std::uint64_t Offset) const noexcept {
  std::uint64_t LineStart = 0, Breaks = 0;
  std::size_t Pos = 0;
  const auto After =
      std::upper_bound(FBreakMarks.begin(), FBreakMarks.end(), Offset,
                       [](std::uint64_t At, const TBreakMark& M) { return At < M.LineStart; });
  if (After != FBreakMarks.begin()) {
    const TBreakMark& M = *std::prev(After);
    LineStart = M.LineStart;
    Breaks = M.Breaks;
    Pos = M.Records;
  }
  const auto Done = [&] { return TLineColumn{Breaks + 1, Offset - LineStart + 1}; };
  // Goes through the breaks of Run before Offset; false when Offset comes before its end.
  const auto Pass = [&](const TBreakRun& Run) {
    if (LineStart + Run.Gap > Offset)
      return false;
    const std::uint64_t N = std::min(Run.Count, (Offset - LineStart) / Run.Gap);
    LineStart += N * Run.Gap;
    Breaks += N;
    return N == Run.Count;
  };
  const unsigned char* At = FBreaks.Data() + Pos;
  const unsigned char* const End = FBreaks.Data() + FBreaks.Size();
  while (At < End) {
    TBreakRun Run;
    const std::uint64_t V = GetVarNumber(At);
    Run.Gap = V >> 1;
    Run.Count = (V & 1) != 0 ? GetVarNumber(At) : 1;
    if (!Pass(Run))
      return Done();
  }
  if (FRun.Count != 0 && !Pass(FRun))
    return Done();
  // A held-back CR counts as a line end only for offsets after it; a LF fed next can still change
  // that answer.
  if (FLastWasCR && FFed <= Offset) {
    ++Breaks;
    LineStart = FFed;
  }
  return Done();
}

std::optional<TPlaceStore::TPlace> TPlaceStore::Find(std::uint64_t ViewLine) const {
  const auto After =
      std::upper_bound(FMarks.begin(), FMarks.end(), ViewLine,
                       [](std::uint64_t Line, const TMark& M) { return Line < M.FirstLine; });
  if (After == FMarks.begin())
    return std::nullopt;
  const TMark& Mark = *std::prev(After);
  const std::size_t First = static_cast<std::size_t>(std::prev(After) - FMarks.begin()) * IndexStep;
  // The last mark may have fewer followers: of 130 elements, mark 128 has one record.
  const std::size_t Records = std::min(IndexStep, FCount - First) - 1;
  TPlace Place;
  Place.FirstLine = Mark.FirstLine;
  Place.Start = Mark.Start;
  const unsigned char* At = FRecords.Data() + Mark.Records;
  for (std::size_t I = 0; I < Records; ++I) {
    // Stopping after the first number of a pair is fine, as At is not used again.
    const std::uint64_t FirstLine = Place.FirstLine + GetVarNumber(At);
    if (FirstLine > ViewLine)
      break;
    Place.FirstLine = FirstLine;
    Place.Start += GetVarNumber(At);
  }
  const TLineColumn At2 = Locate(Place.Start);
  Place.Line = At2.Line;
  Place.Column = At2.Column;
  return Place;
}

std::size_t TPlaceStore::Allocated() const noexcept {
  return FRecords.Capacity() + FMarks.capacity() * sizeof(TMark) + FBreaks.Capacity() +
         FBreakMarks.capacity() * sizeof(TBreakMark);
}

} // namespace tintwise
