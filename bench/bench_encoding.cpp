// bench_encoding: the per-reference and per-byte costs of the UTF-8 pieces the readers and
// the front ends call: a named reference's lookup (the common names of real pages, the
// whole table, and runs that match no name), the UTF-8 check and the UTF-16 transcoder.
#include <qzhtml/qzEncoding.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../lib/src/qzReferences.h"

namespace {

struct TRow {
  std::string_view Name;
  std::string_view Utf8;
};

constexpr TRow AllReferences[] = {
#include "../lib/src/qzHtml5Entities.inc"
};

// The runs a reader hands over, weighted roughly as pages use them.
const std::vector<std::string_view> Common = {
    "amp;",   "nbsp;",  "lt;",     "gt;",     "quot;",  "amp;",    "nbsp;", "copy;",
    "mdash;", "rsquo;", "hellip;", "laquo;",  "raquo;", "eacute;", "nbsp",  "amp",
    "ndash;", "ldquo;", "rdquo;",  "middot;", "reg;",   "times;",  "amp;",  "nbsp;",
};

void Lookup(benchmark::State& State, const std::vector<std::string_view>& Runs) {
  char Out[qzhtml::detail::MaxReferenceUtf8];
  std::size_t OutLen = 0;
  for (auto _ : State)
    for (const std::string_view Run : Runs) {
      std::size_t Used = qzhtml::detail::MatchNamedReference(Run.data(), Run.size(), Out, OutLen);
      benchmark::DoNotOptimize(Used);
      benchmark::DoNotOptimize(Out);
    }
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(Runs.size()));
}

void BM_NamedReferenceCommon(benchmark::State& State) {
  Lookup(State, Common);
}
BENCHMARK(BM_NamedReferenceCommon);

void BM_NamedReferenceWholeTable(benchmark::State& State) {
  std::vector<std::string_view> Runs;
  for (const auto& R : AllReferences)
    Runs.push_back(R.Name);
  Lookup(State, Runs);
}
BENCHMARK(BM_NamedReferenceWholeTable);

// Query strings and text that only look like references: "&id=", "&page2", "&notaname;".
void BM_NamedReferenceMisses(benchmark::State& State) {
  Lookup(State, {"id", "page2", "notaname;", "x;", "utm", "Q;", "sessionid", "lang", "amq"});
}
BENCHMARK(BM_NamedReferenceMisses);

std::string MixedUtf8(std::size_t Size) {
  std::string S;
  while (S.size() < Size)
    S += "<p class=\"x\">Plain text with an \xC3\xA9 here, a \xE2\x82\xAC there, "
         "and \xF0\x9F\x98\x80 now and then.</p>\n";
  return S;
}

void BM_IsValidUtf8(benchmark::State& State) {
  const std::string S = MixedUtf8(1 << 20);
  const std::span<const std::uint8_t> Bytes(reinterpret_cast<const std::uint8_t*>(S.data()),
                                            S.size());
  for (auto _ : State)
    benchmark::DoNotOptimize(qzhtml::IsValidUtf8(Bytes));
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(S.size()));
}
BENCHMARK(BM_IsValidUtf8);

void BM_Utf16Decode(benchmark::State& State) {
  // The same text as UTF-16LE, decoded in 64 KiB blocks.
  const std::string S = MixedUtf8(1 << 20);
  std::u16string U;
  for (std::size_t I = 0; I < S.size();) {
    const auto B = static_cast<unsigned char>(S[I]);
    char32_t C = B;
    std::size_t N = 1;
    if (B >= 0xF0)
      C = B & 0x07u, N = 4;
    else if (B >= 0xE0)
      C = B & 0x0Fu, N = 3;
    else if (B >= 0xC0)
      C = B & 0x1Fu, N = 2;
    for (std::size_t K = 1; K < N; ++K)
      C = (C << 6) | (static_cast<unsigned char>(S[I + K]) & 0x3Fu);
    I += N;
    if (C >= 0x10000) {
      U += static_cast<char16_t>(0xD800 + ((C - 0x10000) >> 10));
      U += static_cast<char16_t>(0xDC00 + ((C - 0x10000) & 0x3FF));
    } else {
      U += static_cast<char16_t>(C);
    }
  }
  std::vector<std::uint8_t> Bytes;
  for (const char16_t C : U) {
    Bytes.push_back(static_cast<std::uint8_t>(C & 0xFF));
    Bytes.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  std::string Out;
  for (auto _ : State) {
    Out.clear();
    qzhtml::TUtf16Decoder D(false);
    for (std::size_t I = 0; I < Bytes.size(); I += 65536)
      D.Decode(std::span(Bytes).subspan(I, std::min<std::size_t>(65536, Bytes.size() - I)), Out);
    D.Finish(Out);
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Bytes.size()));
}
BENCHMARK(BM_Utf16Decode);

} // namespace

BENCHMARK_MAIN();
