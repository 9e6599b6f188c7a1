// The WARC reader on files written by warc_writer.h: every record type in every layout, the
// payload codings across block boundaries, each fault with the records after it, a 50 MB
// record in bounded memory, and a payload bound as qzhtml's block source.
#include "warc_writer.h"

#include <qzhtml/qzEncoding.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzwarc/qzWarcReader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace warctest;
using qzwarc::TWarcReader;
using qzwarc::TWarcRecord;
using qzwarc::TWarcType;

namespace {

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  EXPECT_TRUE(In) << Path;
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> Bytes(const std::string& S) {
  return {reinterpret_cast<const std::uint8_t*>(S.data()), S.size()};
}

const std::string& SampleHtml() {
  static const std::string Html = ReadFile(QZHTML_SAMPLES "/sample.html");
  return Html;
}
const std::string& MixedHtml() {
  static const std::string Html = ReadFile(QZHTML_TEST_DATA "/reporter_mixed.htm");
  return Html;
}

std::string Payload(TWarcReader& Reader, std::size_t MaxBlock = SIZE_MAX) {
  std::string Out;
  for (auto B = Reader.ReadPayloadBlock(); !B.empty(); B = Reader.ReadPayloadBlock()) {
    EXPECT_LE(B.size(), MaxBlock);
    Out.append(reinterpret_cast<const char*>(B.data()), B.size());
  }
  return Out;
}

// What a reader made of a file: each record's URI (or type) and payload, and the faults.
struct TRead {
  std::vector<std::string> Names, Payloads;
  std::vector<std::uint64_t> Offsets;
  std::vector<qzwarc::TWarcError> Errors;
};

TRead ReadAll(const std::string& File, qzwarc::TWarcOptions Options = {}) {
  TRead Out;
  TWarcReader Reader(Options);
  Reader.Open(Bytes(File));
  TWarcRecord R;
  while (Reader.NextRecord(R)) {
    Out.Names.push_back(R.TargetUri.empty() ? std::string(qzwarc::WarcTypeName(R.Type))
                                            : R.TargetUri);
    Out.Offsets.push_back(R.Offset);
    Out.Payloads.push_back(Payload(Reader, Options.BlockSize));
  }
  Out.Errors = Reader.Errors();
  return Out;
}

std::string Response(const std::string& Uri, const std::string& Body,
                     const TFields& Headers = {{"Content-Type", "text/html; charset=UTF-8"}}) {
  return Write({"response", Uri, Http(200, Headers, Body), "application/http; msgtype=response"});
}

// A temporary file, removed at the end of the scope.
struct TTempFile {
  std::string Path;
  explicit TTempFile(const std::string& Data) {
    Path = (std::filesystem::temp_directory_path() /
            ("qzwarc_test_" + std::to_string(::getpid()) + "_" + std::to_string(Counter()++)))
               .string();
    std::ofstream(Path, std::ios::binary)
        .write(Data.data(), static_cast<std::streamsize>(Data.size()));
  }
  ~TTempFile() { std::filesystem::remove(Path); }
  static int& Counter() {
    static int N = 0;
    return N;
  }
};

} // namespace

