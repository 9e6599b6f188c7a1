// bench_compare CONTENDER FILE: one timed parse of FILE, for bench/compare.py, which starts
// a fresh process per measurement and reads the peak memory of each.
//
// The file is read into memory first; only the parse is timed, by the wall clock and by the
// thread's CPU clock, which a busy shared machine disturbs less. Prints one JSON line:
//   {"contender": ..., "seconds": ..., "cpu_seconds": ..., "bytes": ..., "checksum": ...}
// Contenders:
//   qz-block-all     qzhtml, StartParsing(span), every kind reported, entities decoded,
//                    each element read as a host would (qz_drive.h)
//   qz-callback-all  the same through OnReadAnsiChar, a trivial in-memory source
//   qz-block-skip    StartParsing(span), every kind skipped
//   qz-block-html5   qz-block-all with the HTML5 reading of tags and UTF-8 references
//   libxml2-sax      libxml2's HTML parser over the buffer, SAX callbacks that only count
//   gumbo            gumbo's full parse to a tree (it has no lighter mode); the tree is
//                    freed after the clock stops
//   memchr           the limit: memchr for every '<', counted
// Every contender gets the bytes before the first byte 0, if the file has one.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "qz_drive.h"

#ifdef QZBENCH_HAVE_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#endif
#ifdef QZBENCH_HAVE_GUMBO
#include <gumbo.h>
#endif

