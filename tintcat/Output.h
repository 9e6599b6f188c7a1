// Output.h: tintcat's buffered output and its messages on standard error.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include <unistd.h>

namespace tintcat {

// Buffered output to a file descriptor. A failed write makes the output sticky-failed:
// later writes are dropped and the caller stops at the next element.
class TOutput {
public:
  static constexpr std::size_t Capacity = 64 * 1024;

  explicit TOutput(int Fd = STDOUT_FILENO);

  bool Failed() const noexcept { return FError != 0; }
  int Error() const noexcept { return FError; }
  bool Empty() const noexcept { return FLength == 0; }

  void Put(char C) {
    if (FLength == Capacity)
      Flush();
    FBuffer[FLength++] = C;
  }
  void Append(const char* Data, std::size_t N) {
    if (N > Capacity - FLength)
      return AppendSpilling(Data, N);
    std::memcpy(FBuffer.get() + FLength, Data, N);
    FLength += N;
  }
  void Append(std::string_view S) { Append(S.data(), S.size()); }

  // For a writer that puts many small pieces in place: the buffer's free room, after a flush
  // when less than N bytes are free (N at most Capacity), and then the end of what it wrote
  // there. Nothing else writes in between.
  std::span<char> Room(std::size_t N) {
    if (N > Capacity - FLength)
      Flush();
    return {FBuffer.get() + FLength, Capacity - FLength};
  }
  void Commit(const char* End) noexcept { FLength = static_cast<std::size_t>(End - FBuffer.get()); }

  void Flush();

private:
  void AppendSpilling(const char* Data, std::size_t N);

  int FFd;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FLength = 0;
  int FError = 0;
};

// Writes Text to standard error unbuffered; a failure there has nowhere to be reported.
void WriteStderr(std::string_view Text);

} // namespace tintcat
