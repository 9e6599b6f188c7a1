// The bytes of a WARC file as one decompressed stream: the file read from memory or a file
// descriptor, gzip members inflated one after another (libdeflate in one go for members
// that fit, zlib streaming otherwise), and a window over the stream that the record reader
// fills and consumes. Member starts and ends are kept for the bytes in the window, so that
// a record knows the member it starts in and where that member ends.
#pragma once

#include <qzwarc/qzWarcReader.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct z_stream_s;
struct libdeflate_decompressor;

namespace qzwarc::detail {

inline constexpr std::uint64_t NoEnd = std::numeric_limits<std::uint64_t>::max();

// Makes the bytes of a resized buffer without zeroing them: a buffer of 1 MiB that a small
// file barely touches then costs the pages it uses, not a megabyte of writes and faults.
template <class T>
struct TUninitialized : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUninitialized<U>;
  };
  template <class U>
  void construct(U* P) noexcept {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... TArgs>
  void construct(U* P, TArgs&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<TArgs>(Args)...);
  }
};
// A byte buffer whose growth leaves the new bytes as they come.
using TBuffer = std::vector<std::uint8_t, TUninitialized<std::uint8_t>>;

// The compressed (or plain) bytes: a span in memory, or a file descriptor read through a
// buffer. Only memory and seekable files can go back (to resync after a corrupt member).
class TInput {
public:
  ~TInput();
  void OpenMemory(std::span<const std::uint8_t> Data);
  // At is the file offset to read from; by default, where the descriptor stands.
  void OpenFd(int Fd, bool Own, std::size_t BufferSize, std::uint64_t At = NoEnd);
  void Close();

  std::span<const std::uint8_t> Peek() const noexcept { return {FData + FBegin, FEnd - FBegin}; }
  void Consume(std::size_t N) noexcept { FBegin += N; }
  // The file offset of Peek().data().
  std::uint64_t Offset() const noexcept { return FDataOffset + FBegin; }
  // Reads more until Peek() holds Want bytes, the buffer is full or the file ends; true when
  // Peek() grew. Memory never grows.
  bool More(std::size_t Want);
  // Reads straight into Out, past what is buffered (plain files); 0 at the end.
  std::size_t ReadInto(std::uint8_t* Out, std::size_t Size);
  bool Seek(std::uint64_t Offset);
  bool AtEnd() const noexcept { return FBegin == FEnd && (FMemory || FEof); }
  bool IsMemory() const noexcept { return FMemory; }
  bool CanSeek() const noexcept { return FMemory || FSeekable; }
  // The file offset reading started at.
  std::uint64_t Base() const noexcept { return FBase; }
  // The descriptor, or the whole span in memory: a second reader opens the same bytes.
  int Fd() const noexcept { return FFd; }
  std::span<const std::uint8_t> Memory() const noexcept { return {FData, FMemory ? FEnd : 0}; }
  std::size_t Capacity() const noexcept { return FBuffer.capacity(); }
  const std::string& ReadError() const noexcept { return FReadError; }

private:
  std::size_t Read(std::uint8_t* Out, std::size_t Size);

  const std::uint8_t* FData = nullptr;
  std::size_t FBegin = 0, FEnd = 0;
  std::uint64_t FDataOffset = 0; // file offset of FData[0]
  std::uint64_t FBase = 0;
  bool FMemory = true, FEof = true, FOwn = false, FSeekable = false;
  int FFd = -1;
  std::uint64_t FReadOffset = 0; // next pread offset
  TBuffer FBuffer;
  std::string FReadError;
};

// Consumes Input up to the next gzip member header (magic, deflate, no reserved flag), or
// up to the next Needle; false (all consumed) when there is none.
bool SkipToMagic(TInput& Input);
bool SkipTo(TInput& Input, std::string_view Needle);

class TStream {
public:
  // How the stream stands when it has nothing more to give.
  enum class TState : std::uint8_t { Running, End, Broken, Truncated };

  TStream();
  ~TStream();
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Starts over on Input, which is already open; Errors receives what the stream itself
  // finds (bytes between gzip members, read errors). An uncompressed stream counts its
  // positions from StartPos, the offset of Input's position from the start of the file.
  void Start(TInput& Input, const TWarcOptions& Options, std::vector<TWarcError>& Errors,
             std::uint64_t StartPos = 0);

  bool Compressed() const noexcept { return FCompressed; }
  const std::uint8_t* Begin() const noexcept { return FP; }
  std::size_t Avail() const noexcept { return static_cast<std::size_t>(FE - FP); }
  std::uint64_t Pos() const noexcept { return FPos; }
  void Consume(std::size_t N) noexcept {
    FP += N;
    FPos += N;
  }
  // Makes at least Min bytes available (Min at most the window's size) unless the stream
  // ends or breaks first; returns Avail().
  std::size_t Fill(std::size_t Min);
  std::size_t WindowSize() const noexcept { return FWindow.size(); }
  // Drops the bytes after the point where the stream broke or ended and goes on at the next
  // gzip member after the broken one; false when there is none.
  bool Recover();

  TState State() const noexcept { return FState; }
  // Why the stream broke or was cut, and the file offset of the member concerned.
  const std::string& Fault() const noexcept { return FFault; }
  std::uint64_t FaultOffset() const noexcept { return FFaultOffset; }

  // The member holding the stream byte at Pos (the last one starting at or before it).
  struct TMember {
    std::uint64_t Seq;
    std::uint64_t StreamStart, StreamEnd; // StreamEnd is NoEnd until the member has ended
    std::uint64_t FileOffset;
    bool Ended; // it ended as gzip members end, not cut by a fault
  };
  const TMember* MemberAt(std::uint64_t Pos) const noexcept;
  const TMember* MemberBySeq(std::uint64_t Seq) const noexcept;
  // Forgets members that end before Pos, except the one numbered Keep.
  void Prune(std::uint64_t Keep) noexcept;
  // The file offset a record starting at stream position Pos is known by.
  std::uint64_t FileOffsetAt(std::uint64_t Pos) const noexcept;

  std::size_t Capacity() const noexcept { return FWindow.capacity() + FWhole.capacity(); }

private:
  // Appends up to Size decompressed bytes at Out; 0 when the state changed instead.
  std::size_t Produce(std::uint8_t* Out, std::size_t Size);
  bool StartMember();
  std::size_t Inflate(std::uint8_t* Out, std::size_t Size);
  void Break(TState State, std::string Reason);

  enum class TMode : std::uint8_t { Plain, MemberStart, Zlib, Whole, Stopped };
  TInput* FInput = nullptr;
  std::vector<TWarcError>* FErrors = nullptr;
  bool FCompressed = false;
  TMode FMode = TMode::Stopped;
  TState FState = TState::End;
  std::string FFault;
  std::uint64_t FFaultOffset = 0;

  TBuffer FWindow;
  const std::uint8_t* FP = nullptr;
  const std::uint8_t* FE = nullptr;
  std::uint64_t FPos = 0;      // stream offset of FP
  std::uint64_t FProduced = 0; // stream offset of FE, plus what FWhole still holds
  TBuffer FWhole;
  std::size_t FWholeBegin = 0, FWholeEnd = 0;
  std::size_t FWholeLimit = 0;
  std::deque<TMember> FMembers;
  std::uint64_t FNextSeq = 0;

  z_stream_s* FZ = nullptr;
  libdeflate_decompressor* FDeflate = nullptr;
};

} // namespace qzwarc::detail
