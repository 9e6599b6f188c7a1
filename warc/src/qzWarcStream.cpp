/*
 * Turns a WARC file, plain or made of gzip members, into one run of decompressed bytes while
 * recording where its members lie in the file. TInput offers raw bytes, from memory or a
 * descriptor, to be peeked at, consumed and refilled; TStream pulls from it as a state machine,
 * where Fill loops over Produce to start members, inflate them or copy plain bytes. Start must
 * come before Fill. When the stream stops, its state says whether it ended, was truncated or
 * broke, and Recover can resume after a broken member. The member list ties positions in the
 * decompressed stream to file offsets.
 */
#include "qzWarcStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

#ifdef QZWARC_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace qzwarc::detail {

namespace {

bool IsGzipMagic(const std::uint8_t* P) noexcept {
  // Method 8 (deflate) and no reserved flag bits: a random 1F 8B is rarely followed by both.
  return P[0] == 0x1F && P[1] == 0x8B && P[2] == 8 && (P[3] & 0xE0) == 0;
}

} // namespace

// Leaves the input standing on the next member header and returns true, or drains the input and
// returns false. A tail shorter than the 4 bytes tested counts as no header.
bool SkipToMagic(TInput& Input) {
  for (;;) {
    const auto In = Input.Peek();
    std::size_t I = 0;
    while (I + 4 <= In.size() && !IsGzipMagic(In.data() + I))
      ++I;
    if (I + 4 <= In.size()) {
      Input.Consume(I);
      return true;
    }
    // Up to 3 bytes may be the start of a member that the next read completes.
    const std::size_t Keep = std::min<std::size_t>(3, In.size());
    Input.Consume(In.size() - Keep);
    if (!Input.More(4)) {
      Input.Consume(Input.Peek().size());
      return false;
    }
  }
}

// Needle must not be empty and has to fit in the input buffer. On a hit the input stands on the
// needle's first byte, not behind it.
bool SkipTo(TInput& Input, std::string_view Needle) {
  for (;;) {
    const auto In = Input.Peek();
    if (const void* Hit = memmem(In.data(), In.size(), Needle.data(), Needle.size())) {
      Input.Consume(static_cast<std::size_t>(static_cast<const std::uint8_t*>(Hit) - In.data()));
      return true;
    }
    // A match may straddle two reads, so all but one byte of a needle's length is kept: 4 bytes
    // for a 5-byte needle. A full needle's length would already have matched.
    const std::size_t Keep = std::min(Needle.size() - 1, In.size());
    Input.Consume(In.size() - Keep);
    if (!Input.More(Needle.size())) {
      Input.Consume(Input.Peek().size());
      return false;
    }
  }
}

// --- TInput ---------------------------------------------------------------------------------

TInput::~TInput() {
  Close();
}

void TInput::Close() {
  if (FOwn && FFd >= 0)
    ::close(FFd);
  FFd = -1;
  FOwn = false;
}

// Data is borrowed, not copied, so it must outlive its use here. Setting FEof makes More and
// ReadInto treat the span as all there is.
void TInput::OpenMemory(std::span<const std::uint8_t> Data) {
  Close();
  FMemory = true;
  FEof = true;
  FData = Data.data();
  FBegin = 0;
  FEnd = Data.size();
  FDataOffset = FBase = 0;
  FReadError.clear();
}

void TInput::OpenFd(int Fd, bool Own, std::size_t BufferSize, std::uint64_t At) {
  Close();
  FMemory = false;
  FEof = false;
  FFd = Fd;
  FOwn = Own;
  FBuffer.resize(BufferSize);
  FData = FBuffer.data();
  FBegin = FEnd = 0;
  // The lseek also serves as the test for a pipe, where it fails. A pipe ignores At and counts
  // offsets from 0; a seekable file starts at At, or at the descriptor's current position when At
  // is NoEnd.
  const off_t Here = ::lseek(Fd, 0, SEEK_CUR);
  FSeekable = Here >= 0;
  FReadOffset = !FSeekable ? 0 : At != NoEnd ? At : static_cast<std::uint64_t>(Here);
  FDataOffset = FBase = FReadOffset;
  FReadError.clear();
}

