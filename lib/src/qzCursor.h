// qzCursor.h: the readers' view of the parser while they read one construct. The look-ahead,
// the rest of the block and the end of the element text live in locals for the length of a
// reader: the element buffer holds chars, and a store through a char pointer may alias any
// field, so a reader working on the parser's fields would reload them all after every byte
// it stores. A reader takes a cursor, works on it and saves it before it returns or calls
// anything that reads the parser (a handler slot, the tag record is fine).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <qzhtml/qzHtmlParser.h>

#include "qzCharClasses.h"
#include "qzCopyBytes.h"
#include "qzNameBuckets.h"
#include "qzScan.h"

namespace qzhtml::detail {

#ifdef QZHTML_SCAN_SSE2
// Sixteen bytes of all ones, then sixteen of 0: the 16 from 16 - K on keep the first K bytes
// of a vector.
alignas(32) inline constexpr std::array<std::uint8_t, 32> KeepBytes = [] {
  std::array<std::uint8_t, 32> T{};
  for (std::size_t I = 0; I < 16; ++I)
    T[I] = 0xFF;
  return T;
}();
#endif

// NameWords folds a tag or attribute name by setting bit 5 of each byte, the same as
// LowerAscii for every byte such a name holds.
static_assert([] {
  for (unsigned Ch = 0; Ch < 256; ++Ch)
    if (Is(static_cast<std::uint8_t>(Ch), ccTagName | ccAttribName) &&
        (Ch | 0x20u) != LowerAscii(Ch))
      return false;
  return true;
}());

// The PRE depth after a tag of number Id, Sign -1 for an end tag: true for a PRE tag, whose
// depth moved, so that the caller picks the text slot again.
QZHTML_INLINE bool StepPreLevel(std::int32_t& Level, int Id, int Sign) noexcept {
  if (Id != TagIdPRE)
    return false;
  Level += Sign;
  if (Level < 0)
    Level = 0;
  return true;
}

// Blocks: the run reads blocks or a buffer in memory, and the position is a pointer into
// the block; else it reads a character source, a call per byte, with the source and the
// count of its calls kept in the cursor.
template <bool Blocks>
class TCursor {
public:
  using TParser = TAbstractHtmlParser;
  static constexpr bool ReadsBlocks = Blocks;

  explicit TCursor(TParser& AParser) noexcept : FParser(AParser) {
    if constexpr (!Blocks)
      Source = FParser.OnReadAnsiChar;
    Load();
  }
  TCursor(const TCursor&) = delete;

  static bool ReadsChars(const TParser& Parser) noexcept {
    return Parser.FSourceKind == TParser::TSourceKind::Chars;
  }
  TCursor& operator=(const TCursor&) = delete;

  /// The look-ahead byte.
  std::uint8_t Ch = 0;

  // ---- Position

  // Hands the position back to the parser: before a call that reads it, and at the end.
  QZHTML_INLINE void Save() noexcept {
    FParser.FCurrentChar = Ch;
    if constexpr (Blocks) {
      FParser.FBlockNext = Next;
    } else {
      FParser.FOffsetBias += Calls;
      Calls = 0;
    }
  }
  // Takes the position from the parser, after such a call.
  QZHTML_INLINE void Load() noexcept {
    Ch = FParser.FCurrentChar;
    if constexpr (Blocks) {
      Next = FParser.FBlockNext;
      End = FParser.FBlockEnd;
    }
  }

  // The offset of the look-ahead, as the parser's Offset() counts it.
  QZHTML_INLINE std::uint64_t Offset() const noexcept {
    if constexpr (Blocks)
      return FParser.FOffsetBias + reinterpret_cast<std::uintptr_t>(Next) - 1;
    else
      return FParser.FOffsetBias + Calls - 1;
  }

