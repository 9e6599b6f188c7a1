#include <qzwarc/qzWarcReader.h>

#include "qzWarcStream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>

#ifdef QZWARC_HAVE_BROTLI
#include <brotli/decode.h>
#endif

namespace qzwarc {

namespace {

using detail::NoEnd;
using TBytes = std::span<const std::uint8_t>;

constexpr std::array<std::string_view, 8> TypeNames = {"warcinfo",   "response",    "resource",
                                                       "request",    "metadata",    "revisit",
                                                       "conversion", "continuation"};

char Lower(char C) noexcept {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
}

bool SameText(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (Lower(A[I]) != Lower(B[I]))
      return false;
  return true;
}

std::string_view Trim(std::string_view S) noexcept {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
    S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r'))
    S.remove_suffix(1);
  return S;
}

std::string LowerCopy(std::string_view S) {
  std::string Out(S);
  for (char& C : Out)
    C = Lower(C);
  return Out;
}

// The media type of a Content-Type value, lowercased, without parameters.
std::string MediaType(std::string_view ContentType) {
  return LowerCopy(Trim(ContentType.substr(0, ContentType.find(';'))));
}

// The charset parameter of a Content-Type value, unquoted; empty when there is none.
std::string CharsetOf(std::string_view ContentType) {
  std::size_t Semi = ContentType.find(';');
  while (Semi != std::string_view::npos) {
    std::string_view Param = ContentType.substr(Semi + 1);
    const std::size_t Next = Param.find(';');
    Param = Param.substr(0, Next);
    const std::size_t Eq = Param.find('=');
    if (Eq != std::string_view::npos && SameText(Trim(Param.substr(0, Eq)), "charset")) {
      std::string_view Value = Trim(Param.substr(Eq + 1));
      if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
        Value = Value.substr(1, Value.size() - 2);
      return std::string(Trim(Value));
    }
    Semi = Next == std::string_view::npos ? Next : Semi + 1 + Next;
  }
  return {};
}

// A payload without a type is taken for HTML when, after white space and a UTF-8 byte order
// mark, it opens with one of the tags browsers sniff as HTML, followed by a space or '>'.
bool LooksLikeHtml(TBytes Data) noexcept {
  std::size_t I = 0;
  if (Data.size() >= 3 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF)
    I = 3;
  while (I < Data.size() && (Data[I] == ' ' || Data[I] == '\t' || Data[I] == '\n' ||
                             Data[I] == '\r' || Data[I] == '\f'))
    ++I;
  static constexpr std::array<std::string_view, 19> Openings = {
      "<!doctype html", "<html", "<head",  "<script", "<iframe", "<h1",   "<div", "<font",
      "<table",         "<a",    "<style", "<title",  "<b",      "<body", "<br",  "<p",
      "<!--",           "<meta", "<link"};
  for (std::string_view Opening : Openings) {
    if (Data.size() - I <= Opening.size())
      continue;
    bool Match = true;
    for (std::size_t K = 0; K < Opening.size() && Match; ++K)
      Match = Lower(static_cast<char>(Data[I + K])) == Opening[K];
    const std::uint8_t After = Data[I + Opening.size()];
    if (Match && (After == ' ' || After == '>' || Opening == "<!--"))
      return true;
  }
  return false;
}

std::string Quote(std::string_view Line) {
  std::string Out = "'";
  for (char C : Line.substr(0, 40))
    Out += static_cast<unsigned char>(C) < 0x20 || static_cast<unsigned char>(C) >= 0x7F ? '?' : C;
  return Out + (Line.size() > 40 ? "...'" : "'");
}

const std::string* FindField(const std::vector<TWarcField>& Fields, std::string_view Name) {
  for (const TWarcField& F : Fields)
    if (SameText(F.Name, Name))
      return &F.Value;
  return nullptr;
}

} // namespace

std::string_view WarcTypeName(TWarcType Type) noexcept {
  const auto I = static_cast<std::size_t>(Type);
  return I < TypeNames.size() ? TypeNames[I] : "unknown";
}

const std::string* TWarcRecord::Field(std::string_view Name) const noexcept {
  return FindField(Headers, Name);
}

const std::string* TWarcRecord::HttpField(std::string_view Name) const noexcept {
  return FindField(HttpHeaders, Name);
}

struct TWarcReader::TImpl {
  enum class TCoding : std::uint8_t { None, Zlib, Brotli };
  enum class TChunk : std::uint8_t { Size, Data, DataEnd, Trailer, Done };
  enum class TLine : std::uint8_t { Line, TooLong, End };

  TWarcOptions Options;
  detail::TInput Input;
  detail::TStream Stream;
  std::vector<TWarcError> Errors;
  bool Opened = false;
  bool Resync = false;          // looking for the next record after a fault
  std::uint8_t PrevByte = '\n'; // the byte before the stream's position while resyncing
  bool CutReported = false;     // the file's cut end was reported with a record

