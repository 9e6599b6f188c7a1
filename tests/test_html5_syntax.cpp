// The HTML5 reading of tags and the UTF-8 reading of character references, each case on the
// character path and on a buffer in memory, which must agree.
#include "test_parser_harness.h"

#include <qzhtml/qzHtmlEntities.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace qzhtml::test {
namespace {

// A run rendered compactly: a tag as its tag text ("/>" when self-closing), a script or style
// as its tag text and its body, text in brackets.
std::string Render(THtmlReporter& R) {
  std::string Out;
  while (R.ReadElement()) {
    if (!Out.empty())
      Out += ' ';
    const THtmlTag& T = R.HtmlTag();
    switch (R.ElementKind()) {
    case ekTag:
      T.AppendTagText(Out);
      if (T.IsSelfClosing()) {
        Out.pop_back();
        Out += "/>";
      }
      break;
    case ekScript:
    case ekStyle:
      T.AppendTagText(Out);
      Out.append(R.ElementView());
      break;
    default:
      Out += '[';
      Out.append(R.ElementView());
      Out += ']';
    }
  }
  return Out;
}

struct TModes {
  bool Html5 = true;
  bool Utf8 = false;
  std::uint32_t Flags = kEvery;
};

std::string Run(std::string_view Input, TModes M, bool Memory) {
  TTestReporter R;
  R.SetReportFlags(M.Flags);
  R.SetHtml5Syntax(M.Html5);
  R.SetUtf8References(M.Utf8);
  if (Memory) {
    R.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(Input.data()), Input.size()));
    return Render(R);
  }
  R.Start(Input);
  return Render(R);
}

struct TCase {
  std::string_view Input;
  std::string_view Expected;
};

void Check(const TCase& C, TModes M) {
  EXPECT_EQ(Run(C.Input, M, false), C.Expected) << "characters: " << C.Input;
  EXPECT_EQ(Run(C.Input, M, true), C.Expected) << "memory: " << C.Input;
}

TEST(Html5Syntax, TagsAsTheTokenizerReadsThem) {
  const TCase Cases[] = {
      // Names the tables lack are kept, folded to lower case.
      {"<my-widget data-src=\"a.png\">", "<MY-WIDGET data-src=\"a.png\">"},
      {"<My-Widget ARIA-Label=x>", "<MY-WIDGET aria-label=\"x\">"},
      {"<h7>", "<H7>"},
      {"<svg:rect xlink:href=\"#a\">", "<SVG:RECT xlink:href=\"#a\">"},
      {"</my-widget>", "</MY-WIDGET>"},
      // A quoted value runs to its quote, '>' and '<' included.
      {"<a title=\"a>b\" href='#<x>'>t</a>", "<A title=\"a>b\" href=\"#<x>\"> [t] </A>"},
      {"<a title=\" x \">", "<A title=\" x \">"},
      // Line ends in a value read as the tokenizer sees them: CR LF and CR as LF.
      {"<a title=\"1\r\n2\r3\n\r\n4\">", "<A title=\"1\n2\n3\n\n4\">"},
      // The first of two equal names wins, however they are written.
      {"<a HREF=x href=y>", "<A href=\"x\">"},
      {"<x-y a=1 A=2 b>", "<X-Y a=\"1\" b>"},
      // Blanks around '=', and '/' between attributes.
      {"<div class = \"c\" >", "<DIV class=\"c\">"},
      {"<a/b>", "<A b>"},
      {"<a / b>", "<A b>"},
      {"<a =b>", "<A =b>"},
      {"<a b=>", "<A b>"},
      // "/>" closes a start tag; an unquoted value takes a '/' as its own.
      {"<br/>", "<BR/>"},
      {"<img src=a.png/>", "<IMG src=\"a.png/\">"},
      {"<img src=\"a.png\"/>", "<IMG src=\"a.png\"/>"},
      // End tags keep their attributes, as the tokenizer does.
      {"</a href=x>", "</A href=\"x\">"},
      // '<' that starts no tag is text; "</>" and bogus end tags give nothing.
      {"<3 and < b", "[<3 and ] [< b]"},
      {"a <", "[a ] [<]"},
      {"x</>y", "[x] [y]"},
      {"x</ y>z", "[x] [z]"},
      {"x</3>z", "[x] [z]"},
      // A tag the input ends in gives nothing.
      {"x<a href=\"y", "[x]"},
      {"x<a", "[x]"},
      {"x<a b", "[x]"},
      // Scripts and styles end as before; their start tags follow the new rules.
      {"<script type=\"a>b\">if (a<b) x</script>", "<SCRIPT type=\"a>b\">if (a<b) x"},
      // PRE depth from whole tags only.
      {"<pre x=\"<\">a  b</pre> c  d", "<PRE x=\"<\"> [a  b] </PRE> [ c d]"},
      // Controls other than the five blanks belong to names.
      {"<a b\v=1>", "<A b\v=\"1\">"},
  };
  for (const TCase& C : Cases)
    Check(C, {});
}

