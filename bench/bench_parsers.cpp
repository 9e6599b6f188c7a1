// bench_parsers: qzhtml's element loop against established HTML parsers on the same bytes.
//
//   bench_parsers [benchmark options] [FILE...]
//
// Inputs: a synthetic page built here, the pages listed in corpus.txt that exist on this
// machine, and any FILE given. Each input gets one row per parser; the bytes/second column
// gives the ratios. Each competitor does the least it can: libxml2's push parser with
// callbacks that only count, libxml2 building its tree, gumbo building its tree (it has no
// lighter mode), with errors neither printed nor collected where that can be switched off.
// Counters, from one extra untimed parse: allocs/MB (heap calls per MiB of input) and
// peak_heap (highest growth of the heap during the parse, in bytes).

#include <qzhtml/qzHtmlParser.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "synthetic_html.h"

#ifdef QZBENCH_HAVE_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#endif
#ifdef QZBENCH_HAVE_GUMBO
#include <gumbo.h>
#endif

namespace {

struct TInput {
  std::string Name;
  std::string Data;
};

// The reporter's character source over a block of memory: 0 at the end, and ever after.
class TMemorySource {
public:
  explicit TMemorySource(const std::string& Data)
      : FPos(reinterpret_cast<const std::uint8_t*>(Data.data())), FEnd(FPos + Data.size()) {}
  std::uint8_t Next() { return FPos != FEnd ? *FPos++ : 0; }

private:
  const std::uint8_t* FPos;
  const std::uint8_t* FEnd;
};

enum class TQzMode {
  All,        // every kind reported, entities decoded; each element's view is read
  AllTagText, // as All, and each tag rendered back to text as a listing would
  Defaults,   // a fresh reporter as it comes
  None,       // nothing reported: every element skipped
};

std::uint64_t ParseQzhtml(const std::string& Data, TQzMode Mode) {
  using qzhtml::THtmlReporter;
  TMemorySource Source(Data);
  THtmlReporter Reporter;
  Reporter.OnReadAnsiChar = qzhtml::Bind<&TMemorySource::Next>(Source);
  switch (Mode) {
  case TQzMode::All:
  case TQzMode::AllTagText:
    // The filter bit would suppress every plain tag; "all" means every element.
    Reporter.SetReportFlags(THtmlReporter::rfAll & ~THtmlReporter::rfTagsFiltered);
    Reporter.SetConvertEntities(true);
    break;
  case TQzMode::Defaults:
    break;
  case TQzMode::None:
    Reporter.SetReportFlags(0);
    Reporter.SetConvertEntities(false);
    break;
  }
  Reporter.StartParsing();
  std::uint64_t Sum = 0;
  while (Reporter.ReadElement()) {
    const std::string_view View = Reporter.ElementView();
    Sum += View.size() + Reporter.ElementKind();
    if (!View.empty())
      Sum += static_cast<std::uint8_t>(View.back());
    if (Reporter.ElementKind() == qzhtml::ekTag) {
      const qzhtml::THtmlTag& Tag = Reporter.HtmlTag();
      Sum += static_cast<std::uint64_t>(Tag.TagID + Tag.AttribCount());
      if (Mode == TQzMode::AllTagText)
        Sum += Tag.TagText().size();
    }
  }
  return Sum;
}

#ifdef QZBENCH_HAVE_LIBXML2
void SaxStartElement(void* Ctx, const xmlChar*, const xmlChar**) {
  ++*static_cast<std::uint64_t*>(Ctx);
}
void SaxEndElement(void* Ctx, const xmlChar*) {
  ++*static_cast<std::uint64_t*>(Ctx);
}
void SaxCharacters(void* Ctx, const xmlChar*, int Length) {
  *static_cast<std::uint64_t*>(Ctx) += static_cast<std::uint64_t>(Length);
}
void SaxComment(void* Ctx, const xmlChar*) {
  ++*static_cast<std::uint64_t*>(Ctx);
}

constexpr int XmlOptions = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

std::uint64_t ParseLibxml2Sax(const std::string& Data) {
  htmlSAXHandler Sax{};
  Sax.startElement = SaxStartElement;
  Sax.endElement = SaxEndElement;
  Sax.characters = SaxCharacters;
  Sax.ignorableWhitespace = SaxCharacters;
  Sax.cdataBlock = SaxCharacters; // script and style bodies
  Sax.comment = SaxComment;
  std::uint64_t Count = 0;
  htmlParserCtxtPtr Ctxt =
      htmlCreatePushParserCtxt(&Sax, &Count, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  htmlCtxtUseOptions(Ctxt, XmlOptions);
  htmlParseChunk(Ctxt, Data.data(), static_cast<int>(Data.size()), 1);
  htmlFreeParserCtxt(Ctxt);
  return Count;
}

std::uint64_t ParseLibxml2Tree(const std::string& Data) {
  htmlDocPtr Doc = htmlReadMemory(Data.data(), static_cast<int>(Data.size()), nullptr, "UTF-8",
                                  XmlOptions | HTML_PARSE_COMPACT);
  const std::uint64_t Result = Doc != nullptr && Doc->children != nullptr;
  xmlFreeDoc(Doc);
  return Result;
}
#endif

#ifdef QZBENCH_HAVE_GUMBO
std::uint64_t ParseGumbo(const std::string& Data) {
  GumboOptions Options = kGumboDefaultOptions;
  Options.max_errors = 0;
  GumboOutput* Output = gumbo_parse_with_options(&Options, Data.data(), Data.size());
  const std::uint64_t Result = Output->root->v.element.children.length;
  gumbo_destroy_output(&Options, Output);
  return Result;
}
#endif

using TParse = std::function<std::uint64_t(const std::string&)>;

void RunParser(benchmark::State& State, const TInput& Input, const TParse& Parse) {
  const double Size = static_cast<double>(Input.Data.size());
  {
    qzbench::TAllocScope Scope;
    benchmark::DoNotOptimize(Parse(Input.Data));
    const qzbench::TAllocStats Stats = Scope.Stats();
    State.counters["allocs/MB"] = static_cast<double>(Stats.Calls) * (1 << 20) / Size;
    State.counters["peak_heap"] =
        benchmark::Counter(static_cast<double>(Stats.PeakLive), benchmark::Counter::kDefaults,
                           benchmark::Counter::kIs1024);
  }
  for (auto _ : State)
    benchmark::DoNotOptimize(Parse(Input.Data));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) *
                          static_cast<std::int64_t>(Input.Data.size()));
}

