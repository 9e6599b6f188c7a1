#include <qzhtml/qzLineCounter.h>

#include "qzScan.h"

namespace qzhtml {

// Line breaks are rare next to other bytes: the scan looks for CR and LF sixteen bytes at
// a time (it stops at zero bytes as well, which are passed over).
void TLineCounter::Feed(std::span<const std::uint8_t> Bytes) {
  const std::uint64_t Base = FFed;
  const std::uint8_t* const First = Bytes.data();
  const std::uint8_t* const End = First + Bytes.size();
  const std::uint8_t* P = First;
  if (FLastWasCR && P != End && *P != '\n')
    FLastWasCR = false;
  while ((P = scan::Find<scan::TBytes<'\n', '\r'>>(P, End)) != End) {
    const std::uint8_t B = *P;
    const std::uint64_t After = Base + static_cast<std::uint64_t>(P - First) + 1;
    if (B == '\r') {
      FStarts.push_back(After);
      FLastWasCR = true;
    } else if (B == '\n') {
      // The LF of a CR LF moves the line start the CR set one byte on, unless Locate has
      // passed it already (it then stays where the CR put it).
      if (!FLastWasCR)
        FStarts.push_back(After);
      else if (FHead < FStarts.size())
        ++FStarts.back();
      FLastWasCR = false;
    } else {
      FLastWasCR = false;
    }
    ++P;
    // A CR is only followed by an LF right after it; anything between ends the pair.
    if (FLastWasCR && P != End && *P != '\n')
      FLastWasCR = false;
  }
  FFed = Base + Bytes.size();
}

TLineCounter::TPlace TLineCounter::Locate(std::uint64_t Offset) {
  while (FHead < FStarts.size() && FStarts[FHead] <= Offset) {
    FLineStart = FStarts[FHead++];
    ++FLine;
  }
  // Passed starts are dropped now and then, so the store holds what is ahead.
  if (FHead == FStarts.size() && !FLastWasCR) {
    FStarts.clear();
    FHead = 0;
  } else if (FHead >= 1024 && FHead * 2 >= FStarts.size()) {
    FStarts.erase(FStarts.begin(), FStarts.begin() + static_cast<std::ptrdiff_t>(FHead));
    FHead = 0;
  }
  return {FLine, Offset >= FLineStart ? Offset - FLineStart + 1 : 1};
}

void TLineCounter::Reset() noexcept {
  FStarts.clear();
  FHead = 0;
  FFed = 0;
  FLine = 1;
  FLineStart = 0;
  FLastWasCR = false;
}

} // namespace qzhtml
