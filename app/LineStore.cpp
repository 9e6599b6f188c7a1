#include "LineStore.h"
#include "VarNumber.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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

// Memory for a block of Size bytes (whole pages), mapped on its own with its pages made at
// once: one call for the block instead of a page fault for every 4 KiB, which a run on a
// file just opened paid for every line it stored.
char* MapBlock(std::size_t Size) {
  void* Mapped = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (Mapped == MAP_FAILED)
    throw std::bad_alloc();
  return static_cast<char*>(Mapped);
}

} // namespace

TLineStore::~TLineStore() {
  Clear();
}

void TLineStore::Clear() noexcept {
  for (const TBlock& B : FBlocks)
    if (B.Size > 0)
      ::munmap(B.Data, B.Size);
  FBlocks = {};
  FIndex = {};
  FCount = 0;
  FMaxColumns[0] = FMaxColumns[1] = 0;
  FAdding = TRecords();
}

void TLineStore::Reserve(std::size_t Bytes) {
  if (!FBlocks.empty() && FBlocks.back().Size - FBlocks.back().Used >= Bytes)
    return;
  if (Bytes > UINT32_MAX)
    throw std::bad_alloc();
  const std::size_t Size = RoundToPages(std::max(BlockSize, Bytes));
  if (FBlocks.size() == FBlocks.capacity())
    FBlocks.reserve(2 * FBlocks.size() + 8);
  char* Data = MapBlock(Size);
  if (!FBlocks.empty()) {
    // The rest of the full block is never used: give it back.
    TBlock& Last = FBlocks.back();
    const std::size_t Kept = RoundToPages(Last.Used);
    if (Kept < Last.Size && ::munmap(Last.Data + Kept, Last.Size - Kept) == 0)
      Last.Size = Kept;
  }
  FBlocks.push_back({Data, Size, 0});
}

TLineStore::TRecords::~TRecords() {
  std::free(FData);
}

TLineStore::TRecords::TRecords(TRecords&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr)), FSize(std::exchange(Other.FSize, 0)),
      FCapacity(std::exchange(Other.FCapacity, 0)), FStarts(std::move(Other.FStarts)),
      FFrame(std::move(Other.FFrame)) {
  FMaxColumns[0] = Other.FMaxColumns[0];
  FMaxColumns[1] = Other.FMaxColumns[1];
  Other.Clear();
}

TLineStore::TRecords& TLineStore::TRecords::operator=(TRecords&& Other) noexcept {
  if (this != &Other) {
    std::free(FData);
    FData = std::exchange(Other.FData, nullptr);
    FSize = std::exchange(Other.FSize, 0);
    FCapacity = std::exchange(Other.FCapacity, 0);
    FStarts = std::move(Other.FStarts);
    FFrame = std::move(Other.FFrame);
    FMaxColumns[0] = Other.FMaxColumns[0];
    FMaxColumns[1] = Other.FMaxColumns[1];
    Other.Clear();
  }
  return *this;
}

void TLineStore::TRecords::Clear() noexcept {
  FSize = 0;
  FStarts.clear();
  FMaxColumns[0] = FMaxColumns[1] = 0;
}

char* TLineStore::TRecords::Grow(std::size_t Bytes) {
  // A batch of a block's lines takes some 100 KB: room for it at once.
  const std::size_t Capacity = std::max(FSize + Bytes, 2 * FCapacity + (128 << 10));
  char* Data = static_cast<char*>(std::realloc(FData, Capacity));
  if (!Data)
    throw std::bad_alloc();
  FData = Data;
  FCapacity = Capacity;
  return FData + FSize;
}

void TLineStore::TRecords::Put(std::string_view Piece, std::uint8_t Attr, std::size_t AutoWidth,
                               std::size_t Cp1252Width) {
  char* Out = Room(1 + MaxVarNumberBytes + Piece.size());
  FStarts.push_back(static_cast<std::uint32_t>(FSize));
  Out[0] = static_cast<char>(Attr);
  const std::size_t N = 1 + PutVarNumber(reinterpret_cast<unsigned char*>(Out + 1), Piece.size());
  if (!Piece.empty())
    std::memcpy(Out + N, Piece.data(), Piece.size());
  FSize += N + Piece.size();
  FMaxColumns[0] = std::max(FMaxColumns[0], AutoWidth);
  FMaxColumns[1] = std::max(FMaxColumns[1], Cp1252Width);
}

void TLineStore::TRecords::Add(std::string_view Text, std::uint8_t Attr) {
  // Most lines are printable ASCII: one line, as wide as long in every encoding, found in
  // one pass.
  if (tint::RunEnd<tint::TPrintableBytes>(Text, 0) == Text.size()) {
    Put(Text, Attr, Text.size(), Text.size());
    return;
  }
  const auto NextBreak = [Text](std::size_t From) { return tint::RunEnd<TNoBreak>(Text, From); };
  const auto PutPiece = [this, Attr](std::string_view Piece) {
    // ASCII shows the same in every encoding.
    const std::size_t Auto = ShownWidth(Piece, tint::TDisplayEncoding::Auto);
    const bool Ascii = tint::RunEnd<tint::TAsciiBytes>(Piece, 0) == Piece.size();
    Put(Piece, Attr, Auto, Ascii ? Auto : ShownWidth(Piece, tint::TDisplayEncoding::Windows1252));
  };
  std::size_t Start = 0;
  for (std::size_t I = NextBreak(0); I < Text.size(); I = NextBreak(Start)) {
    PutPiece(Text.substr(Start, I - Start));
    Start = I + tint::LineBreakLength(Text, I);
  }
  PutPiece(Text.substr(Start));
}

