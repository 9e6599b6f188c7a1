// Replays fuzz inputs without libFuzzer: each argument is a file or a directory of files,
// and every file is run through the target once. CTest runs it over the corpus.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

bool Replay(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "cannot read %s\n", File.string().c_str());
    return false;
  }
  const std::vector<char> Bytes{std::istreambuf_iterator<char>(In),
                                std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
    return 2;
  }
  std::size_t Count = 0;
  bool Ok = true;
  for (int I = 1; I < argc; ++I) {
    const std::filesystem::path Arg(argv[I]);
    std::error_code Error;
    if (std::filesystem::is_directory(Arg, Error)) {
      for (const auto& Entry : std::filesystem::recursive_directory_iterator(Arg)) {
        if (!Entry.is_regular_file())
          continue;
        Ok = Replay(Entry.path()) && Ok;
        ++Count;
      }
    } else {
      Ok = Replay(Arg) && Ok;
      ++Count;
    }
  }
  std::printf("replayed %zu inputs\n", Count);
  return Ok && Count > 0 ? 0 : 1;
}