// Every record type, in each layout, from memory and from a file, streamed by zlib and
// inflated whole: headers, offsets and payloads as written.
TEST(WarcReader, ReadsEveryTypeInEveryLayout) {
  const std::string Html = SampleHtml();
  const std::vector<TRecord> Records = {
      {"warcinfo", "", "software: test\r\nformat: WARC File Format 1.1\r\n",
       "application/warc-fields"},
      {"request", "http://example.com/", "GET / HTTP/1.1\r\nHost: example.com\r\n\r\n",
       "application/http; msgtype=request"},
      {"response", "http://example.com/",
       Http(200, {{"Content-Type", "text/html; charset=\"ISO-8859-1\""}, {"Server", "x"}}, Html),
       "application/http; msgtype=response"},
      {"metadata", "http://example.com/", "via: http://example.org/\r\n",
       "application/warc-fields"},
      {"resource", "file:///a.html", MixedHtml(), "text/html; charset=windows-1252"},
      {"revisit",
       "http://example.com/",
       Http(304, {{"Content-Type", "text/html"}}, ""),
       "application/http; msgtype=response",
       "WARC/1.1",
       {{"WARC-Profile", "http://netpreserve.org/warc/1.1/revisit/identical-payload-digest"}}},
      {"conversion", "http://example.com/", "plain text", "text/plain"},
      {"continuation", "http://example.com/", "the rest", ""},
      {"x-custom", "", "?", "text/plain"},
      {"resource", "http://example.com/old", "<uri>", "text/plain", "WARC/1.0", {}, true},
  };
  std::vector<std::string> Written;
  for (std::size_t I = 0; I < Records.size(); ++I)
    Written.push_back(Write(Records[I], static_cast<int>(I)));

  const TWarcType Types[] = {TWarcType::Warcinfo,   TWarcType::Request,      TWarcType::Response,
                             TWarcType::Metadata,   TWarcType::Resource,     TWarcType::Revisit,
                             TWarcType::Conversion, TWarcType::Continuation, TWarcType::Unknown,
                             TWarcType::Resource};
  for (const TLayout How : {TLayout::Plain, TLayout::PerRecord, TLayout::Whole})
    for (const bool FromFile : {false, true})
      for (const std::size_t Whole : {std::size_t{0}, std::size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(How) << " file "
                                        << FromFile << " whole " << Whole);
        const TFile F = Layout(Written, How);
        const TTempFile Temp(F.Bytes);
        TWarcReader Reader({4096, Whole});
        if (FromFile)
          ASSERT_TRUE(Reader.Open(Temp.Path));
        else
          Reader.Open(Bytes(F.Bytes));
        EXPECT_EQ(Reader.Compression(), How == TLayout::Plain ? qzwarc::TWarcCompression::None
                                                              : qzwarc::TWarcCompression::Gzip);
        TWarcRecord R;
        for (std::size_t I = 0; I < Records.size(); ++I) {
          SCOPED_TRACE(I);
          ASSERT_TRUE(Reader.NextRecord(R));
          EXPECT_EQ(R.Type, Types[I]);
          EXPECT_EQ(R.Offset, F.Offsets[I]);
          EXPECT_EQ(R.StreamOffset, F.Starts[I]);
          EXPECT_EQ(R.Version, Records[I].Version);
          EXPECT_EQ(R.TargetUri, Records[I].Uri);
          EXPECT_EQ(R.ContentType, Records[I].ContentType);
          EXPECT_EQ(R.ContentLength, Records[I].Block.size());
          EXPECT_EQ(R.Date, "2024-05-01T12:00:0" + std::to_string(I) + "Z");
          EXPECT_EQ(R.RecordId,
                    "<urn:uuid:00000000-0000-0000-0000-" + std::to_string(100000000000 + I) + ">");
          ASSERT_NE(R.Field("warc-type"), nullptr);
          EXPECT_EQ(*R.Field("WARC-TYPE"), Records[I].Type);
          EXPECT_EQ(R.Headers.size(), 4u + (Records[I].Uri.empty() ? 0u : 1u) +
                                          (Records[I].ContentType.empty() ? 0u : 1u) +
                                          Records[I].Extra.size());
          const std::string Got = Payload(Reader, 4096);
          if (Types[I] == TWarcType::Response) {
            EXPECT_EQ(R.HttpStatus, 200);
            EXPECT_EQ(R.HttpStatusLine, "HTTP/1.1 200 OK");
            ASSERT_NE(R.HttpField("server"), nullptr);
            EXPECT_EQ(*R.HttpField("server"), "x");
            EXPECT_EQ(R.PayloadType, "text/html");
            EXPECT_EQ(R.Charset, "ISO-8859-1");
            EXPECT_TRUE(R.IsHtml());
            EXPECT_EQ(Got, Html);
          } else if (Types[I] == TWarcType::Revisit) {
            EXPECT_EQ(R.HttpStatus, 304);
            EXPECT_FALSE(R.IsHtml());
            EXPECT_EQ(Got, "");
          } else {
            EXPECT_EQ(R.HttpStatus, 0);
            EXPECT_EQ(Got, Records[I].Block);
            EXPECT_EQ(R.IsHtml(), I == 4);
            EXPECT_EQ(R.Charset, I == 4 ? "windows-1252" : "");
          }
        }
        EXPECT_EQ(Payload(Reader), "");
        EXPECT_FALSE(Reader.NextRecord(R));
        EXPECT_FALSE(Reader.NextRecord(R));
        EXPECT_TRUE(Reader.Errors().empty()) << Reader.Errors()[0].Reason;
      }
}