TEST(Html5Syntax, TagsNotReportedAreStillReadWhole) {
  // The skipped tag's quoted '>' must not end it; a filter reports no tag at all.
  Check({"<a title=\"x>y\">t<b>u", "[t] [u]"}, {true, false, THtmlReporter::rfText});
  Check({"<a title=\"x>y\">t<b>u", "[t] [u]"},
        {true, false, kEvery | THtmlReporter::rfTagsFiltered});
  Check({"<3<a title='>'>x", "<A title=\">\">"}, {true, false, THtmlReporter::rfTags});
}

TEST(Html5Syntax, TheRecordNamesEveryItem) {
  TTestReporter R;
  R.SetHtml5Syntax(true);
  R.Start("<My-Widget Data-X=1 href=h></x-y/>");
  ASSERT_TRUE(R.ReadElement());
  const THtmlTag& T = R.HtmlTag();
  EXPECT_EQ(T.TagID, 0);
  EXPECT_EQ(T.TagName(), "my-widget");
  EXPECT_EQ(T.UpperTagName(), "MY-WIDGET");
  EXPECT_FALSE(T.IsEndTag());
  ASSERT_EQ(T.AttribCount(), 2);
  EXPECT_EQ(T.AttribID(0), 0);
  EXPECT_EQ(T.AttribName(0), "data-x");
  EXPECT_EQ(T.AttribName(1), "href");
  // A copy keeps the names; the original moves on to an end tag with a name of its own.
  THtmlTag Copy;
  Copy.Assign(T);
  ASSERT_TRUE(R.ReadElement());
  EXPECT_TRUE(T.IsEndTag());
  EXPECT_TRUE(T.IsSelfClosing());
  EXPECT_EQ(T.TagText(), "</X-Y>");
  EXPECT_EQ(Copy.TagText(), "<MY-WIDGET data-x=\"1\" href=\"h\">");
}

TEST(Html5Syntax, OffKeepsTheDefaultReading) {
  Check({"<my-widget data-src=\"a.png\">x", "[x]"}, {false});
  Check({"<a title=\"a>b\">", "<A title=\"a\">"}, {false});
  // Switching back drops what the HTML5 reading left in the record.
  TTestReporter R;
  R.SetHtml5Syntax(true);
  R.Start("</x-y>");
  ASSERT_TRUE(R.ReadElement());
  EXPECT_TRUE(R.HtmlTag().IsEndTag());
  EXPECT_EQ(R.HtmlTag().TagName(), "x-y");
  R.SetHtml5Syntax(false);
  EXPECT_FALSE(R.HtmlTag().IsEndTag());
  EXPECT_EQ(R.HtmlTag().TagName(), "");
}