  // A range of the file (SetRange), in record offsets.
  std::uint64_t RangeStart = 0, RangeStop = NoEnd;
  bool RangePending = false; // the first NextRecord finds the range's first record
  bool RangeDone = false;
  int Split = -1; // Splittable(): -1 not known yet

  // The current record.
  bool InRecord = false;
  std::uint64_t RecordOffset = 0;
  std::uint64_t ContentLength = 0;
  std::uint64_t BlockLeft = 0;
  bool PerMember = false; // it starts a gzip member, so that member's end ends it
  std::uint64_t MemberSeq = 0;
  bool BlockCut = false; // its block ended early, reported

  // Its payload.
  bool PayloadDone = true, Failed = false;
  bool Chunked = false;
  TChunk ChunkState = TChunk::Size;
  std::uint64_t ChunkLeft = 0;
  TCoding Coding = TCoding::None;
  std::string CodingName;
  bool DecoderEnded = false, DecoderFed = false, OutFull = false;
  TBytes DecodeIn;
  z_stream Z{};
  bool ZReady = false;
#ifdef QZWARC_HAVE_BROTLI
  BrotliDecoderState* Brotli = nullptr;
#endif
  detail::TBuffer Out;
  TBytes Pending;
  bool HasPending = false;
  std::string Line;

  explicit TImpl(TWarcOptions O) : Options(O) {
    Options.BlockSize = std::max<std::size_t>(Options.BlockSize, 4096);
    ZReady = inflateInit2(&Z, 15 + 32) == Z_OK;
  }
  ~TImpl() {
    if (ZReady)
      inflateEnd(&Z);
    DropBrotli();
  }

  void DropBrotli() {
#ifdef QZWARC_HAVE_BROTLI
    if (Brotli)
      BrotliDecoderDestroyInstance(Brotli);
    Brotli = nullptr;
#endif
  }

  void Start() {
    Errors.clear();
    Stream.Start(Input, Options, Errors);
    Out.resize(Options.BlockSize);
    Opened = true;
    Resync = false;
    CutReported = false;
    InRecord = false;
    PayloadDone = true;
    HasPending = false;
    RangeStart = 0;
    RangeStop = NoEnd;
    RangePending = RangeDone = false;
    Split = -1;
    if (!Stream.Compressed() && Stream.Fill(7) > 0 &&
        (Stream.Avail() < 7 || std::memcmp(Stream.Begin(), "WARC/1.", 7) != 0)) {
      Errors.push_back({0, "not a WARC file: no gzip magic and no \"WARC/1.\" at the start"});
      Resync = true;
    }
  }

  void Fault(std::string Reason) {
    Errors.push_back({RecordOffset, std::move(Reason)});
  }

  void StartResync() {
    Resync = true;
    PrevByte = '\n';
  }

  // --- ranges -------------------------------------------------------------------------------

