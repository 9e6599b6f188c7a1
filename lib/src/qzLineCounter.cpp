#include <qzhtml/qzLineCounter.h>

namespace qzhtml {

void TLineCounter::Feed(std::span<const std::uint8_t> Bytes) {
  const std::uint64_t Base = FFed;
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    const std::uint8_t B = Bytes[I];
    if (B > '\r') {
      FLastWasCR = false;
      continue;
    }
    if (B == '\n') {
      // The LF of a CR LF moves the line start the CR set one byte on, unless Locate has
      // passed it already (it then stays where the CR put it).
      if (FLastWasCR && FHead < FStarts.size())
        ++FStarts.back();
      else if (!FLastWasCR)
        FStarts.push_back(Base + I + 1);
      FLastWasCR = false;
    } else if (B == '\r') {
      FStarts.push_back(Base + I + 1);
      FLastWasCR = true;
    } else {
      FLastWasCR = false;
    }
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