TEST(Html5Syntax, ReferencesToUtf8) {
  const TCase Text[] = {
      {"&nbsp;&copy;&amp", "[\xC2\xA0\xC2\xA9&]"},
      {"&notit; &notin;", "[\xC2\xACit; \xE2\x88\x89]"},
      {"&NotEqualTilde;", "[\xE2\x89\x82\xCC\xB8]"},
      {"&#x1F600;&#128512;&#X41", "[\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                                  "A]"},
      {"&#0;&#xD800;&#x110000;&#99999999999;",
       "[\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD]"},
      {"&#128;&#x9F;&#x81;", "[\xE2\x82\xAC\xC5\xB8\xC2\x81]"},
      {"&#; &#x; &bogus; & x", "[&#; &#x; &bogus; & x]"},
      // A decoded blank still counts as one.
      {"a &#32; b", "[a b]"},
      {"&CounterClockwiseContourIntegral;x", "[\xE2\x88\xB3x]"},
  };
  for (const TCase& C : Text)
    Check(C, {false, true});
  // In values (HTML5 reading only): a name without ';' before '=' or an alphanumeric stays.
  const TCase Values[] = {
      {"<a href=\"?a=1&amp;b=2&copy=3&copy;&copyx&copy.\">",
       "<A href=\"?a=1&b=2&copy=3\xC2\xA9&copyx\xC2\xA9.\">"},
      {"<a title=&lt;&#x3E;>", "<A title=\"<>\">"},
      {"<a title='&quot;'>", "<A title=\"\"\">"},
      {"<a title='a\r\n&#13;\rb'>", "<A title=\"a\n\r\nb\">"},
  };
  for (const TCase& C : Values)
    Check(C, {true, true});
  // Values stay as written without the reference switch; text keeps Windows-1252 bytes.
  Check({"<a href=\"&amp;\">&copy;", "<A href=\"&amp;\"> [\xA9]"}, {true, false});
}

// The decoder a host uses on a value it has turned into UTF-8 itself gives what the parser
// gives for the same value.
TEST(Html5Syntax, StringDecodingAgreesWithTheParser) {
  for (const std::string_view Value : {"?a=1&amp;b=2&copy=3&copy;&copyx&copy.", "&#x1F600;&#0;",
                                       "&notit; &#; &bogus; &", "&amp"}) {
    TTestReporter R;
    R.SetHtml5Syntax(true);
    R.SetUtf8References(true);
    std::string Page = "<a title='";
    Page.append(Value);
    Page += "'>";
    std::string Decoded = "kept:";
    AppendDecodedReferences(Value, Decoded, true);
    R.Start(Page);
    ASSERT_TRUE(R.ReadElement()) << Value;
    EXPECT_EQ(Decoded, "kept:" + R.HtmlTag().AttribValue(0)) << Value;
  }
  // A zero byte ends the parser's input, not a string's.
  std::string Out;
  AppendDecodedReferences(std::string_view("a\0&lt;", 6), Out, false);
  EXPECT_EQ(Out, std::string_view("a\0<", 3));
  Out.clear();
  AppendDecodedReferences("&copy=1&notin", Out, false);
  EXPECT_EQ(Out, "\xC2\xA9=1\xC2\xACin");
}

// ---- Zero bytes. On a buffer and on blocks the HTML5 reading reads each as U+FFFD and goes
// on; the character path, and the default reading on every path, end the input there.

#define FFFD "\xEF\xBF\xBD"

// The run rendered as Render() does, each element followed by its offsets.
std::string RenderWithOffsets(THtmlReporter& R) {
  std::string Out;
  while (R.ReadElement()) {
    if (!Out.empty())
      Out += ' ';
    const TElementKind Kind = R.ElementKind();
    if (Kind == ekTag || Kind == ekScript || Kind == ekStyle) {
      R.HtmlTag().AppendTagText(Out);
      if (Kind != ekTag)
        Out.append(R.ElementView());
    } else {
      Out += '[';
      Out.append(R.ElementView());
      Out += ']';
    }
    Out.append("@").append(std::to_string(R.ElementStart()));
    Out.append("-").append(std::to_string(R.ElementEnd()));
  }
  EXPECT_EQ(R.Offset(), R.ElementEnd()) << "nothing is left after the last element";
  return Out;
}

void Configure(THtmlReporter& R, bool Html5) {
  R.SetReportFlags(kEvery);
  R.SetHtml5Syntax(Html5);
  R.SetUtf8References(Html5);
}

