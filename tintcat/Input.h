// Input.h: the block source that hands a file to the reporter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include <qzhtml/qzAbstractHtmlParser.h>
#include <qzhtml/qzBoundMethod.h>
#include <qzhtml/qzEncoding.h>
#include <qzhtml/qzLineCounter.h>

namespace tintcat {

class TOutput;

// The input in read() blocks of 256 KiB through one reused buffer, each handed to the
// reporter whole. read() rather than mmap: one path for files, pipes and terminals alike,
// memory bounded whatever the size of the file, no SIGBUS when a file shrinks under us, and
// the copy costs little next to parsing a block that stays in cache. A zero byte ends the
// input for good (but in the HTML5 reading, which reads it as U+FFFD), and so does a read
// error; both are kept for the caller to report.
//
// An input that starts with a UTF-16 byte order mark is handed over as UTF-8 without the
// mark, each block decoded into a second reused buffer; offsets, lines, columns and the zero
// byte (U+0000) are then those of the UTF-8. In the HTML5 reading, so is an input whose
// head declares an encoding other than UTF-8 and windows-1252 (qzhtml::FindDocumentEncoding
// over the head up to its first text, at most HeadLimit bytes, read before anything is
// handed over). Any other input goes as it is read.
class TBlockSource {
public:
  static constexpr std::size_t BlockSize = 256 * 1024;
  // The most of a head read to find a meta element that declares the encoding: past the
  // first 1,024 bytes a browser takes one as late as the head goes, but a head of megabytes
  // of scripts is rare, and everything read is held until it is decided.
  static constexpr std::size_t HeadLimit = 4 * 1024 * 1024;

  // Output is flushed before each read, so that what is listed so far goes out before we
  // may block on slow input. Parser is the one the blocks go to: where it stands says what
  // the line counter must keep.
  TBlockSource(int Fd, TOutput& Output, const qzhtml::TAbstractHtmlParser& Parser);
  // Blocks from Payload, which gives an empty block at its end.
  TBlockSource(qzhtml::TOnReadBlock Payload, TOutput& Output,
               const qzhtml::TAbstractHtmlParser& Parser);

  // The next block, valid until the next call; empty at the end.
  std::span<const std::uint8_t> ReadBlock();

  // Lines and columns of the bytes handed out so far, with Positions. The counter then
  // keeps the place of the element the parser stands in and the line ends of the current
  // block: every element is located, and none is asked for before the block it ends in.
  qzhtml::TLineCounter& Lines() noexcept { return FLines; }
  void SetPositions(bool Positions) noexcept { FPositions = Positions; }
  // Whether the head is looked at for a declared encoding (the HTML5 reading).
  void SetFindEncoding(bool Find) noexcept { FFindEncoding = Find; }
  // The encoding label the input came with, such as an HTTP charset: it is taken before a
  // meta element, as a browser takes it. It must outlive the source.
  void SetTransportLabel(std::string_view Label) noexcept { FTransportLabel = Label; }
  // Whether zero bytes go to the parser, which in the HTML5 reading reads each as U+FFFD
  // and goes on, instead of ending the input here.
  void SetPassZeros(bool Pass) noexcept { FPassZeros = Pass; }

  bool StoppedAtZero() const noexcept { return FStoppedAtZero; }
  std::uint64_t ZeroOffset() const noexcept { return FZeroOffset; }
  // The line and column of the zero byte. Without Positions, a regular file's lines are
  // counted only now, by reading it again up to the zero byte, since a zero byte is rare
  // and counting as we go costs a pass over every block; other input, and UTF-16 input
  // whose UTF-8 the file does not hold, is counted as it comes.
  qzhtml::TLineCounter::TPlace ZeroPlace();
  int ReadError() const noexcept { return FReadError; }
  // Whether the input is UTF-16 by its byte order mark, and which: known once the first
  // block has been handed over.
  bool Utf16() const noexcept { return FDecoder.has_value() && FBom; }
  bool BigEndian() const noexcept { return FBigEndian; }
  // The encoding the input was decoded from to UTF-8, with where it was found, once the
  // first block has been handed over; nullptr when it goes as it is read.
  const qzhtml::TDocumentEncoding* Transcoded() const noexcept {
    return FDecoder ? &FFound : nullptr;
  }

private:
  std::size_t Read(std::uint8_t* Into, std::size_t Size);
  std::span<const std::uint8_t> ReadRaw();
  std::span<const std::uint8_t> ReadFirst();
  std::span<const std::uint8_t> ReadHead(std::span<const std::uint8_t> First);
  std::span<const std::uint8_t> Decode(std::span<const std::uint8_t> Bytes);

  int FFd = -1;
  qzhtml::TOnReadBlock FPayload; // the blocks' source when there is no FFd
  TOutput& FOutput;
  const qzhtml::TAbstractHtmlParser& FParser;
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::uint64_t FConsumed = 0;
  off_t FStart = -1; // where a regular file was when we began, or -1 for other input
  std::uint64_t FZeroOffset = 0;
  int FReadError = 0;
  qzhtml::TLineCounter FLines;
  bool FPositions = false;
  bool FEnded = false;
  bool FInputEnded = false; // read() gave its end or an error: not asked again
  bool FStarted = false;    // the first bytes have been looked at for a byte order mark
  bool FStoppedAtZero = false;
  bool FBigEndian = false;
  bool FBom = false;               // the input starts with a UTF-16 byte order mark
  bool FFindEncoding = false;      // the head is looked at for a declared encoding
  bool FPassZeros = false;         // zero bytes go to the parser
  std::vector<std::uint8_t> FHead; // the head, while it is looked at
  std::string_view FTransportLabel;
  qzhtml::TDocumentEncoding FFound{};
  std::optional<qzhtml::TDecoder> FDecoder; // for input in another encoding than UTF-8
  std::string FDecoded;                     // its UTF-8, a block at a time
};

} // namespace tintcat
