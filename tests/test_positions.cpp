// Where elements stand in the input: byte offsets from the parser. The block path keeps
// them from its pointer, the character path by counting; test_block_path checks that both
// agree on every split, this checks the numbers themselves.
#include <qzhtml/qzLineCounter.h>

#include "test_parser_harness.h"

namespace qzhtml::test {
namespace {

struct TAt {
  TElementKind Kind;
  std::uint64_t Start, End;
  friend bool operator==(const TAt&, const TAt&) = default;
  friend std::ostream& operator<<(std::ostream& Os, const TAt& A) {
    return Os << ElementKindName(A.Kind) << ' ' << A.Start << ".." << A.End;
  }
};

struct TCase {
  std::string_view Input;
  std::uint32_t Flags;
  std::vector<TAt> Expected;
  std::uint64_t Final; // Offset() once ReadElement has returned false
};

using R_ = THtmlReporter;
constexpr std::uint32_t All = R_::rfAll & ~R_::rfTagsFiltered;

const TCase Cases[] = {
    {"a<b>c", All, {{ekText, 0, 1}, {ekTag, 1, 4}, {ekText, 4, 5}}, 5},
    {"<!-- x -->y", All, {{ekComment, 0, 10}, {ekText, 10, 11}}, 11},
    {"<script>x<y</script>z", All, {{ekScript, 0, 20}, {ekText, 20, 21}}, 21},
    {"<% a %><?b?>", All, {{ekASP, 0, 7}, {ekPHP, 7, 12}}, 12},
    {"<!DOCTYPE html>\r\n<p class=x>",
     All,
     {{ekDTD, 0, 15}, {ekText, 15, 17}, {ekTag, 17, 28}},
     28},
    // Skipped elements are consumed, and the next delivered one starts after them.
    {"<!--c-->d<i>e", R_::rfText, {{ekText, 8, 9}, {ekText, 12, 13}}, 13},
    // A zero byte ends the input where it stands.
    {std::string_view("ab\0<i>", 6), All, {{ekText, 0, 2}}, 2},
    // An element cut off by the end runs to the end.
    {"x<a href='", All, {{ekText, 0, 1}, {ekTag, 1, 10}}, 10},
    {"", All, {}, 0},
};

std::vector<TAt> Positions(THtmlReporter& R) {
  std::vector<TAt> Seen;
  while (R.ReadElement())
    Seen.push_back({R.ElementKind(), R.ElementStart(), R.ElementEnd()});
  return Seen;
}

TEST(Positions, OffsetsOfEachElementOnBothPaths) {
  for (const TCase& C : Cases) {
    TTestReporter ByChars;
    ByChars.SetReportFlags(C.Flags);
    ByChars.Start(C.Input);
    EXPECT_EQ(Positions(ByChars), C.Expected) << C.Input;
    EXPECT_EQ(ByChars.Offset(), C.Final) << C.Input;

    THtmlReporter InMemory;
    InMemory.SetReportFlags(C.Flags);
    InMemory.StartParsing(
        std::span(reinterpret_cast<const std::uint8_t*>(C.Input.data()), C.Input.size()));
    EXPECT_EQ(Positions(InMemory), C.Expected) << C.Input;
    EXPECT_EQ(InMemory.Offset(), C.Final) << C.Input;
  }
}

// A second run counts from its own start.
TEST(Positions, EveryRunCountsFromZero) {
  TTestReporter R;
  R.Start("abc<b>");
  Positions(R);
  R.Start("<i>x");
  EXPECT_EQ(Positions(R), (std::vector<TAt>{{ekTag, 0, 3}, {ekText, 3, 4}}));
}

} // namespace
} // namespace qzhtml::test

