#include "FileStream.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Controls.h"

namespace tintwise {

namespace {
// Text, translated, with the file's name for %1 and the system's reason for %2.
std::string FileError(const char* Text, const std::string& FileName, int Error) {
  return ErrorText(
      QCoreApplication::translate("tintwise::TFileStream", Text)
          .arg(QString::fromLocal8Bit(FileName), QString::fromLocal8Bit(std::strerror(Error))));
}
} // namespace

TFileStream::TFileStream(const std::string& FileName) : FFileName(FileName) {
  static constexpr const char* CannotOpen =
      QT_TRANSLATE_NOOP("tintwise::TFileStream", "Cannot open file \"%1\". %2");
  FHandle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (FHandle < 0)
    throw EFOpenError(FileError(CannotOpen, FileName, errno));
  struct stat St {};
  if (::fstat(FHandle, &St) != 0 || S_ISDIR(St.st_mode)) {
    const int Error = S_ISDIR(St.st_mode) ? EISDIR : errno;
    ::close(FHandle);
    throw EFOpenError(FileError(CannotOpen, FileName, Error));
  }
  if (S_ISREG(St.st_mode))
    FSize = St.st_size;
  FBuffer = std::make_unique<std::uint8_t[]>(BufferSize);
  FNext = FEnd = FBuffer.get();
}

TFileStream::~TFileStream() {
  if (FHandle >= 0)
    ::close(FHandle);
}

std::size_t TFileStream::Fill() {
  if (OnFill)
    OnFill();
  FBufferStart += FEnd - FBuffer.get();
  FNext = FEnd = FBuffer.get();
  for (;;) {
    const ssize_t N = ::read(FHandle, FBuffer.get(), BufferSize);
    if (N >= 0) {
      FEnd = FBuffer.get() + N;
      if (N == 0)
        FEof = true;
      return static_cast<std::size_t>(N);
    }
    if (errno != EINTR)
      throw EReadError(
          FileError(QT_TRANSLATE_NOOP("tintwise::TFileStream", "Error reading file \"%1\". %2"),
                    FFileName, errno));
  }
}

bool TFileStream::Underflow(std::uint8_t& B) {
  if (FEof || Fill() == 0)
    return false;
  B = *FNext++;
  return true;
}

std::size_t TFileStream::Read(void* Buffer, std::size_t Count) {
  auto* Out = static_cast<std::uint8_t*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    if (FNext == FEnd && (FEof || Fill() == 0))
      break;
    const std::size_t N = std::min(Count - Done, static_cast<std::size_t>(FEnd - FNext));
    std::memcpy(Out + Done, FNext, N);
    FNext += N;
    Done += N;
  }
  return Done;
}

std::span<const std::uint8_t> TFileStream::ReadBlock() {
  if (FNext == FEnd && (FEof || Fill() == 0))
    return {};
  const std::span<const std::uint8_t> Block(FNext, FEnd);
  FNext = FEnd;
  return Block;
}

void TFileStream::SetPosition(std::int64_t Offset) {
  if (::lseek(FHandle, static_cast<off_t>(Offset), SEEK_SET) < 0)
    throw EReadError(FileError(
        QT_TRANSLATE_NOOP("tintwise::TFileStream", "Cannot set the position in file \"%1\". %2"),
        FFileName, errno));
  FBufferStart = Offset;
  FNext = FEnd = FBuffer.get();
  FEof = false;
}

std::int64_t TFileStream::Position() const noexcept {
  return FBufferStart + (FNext - FBuffer.get());
}

} // namespace tintwise