namespace {

using TBytes = std::span<const std::uint8_t>;

// The whole file in one buffer read straight into, so its pages are touched before timing.
bool ReadFile(const char* Path, std::vector<std::uint8_t>& Data) {
  const int Fd = ::open(Path, O_RDONLY);
  if (Fd < 0)
    return false;
  struct stat Info {};
  bool Ok = ::fstat(Fd, &Info) == 0;
  if (Ok)
    Data.resize(static_cast<std::size_t>(Info.st_size));
  std::size_t Done = 0;
  while (Ok && Done < Data.size()) {
    const ssize_t N = ::read(Fd, Data.data() + Done, Data.size() - Done);
    if (N <= 0)
      Ok = false;
    else
      Done += static_cast<std::size_t>(N);
  }
  ::close(Fd);
  if (const void* Zero = std::memchr(Data.data(), 0, Data.size()); Zero != nullptr)
    Data.resize(static_cast<std::size_t>(static_cast<const std::uint8_t*>(Zero) - Data.data()));
  return Ok;
}

std::uint64_t Memchr(TBytes Data) {
  std::uint64_t Count = 0;
  const auto* P = Data.data();
  const auto* End = P + Data.size();
  while (P != End) {
    P = static_cast<const std::uint8_t*>(std::memchr(P, '<', static_cast<std::size_t>(End - P)));
    if (P == nullptr)
      break;
    ++Count;
    ++P;
  }
  return Count;
}

#ifdef QZBENCH_HAVE_LIBXML2
std::uint64_t SaxCount = 0;
void SaxStartElement(void*, const xmlChar*, const xmlChar**) {
  ++SaxCount;
}
void SaxEndElement(void*, const xmlChar*) {
  ++SaxCount;
}
void SaxCharacters(void*, const xmlChar*, int Length) {
  SaxCount += static_cast<std::uint64_t>(Length);
}
void SaxComment(void*, const xmlChar*) {
  ++SaxCount;
}

// The buffer is parsed where it lies, as one document. RECOVER lets a script end only at
// its own end tag, as the others do; HUGE lifts the 10 MB cap on one comment or text run.
std::uint64_t Libxml2Sax(TBytes Data) {
  htmlParserCtxtPtr Ctxt = htmlCreateMemoryParserCtxt(reinterpret_cast<const char*>(Data.data()),
                                                      static_cast<int>(Data.size()));
  if (Ctxt == nullptr)
    return 0;
  htmlSAXHandler Sax{};
  Sax.startElement = SaxStartElement;
  Sax.endElement = SaxEndElement;
  Sax.characters = SaxCharacters;
  Sax.ignorableWhitespace = SaxCharacters;
  Sax.cdataBlock = SaxCharacters; // script and style bodies
  Sax.comment = SaxComment;
  *Ctxt->sax = Sax;
  Ctxt->userData = nullptr;
  htmlCtxtUseOptions(Ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                               HTML_PARSE_NONET | XML_PARSE_HUGE);
  htmlParseDocument(Ctxt);
  htmlFreeParserCtxt(Ctxt);
  return SaxCount;
}
#endif

double ThreadCpuSeconds() {
  timespec Now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

// Both clocks, read together at the start and at the end of the parse.
struct TStamp {
  std::chrono::steady_clock::time_point Wall;
  double Cpu = 0;
  static TStamp Now() { return {std::chrono::steady_clock::now(), ThreadCpuSeconds()}; }
};

int Usage() {
  std::fprintf(stderr, "Usage: bench_compare CONTENDER FILE\nContenders: qz-block-all "
                       "qz-callback-all qz-block-skip qz-block-html5 libxml2-sax gumbo memchr\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3)
    return Usage();
  const std::string_view Contender = argv[1];
  std::vector<std::uint8_t> Buffer;
  if (!ReadFile(argv[2], Buffer)) {
    std::fprintf(stderr, "bench_compare: cannot read %s\n", argv[2]);
    return 1;
  }
  const TBytes Data(Buffer);
#ifdef QZBENCH_HAVE_LIBXML2
  xmlInitParser();
#endif
#ifdef QZBENCH_HAVE_GUMBO
  GumboOptions Options = kGumboDefaultOptions;
  Options.max_errors = 0;
  GumboOutput* Tree = nullptr;
#endif

  std::uint64_t Checksum = 0;
  TStamp Start;
  TStamp Stop;
  try {
    const auto Qz = [&](qzbench::TQzMode Mode) {
      Start = TStamp::Now();
      Checksum = qzbench::RunQzhtml(Mode, Data).Checksum;
      Stop = TStamp::Now();
    };
    if (Contender == "qz-block-all") {
      Qz(qzbench::TQzMode::BlockAll);
    } else if (Contender == "qz-callback-all") {
      Qz(qzbench::TQzMode::CallbackAll);
    } else if (Contender == "qz-block-skip") {
      Qz(qzbench::TQzMode::BlockSkip);
    } else if (Contender == "qz-block-html5") {
      Qz(qzbench::TQzMode::BlockHtml5);
    } else if (Contender == "memchr") {
      Start = TStamp::Now();
      Checksum = Memchr(Data);
      Stop = TStamp::Now();
#ifdef QZBENCH_HAVE_LIBXML2
    } else if (Contender == "libxml2-sax") {
      Start = TStamp::Now();
      Checksum = Libxml2Sax(Data);
      Stop = TStamp::Now();
#endif
#ifdef QZBENCH_HAVE_GUMBO
    } else if (Contender == "gumbo") {
      Start = TStamp::Now();
      Tree = gumbo_parse_with_options(&Options, reinterpret_cast<const char*>(Data.data()),
                                      Data.size());
      Stop = TStamp::Now();
      Checksum = Tree->root->v.element.children.length;
#endif
    } else {
      std::fprintf(stderr, "bench_compare: unknown or not built: %s\n", argv[1]);
      return Usage();
    }
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "bench_compare: %s failed: %s\n", argv[1], Error.what());
    return 1;
  }
#ifdef QZBENCH_HAVE_GUMBO
  if (Tree != nullptr)
    gumbo_destroy_output(&Options, Tree);
#endif
  const double Seconds = std::chrono::duration<double>(Stop.Wall - Start.Wall).count();
  std::printf("{\"contender\": \"%s\", \"seconds\": %.9f, \"cpu_seconds\": %.9f, \"bytes\": %zu, "
              "\"checksum\": %" PRIu64 "}\n",
              argv[1], Seconds, Stop.Cpu - Start.Cpu, Data.size(), Checksum);
  return 0;
}