std::string InMemory(std::string_view Input, bool Html5) {
  THtmlReporter R;
  Configure(R, Html5);
  // A copy of its own, so that a read past the end shows under the sanitizers.
  const std::vector<std::uint8_t> Bytes(Input.begin(), Input.end());
  R.StartParsing(std::span(Bytes));
  return RenderWithOffsets(R);
}

// Input in blocks ending at Cuts, each in a buffer of its own that the next call overwrites.
struct TBlocks {
  std::string_view Input;
  std::vector<std::size_t> Cuts;
  std::size_t Pos = 0;
  std::vector<std::uint8_t> Block;
  std::span<const std::uint8_t> Read() {
    std::size_t End = Input.size();
    for (const std::size_t Cut : Cuts)
      if (Cut > Pos) {
        End = std::min(End, Cut);
        break;
      }
    Block.assign(Input.begin() + static_cast<std::ptrdiff_t>(Pos),
                 Input.begin() + static_cast<std::ptrdiff_t>(End));
    Pos = End;
    return Block;
  }
};

std::string ByBlocks(std::string_view Input, std::vector<std::size_t> Cuts, bool Html5) {
  TBlocks Source{Input, std::move(Cuts), 0, {}};
  THtmlReporter R;
  Configure(R, Html5);
  R.OnReadBlock = Bind<&TBlocks::Read>(Source);
  R.StartParsing();
  return RenderWithOffsets(R);
}

struct TZeroCase {
  std::string_view Input;
  std::string_view Expected; // in memory and in blocks, HTML5 reading
};

using namespace std::string_view_literals;
const TZeroCase ZeroCases[] = {
    {"<a\0b id=1>"sv, "<A" FFFD "B id=\"1\">@0-10"},
    {"<p c\0d=1 e=2>"sv, "<P c" FFFD "d=\"1\" e=\"2\">@0-13"},
    {"<p title=\"x\0y\">z"sv, "<P title=\"x" FFFD "y\">@0-15 [z]@15-16"},
    {"<p title=x\0y>"sv, "<P title=\"x" FFFD "y\">@0-13"},
    {"<p title=\0>"sv, "<P title=\"" FFFD "\">@0-11"},
    {"<p \0>"sv, "<P " FFFD ">@0-5"},
    {"<!--c\0m-->x"sv, "[c" FFFD "m]@0-10 [x]@10-11"},
    {"<script>s\0s</script>t"sv, "<SCRIPT>s" FFFD "s@0-20 [t]@20-21"},
    {"<style>a\0</style>"sv, "<STYLE>a" FFFD "@0-17"},
    {"t\0t<p>"sv, "[t" FFFD "t]@0-3 <P>@3-6"},
    {"<pre>\0 \0</pre>"sv, "<PRE>@0-5 [" FFFD " " FFFD "]@5-8 </PRE>@8-14"},
    {"\0<p>"sv, "[" FFFD "]@0-1 <P>@1-4"},
    {"<p>x\0"sv, "<P>@0-3 [x" FFFD "]@3-5"},
    {"\0\0\0"sv, "[" FFFD FFFD FFFD "]@0-3"},
    {"<b>\0\0<i>"sv, "<B>@0-3 [" FFFD FFFD "]@3-5 <I>@5-8"},
    {"<\0p>"sv, "[<" FFFD "p>]@0-4"},
    {"&am\0p; &amp;\0"sv, "[&am" FFFD "p; &" FFFD "]@0-13"},
    {"<p title=\"&amp\0;\">"sv, "<P title=\"&" FFFD ";\">@0-18"},
    {"</\0>x"sv, "[x]@4-5"},
};

TEST(Html5Syntax, ZeroBytesReadAsReplacementInMemory) {
  for (const TZeroCase& C : ZeroCases)
    EXPECT_EQ(InMemory(C.Input, true), C.Expected) << Printable(C.Input);
}

