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
  static constexpr tint::TByteTable Table = [] {
    tint::TByteTable T{};
    T.fill(true);
    T['\n'] = T['\r'] = false;
    return T;
  }();
};

// The widest a line shows in either encoding: as many cells as bytes when it is all printable
// ASCII, the common case; else as the display rules lay it out (an escape is wider than the
// byte it stands for, a UTF-8 sequence narrower).
std::size_t ShownWidth(std::string_view Line) noexcept {
  if (tint::RunEnd<tint::TPrintableBytes>(Line, 0) == Line.size())
    return Line.size();
  struct TWidth {
    std::size_t Column = 0;
    void Text(std::string_view Utf8) noexcept { Column = CellsAfter(Utf8, Column); }
    void Break() noexcept {} // a stored line holds none
  };
  TWidth Auto;
  tint::ForEachDisplayPiece(Line, tint::TEncoding::Auto, Auto);
  if (tint::RunEnd<tint::TAsciiBytes>(Line, 0) == Line.size())
    return Auto.Column; // ASCII shows the same in every encoding
  TWidth Cp1252;
  tint::ForEachDisplayPiece(Line, tint::TEncoding::Windows1252, Cp1252);
  return std::max(Auto.Column, Cp1252.Column);
}

} // namespace

std::size_t CellsAfter(std::string_view Utf8, std::size_t Column) noexcept {
  std::size_t I = 0;
  while (I < Utf8.size()) {
    const std::size_t End = tint::RunEnd<tint::TPrintableBytes>(Utf8, I);
    Column += End - I;
    if (End == Utf8.size())
      break;
    const auto B = static_cast<unsigned char>(Utf8[End]);
    if (B == '\t')
      Column += TabWidth - Column % TabWidth;
    else if ((B & 0xC0) != 0x80) // not a continuation byte: a character starts here
      ++Column;
    I = End + 1;
  }
  return Column;
}

TLineStore::~TLineStore() {
  Clear();
}

void TLineStore::Clear() noexcept {
  for (const TBlock& B : FBlocks)
    std::free(B.Data);
  FBlocks = {};
  FIndex = {};
  FCount = 0;
  FMaxColumns = 0;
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

void TLineStore::Add(std::string_view Text, std::uint8_t Attr) {
  const auto NextBreak = [Text](std::size_t From) { return tint::RunEnd<TNoBreak>(Text, From); };
  std::size_t Pieces = 1;
  for (std::size_t I = NextBreak(0); I < Text.size(); I = NextBreak(I + 1))
    if (tint::LineBreakLength(Text, I) == 1)
      ++Pieces;
  const std::size_t NewCount = FCount + Pieces;
  const std::size_t Marks = (NewCount + IndexStep - 1) / IndexStep;
  if (Marks > FIndex.capacity())
    FIndex.reserve(std::max(Marks, 2 * FIndex.capacity()));
  Reserve(Text.size() + Pieces * (1 + MaxVarNumberBytes));

  std::size_t Start = 0;
  for (std::size_t I = NextBreak(0); I < Text.size(); I = NextBreak(Start)) {
    Put(Text.substr(Start, I - Start), Attr);
    Start = I + tint::LineBreakLength(Text, I);
  }
  Put(Text.substr(Start), Attr);
}

void TLineStore::Put(std::string_view Piece, std::uint8_t Attr) noexcept {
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
  FMaxColumns = std::max(FMaxColumns, ShownWidth(Piece));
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