// Whether a payload is HTML, from its type or, without one, from its first bytes; and the
// charset a host hands FindDocumentEncoding.
TEST(WarcReader, TellsHtmlAndCharset) {
  struct TCase {
    const char* ContentType; // nullptr: no Content-Type header
    std::string Body;
    bool Html;
    const char* Charset;
  };
  const TCase Cases[] = {
      {"text/html; charset=Shift_JIS", "x", true, "Shift_JIS"},
      {"TEXT/HTML;CHARSET=\"utf-8\"", "x", true, "utf-8"},
      {"application/xhtml+xml; q=1; charset=koi8-r", "x", true, "koi8-r"},
      {"text/plain; charset=utf-8", "<html>", false, "utf-8"},
      {"application/json", "<html>", false, ""},
      {nullptr, "\xEF\xBB\xBF \r\n<!DOCTYPE html><p>", true, ""},
      {nullptr, "<HTML lang=en>", true, ""},
      {nullptr, "<!-- a comment -->", true, ""},
      {nullptr, "<htmlx>", false, ""},
      {nullptr, "{\"a\": 1}", false, ""},
      {nullptr, "", false, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Body);
    TFields Headers;
    if (C.ContentType)
      Headers.push_back({"Content-Type", C.ContentType});
    const std::string File =
        Response("http://a/", C.Body, Headers) +
        Write({"resource", "http://b/", C.Body, C.ContentType ? C.ContentType : ""});
    TWarcReader Reader;
    Reader.Open(Bytes(File));
    TWarcRecord R;
    for (int I = 0; I < 2; ++I) {
      ASSERT_TRUE(Reader.NextRecord(R));
      EXPECT_EQ(R.IsHtml(), C.Html);
      EXPECT_EQ(R.Charset, C.Charset);
      // A sniffed first block is still handed out.
      EXPECT_EQ(Payload(Reader), C.Body);
    }
    EXPECT_TRUE(Reader.Errors().empty());
  }
}

// The codings undone, on payloads of many blocks, with the records shifted a byte at a time
// so that header lines, chunk size lines and coded data straddle every window boundary.
TEST(WarcReader, UndoesCodingsAcrossBlockBoundaries) {
  std::string Body;
  while (Body.size() < 20000)
    Body += MixedHtml() + SampleHtml();
  struct TCoding {
    const char* Name;
    std::string Coded;
    TFields Headers;
  };
  std::vector<TCoding> Codings = {
      {"identity", Body, {{"Content-Length", std::to_string(Body.size())}}},
      {"chunked", Chunked(Body, 1000), {{"Transfer-Encoding", "chunked"}}},
      {"gzip", Gzip(Body), {{"Content-Encoding", "gzip"}}},
      {"deflate", ZlibDeflate(Body), {{"Content-Encoding", "deflate"}}},
      {"raw deflate", RawDeflate(Body), {{"Content-Encoding", "Deflate"}}},
      {"chunked gzip",
       Chunked(Gzip(Body), 333),
       {{"Content-Encoding", "x-gzip"}, {"Transfer-Encoding", "chunked"}}},
  };
#ifdef QZWARC_TEST_BROTLI
  ASSERT_TRUE(TWarcReader::SupportsBrotli());
  Codings.push_back({"br",
                     Chunked(Brotli(Body), 4000),
                     {{"Content-Encoding", "br"}, {"Transfer-Encoding", "chunked"}}});
#endif
  for (const TCoding& C : Codings)
    for (const TLayout How : {TLayout::Plain, TLayout::PerRecord})
      for (std::size_t Shift = 0; Shift < 4096; Shift += 97) {
        SCOPED_TRACE(testing::Message()
                     << C.Name << " layout " << static_cast<int>(How) << " shift " << Shift);
        TFields Headers = C.Headers;
        Headers.push_back({"Content-Type", "text/html"});
        const TFile F =
            Layout({Write({"warcinfo", "", std::string(Shift, 'x'), "text/plain"}),
                    Response("http://a/", C.Coded, Headers), Response("http://b/", "end")},
                   How);
        const TRead Got = ReadAll(F.Bytes, {4096, 0});
        ASSERT_EQ(Got.Payloads.size(), 3u);
        EXPECT_TRUE(Got.Payloads[1] == Body) << Got.Payloads[1].size();
        EXPECT_EQ(Got.Payloads[2], "end");
        ASSERT_TRUE(Got.Errors.empty()) << Got.Errors[0].Reason;
      }
}

