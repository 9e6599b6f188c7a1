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
  if (FStarted && !FHead.empty())
    FHead = {}; // handed over the last time, decoded or not
  std::span<const std::uint8_t> Block =
      FStarted ? std::span<const std::uint8_t>(FBuffer.get(), Read(FBuffer.get(), BlockSize))
               : ReadFirst();
  if (FDecoder)
    Block = Decode(Block);
  if (Block.empty()) {
    FEnded = true;
    return {};
  }
  // The reporter would stop at the zero too, but could not say where it was.
  const void* Zero = FPassZeros ? nullptr : std::memchr(Block.data(), 0, Block.size());
  if (Zero != nullptr) {
    Block = Block.first(
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(Zero) - Block.data()));
    FStoppedAtZero = true;
    FZeroOffset = FConsumed + Block.size();
    FEnded = true;
  }
  FConsumed += Block.size();
  if (FPositions) {
    FLines.Forget(FParser.ElementStart());
    FLines.Feed(Block);
  } else if (FStart < 0 || FDecoder) {
    // The file's own bytes are not the UTF-8 of UTF-16 input, so ZeroPlace cannot reread.
    FLines.Skip(Block);
  }
  return Block;
}

// One read(), again when a signal cuts it short; 0 at the end of the input or on an error,
// after which there is no other read: a terminal would otherwise wait for a second end.
std::size_t TBlockSource::Read(std::uint8_t* Into, std::size_t Size) {
  if (FInputEnded)
    return 0;
  ssize_t N;
  do {
    N = ::read(FFd, Into, Size);
  } while (N < 0 && errno == EINTR);
  if (N <= 0) {
    if (N < 0)
      FReadError = errno;
    FInputEnded = true;
    return 0;
  }
  return static_cast<std::size_t>(N);
}

// The first block, looked at for a UTF-16 byte order mark, which starts the decoder and is
// dropped. A pipe may hand over the mark's first byte alone: such a byte waits for more.
std::span<const std::uint8_t> TBlockSource::ReadFirst() {
  FStarted = true;
  std::uint8_t* const Bytes = FBuffer.get();
  std::size_t Count = Read(Bytes, BlockSize);
  if (Count == 1 && (Bytes[0] == 0xFE || Bytes[0] == 0xFF))
    Count += Read(Bytes + 1, BlockSize - 1);
  if (Count >= 2 &&
      ((Bytes[0] == 0xFF && Bytes[1] == 0xFE) || (Bytes[0] == 0xFE && Bytes[1] == 0xFF))) {
    FBigEndian = Bytes[0] == 0xFE;
    FBom = true;
    FDecoder.emplace(FBigEndian ? "UTF-16BE" : "UTF-16LE");
    FFound = {FBigEndian ? qzhtml::TEncoding::Utf16BE : qzhtml::TEncoding::Utf16LE,
              FDecoder->Name(), 2, qzhtml::TDocumentEncoding::TSource::Bom};
    FDecoded.reserve(BlockSize / 2 * 3 + 8); // three bytes of UTF-8 for two of UTF-16 at most
    return {Bytes + 2, Count - 2};
  }
  if (FFindEncoding)
    return ReadHead(Count);
  return {Bytes, Count};
}

// The first Count bytes in the buffer and as many more as it takes to find the encoding the
// head declares, all held in FHead; decoded when that is neither UTF-8 nor windows-1252.
std::span<const std::uint8_t> TBlockSource::ReadHead(std::size_t Count) {
  FHead.assign(FBuffer.get(), FBuffer.get() + Count);
  qzhtml::TDocumentEncoding Found = qzhtml::FindDocumentEncoding(FHead);
  while (!Found.Settled && !FInputEnded && FHead.size() < HeadLimit) {
    const std::size_t More = Read(FBuffer.get(), BlockSize);
    FHead.insert(FHead.end(), FBuffer.get(), FBuffer.get() + More);
    Found = qzhtml::FindDocumentEncoding(FHead);
  }
  if (Found.Encoding == qzhtml::TEncoding::Other) {
    FFound = Found;
    FDecoder.emplace(Found.Name);
    FDecoded.reserve(FHead.size() * 3 + 8);
  }
  return FHead;
}

// Bytes, and as many blocks after them as it takes to give some UTF-8, decoded: a block of
// one byte, or of a lead surrogate alone, gives none yet, and the reporter takes an empty
// block for the end. Empty only at the end of the input.
std::span<const std::uint8_t> TBlockSource::Decode(std::span<const std::uint8_t> Bytes) {
  FDecoded.clear();
  while (true) {
    FDecoder->Decode(Bytes, FDecoded);
    if (!FDecoded.empty())
      break;
    if (FInputEnded) {
      FDecoder->Finish(FDecoded); // U+FFFD for a unit or a pair cut off by the end
      break;
    }
    Bytes = {FBuffer.get(), Read(FBuffer.get(), BlockSize)};
  }
  return {reinterpret_cast<const std::uint8_t*>(FDecoded.data()), FDecoded.size()};
}

qzhtml::TLineCounter::TPlace TBlockSource::ZeroPlace() {
  if (!FPositions && FStart >= 0 && !FDecoder) {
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
