#include "LineStore.h"
#include "VarNumber.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include <sys/mman.h>

#include <tint/Display.h>
#include <tint/Runs.h>

namespace tintwise {

namespace {

// The bytes of a line between its breaks: all but CR and LF.
struct TNoBreak {
  static constexpr bool Word(std::uint64_t W) noexcept {
    return !tint::words::AnyEqual(W, '\n') && !tint::words::AnyEqual(W, '\r');
  }
#if defined(__SSE2__)
  static tint::vectors::TBytes Vector(tint::vectors::TBytes V) noexcept {
    using namespace tint::vectors;
    return _mm_andnot_si128(_mm_or_si128(Equal(V, '\n'), Equal(V, '\r')), _mm_set1_epi8(-1));
  }
#endif
  static constexpr tint::TByteTable Table = [] {
    tint::TByteTable T{};
    T.fill(true);
    T['\n'] = T['\r'] = false;
    return T;
  }();
};

// How wide a line shows in Encoding, as the display rules lay it out: an escape is wider than
// the byte it stands for, a UTF-8 sequence may be narrower or wider.
std::size_t ShownWidth(std::string_view Line, tint::TDisplayEncoding Encoding) noexcept {
  struct TWidth {
    std::size_t Column = 0;
    void Text(std::string_view Utf8) noexcept { Column = CellsAfter(Utf8, Column); }
    void Break() noexcept {} // a stored line holds none
  } Width;
  tint::ForEachDisplayPiece(Line, Encoding, Width);
  return Width.Column;
}

constexpr std::size_t PageSize = 4096;

std::size_t RoundToPages(std::size_t Bytes) noexcept {
  return (Bytes + PageSize - 1) & ~(PageSize - 1);
}

// Memory for a chunk of Size bytes (whole pages), its pages made as it fills (MakePages); in
// huge pages from their size on.
char* MapChunk(std::size_t Size) {
  return MapMemory(Size);
}

// Makes the pages of Bytes bytes at Data (whole pages) in one call, instead of a page fault
// for every 4 KiB, which a run on a file just opened paid for every line it stored; a
// window at a time, just before it is written, so that the pages just cleared are still in
// the cache then, where a chunk made whole at once would have left them in memory and every
// line written would wait for them. Without the call (an older kernel) the pages come by
// faults.
constexpr std::size_t PageWindow = 256 << 10;

void MakePages(char* Data, std::size_t Bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  ::madvise(Data, Bytes, MADV_POPULATE_WRITE);
#else
  (void)Data;
  (void)Bytes;
#endif
}

// The chunks that records are written into, whole pages, grow from the first one's size to
// the largest, so that a short listing takes little memory and a long one maps few chunks.
constexpr std::size_t LargestChunkSize = 4 << 20;

} // namespace

// Memory mapped for records; the writer that fills it and the stores that hold its lines
// share it.
class TLineStore::TChunk {
public:
  explicit TChunk(std::size_t Size) : Data(MapChunk(Size)), FSize(Size) {}
  ~TChunk() { ::munmap(Data, FSize.load(std::memory_order_relaxed)); }
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  std::size_t Size() const noexcept { return FSize.load(std::memory_order_relaxed); }
  // Gives back the pages past Used: nothing is ever written there.
  void Trim(std::size_t Used) noexcept {
    const std::size_t Size = FSize.load(std::memory_order_relaxed);
    const std::size_t Kept = RoundToPages(std::max<std::size_t>(Used, 1));
    if (Kept < Size && ::munmap(Data + Kept, Size - Kept) == 0)
      FSize.store(Kept, std::memory_order_relaxed);
  }

