#include "Input.h"

#include "Output.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tintcat {

TBlockSource::TBlockSource(int Fd, TOutput& Output, const qzhtml::TAbstractHtmlParser& Parser)
    : FFd(Fd), FOutput(Output), FParser(Parser),
      FBuffer(std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize)) {
  struct stat St;
  if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode))
    FStart = ::lseek(Fd, 0, SEEK_CUR);
}

TBlockSource::TBlockSource(qzhtml::TOnReadBlock Payload, TOutput& Output,
                           const qzhtml::TAbstractHtmlParser& Parser)
    : FPayload(Payload), FOutput(Output), FParser(Parser) {}

std::span<const std::uint8_t> TBlockSource::ReadBlock() {
  if (FEnded)
    return {};
  if (!FOutput.Empty())
    FOutput.Flush();
  if (FStarted && !FHead.empty())
    FHead = {}; // handed over the last time, decoded or not
  std::span<const std::uint8_t> Block = FStarted ? ReadRaw() : ReadFirst();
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

// The next block as it comes, from the file into the buffer or from the payload as it is.
std::span<const std::uint8_t> TBlockSource::ReadRaw() {
  if (!FPayload)
    return {FBuffer.get(), Read(FBuffer.get(), BlockSize)};
  if (FInputEnded)
    return {};
  const std::span<const std::uint8_t> Block = FPayload();
  FInputEnded = Block.empty();
  return Block;
}

// The first block, looked at for a UTF-16 byte order mark, which starts the decoder and is
// dropped. A pipe may hand over the mark's first byte alone: such a byte waits for more.
std::span<const std::uint8_t> TBlockSource::ReadFirst() {
  FStarted = true;
  std::span<const std::uint8_t> Bytes;
  if (!FPayload) {
    std::uint8_t* const Buffer = FBuffer.get();
    std::size_t Count = Read(Buffer, BlockSize);
    if (Count == 1 && (Buffer[0] == 0xFE || Buffer[0] == 0xFF))
      Count += Read(Buffer + 1, BlockSize - 1);
    Bytes = {Buffer, Count};
  } else {
    Bytes = ReadRaw();
    if (Bytes.size() == 1 && (Bytes[0] == 0xFE || Bytes[0] == 0xFF)) {
      FHead.assign(Bytes.begin(), Bytes.end()); // the payload's block goes with the next call
      const std::span<const std::uint8_t> More = ReadRaw();
      FHead.insert(FHead.end(), More.begin(), More.end());
      Bytes = FHead;
    }
  }
  const std::size_t Count = Bytes.size();
  if (Count >= 2 &&
      ((Bytes[0] == 0xFF && Bytes[1] == 0xFE) || (Bytes[0] == 0xFE && Bytes[1] == 0xFF))) {
    FBigEndian = Bytes[0] == 0xFE;
    FBom = true;
    FDecoder.emplace(FBigEndian ? "UTF-16BE" : "UTF-16LE");
    FFound = {FBigEndian ? qzhtml::TEncoding::Utf16BE : qzhtml::TEncoding::Utf16LE,
              FDecoder->Name(), 2, qzhtml::TDocumentEncoding::TSource::Bom};
    FDecoded.reserve(BlockSize / 2 * 3 + 8); // three bytes of UTF-8 for two of UTF-16 at most
    return Bytes.subspan(2);
  }
  if (FFindEncoding)
    return ReadHead(Bytes);
  return Bytes;
}

// The First bytes and as many more as it takes to find the encoding the head declares, all
// held in FHead; decoded when that is neither UTF-8 nor windows-1252. UTF-16 can only come
// from the transport label here (a meta naming it means UTF-8).
std::span<const std::uint8_t> TBlockSource::ReadHead(std::span<const std::uint8_t> First) {
  if (First.data() != FHead.data())
    FHead.assign(First.begin(), First.end());
  qzhtml::TDocumentEncoding Found = qzhtml::FindDocumentEncoding(FHead, FTransportLabel);
  while (!Found.Settled && !FInputEnded && FHead.size() < HeadLimit) {
    const std::span<const std::uint8_t> More = ReadRaw();
    FHead.insert(FHead.end(), More.begin(), More.end());
    Found = qzhtml::FindDocumentEncoding(FHead, FTransportLabel);
  }
  if (Found.Encoding == qzhtml::TEncoding::Other || Found.Encoding == qzhtml::TEncoding::Utf16LE ||
      Found.Encoding == qzhtml::TEncoding::Utf16BE) {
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
    Bytes = ReadRaw();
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