  // Consumes the look-ahead and takes the next byte; 0 stays 0 for good within a run.
  QZHTML_INLINE void Advance() {
    if (Ch != 0)
      Step();
  }
  // Advance() for a look-ahead known not to be 0.
  QZHTML_INLINE void Step() {
    if (Blocks && Next != End)
      Ch = *Next++;
    else
      Refill();
  }
  QZHTML_INLINE void SkipBlanks() {
    while (IsBlankChar(Ch))
      Step();
  }
  // SkipBlanks() for runs that may be long, such as the line breaks and indents of text: on a
  // block, sixteen bytes a step.
  QZHTML_INLINE void SkipBlankRun() {
#ifdef QZHTML_SCAN_SSE2
    if constexpr (Blocks) {
      while (IsBlankChar(Ch) && End - Next >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Next));
        const int Others = ~InRange<1, 32>(V) & 0xFFFF;
        if (Others != 0) {
          const int N = __builtin_ctz(static_cast<unsigned>(Others));
          Ch = Next[N];
          Next += N + 1;
          return;
        }
        Ch = Next[15];
        Next += 16;
      }
    }
#endif
    SkipBlanks();
  }
  // The byte after the look-ahead, if the block holds it: for peeking without consuming.
  QZHTML_INLINE bool HasNext() const noexcept {
    return Next != End;
  }
  QZHTML_INLINE std::uint8_t PeekNext() const noexcept {
    return *Next;
  }
  // Takes the byte after the look-ahead from the block; HasNext() must be true.
  QZHTML_INLINE void StepInBlock() noexcept {
    Ch = *Next++;
  }

  // ---- Element text

  // Starts the element text empty, or goes on after what the buffer holds.
  QZHTML_INLINE void BeginText() noexcept {
    Base = FParser.FBuffer;
    Out = Base;
    Limit = Base + FParser.FBufferCapacity;
  }
  QZHTML_INLINE void ContinueText() noexcept {
    Base = FParser.FBuffer;
    Out = Base + FParser.FBufferLength;
    Limit = Base + FParser.FBufferCapacity;
  }
  // Hands the element text's length back to the parser.
  QZHTML_INLINE void SaveText() noexcept {
    FParser.FBufferLength = Length();
  }
  QZHTML_INLINE std::int32_t Length() const noexcept {
    return static_cast<std::int32_t>(Out - Base);
  }
  QZHTML_INLINE std::string_view Text() const noexcept {
    return {Base, static_cast<std::size_t>(Out - Base)};
  }
  // The element text for rewriting in place, up to Length().
  QZHTML_INLINE char* TextData() noexcept {
    return Base;
  }
  QZHTML_INLINE void Cut(std::int32_t NewLength) noexcept {
    Out = Base + NewLength;
  }
  QZHTML_INLINE void Unput() noexcept {
    --Out;
  }
  QZHTML_INLINE void TrimBlanks() noexcept {
    while (Out != Base && IsBlankChar(static_cast<std::uint8_t>(Out[-1])))
      --Out;
  }

  // Stores C at the end of the element text.
  QZHTML_INLINE void Put(std::uint8_t C) {
    if (Out == Limit)
      Grow(1);
    *Out++ = static_cast<char>(C);
  }
  // Stores the look-ahead, then advances.
  QZHTML_INLINE void PutStep() {
    Put(Ch);
    Advance();
  }

  // ---- Runs

  // Consumes the look-ahead and the bytes after it up to the first one TSet stops at, which
  // becomes the look-ahead; stores them when Store is set.
  template <bool Store, class TSet>
  QZHTML_INLINE void Run() {
    if (TSet::Stops(Ch))
      return;
    if constexpr (!Blocks) {
      RunChars<Store, TSet>();
      return;
    }
    for (;;) {
      if constexpr (Store)
        Put(Ch);
      const std::uint8_t* Stop;
      if constexpr (Store)
        Stop = CopyRun<TSet>(Next, End);
      else
        Stop = scan::Find<TSet>(Next, End);
      if (Stop != End) {
        Ch = *Stop;
        Next = Stop + 1;
        return;
      }
      Next = Stop;
      Refill();
      if (TSet::Stops(Ch))
        return;
    }
  }

  // A name of TName from the look-ahead on, stored, with its hash.
  template <class TName>
  QZHTML_INLINE std::uint32_t Name() {
    std::uint32_t Hash = 0;
    if constexpr (!Blocks) {
      while (TName::In(Ch)) {
        Hash = NameHashStep(Hash, TName::Key(Ch));
        Put(Ch);
        Refill();
      }
      return Hash;
    }
    while (TName::In(Ch)) {
      Hash = NameHashStep(Hash, TName::Key(Ch));
      Put(Ch);
      const std::uint8_t* P = Next;
      while (P != End && TName::In(*P))
        Hash = NameHashStep(Hash, TName::Key(*P++));
      Append(Next, P);
      if (P != End) {
        Ch = *P;
        Next = P + 1;
        return Hash;
      }
      Next = P;
      Refill();
    }
    return Hash;
  }

  // Text outside PRE from the first byte of a word on: the words and the single spaces
  // between them, stored, up to the first byte that ends a word ('<', '&', a blank, 0) and
  // is not such a space. On a block, sixteen bytes a step, the byte after each space looked
  // at in a second vector one byte on.
  QZHTML_INLINE void Words() {
#ifdef QZHTML_SCAN_SSE2
    if (Blocks && End - Next >= 17) {
      Put(Ch);
      while (ReserveVector()) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Next));
        const __m128i After = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Next + 1));
        const int Spaces = _mm_movemask_epi8(_mm_cmpeq_epi8(V, _mm_set1_epi8(' ')));
        const int Joins = Spaces & ~scan::TToWordEnd::Mask(After);
        const int Stops = scan::TToWordEnd::Mask(V) & ~Joins;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), V);
        if (Stops != 0) {
          const int N = __builtin_ctz(static_cast<unsigned>(Stops));
          Out += N;
          Ch = Next[N];
          Next += N + 1;
          return;
        }
        Out += 16;
        Next += 16;
        if (End - Next < 17)
          break;
      }
      Ch = *Next++;
    }
