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
TEST(LineCounter, AgreesWithCountingTheWholeInput) {
  for (const std::string_view Input : {"ab\ncd\r\nef\rgh", "a\rb\nc", "\r\n\r\n", "\r\r\n\n\r",
                                       "no break", "x\n", "\n\rx\r\n\ry", ""}) {
    const auto Starts = LineStarts(Input);
    for (std::size_t Block = 1; Block <= Input.size() + 1; ++Block) {
      TLineCounter Counter;
      std::uint64_t Next = 0;
      for (std::size_t Pos = 0; Pos < Input.size(); Pos += Block) {
        const std::string_view Part = Input.substr(Pos, Block);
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

} // namespace
} // namespace qzhtml::test