  char* const Data;
  std::atomic<std::size_t> Refs{1};

private:
  std::atomic<std::size_t> FSize;
};

TLineStore::TChunkRef::TChunkRef(const TChunkRef& Other) noexcept : FChunk(Other.FChunk) {
  if (FChunk)
    FChunk->Refs.fetch_add(1, std::memory_order_relaxed);
}

TLineStore::TChunkRef::~TChunkRef() {
  if (FChunk && FChunk->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete FChunk;
}

TLineStore::~TLineStore() {
  Clear();
}

void TLineStore::Clear() noexcept {
  FBlocks = {};
  FIndex = {};
  FCount = 0;
  FMaxColumns[0] = FMaxColumns[1] = 0;
  FAdded.Clear();
  FAdding = TWriter();
}

void TLineStore::TRecords::Clear() noexcept {
  FSegments.clear();
  FMarks.clear();
  FFirst = FCount = 0;
  FMaxColumns[0] = FMaxColumns[1] = 0;
}

void TLineStore::TWriter::EndSegment() {
  if (FSize > FBegin)
    FOut.FSegments.push_back({FChunk, FData + FBegin, FSize - FBegin});
  FBegin = FSize;
}

char* TLineStore::TWriter::Grow(std::size_t Bytes) {
  // Bytes counts the record being written too, which moves to a new chunk with what of it
  // is written so far.
  if (Bytes > UINT32_MAX)
    throw std::bad_alloc();
  if (FCapacity - FSize < Bytes) {
    const std::size_t Size = RoundToPages(std::max(FNextChunk, Bytes));
    TChunkRef Chunk = Size == LargestChunkSize && FPool ? FPool->Take() : TChunkRef();
    const std::size_t Ready = Chunk.Get() ? Size : std::min(Size, RoundToPages(Bytes) + PageWindow);
    if (!Chunk.Get()) {
      Chunk = TChunkRef(new TChunk(Size));
      MakePages(Chunk.Get()->Data, Ready);
    }
    FNextChunk = std::min(2 * FNextChunk, LargestChunkSize);
    if (FChunk.Get()) {
      std::memcpy(Chunk.Get()->Data, FData + FSize, std::min(Bytes, FReady - FSize));
      EndSegment();
      FChunk.Get()->Trim(FSize);
    }
    FChunk = std::move(Chunk);
    FData = FChunk.Get()->Data;
    FCapacity = Size;
    FSize = FBegin = 0;
    FReady = Ready;
    return FData;
  }
  const std::size_t Ready = std::min(FCapacity, RoundToPages(FSize + Bytes) + PageWindow);
  MakePages(FData + FReady, Ready - FReady);
  FReady = Ready;
  return FData + FSize;
}

TLineStore::TChunkPool::~TChunkPool() {
  {
    const std::lock_guard Lock(FLock);
    FStop = true;
  }
  FWake.notify_one();
  if (FThread.joinable())
    FThread.join();
}

TLineStore::TChunkRef TLineStore::TChunkPool::Take() {
  TChunkRef Chunk;
  {
    const std::lock_guard Lock(FLock);
    Chunk = std::move(FReady);
    if (!FThread.joinable()) {
      try {
        FThread = std::thread([this] { Make(); });
      } catch (const std::system_error&) {
        return Chunk; // no thread: the writer makes its chunks itself
      }
      return Chunk;
    }
  }
  FWake.notify_one();
  return Chunk;
}

void TLineStore::TChunkPool::Make() noexcept {
  std::unique_lock Lock(FLock);
  while (!FStop) {
    if (FReady.Get()) {
      FWake.wait(Lock);
      continue;
    }
    Lock.unlock();
    TChunkRef Chunk;
    try {
      Chunk = TChunkRef(new TChunk(LargestChunkSize));
      MakePages(Chunk.Get()->Data, LargestChunkSize);
    } catch (...) {
      return; // out of memory: the writer finds no chunk ready and makes its own
    }
    Lock.lock();
    FReady = std::move(Chunk);
  }
}

void TLineStore::TWriter::Finish() noexcept {
  if (FChunk.Get())
    FChunk.Get()->Trim(FSize);
  FCapacity = FReady = FSize; // a further line goes to a new chunk
}

void TLineStore::TWriter::Take(TRecords& Into) {
  EndSegment();
  Into.Clear();
  FOut.FFirst = FTaken;
  FOut.FCount = FLines - FTaken;
  FTaken = FLines;
  FOut.FMaxColumns[0] = FMaxColumns[0];
  FOut.FMaxColumns[1] = FMaxColumns[1];
  std::swap(FOut, Into);
}

void TLineStore::TWriter::Put(std::string_view Piece, std::uint8_t Attr) {
  // A piece shows at most eight cells a byte (a tab): it can be the widest only when that
  // bound is wider than the widest so far, and only then is it laid out.
  const std::size_t Bound = TabWidth * Piece.size();
  if (Bound > FMaxColumns[0])
    FMaxColumns[0] = std::max(FMaxColumns[0], ShownWidth(Piece, tint::TDisplayEncoding::Auto));
  if (Bound > FMaxColumns[1])
    FMaxColumns[1] =
        std::max(FMaxColumns[1], ShownWidth(Piece, tint::TDisplayEncoding::Windows1252));
  char* Out = Room(1 + MaxVarNumberBytes + Piece.size());
  NewLine();
  Out[0] = static_cast<char>(Attr);
  const std::size_t N = 1 + PutVarNumber(reinterpret_cast<unsigned char*>(Out + 1), Piece.size());
  if (!Piece.empty())
    std::memcpy(Out + N, Piece.data(), Piece.size());
  FSize += N + Piece.size();
}

// A printable ASCII line of Length bytes, as wide as long in every encoding.
void TLineStore::TWriter::PutPlain(std::size_t Length) noexcept {
  FMaxColumns[0] = std::max(FMaxColumns[0], Length);
  FMaxColumns[1] = std::max(FMaxColumns[1], Length);
}

void TLineStore::TWriter::Add(std::string_view Text, std::uint8_t Attr) {
  // Most lines are printable ASCII: one line, as wide as long in every encoding, found in
  // one pass.
  if (tint::RunEnd<tint::TPrintableBytes>(Text, 0) == Text.size()) {
    char* Out = Room(1 + MaxVarNumberBytes + Text.size());
    NewLine();
    Out[0] = static_cast<char>(Attr);
    const std::size_t N = 1 + PutVarNumber(reinterpret_cast<unsigned char*>(Out + 1), Text.size());
    if (!Text.empty())
      std::memcpy(Out + N, Text.data(), Text.size());
    FSize += N + Text.size();
    PutPlain(Text.size());
    return;
  }
  const auto NextBreak = [Text](std::size_t From) { return tint::RunEnd<TNoBreak>(Text, From); };
  std::size_t Start = 0;
  for (std::size_t I = NextBreak(0); I < Text.size(); I = NextBreak(Start)) {
    Put(Text.substr(Start, I - Start), Attr);
    Start = I + tint::LineBreakLength(Text, I);
  }
  Put(Text.substr(Start), Attr);
}

void TLineStore::TWriter::AddFramed(std::string_view Text, std::uint8_t Attr) {
  const std::size_t Length = Text.size() + 2;
  char* Out = Room(1 + MaxVarNumberBytes + Length);
  const std::size_t N = 1 + PutVarNumber(reinterpret_cast<unsigned char*>(Out + 1), Length);
  // Most texts are short and printable: tested and copied in one go.
  if (tint::CopyIfAllIn<tint::TPrintableBytes>(Text, Out + N + 1)) {
    NewLine();
    Out[0] = static_cast<char>(Attr);
    Out[N] = '|';
    Out[N + Length - 1] = '|';
    FSize += N + Length;
    PutPlain(Length);
    return;
  }
  FFrame.assign(1, '|').append(Text).push_back('|');
  Add(FFrame, Attr);
}

void TLineStore::TWriter::AddFramedTag(const qzhtml::THtmlTag& Tag, std::uint8_t Attr) {
  // The text goes in place, after room for the record's head, since its length is known
  // only at the end: the attribute and a length below 2 MiB. Names from the tables show as
  // they are; the document's own names and values are looked at as they are copied. The
  // record may move to a new chunk on the way: places are kept from the record's start.
  constexpr std::size_t Head = 1 + 3;
  constexpr std::size_t MaxInPlace = std::size_t{1} << 21;
  struct TSink {
    TWriter& W;
    std::size_t End; // where the next byte goes, from the record's start
    bool Plain = true;
    char* At(std::size_t Bytes) { return W.Room(End + Bytes) + End; }
    void Markup(const tint::TShortText& S) {
      std::memcpy(At(S.Bytes.size()), S.Bytes.data(), S.Bytes.size()); // whole: two moves
      End += S.Length;
    }
    void Copy(std::string_view Bytes) {
      // Names and values are short: tested and copied in one go, without a call.
      char* Out = At(Bytes.size());
      if (!tint::CopyIfAllIn<tint::TPrintableBytes>(Bytes, Out)) {
        Plain = false;
        std::memcpy(Out, Bytes.data(), Bytes.size());
      }
      End += Bytes.size();
    }
    void Name(std::string_view N) { Copy(N); }
    void Value(std::string_view V) {
      char* Out = At(2);
      Out[0] = '=';
      Out[1] = '"';
      End += 2;
      Copy(V);
      *At(1) = '"';
      ++End;
    }
  } Sink{*this, Head};
  *Sink.At(1) = '|';
  ++Sink.End;
  tint::ForEachTagTextPiece(Tag, Sink);
  *Sink.At(1) = '|';
  ++Sink.End;
  const std::size_t Length = Sink.End - Head;
  if (!Sink.Plain || Length >= MaxInPlace) {
    // Not one printable line: laid out as any other text.
    FFrame.assign(FData + FSize + Head, Length);
    Add(FFrame, Attr);
    return;
  }
  unsigned char Number[MaxVarNumberBytes];
  const std::size_t N = PutVarNumber(Number, Length);
  char* Out = FData + FSize;
  NewLine();
  Out[0] = static_cast<char>(Attr);
  std::memcpy(Out + 1, Number, N);
  if (1 + N < Head)
    std::memmove(Out + 1 + N, Out + Head, Length);
  FSize += 1 + N + Length;
  PutPlain(Length);
}

TLineStore::TLine TLineStore::RecordAt(const char* Data, std::size_t& Pos) noexcept {
  const auto Attr = static_cast<std::uint8_t>(Data[Pos++]);
  const auto* At = reinterpret_cast<const unsigned char*>(Data + Pos);
  const auto Length = static_cast<std::size_t>(GetVarNumber(At));
  const char* Text = reinterpret_cast<const char*>(At);
  Pos = static_cast<std::size_t>(Text - Data) + Length;
  return {std::string_view(Text, Length), Attr};
}

void TLineStore::TRecords::MapAttributes(const std::uint8_t* Map) noexcept {
  for (const TSegment& S : FSegments)
    for (std::size_t Pos = 0; Pos < S.Size;) {
      char& Attr = S.Data[Pos];
      RecordAt(S.Data, Pos);
      Attr = static_cast<char>(Map[static_cast<std::uint8_t>(Attr)]);
    }
}

void TLineStore::Add(std::string_view Text, std::uint8_t Attr) {
  FAdding.Add(Text, Attr);
  FAdding.Take(FAdded);
  Append(FAdded);
}

void TLineStore::Append(const TRecords& Records) {
  const std::size_t N = Records.Count();
  if (N == 0)
    return;
  const std::size_t Marks = (FCount + N + IndexStep - 1) / IndexStep;
  if (Marks > FIndex.capacity())
    FIndex.reserve(std::max(Marks, 2 * FIndex.capacity()));
  FBlocks.reserve(FBlocks.size() + Records.FSegments.size());
  // Where each segment lands: a segment that goes on from the end of the last block (the
  // same chunk, where the writer left off the last time) extends it.
  std::array<TMark, 4> Small;
  std::vector<TMark> Large;
  TMark* Lands = Small.data();
  if (Records.FSegments.size() > Small.size()) {
    Large.resize(Records.FSegments.size());
    Lands = Large.data();
  }
  for (std::size_t I = 0; I < Records.FSegments.size(); ++I) {
    const TRecords::TSegment& S = Records.FSegments[I];
    if (!FBlocks.empty() && FBlocks.back().Chunk.Get() == S.Chunk.Get() &&
        FBlocks.back().Data + FBlocks.back().Used == S.Data) {
      Lands[I] = {static_cast<std::uint32_t>(FBlocks.size() - 1),
                  static_cast<std::uint32_t>(FBlocks.back().Used)};
      FBlocks.back().Used += S.Size;
    } else {
      Lands[I] = {static_cast<std::uint32_t>(FBlocks.size()), 0};
      FBlocks.push_back({S.Chunk, S.Data, S.Size});
    }
  }
  if ((FCount - Records.FFirst) % IndexStep == 0) {
    // The writer marked the lines this store indexes.
    for (const TRecords::TMark& M : Records.FMarks)
      FIndex.push_back({Lands[M.Segment].Block, Lands[M.Segment].Offset + M.Offset});
  } else {
    std::size_t Line = FCount;
    for (std::size_t I = 0; I < Records.FSegments.size(); ++I)
      for (std::size_t Pos = 0; Pos < Records.FSegments[I].Size; ++Line) {
        if (Line % IndexStep == 0)
          FIndex.push_back({Lands[I].Block, static_cast<std::uint32_t>(Lands[I].Offset + Pos)});
        RecordAt(Records.FSegments[I].Data, Pos);
      }
  }
  FCount += N;
  FMaxColumns[0] = std::max(FMaxColumns[0], Records.FMaxColumns[0]);
  FMaxColumns[1] = std::max(FMaxColumns[1], Records.FMaxColumns[1]);
}

TLineStore::TCursor::TCursor(const TLineStore& Store, std::size_t Index) noexcept
    : FStore(Store), FIndex(Index) {
  if (Index >= Store.FCount)
    return;
  FIndex = Index - Index % IndexStep;
  const TMark& M = Store.FIndex[FIndex / IndexStep];
  FBlock = M.Block;
  FPos = M.Offset;
  while (FIndex < Index)
    Next();
}

TLineStore::TLine TLineStore::TCursor::Next() noexcept {
  if (FPos >= FStore.FBlocks[FBlock].Used) {
    ++FBlock;
    FPos = 0;
  }
  ++FIndex;
  return RecordAt(FStore.FBlocks[FBlock].Data, FPos);
}

TLineStore::TLine TLineStore::Line(std::size_t Index) const noexcept {
  return TCursor(*this, Index).Next();
}

std::size_t TLineStore::Allocated() const noexcept {
  std::size_t N = FIndex.capacity() * sizeof(TMark) + FBlocks.capacity() * sizeof(TBlock);
  const TChunk* Last = nullptr;
  for (const TBlock& B : FBlocks)
    if (B.Chunk.Get() != Last) {
      Last = B.Chunk.Get();
      N += Last->Size();
    }
  return N;
}

} // namespace tintwise