#endif
    for (;;) {
      Run<true, scan::TToWordEnd>();
      // One space between two words stays as it is: taken here, it spares the blank branch
      // of the text reader a round for every word.
      if (Ch != ' ' || !HasNext() || scan::TToWordEnd::Stops(PeekNext()))
        return;
      Put(' ');
      StepInBlock();
    }
  }

  // A tag or attribute name of TName from the look-ahead on, stored, as its folded words for
  // LookupWords(); words of 0 for a name longer than a table's names can be. Inside a block
  // with 16 bytes to spare, the whole name is found and stored with one vector.
  template <class TName>
  QZHTML_INLINE TNameWords NameWords() {
    // No name here: the common case at the end of a tag.
    if (!TName::In(Ch))
      return {};
#ifdef QZHTML_SCAN_SSE2
    if (Blocks && End - Next >= 16 && Limit - Out >= 17) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Next));
      const unsigned Others = ~static_cast<unsigned>(TName::Mask(V)) & 0xFFFFu;
      if (Others != 0) {
        // The name: the look-ahead and the N bytes after it.
        const unsigned N = static_cast<unsigned>(__builtin_ctz(Others));
        *Out = static_cast<char>(Ch);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 1), V);
        Out += N + 1;
        const std::uint64_t Lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(V));
        const std::uint64_t Hi =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(V, V)));
        constexpr std::uint64_t Fold = 0x2020202020202020u;
        const unsigned Bits = 8 * (N + 1); // 8 to 128
        TNameWords W;
        W.W0 = ((Lo << 8) | Ch | Fold) &
               (Bits >= 64 ? ~std::uint64_t{0} : ~std::uint64_t{0} >> (64 - Bits));
        W.W1 = Bits <= 64 ? 0
                          : (((Hi << 8) | (Lo >> 56)) | Fold) & (~std::uint64_t{0} >> (128 - Bits));
        Ch = Next[N];
        Next += N + 1;
        return W;
      }
    }
