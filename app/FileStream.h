// FileStream.h: the input file of a report run. Reads through a buffer of its own, which it
// hands out a buffer-full at a time, or byte by byte without a system call per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include <qzhtml/qzBoundMethod.h>

namespace tintwise {

// The file could not be opened for reading.
class EFOpenError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reading an open file failed.
class EReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TFileStream {
public:
  // Opens FileName (native bytes) for reading; throws EFOpenError, also for a directory and
  // for anything but a regular file: a named pipe, a device or a socket could keep a read
  // waiting for ever, and even opening a pipe waits for a writer.
  explicit TFileStream(const std::string& FileName);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // Reads up to Count bytes; returns how many, 0 at end of file. A buffer-full or more is
  // read straight into Buffer. Once it has returned 0 it
  // keeps returning 0 until the position is set again, even if the file grows meanwhile.
  std::size_t Read(void* Buffer, std::size_t Count);
  // One byte: true with B set, or false at end of file (latched like Read).
  bool ReadByte(std::uint8_t& B) {
    if (FNext < FEnd) {
      B = *FNext++;
      return true;
    }
    return Underflow(B);
  }
  // What is left in the buffer, or else the next buffer-full read from the file; valid
  // until the stream is used again. Empty at end of file, latched like Read.
  std::span<const std::uint8_t> ReadBlock();
  // Moves to byte Offset from the start and forgets the end of file; the size is read again.
  void SetPosition(std::int64_t Offset);
  std::int64_t Position() const noexcept;
  // The file's size when opened or when the position was last set.
  std::int64_t Size() const noexcept { return FSize; }
  const std::string& FileName() const noexcept { return FFileName; }
  // Whether the file's name now names another file than the one open, as after an editor
  // saved it by writing a new file and renaming it over the old one. False when the name
  // names nothing at the moment.
  bool Replaced() const noexcept;

  // Called before each refill of the buffer from the file, and before each read straight
  // into a caller's buffer, every 64 KiB or more read: where a long run can let its window
  // breathe without a test per byte.
  qzhtml::THandler OnFill;

private:
  static constexpr std::size_t BufferSize = 64 * 1024;

  bool Underflow(std::uint8_t& B);
  std::size_t Fill();
  // Reads up to Count bytes into Out, past the buffer, which is empty.
  std::size_t Direct(std::uint8_t* Out, std::size_t Count);
  // What both do first: OnFill, the buffer emptied; then one read of up to Count bytes into
  // Out, again after a signal, the end of the file noted. Throws EReadError on a failure.
  std::size_t ReadAfterBuffer(void* Out, std::size_t Count);

  std::string FFileName;
  int FHandle = -1;
  std::int64_t FSize = -1;
  std::uint64_t FDevice = 0; // with FInode, the file open
  std::uint64_t FInode = 0;
  std::int64_t FBufferStart = 0; // file offset of FBuffer[0]
  std::unique_ptr<std::uint8_t[]> FBuffer;
  const std::uint8_t* FNext = nullptr;
  const std::uint8_t* FEnd = nullptr;
  bool FEof = false;
};

} // namespace tintwise