void TLineStore::TRecords::AddFramed(std::string_view Text, std::uint8_t Attr) {
  const std::size_t Length = Text.size() + 2;
  char* Out = Room(1 + MaxVarNumberBytes + Length);
  const std::size_t N = 1 + PutVarNumber(reinterpret_cast<unsigned char*>(Out + 1), Length);
  // Most texts are short and printable: tested and copied in one go.
  if (tint::CopyIfAllIn<tint::TPrintableBytes>(Text, Out + N + 1)) {
    FStarts.push_back(static_cast<std::uint32_t>(FSize));
    Out[0] = static_cast<char>(Attr);
    Out[N] = '|';
    Out[N + Length - 1] = '|';
    FSize += N + Length;
    FMaxColumns[0] = std::max(FMaxColumns[0], Length);
    FMaxColumns[1] = std::max(FMaxColumns[1], Length);
    return;
  }
  FFrame.assign(1, '|').append(Text).push_back('|');
  Add(FFrame, Attr);
}

void TLineStore::TRecords::AddFramedTag(const qzhtml::THtmlTag& Tag, std::uint8_t Attr) {
  // The text goes in place, after room for the record's head, since its length is known
  // only at the end: the attribute and a length below 2 MiB. Names from the tables show as
  // they are; the document's own names and values are looked at as they are copied.
  constexpr std::size_t Head = 1 + 3;
  constexpr std::size_t MaxInPlace = std::size_t{1} << 21;
  struct TSink {
    TRecords& R;
    std::size_t End; // where the next byte goes
    bool Plain = true;
    char* At(std::size_t Bytes) { return R.Room(End - R.FSize + Bytes) + (End - R.FSize); }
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
  } Sink{*this, FSize + Head};
  const std::size_t Start = FSize;
  *Sink.At(1) = '|';
  ++Sink.End;
  tint::ForEachTagTextPiece(Tag, Sink);
  *Sink.At(1) = '|';
  ++Sink.End;
  const std::size_t Length = Sink.End - (Start + Head);
  if (!Sink.Plain || Length >= MaxInPlace) {
    // Not one printable line: laid out as any other text.
    FFrame.assign(FData + Start + Head, Length);
    Add(FFrame, Attr);
    return;
  }
  unsigned char Number[MaxVarNumberBytes];
  const std::size_t N = PutVarNumber(Number, Length);
  char* Out = FData + Start;
  Out[0] = static_cast<char>(Attr);
  std::memcpy(Out + 1, Number, N);
  if (1 + N < Head)
    std::memmove(Out + 1 + N, Out + Head, Length);
  FStarts.push_back(static_cast<std::uint32_t>(Start));
  FSize = Start + 1 + N + Length;
  FMaxColumns[0] = std::max(FMaxColumns[0], Length);
  FMaxColumns[1] = std::max(FMaxColumns[1], Length);
}

TLineStore::TLine TLineStore::TRecords::Line(std::size_t Index) const noexcept {
  const char* Record = FData + FStarts[Index];
  const auto* At = reinterpret_cast<const unsigned char*>(Record + 1);
  const auto Length = static_cast<std::size_t>(GetVarNumber(At));
  return {std::string_view(reinterpret_cast<const char*>(At), Length),
          static_cast<std::uint8_t>(Record[0])};
}

void TLineStore::TRecords::MapAttributes(const std::uint8_t* Map) noexcept {
  for (const std::uint32_t Start : FStarts)
    FData[Start] = static_cast<char>(Map[static_cast<std::uint8_t>(FData[Start])]);
}

void TLineStore::Add(std::string_view Text, std::uint8_t Attr) {
  FAdding.Clear();
  FAdding.Add(Text, Attr);
  Append(FAdding);
}

void TLineStore::Append(const TRecords& Records) {
  const std::size_t N = Records.Count();
  if (N == 0)
    return;
  const std::size_t Marks = (FCount + N + IndexStep - 1) / IndexStep;
  if (Marks > FIndex.capacity())
    FIndex.reserve(std::max(Marks, 2 * FIndex.capacity()));
  Reserve(Records.FSize);
  TBlock& B = FBlocks.back();
  const auto Block = static_cast<std::uint32_t>(FBlocks.size() - 1);
  for (std::size_t I = (IndexStep - FCount % IndexStep) % IndexStep; I < N; I += IndexStep)
    FIndex.push_back({Block, static_cast<std::uint32_t>(B.Used + Records.FStarts[I])});
  std::memcpy(B.Data + B.Used, Records.FData, Records.FSize);
  B.Used += Records.FSize;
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
  const char* Data = FStore.FBlocks[FBlock].Data;
  const auto Attr = static_cast<std::uint8_t>(Data[FPos++]);
  const auto* At = reinterpret_cast<const unsigned char*>(Data + FPos);
  const auto Length = static_cast<std::size_t>(GetVarNumber(At));
  const char* Text = reinterpret_cast<const char*>(At);
  const TLine Line{std::string_view(Text, Length), Attr};
  FPos = static_cast<std::size_t>(Text - Data) + Length;
  ++FIndex;
  return Line;
}

TLineStore::TLine TLineStore::Line(std::size_t Index) const noexcept {
  return TCursor(*this, Index).Next();
}

std::size_t TLineStore::Allocated() const noexcept {
  std::size_t N = FIndex.capacity() * sizeof(TMark) + FBlocks.capacity() * sizeof(TBlock);
  for (const TBlock& B : FBlocks)
    N += B.Size;
  return N;
}

} // namespace tintwise
