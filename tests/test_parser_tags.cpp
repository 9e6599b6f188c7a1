// Tags, attributes, and the SCRIPT and STYLE bodies read with their start tag.
#include "test_parser_harness.h"

#include <string>
#include <vector>

namespace qzhtml::test {
namespace {

using Attribs = std::vector<std::pair<std::string, std::string>>;

// Runs the tag slot with one routine of the tag reader over Input.
template <void (TTestReporter::*Routine)()>
TDispatch TagOnce(TTestReporter& R, std::string_view Input) {
  R.FTagHandler = Bind<Routine>(R);
  return DispatchOnce(R, Input);
}

struct NameCase {
  std::string_view Input;
  int Tag;
  std::string_view Buffer;
  char Next;
};

const NameCase kNames[] = {
    // input           tag   buffer (the name as typed)  next
    {"<a>", 1, "a", '>'},
    {"</A>", -1, "A", '>'},
    {"< b>", 8, "b", '>'},
    {"<\t\n/b>", -8, "b", '>'},
    {"</ b>", 0, "", ' '},
    {"<>", 0, "", '>'},
    {"</>", 0, "", '>'},
    {"<", 0, "", 0},
    {"<h1>", 36, "h1", '>'},
    {"<h7>", 0, "h", '7'},
    {"<h10>", 36, "h1", '0'},
    {"<td0>", 82, "td", '0'},
    {"<td2>", 0, "td2", '>'},
    {"<br/>", 0, "br/", '>'},
    {"<br />", 15, "br", ' '},
    {"<//b>", 0, "/b", '>'},
    {"<a-b>", 1, "a", '-'},
    {"<BlockQuote>", 13, "BlockQuote", '>'},
    {"<blockquotes>", 0, "blockquotes", '>'},
    {"<s>", 69, "s", '>'},
    {"<sup>", 79, "sup", '>'},
    {"<var>", 92, "var", '>'},
    {"<article>", 7, "article", '>'},
    {"<a\xE9>", 1, "a", '\xE9'},
};

TEST(TagName, SignedNumberNameAndNextByte) {
  TTestReporter R;
  for (const auto& C : kNames) {
    SCOPED_TRACE(Printable(C.Input));
    R.HtmlTag().AddAttrib(46, "left over");
    const TDispatch D = TagOnce<&TTestReporter::NameOnly>(R, C.Input);
    EXPECT_EQ(R.FElementKind, ekTag);
    EXPECT_EQ(R.HtmlTag().TagID, C.Tag);
    EXPECT_EQ(R.HtmlTag().AttribCount(), 0);
    EXPECT_EQ(R.ElementText(), C.Buffer);
    EXPECT_EQ(D.Next, static_cast<std::uint8_t>(C.Next));
  }
}

// A count, not a stack, never below 0; the text slot follows it after every PRE tag.
TEST(TagName, PreDepthCountsPreTagsOnly) {
  TTestReporter R;
  const std::pair<std::string_view, int> Steps[] = {
      {"<pre>", 1},  {"<PRE>", 2},  {"</pre>", 1}, {"</pre>", 0},
      {"</pre>", 0}, {"<pre/>", 0}, {"<prex>", 0}, {"<pre>", 1},
  };
  for (const auto& [Input, Level] : Steps) {
    SCOPED_TRACE(Input);
    TagOnce<&TTestReporter::NameOnly>(R, Input);
    EXPECT_EQ(R.FPreLevel, Level);
    EXPECT_EQ(R.FTextHandler, Level > 0 ? R.FPreTextHandler : R.FNormalTextHandler);
  }
}

struct AttribCase {
  std::string_view Input;
  Attribs Expected;
  std::string_view Buffer;
  char Next;
};

const AttribCase kAttribs[] = {
    // input                                   attributes                          buffer   next
    {"<a href=x>", {{"href", "x"}}, "x", 0},
    {"<a HREF = 'x' >", {{"href", "x"}}, "", 0},
    {"<a title=' x '>", {{"title", " x"}}, " x", 0},
    {"<a title=\"it's\">", {{"title", "it's"}}, "it's", 0},
    {"<a title=a\"b'c>", {{"title", "a\"b'c"}}, "a\"b'c", 0},
    {"<a href=x/>", {{"href", "x/"}}, "x/", 0},
    {"<img src=x />", {{"src", "x"}}, "", 0},
    {"<input checked disabled>", {{"checked", ""}, {"disabled", ""}}, "disabled", 0},
    {"<input type=checkbox checked=checked>",
     {{"type", "checkbox"}, {"checked", "checked"}},
     "checked",
     0},
    {"<a href=>", {{"href", ""}}, "", 0},
    {"<a href= title=x>", {{"href", "title=x"}}, "title=x", 0},
    {"<a href=a href=b>", {{"href", "a"}}, "b", 0},
    {"<td colspan2=3>", {{"colspan", ""}}, "", 0},
    {"<a foo='title'>", {{"title", ""}}, "", 0},
    {"<a data-x=1 href=y>", {{"href", "y"}}, "y", 0},
    {"<a foo='x>y'>z", {}, "x", 'y'},
    {"<a title='x>y'>z", {{"title", "x"}}, "", 'z'},
    {"<a title='abc", {{"title", "abc"}}, "abc", 0},
    {"<a title='abc ", {{"title", "abc"}}, "abc", 0},
    {"<a", {}, "", 0},
    {"<a ", {}, "", 0},
    {"<a href", {{"href", ""}}, "href", 0},
    {"<a href=", {{"href", ""}}, "", 0},
    {"<a'b'>", {}, "", 0},
    {"<a 1 2 3>", {}, "", 0},
    {"<a <b href=x>", {{"href", "x"}}, "x", 0},
    {"</p class=x>", {{"class", "x"}}, "x", 0},
    {"<p>", {}, "", 0},
    {"<a href=x >", {{"href", "x"}}, "", 0},
    {"<a foo>", {}, "foo", 0},
    {"<meta http-equiv=refresh>", {{"http-equiv", "refresh"}}, "refresh", 0},
    {"<a href=abc\xE9>", {{"href", "abc\xE9"}}, "abc\xE9", 0},
};

TEST(Attributes, ValuesAsTypedFirstOneWins) {
  TTestReporter R;
  for (const auto& C : kAttribs) {
    SCOPED_TRACE(Printable(C.Input));
    const TDispatch D = TagOnce<&TTestReporter::NameAndAttributes>(R, C.Input);
    EXPECT_EQ(D.E.Attribs, C.Expected);
    EXPECT_EQ(R.ElementText(), C.Buffer);
    EXPECT_EQ(D.Next, static_cast<std::uint8_t>(C.Next));
  }
}

// The skip ends at the first '>', quotes or not, and keeps the record as the name left it.
TEST(Attributes, SkipTagEndsAtTheFirstGreaterThan) {
  TTestReporter R;
  TDispatch D = TagOnce<&TTestReporter::NameAndSkip>(R, "<a title='x>y'>z");
  EXPECT_EQ(D.Next, 'y');
  EXPECT_EQ(D.E, Tag(1, {}, "a"));
  D = TagOnce<&TTestReporter::NameAndSkip>(R, "<a");
  EXPECT_EQ(D.Next, 0);
}

struct BodyCase {
  std::string_view Input;
  TElementKind Kind;
  std::string_view Text;
  char Next;
  Attribs Expected = {};
};

const BodyCase kBodies[] = {
    // input                                     kind      body             next
    {"<script></script>x", ekScript, "", 'x'},
    {"<style>p{}</style>x", ekStyle, "p{}", 'x'},
    {"<script>if (a<b) f();</script>", ekScript, "if (a<b) f();", 0},
    {"<script>a</b>c</script>", ekScript, "a</b>c", 0},
    {"<script>x</ script>y</script>", ekScript, "x</ script>y", 0},
    {"<script>x<</script>", ekScript, "x<", 0},
    {"<script>x</s<</script>", ekScript, "x</s<", 0},
    {"<script>x</scrip</script>", ekScript, "x</scrip", 0},
    {"<script>x</SCRIPT >y", ekScript, "x", 'y'},
    {"<script>x</ScRiPt>y", ekScript, "x", 'y'},
    {"<script>x</scriptx>y", ekScript, "x", 'y'},
    {"<script>x</style>y</script>", ekScript, "x</style>y", 0},
    {"<STYLE>a</StYlE>", ekStyle, "a", 0},
    {"<style>a</styl</style>", ekStyle, "a</styl", 0},
    {"<script>w('</script>');</script>", ekScript, "w('", '\''},
    {"<script>x</script a='>'>", ekScript, "x", '\''},
    {"<script src='a.js'/>b</script>", ekScript, "b", 0, {{"src", "a.js"}}},
    {"<script type='text/javascript'>x</script>", ekScript, "x", 0, {{"type", "text/javascript"}}},
    {"<style media=print>x</style>", ekStyle, "x", 0, {{"media", "print"}}},
    // cut off by end of input
    {"<script", ekScript, "", 0},
    {"<script type", ekScript, "", 0, {{"type", ""}}},
    {"<script>abc", ekScript, "abc", 0},
    {"<script>abc</scr", ekScript, "abc</scr", 0},
    {"<script>abc</script", ekScript, "abc", 0},
    {"<script>abc</script  ", ekScript, "abc", 0},
    {"<style>abc</styl", ekStyle, "abc</styl", 0},
    {"<style>abc</style", ekStyle, "abc", 0},
};

// The skippers consume what the readers do and leave the kind and buffer as the tag name
// left them.
TEST(ScriptAndStyle, ReaderAndSkipperStopOnTheSameByte) {
  for (const auto& C : kBodies) {
    SCOPED_TRACE(Printable(C.Input));
    TTestReporter R;
    const TDispatch Read = DispatchOnce(R, C.Input);
    EXPECT_TRUE(Read.Ready);
    const int Id = C.Kind == ekScript ? TagIdSCRIPT : TagIdSTYLE;
    EXPECT_EQ(Read.E, (Element{C.Kind, std::string(C.Text), Id, C.Expected}));
    EXPECT_EQ(Read.Next, static_cast<std::uint8_t>(C.Next));

    TTestReporter S;
    S.SetReportFlags(0);
    const TDispatch Skip = DispatchOnce(S, C.Input);
    EXPECT_FALSE(Skip.Ready);
    EXPECT_EQ(Skip.Next, Read.Next);
    EXPECT_EQ(S.FElementKind, ekTag);
    EXPECT_EQ(S.HtmlTag().TagID, Id);
    EXPECT_EQ(S.HtmlTag().AttribCount(), 0);
    const std::string_view Name = C.Kind == ekScript ? "script" : "style";
    EXPECT_EQ(S.ElementText(), C.Input.substr(1, Name.size()));
  }
}

// The end tag that closes a body is consumed with it; one that stands alone is a tag.
TEST(ScriptAndStyle, EndTagOutsideABodyIsAnOrdinaryTag) {
  EXPECT_EQ(ReadAll("<script>a</script></script></style>"),
            (std::vector<Element>{{ekScript, "a", TagIdSCRIPT}, Tag(-71), Tag(-77)}));
  EXPECT_EQ(ReadAll("<script>w('</script>');</script>"),
            (std::vector<Element>{{ekScript, "w('", TagIdSCRIPT}, Text("');"), Tag(-71)}));
}

} // namespace
} // namespace qzhtml::test