#endif
    const std::int32_t Start = Length();
    Name<TName>();
    const auto L = static_cast<std::size_t>(Length() - Start);
    if (L > MaxWordName)
      return {};
    // Setting bit 5 of each byte folds a name of TName, as the vector path does.
    TNameWords W = LoadName(Base + Start, L, false);
    constexpr std::uint64_t Fold = 0x2020202020202020u;
    W.W0 |= L >= 8 ? Fold : L == 0 ? 0 : Fold >> (64 - 8 * L);
    if (L > 8)
      W.W1 |= Fold >> (128 - 8 * L);
    return W;
  }

  // ---- Runs stored in lower case

  // Run<true, TSet>() storing each ASCII capital as its small letter, for names that fold
  // case and keep every byte; returns the run's words for LookupWords(), or words of 0 for a
  // run longer than a table's names can be. On a block, sixteen bytes a step while the block
  // and the buffer have a vector to spare, and a run that ends within the first vector has
  // its words from the register; the byte loop takes the rest.
  template <class TSet>
  QZHTML_INLINE TNameWords RunLower() {
    const auto LowerByte = [](std::uint8_t C) {
      return static_cast<std::uint8_t>(static_cast<unsigned>(C - 'A') < 26u ? C + 32 : C);
    };
    const std::int32_t Start = Length();
    if (TSet::Stops(Ch))
      return {};
    if constexpr (!Blocks) {
      do {
        Put(LowerByte(Ch));
        ++Calls;
        Ch = Source();
      } while (!TSet::Stops(Ch));
      return LowerWords(Start);
    }
    Put(LowerByte(Ch));
#ifdef QZHTML_SCAN_SSE2
    const std::uint8_t First = LowerByte(Ch);
    const auto Lowered = [](__m128i V) {
      const __m128i D = _mm_sub_epi8(V, _mm_set1_epi8('A'));
      const __m128i Capitals = _mm_cmpeq_epi8(_mm_min_epu8(D, _mm_set1_epi8(25)), D);
      return _mm_add_epi8(V, _mm_and_si128(Capitals, _mm_set1_epi8(32)));
    };
    // Cleared when a loose mask flags a byte the set does not stop at: the byte loop then
    // takes the rest of the run.
    bool Vectors = true;
    if (End - Next >= 16 && ReserveVector()) {
      // The first vector: a run that ends in it has its words from the register, the
      // look-ahead shifted in before the bytes after it and the rest masked off.
      const __m128i Raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Next));
      const __m128i V = Lowered(Raw);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), V);
      const int M = TSet::Mask(Raw);
      const int N = __builtin_ctz(static_cast<unsigned>(M | 0x10000));
      if (M == 0) {
        Out += 16;
        Next += 16;
      } else if (!scan::Confirms<TSet>(Next[N])) [[unlikely]] {
        Vectors = false;
      } else {
        // The run's N + 1 bytes are kept by the 16 bytes of KeepBytes that start 15 - N on.
        const __m128i Keep =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(KeepBytes.data() + 15 - N));
        const __m128i Run =
            _mm_and_si128(_mm_or_si128(_mm_slli_si128(V, 1), _mm_cvtsi32_si128(First)), Keep);
        Out += N;
        Ch = Next[N];
        Next += N + 1;
        return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(Run)),
                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(Run, Run)))};
      }
    }
#endif
    for (;;) {
#ifdef QZHTML_SCAN_SSE2
      while (Vectors && End - Next >= 16 && ReserveVector()) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Next));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), Lowered(V));
        const int M = TSet::Mask(V);
        if (M != 0) {
          const int N = __builtin_ctz(static_cast<unsigned>(M));
          if (!scan::Confirms<TSet>(Next[N])) [[unlikely]] {
            Vectors = false;
            break;
          }
          Out += N;
          Ch = Next[N];
          Next += N + 1;
          return LowerWords(Start);
        }
        Out += 16;
        Next += 16;
      }
#endif
      for (; Next != End; ++Next) {
        if (TSet::Stops(*Next)) {
          Ch = *Next++;
          return LowerWords(Start);
        }
        Put(LowerByte(*Next));
      }
      Refill();
      if (TSet::Stops(Ch))
        return LowerWords(Start);
      Put(LowerByte(Ch));
    }
  }

  // ---- The block ahead

  // For a reader that looks at a short construct whole before it consumes it: the bytes
  // after the look-ahead that the block holds, Ahead() of them (none on the character path).
  QZHTML_INLINE std::size_t Ahead() const noexcept {
    if constexpr (Blocks)
      return static_cast<std::size_t>(End - Next);
    return 0;
  }
  QZHTML_INLINE const std::uint8_t* AheadData() const noexcept {
    return Next;
  }
  // Consumes the look-ahead and the N bytes after it, stored or not, N < Ahead(): the byte
  // after them becomes the look-ahead.
  QZHTML_INLINE void SkipAhead(std::size_t N) noexcept {
    Ch = Next[N];
    Next += N + 1;
  }
  // Stores N bytes at P at the end of the element text.
  QZHTML_INLINE void PutBytes(const void* P, std::size_t N) {
    const auto* First = static_cast<const std::uint8_t*>(P);
    Append(First, First + N);
  }