  // A second reader of the same file from file offset At, to look ahead without moving.
  // It streams every member: it reads a header or a record, and fresh buffers cost more
  // than the bytes it inflates (a few ms a MiB where page faults are dear).
  std::unique_ptr<TWarcReader> ReaderAt(std::uint64_t At) {
    auto Other = std::make_unique<TWarcReader>(TWarcOptions{Options.BlockSize, 0});
    TImpl& O = *Other->FImpl;
    if (Input.IsMemory()) {
      const TBytes All = Input.Memory();
      O.Input.OpenMemory(
          All.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(At, All.size()))));
    } else {
      O.Input.OpenFd(Input.Fd(), false, Options.BlockSize, At);
    }
    O.Start();
    return Other;
  }

  // True when the whole reading would find a record at file offset At: a faultless header
  // there, the first thing in the gzip member that starts there (after blank lines).
  bool RecordStartsAt(std::uint64_t At) {
    const auto Other = ReaderAt(At);
    TImpl& O = *Other->FImpl;
    TWarcRecord R;
    return O.Stream.Compressed() == Stream.Compressed() && O.Errors.empty() && O.FindRecord() &&
           O.ReadHeader(R) && O.Errors.empty() && O.MemberSeq == 0;
  }

  bool Splittable() {
    if (Split < 0)
      Split = FindSplittable() ? 1 : 0;
    return Split == 1;
  }

  // Uncompressed records can be found anywhere by their "WARC/1." line; gzip ones by their
  // member's start, when the first member holds the first record and nothing more.
  bool FindSplittable() {
    if (!Input.CanSeek())
      return false;
    if (!Stream.Compressed())
      return true;
    const auto Other = ReaderAt(Input.Base());
    TImpl& O = *Other->FImpl;
    TWarcRecord R;
    if (!O.FindRecord() || !O.ReadHeader(R) || !O.PerMember)
      return false;
    O.StartPayload(R);
    O.FinishRecord();
    if (O.BlockCut || O.Resync)
      return false;
    // Only line ends may follow it in its member.
    for (;;) {
      const detail::TStream::TMember* M = O.Stream.MemberBySeq(O.MemberSeq);
      if (M && M->StreamEnd != NoEnd && O.Stream.Pos() >= M->StreamEnd)
        return M->Ended;
      const std::size_t N = O.Stream.Fill(1);
      M = O.Stream.MemberBySeq(O.MemberSeq);
      if (!M || (M->StreamEnd != NoEnd && O.Stream.Pos() >= M->StreamEnd))
        return M && M->Ended;
      if (N == 0 || (*O.Stream.Begin() != '\r' && *O.Stream.Begin() != '\n'))
        return false;
      O.Stream.Consume(1);
    }
  }

  // Moves to the range's first record, or ends the reading when it has none.
  void Sync() {
    RangePending = false;
    const bool Compressed = Stream.Compressed();
    // Gzip records are known by their members' file offsets, uncompressed ones by their
    // position in the stream, which starts where the reading began.
    const std::uint64_t Base = Input.Base();
    const std::uint64_t First = Compressed ? Base : 0;
    if (!Splittable()) {
      if (RangeStart <= First && First < RangeStop)
        RangeStop = NoEnd;
      else
        RangeDone = true;
      return;
    }
    if (RangeStart >= RangeStop) {
      RangeDone = true;
      return;
    }
    if (RangeStart <= First)
      return;
    Errors.clear(); // a fault at the file's start belongs to the first range
    const auto ToFile = [&](std::uint64_t Offset) {
      return Compressed ? Offset : Offset > NoEnd - Base ? NoEnd : Base + Offset;
    };
    const std::uint64_t End = ToFile(RangeStop);
    // Uncompressed, the byte before the range must end a line.
    std::uint64_t At = Compressed ? RangeStart : ToFile(RangeStart) - 1;
    while (Input.Seek(At) &&
           (Compressed ? detail::SkipToMagic(Input) : detail::SkipTo(Input, "\nWARC/1."))) {
      const std::uint64_t Found = Input.Offset() + (Compressed ? 0 : 1);
      if (Found >= End)
        break;
      if (RecordStartsAt(Found)) {
        Input.Seek(Found);
        Stream.Start(Input, Options, Errors, Compressed ? 0 : Found - Base);
        Resync = false;
        return;
      }
      At = Compressed ? Found + 1 : Found;
    }
    RangeDone = true;
  }

  // A record at or past the range's end was found at Offset: it, and what was read of it
  // or after it, is the next range's.
  void EndRange(std::uint64_t Offset) {
    RangeDone = true;
    InRecord = false;
    std::erase_if(Errors, [&](const TWarcError& E) { return E.Offset >= Offset; });
  }

  // --- the block ----------------------------------------------------------------------------

  // The next bytes of the block, at least Min of them when there are; empty at its end.
  // Where the block ends before its Content-Length, says why, once.
  TBytes BlockSpan(std::size_t Min = 1) {
    if (BlockLeft == 0)
      return {};
    Stream.Fill(static_cast<std::size_t>(std::min<std::uint64_t>(Min, BlockLeft)));
    std::uint64_t N = std::min<std::uint64_t>(Stream.Avail(), BlockLeft);
    const detail::TStream::TMember* Member = PerMember ? Stream.MemberBySeq(MemberSeq) : nullptr;
    if (Member && Member->StreamEnd != NoEnd)
      N = std::min(N, Member->StreamEnd - Stream.Pos());
    if (N == 0) {
      BlockEnded(Member);
      return {};
    }
    // A block handed out in place (a file in memory, a member inflated whole) is cut to
    // the promised size too.
    return {Stream.Begin(),
            static_cast<std::size_t>(std::min<std::uint64_t>(N, Options.BlockSize))};
  }

  void ConsumeBlock(std::size_t N) {
    Stream.Consume(N);
    BlockLeft -= N;
  }

  void BlockEnded(const detail::TStream::TMember* Member) {
    const std::uint64_t Read = ContentLength - BlockLeft;
    BlockLeft = 0;
    BlockCut = true;
    if (Member && Member->Ended && Stream.Pos() == Member->StreamEnd) {
      // The next member is the next record: nothing is lost but this record's end.
      Fault("Content-Length " + std::to_string(ContentLength) +
            " is too long: the record's gzip member ends " + std::to_string(Read) +
            " bytes into the block");
      return;
    }
    StreamEnded("the record is cut off " + std::to_string(Read) + " bytes into its block of " +
                std::to_string(ContentLength));
  }

  // The stream gave out inside the current record: a corrupt member, resynced past, or the
  // end of the file.
  void StreamEnded(const std::string& Where) {
    if (Stream.State() == detail::TStream::TState::Broken) {
      Fault(Stream.Fault() + ": " + Where + "; reading goes on at the next gzip member");
      Stream.Recover();
      StartResync();
      return;
    }
    std::string Why = "truncated record: the file ends inside it (" + Where + ")";
    if (Stream.State() == detail::TStream::TState::Truncated)
      Why += "; " + Stream.Fault();
    Fault(std::move(Why));
    CutReported = true;
    // What is left (a header without its end) is no record.
    Stream.Consume(Stream.Avail());
  }

  // --- headers ------------------------------------------------------------------------------

  // Reads one line (up to LF, CR LF removed) into Line: of the stream, or of the block.
  TLine ReadLine(bool InBlock) {
    std::size_t Scanned = 0;
    for (;;) {
      // Fill before Begin: filling may move the window's bytes.
      TBytes Have = InBlock ? BlockSpan(Scanned + 1) : TBytes();
      if (!InBlock) {
        // Bytes read where they lie (a file in memory, a member inflated whole) may run past
        // the window; a line is judged on the window's length all the same, so that every
        // way of reading a file reads it alike.
        const std::size_t N = std::min(Stream.Fill(Scanned + 1), Stream.WindowSize());
        Have = {Stream.Begin(), N};
      }
      if (Have.size() <= Scanned) {
        if (!InBlock || Have.empty())
          return TLine::End;
        // The block ends without a line end: that is its last line.
        Line.assign(reinterpret_cast<const char*>(Have.data()), Have.size());
        ConsumeBlock(Have.size());
        return TLine::Line;
      }
      const void* Lf = std::memchr(Have.data() + Scanned, '\n', Have.size() - Scanned);
      if (Lf) {
        const auto Length =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(Lf) - Have.data());
        Line.assign(reinterpret_cast<const char*>(Have.data()), Length);
        if (!Line.empty() && Line.back() == '\r')
          Line.pop_back();
        if (InBlock)
          ConsumeBlock(Length + 1);
        else
          Stream.Consume(Length + 1);
        return TLine::Line;
      }
      Scanned = Have.size();
      if (Scanned >= Stream.WindowSize())
        return TLine::TooLong;
      if (InBlock && Scanned == BlockLeft) {
        Line.assign(reinterpret_cast<const char*>(Have.data()), Have.size());
        ConsumeBlock(Have.size());
        return TLine::Line;
      }
    }
  }

  // Reads header lines up to an empty line into Fields; false with a fault reported when
  // they are faulty. In the block, the block's end also ends them.
  bool ReadFields(std::vector<TWarcField>& Fields, bool InBlock, std::string_view What) {
    std::size_t Total = 0;
    for (;;) {
      const TLine Got = ReadLine(InBlock);
      if (Got == TLine::TooLong) {
        Fault("bad " + std::string(What) + ": a line longer than " +
              std::to_string(Stream.WindowSize()) + " bytes");
        return false;
      }
      if (Got == TLine::End) {
        if (InBlock)
          return true;
        StreamEnded("in its header");
        return false;
      }
      if (Line.empty())
        return true;
      Total += Line.size();
      if (Total > 16 * Options.BlockSize) {
        Fault("bad " + std::string(What) + ": longer than " +
              std::to_string(16 * Options.BlockSize) + " bytes");
        return false;
      }
      if ((Line[0] == ' ' || Line[0] == '\t') && !Fields.empty()) {
        Fields.back().Value += ' ';
        Fields.back().Value += Trim(Line);
      } else if (const std::size_t Colon = Line.find(':'); Colon != std::string::npos) {
        const std::string_view L = Line;
        Fields.push_back(
            {std::string(Trim(L.substr(0, Colon))), std::string(Trim(L.substr(Colon + 1)))});
      } else if (InBlock) {
        Fault("HTTP header line without a colon ignored: " + Quote(Line));
      } else {
        Fault("bad header: a line without a colon: " + Quote(Line));
        return false;
      }
      if (InBlock && BlockLeft == 0)
        return true;
    }
  }

  // Moves to the start of the next record; false at the end of the file.
  bool FindRecord() {
    for (;;) {
      Stream.Prune(NoEnd);
      const std::size_t N = Stream.Fill(8);
      if (N == 0) {
        if (Stream.State() == detail::TStream::TState::Broken) {
          if (!Resync)
            Errors.push_back({Stream.FaultOffset(),
                              Stream.Fault() + "; reading goes on at the next gzip member"});
          Stream.Recover();
          StartResync();
          continue;
        }
        if (Stream.State() == detail::TStream::TState::Truncated && !CutReported) {
          Errors.push_back({Stream.FaultOffset(), Stream.Fault()});
          CutReported = true;
        }
        return false;
      }
      const std::uint8_t* P = Stream.Begin();
      if (!Resync) {
        // Blank lines between records are let pass.
        std::size_t I = 0;
        while (I < N && (P[I] == '\r' || P[I] == '\n'))
          ++I;
        if (I == 0)
          return true;
        Stream.Consume(I);
        continue;
      }
      // A record starts at "WARC/1." at the start of a line or of a gzip member.
      std::size_t I = 0;
      for (;;) {
        const void* Hit = I < N ? memmem(P + I, N - I, "WARC/1.", 7) : nullptr;
        if (!Hit)
          break;
        const auto At = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Hit) - P);
        const std::uint8_t Before = At > 0 ? P[At - 1] : PrevByte;
        const detail::TStream::TMember* M = Stream.MemberAt(Stream.Pos() + At);
        if (Before == '\n' || (Stream.Compressed() && M && M->StreamStart == Stream.Pos() + At)) {
          Stream.Consume(At);
          Resync = false;
          return true;
        }
        I = At + 1;
      }
      const std::size_t Drop = N < 8 ? N : N - 6;
      PrevByte = P[Drop - 1];
      Stream.Consume(Drop);
    }
  }

  bool ReadHeader(TWarcRecord& R) {
    R.Type = TWarcType::Unknown;
    R.Version.clear();
    R.Headers.clear();
    R.TargetUri.clear();
    R.Date.clear();
    R.RecordId.clear();
    R.ContentType.clear();
    R.ContentLength = 0;
    R.HttpStatus = 0;
    R.HttpStatusLine.clear();
    R.HttpHeaders.clear();
    R.PayloadType.clear();
    R.Charset.clear();
    R.Html = false;
    const std::uint64_t Start = Stream.Pos();
    Stream.Prune(NoEnd);
    R.StreamOffset = Start;
    R.Offset = RecordOffset = Stream.FileOffsetAt(Start);
    const detail::TStream::TMember* Member = Stream.MemberAt(Start);
    PerMember = Stream.Compressed() && Member && Member->StreamStart == Start;
    MemberSeq = Member ? Member->Seq : 0;

    const TLine First = ReadLine(false);
    if (First == TLine::End) {
      StreamEnded("in its header");
      return false;
    }
    if (First == TLine::TooLong || Line.compare(0, 5, "WARC/") != 0) {
      Fault("bad header: no \"WARC/\" version line, found " +
            Quote(First == TLine::Line ? Line : "a long line"));
      StartResync();
      // A line longer than the window is still unread: the search for the next record
      // starts past its first byte, or it would find this one again, for ever.
      if (First == TLine::TooLong) {
        PrevByte = *Stream.Begin();
        Stream.Consume(1);
      }
      return false;
    }
    R.Version = Line;
    if (!ReadFields(R.Headers, false, "header")) {
      if (!Resync && !CutReported)
        StartResync();
      return false;
    }
    const std::string* Length = R.Field("Content-Length");
    if (!Length) {
      Fault("bad header: no Content-Length");
      StartResync();
      return false;
    }
    if (Length->empty() || Length->size() > 18 ||
        !std::all_of(Length->begin(), Length->end(), [](char C) { return C >= '0' && C <= '9'; })) {
      Fault("bad header: Content-Length " + Quote(*Length) + " is not a number");
      StartResync();
      return false;
    }
    R.ContentLength = std::stoull(*Length);
    if (const std::string* Type = R.Field("WARC-Type"))
      for (std::size_t I = 0; I < TypeNames.size(); ++I)
        if (SameText(*Type, TypeNames[I]))
          R.Type = static_cast<TWarcType>(I);
    if (const std::string* Uri = R.Field("WARC-Target-URI")) {
      std::string_view U = *Uri;
      if (U.size() >= 2 && U.front() == '<' && U.back() == '>')
        U = U.substr(1, U.size() - 2);
      R.TargetUri = U;
    }
    if (const std::string* Date = R.Field("WARC-Date"))
      R.Date = *Date;
    if (const std::string* Id = R.Field("WARC-Record-ID"))
      R.RecordId = *Id;
    if (const std::string* Type = R.Field("Content-Type"))
      R.ContentType = *Type;
    return true;
  }

  // --- the payload --------------------------------------------------------------------------

  void StartPayload(TWarcRecord& R) {
    ContentLength = BlockLeft = R.ContentLength;
    BlockCut = false;
    InRecord = true;
    PayloadDone = false;
    Failed = false;
    Chunked = false;
    ChunkState = TChunk::Size;
    Coding = TCoding::None;
    DecoderEnded = DecoderFed = OutFull = false;
    DecodeIn = {};
    HasPending = false;

    std::string_view TypeSource = R.ContentType;
    const bool HttpBlock = (R.Type == TWarcType::Response || R.Type == TWarcType::Revisit) &&
                           MediaType(R.ContentType) == "application/http";
    if (HttpBlock && BlockLeft > 0) {
      const TBytes Head = BlockSpan(5);
      if (Head.size() >= 5 && std::memcmp(Head.data(), "HTTP/", 5) == 0) {
        ReadLine(true);
        R.HttpStatusLine = Line;
        const std::size_t Space = Line.find(' ');
        const std::string_view Code = Space == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(Line).substr(Space + 1, 3);
        if (Code.size() == 3 &&
            std::all_of(Code.begin(), Code.end(), [](char C) { return C >= '0' && C <= '9'; }) &&
            (Line.size() == Space + 4 || Line[Space + 4] == ' '))
          R.HttpStatus = (Code[0] - '0') * 100 + (Code[1] - '0') * 10 + (Code[2] - '0');
        else
          Fault("bad HTTP status line " + Quote(Line));
        if (!ReadFields(R.HttpHeaders, true, "HTTP header")) {
          Skip("");
          return;
        }
        const std::string* HttpType = R.HttpField("Content-Type");
        TypeSource = HttpType ? std::string_view(*HttpType) : std::string_view();
        if (!SetCodings(R))
          return;
      } else if (!BlockCut) {
        Fault("no HTTP status line at the start of the block: the block is the payload");
      }
    }
    R.PayloadType = MediaType(TypeSource);
    R.Charset = CharsetOf(TypeSource);
    if (R.Type != TWarcType::Response && R.Type != TWarcType::Resource)
      return;
    if (!R.PayloadType.empty()) {
      R.Html = R.PayloadType == "text/html" || R.PayloadType == "application/xhtml+xml";
    } else {
      Pending = NextPayloadBlock();
      HasPending = true;
      R.Html = LooksLikeHtml(Pending);
    }
  }

  // The payload is skipped, with Reason (none when already reported).
  void Skip(const std::string& Reason) {
    if (!Reason.empty())
      Fault(Reason);
    Failed = true;
    PayloadDone = true;
  }

  bool SetCodings(const TWarcRecord& R) {
    if (const std::string* Transfer = R.HttpField("Transfer-Encoding")) {
      const std::string Value = LowerCopy(*Transfer);
      std::string_view Rest = Value;
      while (!Rest.empty()) {
        const std::size_t Comma = Rest.find(',');
        const std::string_view Token = Trim(Rest.substr(0, Comma));
        Rest = Comma == std::string_view::npos ? std::string_view() : Rest.substr(Comma + 1);
        if (Token == "chunked" && Rest.find_first_not_of(" \t") == std::string_view::npos)
          Chunked = true;
        else if (!Token.empty() && Token != "identity") {
          Skip("transfer coding " + std::string(Token) + " not supported: payload skipped");
          return false;
        }
      }
    }
    if (const std::string* Content = R.HttpField("Content-Encoding")) {
      const std::string Value = LowerCopy(Trim(*Content));
      CodingName = Value;
      if (Value.empty() || Value == "identity")
        return true;
      if (Value == "gzip" || Value == "x-gzip" || Value == "deflate") {
        if (!ZReady) {
          Skip("zlib could not start: payload skipped");
          return false;
        }
        Coding = TCoding::Zlib;
        return true;
      }
#ifdef QZWARC_HAVE_BROTLI
      if (Value == "br") {
        DropBrotli();
        Brotli = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        Coding = TCoding::Brotli;
        return true;
      }
#endif
      Skip("content coding " + Value + " not supported: payload skipped");
      return false;
    }
    return true;
  }

  // The block after the transfer coding: the next bytes of the message body, in place.
  TBytes BodyBytes() {
    if (!Chunked) {
      const TBytes S = BlockSpan();
      ConsumeBlock(S.size());
      return S;
    }
    for (;;) {
      switch (ChunkState) {
      case TChunk::Size: {
        const TBytes S = BlockSpan();
        if (S.empty())
          return ChunkFault("the block ends inside a chunk size line");
        // ChunkLeft counts the digits' value; DataEnd doubles as "past the digits".
        std::size_t I = 0;
        for (; I < S.size(); ++I) {
          const std::uint8_t C = S[I];
          if (C == '\n')
            break;
          if (ChunkDigitsDone)
            continue;
          const int Digit = C >= '0' && C <= '9'   ? C - '0'
                            : C >= 'a' && C <= 'f' ? C - 'a' + 10
                            : C >= 'A' && C <= 'F' ? C - 'A' + 10
                                                   : -1;
          if (Digit >= 0) {
            if (++ChunkDigits > 15)
              return ChunkFault("a chunk size too large");
            ChunkLeft = ChunkLeft * 16 + static_cast<std::uint64_t>(Digit);
          } else if (ChunkDigits > 0 && (C == ';' || C == ' ' || C == '\t' || C == '\r')) {
            ChunkDigitsDone = true;
          } else {
            return ChunkFault("a bad chunk size line");
          }
        }
        if (I == S.size()) {
          ConsumeBlock(I);
          continue;
        }
        ConsumeBlock(I + 1);
        if (ChunkDigits == 0)
          return ChunkFault("an empty chunk size line");
        ChunkDigits = 0;
        ChunkDigitsDone = false;
        ChunkState = ChunkLeft == 0 ? TChunk::Trailer : TChunk::Data;
        continue;
      }
      case TChunk::Data: {
        const TBytes S = BlockSpan();
        if (S.empty())
          return ChunkFault("the block ends inside a chunk");
        const auto N = static_cast<std::size_t>(std::min<std::uint64_t>(S.size(), ChunkLeft));
        ConsumeBlock(N);
        ChunkLeft -= N;
        if (ChunkLeft == 0)
          ChunkState = TChunk::DataEnd;
        return S.first(N);
      }
      case TChunk::DataEnd: {
        const TBytes S = BlockSpan(2);
        if (S.size() >= 2 && S[0] == '\r' && S[1] == '\n')
          ConsumeBlock(2);
        else if (!S.empty() && S[0] == '\n')
          ConsumeBlock(1);
        else
          return ChunkFault("no line end after a chunk");
        ChunkState = TChunk::Size;
        continue;
      }
      case TChunk::Trailer:
        while (BlockLeft > 0 && ReadLine(true) == TLine::Line && !Line.empty()) {
        }
        ChunkState = TChunk::Done;
        return {};
      case TChunk::Done:
        return {};
      }
    }
  }
  std::size_t ChunkDigits = 0;
  bool ChunkDigitsDone = false;

  TBytes ChunkFault(const std::string& Why) {
    ChunkState = TChunk::Done;
    if (BlockCut)
      Failed = true;
    else
      Skip("bad chunked coding: " + Why + "; the rest of the payload skipped");
    return {};
  }

  TBytes Decode() {
    for (;;) {
      // A decoder that filled the last block may hold more output without more input.
      if (DecodeIn.empty() && !OutFull) {
        if (DecoderEnded) {
          // What follows the end of the coded data is not payload: read past it.
          while (!BodyBytes().empty()) {
          }
          PayloadDone = true;
          return {};
        }
        DecodeIn = BodyBytes();
        if (DecodeIn.empty()) {
          if (DecoderFed && !Failed && !BlockCut)
            Skip("bad content coding " + CodingName + ": the coded data ends early");
          else if (BlockCut)
            Failed = true;
          PayloadDone = true;
          return {};
        }
        if (!DecoderFed && Coding == TCoding::Zlib) {
          // deflate is sent zlib-wrapped or raw; gzip is read either as gzip or as zlib.
          int Bits = 15 + 32;
          if (CodingName == "deflate") {
            const bool Wrapped =
                (DecodeIn[0] & 0x0F) == 8 && (DecodeIn[0] >> 4) <= 7 &&
                (DecodeIn.size() < 2 || ((DecodeIn[0] << 8) | DecodeIn[1]) % 31 == 0);
            Bits = Wrapped ? 15 : -15;
          }
          inflateReset2(&Z, Bits);
        }
        DecoderFed = true;
      }
      std::size_t Made = 0, Used = 0;
      bool Bad = false;
      std::string Why;
      if (Coding == TCoding::Zlib) {
        Z.next_in = const_cast<Bytef*>(DecodeIn.data());
        Z.avail_in = static_cast<uInt>(std::min<std::size_t>(DecodeIn.size(), 1u << 30));
        Z.next_out = Out.data();
        Z.avail_out = static_cast<uInt>(Out.size());
        const int Result = inflate(&Z, Z_NO_FLUSH);
        Used = static_cast<std::size_t>(Z.next_in - DecodeIn.data());
        Made = Out.size() - Z.avail_out;
        if (Result == Z_STREAM_END)
          DecoderEnded = true;
        else if (Result != Z_OK && Result != Z_BUF_ERROR) {
          Bad = true;
          Why = Z.msg ? Z.msg : "zlib error";
        }
      }
#ifdef QZWARC_HAVE_BROTLI
      else if (Coding == TCoding::Brotli) {
        std::size_t InLeft = DecodeIn.size(), OutLeft = Out.size();
        const std::uint8_t* Next = DecodeIn.data();
        std::uint8_t* To = Out.data();
        const auto Result =
            BrotliDecoderDecompressStream(Brotli, &InLeft, &Next, &OutLeft, &To, nullptr);
        Used = DecodeIn.size() - InLeft;
        Made = Out.size() - OutLeft;
        if (Result == BROTLI_DECODER_RESULT_SUCCESS)
          DecoderEnded = true;
        else if (Result == BROTLI_DECODER_RESULT_ERROR) {
          Bad = true;
          Why = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(Brotli));
        }
      }
#endif
      DecodeIn = DecodeIn.subspan(Used);
      if (Bad) {
        Skip("bad content coding " + CodingName + " (" + Why +
             "); the rest of the payload skipped");
        return {};
      }
      OutFull = Made == Out.size() && !DecoderEnded;
      if (DecoderEnded)
        DecodeIn = {};
      if (Made > 0)
        return {Out.data(), Made};
    }
  }

  TBytes NextPayloadBlock() {
    if (HasPending) {
      HasPending = false;
      return Pending;
    }
    if (!InRecord || PayloadDone)
      return {};
    if (Coding != TCoding::None)
      return Decode();
    const TBytes S = BodyBytes();
    if (S.empty()) {
      PayloadDone = true;
      Failed = Failed || BlockCut;
    }
    return S;
  }

  // Skips what is left of the current record and checks that CR LF CR LF ends it.
  void FinishRecord() {
    InRecord = false;
    HasPending = false;
    PayloadDone = true;
    DropBrotli();
    for (TBytes S = BlockSpan(); !S.empty(); S = BlockSpan())
      ConsumeBlock(S.size());
    if (BlockCut)
      return;
    std::size_t N = Stream.Fill(4);
    if (PerMember)
      if (const detail::TStream::TMember* M = Stream.MemberBySeq(MemberSeq);
          M && M->StreamEnd != NoEnd)
        N = static_cast<std::size_t>(std::min<std::uint64_t>(N, M->StreamEnd - Stream.Pos()));
    if (N >= 4 && std::memcmp(Stream.Begin(), "\r\n\r\n", 4) == 0) {
      Stream.Consume(4);
      return;
    }
    if (N < 4 && Stream.State() == detail::TStream::TState::Broken) {
      StreamEnded("after its block");
      return;
    }
    Fault(
        "Content-Length " + std::to_string(ContentLength) +
        " is wrong: the block is not followed by CR LF CR LF; reading goes on at the next record");
    StartResync();
  }
};

