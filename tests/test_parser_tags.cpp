// Tags, attributes, and the SCRIPT and STYLE bodies read with their start tag.
#include "test_parser_harness.h"

#include <string>
#include <vector>

namespace qzhtml::test {
namespace {

using Attribs = std::vector<std::pair<std::string, std::string>>;

// Takes what the tag record, the buffer and the look-ahead show once the first tag name of
// a run has been read: a handler for every tag number, called in place of the rest of the
// tag, which it leaves to the next dispatch.
struct TNameProbe {
  TTestReporter* R = nullptr;
  std::string_view Input;
  int Calls = 0;
  Element E;
  std::uint8_t Next = 0xFF;

  void Note() {
    if (Calls++ != 0)
      return;
    E = Current(*R);
    Next = ByteAt(Input, R->Offset());
  }
  void Attach(TTestReporter& Reporter) {
    R = &Reporter;
    for (int Id = -MaxTagId; Id <= MaxTagId; ++Id)
      Reporter.SetTagHandler(static_cast<std::int8_t>(Id), Bind<&TNameProbe::Note>(*this));
  }
};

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
  R.SetReportFlags(0);
  TNameProbe Probe;
  Probe.Attach(R);
  for (const auto& C : kNames) {
    SCOPED_TRACE(Printable(C.Input));
    R.HtmlTag().AddAttrib(46, "left over");
    Probe.Calls = 0;
    Probe.Input = C.Input;
    ReadAll(R, C.Input);
    EXPECT_GE(Probe.Calls, 1);
    EXPECT_EQ(Probe.E, Tag(C.Tag, {}, std::string(C.Buffer)));
    EXPECT_EQ(Probe.Next, static_cast<std::uint8_t>(C.Next));
  }
}

// A count, not a stack, never below 0; the text after each PRE tag is read as its depth
// says, verbatim inside PRE.
TEST(TagName, PreDepthCountsPreTagsOnly) {
  TTestReporter R;
  const std::pair<std::string_view, int> Steps[] = {
      {"<pre>", 1},  {"<PRE>", 2},  {"</pre>", 1}, {"</pre>", 0},
      {"</pre>", 0}, {"<pre/>", 0}, {"<prex>", 0}, {"<pre>", 1},
  };
  for (const auto& [Input, Level] : Steps) {
    SCOPED_TRACE(Input);
    const auto Got = ReadAll(R, std::string(Input) + "a  b");
    EXPECT_EQ(R.PreLevel(), Level);
    ASSERT_FALSE(Got.empty());
    EXPECT_EQ(Got.back(), Text(Level > 0 ? "a  b" : "a b"));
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
    const TFirst F = ReadFirst(R, C.Input);
    EXPECT_TRUE(F.Delivered);
    EXPECT_EQ(F.E.Kind, ekTag);
    EXPECT_EQ(F.E.Attribs, C.Expected);
    EXPECT_EQ(F.E.Text, C.Buffer);
    EXPECT_EQ(F.Next, static_cast<std::uint8_t>(C.Next));
  }
}

// A skipped tag ends at the first '>', quotes or not, and keeps the record and the buffer
// as its name left them.
TEST(Attributes, SkipTagEndsAtTheFirstGreaterThan) {
  const std::string_view Doc = "<a title='x>y'>z";
  TTestReporter R;
  R.SetReportFlags(THtmlReporter::rfText);
  R.Start(Doc);
  ASSERT_TRUE(R.ReadElement());
  EXPECT_EQ(Current(R), Text("y'>z"));
  EXPECT_EQ(R.ElementStart(), 12u);

  // Nothing reported: the skipped text after it leaves the record alone too.
  R.SetReportFlags(0);
  R.HtmlTag().AddAttrib(46, "left over");
  EXPECT_EQ(ReadAll(R, Doc), (std::vector<Element>{}));
  EXPECT_EQ(R.ElementKind(), ekTag);
  EXPECT_EQ(Current(R), Tag(1, {}, "a"));

  // The skip alone, as a tag handler: the same stop, and at the end of the input, none.
  struct TSkipper {
    TTestReporter H;
    int Calls = 0;
    void Skip() {
      ++Calls;
      TParserTestHook::SkipTag(H);
    }
  } S;
  S.H.SetTagHandler(1, Bind<&TSkipper::Skip>(S));
  EXPECT_EQ(ReadAll(S.H, Doc), (std::vector<Element>{Text("y'>z")}));
  EXPECT_EQ(ReadAll(S.H, "<a"), (std::vector<Element>{}));
  EXPECT_EQ(S.Calls, 2);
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
    const TFirst Read = ReadFirst(R, C.Input);
    EXPECT_TRUE(Read.Delivered);
    const int Id = C.Kind == ekScript ? TagIdSCRIPT : TagIdSTYLE;
    EXPECT_EQ(Read.E, (Element{C.Kind, std::string(C.Text), Id, C.Expected}));
    EXPECT_EQ(Read.Next, static_cast<std::uint8_t>(C.Next));

    TTestReporter S;
    S.SetReportFlags(0);
    EXPECT_EQ(DispatchAfter(S, "", C.Input), Read.End);
    EXPECT_EQ(S.ElementKind(), ekTag);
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
