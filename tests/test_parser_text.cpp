// Text between markup: whitespace collapsing, PRE text, and entities decoded or copied.
#include "test_parser_harness.h"

#include <string>

namespace qzhtml::test {
namespace {

// Decode and Copy run with entity conversion on and off. PreDecode is Decode after an earlier run
// has left a PRE open, so its whitespace is expected verbatim.
enum class Mode { Decode, Copy, PreDecode };

// One stretch of text at the start of Input: Text is what the reader must deliver, and Next is the
// byte it must stop on, with 0 meaning that the input ran out.
struct TextCase {
  Mode M;
  std::string_view Input;
  std::string_view Text;
  char Next;
};

// Decoded characters take part in collapsing: a decoded space merges with its neighbours, and a
// decoded tab (9) is dropped after a space, but kept before one, which is then dropped itself.
// Numeric values wrap at 32 bits: 4294967361 is 2^32 + 65 and gives "A", while 256 stays as
// written. The literal split before "b" keeps that letter from being read as part of the hex
// escape.
const TextCase kText[] = {
    // mode           input                  text                 next
    {Mode::Decode, "Hello   world<", "Hello world", '<'},
    {Mode::Decode, "\n  Hello\n</p>", " Hello ", '<'},
    {Mode::Decode, " \t\r\n \t<", " ", '<'},
    {Mode::Decode,
     "a\x01\x1F"
     "b\x7F\x80<",
     "a b\x7F\x80", '<'},
    {Mode::Decode, "AT&amp;T<", "AT&T", '<'},
    {Mode::Decode, "a &amp; b<", "a & b", '<'},
    {Mode::Decode, "&lt;b&gt;<", "<b>", '<'},
    {Mode::Decode, "&amp;;x<", "&;x", '<'},
    {Mode::Decode, "&amp x<", "& x", '<'},
    {Mode::Decode, "&AMP;<", "&AMP;", '<'},
    {Mode::Decode, "&#65;<", "A", '<'},
    {Mode::Decode, "&#065;<", "A", '<'},
    {Mode::Decode, "&#65<", "A", '<'},
    {Mode::Decode, "&#x41;<", "&#x41;", '<'},
    {Mode::Decode, "&#;<", "&#;", '<'},
    {Mode::Decode, "&#<", "&#", '<'},
    {Mode::Decode, "&#128;<", "&#128;", '<'},
    {Mode::Decode, "&euro;<", "\x80", '<'},
    {Mode::Decode, "&#256;<", "&#256;", '<'},
    {Mode::Decode, "&#4294967361;<", "A", '<'},
    {Mode::Decode, "&#0;<", "&#0;", '<'},
    {Mode::Decode, "a &#32; b<", "a b", '<'},
    {Mode::Decode, "a&#9;b<", "a\tb", '<'},
    {Mode::Decode, "a&#9; b<", "a\tb", '<'},
    {Mode::Decode, "a &#9;b<", "a b", '<'},
    {Mode::Decode, "a&#10;&#13;b<", "a\nb", '<'},
    {Mode::Decode, "x&nbsp; y<", "x\xA0 y", '<'},
    {Mode::Decode, "a & b<", "a & b", '<'},
    {Mode::Decode, "a &<b>", "a &", '<'},
    {Mode::Decode, "a &", "a &", 0},
    {Mode::Decode, "&amp", "&", 0},
    {Mode::Decode, "&sup5;<", "&sup5;", '<'},
    {Mode::Decode, "&sup2;<", "\xB2", '<'},
    {Mode::Decode, "&ampn;<", "&ampn;", '<'},
    {Mode::Decode, "&COPY;&copy;&Copy;<", "\xA9\xA9&Copy;", '<'},
    {Mode::Decode, "caf\xE9<", "caf\xE9", '<'},
    {Mode::Decode, "a  ", "a ", 0},
    {Mode::PreDecode, "  a\n\tb<", "  a\n\tb", '<'},
    {Mode::PreDecode, "&lt;x&gt;<", "<x>", '<'},
    {Mode::PreDecode, "a &#32; b<", "a   b", '<'},
    {Mode::PreDecode, "a &amp b &x; c", "a & b &x; c", 0},
    {Mode::Copy, "AT&amp;T<", "AT&amp;T", '<'},
    {Mode::Copy, "a &amp; b<", "a &amp; b", '<'},
    {Mode::Copy, "x&amp;  y<", "x&amp; y", '<'},
    {Mode::Copy, "&#65;<", "&#65;", '<'},
    {Mode::Copy, "&#x41;<", "&#x41;", '<'},
    {Mode::Copy, "&#9; a<", "&#9; a", '<'},
    {Mode::Copy, "a & b<", "a & b", '<'},
    {Mode::Copy, "&<b>", "&", '<'},
    {Mode::Copy, "&", "&", 0},
    {Mode::Copy, "&amp;;<", "&amp;;", '<'},
};

// The skipper stops where the reader does and leaves the kind and the buffer alone.
TEST(Text, ReaderAndSkipperStopOnTheSameByte) {
  for (const auto& C : kText) {
    SCOPED_TRACE(Printable(C.Input));
    TTestReporter R;
    // S keeps its default setting, so the skipper has to find the same end whether R decodes or
    // copies.
    R.SetConvertEntities(C.M != Mode::Copy);
    TTestReporter S;
    // With comments the only kind reported, text goes to the skipper, and the comment read before
    // it leaves a known kind and buffer to compare against.
    S.SetReportFlags(THtmlReporter::rfComments);
    // The PRE depth carries over from a run that opens one.
    if (C.M == Mode::PreDecode) {
      ReadAll(R, "<pre>");
      // S does not report tags, so this run delivers nothing and serves only to open the PRE.
      ReadAll(S, "<pre>");
      ASSERT_EQ(R.PreLevel(), 1);
    }
    const TFirst Read = ReadFirst(R, C.Input);
    EXPECT_TRUE(Read.Delivered);
    EXPECT_EQ(Read.E, Text(std::string(C.Text)));
    EXPECT_EQ(Read.Next, static_cast<std::uint8_t>(C.Next));

    // After a comment "z", the text skipped.
    EXPECT_EQ(DispatchAfter(S, "<!--z-->", C.Input), Read.End);
    EXPECT_EQ(S.ElementKind(), ekComment);
    EXPECT_EQ(S.ElementText(), "z");
  }
}

// Text switched off still counts PRE tags, so text reported again inside PRE is verbatim.
TEST(Text, PreDepthIsKeptWhileTextIsOff) {
  TTestReporter R;
  R.SetReportText(false);
  R.Start("a  b<pre>c  d<b>e  f</b></pre>g  h");
  // The first read passes over "a  b", because text is off, and delivers the PRE tag.
  ASSERT_TRUE(R.ReadElement());
  EXPECT_EQ(Current(R), Tag(67));
  // Switched on between two elements of the same run: "c  d" and "e  f" must keep both spaces,
  // while "g  h" after the end tag collapses.
  R.SetReportText(true);
  std::vector<Element> Rest;
  while (R.ReadElement())
    Rest.push_back(Current(R));
  EXPECT_EQ(Rest, (std::vector<Element>{Text("c  d"), Tag(8), Text("e  f"), Tag(-8), Tag(-67),
                                        Text("g h")}));
}

TEST(Text, ConvertEntitiesAppliesFromTheNextElement) {
  TTestReporter R;
  R.Start("&amp;<b>&amp;");
  ASSERT_TRUE(R.ReadElement());
  EXPECT_EQ(R.ElementText(), "&");
  // The first text is already delivered, so its "&" stands; the same reference after the tag must
  // now come out as written.
  R.SetConvertEntities(false);
  // This read takes the tag, the next one the text behind it.
  ASSERT_TRUE(R.ReadElement());
  ASSERT_TRUE(R.ReadElement());
  EXPECT_EQ(R.ElementText(), "&amp;");
}

} // namespace
} // namespace qzhtml::test