TWarcReader::TWarcReader(TWarcOptions Options) : FImpl(std::make_unique<TImpl>(Options)) {}

TWarcReader::~TWarcReader() = default;

bool TWarcReader::Open(const std::string& Path) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    FImpl->Errors.clear();
    FImpl->Errors.push_back({0, "cannot open " + Path + ": " + std::strerror(errno)});
    FImpl->Opened = false;
    return false;
  }
  FImpl->Input.OpenFd(Fd, true,
                      std::max(FImpl->Options.BlockSize, FImpl->Options.WholeMemberLimit));
  FImpl->Start();
  return true;
}

void TWarcReader::Open(int Fd) {
  FImpl->Input.OpenFd(Fd, false,
                      std::max(FImpl->Options.BlockSize, FImpl->Options.WholeMemberLimit));
  FImpl->Start();
}

void TWarcReader::Open(std::span<const std::uint8_t> Data) {
  FImpl->Input.OpenMemory(Data);
  FImpl->Start();
}

void TWarcReader::SetRange(std::uint64_t Start, std::uint64_t Stop) {
  FImpl->RangeStart = Start;
  FImpl->RangeStop = Stop;
  FImpl->RangePending = true;
}

bool TWarcReader::Splittable() {
  return FImpl->Opened && FImpl->Splittable();
}

