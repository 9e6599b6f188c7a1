#include "LineStore.h"
#include "VarNumber.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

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
std::size_t ShownWidth(std::string_view Line, tint::TEncoding Encoding) noexcept {
  struct TWidth {
    std::size_t Column = 0;
    void Text(std::string_view Utf8) noexcept { Column = CellsAfter(Utf8, Column); }
    void Break() noexcept {} // a stored line holds none
  } Width;
  tint::ForEachDisplayPiece(Line, Encoding, Width);
  return Width.Column;
}

} // namespace

TLineStore::~TLineStore() {
  Clear();
}

void TLineStore::Clear() noexcept {
  for (const TBlock& B : FBlocks)
    std::free(B.Data);
  FBlocks = {};
  FIndex = {};
  FCount = 0;
  FMaxColumns[0] = FMaxColumns[1] = 0;
}

void TLineStore::Reserve(std::size_t Bytes) {
  if (!FBlocks.empty() && FBlocks.back().Size - FBlocks.back().Used >= Bytes)
    return;
  if (Bytes > UINT32_MAX)
    throw std::bad_alloc();
  const std::size_t Size = std::max(BlockSize, Bytes);
  if (FBlocks.size() == FBlocks.capacity())
    FBlocks.reserve(2 * FBlocks.size() + 8);
  char* Data = static_cast<char*>(std::malloc(Size));
  if (!Data)
    throw std::bad_alloc();
  if (!FBlocks.empty()) {
    // The rest of the full block is never used: give it back.
    TBlock& Last = FBlocks.back();
    if (void* Smaller = std::realloc(Last.Data, std::max<std::size_t>(Last.Used, 1))) {
      Last.Data = static_cast<char*>(Smaller);
      Last.Size = Last.Used;
    }
  }
  FBlocks.push_back({Data, Size, 0});
}

void TLineStore::MakeRoom(std::size_t Bytes, std::size_t Pieces) {
  const std::size_t Marks = (FCount + Pieces + IndexStep - 1) / IndexStep;
  if (Marks > FIndex.capacity())
    FIndex.reserve(std::max(Marks, 2 * FIndex.capacity()));
  Reserve(Bytes + Pieces * (1 + MaxVarNumberBytes));
}

void TLineStore::Add(std::string_view Text, std::uint8_t Attr) {
  // Most lines are printable ASCII: one line, as wide as long in every encoding, found in
  // one pass.
  if (tint::RunEnd<tint::TPrintableBytes>(Text, 0) == Text.size()) {
    MakeRoom(Text.size(), 1);
    Put(Text, Attr, Text.size(), Text.size());
    return;
  }
  const auto NextBreak = [Text](std::size_t From) { return tint::RunEnd<TNoBreak>(Text, From); };
  std::size_t Pieces = 1;
  for (std::size_t I = NextBreak(0); I < Text.size(); I = NextBreak(I + 1))
    if (tint::LineBreakLength(Text, I) == 1)
      ++Pieces;
  MakeRoom(Text.size(), Pieces);
  const auto PutPiece = [this, Attr](std::string_view Piece) {
    // ASCII shows the same in every encoding.
    const std::size_t Auto = ShownWidth(Piece, tint::TEncoding::Auto);
    const bool Ascii = tint::RunEnd<tint::TAsciiBytes>(Piece, 0) == Piece.size();
    Put(Piece, Attr, Auto, Ascii ? Auto : ShownWidth(Piece, tint::TEncoding::Windows1252));
  };
  std::size_t Start = 0;
  for (std::size_t I = NextBreak(0); I < Text.size(); I = NextBreak(Start)) {
    PutPiece(Text.substr(Start, I - Start));
    Start = I + tint::LineBreakLength(Text, I);
  }
  PutPiece(Text.substr(Start));
}

void TLineStore::Put(std::string_view Piece, std::uint8_t Attr, std::size_t AutoWidth,
                     std::size_t Cp1252Width) noexcept {
  TBlock& B = FBlocks.back();
  if (FCount % IndexStep == 0)
    FIndex.push_back(
        {static_cast<std::uint32_t>(FBlocks.size() - 1), static_cast<std::uint32_t>(B.Used)});
  char* Out = B.Data + B.Used;
  Out[0] = static_cast<char>(Attr);
  std::size_t N = 1 + PutVarNumber(reinterpret_cast<unsigned char*>(Out + 1), Piece.size());
  if (!Piece.empty())
    std::memcpy(Out + N, Piece.data(), Piece.size());
  B.Used += N + Piece.size();
  ++FCount;
  FMaxColumns[0] = std::max(FMaxColumns[0], AutoWidth);
  FMaxColumns[1] = std::max(FMaxColumns[1], Cp1252Width);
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
