// bench_stress_inputs DIR MB: writes the stress inputs of synthetic_html.h into DIR, each of
// about MB megabytes (10^6 bytes), and each again doubled (the same bytes twice) to show
// that a parser's time grows in step with its input:
//   DIR/open-comment.html, DIR/open-comment-2x.html, and so for script-near-misses,
//   entities and deep-nesting. The bytes depend on MB and nothing else.
// Then the hostile inputs, whatever MB says: one construct grown to 1 MB (NAME.html) and to
// 2 MB (NAME-2x.html, the same construct twice as long, not two of it), where a step that
// takes time in the square of a tag's size shows as a ratio near 4:
//   attribute-names   one tag of distinct attribute names no table holds
//   repeated-name     one tag of one such name, over and over
//   unknown-tags      tags of distinct names no table holds, with an attribute each
//   reference-runs    one tag whose values are runs of character references, good and bad
//   long-names        one tag whose name, and an attribute's name twice over, are 1/3 each

#include <cstdio>
#include <cstdlib>
#include <string>

#include "synthetic_html.h"

namespace {

bool Write(const std::string& Path, const std::string& Data, int Copies) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr)
    return false;
  bool Ok = true;
  for (int I = 0; I < Copies; ++I)
    Ok = Ok && std::fwrite(Data.data(), 1, Data.size(), File) == Data.size();
  return std::fclose(File) == 0 && Ok;
}

// The hostile input Name of about Bytes bytes.
std::string Hostile(const std::string& Name, std::size_t Bytes) {
  std::string Out = "<!DOCTYPE html>\n<html><body>\n";
  const std::size_t Stop = Out.size() + Bytes;
  if (Name == "attribute-names") {
    Out += "<div";
    for (std::size_t I = 0; Out.size() < Stop; ++I)
      Out += " x" + std::to_string(I) + "=1";
    Out += '>';
  } else if (Name == "repeated-name") {
    Out += "<div";
    while (Out.size() < Stop)
      Out += " data-x=1";
    Out += '>';
  } else if (Name == "unknown-tags") {
    for (std::size_t I = 0; Out.size() < Stop; ++I)
      Out += "<x-t" + std::to_string(I) + " a=" + std::to_string(I) + "></x-t" + std::to_string(I) +
             ">";
  } else if (Name == "reference-runs") {
    Out += "<a title=\"";
    const std::size_t Half = Out.size() + Bytes / 2;
    while (Out.size() < Half)
      Out += "&amp;&lt;&#x26;&#38;&copy&notin;&bogus;&#;&";
    Out += "\" href=";
    while (Out.size() < Stop)
      Out += "&amp;&lt;&#x26;&#38;&copy&notin;&bogus;&#;";
    Out += '>';
  } else if (Name == "long-names") {
    const std::string Long(Bytes / 3, 'n');
    Out += "<x-" + Long + " d-" + Long + "=1 d-" + Long + "=2>";
  }
  Out += "\n</body></html>\n";
  return Out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "Usage: bench_stress_inputs DIR MB\n");
    return 2;
  }
  const std::string Dir = argv[1];
  const std::size_t Bytes = static_cast<std::size_t>(std::atoi(argv[2])) * 1000000u;
  struct TKind {
    const char* Name;
    qzbench::TStressKind Kind;
  };
  const TKind Kinds[] = {{"open-comment", qzbench::TStressKind::OpenComment},
                         {"script-near-misses", qzbench::TStressKind::ScriptNearMisses},
                         {"entities", qzbench::TStressKind::Entities},
                         {"deep-nesting", qzbench::TStressKind::DeepNesting}};
  std::uint64_t Seed = 20240601;
  for (const TKind& K : Kinds) {
    const std::string Data = qzbench::StressHtml(K.Kind, Bytes, Seed++);
    const std::string Base = Dir + "/" + K.Name;
    if (!Write(Base + ".html", Data, 1) || !Write(Base + "-2x.html", Data, 2)) {
      std::fprintf(stderr, "bench_stress_inputs: cannot write %s\n", Base.c_str());
      return 1;
    }
  }
  for (const std::string Name :
       {"attribute-names", "repeated-name", "unknown-tags", "reference-runs", "long-names"}) {
    const std::string Base = Dir + "/" + Name;
    if (!Write(Base + ".html", Hostile(Name, 1000000), 1) ||
        !Write(Base + "-2x.html", Hostile(Name, 2000000), 1)) {
      std::fprintf(stderr, "bench_stress_inputs: cannot write %s\n", Base.c_str());
      return 1;
    }
  }
  return 0;
}