void Register(const TInput& Input) {
  const auto Add = [&Input](const char* Parser, TParse Parse) {
    benchmark::RegisterBenchmark((Input.Name + "/" + Parser).c_str(), [&Input, Parse](
                                                                          benchmark::State& State) {
      RunParser(State, Input, Parse);
    })->Unit(benchmark::kMillisecond);
  };
  const auto Qz = [](TQzMode Mode) {
    return [Mode](const std::string& Data) { return ParseQzhtml(Data, Mode); };
  };
  Add("qzhtml_all", Qz(TQzMode::All));
  Add("qzhtml_all_tagtext", Qz(TQzMode::AllTagText));
  Add("qzhtml_default", Qz(TQzMode::Defaults));
  Add("qzhtml_none", Qz(TQzMode::None));
#ifdef QZBENCH_HAVE_LIBXML2
  Add("libxml2_sax", ParseLibxml2Sax);
  Add("libxml2_tree", ParseLibxml2Tree);
#endif
#ifdef QZBENCH_HAVE_GUMBO
  Add("gumbo", ParseGumbo);
#endif
}

// The whole file, or nothing when it cannot be read. The parsers stop at a byte 0 in their
// own ways, so every one gets the bytes before it.
std::string ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  if (!File)
    return {};
  std::ostringstream Text;
  Text << File.rdbuf();
  std::string Data = std::move(Text).str();
  if (const auto Zero = Data.find('\0'); Zero != std::string::npos)
    Data.resize(Zero);
  return Data;
}

std::string InputName(const std::string& Path, std::size_t Size) {
  std::string Name = Path.substr(Path.find_last_of('/') + 1);
  if (const auto Dot = Name.rfind('.'); Dot != std::string::npos && Dot != 0)
    Name.resize(Dot);
  return Name + "-" + std::to_string((Size + 512) / 1024) + "K";
}

// Paths from the corpus list: one a line, '#' starts a comment.
std::vector<std::string> CorpusPaths(const char* ListPath) {
  std::vector<std::string> Paths;
  std::ifstream List(ListPath);
  for (std::string Line; std::getline(List, Line);) {
    Line.erase(0, Line.find_first_not_of(" \t"));
    if (const auto Hash = Line.find('#'); Hash != std::string::npos)
      Line.resize(Hash);
    Line.erase(Line.find_last_not_of(" \t\r") + 1);
    if (!Line.empty())
      Paths.push_back(Line);
  }
  return Paths;
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
#ifdef QZBENCH_HAVE_LIBXML2
  xmlInitParser();
#endif
  // Registered benchmarks keep references into this list: it is filled before the first.
  std::vector<std::unique_ptr<TInput>> Inputs;
  Inputs.push_back(
      std::make_unique<TInput>(TInput{"synthetic-4M", qzbench::SyntheticHtml(4u << 20, 20240601)}));
  std::vector<std::string> Paths;
#ifdef QZBENCH_CORPUS_LIST
  Paths = CorpusPaths(QZBENCH_CORPUS_LIST);
#endif
  for (int I = 1; I < argc; ++I)
    Paths.emplace_back(argv[I]);
  for (const std::string& Path : Paths) {
    std::string Data = ReadFile(Path);
    if (Data.empty()) {
      std::fprintf(stderr, "bench_parsers: skipping %s (missing, unreadable or empty)\n",
                   Path.c_str());
      continue;
    }
    const std::string Name = InputName(Path, Data.size());
    Inputs.push_back(std::make_unique<TInput>(TInput{Name, std::move(Data)}));
  }
  for (const auto& Input : Inputs)
    Register(*Input);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#ifdef QZBENCH_HAVE_LIBXML2
  xmlCleanupParser();
#endif
  return 0;
}
