// The block path against the character path on any bytes: the first three bytes choose the
// switches (the report flags, entity conversion, the HTML5 reading of tags and UTF-8
// references) and how the rest is cut into blocks; the rest is the document. A run over memory,
// a run over blocks and a run one byte at a time must deliver the same elements, tag records,
// PRE depths and offsets, and neither source may be asked for more after the input has ended.
// Offsets also grow: each element starts where the previous one ended or later, and ends
// after its start, within the input.
#include <qzhtml/qzHtmlParser.h>

#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using qzhtml::THtmlReporter;

struct TSeen {
  qzhtml::TElementKind Kind;
  std::string Text;
  std::int8_t TagID;
  std::string TagName;
  bool EndTag;
  bool SelfClosing;
  std::vector<std::pair<std::uint8_t, std::string>> Attribs;
  std::vector<std::string> AttribNames;
  std::int32_t AttribCapacity;
  std::int32_t PreLevel;
  std::uint64_t Start;
  std::uint64_t End;
  bool operator==(const TSeen&) const = default;
};

// Blocks of 1 to 64 bytes, or now and then a long one, from a small generator seeded by
// the input, each in a buffer that is overwritten once the next block is asked for.
struct TBlocks {
  const std::uint8_t* Data;
  std::size_t Size;
  std::uint32_t State;
  bool ZeroEnds; // false in the HTML5 reading, which reads a zero byte as U+FFFD
  std::size_t Pos = 0;
  bool Ended = false;
  std::vector<std::uint8_t> Block;

  std::span<const std::uint8_t> Read() {
    CHECK(!Ended);
    std::fill(Block.begin(), Block.end(), std::uint8_t{'-'});
    if (Pos == Size) {
      Ended = true;
      return {};
    }
    State = State * 1103515245u + 12345u;
    const std::uint32_t R = State >> 16;
    std::size_t N = R % 8 == 0 ? 1 + R % 4096 : 1 + R % 64;
    if (N > Size - Pos)
      N = Size - Pos;
    Block.assign(Data + Pos, Data + Pos + N);
    Pos += N;
    for (const std::uint8_t B : Block)
      Ended = Ended || (ZeroEnds && B == 0);
    return Block;
  }
};

std::vector<TSeen> Drain(THtmlReporter& R, std::size_t Size) {
  std::vector<TSeen> Out;
  std::uint64_t Last = 0;
  while (R.ReadElement()) {
    CHECK(Out.size() < Size);
    const qzhtml::THtmlTag& T = R.HtmlTag();
    TSeen S{R.ElementKind(),
            std::string(R.ElementView()),
            T.TagID,
            std::string(T.TagName()),
            T.IsEndTag(),
            T.IsSelfClosing(),
            {},
            {},
            T.AttribCapacity(),
            R.PreLevel(),
            R.ElementStart(),
            R.ElementEnd()};
    CHECK(Last <= S.Start && S.Start < S.End && S.End <= Size);
    Last = S.End;
    for (std::int32_t I = 0; I < T.AttribCount(); ++I) {
      S.Attribs.emplace_back(T.AttribID(I), T.AttribValueView(I));
      S.AttribNames.emplace_back(T.AttribName(I));
    }
    Out.push_back(std::move(S));
  }
  CHECK(!R.ReadElement());
  CHECK(Last <= R.Offset() && R.Offset() <= Size);
  return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 3)
    return 0;
  const std::uint32_t Flags =
      (static_cast<std::uint32_t>(Data[0]) | (static_cast<std::uint32_t>(Data[1]) << 8u)) &
      THtmlReporter::rfAll;
  const bool Convert = (Data[1] & 0x80) != 0;
  const bool Html5 = (Data[1] & 0x40) != 0;
  const bool Utf8 = (Data[1] & 0x20) != 0;
  const std::uint32_t Seed = Data[2];
  Data += 3;
  Size -= 3;

  auto Configure = [&](THtmlReporter& R) {
    R.SetReportFlags(Flags);
    R.SetConvertEntities(Convert);
    R.SetHtml5Syntax(Html5);
    R.SetUtf8References(Utf8);
  };

  THtmlReporter ByChars;
  Configure(ByChars);
  TSource Chars{Data, Size};
  ByChars.OnReadAnsiChar = qzhtml::Bind<&TSource::Read>(Chars);
  ByChars.StartParsing();
  auto Expected = Drain(ByChars, Size + 1);

  // A copy of its own, so that a read past its end shows under the address sanitizer.
  const std::vector<std::uint8_t> Copy(Data, Data + Size);
  THtmlReporter InMemory;
  Configure(InMemory);
  InMemory.StartParsing(std::span(Copy));
  // In the HTML5 reading a buffer and blocks read a zero byte as U+FFFD and go on, where the
  // character source ends at it: there the buffer's run is the one blocks must match.
  const bool ZeroReadOn = Html5 && std::find(Copy.begin(), Copy.end(), 0) != Copy.end();
  if (ZeroReadOn)
    Expected = Drain(InMemory, Size + 1);
  else
    CHECK(Drain(InMemory, Size + 1) == Expected);

  THtmlReporter ByBlocks;
  Configure(ByBlocks);
  TBlocks Blocks{Data, Size, Seed, !Html5, 0, false, {}};
  ByBlocks.OnReadBlock = qzhtml::Bind<&TBlocks::Read>(Blocks);
  ByBlocks.StartParsing();
  CHECK(Drain(ByBlocks, Size + 1) == Expected);
  return 0;
}
