// The HTML5 reading of tags and the UTF-8 reading of character references, each case on the
// character path and on a buffer in memory, which must agree.
#include "test_parser_harness.h"

#include <qzhtml/qzHtmlEntities.h>

#include <span>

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

} // namespace
} // namespace qzhtml::test
