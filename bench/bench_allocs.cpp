// bench_allocs FILE...: heap calls of qzhtml's three measured ways of reading (qz_drive.h)
// over each FILE, one JSON line per file and way:
//   {"file": ..., "contender": ..., "bytes": ..., "elements": ..., "calls": ...,
//    "further_calls": ...}
// calls counts one whole parse, reporter construction included. further_calls is what a
// parse of the file twice over (in one buffer) takes beyond that: the cost of more input
// of the same kind once the buffers have grown, 0 when nothing is allocated per element.
// A separate program from bench_compare: counting replaces malloc for the whole process.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

#include "alloc_count.h"
#include "qz_drive.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: bench_allocs FILE...\n");
    return 2;
  }
  const struct {
    const char* Name;
    qzbench::TQzMode Mode;
  } Ways[] = {{"qz-block-all", qzbench::TQzMode::BlockAll},
              {"qz-callback-all", qzbench::TQzMode::CallbackAll},
              {"qz-block-skip", qzbench::TQzMode::BlockSkip}};
  for (int I = 1; I < argc; ++I) {
    std::ifstream File(argv[I], std::ios::binary);
    std::vector<std::uint8_t> Data((std::istreambuf_iterator<char>(File)),
                                   std::istreambuf_iterator<char>());
    if (!File.eof() && !File) {
      std::fprintf(stderr, "bench_allocs: cannot read %s\n", argv[I]);
      return 1;
    }
    for (std::size_t Z = 0; Z < Data.size(); ++Z)
      if (Data[Z] == 0) {
        Data.resize(Z);
        break;
      }
    std::vector<std::uint8_t> Twice(Data);
    Twice.insert(Twice.end(), Data.begin(), Data.end());
    for (const auto& Way : Ways) {
      const auto Count = [&](const std::vector<std::uint8_t>& Input, std::uint64_t& Elements) {
        qzbench::TAllocScope Scope;
        Elements = qzbench::RunQzhtml(Way.Mode, Input).Elements;
        return Scope.Stats().Calls;
      };
      std::uint64_t Elements = 0;
      std::uint64_t Ignored = 0;
      std::uint64_t Once = 0;
      std::uint64_t Double = 0;
      try {
        Once = Count(Data, Elements);
        Double = Count(Twice, Ignored);
      } catch (const std::exception& Error) {
        std::fprintf(stderr, "bench_allocs: %s on %s: %s\n", Way.Name, argv[I], Error.what());
        return 1;
      }
      std::printf("{\"file\": \"%s\", \"contender\": \"%s\", \"bytes\": %zu, \"elements\": "
                  "%llu, \"calls\": %llu, \"further_calls\": %lld}\n",
                  argv[I], Way.Name, Data.size(), static_cast<unsigned long long>(Elements),
                  static_cast<unsigned long long>(Once),
                  static_cast<long long>(Double) - static_cast<long long>(Once));
    }
  }
  return 0;
}
