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

namespace {
// Why a file that is not a regular one is refused, translated; empty for a regular file or a
// folder, which opening tells apart on its own.
QString NotAFile(const struct stat& St) {
  if (S_ISFIFO(St.st_mode))
    return QCoreApplication::translate("tintwise::TFileStream",
                                       "It is a named pipe; only regular files can be listed.");
  if (S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode))
    return QCoreApplication::translate("tintwise::TFileStream",
                                       "It is a device; only regular files can be listed.");
  if (S_ISSOCK(St.st_mode))
    return QCoreApplication::translate("tintwise::TFileStream",
                                       "It is a socket; only regular files can be listed.");
  return {};
}
} // namespace

TFileStream::TFileStream(const std::string& FileName) : FFileName(FileName) {
  static constexpr const char* CannotOpen =
      QT_TRANSLATE_NOOP("tintwise::TFileStream", "Cannot open file \"%1\". %2");
  const auto Refuse = [&](const QString& Reason) {
    return EFOpenError(ErrorText(QCoreApplication::translate("tintwise::TFileStream", CannotOpen)
                                     .arg(QString::fromLocal8Bit(FileName), Reason)));
  };
  // Looked at before opening, since opening a socket fails with a reason that says nothing;
  // and opened without waiting, since opening a named pipe waits for a writer. The open file
  // is looked at again: the name may have changed hands in between.
  struct stat St {};
  if (::stat(FileName.c_str(), &St) == 0 && !NotAFile(St).isEmpty())
    throw Refuse(NotAFile(St));
  FHandle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (FHandle < 0)
    throw EFOpenError(FileError(CannotOpen, FileName, errno));
  if (::fstat(FHandle, &St) != 0 || !S_ISREG(St.st_mode)) {
    const int Error = errno;
    ::close(FHandle);
    if (S_ISDIR(St.st_mode))
      throw EFOpenError(FileError(CannotOpen, FileName, EISDIR));
    if (!NotAFile(St).isEmpty())
      throw Refuse(NotAFile(St));
    throw EFOpenError(FileError(CannotOpen, FileName, Error));
  }
  // A regular file's reads never wait anyway; blocking reads are the plain case.
  ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
  FSize = St.st_size;
  FDevice = St.st_dev;
  FInode = St.st_ino;
  FBuffer = std::make_unique<std::uint8_t[]>(BufferSize);
  FNext = FEnd = FBuffer.get();
}

bool TFileStream::Replaced() const noexcept {
  struct stat St {};
  return ::stat(FFileName.c_str(), &St) == 0 && (static_cast<std::uint64_t>(St.st_dev) != FDevice ||
                                                 static_cast<std::uint64_t>(St.st_ino) != FInode);
}

TFileStream::~TFileStream() {
  if (FHandle >= 0)
    ::close(FHandle);
}

std::size_t TFileStream::Fill() {
  const std::size_t N = ReadAfterBuffer(FBuffer.get(), BufferSize);
  FEnd = FBuffer.get() + N;
  return N;
}

std::size_t TFileStream::Direct(std::uint8_t* Out, std::size_t Count) {
  const std::size_t N = ReadAfterBuffer(Out, Count);
  FBufferStart += static_cast<std::int64_t>(N);
  return N;
}

std::size_t TFileStream::ReadAfterBuffer(void* Out, std::size_t Count) {
  if (OnFill)
    OnFill();
  FBufferStart += FEnd - FBuffer.get();
  FNext = FEnd = FBuffer.get();
  for (;;) {
    const ssize_t N = ::read(FHandle, Out, Count);
    if (N >= 0) {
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
    if (FNext == FEnd && !FEof && Count - Done >= BufferSize) {
      // As much as a buffer-full and more goes straight to the caller, without a copy.
      const std::size_t N = Direct(Out + Done, Count - Done);
      if (N == 0)
        break;
      Done += N;
      continue;
    }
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
  struct stat St {};
  if (::fstat(FHandle, &St) == 0)
    FSize = St.st_size; // written to since it was opened, maybe
}

std::int64_t TFileStream::Position() const noexcept {
  return FBufferStart + (FNext - FBuffer.get());
}

} // namespace tintwise
