#include "Input.h"

#include "Output.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tintcat {

TBlockSource::TBlockSource(int Fd, TOutput& Output, const qzhtml::TAbstractHtmlParser& Parser)
    : FFd(Fd), FOutput(Output), FParser(Parser),
      FBuffer(std::make_unique<std::uint8_t[]>(BlockSize)) {
  struct stat St;
  if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode))
    FStart = ::lseek(Fd, 0, SEEK_CUR);
}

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
  } else if (FStart < 0) {
    FLines.Skip({FBuffer.get(), Count});
  }
  return {FBuffer.get(), Count};
}

qzhtml::TLineCounter::TPlace TBlockSource::ZeroPlace() {
  if (!FPositions && FStart >= 0) {
    FLines.Reset();
    while (FLines.Fed() < FZeroOffset) {
      const std::uint64_t Left = FZeroOffset - FLines.Fed();
      const ssize_t N = ::pread(FFd, FBuffer.get(), Left < BlockSize ? Left : BlockSize,
                                FStart + static_cast<off_t>(FLines.Fed()));
      if (N < 0 && errno == EINTR)
        continue;
      if (N <= 0)
        break; // the file shrank or cannot be read again: the place as far as it went
      FLines.Skip({FBuffer.get(), static_cast<std::size_t>(N)});
    }
  }
  return FLines.Locate(FZeroOffset);
}

} // namespace tintcat