std::size_t TInput::Read(std::uint8_t* Out, std::size_t Size) {
  for (;;) {
    // pread leaves the descriptor's own position alone, so FReadOffset is what tracks progress.
    const ssize_t N = FSeekable ? ::pread(FFd, Out, Size, static_cast<off_t>(FReadOffset))
                                : ::read(FFd, Out, Size);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0) {
      // An error also sets FEof, which stops further reads; callers tell it from a real end by a
      // non-empty FReadError.
      FReadError = std::strerror(errno);
      FEof = true;
      return 0;
    }
    if (N == 0)
      FEof = true;
    FReadOffset += static_cast<std::uint64_t>(N);
    return static_cast<std::size_t>(N);
  }
}

// Returns true only if bytes were added. False can therefore also mean that Want bytes were
// already buffered, not just that the input ended. Spans taken from Peek earlier may be stale
// afterwards, since the unread bytes can move.
bool TInput::More(std::size_t Want) {
  if (FMemory || FEof)
    return false;
  const std::size_t Had = FEnd - FBegin;
  // Unread bytes move to the front only when the tail is full or more are wanted. FDataOffset
  // grows by what is dropped, so FDataOffset + FBegin still names the same file byte.
  if (FBegin > 0 && (FEnd == FBuffer.size() || Had < Want)) {
    std::memmove(FBuffer.data(), FBuffer.data() + FBegin, Had);
    FDataOffset += FBegin;
    FEnd = Had;
    FBegin = 0;
  }
  Want = std::min(Want, FBuffer.size());
  while (FEnd - FBegin < Want && FEnd < FBuffer.size() && !FEof)
    FEnd += Read(FBuffer.data() + FEnd, FBuffer.size() - FEnd);
  return FEnd - FBegin > Had;
}

// Buffered bytes go out first, even if fewer than Size; once they are gone, reads go straight into
// Out and skip the buffer. Zero means end or error.
std::size_t TInput::ReadInto(std::uint8_t* Out, std::size_t Size) {
  const std::size_t Buffered = std::min(Size, FEnd - FBegin);
  if (Buffered > 0) {
    std::memcpy(Out, FData + FBegin, Buffered);
    FBegin += Buffered;
    return Buffered;
  }
  if (FMemory || FEof)
    return 0;
  const std::size_t N = Read(Out, Size);
  FDataOffset += N; // nothing is buffered: the buffer starts where the next read does
  return N;
}

bool TInput::Seek(std::uint64_t Offset) {
  // Consumed bytes still in the buffer can be reached again, so a short step back works even on a
  // pipe.
  if (Offset >= FDataOffset && Offset - FDataOffset <= FEnd) {
    FBegin = static_cast<std::size_t>(Offset - FDataOffset);
    return true;
  }
  if (FMemory || !FSeekable)
    return false;
  FDataOffset = FReadOffset = Offset;
  FBegin = FEnd = 0;
  FEof = false;
  return true;
}

// --- TStream --------------------------------------------------------------------------------

TStream::TStream() : FZ(new z_stream{}) {
  // Adding 16 to the window bits makes zlib accept gzip framing only and check each member's
  // trailer. A failure leaves FZ null, which StartMember reports once a member needs zlib.
  if (inflateInit2(FZ, 16 + MAX_WBITS) != Z_OK) {
    delete FZ;
    FZ = nullptr;
  }
#ifdef QZWARC_HAVE_LIBDEFLATE
  FDeflate = libdeflate_alloc_decompressor();
#endif
}

TStream::~TStream() {
  if (FZ) {
    inflateEnd(FZ);
    delete FZ;
  }
#ifdef QZWARC_HAVE_LIBDEFLATE
  if (FDeflate)
    libdeflate_free_decompressor(FDeflate);
#endif
}