bool TWarcReader::NextRecord(TWarcRecord& Record) {
  TImpl& I = *FImpl;
  if (I.RangePending && I.Opened)
    I.Sync();
  if (!I.Opened || I.RangeDone)
    return false;
  if (I.InRecord)
    I.FinishRecord();
  while (I.FindRecord()) {
    if (I.ReadHeader(Record)) {
      if (Record.Offset >= I.RangeStop) {
        I.EndRange(Record.Offset);
        return false;
      }
      I.StartPayload(Record);
      return true;
    }
  }
  return false;
}

std::span<const std::uint8_t> TWarcReader::ReadPayloadBlock() {
  return FImpl->NextPayloadBlock();
}

bool TWarcReader::PayloadFailed() const noexcept {
  return FImpl->Failed;
}

TWarcCompression TWarcReader::Compression() const noexcept {
  return FImpl->Stream.Compressed() ? TWarcCompression::Gzip : TWarcCompression::None;
}

const std::vector<TWarcError>& TWarcReader::Errors() const noexcept {
  return FImpl->Errors;
}

std::vector<TWarcError> TWarcReader::TakeErrors() {
  return std::exchange(FImpl->Errors, {});
}

std::size_t TWarcReader::BufferCapacity() const noexcept {
  return FImpl->Input.Capacity() + FImpl->Stream.Capacity() + FImpl->Out.capacity();
}

bool TWarcReader::SupportsBrotli() noexcept {
#ifdef QZWARC_HAVE_BROTLI
  return true;
#else
  return false;
#endif
}

} // namespace qzwarc
