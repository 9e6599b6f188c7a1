/*
 * Searches a listing's lines for a text in either direction, comparing bytes with ASCII case
 * folded. The constructor prepares the folded text and a shift table, which FindIn uses, and
 * FindLastIn through it. Find walks the store's lines from the starting place, searching each
 * one's display text, and takes a second walk over the rest if the first finds nothing. Rendered
 * lines share one buffer, so a match is kept as offsets, not as a view.
 */
#include "TextFinder.h"

#include <algorithm>

#include <tint/Display.h>
#include <tint/Runs.h>

namespace tintwise {

namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr std::array<std::uint8_t, 256> LowerAscii = [] {
  std::array<std::uint8_t, 256> T{};
  for (unsigned B = 0; B < 256; ++B)
    T[B] = static_cast<std::uint8_t>(B >= 'A' && B <= 'Z' ? B + ('a' - 'A') : B);
  return T;
}();
// Bytes from 0x80 up map to themselves, so multibyte UTF-8 characters match only exactly.
static_assert(LowerAscii['Q'] == 'q' && LowerAscii['q'] == 'q' && LowerAscii[0xC9] == 0xC9);

// The cast comes first because a plain char may be signed and would give a negative index.
std::uint8_t Lower(char C) noexcept {
  return LowerAscii[static_cast<std::uint8_t>(C)];
}

// Lines First .. Last (Last included, First <= Last < Count) from the last to the first,
// until Visit(Index, Bytes) returns true. The store chains its records forward only, so
// each stretch of lines between two index marks is read forward and visited backward.
template <class TVisit>
bool VisitBackward(const TLineStore& Lines, std::size_t First, std::size_t Last, TVisit&& Visit) {
  std::array<std::string_view, TLineStore::IndexStep> Stretch;
  for (std::size_t End = Last + 1; End > First;) {
    // Rounding down to a multiple of IndexStep keeps a stretch within the array's size; First cuts
    // the last one short.
    const std::size_t Start = std::max(First, (End - 1) - (End - 1) % TLineStore::IndexStep);
    TLineStore::TCursor Cursor(Lines, Start);
    for (std::size_t I = Start; I < End; ++I)
      Stretch[I - Start] = Cursor.Next().Text;
    for (std::size_t I = End; I-- > Start;)
      if (Visit(I, Stretch[I - Start]))
        return true;
    End = Start;
  }
  return false;
}

template <class TVisit>
bool VisitForward(const TLineStore& Lines, std::size_t First, std::size_t Last, TVisit&& Visit) {
  TLineStore::TCursor Cursor(Lines, First);
  for (std::size_t I = First; I <= Last; ++I)
    if (Visit(I, Cursor.Next().Text))
      return true;
  return false;
}

} // namespace

TTextFinder::TTextFinder(std::string_view Text) {
  for (const char C : Text)
    FText.push_back(static_cast<char>(Lower(C)));
  const std::size_t M = FText.size();
  FSkip.fill(M);
  // The last byte is left out, so no shift is 0 and the search moves on. For "abca" the shifts are
  // a 3, b 2, c 1 and 4 for other bytes.
  for (std::size_t I = 0; I + 1 < M; ++I)
    FSkip[static_cast<std::uint8_t>(FText[I])] = M - 1 - I;
}

std::size_t TTextFinder::FindIn(std::string_view Shown, std::size_t From) const noexcept {
  const std::size_t M = FText.size();
  if (M == 0 || Shown.size() < M)
    return npos;
  const char* const S = Shown.data();
  const char* const T = FText.data();
  const auto LastOfText = static_cast<std::uint8_t>(T[M - 1]);
  // The length check above keeps this subtraction from wrapping below zero. A From past the last
  // possible start, npos included, skips the loop.
  for (std::size_t I = From; I <= Shown.size() - M;) {
    const std::uint8_t C = Lower(S[I + M - 1]);
    if (C == LastOfText) {
      std::size_t K = 0;
      while (K + 1 < M && Lower(S[I + K]) == static_cast<std::uint8_t>(T[K]))
        ++K;
      if (K + 1 == M)
        return I;
    }
    I += FSkip[C];
  }
  return npos;
}

std::size_t TTextFinder::FindLastIn(std::string_view Shown, std::size_t Before) const noexcept {
  std::size_t Last = npos;
  // Steps by one byte, not by the match's length, so overlapping matches count: "aa" in "aaa" is
  // last found at 1.
  for (std::size_t At = FindIn(Shown, 0); At != npos && At < Before; At = FindIn(Shown, At + 1))
    Last = At;
  return Last;
}

std::string_view TTextFinder::Shown(std::string_view Bytes, tint::TDisplayEncoding Encoding) {
  if (tint::RunEnd<tint::TShownAscii>(Bytes, 0) == Bytes.size())
    return Bytes;
  FShown.clear();
  tint::AppendDisplayText(FShown, Bytes, Encoding);
  return FShown;
}

std::optional<TTextMatch> TTextFinder::Find(const TLineStore& Lines,
                                            tint::TDisplayEncoding Encoding, TTextPlace From,
                                            bool Backward) {
  const std::size_t Count = Lines.Count();
  if (Count == 0 || FText.empty())
    return std::nullopt;
  // Backward, an offset of npos lets the whole last line be searched.
  if (From.Line >= Count)
    From = Backward ? TTextPlace{Count - 1, npos} : TTextPlace{0, 0};
  std::optional<TTextMatch> Match;
  bool Wrapped = false;
  const auto Visit = [&](std::size_t I, std::string_view Bytes) {
    const std::string_view Text = Shown(Bytes, Encoding);
    const bool Start = I == From.Line && !Wrapped;
    const std::size_t At = Backward ? FindLastIn(Text, Start ? From.Offset : npos)
                                    : FindIn(Text, Start ? From.Offset : 0);
    if (At == npos)
      return false;
    Match = TTextMatch{{I, At}, FText.size(), Wrapped};
    return true;
  };
  if (Backward) {
    if (VisitBackward(Lines, 0, From.Line, Visit))
      return Match;
    Wrapped = true;
    // From's line is visited again, now in full, since Wrapped lifts the offset limit. A sole
    // match at From is thus found again, marked as wrapped.
    VisitBackward(Lines, From.Line, Count - 1, Visit);
  } else {
    if (VisitForward(Lines, From.Line, Count - 1, Visit))
      return Match;
    Wrapped = true;
    VisitForward(Lines, 0, From.Line, Visit);
  }
  return Match;
}

} // namespace tintwise