namespace qzhtml::test {
namespace {

// Line starts of the whole input, the plain way.
std::vector<std::uint64_t> LineStarts(std::string_view Input) {
  std::vector<std::uint64_t> Starts{0};
  for (std::size_t I = 0; I < Input.size(); ++I) {
    if (Input[I] == '\r' && I + 1 < Input.size() && Input[I + 1] == '\n')
      ++I;
    if (Input[I] == '\n' || Input[I] == '\r')
      Starts.push_back(I + 1);
  }
  return Starts;
}

TLineCounter::TPlace PlainPlace(const std::vector<std::uint64_t>& Starts, std::uint64_t Offset) {
  std::size_t Line = 0;
  while (Line + 1 < Starts.size() && Starts[Line + 1] <= Offset)
    ++Line;
  return {Line + 1, Offset - Starts[Line] + 1};
}

// Every offset located in order, after feeding the input in blocks of every size: the same
// places as counting over the whole input, CR LF split between blocks included.
// Inputs longer than the counter's 64-byte words as well: line breaks on both sides of a
// word's edge, a CR LF across it, runs of breaks and none.
std::vector<std::string> CounterInputs() {
  std::vector<std::string> Inputs{"ab\ncd\r\nef\rgh", "a\rb\nc", "\r\n\r\n",     "\r\r\n\n\r",
                                  "no break",         "x\n",     "\n\rx\r\n\ry", ""};
  Inputs.push_back(std::string(63, 'a') + "\r\n" + std::string(62, 'b') + "\r\r\n" +
                   std::string(64, 'c') + "\n");
  Inputs.push_back(std::string(200, '\n') + "x" + std::string(70, '\r') + "\n");
  std::string Mixed;
  std::uint32_t Seed = 7;
  for (int I = 0; I < 300; ++I) {
    Seed = Seed * 1103515245 + 12345;
    Mixed += "\r\n\r\nab<p>"[(Seed >> 16) % 9];
  }
  Inputs.push_back(Mixed);
  return Inputs;
}

TEST(LineCounter, AgreesWithCountingTheWholeInput) {
  for (const std::string& Input : CounterInputs()) {
    const auto Starts = LineStarts(Input);
    for (std::size_t Block = 1; Block <= Input.size() + 1; ++Block) {
      TLineCounter Counter;
      std::uint64_t Next = 0;
      for (std::size_t Pos = 0; Pos < Input.size(); Pos += Block) {
        const std::string_view Part = std::string_view(Input).substr(Pos, Block);
        Counter.Feed(std::span(reinterpret_cast<const std::uint8_t*>(Part.data()), Part.size()));
        for (; Next < Counter.Fed(); ++Next)
          ASSERT_EQ(Counter.Locate(Next), PlainPlace(Starts, Next))
              << testing::PrintToString(Input) << " block " << Block << " offset " << Next;
      }
      EXPECT_EQ(Counter.Locate(Input.size()), PlainPlace(Starts, Input.size()));
    }
  }
}

// The way a host uses it: each block fed as the parser takes it, each element located.
TEST(LineCounter, PlacesElementsOfARunInBlocks) {
  const std::string Input = "<html>\r\n<body>\r\n  <p>one\ntwo</p>\r<br>";
  std::size_t Pos = 0;
  TLineCounter Counter;
  auto Next = [&]() -> std::span<const std::uint8_t> {
    const std::size_t N = std::min<std::size_t>(5, Input.size() - Pos);
    const std::span<const std::uint8_t> Block(
        reinterpret_cast<const std::uint8_t*>(Input.data()) + Pos, N);
    Pos += N;
    Counter.Feed(Block);
    return Block;
  };
  THtmlReporter R;
  R.OnReadBlock = Bind<&decltype(Next)::operator()>(Next);
  R.StartParsing();
  std::vector<std::string> Seen;
  while (R.ReadElement())
    if (R.ElementKind() == ekTag) {
      const auto P = Counter.Locate(R.ElementStart());
      Seen.push_back(R.HtmlTag().TagText() + " " + std::to_string(P.Line) + ":" +
                     std::to_string(P.Column));
    }
  EXPECT_EQ(Seen, (std::vector<std::string>{"<HTML> 1:1", "<BODY> 2:1", "<P> 3:3", "</P> 4:4",
                                            "<BR> 5:1"}));
}

std::span<const std::uint8_t> Bytes(std::string_view S) {
  return {reinterpret_cast<const std::uint8_t*>(S.data()), S.size()};
}

// A host that reads blocks for the parser and says before each what it may still ask for:
// every element it is given is placed as counting over the whole input places it, whether
// the other kinds are reported or skipped, and with an element across many blocks.
TEST(LineCounter, ForgettingAllButThePendingElementKeepsEveryPlace) {
  std::vector<std::string> Inputs = CounterInputs();
  Inputs.push_back("<p>\r\n<!--" + std::string(150, '\n') + "\r-->\r\n<b>x\r\n\r" +
                   std::string(100, 'y') + "\n<i>");
  for (const std::uint32_t Flags : {All, std::uint32_t{THtmlReporter::rfTags}}) {
    for (const std::string& Input : Inputs) {
      const auto Starts = LineStarts(Input);
      for (std::size_t Block = 1; Block <= Input.size() + 1; ++Block) {
        SCOPED_TRACE(testing::PrintToString(Input) + " block " + std::to_string(Block));
        THtmlReporter R;
        R.SetReportFlags(Flags);
        TLineCounter Counter;
        std::size_t Pos = 0;
        auto Next = [&]() -> std::span<const std::uint8_t> {
          const auto Part = Bytes(std::string_view(Input).substr(Pos, Block));
          Pos += Part.size();
          Counter.Forget(R.ElementStart());
          Counter.Feed(Part);
          return Part;
        };
        R.OnReadBlock = Bind<&decltype(Next)::operator()>(Next);
        R.StartParsing();
        while (R.ReadElement())
          ASSERT_EQ(Counter.Locate(R.ElementStart()), PlainPlace(Starts, R.ElementStart()))
              << R.ElementStart();
        EXPECT_EQ(Counter.Locate(Input.size()), PlainPlace(Starts, Input.size()));
      }
    }
  }
}

// Skipped bytes count their lines and nothing else: places in the bytes fed between them,
// and at the end, are right, CR LF across the edges included.
TEST(LineCounter, SkippedBytesCountTheirLines) {
  for (const std::string& Input : CounterInputs()) {
    const auto Starts = LineStarts(Input);
    for (std::size_t Block = 1; Block <= Input.size() + 1; ++Block) {
      for (const bool SkipFirst : {true, false}) {
        SCOPED_TRACE(testing::PrintToString(Input) + " block " + std::to_string(Block));
        TLineCounter Counter;
        bool Skip = SkipFirst;
        for (std::size_t Pos = 0; Pos < Input.size(); Pos += Block, Skip = !Skip) {
          const auto Part = Bytes(std::string_view(Input).substr(Pos, Block));
          if (Skip) {
            Counter.Skip(Part);
            continue;
          }
          Counter.Feed(Part);
          for (std::uint64_t At = Pos; At < Counter.Fed(); ++At)
            ASSERT_EQ(Counter.Locate(At), PlainPlace(Starts, At)) << At;
        }
        EXPECT_EQ(Counter.Fed(), Input.size());
        EXPECT_EQ(Counter.Locate(Input.size()), PlainPlace(Starts, Input.size()));
      }
    }
  }
}

// What the counter keeps does not grow with the line breaks fed: one bit a byte not yet
// passed, and about one block for a host that forgets before each, even while one element
// runs over all of them.
TEST(LineCounter, KeepsMemoryBoundedByWhatCanStillBeAsked) {
  constexpr std::size_t BlockSize = 64 * 1024, Blocks = 256; // 16 MiB of line breaks
  const std::string Newlines(BlockSize, '\n');

  TLineCounter Unasked;
  for (std::size_t I = 0; I < Blocks; ++I)
    Unasked.Feed(Bytes(Newlines));
  EXPECT_LE(Unasked.Kept(), 2 * Unasked.Fed() / 8 + 64);
  EXPECT_EQ(Unasked.Locate(Unasked.Fed()), (TLineCounter::TPlace{Blocks * BlockSize + 1, 1}));

  THtmlReporter R;
  TLineCounter Counter;
  std::size_t Given = 0, MostKept = 0;
  auto Next = [&]() -> std::span<const std::uint8_t> {
    Counter.Forget(R.ElementStart());
    MostKept = std::max(MostKept, Counter.Kept());
    const std::string_view Part = Given < Blocks    ? std::string_view(Newlines)
                                  : Given == Blocks ? std::string_view("<p>")
                                                    : std::string_view();
    ++Given;
    Counter.Feed(Bytes(Part));
    return Bytes(Part);
  };
  R.OnReadBlock = Bind<&decltype(Next)::operator()>(Next);
  R.StartParsing();
  std::vector<std::pair<TElementKind, TLineCounter::TPlace>> Seen;
  while (R.ReadElement())
    Seen.emplace_back(R.ElementKind(), Counter.Locate(R.ElementStart()));
  EXPECT_LE(MostKept, 2 * BlockSize / 8 + 64);
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Seen[0], std::pair(ekText, TLineCounter::TPlace{1, 1}));
  EXPECT_EQ(Seen[1], std::pair(ekTag, TLineCounter::TPlace{Blocks * BlockSize + 1, 1}));
}

} // namespace
} // namespace qzhtml::test
