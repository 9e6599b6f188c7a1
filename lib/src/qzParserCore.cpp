// qzParserCore.cpp: the parser's input (character source, blocks, a buffer in memory), its
// element buffer and the dispatch that hands each element to one handler slot.
#include <qzhtml/qzAbstractHtmlParser.h>

#ifdef __linux__
#include <sys/mman.h>
#define QZHTML_MAPPED_BUFFER 1
#endif

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "qzCursor.h"

namespace qzhtml {

namespace {
#ifdef QZHTML_MAPPED_BUFFER
// From this capacity on the buffer is mapped from the system.
constexpr std::int32_t MappedBufferThreshold = 1 << 20;
#endif
// The room a run over blocks starts with, so that the name readers always find room for a
// whole vector (lib/src/qzCursor.h) without a test of their own for growing.
constexpr std::int32_t BlockRunCapacity = 64;
// What a zero byte reads as in the HTML5 reading on blocks and buffers: U+FFFD in UTF-8.
constexpr std::uint8_t ZeroReplacement[3] = {0xEF, 0xBF, 0xBD};
// How far ahead a zero is looked for: well within the first level of the cache.
constexpr std::size_t ZeroWindow = 16 << 10;
// FRestStep when the rest of a block follows at once, with no zero before it.
constexpr std::uint8_t RestNext = 255;
} // namespace

TAbstractHtmlParser::TAbstractHtmlParser(TComponent* AOwner) : TComponent(AOwner) {}

TAbstractHtmlParser::~TAbstractHtmlParser() {
#ifdef QZHTML_MAPPED_BUFFER
  if (FBufferMapped != 0) {
    munmap(FBuffer, FBufferMapped);
    return;
  }
#endif
  std::free(FBuffer);
}

// ---------------------------------------------------------------------------------------
// The element buffer

std::int32_t TAbstractHtmlParser::GrownCapacity(std::int32_t Capacity) {
  if (Capacity >= MaxBufferCapacity)
    throw EElementTooLarge("qzhtml: element larger than 2147483644 bytes");
  const std::int64_t Grown = (std::int64_t{Capacity} + Capacity / 4 + 4) & ~std::int64_t{3};
  // The last step stops at the limit, so every element up to the limit itself fits.
  return Grown > MaxBufferCapacity ? MaxBufferCapacity : static_cast<std::int32_t>(Grown);
}

// Out of line: taken once per handful of reallocations, never on the per-byte path. The
// fields change only once the new block is there, so a failure leaves the parser usable.
void TAbstractHtmlParser::GrowBuffer() {
  GrowBufferFor(1);
}

// Room for Extra more bytes, in one reallocation to the capacity that growing step by step
// would reach, so a run appended at once leaves the buffer as byte by byte would.
void TAbstractHtmlParser::GrowBufferFor(std::ptrdiff_t Extra) {
  const std::int64_t Needed = std::int64_t{FBufferLength} + Extra;
  std::int32_t NewCapacity = FBufferCapacity;
  do
    NewCapacity = GrownCapacity(NewCapacity);
  while (NewCapacity < Needed);
#ifdef QZHTML_MAPPED_BUFFER
  if (NewCapacity >= MappedBufferThreshold) {
    MapBuffer(static_cast<std::size_t>(NewCapacity));
    FBufferCapacity = NewCapacity;
    return;
  }
#endif
  void* NewBuffer = std::realloc(FBuffer, static_cast<std::size_t>(NewCapacity));
  if (NewBuffer == nullptr)
    throw std::bad_alloc();
  FBuffer = static_cast<char*>(NewBuffer);
  FBufferCapacity = NewCapacity;
}

#ifdef QZHTML_MAPPED_BUFFER
// A buffer of megabytes comes straight from the system in whole huge pages where it can:
// touching fresh memory a small page at a time costs more than the parse of what fills it.
// The mapping grows in steps of 2 MiB without a copy; the capacity still follows the rule.
void TAbstractHtmlParser::MapBuffer(std::size_t Capacity) {
  constexpr std::size_t Huge = std::size_t{2} << 20;
  if (Capacity <= FBufferMapped)
    return;
  const std::size_t Size = (Capacity + Huge - 1) / Huge * Huge;
  void* Block;
  if (FBufferMapped == 0) {
    Block = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Block == MAP_FAILED)
      throw std::bad_alloc();
    madvise(Block, Size, MADV_HUGEPAGE);
    if (FBufferLength > 0)
      std::memcpy(Block, FBuffer, static_cast<std::size_t>(FBufferLength));
    std::free(FBuffer);
  } else {
    Block = mremap(FBuffer, FBufferMapped, Size, MREMAP_MAYMOVE);
    if (Block == MAP_FAILED)
      throw std::bad_alloc();
    madvise(Block, Size, MADV_HUGEPAGE);
  }
  FBuffer = static_cast<char*>(Block);
  FBufferMapped = Size;
}
#endif

std::string TAbstractHtmlParser::ElementText() const {
  if (FBufferLength == 0)
    return {};
  return std::string(FBuffer, static_cast<std::size_t>(FBufferLength));
}

void TAbstractHtmlParser::UpdateTextHandler() noexcept {
  FTextHandler = FPreLevel <= 0 ? FNormalTextHandler : FPreTextHandler;
}

// ---------------------------------------------------------------------------------------
// Input

void TAbstractHtmlParser::StartParsing() {
  FBlockNext = FBlockEnd = nullptr;
  FOffsetBias = 0;
  FElementStart = 0;
  FSourceKind = OnReadBlock ? TSourceKind::Blocks : TSourceKind::Chars;
  FReplaceZeros = FHtml5Syntax && FSourceKind == TSourceKind::Blocks;
  FRestStep = 0;
  if (FSourceKind == TSourceKind::Blocks && FBufferCapacity < BlockRunCapacity)
    GrowBufferFor(BlockRunCapacity - FBufferLength);
  FCurrentChar = Underflow();
}

