#include <qzhtml/qzHtmlParser.h>

#ifdef __linux__
#include <sys/mman.h>
#define QZHTML_MAPPED_BUFFER 1
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlEntities.h>
#include <qzhtml/qzHtmlNames.h>

#include "qzNameTables.h"
#include "qzScan.h"

namespace qzhtml {

namespace {

// The byte classes, one table load a test on the per-byte paths.
enum : std::uint8_t {
  ccBlank = 1,       // 1 to 32
  ccLetter = 2,      // A to Z, a to z
  ccDigit = 4,       // 0 to 9
  ccTagName = 8,     // letters, '/' and 1 to 6 ("H1" to "H6"; "br/" is one name)
  ccAttribName = 16, // letters and '-'
  ccEntityName = 32, // letters and 1 to 4 ("frac12", "sup3"); any other byte ends a name
};

constexpr std::array<std::uint8_t, 256> CharClasses = [] {
  std::array<std::uint8_t, 256> T{};
  for (std::size_t Ch = 1; Ch <= 32; ++Ch)
    T[Ch] |= ccBlank;
  for (std::size_t Ch = 'A'; Ch <= 'Z'; ++Ch) {
    T[Ch] |= ccLetter | ccTagName | ccAttribName | ccEntityName;
    T[Ch + 32] |= ccLetter | ccTagName | ccAttribName | ccEntityName;
  }
  for (std::size_t Ch = '0'; Ch <= '9'; ++Ch)
    T[Ch] |= ccDigit;
  for (std::size_t Ch = '1'; Ch <= '6'; ++Ch)
    T[Ch] |= ccTagName;
  for (std::size_t Ch = '1'; Ch <= '4'; ++Ch)
    T[Ch] |= ccEntityName;
  T[std::size_t{'/'}] |= ccTagName;
  T[std::size_t{'-'}] |= ccAttribName;
  return T;
}();

static_assert(CharClasses[0] == 0 && CharClasses[' '] == ccBlank && CharClasses[33] == 0 &&
              CharClasses['/'] == ccTagName && CharClasses['-'] == ccAttribName &&
              CharClasses['5'] == (ccDigit | ccTagName) && CharClasses['0'] == ccDigit &&
              CharClasses['3'] == (ccDigit | ccTagName | ccEntityName) &&
              CharClasses['z'] == (ccLetter | ccTagName | ccAttribName | ccEntityName) &&
              CharClasses['@'] == 0 && CharClasses['['] == 0 && CharClasses[0xE9] == 0);

constexpr bool Is(std::uint8_t Ch, std::uint8_t Class) noexcept {
  return (CharClasses[Ch] & Class) != 0;
}
constexpr bool IsBlank(std::uint8_t Ch) noexcept {
  return Is(Ch, ccBlank);
}
constexpr bool IsLetter(std::uint8_t Ch) noexcept {
  return Is(Ch, ccLetter);
}
constexpr bool IsDigit(std::uint8_t Ch) noexcept {
  return Is(Ch, ccDigit);
}
constexpr bool IsTagNameChar(std::uint8_t Ch) noexcept {
  return Is(Ch, ccTagName);
}
constexpr bool IsAttribNameChar(std::uint8_t Ch) noexcept {
  return Is(Ch, ccAttribName);
}
constexpr bool IsEntityNameChar(std::uint8_t Ch) noexcept {
  return Is(Ch, ccEntityName);
}

// The names the tag reader and the entity reader hash as they store them.
struct TTagName {
  static constexpr bool In(std::uint8_t Ch) noexcept { return IsTagNameChar(Ch); }
  static constexpr std::uint32_t Key(std::uint8_t Ch) noexcept { return UpperMap[Ch]; }
};
struct TAttribName {
  static constexpr bool In(std::uint8_t Ch) noexcept { return IsAttribNameChar(Ch); }
  static constexpr std::uint32_t Key(std::uint8_t Ch) noexcept { return UpperMap[Ch]; }
};
struct TEntityName {
  static constexpr bool In(std::uint8_t Ch) noexcept { return IsEntityNameChar(Ch); }
  static constexpr std::uint32_t Key(std::uint8_t Ch) noexcept { return Ch; }
};

// Exactly the upper-case letter or the lower-case one, 32 higher.
constexpr bool MatchesLetter(std::uint8_t Ch, char Upper) noexcept {
  return Ch == static_cast<std::uint8_t>(Upper) || Ch == static_cast<std::uint8_t>(Upper + 32);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Core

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

std::int32_t TAbstractHtmlParser::GrownCapacity(std::int32_t Capacity) {
  if (Capacity >= MaxBufferCapacity)
    throw std::length_error("qzhtml: element larger than 2147483644 bytes");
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

void TAbstractHtmlParser::StartParsing() {
  FBlockNext = FBlockEnd = nullptr;
  FOffsetBias = 0;
  FElementStart = 0;
  FSourceKind = OnReadBlock ? TSourceKind::Blocks : TSourceKind::Chars;
  FCurrentChar = Underflow();
}

void TAbstractHtmlParser::StartParsing(std::span<const std::uint8_t> Data) {
  FSourceKind = TSourceKind::Memory;
  FElementStart = 0;
  if (Data.empty()) {
    FBlockNext = FBlockEnd = nullptr;
    FOffsetBias = 1; // Offset() is 0, the input's length
    FCurrentChar = 0;
    return;
  }
  FBlockNext = Data.data();
  FBlockEnd = FBlockNext + Data.size();
  FOffsetBias = 0 - reinterpret_cast<std::uintptr_t>(FBlockNext);
  FCurrentChar = *FBlockNext++;
}

// An empty block ends the input; a run in memory has nothing after its one block. The
// offset bias moves so that offsets run on across blocks, and past the end it leaves
// Offset() at the input's length.
std::uint8_t TAbstractHtmlParser::NextBlockChar() {
  const std::uint64_t Consumed = FOffsetBias + reinterpret_cast<std::uintptr_t>(FBlockNext);
  if (FSourceKind == TSourceKind::Blocks) {
    const std::span<const std::uint8_t> Block = OnReadBlock();
    if (!Block.empty()) {
      FBlockNext = Block.data();
      FBlockEnd = FBlockNext + Block.size();
      FOffsetBias = Consumed - reinterpret_cast<std::uintptr_t>(FBlockNext);
      return *FBlockNext++;
    }
  }
  FBlockNext = FBlockEnd = nullptr;
  FOffsetBias = Consumed + 1;
  return 0;
}

template <bool Store, class TSet>
void TAbstractHtmlParser::ScanRun() {
  if (TSet::Stops(FCurrentChar))
    return;
  if (FSourceKind == TSourceKind::Chars) {
    ScanChars<Store, TSet>();
    return;
  }
  for (;;) {
    if constexpr (Store)
      AppendChar(FCurrentChar);
    const std::uint8_t* Stop;
    if constexpr (Store)
      Stop = CopyRun<TSet>(FBlockNext, FBlockEnd);
    else
      Stop = scan::Find<TSet>(FBlockNext, FBlockEnd);
    if (Stop != FBlockEnd) {
      FCurrentChar = *Stop;
      FBlockNext = Stop + 1;
      return;
    }
    FBlockNext = Stop;
    FCurrentChar = NextBlockChar();
    if (TSet::Stops(FCurrentChar))
      return;
  }
}

// The character path's run: a call per byte is the source's contract, so the loop holds
// nothing else.
template <bool Store, class TSet>
void TAbstractHtmlParser::ScanChars() {
  const TOnReadAnsiChar Source = OnReadAnsiChar;
  std::uint8_t Ch = FCurrentChar;
  std::uint64_t Calls = 0;
  do {
    if constexpr (Store)
      AppendChar(Ch);
    Ch = Source();
    ++Calls;
  } while (!TSet::Stops(Ch));
  FOffsetBias += Calls;
  FCurrentChar = Ch;
}

// Room for one more vector of bytes, unless the buffer is close to its limit: there, the
// byte loop takes over and fails exactly at the limit.
bool TAbstractHtmlParser::ReserveVector() {
  if (FBufferCapacity - FBufferLength >= 16)
    return true;
  if (FBufferLength > MaxBufferCapacity - 16)
    return false;
  GrowBufferFor(16);
  return true;
}

// Appends the bytes from P up to the first that TSet stops at, or to End, and returns where
// it stopped. Each 16 bytes are searched and stored whole; only the run counts.
template <class TSet>
const std::uint8_t* TAbstractHtmlParser::CopyRun(const std::uint8_t* P, const std::uint8_t* End) {
#ifdef QZHTML_SCAN_SSE2
  if (End - P >= 16 && ReserveVector()) {
    char* Out = FBuffer + FBufferLength;
    char* Limit = FBuffer + FBufferCapacity - 16;
    for (;;) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), V);
      const int M = TSet::Mask(V);
      if (M != 0) {
        const int N = __builtin_ctz(static_cast<unsigned>(M));
        FBufferLength = static_cast<std::int32_t>(Out - FBuffer) + N;
        return P + N;
      }
      P += 16;
      Out += 16;
      if (End - P < 16)
        break;
      if (Out > Limit) {
        FBufferLength = static_cast<std::int32_t>(Out - FBuffer);
        if (!ReserveVector())
          break;
        Out = FBuffer + FBufferLength;
        Limit = FBuffer + FBufferCapacity - 16;
      }
    }
    FBufferLength = static_cast<std::int32_t>(Out - FBuffer);
  }
#endif
  const std::uint8_t* const Stop = scan::FindScalar<TSet>(P, End);
  AppendRun(P, Stop);
  return Stop;
}

// A name: the bytes of TName from the look-ahead on, appended, with their hash.
template <class TName>
std::uint32_t TAbstractHtmlParser::ScanName() {
  std::uint32_t Hash = 0;
  if (FSourceKind == TSourceKind::Chars) {
    const TOnReadAnsiChar Source = OnReadAnsiChar;
    std::uint8_t Ch = FCurrentChar;
    std::uint64_t Calls = 0;
    while (TName::In(Ch)) {
      Hash = NameHashStep(Hash, TName::Key(Ch));
      AppendChar(Ch);
      Ch = Source();
      ++Calls;
    }
    FOffsetBias += Calls;
    FCurrentChar = Ch;
    return Hash;
  }
  while (TName::In(FCurrentChar)) {
    Hash = NameHashStep(Hash, TName::Key(FCurrentChar));
    AppendChar(FCurrentChar);
    const std::uint8_t* P = FBlockNext;
    const std::uint8_t* const End = FBlockEnd;
    std::uint32_t H = Hash;
    while (P != End && TName::In(*P))
      H = NameHashStep(H, TName::Key(*P++));
    Hash = H;
    AppendRun(FBlockNext, P);
    if (P != End) {
      FCurrentChar = *P;
      FBlockNext = P + 1;
      return Hash;
    }
    FBlockNext = P;
    FCurrentChar = Underflow();
  }
  return Hash;
}

// Looks at most five bytes ahead ("<!--#") and hands the rest of the element to one slot.
void TAbstractHtmlParser::DispatchElement() {
  FElementStart = Offset();
  if (FCurrentChar != '<') {
    FTextHandler();
    return;
  }
  ReadNextChar();
  switch (FCurrentChar) {
  case '!':
    ReadNextChar();
    if (FCurrentChar != '-') {
      FDtdHandler();
      return;
    }
    ReadNextChar();
    // "<!-" and anything but a second '-' yields nothing: the three bytes are dropped.
    if (FCurrentChar != '-')
      return;
    ReadNextChar();
    if (FCurrentChar == '#') {
      ReadNextChar();
      FSsiHandler();
    } else {
      FCommentHandler();
    }
    return;
  case '%':
    ReadNextChar();
    FAspHandler();
    return;
  case '?':
    ReadNextChar();
    FPhpHandler();
    return;
  default:
    FTagHandler();
  }
}

// ---------------------------------------------------------------------------------------
// Markup blocks. A mark not followed by '>' is dropped and the byte after it examined
// afresh, so "%%>" ends a block and every mark vanishes from the text.

// One scan for the ASP and PHP readers and skippers; the skippers' instance stores nothing.
template <bool Store, std::uint8_t Mark>
void TAbstractHtmlParser::ScanMarkBlock() {
  for (;;) {
    ScanRun<Store, scan::TBytes<Mark>>();
    if (FCurrentChar == 0)
      return;
    ReadNextChar();
    if (FCurrentChar == '>') {
      ReadNextChar();
      return;
    }
  }
}

// "<%" ... "%>"
void TAbstractHtmlParser::ReadASP() {
  FElementKind = ekASP;
  FBufferLength = 0;
  ScanMarkBlock<true, '%'>();
}

void TAbstractHtmlParser::SkipASP() {
  FBufferLength = 0;
  ScanMarkBlock<false, '%'>();
}

// "<?" ... "?>"
void TAbstractHtmlParser::ReadPHP() {
  FElementKind = ekPHP;
  FBufferLength = 0;
  ScanMarkBlock<true, '?'>();
}

void TAbstractHtmlParser::SkipPHP() {
  FBufferLength = 0;
  ScanMarkBlock<false, '?'>();
}

// "<!--" ... "-->"
void TAbstractHtmlParser::ReadComment() {
  FElementKind = ekComment;
  ReadCommentBody();
}

// "<!--#" ... "-->"
void TAbstractHtmlParser::ReadSSI() {
  FElementKind = ekSSI;
  ReadCommentBody();
}

// Ends at a '>' right after a dash run, or after a run of two or more dashes and blanks.
// The reader stores each run as it comes and cuts it off again once the '>' shows it was
// the end; the skipper's instance neither stores nor touches the length.
template <bool Store>
void TAbstractHtmlParser::ScanCommentBody() {
  [[maybe_unused]] std::int32_t Cut = 0;
  for (;;) {
    ScanRun<Store, scan::TToDash>();
    if (FCurrentChar == '-') {
      if constexpr (Store) {
        Cut = FBufferLength;
        AppendChar(FCurrentChar);
      }
      ReadNextChar();
      if (FCurrentChar == '-') {
        do {
          if constexpr (Store)
            AppendChar(FCurrentChar);
          ReadNextChar();
        } while (FCurrentChar == '-');
        while (IsBlank(FCurrentChar)) {
          if constexpr (Store)
            AppendChar(FCurrentChar);
          ReadNextChar();
        }
      }
    }
    if (FCurrentChar == 0)
      return;
    if (FCurrentChar == '>') {
      ReadNextChar();
      if constexpr (Store)
        FBufferLength = Cut;
      return;
    }
  }
}

void TAbstractHtmlParser::ReadCommentBody() {
  FBufferLength = 0;
  ScanCommentBody<true>();
}

void TAbstractHtmlParser::SkipComment() {
  ScanCommentBody<false>();
}

// "<!" ... ">": the first '>' ends it; quotes and brackets mean nothing here.
void TAbstractHtmlParser::ReadDTD() {
  FElementKind = ekDTD;
  FBufferLength = 0;
  ScanRun<true, scan::TToGt>();
  if (FCurrentChar == '>')
    ReadNextChar();
}

void TAbstractHtmlParser::SkipDTD() {
  ScanRun<false, scan::TToGt>();
  if (FCurrentChar == '>')
    ReadNextChar();
}

// ---------------------------------------------------------------------------------------
// Tags

// The optional '/' and the name. Runs for every tag, reported or not, so that the PRE
// depth, which picks the text reader, is right whatever the switches say.
void TAbstractHtmlParser::ReadTagName() {
  FElementKind = ekTag;
  FHtmlTag.ClearAttribs();
  while (IsBlank(FCurrentChar))
    ReadNextChar();
  int Sign = 1;
  if (FCurrentChar == '/') {
    Sign = -1;
    ReadNextChar();
  }
  FBufferLength = 0;
  const std::uint32_t Hash = ScanName<TTagName>();
  const int Id = detail::LookupIn<true>(detail::TagTable, FBuffer,
                                        static_cast<std::size_t>(FBufferLength), Hash);
  if (Id == TagIdPRE) {
    FPreLevel += Sign;
    if (FPreLevel < 0)
      FPreLevel = 0;
    UpdateTextHandler();
  }
  FHtmlTag.TagID = static_cast<std::int8_t>(Sign * Id);
}

// Up to and including the '>' that ends the tag. Attributes the table does not hold are
// dropped without consuming their value, whose words are then read as names in turn.
void TAbstractHtmlParser::ReadAttributes() {
  for (;;) {
    while (FCurrentChar != 0 && FCurrentChar != '>' && !IsLetter(FCurrentChar))
      ReadNextChar();
    FBufferLength = 0;
    const std::uint32_t Hash = ScanName<TAttribName>();
    if (FBufferLength == 0)
      break;
    const std::uint8_t Id = detail::LookupIn<true>(detail::AttribTable, FBuffer,
                                                   static_cast<std::size_t>(FBufferLength), Hash);
    if (Id != 0) {
      while (IsBlank(FCurrentChar))
        ReadNextChar();
      if (FCurrentChar != '=') {
        FHtmlTag.AddAttrib(Id, {});
      } else {
        ReadNextChar();
        while (IsBlank(FCurrentChar))
          ReadNextChar();
        FBufferLength = 0;
        if (FCurrentChar == '"' || FCurrentChar == '\'') {
          const std::uint8_t Quote = FCurrentChar;
          ReadNextChar();
          if (Quote == '"')
            ScanRun<true, scan::TBytes<'>', '"'>>();
          else
            ScanRun<true, scan::TBytes<'>', '\''>>();
          while (FBufferLength > 0 &&
                 IsBlank(static_cast<std::uint8_t>(FBuffer[FBufferLength - 1])))
            --FBufferLength;
          FHtmlTag.AddAttrib(Id, ElementView());
          // The closing quote, or a '>' that cut the value short: the tag then runs on to
          // the next '>'.
          ReadNextChar();
        } else {
          ScanRun<true, scan::TToValueEnd>();
          FHtmlTag.AddAttrib(Id, ElementView());
        }
      }
    }
    if (FCurrentChar == 0)
      return;
    if (FCurrentChar == '>')
      break;
  }
  if (FCurrentChar == '>')
    ReadNextChar();
}

// Up to and including the next '>'; quotes mean nothing here.
void TAbstractHtmlParser::SkipTag() {
  ScanRun<false, scan::TToGt>();
  if (FCurrentChar == '>')
    ReadNextChar();
}

// ---------------------------------------------------------------------------------------
// Script and style bodies: raw text up to the first closing sequence, in which each letter
// matches in either case. The matched part is stored as it comes and cut off at the end.

namespace {
constexpr char ScriptClose[] = "</SCRIPT";
constexpr char StyleClose[] = "</STYLE";
} // namespace

// One scan for readers and skippers alike; the skippers' instance neither stores nor
// touches the length. Close is the sequence with its letters in upper case, N its length.
template <bool Store>
void TAbstractHtmlParser::ScanBody(const char* Close, int N) {
  for (;;) {
    ScanRun<Store, scan::TToLt>();
    if (FCurrentChar == 0)
      return;
    // '<' and '/' match exactly, the letters in either case.
    int Matched = 0;
    while (Matched < N - 1 &&
           (Matched < 2 ? FCurrentChar == static_cast<std::uint8_t>(Close[Matched])
                        : MatchesLetter(FCurrentChar, Close[Matched]))) {
      if constexpr (Store)
        AppendChar(FCurrentChar);
      ReadNextChar();
      ++Matched;
    }
    if (Matched == N - 1 && MatchesLetter(FCurrentChar, Close[Matched])) {
      if constexpr (Store)
        FBufferLength -= N - 1;
      ReadNextChar();
      ScanRun<false, scan::TToGt>();
      if (FCurrentChar == '>')
        ReadNextChar();
      return;
    }
    // The byte that broke the match is examined afresh: it may be a '<' itself.
    if (FCurrentChar == 0)
      return;
  }
}

// "<script ...>" body "</script ...>"
void TAbstractHtmlParser::ReadScript() {
  FElementKind = ekScript;
  ReadAttributes();
  FBufferLength = 0;
  ScanBody<true>(ScriptClose, 8);
}

void TAbstractHtmlParser::SkipScript() {
  SkipTag();
  ScanBody<false>(ScriptClose, 8);
}

// "<style ...>" body "</style ...>"
void TAbstractHtmlParser::ReadStyle() {
  FElementKind = ekStyle;
  ReadAttributes();
  FBufferLength = 0;
  ScanBody<true>(StyleClose, 7);
}

void TAbstractHtmlParser::SkipStyle() {
  SkipTag();
  ScanBody<false>(StyleClose, 7);
}

// ---------------------------------------------------------------------------------------
// Text and entities

// Text up to the next '<'; every whitespace run becomes one space.
void TAbstractHtmlParser::ReadText() {
  FElementKind = ekText;
  FBufferLength = 0;
  bool AfterSpace = false;
  for (;;) {
    if (FCurrentChar == 0 || FCurrentChar == '<')
      return;
    if (IsBlank(FCurrentChar)) {
      do
        ReadNextChar();
      while (IsBlank(FCurrentChar));
      if (!AfterSpace) {
        AppendChar(' ');
        AfterSpace = true;
      }
    } else if (FCurrentChar == '&') {
      // A decoded whitespace entity counts as whitespace, but keeps its own byte.
      if (IsBlank(FEntityHandler())) {
        if (AfterSpace)
          --FBufferLength;
        else
          AfterSpace = true;
      } else {
        AfterSpace = false;
      }
    } else {
      for (;;) {
        ScanRun<true, scan::TToWordEnd>();
        // One space between two words stays as it is: taken here, it spares the blank
        // branch a round for every word.
        if (FCurrentChar != ' ' || FBlockNext == FBlockEnd || scan::TToWordEnd::Stops(*FBlockNext))
          break;
        AppendChar(' ');
        FCurrentChar = *FBlockNext++;
      }
      AfterSpace = false;
    }
  }
}

// Text inside PRE, byte for byte but for its entities.
void TAbstractHtmlParser::ReadPreText() {
  FElementKind = ekText;
  FBufferLength = 0;
  for (;;) {
    if (FCurrentChar == 0 || FCurrentChar == '<')
      return;
    if (FCurrentChar == '&') {
      FEntityHandler();
    } else {
      ScanRun<true, scan::TToLtAmp>();
    }
  }
}

void TAbstractHtmlParser::SkipText() {
  ScanRun<false, scan::TToLt>();
}

// "&name;" or "&#digits;" to one Windows-1252 byte; anything it does not know stays as
// written, and a ';' after it stays for the text reader.
std::uint8_t TAbstractHtmlParser::DecodeEntity() {
  AppendChar(FCurrentChar);
  const std::int32_t Start = FBufferLength;
  ReadNextChar();
  std::uint8_t Result = 0;
  if (FCurrentChar == '#') {
    AppendChar(FCurrentChar);
    ReadNextChar();
    std::uint32_t Value = 0; // wraps around on overflow, by design
    while (IsDigit(FCurrentChar)) {
      Value = Value * 10 + static_cast<std::uint32_t>(FCurrentChar - '0');
      AppendChar(FCurrentChar);
      ReadNextChar();
    }
    if (IsNumericEntityCode(Value))
      Result = static_cast<std::uint8_t>(Value);
  } else {
    const std::uint32_t Hash = ScanName<TEntityName>();
    if (FBufferLength > Start)
      Result = detail::LookupIn<false>(detail::EntityTable, FBuffer + Start,
                                       static_cast<std::size_t>(FBufferLength - Start), Hash);
  }
  if (Result != 0) {
    FBufferLength = Start - 1;
    AppendChar(Result);
    if (FCurrentChar == ';')
      ReadNextChar();
  }
  return Result;
}

// The entity exactly as written, with a ';' that follows it.
std::uint8_t TAbstractHtmlParser::CopyEntity() {
  AppendChar(FCurrentChar);
  ReadNextChar();
  if (FCurrentChar == '#') {
    AppendChar(FCurrentChar);
    ReadNextChar();
    while (IsDigit(FCurrentChar)) {
      AppendChar(FCurrentChar);
      ReadNextChar();
    }
  } else {
    while (IsEntityNameChar(FCurrentChar)) {
      AppendChar(FCurrentChar);
      ReadNextChar();
    }
  }
  if (FCurrentChar == ';') {
    AppendChar(FCurrentChar);
    ReadNextChar();
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Reporter

// The virtual calls here reach this class's own operations: a descendant that changes the
// wiring re-wires in its own constructor (UpdateAllHandlers), or later.
THtmlReporter::THtmlReporter(TComponent* AOwner) : TAbstractHtmlParser(AOwner) {
  SetConvertEntities(true);
  InitTagHandlers();
  SetDefaults();
}

std::span<const THtmlReporter::TSwitch> THtmlReporter::Switches() noexcept {
  using R = THtmlReporter;
  const auto& I = ReportSwitchTable;
  static constexpr TSwitch Table[] = {
      {&I[0], &R::FReportASPs, &R::UpdateASPHandler},
      {&I[1], &R::FReportComments, &R::UpdateCommentHandler},
      {&I[2], &R::FReportDTDs, &R::UpdateDTDHandler},
      {&I[3], &R::FReportPHPs, &R::UpdatePHPHandler},
      {&I[4], &R::FReportScripts, &R::UpdateScriptHandler},
      {&I[5], &R::FReportSSIs, &R::UpdateSSIHandler},
      {&I[6], &R::FReportStyles, &R::UpdateStyleHandler},
      {&I[7], &R::FReportTags, &R::UpdateTagHandlers},
      {&I[8], &R::FReportText, &R::UpdateTextHandlers},
      {&I[9], &R::FReportTagsFiltered, &R::UpdateTagHandlers},
  };
  return Table;
}

// The published switches in their published order, ConvertEntities first; each write goes
// through the property writer, so it re-wires.
std::span<const TComponent::TPublishedBool> THtmlReporter::PublishedBools() const noexcept {
  static const auto Published = [] {
    std::array<TPublishedBool, 11> P{};
    P[0] = {"ConvertEntities",
            [](const TComponent& C, std::uint32_t) {
              return static_cast<const THtmlReporter&>(C).ConvertEntities();
            },
            [](TComponent& C, std::uint32_t, bool V) {
              static_cast<THtmlReporter&>(C).SetConvertEntities(V);
            }};
    std::size_t I = 1;
    for (const TSwitch& S : Switches())
      P[I++] = {S.Info->Property,
                [](const TComponent& C, std::uint32_t Flag) {
                  return static_cast<const THtmlReporter&>(C).ReportSwitch(Flag);
                },
                [](TComponent& C, std::uint32_t Flag, bool V) {
                  static_cast<THtmlReporter&>(C).SetReportSwitch(Flag, V);
                },
                S.Info->Flag};
    return P;
  }();
  return Published;
}

void THtmlReporter::SetConvertEntities(bool Value) {
  FEntityHandler =
      Value ? Bind<&THtmlReporter::DecodeEntity>(*this) : Bind<&THtmlReporter::CopyEntity>(*this);
  FConvertEntities = Value;
}

bool THtmlReporter::ReportSwitch(std::uint32_t Flag) const noexcept {
  for (const TSwitch& S : Switches())
    if (S.Info->Flag == Flag)
      return this->*S.Field;
  return false;
}

void THtmlReporter::SetReportSwitch(std::uint32_t Flag, bool Value) {
  for (const TSwitch& S : Switches())
    if (S.Info->Flag == Flag) {
      this->*S.Field = Value;
      (this->*S.Update)();
      return;
    }
}

void THtmlReporter::InitTagHandlers() {
  FTagHandler = Bind<&THtmlReporter::HandleTag>(*this);
  const THandler Skip = Bind<&THtmlReporter::SkipTag>(*this);
  FSkipTagTable.fill(Skip);
  FFilteredTagTable.fill(Skip);
  FFullTagTable.fill(Bind<&THtmlReporter::DeliverTag>(*this));
  // A name the tag table does not hold is skipped in every mode.
  Entry(FFullTagTable, 0) = Skip;
}

void THtmlReporter::SetTagHandler(std::int8_t TagID, THandler Handler) {
  Entry(FSkipTagTable, TagID) = Handler;
  Entry(FFilteredTagTable, TagID) = Handler;
  Entry(FFullTagTable, TagID) = Handler;
}

void THtmlReporter::UpdateASPHandler() {
  FAspHandler =
      FReportASPs ? Bind<&THtmlReporter::DeliverASP>(*this) : Bind<&THtmlReporter::SkipASP>(*this);
}
void THtmlReporter::UpdateCommentHandler() {
  FCommentHandler = FReportComments ? Bind<&THtmlReporter::DeliverComment>(*this)
                                    : Bind<&THtmlReporter::SkipComment>(*this);
}
void THtmlReporter::UpdateDTDHandler() {
  FDtdHandler =
      FReportDTDs ? Bind<&THtmlReporter::DeliverDTD>(*this) : Bind<&THtmlReporter::SkipDTD>(*this);
}
void THtmlReporter::UpdatePHPHandler() {
  FPhpHandler =
      FReportPHPs ? Bind<&THtmlReporter::DeliverPHP>(*this) : Bind<&THtmlReporter::SkipPHP>(*this);
}
void THtmlReporter::UpdateScriptHandler() {
  SetTagHandler(TagIdSCRIPT, FReportScripts ? Bind<&THtmlReporter::DeliverScript>(*this)
                                            : Bind<&THtmlReporter::SkipScript>(*this));
}
// Includes have no skipper of their own: the comment skipper consumes them.
void THtmlReporter::UpdateSSIHandler() {
  FSsiHandler = FReportSSIs ? Bind<&THtmlReporter::DeliverSSI>(*this)
                            : Bind<&THtmlReporter::SkipComment>(*this);
}
void THtmlReporter::UpdateStyleHandler() {
  SetTagHandler(TagIdSTYLE, FReportStyles ? Bind<&THtmlReporter::DeliverStyle>(*this)
                                          : Bind<&THtmlReporter::SkipStyle>(*this));
}
void THtmlReporter::UpdateTagHandlers() {
  FTagHandlers = !FReportTags          ? &FSkipTagTable
                 : FReportTagsFiltered ? &FFilteredTagTable
                                       : &FFullTagTable;
}
void THtmlReporter::UpdateTextHandlers() {
  if (FReportText) {
    FNormalTextHandler = Bind<&THtmlReporter::DeliverText>(*this);
    FPreTextHandler = Bind<&THtmlReporter::DeliverPreText>(*this);
  } else {
    FNormalTextHandler = Bind<&THtmlReporter::SkipText>(*this);
    FPreTextHandler = FNormalTextHandler;
  }
  UpdateTextHandler();
}

// A filtered end tag is delivered without reading its attributes.
void THtmlReporter::UpdateEndTagFilter(std::int8_t TagID) {
  Entry(FFilteredTagTable, TagID) = Entry(FTagFilter, TagID)
                                        ? Bind<&THtmlReporter::DeliverTagNoAttribs>(*this)
                                        : Bind<&THtmlReporter::SkipTag>(*this);
}
void THtmlReporter::UpdateStartTagFilter(std::uint8_t TagID) {
  Entry(FFilteredTagTable, TagID) = Entry(FTagFilter, TagID)
                                        ? Bind<&THtmlReporter::DeliverTag>(*this)
                                        : Bind<&THtmlReporter::SkipTag>(*this);
}

[[gnu::flatten]] bool THtmlReporter::ReadElement() {
  FElementReady = false;
  while (FCurrentChar != 0) {
    DispatchElement();
    if (FElementReady)
      return true;
  }
  return false;
}

void THtmlReporter::GetReportFlags(std::uint32_t& Flags) const {
  Flags = 0;
  for (const TSwitch& S : Switches())
    if (this->*S.Field)
      Flags |= S.Info->Flag;
}

// Bypasses the property writers and leaves ConvertEntities alone.
void THtmlReporter::SetReportFlags(std::uint32_t Flags) {
  for (const TSwitch& S : Switches())
    this->*S.Field = (Flags & S.Info->Flag) != 0;
  UpdateAllHandlers();
}

// Each update operation once, in table order; two switches that share one (tags and
// filtered tags) re-wire it once.
void THtmlReporter::UpdateAllHandlers() {
  const std::span<const TSwitch> All = Switches();
  for (auto S = All.begin(); S != All.end(); ++S)
    if (std::none_of(All.begin(), S, [S](const TSwitch& E) { return E.Update == S->Update; }))
      (this->*S->Update)();
}

void THtmlReporter::SetDefaults() {
  for (const TSwitch& S : Switches())
    if (S.Info->Default != TSwitchDefault::Kept)
      this->*S.Field = S.Info->Default == TSwitchDefault::On;
  UpdateAllHandlers();
}

// Reads the name for every tag, so the PRE depth is kept whatever is reported, then hands
// the rest of the tag to the handler of its signed number in the active table.
[[gnu::flatten]] void THtmlReporter::HandleTag() {
  ReadTagName();
  Entry(*FTagHandlers, FHtmlTag.TagID)();
}

void THtmlReporter::DeliverASP() {
  ReadASP();
  FElementReady = true;
}
void THtmlReporter::DeliverComment() {
  ReadComment();
  FElementReady = true;
}
void THtmlReporter::DeliverDTD() {
  ReadDTD();
  FElementReady = true;
}
void THtmlReporter::DeliverPHP() {
  ReadPHP();
  FElementReady = true;
}
void THtmlReporter::DeliverSSI() {
  ReadSSI();
  FElementReady = true;
}
void THtmlReporter::DeliverScript() {
  ReadScript();
  FElementReady = true;
}
void THtmlReporter::DeliverStyle() {
  ReadStyle();
  FElementReady = true;
}
[[gnu::flatten]] void THtmlReporter::DeliverTag() {
  ReadAttributes();
  FElementReady = true;
}
void THtmlReporter::DeliverTagNoAttribs() {
  SkipTag();
  FElementReady = true;
}
[[gnu::flatten]] void THtmlReporter::DeliverText() {
  ReadText();
  FElementReady = true;
}
void THtmlReporter::DeliverPreText() {
  ReadPreText();
  FElementReady = true;
}

} // namespace qzhtml