// Blocks cut at every place, alone and in pairs, so that a zero falls first, last and
// alone in a block, and a block ends inside a tag, a value or a run of zeros.
TEST(Html5Syntax, ZeroBytesReadTheSameInBlocksCutAnywhere) {
  for (const TZeroCase& C : ZeroCases) {
    const std::size_t Size = C.Input.size();
    for (std::size_t A = 0; A <= Size; ++A) {
      ASSERT_EQ(ByBlocks(C.Input, {A}, true), C.Expected) << Printable(C.Input) << " cut " << A;
      for (std::size_t B = A + 1; B < Size; ++B)
        ASSERT_EQ(ByBlocks(C.Input, {A, B}, true), C.Expected)
            << Printable(C.Input) << " cuts " << A << ' ' << B;
    }
    std::vector<std::size_t> Every;
    for (std::size_t I = 1; I < Size; ++I)
      Every.push_back(I);
    EXPECT_EQ(ByBlocks(C.Input, Every, true), C.Expected) << Printable(C.Input) << " bytes";
  }
}

// Long runs around the zeros take the 16-byte scans up to the zero and on after it.
TEST(Html5Syntax, ZeroBytesInsideLongRuns) {
  const std::string Run(40, 'a');
  std::string Input = "<p title=\"" + Run;
  Input += '\0';
  Input += Run + "\">" + Run;
  Input += '\0';
  Input += Run + "<!--" + Run;
  Input += '\0';
  Input += Run + "-->";
  const std::string Expected = "<P title=\"" + Run + FFFD + Run + "\">@0-93 [" + Run + FFFD + Run +
                               "]@93-174 [" + Run + FFFD + Run + "]@174-262";
  EXPECT_EQ(InMemory(Input, true), Expected);
  for (const std::size_t N : {1u, 7u, 16u, 17u, 64u}) {
    std::vector<std::size_t> Cuts;
    for (std::size_t I = N; I < Input.size(); I += N)
      Cuts.push_back(I);
    EXPECT_EQ(ByBlocks(Input, Cuts, true), Expected) << "blocks of " << N;
  }
}

// A buffer is searched for zeros 16 KB at a time: a page larger than that reads the same in
// memory as in small blocks, with zeros on either side of a window's end and without any.
TEST(Html5Syntax, LargePagesReadTheSameInMemoryAndInBlocks) {
  std::string Page;
  for (int I = 0; Page.size() < 50000; ++I)
    Page += "<p class=c" + std::to_string(I) + " title=\"a &amp; b\">text &lt; " +
            std::to_string(I) + "</p><!-- n --><script>x<y</script>\n";
  std::string Zeros = Page;
  for (const std::size_t At : {16383u, 16384u, 16385u, 32768u, 49151u})
    Zeros[At] = '\0';
  for (const std::string& Input : {Page, Zeros}) {
    const std::string Expected = InMemory(Input, true);
    ASSERT_GT(Expected.size(), Input.size() / 2);
    for (const std::size_t N : {7u, 1000u, 16384u, 20000u}) {
      std::vector<std::size_t> Cuts;
      for (std::size_t I = N; I < Input.size(); I += N)
        Cuts.push_back(I);
      EXPECT_EQ(ByBlocks(Input, Cuts, true), Expected) << "blocks of " << N;
    }
  }
  // Without zeros, what the character path reads too.
  TTestReporter R;
  Configure(R, true);
  R.Start(Page);
  EXPECT_EQ(RenderWithOffsets(R), InMemory(Page, true));
}