// For plain input StartPos must be the file offset of the first byte, because FileOffsetAt returns
// plain positions unchanged. FNextSeq is not reset, so sequence numbers are not reused when a
// stream is started again.
void TStream::Start(TInput& Input, const TWarcOptions& Options, std::vector<TWarcError>& Errors,
                    std::uint64_t StartPos) {
  FInput = &Input;
  FErrors = &Errors;
  FWindow.resize(Options.BlockSize);
  FP = FE = FWindow.data();
  FPos = FProduced = StartPos;
  FMembers.clear();
  FFault.clear();
  FFaultOffset = 0;
  FState = TState::Running;
  FWholeBegin = FWholeEnd = 0;
  FWholeLimit = FDeflate ? Options.WholeMemberLimit : 0;
  if (FWholeLimit > 0)
    FWhole.resize(FWholeLimit);
  Input.More(4);
  const auto Head = Input.Peek();
  // Looser than IsGzipMagic on purpose of the mode choice: a file opening with 1F 8B but a bad
  // method byte is read as compressed, and StartMember then reports the skipped bytes.
  FCompressed = Head.size() >= 2 && Head[0] == 0x1F && Head[1] == 0x8B;
  FMode = FCompressed ? TMode::MemberStart : TMode::Plain;
  // Plain input is treated as one member with an open end, so code using FMembers.back() works in
  // both modes.
  if (!FCompressed)
    FMembers.push_back({FNextSeq++, StartPos, NoEnd, 0, false});
}

void TStream::Break(TState State, std::string Reason) {
  FState = State;
  FFault = std::move(Reason);
  FMode = TMode::Stopped;
  // The min keeps an end already known and closes an open one (NoEnd) at the bytes produced so
  // far.
  if (!FMembers.empty())
    FMembers.back().StreamEnd = std::min(FMembers.back().StreamEnd, FProduced);
}

// Makes at least Min bytes available from FP, capped at the window size, and returns how many
// there are; fewer than that means the stream stopped. Pointers into the earlier bytes are invalid
// after a refill.
std::size_t TStream::Fill(std::size_t Min) {
  Min = std::min(Min, FWindow.size());
  if (Avail() >= Min)
    return Avail();
  const std::size_t Have = Avail();
  // The remainder may lie in FWhole or in the caller's memory rather than in the window. It fits
  // at the front because Have < Min <= window size.
  if (FP != FWindow.data())
    std::memmove(FWindow.data(), FP, Have);
  FP = FWindow.data();
  FE = FP + Have;
  while (Avail() < Min && FMode != TMode::Stopped) {
    // With nothing left in the window, a member inflated whole or a file in memory is
    // read where it lies.
    if (FP == FE && FMode == TMode::Whole) {
      FP = FWhole.data() + FWholeBegin;
      FE = FWhole.data() + FWholeEnd;
      FProduced += FWholeEnd - FWholeBegin;
      FWholeBegin = FWholeEnd = 0;
      FMode = TMode::MemberStart;
      continue;
    }
    if (FP == FE && FMode == TMode::Plain && FInput->IsMemory()) {
      const auto Rest = FInput->Peek();
      FInput->Consume(Rest.size());
      FP = Rest.data();
      FE = FP + Rest.size();
      FProduced += Rest.size();
      // The state becomes End while these bytes are still unread, so a reader has to use up what
      // is available before acting on the state.
      FMode = TMode::Stopped;
      FState = TState::End;
      FMembers.back().StreamEnd = FProduced;
      break;
    }
    const std::size_t Room = static_cast<std::size_t>(FWindow.data() + FWindow.size() - FE);
    std::uint8_t* Out = FWindow.data() + (FE - FWindow.data());
    const std::size_t N = Produce(Out, Room);
    FE += N;
    FProduced += N;
  }
  return Avail();
}

// May return 0 without being finished, for instance after starting a member or finding an empty
// one; Fill loops until the mode is Stopped.
std::size_t TStream::Produce(std::uint8_t* Out, std::size_t Size) {
  switch (FMode) {
  case TMode::Plain: {
    const std::size_t N = FInput->ReadInto(Out, Size);
    if (N == 0) {
      FMembers.back().StreamEnd = FProduced;
      if (!FInput->ReadError().empty())
        Break(TState::Truncated, "read error: " + FInput->ReadError());
      else
        FState = TState::End, FMode = TMode::Stopped;
    }
    return N;
  }
  case TMode::MemberStart:
    StartMember();
    return 0;
  case TMode::Zlib:
    return Inflate(Out, Size);
  case TMode::Whole: {
    const std::size_t N = std::min(Size, FWholeEnd - FWholeBegin);
    std::memcpy(Out, FWhole.data() + FWholeBegin, N);
    FWholeBegin += N;
    if (FWholeBegin == FWholeEnd)
      FMode = TMode::MemberStart;
    return N;
  }
  case TMode::Stopped:
    break;
  }
  return 0;
}

