// The parser core: dispatch on the start of markup, the element buffer, end of input and
// what carries over from one run to the next.
#include "test_parser_harness.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace qzhtml::test {
namespace {

struct DispatchCase {
  std::string_view Input;
  std::vector<Element> Expected;
};

// The opener decides the kind and is not part of the text.
const DispatchCase kDispatch[] = {
    // input                              elements
    {"abc<b>", {Text("abc"), Tag(8)}},
    {"<b>", {Tag(8)}},
    {"</b>", {Tag(-8)}},
    {"< b>", {Tag(8)}},
    {"<>", {}},
    {"<", {}},
    {"<!DOCTYPE html>", {{ekDTD, "DOCTYPE html"}}},
    {"<!>", {{ekDTD, ""}}},
    {"<!", {{ekDTD, ""}}},
    {"<!---->", {{ekComment, ""}}},
    {"<!-- x -->", {{ekComment, " x "}}},
    {"<!--", {{ekComment, ""}}},
    {"<!--#include virtual='a' -->", {{ekSSI, "include virtual='a' "}}},
    {"<!--#", {{ekSSI, ""}}},
    {"<!-- #x -->", {{ekComment, " #x "}}},
    {"<%= a %>", {{ekASP, "= a "}}},
    {"<%", {{ekASP, ""}}},
    {"<?php ?>", {{ekPHP, "php "}}},
    {"<?", {{ekPHP, ""}}},
    {"\x80<", {Text("\x80")}},
};

TEST(Dispatch, OpenerChoosesTheKind) {
  for (const auto& C : kDispatch) {
    SCOPED_TRACE(Printable(C.Input));
    EXPECT_EQ(ReadAll(C.Input), C.Expected);
  }
}

TEST(Dispatch, DroppedDashOpenerLeavesTheRestToTheNextDispatch) {
  EXPECT_EQ(ReadAll("<!-x"), (std::vector<Element>{Text("x")}));
  EXPECT_EQ(ReadAll("<!-<b>"), (std::vector<Element>{Tag(8)}));
  EXPECT_EQ(ReadAll("<!-"), (std::vector<Element>{}));
}

TEST(Dispatch, EmptyInputDeliversNothing) {
  TTestReporter R;
  R.Start("");
  EXPECT_EQ(R.Offset(), 0u);
  EXPECT_FALSE(R.ReadElement());
  EXPECT_EQ(R.Source.Reads(), 1u);
}

using Hook = TParserTestHook;

// Elements of 1 to 44 bytes in turn: the buffer grows only when one does not fit.
TEST(ElementBuffer, GrowsByAQuarterPlusFourRoundedToFour) {
  TTestReporter R;
  EXPECT_EQ(R.ElementText(), "");
  EXPECT_EQ(R.ElementView(), "");
  EXPECT_EQ(Hook::BufferCapacity(R), 0);
  // The element lengths that grow the buffer, and the capacity they grow it to.
  const std::vector<std::pair<int, int>> Growth = {{1, 4},   {5, 8},   {9, 12}, {13, 16},
                                                   {17, 24}, {25, 32}, {33, 44}};
  std::vector<std::pair<int, int>> Seen;
  for (int N = 1; N <= 44; ++N) {
    const std::int32_t Before = Hook::BufferCapacity(R);
    const std::string Doc(static_cast<std::size_t>(N), static_cast<char>('a' + N % 26));
    EXPECT_EQ(ReadAll(R, Doc), (std::vector<Element>{Text(Doc)}));
    if (Hook::BufferCapacity(R) != Before)
      Seen.emplace_back(N, Hook::BufferCapacity(R));
    EXPECT_EQ(Hook::BufferCapacity(R) % 4, 0);
  }
  EXPECT_EQ(Seen, Growth);

  // A later element of at most 44 bytes reuses the block.
  const char* Block = R.ElementView().data();
  const std::string Again(44, 'x');
  EXPECT_EQ(ReadAll(R, Again), (std::vector<Element>{Text(Again)}));
  EXPECT_EQ(R.ElementView().data(), Block);
  EXPECT_EQ(Hook::BufferCapacity(R), 44);
}

TEST(ElementBuffer, CapacitySequence) {
  const std::vector<std::int32_t> Expected = {4,  8,  12,  16,  24,  32,  44,  56,
                                              72, 92, 116, 148, 188, 236, 296, 372};
  std::vector<std::int32_t> Seen;
  std::int32_t Cap = 0;
  for (std::size_t I = 0; I < Expected.size(); ++I)
    Seen.push_back(Cap = Hook::GrownCapacity(Cap));
  EXPECT_EQ(Seen, Expected);
}

// The length and capacity are signed 32-bit: the last step stops at the largest multiple
// of 4 they hold, and an element past it fails cleanly instead of overflowing.
TEST(ElementBuffer, GrowthStopsAtTheLimitAndThenFailsCleanly) {
  constexpr std::int32_t Max = Hook::MaxBufferCapacity;
  EXPECT_EQ(Max, 2147483644);
  EXPECT_EQ(Hook::GrownCapacity(1717986900), 2147483629 & ~3); // rule, just below
  EXPECT_EQ(Hook::GrownCapacity(1717986916), Max);             // rule gives 2147483649
  EXPECT_EQ(Hook::GrownCapacity(Max - 4), Max);
  EXPECT_THROW(Hook::GrownCapacity(Max), EElementTooLarge);

  // A full buffer at the limit: the append throws before anything is touched. The buffer
  // is declared full over a small real block, which the failing growth never reaches.
  TTestReporter R;
  Hook::AppendChar(R, 'a');
  const char* const Block = R.ElementView().data();
  Hook::SetBufferFill(R, Max, Max);
  try {
    Hook::AppendChar(R, 'b');
    ADD_FAILURE() << "no exception";
  } catch (const EElementTooLarge& E) {
    EXPECT_NE(std::string(E.what()).find("2147483644"), std::string::npos) << E.what();
  }
  EXPECT_EQ(R.ElementView().data(), Block);
  EXPECT_EQ(R.ElementView().size(), static_cast<std::size_t>(Max));
  EXPECT_EQ(Hook::BufferCapacity(R), Max);

  // Back to the real state: the parser reads on.
  Hook::SetBufferFill(R, 1, 4);
  EXPECT_EQ(R.ElementText(), "a");
  EXPECT_EQ(ReadAll(R, "<p>ok"), (std::vector<Element>{Tag(65), Text("ok")}));
}

TEST(ElementBuffer, LongElementIsKeptWhole) {
  const std::string Body(1 << 20, 'x');
  EXPECT_EQ(ReadAll("<!--" + Body + "-->"), (std::vector<Element>{{ekComment, Body}}));
}

// A 0 from the source ends the run for good: the source is not asked again, even by a
// reader that advances past a 0, until the next StartParsing. The strict source throws
// on such a read.
TEST(EndOfInput, ZeroByteEndsTheRunAndTheSourceIsNotAskedAgain) {
  using namespace std::string_literals;
  const std::string Docs[] = {
      "ab\0<p>cd"s,
      "<a title='x\0'>y"s,
      "<a title=\0 x>"s,
      "<!-- a\0 -->b"s,
      "<script>x\0</script>"s,
      "&am\0p;"s,
      "<pre>a\0b"s,
      "<%a%\0>b"s,
  };
  for (const std::string& Doc : Docs) {
    SCOPED_TRACE(Printable(Doc));
    const std::string Prefix = Doc.substr(0, Doc.find('\0'));
    for (const std::uint32_t Flags : {kEvery, 0u}) {
      TTestReporter R;
      R.SetReportFlags(Flags);
      const auto Got = ReadAll(R, Doc);
      EXPECT_EQ(Got, ReadAll(Prefix, Flags));
      EXPECT_EQ(R.Source.Position(), Prefix.size() + 1);
    }
  }
}

// Documents cut at every length still end, under every switch and with entities both ways,
// and the source is read at most once per byte plus the final 0.
TEST(EndOfInput, EveryPrefixEnds) {
  const std::string Docs[] = {
      "<!DOCTYPE html><html><head><title>T &amp; U</title><style a=b>p{}</style>"
      "<script type='x'>if (a<b) f('</scr');</script></head><body bgcolor=red>"
      "<!-- c -- d --><!--#include file='f' --><% asp %><? php ?>"
      "<p class=\"x y\" id = z title='a>b'>text &lt; &#65;&#9; &nbsp;x</p>"
      "<pre>  a\n\tb &amp; </pre><a href=x/>y</a><!-x<br/></body></html>",
      "<a HREF = 'x' foo='title' data-x=1 title=' y '>&#4294967361;&ampn;&sup5;</a",
  };
  for (const std::string& Doc : Docs) {
    for (std::size_t N = 0; N <= Doc.size(); ++N) {
      const std::string Cut = Doc.substr(0, N);
      SCOPED_TRACE(Cut);
      for (const std::uint32_t Flags : {kEvery, std::uint32_t{THtmlReporter::rfAll}, 0u}) {
        for (const bool Convert : {true, false}) {
          TTestReporter R;
          R.SetReportFlags(Flags);
          R.SetConvertEntities(Convert);
          ReadAll(R, Cut);
          EXPECT_LE(R.Source.Reads(), N + 1);
        }
      }
    }
  }
}

TEST(EndOfInput, ReadElementBeforeStartParsingReturnsFalse) {
  THtmlReporter R;
  EXPECT_FALSE(R.ReadElement());
  EXPECT_FALSE(R.ReadElement());
  EXPECT_EQ(R.ElementKind(), ekNone);
  EXPECT_EQ(R.ElementText(), "");
}

// Nothing but the look-ahead is renewed between runs: an unclosed PRE stays open.
TEST(Runs, PreLevelCarriesOverIntoTheNextRun) {
  TTestReporter R;
  const std::string Doc = " a  b <pre>x  y";
  EXPECT_EQ(ReadAll(R, Doc), (std::vector<Element>{Text(" a b "), Tag(67), Text("x  y")}));
  EXPECT_EQ(R.PreLevel(), 1);

  // The second run starts in PRE mode, its first text verbatim, and opens a second level.
  EXPECT_EQ(ReadAll(R, Doc), (std::vector<Element>{Text(" a  b "), Tag(67), Text("x  y")}));
  EXPECT_EQ(R.PreLevel(), 2);
}

TEST(Runs, RewoundSourceGivesTheSameElements) {
  TTestReporter R;
  const std::string Doc = "<p class=a>x &amp; y<!--c--></p>";
  const auto First = ReadAll(R, Doc);
  EXPECT_EQ(ReadAll(R, Doc), First);
  EXPECT_EQ(First.size(), 4u);
}

} // namespace
} // namespace qzhtml::test