// Each fault: reported with the offset of the record it concerns, and every record after it
// read. Records are named by URI; the fault is in record "2" of "1".."4".
TEST(WarcReader, ReportsFaultsAndGoesOn) {
  const std::string Html = SampleHtml();
  auto Rec = [&](const std::string& Uri) { return Response(Uri, Html); };
  struct TCase {
    const char* Name;
    std::vector<TLayout> Layouts;
    std::function<std::string(TLayout)> Make; // the file; record 2 at offset Offset(2)
    std::vector<std::string> Read;            // the records read
    const char* Reason;                       // in the one error expected, at record 2
  };
  // Files of records 1..4 where record 2 is Two.
  auto With = [&](std::string Two, TLayout How) {
    return Layout({Rec("1"), std::move(Two), Rec("3"), Rec("4")}, How);
  };
  auto Changed = [&](TLayout How, auto Edit) {
    std::string Two = Rec("2");
    Edit(Two);
    return With(std::move(Two), How).Bytes;
  };
  const std::vector<TLayout> All = {TLayout::Plain, TLayout::PerRecord, TLayout::Whole};
  const std::vector<TCase> Cases = {
      // With a member a record, the member's end ends the record; without, the record
      // after it is lost inside the block.
      {"content length too long",
       {TLayout::PerRecord},
       [&](TLayout How) {
         return With(Write({"response",
                            "2",
                            Http(200, {{"Content-Type", "text/html"}}, Html),
                            "application/http",
                            "WARC/1.1",
                            {},
                            false,
                            60}),
                     How)
             .Bytes;
       },
       {"1", "2", "3", "4"},
       "is too long"},
      {"content length too long, no members",
       {TLayout::Plain, TLayout::Whole},
       [&](TLayout How) {
         return With(Write({"response",
                            "2",
                            Http(200, {{"Content-Type", "text/html"}}, Html),
                            "application/http",
                            "WARC/1.1",
                            {},
                            false,
                            60}),
                     How)
             .Bytes;
       },
       {"1", "2", "4"},
       "is not followed by CR LF CR LF"},
      {"content length too short",
       All,
       [&](TLayout How) {
         return With(Write({"response",
                            "2",
                            Http(200, {{"Content-Type", "text/html"}}, Html),
                            "application/http",
                            "WARC/1.1",
                            {},
                            false,
                            -10}),
                     How)
             .Bytes;
       },
       {"1", "2", "3", "4"},
       "is not followed by CR LF CR LF"},
      {"no version line",
       All,
       [&](TLayout How) { return Changed(How, [](std::string& S) { S[0] = 'X'; }); },
       {"1", "3", "4"},
       "no \"WARC/\" version line"},
      // A member holding nothing but a version line longer than the window: the line
      // reader leaves it unread, and the search for the next record must not find it again
      // (that was an endless loop).
      {"version line longer than the window",
       {TLayout::PerRecord},
       [&](TLayout How) { return With("WARC/1.1" + std::string(5000, 'x'), How).Bytes; },
       {"1", "3", "4"},
       "a long line"},
      {"line without colon",
       All,
       [&](TLayout How) {
         return Changed(How, [](std::string& S) { S.insert(S.find("\r\n") + 2, "Oops\r\n"); });
       },
       {"1", "3", "4"},
       "a line without a colon: 'Oops'"},
      {"non-numeric length",
       All,
       [&](TLayout How) {
         return Changed(How, [](std::string& S) { S[S.find("Content-Length: ") + 16] = 'x'; });
       },
       {"1", "3", "4"},
       "is not a number"},
      {"no length",
       All,
       [&](TLayout How) {
         return Changed(
             How, [](std::string& S) { S.replace(S.find("Content-Length: "), 8, "X-Length"); });
       },
       {"1", "3", "4"},
       "no Content-Length"},
      {"bad chunked coding",
       All,
       [&](TLayout How) {
         return With(Response("2", "zz\r\nabc", {{"Transfer-Encoding", "chunked"}}), How).Bytes;
       },
       {"1", "2", "3", "4"},
       "bad chunked coding"},
      {"chunk cut short",
       All,
       [&](TLayout How) {
         return With(Response("2", "100\r\nabc", {{"Transfer-Encoding", "chunked"}}), How).Bytes;
       },
       {"1", "2", "3", "4"},
       "the block ends inside a chunk"},
      {"bad content coding",
       All,
       [&](TLayout How) {
         return With(Response("2", "not gzip at all", {{"Content-Encoding", "gzip"}}), How).Bytes;
       },
       {"1", "2", "3", "4"},
       "bad content coding gzip"},
      {"cut content coding",
       All,
       [&](TLayout How) {
         return With(Response("2", Gzip(Html).substr(0, 100), {{"Content-Encoding", "gzip"}}), How)
             .Bytes;
       },
       {"1", "2", "3", "4"},
       "the coded data ends early"},
      {"unsupported content coding",
       All,
       [&](TLayout How) {
         return With(Response("2", "abc", {{"Content-Encoding", "compress"}}), How).Bytes;
       },
       {"1", "2", "3", "4"},
       "content coding compress not supported"},
      {"no HTTP status line",
       All,
       [&](TLayout How) {
         return With(Write({"response", "2", "<html>", "application/http"}), How).Bytes;
       },
       {"1", "2", "3", "4"},
       "no HTTP status line"},
      {"corrupt gzip member",
       {TLayout::PerRecord},
       [&](TLayout) {
         TFile F = With(Rec("2"), TLayout::PerRecord);
         F.Bytes[F.Offsets[1] + 10] = '\xFF'; // the first deflate block: reserved type
         return F.Bytes;
       },
       {"1", "3", "4"},
       "corrupt gzip member"},
      // A header checksum (FHCRC) that does not match: zlib checks it, and the member read
      // whole must not be taken where the streamed one is refused.
      {"gzip header checksum wrong",
       {TLayout::PerRecord},
       [&](TLayout) {
         TFile F = With(Rec("2"), TLayout::PerRecord);
         F.Bytes[F.Offsets[1] + 3] |= 0x02;
         return F.Bytes.insert(F.Offsets[1] + 10, std::string(2, '\0'));
       },
       {"1", "3", "4"},
       "corrupt gzip member"},
      {"gzip member cut short",
       {TLayout::PerRecord},
       [&](TLayout) {
         TFile F = With(Rec("2"), TLayout::PerRecord);
         const std::uint64_t Mid = (F.Offsets[1] + F.Offsets[2]) / 2;
         return F.Bytes.substr(0, Mid) + F.Bytes.substr(F.Offsets[2]);
       },
       {"1", "2", "3", "4"},
       "corrupt gzip member"},
      {"garbage between members",
       {TLayout::PerRecord},
       [&](TLayout) {
         TFile F = With(Rec("2"), TLayout::PerRecord);
         return F.Bytes.insert(F.Offsets[1], "garbage\n");
       },
       {"1", "2", "3", "4"},
       "8 bytes that start no gzip member skipped"},
  };
  for (const TCase& C : Cases)
    for (const TLayout How : C.Layouts)
      for (const std::size_t Whole : {std::size_t{0}, std::size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message()
                     << C.Name << " layout " << static_cast<int>(How) << " whole " << Whole);
        const std::string File = C.Make(How);
        const TRead Got = ReadAll(File, {4096, Whole});
        EXPECT_EQ(Got.Names, C.Read);
        ASSERT_EQ(Got.Errors.size(), 1u) << (Got.Errors.empty() ? "" : Got.Errors[1].Reason);
        EXPECT_NE(Got.Errors[0].Reason.find(C.Reason), std::string::npos) << Got.Errors[0].Reason;
        // Record 1 is intact, so record 2 starts where the fault is reported.
        const TFile Plain = With(Rec("2"), How);
        EXPECT_EQ(Got.Errors[0].Offset, Plain.Offsets[1]);
        // The records after the fault come whole.
        EXPECT_EQ(Got.Payloads.back(), Html);
      }
}

