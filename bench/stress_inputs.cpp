// bench_stress_inputs DIR MB: writes the stress inputs of synthetic_html.h into DIR, each of
// about MB megabytes (10^6 bytes), and each again doubled (the same bytes twice) to show
// that a parser's time grows in step with its input:
//   DIR/open-comment.html, DIR/open-comment-2x.html, and so for script-near-misses,
//   entities and deep-nesting. The bytes depend on MB and nothing else.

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
  return 0;
}