void TAbstractHtmlParser::StartParsing(std::span<const std::uint8_t> Data) {
  FSourceKind = TSourceKind::Memory;
  FElementStart = 0;
  FReplaceZeros = FHtml5Syntax;
  FRestStep = 0;
  if (FBufferCapacity < BlockRunCapacity)
    GrowBufferFor(BlockRunCapacity - FBufferLength);
  if (Data.empty()) {
    FBlockNext = FBlockEnd = nullptr;
    FOffsetBias = 1; // Offset() is 0, the input's length
    FCurrentChar = 0;
    return;
  }
  FCurrentChar = EnterBlock(Data.data(), Data.data() + Data.size(), 0);
}

// An empty block ends the input; a run in memory has nothing after its one block. The
// offset bias moves so that offsets run on across blocks, and past the end it leaves
// Offset() at the input's length.
std::uint8_t TAbstractHtmlParser::NextBlockChar() {
  const std::uint64_t Consumed = FOffsetBias + reinterpret_cast<std::uintptr_t>(FBlockNext);
  if (FRestStep != 0)
    return NextAfterZero(Consumed);
  return NextSourceBlock(Consumed);
}

std::uint8_t TAbstractHtmlParser::NextSourceBlock(std::uint64_t Consumed) {
  if (FSourceKind == TSourceKind::Blocks) {
    const std::span<const std::uint8_t> Block = OnReadBlock();
    if (!Block.empty())
      return EnterBlock(Block.data(), Block.data() + Block.size(), Consumed);
  }
  FBlockNext = FBlockEnd = nullptr;
  FOffsetBias = Consumed + 1;
  return 0;
}

// The bytes from Data to Last, the first of them at input offset Offset, become the block,
// and its first byte is taken. Where zeros are replaced, the block ends before its first
// zero, and the rest waits behind the replacement, so that the readers' loops over a block
// stay as they are. The zero is looked for a window at a time: the window is then in the
// cache when the readers come to it, where one search over a large buffer would read it all
// from memory twice.
std::uint8_t TAbstractHtmlParser::EnterBlock(const std::uint8_t* Data, const std::uint8_t* Last,
                                             std::uint64_t Offset) {
  FBlockNext = Data;
  FBlockEnd = Last;
  FOffsetBias = Offset - reinterpret_cast<std::uintptr_t>(Data);
  if (FReplaceZeros) {
    const std::size_t Size = static_cast<std::size_t>(Last - Data);
    const std::size_t Window = Size < ZeroWindow ? Size : ZeroWindow;
    const void* Zero = std::memchr(Data, 0, Window);
    if (Zero != nullptr) {
      FBlockEnd = static_cast<const std::uint8_t*>(Zero);
      FRest = FBlockEnd + 1;
      FRestEnd = Last;
      FRestStep = 1;
      if (FBlockEnd == Data)
        return NextAfterZero(Offset);
    } else if (Window != Size) {
      FBlockEnd = Data + Window;
      FRest = FBlockEnd;
      FRestEnd = Last;
      FRestStep = RestNext;
    }
  }
  return *FBlockNext++;
}

// After a part of a block that a zero or the window cut short. Consumed is the offset of the
// byte after that part: the zero's when it is one. The zero's replacement is read a byte at a
// time, each a block of its own at the zero's offset: an element that starts with it starts
// at the zero, and one that ends after it ends at the byte after the zero. Then the rest of
// the block, or the next block.
std::uint8_t TAbstractHtmlParser::NextAfterZero(std::uint64_t Consumed) {
  if (FRestStep == RestNext) {
    FRestStep = 0;
    return EnterBlock(FRest, FRestEnd, Consumed);
  }
  if (FRestStep == 1)
    FZeroOffset = Consumed;
  if (FRestStep <= sizeof ZeroReplacement) {
    const std::uint8_t* const Byte = ZeroReplacement + (FRestStep - 1);
    ++FRestStep;
    FBlockNext = Byte + 1;
    FBlockEnd = Byte + 1;
    FOffsetBias = FZeroOffset - reinterpret_cast<std::uintptr_t>(Byte);
    return *Byte;
  }
  FRestStep = 0;
  if (FRest != FRestEnd)
    return EnterBlock(FRest, FRestEnd, FZeroOffset + 1);
  return NextSourceBlock(FZeroOffset + 1);
}

// ---------------------------------------------------------------------------------------
// Dispatch

// Looks at most five bytes ahead ("<!--#") and hands the rest of the element to one slot.
void TAbstractHtmlParser::DispatchElement() {
  FElementStart = Offset();
  if (FCurrentChar != '<') {
    FTextHandler();
    return;
  }
  THandler* Slot = detail::WithCursor(*this, [this](auto& C) -> THandler* {
    C.Step();
    switch (C.Ch) {
    case '!':
      C.Step();
      if (C.Ch != '-')
        return &FDtdHandler;
      C.Step();
      // "<!-" and anything but a second '-' yields nothing: the three bytes are dropped.
      if (C.Ch != '-')
        return nullptr;
      C.Step();
      if (C.Ch == '#') {
        C.Step();
        return &FSsiHandler;
      }
      return &FCommentHandler;
    case '%':
      C.Advance();
      return &FAspHandler;
    case '?':
      C.Advance();
      return &FPhpHandler;
    default:
      return &FTagHandler;
    }
  });
  if (Slot != nullptr)
    (*Slot)();
}

} // namespace qzhtml