// Tags the block path reads by 16-byte scans and references it matches where they lie, each
// with the byte path beside it for the end of a block: a block that ends anywhere, in a name,
// a value or a reference, must read as the character path reads the whole. The references
// lie far enough from the end for the scan of the whole buffer to take them.
TEST(Html5Syntax, TagsAndReferencesReadTheSameOnEveryPathCutAnywhere) {
  const std::string Long(20, 'N');
  const std::string Pad(40, ' ');
  const std::string Cases[] = {
      // Names of 15, 16, 17 and more bytes with capitals, folded; bytes beside 'A'..'Z'.
      "<ABCDEFGHIJKLMNO x><ABCDEFGHIJKLMNOP Y=1><ABCDEFGHIJKLMNOPQ><X" + Long + " " + Long +
          "=v A" + Long + "B>" + Pad,
      "<a@[`{Z\x80\xC3\x89 @Z[=1 \x01B\x0BC=2 =D=3 e/F>" + Pad,
      // Controls that are not blanks inside tag and attribute names, in a name's first 16
      // bytes and past them: the vector scans flag them and must read on.
      "<x\x02Y z\x1F=1><P" + Long + "\x0E" + Long + " Q" + Long + "\x01R\x7F=2 s\x0B>" + Pad,
      // Every kind of reference in a value, and those that stay as written.
      "<a t=\"&amp;&AMP;&eacute;&eacute&notit;&notin;&copy=&copy;x&bogus;&&#38;&#x26&#;&#x;"
      "&#X41;&#99999999999;&#0;&#128;\" u='&lt&gt;' v=&amp;x&quot w=&ampx>" +
          Pad,
      // A run of digits longer than the scan of a reference looks at, at the end of a value.
      "<a t=\"&#" + std::string(40, '0') + "65;&" + std::string(40, 'a') + ";\">" + Pad,
      // Line ends in quoted values, and the other quote inside each kind.
      "<a t=\"1\r\n2\r3\n\r\r\n'4'\" u='\r\"x\"\r' v=\"\r\">" + Pad,
      // Plain quoted values, read where they stand when the block holds them whole.
      "<a t=\"plain\" u='x' v=\"\" w=\"a value of more than sixteen bytes\" x='\"'>" + Pad,
      // Repeated names, known and not, in any case; a name that ends at a '/'.
      "<p id=1 ID=2 data-q=3 DATA-Q=4 a b a c=5 id=6 b/>" + Pad,
  };
  for (const std::string& Input : Cases) {
    TTestReporter Chars;
    Configure(Chars, true);
    Chars.Start(Input);
    const std::string Expected = RenderWithOffsets(Chars);
    ASSERT_EQ(InMemory(Input, true), Expected) << Printable(Input);
    for (std::size_t A = 1; A < Input.size(); ++A)
      ASSERT_EQ(ByBlocks(Input, {A}, true), Expected) << Printable(Input) << " cut " << A;
    for (const std::size_t N : {1u, 3u, 16u, 17u, 33u}) {
      std::vector<std::size_t> Cuts;
      for (std::size_t I = N; I < Input.size(); I += N)
        Cuts.push_back(I);
      EXPECT_EQ(ByBlocks(Input, Cuts, true), Expected) << Printable(Input) << " blocks of " << N;
    }
  }
  // What the cases read as, whole: references decoded or kept, names folded, the first of a
  // name kept.
  EXPECT_EQ(
      InMemory(Cases[3], true),
      "<A t=\"&&\xC3\xA9\xC3\xA9&notit;\xE2\x88\x89&copy=\xC2\xA9x&bogus;&&&&#;&#x;A"
      "\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC\" u=\"<>\" v=\"&x\"\" w=\"&ampx\">@0-149 [ ]@149-189");
  EXPECT_EQ(InMemory(Cases[7], true), "<P id=\"1\" data-q=\"3\" a b c=\"5\">@0-49 [ ]@49-89");
}

// The default reading on every path, and the character path in either reading, still end
// the input at the first zero, and Offset() stays on it.
TEST(Html5Syntax, ZeroEndsTheInputOnTheCharacterPathAndInTheDefaultReading) {
  const std::string Input("<p title=\"x\0y\">z<b>", 19);
  // The tag the zero cuts short is delivered as far as it goes.
  EXPECT_EQ(InMemory(Input, false), "<P title=\"x\">@0-11");
  EXPECT_EQ(ByBlocks(Input, {5}, false), "<P title=\"x\">@0-11");
  EXPECT_EQ(InMemory("a\0<b>"sv, false), "[a]@0-1");
  for (const bool Html5 : {false, true}) {
    TTestReporter R;
    Configure(R, Html5);
    R.Start(std::string_view("a\0<b>", 5));
    EXPECT_EQ(RenderWithOffsets(R), "[a]@0-1") << Html5;
  }
}

} // namespace
} // namespace qzhtml::test