// A file that ends inside a record: what there is of it is handed out, and the cut is
// reported at the record, in every layout.
TEST(WarcReader, ReportsTruncatedRecord) {
  const std::string Html = SampleHtml();
  for (const TLayout How : {TLayout::Plain, TLayout::PerRecord, TLayout::Whole}) {
    SCOPED_TRACE(static_cast<int>(How));
    const TFile F = Layout({Response("1", Html), Response("2", Html)}, How);
    // In one stream, 20 compressed bytes are already well inside the last record.
    const std::string Cut = F.Bytes.substr(0, F.Bytes.size() - (How == TLayout::Whole ? 20 : 200));
    TWarcReader Reader;
    Reader.Open(Bytes(Cut));
    TWarcRecord R;
    ASSERT_TRUE(Reader.NextRecord(R));
    EXPECT_EQ(Payload(Reader), Html);
    ASSERT_TRUE(Reader.NextRecord(R)) << (Reader.Errors().empty() ? "" : Reader.Errors()[0].Reason);
    const std::string Got = Payload(Reader);
    EXPECT_TRUE(Reader.PayloadFailed());
    EXPECT_LT(Got.size(), Html.size());
    EXPECT_EQ(Got, Html.substr(0, Got.size()));
    EXPECT_FALSE(Reader.NextRecord(R));
    ASSERT_EQ(Reader.Errors().size(), 1u);
    EXPECT_EQ(Reader.Errors()[0].Offset, F.Offsets[1]);
    EXPECT_NE(Reader.Errors()[0].Reason.find("truncated record"), std::string::npos)
        << Reader.Errors()[0].Reason;
  }
  // Not a WARC file at all: said once, nothing read.
  const TRead Got = ReadAll("just some text\nWARC/2.0 no\n");
  EXPECT_TRUE(Got.Names.empty());
  ASSERT_EQ(Got.Errors.size(), 1u);
  EXPECT_EQ(Got.Errors[0].Reason.find("not a WARC file"), 0u);
}

