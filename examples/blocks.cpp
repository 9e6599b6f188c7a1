// blocks: reads an HTML file in blocks, as a program reads a file too large to hold, and
// lists its tags with their byte offsets.
//
//   blocks FILE [BLOCK-SIZE]
//
// The parser asks the block source for the next block whenever it has used up the last
// one; an element may span any number of blocks. Each block stays valid until the next
// call, so one buffer serves them all. The output does not depend on the block size.
#include <qzhtml/qzHtmlParser.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace {

class TFileBlocks {
public:
  TFileBlocks(std::FILE* File, std::size_t BlockSize) : FFile(File), FBuffer(BlockSize) {}

  // The next block; an empty one at the end of the file or at a read error.
  std::span<const std::uint8_t> Read() {
    const std::size_t N = std::fread(FBuffer.data(), 1, FBuffer.size(), FFile);
    return {FBuffer.data(), N};
  }

private:
  std::FILE* FFile;
  std::vector<std::uint8_t> FBuffer;
};

} // namespace

int main(int Argc, char** Argv) {
  if (Argc < 2 || Argc > 3) {
    std::cerr << "usage: blocks FILE [BLOCK-SIZE]\n";
    return 2;
  }
  std::size_t BlockSize = 64 * 1024;
  if (Argc == 3) {
    const std::string_view Size = Argv[2];
    const auto [End, Error] = std::from_chars(Size.data(), Size.data() + Size.size(), BlockSize);
    if (Error != std::errc() || End != Size.data() + Size.size() || BlockSize == 0) {
      std::cerr << "blocks: BLOCK-SIZE must be a positive number, not " << Size << '\n';
      return 2;
    }
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> File(std::fopen(Argv[1], "rb"),
                                                             &std::fclose);
  if (!File) {
    std::cerr << "blocks: cannot open " << Argv[1] << '\n';
    return 1;
  }

  TFileBlocks Source(File.get(), BlockSize);
  qzhtml::THtmlReporter Reporter;
  Reporter.SetReportFlags(qzhtml::THtmlReporter::rfTags);
  Reporter.OnReadBlock = qzhtml::Bind<&TFileBlocks::Read>(Source);
  Reporter.StartParsing();
  while (Reporter.ReadElement())
    std::cout << Reporter.ElementStart() << '-' << Reporter.ElementEnd() << ' '
              << Reporter.HtmlTag().TagText() << '\n';
  if (std::ferror(File.get())) {
    std::cerr << "blocks: read error in " << Argv[1] << '\n';
    return 1;
  }
  return 0;
}