private:
  // The words of the element text from Start on, stored in lower case already.
  QZHTML_INLINE TNameWords LowerWords(std::int32_t Start) const noexcept {
    const auto L = static_cast<std::size_t>(Length() - Start);
    return L > MaxWordName ? TNameWords{} : LoadName(Base + Start, L, false);
  }

  // The byte after an exhausted block, or the next byte of the character source.
  QZHTML_INLINE void Refill() {
    if constexpr (!Blocks) {
      ++Calls;
      Ch = Source();
      return;
    }
    FParser.FBlockNext = Next;
    Ch = FParser.NextBlockChar();
    Next = FParser.FBlockNext;
    End = FParser.FBlockEnd;
  }

  // The character path's run: a call per byte is the source's contract, so the loop holds
  // nothing else.
  template <bool Store, class TSet>
  QZHTML_INLINE void RunChars() {
    do {
      if constexpr (Store)
        Put(Ch);
      ++Calls;
      Ch = Source();
    } while (!TSet::Stops(Ch));
  }

  // Room for Extra more bytes. The position goes back to the parser first, so a failure
  // leaves it where the reader stood.
  QZHTML_INLINE void Grow(std::ptrdiff_t Extra) {
    Save();
    FParser.FBufferLength = Length();
    FParser.GrowBufferFor(Extra);
    ContinueText();
  }

  QZHTML_INLINE void Append(const std::uint8_t* First, const std::uint8_t* Last) {
    const std::ptrdiff_t N = Last - First;
    if (N > Limit - Out)
      Grow(N);
    CopyBytes(Out, First, static_cast<std::size_t>(N));
    Out += N;
  }

  // Room for one more vector of bytes, unless the buffer is close to its limit: there, the
  // byte loop takes over and fails exactly at the limit.
  QZHTML_INLINE bool ReserveVector() {
    if (Limit - Out >= 16)
      return true;
    if (Length() > TParser::MaxBufferCapacity - 16)
      return false;
    Grow(16);
    return true;
  }

  // Appends the bytes from P up to the first that TSet stops at, or to Last, and returns
  // where it stopped. Each 16 bytes are searched and stored whole; only the run counts.
  template <class TSet>
  QZHTML_INLINE const std::uint8_t* CopyRun(const std::uint8_t* P, const std::uint8_t* Last) {
    static_assert(scan::IsExact<TSet>);
#ifdef QZHTML_SCAN_SSE2
    if (Last - P >= 16 && ReserveVector()) {
      for (;;) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), V);
        const int M = TSet::Mask(V);
        if (M != 0) {
          const int N = __builtin_ctz(static_cast<unsigned>(M));
          Out += N;
          return P + N;
        }
        P += 16;
        Out += 16;
        if (Last - P < 16 || !ReserveVector())
          break;
      }
    }
#endif
    const std::uint8_t* const Stop = scan::FindScalar<TSet>(P, Last);
    Append(P, Stop);
    return Stop;
  }

  TParser& FParser;
  const std::uint8_t* Next = nullptr; // the rest of the block, after the look-ahead
  const std::uint8_t* End = nullptr;
  char* Base = nullptr; // the element buffer
  char* Out = nullptr;  // one past the element text
  char* Limit = nullptr;
  TOnReadAnsiChar Source;  // the character source, on its path
  std::uint64_t Calls = 0; // its calls not yet added to the parser's offset
};

// Runs Read(Cursor) on a cursor of path Blocks and hands the position back after it. (A
// failure to grow the buffer hands it back before it throws.)
template <bool Blocks, class TRead>
QZHTML_INLINE auto ReadOn(TAbstractHtmlParser& Parser, TRead& Read) {
  TCursor<Blocks> C(Parser);
  if constexpr (std::is_void_v<decltype(Read(C))>) {
    Read(C);
    C.Save();
  } else {
    const auto Result = Read(C);
    C.Save();
    return Result;
  }
}
// The character path's instance stands apart, so that it does not crowd the registers of the
// block path's, which the reader keeps inline.
template <class TRead>
[[gnu::noinline]] auto ReadOnChars(TAbstractHtmlParser& Parser, TRead& Read) {
  return ReadOn<false>(Parser, Read);
}

// Runs Read(Cursor) on the cursor of the run's path.
template <class TRead>
QZHTML_INLINE auto WithCursor(TAbstractHtmlParser& Parser, TRead&& Read) {
  if (TCursor<false>::ReadsChars(Parser))
    return ReadOnChars(Parser, Read);
  return ReadOn<true>(Parser, Read);
}

} // namespace qzhtml::detail