// What a reader reads of [Start, Stop) of File, from memory or from a file: each record's
// offset, name and payload, and the faults, each as one line.
std::vector<std::string> ReadRange(const std::string& File, std::uint64_t Start, std::uint64_t Stop,
                                   int Fd, std::vector<std::string>& Errors) {
  TWarcReader Reader({4096, 8192});
  if (Fd >= 0)
    Reader.Open(Fd);
  else
    Reader.Open(Bytes(File));
  Reader.SetRange(Start, Stop);
  std::vector<std::string> Out;
  TWarcRecord R;
  while (Reader.NextRecord(R)) {
    EXPECT_GE(R.Offset, Start);
    EXPECT_TRUE(R.Offset < Stop || !Reader.Splittable());
    Out.push_back(std::to_string(R.Offset) + " " + R.TargetUri + " " + Payload(Reader));
  }
  for (const qzwarc::TWarcError& E : Reader.Errors())
    Errors.push_back(std::to_string(E.Offset) + " " + E.Reason);
  return Out;
}

// Ranges [0, A), [A, B), [B, end) give the whole reading's records and faults, each once,
// for cuts on record starts, inside gzip headers, WARC headers and payloads, and past the
// end; in every layout, with faulty members and bytes between members.
TEST(WarcReader, RangesTogetherReadTheWholeFile) {
  const std::string Html = SampleHtml();
  std::vector<std::string> Records = {
      Write({"warcinfo", "", "software: test\r\n", "application/warc-fields"})};
  for (int I = 1; I <= 6; ++I)
    Records.push_back(
        Response(std::to_string(I), Html.substr(0, static_cast<std::size_t>(200 * I * I))));
  const auto Gzipped = [&](std::size_t Spoiled, std::size_t At) {
    std::string Out;
    std::vector<std::uint64_t> Starts;
    for (std::size_t I = 0; I < Records.size(); ++I) {
      std::string Member = Gzip(Records[I]);
      if (I == Spoiled)
        for (std::size_t K = At; K < At + 16; ++K)
          Member[K] = static_cast<char>(Member[K] ^ 0x5A);
      Starts.push_back(Out.size());
      Out += Member;
      if (I == 4 && Spoiled == 99)
        Out += "junk between members\r\n"; // bytes that start no member
    }
    return std::pair(Out, Starts);
  };
  struct TCase {
    const char* Name;
    std::string File;
    std::vector<std::uint64_t> Starts; // record starts, where the cuts are taken around
    bool Splittable;
    std::size_t Faults; // in the whole reading
  };
  const TFile Plain = Layout(Records, TLayout::Plain), Whole = Layout(Records, TLayout::Whole);
  std::vector<TCase> Cases = {
      {"uncompressed", Plain.Bytes, Plain.Starts, true, 0},
      {"one gzip stream", Whole.Bytes, {0, Whole.Bytes.size() / 2}, false, 0},
  };
  for (const auto& [Name, Spoiled, At, Faults] :
       {std::tuple("gzip per record", 99, 0, 1), std::tuple("a member spoiled early", 3, 12, 1),
        std::tuple("a member spoiled late", 4, 300, 1),
        std::tuple("the last member spoiled", 6, 40, 1)}) {
    auto [File, Starts] = Gzipped(static_cast<std::size_t>(Spoiled), static_cast<std::size_t>(At));
    Cases.push_back({Name, File, Starts, true, static_cast<std::size_t>(Faults)});
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TTempFile Temp(C.File);
    const int Fd = ::open(Temp.Path.c_str(), O_RDONLY);
    ASSERT_GE(Fd, 0);
    TWarcReader Probe;
    Probe.Open(Bytes(C.File));
    EXPECT_EQ(Probe.Splittable(), C.Splittable);
    std::vector<std::string> WholeErrors;
    const auto All = ReadRange(C.File, 0, UINT64_MAX, -1, WholeErrors);
    EXPECT_EQ(WholeErrors.size(), C.Faults) << (WholeErrors.empty() ? "" : WholeErrors[0]);
    EXPECT_GE(All.size(), 5u);
    std::sort(WholeErrors.begin(), WholeErrors.end());
    // Cuts around each record start: in its gzip header (or its "WARC/" line), just before
    // it, in its WARC header, in its payload; and at the end and past it.
    std::vector<std::uint64_t> Cuts = {0, 1, C.File.size(), C.File.size() + 7};
    for (const std::uint64_t S : C.Starts)
      for (const std::uint64_t D : {0u, 2u, 9u, 60u, 400u})
        if (S + D < C.File.size()) {
          Cuts.push_back(S + D);
          if (S > 0 && D == 0)
            Cuts.push_back(S - 1);
        }
    for (std::size_t I = 0; I < Cuts.size(); ++I)
      for (std::size_t J = I; J < Cuts.size(); ++J) {
        const std::uint64_t A = std::min(Cuts[I], Cuts[J]), B = std::max(Cuts[I], Cuts[J]);
        SCOPED_TRACE("cuts " + std::to_string(A) + " " + std::to_string(B));
        const int From = (I + J) % 3 == 0 ? Fd : -1; // a third of them from the file
        std::vector<std::string> Errors, Got;
        for (const auto& [Start, Stop] : {std::pair(std::uint64_t(0), A), std::pair(A, B),
                                          std::pair(B, std::uint64_t(UINT64_MAX))}) {
          const auto Part = ReadRange(C.File, Start, Stop, From, Errors);
          Got.insert(Got.end(), Part.begin(), Part.end());
        }
        EXPECT_EQ(Got, All);
        std::sort(Errors.begin(), Errors.end());
        EXPECT_EQ(Errors, WholeErrors);
      }
    ::close(Fd);
  }
  // Uncompressed, a Content-Length too long hides the next record in the block of the one
  // before: the whole reading loses it, a range that starts on it reads it.
  std::vector<std::string> Long = Records;
  Long[3] = Write({"response",
                   "3",
                   Http(200, {{"Content-Type", "text/html"}}, "<p>x</p>"),
                   "application/http",
                   "WARC/1.1",
                   {},
                   false,
                   3000});
  const TFile F = Layout(Long, TLayout::Plain);
  std::vector<std::string> Errors;
  const auto All = ReadRange(F.Bytes, 0, UINT64_MAX, -1, Errors);
  const auto Named = [](const std::string& Line) { return Line.substr(Line.find(' ') + 1, 2); };
  EXPECT_EQ(std::count_if(All.begin(), All.end(), [&](auto& L) { return Named(L) == "4 "; }), 0);
  const auto Part = ReadRange(F.Bytes, F.Starts[4], UINT64_MAX, -1, Errors);
  ASSERT_FALSE(Part.empty());
  EXPECT_EQ(Named(Part[0]), "4 ");
}

