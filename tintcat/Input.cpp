#include "Input.h"

#include "Output.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tintcat {

TBlockSource::TBlockSource(int Fd, TOutput& Output, const qzhtml::TAbstractHtmlParser& Parser)
    : FFd(Fd), FOutput(Output), FParser(Parser),
      FBuffer(std::make_unique<std::uint8_t[]>(BlockSize)) {}

std::span<const std::uint8_t> TBlockSource::ReadBlock() {
  if (FEnded)
    return {};
  if (!FOutput.Empty())
    FOutput.Flush();
  ssize_t N;
  do {
    N = ::read(FFd, FBuffer.get(), BlockSize);
  } while (N < 0 && errno == EINTR);
  if (N <= 0) {
    if (N < 0)
      FReadError = errno;
    FEnded = true;
    return {};
  }
  auto Count = static_cast<std::size_t>(N);
  // The reporter would stop at the zero too, but could not say where it was.
  if (const void* Zero = std::memchr(FBuffer.get(), 0, Count)) {
    Count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Zero) - FBuffer.get());
    FStoppedAtZero = true;
    FZeroOffset = FConsumed + Count;
    FEnded = true;
  }
  FConsumed += Count;
  if (FPositions) {
    FLines.Forget(FParser.ElementStart());
    FLines.Feed({FBuffer.get(), Count});
  } else {
    FLines.Skip({FBuffer.get(), Count});
  }
  return {FBuffer.get(), Count};
}

} // namespace tintcat