bool TStream::StartMember() {
  FInput->More(4);
  auto In = FInput->Peek();
  if (In.empty()) {
    if (!FInput->ReadError().empty()) {
      FFaultOffset = FInput->Offset();
      Break(TState::Truncated, "read error: " + FInput->ReadError());
    } else {
      FState = TState::End;
      FMode = TMode::Stopped;
    }
    return false;
  }
  if (In.size() < 4 || !IsGzipMagic(In.data())) {
    // Bytes that start no member: skip to the next member, saying how many were skipped.
    const std::uint64_t From = FInput->Offset();
    // From is taken before this step so that the first byte is counted too: junk at 100 to 104
    // with a header at 105 gives 105 - 100 = 5 bytes skipped. The mode stays MemberStart, so the
    // next call opens the member found or sees the end.
    FInput->Consume(1);
    SkipToMagic(*FInput);
    const std::uint64_t Skipped = FInput->Offset() - From;
    FErrors->push_back(
        {From, std::to_string(Skipped) + " bytes that start no gzip member skipped"});
    return false;
  }
  const std::uint64_t Offset = FInput->Offset();
  FMembers.push_back({FNextSeq++, FProduced, NoEnd, Offset, false});
#ifdef QZWARC_HAVE_LIBDEFLATE
  // A member with a header checksum (FHCRC) goes to zlib, which checks it; libdeflate
  // skips it, and the two readings of one file must agree.
  if (FWholeLimit > 0 && (In[3] & 0x02) == 0) {
    // A member that fits the buffer is inflated in one go; one that does not (or is
    // faulty) falls back to zlib, which streams it and says exactly what is wrong.
    if (!FInput->IsMemory() && FInput->Peek().size() < FInput->Capacity() / 2)
      FInput->More(FInput->Capacity());
    In = FInput->Peek();
    std::size_t InUsed = 0, OutUsed = 0;
    const auto Result = libdeflate_gzip_decompress_ex(FDeflate, In.data(), In.size(), FWhole.data(),
                                                      FWhole.size(), &InUsed, &OutUsed);
    if (Result == LIBDEFLATE_SUCCESS) {
      // Only this member's bytes are consumed; the input may already hold the members after it. On
      // failure nothing is consumed, so zlib starts again from the same header.
      FInput->Consume(InUsed);
      FWholeBegin = 0;
      FWholeEnd = OutUsed;
      FMembers.back().StreamEnd = FProduced + OutUsed;
      FMembers.back().Ended = true;
      // An empty member has nothing to hand out, so the next one is looked for at once.
      FMode = OutUsed > 0 ? TMode::Whole : TMode::MemberStart;
      return true;
    }
  }
#endif
  if (!FZ) {
    FFaultOffset = Offset;
    Break(TState::Broken, "zlib could not start");
    return false;
  }
  inflateReset(FZ);
  FMode = TMode::Zlib;
  return true;
}