// A 50 MB chunked, gzip-coded response in a gzip member, read from a file: the payload comes
// whole in blocks of at most BlockSize while the reader's buffers stay as the options set
// them.
TEST(WarcReader, ReadsLargeRecordInBoundedMemory) {
  std::string Body;
  Body.reserve(50u << 20);
  std::uint32_t Seed = 1;
  while (Body.size() < (50u << 20)) {
    Seed = Seed * 1103515245u + 12345u;
    Body +=
        "<p class=\"c" + std::to_string(Seed >> 20) + "\">text " + std::to_string(Seed) + "</p>\n";
  }
  const std::string Coded = Chunked(Gzip(Body, 1), 1 << 20);
  const TFile F = Layout({Response("http://big/", Coded,
                                   {{"Content-Encoding", "gzip"},
                                    {"Transfer-Encoding", "chunked"},
                                    {"Content-Type", "text/html"}}),
                          Response("http://after/", "after")},
                         TLayout::PerRecord, 1);
  const TTempFile Temp(F.Bytes);
  for (const qzwarc::TWarcOptions Options :
       {qzwarc::TWarcOptions{65536, 0}, qzwarc::TWarcOptions{}}) {
    TWarcReader Reader(Options);
    ASSERT_TRUE(Reader.Open(Temp.Path));
    const std::size_t Capacity = Reader.BufferCapacity();
    EXPECT_LE(Capacity, 3 * Options.BlockSize + 2 * Options.WholeMemberLimit);
    TWarcRecord R;
    ASSERT_TRUE(Reader.NextRecord(R));
    std::uint64_t Size = 0;
    uLong Crc = crc32(0, nullptr, 0);
    for (auto B = Reader.ReadPayloadBlock(); !B.empty(); B = Reader.ReadPayloadBlock()) {
      ASSERT_LE(B.size(), Options.BlockSize);
      Size += B.size();
      Crc = crc32(Crc, B.data(), static_cast<uInt>(B.size()));
      ASSERT_EQ(Reader.BufferCapacity(), Capacity);
    }
    EXPECT_EQ(Size, Body.size());
    EXPECT_EQ(Crc, crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Body.data()),
                         static_cast<uInt>(Body.size())));
    ASSERT_TRUE(Reader.NextRecord(R));
    EXPECT_EQ(R.TargetUri, "http://after/");
    EXPECT_EQ(Reader.BufferCapacity(), Capacity);
    EXPECT_TRUE(Reader.Errors().empty());
  }
}

