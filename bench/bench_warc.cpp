// bench_warc: a .warc.gz of 1,500 HTML responses (about 45 MB of records, one gzip member
// each, as crawlers write them) decompressed alone, with zlib streaming each member and
// with libdeflate inflating each member whole, against reading every record's payload
// through qzwarc::TWarcReader streamed by zlib only and with whole members (its default).
// Bytes are counted uncompressed, so the rows compare directly; a second file whose bodies
// are also gzip content-coded shows the cost of undoing the content coding.
#include <qzwarc/qzWarcReader.h>

#include "../tests/warc/warc_writer.h"
#include "synthetic_html.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

struct TCorpus {
  std::string File;
  std::uint64_t Plain = 0; // bytes of the records uncompressed
};

TCorpus MakeCorpus(bool ContentCoded) {
  std::vector<std::string> Records;
  std::uint64_t Plain = 0;
  for (std::uint64_t I = 0; I < 1500; ++I) {
    // Pages of 4 to 90 KB, as a crawl's HTML runs.
    const std::string Html = qzbench::SyntheticHtml(4000 + (I * 7919) % 86000, I + 1);
    warctest::TFields Headers = {{"Content-Type", "text/html; charset=utf-8"}};
    std::string Body = Html;
    if (ContentCoded) {
      Headers.push_back({"Content-Encoding", "gzip"});
      Body = warctest::Gzip(Html);
    }
    Records.push_back(
        warctest::Write({"response", "http://example.com/" + std::to_string(I),
                         warctest::Http(200, Headers, Body), "application/http; msgtype=response"},
                        static_cast<int>(I)));
    Plain += Records.back().size();
  }
  return {warctest::Layout(Records, warctest::TLayout::PerRecord).Bytes, Plain};
}

const TCorpus& Corpus(bool ContentCoded) {
  static const TCorpus Plain = MakeCorpus(false), Coded = MakeCorpus(true);
  return ContentCoded ? Coded : Plain;
}

std::span<const std::uint8_t> Bytes(const std::string& S) {
  return {reinterpret_cast<const std::uint8_t*>(S.data()), S.size()};
}

void Finish(benchmark::State& State, const TCorpus& C) {
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(C.Plain));
  State.counters["gz_MB"] = static_cast<double>(C.File.size()) / 1e6;
}

// zlib, member after member into a 64 KiB buffer: the floor for any streaming reader.
void BM_ZlibMembers(benchmark::State& State) {
  const TCorpus& C = Corpus(false);
  std::vector<std::uint8_t> Out(64 * 1024);
  z_stream Z{};
  inflateInit2(&Z, 16 + MAX_WBITS);
  for (auto _ : State) {
    const auto In = Bytes(C.File);
    std::size_t At = 0, Made = 0;
    while (At < In.size()) {
      inflateReset(&Z);
      Z.next_in = const_cast<Bytef*>(In.data() + At);
      Z.avail_in = static_cast<uInt>(In.size() - At);
      int Result = Z_OK;
      while (Result == Z_OK) {
        Z.next_out = Out.data();
        Z.avail_out = static_cast<uInt>(Out.size());
        Result = inflate(&Z, Z_NO_FLUSH);
        Made += Out.size() - Z.avail_out;
      }
      At = static_cast<std::size_t>(Z.next_in - In.data());
      if (Result != Z_STREAM_END)
        State.SkipWithError("zlib failed");
    }
    benchmark::DoNotOptimize(Made);
  }
  inflateEnd(&Z);
  Finish(State, C);
}

// libdeflate, each member whole into a 1 MiB buffer (the reader's WholeMemberLimit).
void BM_LibdeflateMembers(benchmark::State& State) {
  const TCorpus& C = Corpus(false);
  std::vector<std::uint8_t> Out(1 << 20);
  libdeflate_decompressor* D = libdeflate_alloc_decompressor();
  for (auto _ : State) {
    const auto In = Bytes(C.File);
    std::size_t At = 0, Made = 0;
    while (At < In.size()) {
      std::size_t Used = 0, Got = 0;
      if (libdeflate_gzip_decompress_ex(D, In.data() + At, In.size() - At, Out.data(), Out.size(),
                                        &Used, &Got) != LIBDEFLATE_SUCCESS) {
        State.SkipWithError("libdeflate failed");
        break;
      }
      At += Used;
      Made += Got;
    }
    benchmark::DoNotOptimize(Made);
  }
  libdeflate_free_decompressor(D);
  Finish(State, C);
}

// Every record's headers and every payload block, through the reader.
void ReadAll(benchmark::State& State, bool ContentCoded, std::size_t WholeLimit) {
  const TCorpus& C = Corpus(ContentCoded);
  qzwarc::TWarcReader Reader({64 * 1024, WholeLimit});
  qzwarc::TWarcRecord Record;
  for (auto _ : State) {
    Reader.Open(Bytes(C.File));
    std::size_t Records = 0, Payload = 0;
    while (Reader.NextRecord(Record)) {
      ++Records;
      for (auto B = Reader.ReadPayloadBlock(); !B.empty(); B = Reader.ReadPayloadBlock())
        Payload += B.size();
    }
    if (Records != 1500 || !Reader.Errors().empty())
      State.SkipWithError("records missing or faulty");
    benchmark::DoNotOptimize(Payload);
  }
  Finish(State, C);
}

void BM_ReaderZlib(benchmark::State& State) {
  ReadAll(State, false, 0);
}
void BM_ReaderWhole(benchmark::State& State) {
  ReadAll(State, false, 1 << 20);
}
void BM_ReaderZlibContentGzip(benchmark::State& State) {
  ReadAll(State, true, 0);
}
void BM_ReaderWholeContentGzip(benchmark::State& State) {
  ReadAll(State, true, 1 << 20);
}

} // namespace

BENCHMARK(BM_ZlibMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderZlibContentGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderWholeContentGzip)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