std::size_t TStream::Inflate(std::uint8_t* Out, std::size_t Size) {
  auto In = FInput->Peek();
  if (In.empty()) {
    FInput->More(FInput->Capacity());
    In = FInput->Peek();
  }
  FZ->next_in = const_cast<Bytef*>(In.data());
  // zlib counts in 32-bit uInt, so larger spans are passed in pieces of at most 1 GiB; the rest
  // waits for the next call.
  FZ->avail_in = static_cast<uInt>(std::min<std::size_t>(In.size(), 1u << 30));
  FZ->next_out = Out;
  FZ->avail_out = static_cast<uInt>(std::min<std::size_t>(Size, 1u << 30));
  const int Result = inflate(FZ, Z_NO_FLUSH);
  const std::size_t Used = static_cast<std::size_t>(FZ->next_in - In.data());
  const std::size_t Made = static_cast<std::size_t>(FZ->next_out - Out);
  FInput->Consume(Used);
  if (Result == Z_STREAM_END) {
    FMembers.back().StreamEnd = FProduced + Made;
    FMembers.back().Ended = true;
    FMode = TMode::MemberStart;
  } else if (Result == Z_BUF_ERROR || (Result == Z_OK && Made == 0 && Used == 0)) {
    if (FInput->Peek().empty() && !FInput->More(FInput->Capacity())) {
      FFaultOffset = FMembers.back().FileOffset;
      // Fill adds Made to FProduced only after this returns, but Break closes the member at
      // FProduced. The count is raised for that call and then put back, so the bytes are not
      // counted twice.
      FProduced += Made;
      Break(TState::Truncated, FInput->ReadError().empty() ? "the file ends inside a gzip member"
                                                           : "read error: " + FInput->ReadError());
      FProduced -= Made;
    }
  } else if (Result != Z_OK) {
    FFaultOffset = FMembers.back().FileOffset;
    FProduced += Made;
    Break(TState::Broken,
          std::string("corrupt gzip member (") + (FZ->msg ? FZ->msg : "zlib error") + ")");
    FProduced -= Made;
  }
  return Made;
}

// Returns true when reading can go on at a later member. Truncated and plain streams cannot be
// resumed.
bool TStream::Recover() {
  // What is left of the broken member in the window is dropped.
  FPos += Avail();
  FP = FE = FWindow.data();
  FWholeBegin = FWholeEnd = 0;
  if (!FCompressed || FState != TState::Broken)
    return false;
  // Searching from one byte past the faulty header avoids finding the same member again. If the
  // input cannot go back that far, the search goes on from where it stands.
  if (!FInput->Seek(FFaultOffset + 1))
    FInput->Consume(std::min<std::size_t>(1, FInput->Peek().size()));
  FState = TState::Running;
  FMode = TMode::MemberStart;
  FFault.clear();
  // Up to the next member quietly: the fault already reported covers the bytes skipped.
  if (SkipToMagic(*FInput))
    return true;
  FState = TState::End;
  FMode = TMode::Stopped;
  return false;
}

// Finds the last member starting at or before Pos. With starts 0, 100, 100, position 100 gives the
// third, so an empty member gives way to the one after it. Null means Pos lies before the first
// member still kept.
const TStream::TMember* TStream::MemberAt(std::uint64_t Pos) const noexcept {
  const TMember* Found = nullptr;
  for (const TMember& M : FMembers) {
    if (M.StreamStart > Pos)
      break;
    Found = &M;
  }
  return Found;
}

// Members are numbered in sequence and dropped only from the front, so the difference is the
// index: with 7 in front, 9 is at index 2. Testing for smaller numbers first keeps the unsigned
// subtraction from wrapping.
const TStream::TMember* TStream::MemberBySeq(std::uint64_t Seq) const noexcept {
  if (FMembers.empty() || Seq < FMembers.front().Seq ||
      Seq - FMembers.front().Seq >= FMembers.size())
    return nullptr;
  return &FMembers[static_cast<std::size_t>(Seq - FMembers.front().Seq)];
}

void TStream::Prune(std::uint64_t Keep) noexcept {
  // A member goes once its successor starts at or before FPos: with starts 0, 100, 250 and FPos
  // 120, only the first goes. Keep stops this earlier, and one member stays because other methods
  // use FMembers.back().
  while (FMembers.size() > 1 && FMembers.front().Seq != Keep && FMembers[1].StreamStart <= FPos)
    FMembers.pop_front();
}

// For compressed input this is where the member holding Pos starts in the file, not the offset of
// the byte itself.
std::uint64_t TStream::FileOffsetAt(std::uint64_t Pos) const noexcept {
  if (!FCompressed)
    return Pos;
  const TMember* M = MemberAt(Pos);
  return M ? M->FileOffset : 0;
}

} // namespace qzwarc::detail