// The payload bound as qzhtml's block source gives the elements the page itself gives, and
// the record's charset is the transport label FindDocumentEncoding takes.
TEST(WarcReader, FeedsTheParser) {
  const std::string Html = SampleHtml();
  const TFile F = Layout({Response("http://a/", Chunked(Gzip(Html), 700),
                                   {{"Content-Type", "text/html; charset=ISO-8859-2"},
                                    {"Content-Encoding", "gzip"},
                                    {"Transfer-Encoding", "chunked"}})},
                         TLayout::PerRecord);
  auto List = [](qzhtml::THtmlReporter& Reporter) {
    std::vector<std::string> Out;
    while (Reporter.ReadElement())
      Out.push_back(std::to_string(Reporter.ElementKind()) + Reporter.ElementText());
    return Out;
  };
  qzhtml::THtmlReporter Direct;
  Direct.StartParsing(Bytes(Html));
  const auto Expected = List(Direct);

  TWarcReader Reader({4096, 0});
  Reader.Open(Bytes(F.Bytes));
  TWarcRecord R;
  ASSERT_TRUE(Reader.NextRecord(R));
  ASSERT_TRUE(R.IsHtml());
  const auto Encoding = qzhtml::FindDocumentEncoding(Bytes(Html), R.Charset);
  EXPECT_EQ(Encoding.Source, qzhtml::TDocumentEncoding::TSource::Transport);
  EXPECT_EQ(Encoding.Name, "ISO-8859-2");
  qzhtml::THtmlReporter Reporter;
  Reporter.OnReadBlock = qzhtml::Bind<&TWarcReader::ReadPayloadBlock>(Reader);
  Reporter.StartParsing();
  EXPECT_EQ(List(Reporter), Expected);
  EXPECT_GT(Expected.size(), 10u);
}
