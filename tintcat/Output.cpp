/*
 * Hands bytes to write(), which may take only part of them or be interrupted by a signal, so both
 * writing loops go on with what is left.
 */
#include "Output.h"

#include <cerrno>

namespace tintcat {

TOutput::TOutput(int Fd) : FFd(Fd), FBuffer(std::make_unique_for_overwrite<char[]>(Capacity)) {}

void TOutput::AppendSpilling(const char* Data, std::size_t N) {
  // With 65530 bytes held and N = 10, 6 fill the buffer and are flushed; 4 stay in it.
  while (N > Capacity - FLength) {
    const std::size_t Part = Capacity - FLength;
    std::memcpy(FBuffer.get() + FLength, Data, Part);
    FLength = Capacity;
    Flush();
    Data += Part;
    N -= Part;
  }
  std::memcpy(FBuffer.get() + FLength, Data, N);
  FLength += N;
}

void TOutput::Flush() {
  const char* P = FBuffer.get();
  std::size_t Left = FLength;
  // Emptied even when writing fails: otherwise AppendSpilling would loop forever and Put would
  // write past the buffer.
  FLength = 0;
  while (Left > 0 && FError == 0) {
    const ssize_t N = ::write(FFd, P, Left);
    if (N < 0) {
      if (errno != EINTR)
        FError = errno;
      continue;
    }
    P += N;
    Left -= static_cast<std::size_t>(N);
  }
}

void WriteStderr(std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t N = ::write(STDERR_FILENO, Text.data(), Text.size());
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    Text.remove_prefix(static_cast<std::size_t>(N));
  }
}

} // namespace tintcat
