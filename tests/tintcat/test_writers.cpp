// tintcat's writers: an element in, the exact output bytes out, as listing lines (colour on
// and off) and as JSON; and the listing against the shared table of display cases.
#include <Output.h>
#include <Writers.h>

#include "display_cases.h"

#include <tint/Listing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tintcat {
namespace {

using tint::TFontStyle;

// Output to a temporary file, read back whole.
class TCapture {
public:
  TCapture() : FFile(std::tmpfile()), Out(::fileno(FFile)) {}
  ~TCapture() { std::fclose(FFile); }
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;

  std::string Text() {
    Out.Flush();
    std::rewind(FFile);
    std::string Result;
    char Buffer[4096];
    while (const std::size_t N = std::fread(Buffer, 1, sizeof Buffer, FFile))
      Result.append(Buffer, N);
    return Result;
  }

private:
  std::FILE* FFile;

public:
  TOutput Out;
};

// Every element of Html (the viewer's switches, PHP blocks too) through Writer.
template <class TWriter>
void WriteElements(std::string_view Html, TWriter& Writer) {
  qzhtml::THtmlReporter Reporter;
  tint::ApplyViewerSwitches(Reporter);
  Reporter.SetReportPHPs(true);
  Reporter.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(Html.data()), Html.size()));
  while (Reporter.ReadElement())
    Writer.Element(Reporter);
}

// The dark theme in 24-bit codes when Color is set: the colour cases below are written in it.
TPaint PaintOf(bool Color) {
  return {.Colored = Color, .Theme = TTheme::Dark, .TrueColor = true};
}

std::string Listing(std::string_view Html, bool Color) {
  TCapture C;
  TListingWriter Writer(C.Out, tint::TDisplayEncoding::Auto, PaintOf(Color));
  WriteElements(Html, Writer);
  return C.Text();
}

std::string Json(std::string_view Html,
                 tint::TDisplayEncoding Encoding = tint::TDisplayEncoding::Auto) {
  TCapture C;
  TJsonWriter Writer(C.Out, Encoding);
  WriteElements(Html, Writer);
  return C.Text();
}

// The JSON of Html by the writer's slower way, which it takes for a named file, with the
// file's field then taken out.
std::string NamedJson(std::string_view Html,
                      tint::TDisplayEncoding Encoding = tint::TDisplayEncoding::Auto) {
  TCapture C;
  TJsonWriter Writer(C.Out, Encoding);
  Writer.StartFile("f", true);
  WriteElements(Html, Writer);
  std::string Text = C.Text();
  for (std::size_t At; (At = Text.find(",\"file\":\"f\"")) != std::string::npos;)
    Text.erase(At, 11);
  return Text;
}

// "|" + Text + "|\n", as a black line without colour is written.
std::string Framed(std::string_view Text) {
  std::string Line = "|";
  Line += Text;
  Line += "|\n";
  return Line;
}

#define RESET "\x1b[0m"
#define RED "\x1b[38;2;255;95;95m"
#define GREEN "\x1b[38;2;135;215;135m"
#define FUCHSIA "\x1b[38;2;255;135;255m"

struct TLineCase {
  tint::TRgb Color;
  TFontStyle Style;
  std::string_view Colored; // the line with colour on; without, always "|x|\n"
};

// clang-format off
const TLineCase LineCases[] = {
  {tint::clRed,    TFontStyle::None,   RED "|x|" RESET "\n"},
  {tint::clNavy,   TFontStyle::Italic, "\x1b[3;38;2;135;175;255m|x|" RESET "\n"},
  {tint::clMaroon, TFontStyle::Bold,   "\x1b[1;38;2;255;135;135m|x|" RESET "\n"},
  // Black is the terminal's own colour, which shows on a dark background too.
  {tint::clBlack,  TFontStyle::None,   "|x|\n"},
  {tint::clBlack,  TFontStyle::Bold,   "\x1b[1m|x|" RESET "\n"},
  // A colour the window does not use keeps its own value.
  {{255, 255, 255}, TFontStyle::Bold,  "\x1b[1;38;2;255;255;255m|x|" RESET "\n"},
};
// clang-format on

struct TPaintCase {
  TTheme Theme;
  bool TrueColor;
  tint::TRgb Color;
  TFontStyle Style;
  std::string_view Colored;
};

// The same window colour in each theme and form.
// clang-format off
const TPaintCase PaintCases[] = {
  {TTheme::Dark,  false, tint::clRed,     TFontStyle::None,   "\x1b[38;5;203m|x|" RESET "\n"},
  {TTheme::Light, true,  tint::clRed,     TFontStyle::None,   "\x1b[38;2;215;0;0m|x|" RESET "\n"},
  {TTheme::Light, false, tint::clNavy,    TFontStyle::Italic, "\x1b[3;38;5;18m|x|" RESET "\n"},
  {TTheme::Ansi,  true,  tint::clRed,     TFontStyle::None,   "\x1b[91m|x|" RESET "\n"},
  {TTheme::Ansi,  false, tint::clMaroon,  TFontStyle::Bold,   "\x1b[1;31m|x|" RESET "\n"},
  {TTheme::Ansi,  false, tint::clGray,    TFontStyle::None,   "\x1b[90m|x|" RESET "\n"},
  // Without 24-bit codes, a colour the window does not use goes to the nearest of the cube.
  {TTheme::Dark,  false, {250, 100, 0},   TFontStyle::None,   "\x1b[38;5;202m|x|" RESET "\n"},
  // The terminal's own colours have none for it: the style alone, or nothing.
  {TTheme::Ansi,  false, {250, 100, 0},   TFontStyle::None,   "|x|\n"},
  {TTheme::Ansi,  false, {250, 100, 0},   TFontStyle::Bold,   "\x1b[1m|x|" RESET "\n"},
  {TTheme::Light, false, tint::clBlack,   TFontStyle::None,   "|x|\n"},
};
// clang-format on

TEST(ListingWriter, ThemesAndColourForms) {
  for (const auto& C : PaintCases) {
    SCOPED_TRACE(testing::PrintToString(C.Colored));
    TCapture Capture;
    TListingWriter(Capture.Out, tint::TDisplayEncoding::Auto,
                   {.Colored = true, .Theme = C.Theme, .TrueColor = C.TrueColor})
        .Line({"x", C.Color, C.Style});
    EXPECT_EQ(Capture.Text(), C.Colored);
  }
}

TEST(ListingWriter, LineColourAndStyle) {
  for (const auto& C : LineCases) {
    SCOPED_TRACE(testing::PrintToString(C.Colored));
    for (const bool Color : {false, true}) {
      TCapture Capture;
      TListingWriter(Capture.Out, tint::TDisplayEncoding::Auto, PaintOf(Color))
          .Line({"x", C.Color, C.Style});
      EXPECT_EQ(Capture.Text(), Color ? C.Colored : "|x|\n");
    }
  }
}

struct TElementCase {
  std::string_view Html;
  std::string_view Plain;
  std::string_view Colored;
};

// clang-format off
const TElementCase ElementCases[] = {
  {"<p>Hi</p>",                   "|<P>|\n|Hi|\n|</P>|\n",
                                  RED "|<P>|" RESET "\n|Hi|\n" RED "|</P>|" RESET "\n"},
  {"<script>a<b</script>",        "|<SCRIPT>|\n|a<b|\n",
                                  GREEN "|<SCRIPT>|" RESET "\n" FUCHSIA "|a<b|" RESET "\n"},
  // A line break inside an element closes the colour and opens it again after.
  {"<script>a\r\nb\rc\nd</script>", "|<SCRIPT>|\n|a\nb\nc\nd|\n",
                                  GREEN "|<SCRIPT>|" RESET "\n" FUCHSIA "|a" RESET "\n" FUCHSIA "b"
                                  RESET "\n" FUCHSIA "c" RESET "\n" FUCHSIA "d|" RESET "\n"},
  {"<pre>\x1b[2J\rx</pre>",       "|<PRE>|\n|\\x1b[2J\nx|\n|</PRE>|\n",
                                  RED "|<PRE>|" RESET "\n|\\x1b[2J\nx|\n" RED "|</PRE>|" RESET "\n"},
  {"<? p ?>",                     "| p |\n", "| p |\n"},
};
// clang-format on

TEST(ListingWriter, ElementLines) {
  for (const auto& C : ElementCases) {
    SCOPED_TRACE(testing::PrintToString(C.Html));
    EXPECT_EQ(Listing(C.Html, false), C.Plain);
    EXPECT_EQ(Listing(C.Html, true), C.Colored);
  }
}

// The marks the window shows too: every case of the shared table on a black text line.
TEST(ListingWriter, ShowsTheSharedDisplayCases) {
  for (const TDisplayCase& C : DisplayCases) {
    SCOPED_TRACE(C.Name);
    TCapture Capture;
    TListingWriter(Capture.Out, C.Encoding, PaintOf(false))
        .Line({C.Bytes, tint::clBlack, TFontStyle::None});
    EXPECT_EQ(Capture.Text(), Framed(C.Shown));
  }
}

TEST(ListingWriter, LongLinesPassThroughTheBufferWhole) {
  const std::string Long(3 * TOutput::Capacity + 5, 'a');
  std::string Text = Long;
  Text += '\x01';
  Text += Long;
  TCapture Capture;
  TListingWriter(Capture.Out, tint::TDisplayEncoding::Auto, PaintOf(false))
      .Line({Text, tint::clBlack, TFontStyle::None});
  std::string Shown = Long;
  Shown += "\\x01";
  Shown += Long;
  EXPECT_EQ(Capture.Text(), Framed(Shown));
}

// Enough elements to fill the output buffer many times over, so that pieces of every kind
// meet its end, long values among them: each element's bytes come out whole and in order.
TEST(Writers, ElementsCrossTheBufferEndWhole) {
  const std::string Long = "<a href='" + std::string(TOutput::Capacity / 3, 'v') + "'>";
  for (const auto& [Page, Times] :
       {std::pair<std::string, int>{"<p class=x>a\tb</p><!--c\x01-->\n", 20000},
        std::pair<std::string, int>{Long + "<br>", 10}}) {
    const std::string PagePlain = Listing(Page, false), PageColored = Listing(Page, true),
                      PageLines = Json(Page);
    std::string Pages, Plain, Colored, Lines;
    for (int I = 0; I < Times; ++I) {
      Pages += Page;
      Plain += PagePlain;
      Colored += PageColored;
      Lines += PageLines;
    }
    EXPECT_EQ(Listing(Pages, false), Plain);
    EXPECT_EQ(Listing(Pages, true), Colored);
    EXPECT_EQ(Json(Pages), Lines);
  }
}

// Elements around the size where the writers stop putting an element in place and take
// their slower way, each holding a byte to escape, decode or break at: both ways give the
// same bytes. The listing's slower way is Line() with the element's own lines; the JSON
// writer's is taken for a named file, whose field is then left out.
TEST(Writers, QuickAndSlowWaysAgree) {
  const auto Slow = [](std::string_view Html) {
    TCapture C;
    TListingWriter Writer(C.Out, tint::TDisplayEncoding::Auto, PaintOf(true));
    qzhtml::THtmlReporter Reporter;
    tint::ApplyViewerSwitches(Reporter);
    Reporter.StartParsing(
        std::span(reinterpret_cast<const std::uint8_t*>(Html.data()), Html.size()));
    tint::TElementLines Lines;
    while (Reporter.ReadElement())
      for (const tint::TListingLine& Line : Lines.Take(Reporter))
        Writer.Line(Line);
    return C.Text();
  };
  for (std::size_t Size = 3700; Size <= 4300; Size += 37)
    for (const std::string_view Odd : {"", "\x01", "\n", "\r\n", "\xc3\xa9", "\xe9", "\t", "\""}) {
      std::string Body(Size, 'a');
      Body.replace(Size / 2, Odd.size(), Odd);
      for (const std::string& Page : {"<!--" + Body + "-->", "<a title='" + Body + "' b=1>x"}) {
        EXPECT_EQ(Listing(Page, true), Slow(Page)) << Size << " " << Odd;
        EXPECT_EQ(Json(Page), NamedJson(Page)) << Size << " " << Odd;
      }
    }
}

// The quick way's own paths give what the slower way gives: every byte in a short text
// and among runs of plain bytes, in both encodings; and a tag's attributes, whose values
// the list copies from the tag string: escaped ones, short and long ones, blank ones the
// tag string leaves out, names from the page, and more of them than the copies kept.
TEST(JsonWriter, QuickWayAgreesWithTheSlowerWay) {
  std::vector<std::string> Pages;
  for (unsigned B = 1; B < 256; ++B) {
    const std::string Byte(1, static_cast<char>(B));
    Pages.push_back("<!--" + Byte + "\n  " + Byte + "-->");
    Pages.push_back("<!--" + std::string(20, 'a') + Byte + std::string(40, 'b') + Byte + "-->");
    Pages.push_back("<p title='" + Byte + "\t" + std::string(30, 'v') + "'>");
  }
  // Twice, with other values the second time: a copy from the first tag's place would show.
  const auto Attributes = [](char V) {
    return "<a href='q\"u\\' title=' ' x-y=\"\xc3\xa9\x1b\" lang=" + std::string(31, V) +
           " id=" + std::string(32, V) + " dir=" + std::string(33, V) +
           " class=" + std::string(300, V) + " b>";
  };
  Pages.push_back(Attributes('c') + Attributes('C'));
  std::string Many = "<p";
  for (int I = 0; I < 40; ++I)
    Many += (I % 5 == 0 ? " data-" : " title=") + std::to_string(I) + (I % 7 == 0 ? "=' '" : "");
  Pages.push_back(Many + ">" + Many + " z>");
  for (const std::string& Page : Pages)
    for (const auto Encoding : {tint::TDisplayEncoding::Auto, tint::TDisplayEncoding::Windows1252})
      EXPECT_EQ(Json(Page, Encoding), NamedJson(Page, Encoding)) << testing::PrintToString(Page);
}

struct TJsonCase {
  std::string_view Html;
  tint::TDisplayEncoding Encoding;
  std::string_view Want;
};

constexpr auto Auto = tint::TDisplayEncoding::Auto;
constexpr auto Cp1252 = tint::TDisplayEncoding::Windows1252;

// clang-format off
const TJsonCase JsonCases[] = {
  {"<p class=x>",            Auto, R"({"kind":"tag","id":65,"tag":"<P class=\"x\">","attributes":[["class","x"]]})" "\n"},
  {"</p>",                   Auto, R"({"kind":"tag","id":-65,"tag":"</P>","attributes":[]})" "\n"},
  {"<a href='q\"u' title>",  Auto, R"({"kind":"tag","id":1,"tag":"<A href=\"q\"u\" title>","attributes":[["href","q\"u"],["title",""]]})" "\n"},
  {"<style type=a>s{}</style>", Auto, R"({"kind":"style","id":77,"tag":"<STYLE type=\"a\">","attributes":[["type","a"]],"text":"s{}"})" "\n"},
  {"<!--c--><% a %><?p?>",   Auto, R"({"kind":"comment","text":"c"})" "\n" R"({"kind":"asp","text":" a "})" "\n"
                                   R"({"kind":"php","text":"p"})" "\n"},
  {"<!DOCTYPE html>",        Auto, R"({"kind":"dtd","text":"DOCTYPE html"})" "\n"},
  // JSON's own escapes; every other character that would act on a display as \uXXXX.
  {"<!--\"\\\t\r\n\r-->",  Auto, R"({"kind":"comment","text":"\"\\\t\r\n\r"})" "\n"},
  {"<!--\x01\x1b\x7f\xc2\x85\x81-->", Auto, R"({"kind":"comment","text":"\u0001\u001b\u007f\u0085\u0081"})" "\n"},
  {"<!--a\xe2\x80\xae" "b\xe2\x81\xa9-->", Auto, R"({"kind":"comment","text":"a\u202eb\u2069"})" "\n"},
  {"<!--\xc3\xa9\xe9\x80-->", Auto, "{\"kind\":\"comment\",\"text\":\"\xc3\xa9\xc3\xa9\xe2\x82\xac\"}\n"},
  {"<!--\xc3\xa9\xe2\x80\xae-->", Cp1252, "{\"kind\":\"comment\",\"text\":\"\xc3\x83\xc2\xa9\xc3\xa2\xe2\x82\xac\xc2\xae\"}\n"},
};
// clang-format on

TEST(JsonWriter, ElementObjects) {
  for (const auto& C : JsonCases) {
    SCOPED_TRACE(testing::PrintToString(C.Html));
    EXPECT_EQ(Json(C.Html, C.Encoding), C.Want);
  }
}

// A file's name is a JSON string whatever its bytes: JSON's escapes, controls and
// reordering characters as in element text, and each byte outside well-formed UTF-8 as a
// lone surrogate that gives the byte back.
TEST(JsonWriter, FileNamesForAnyBytes) {
  // clang-format off
  const std::pair<std::string_view, std::string_view> Cases[] = {
    {"a.html",                      R"("a.html")"},
    {"",                            R"("")"},
    {"a\"b\\c\n\t.html",            R"("a\"b\\c\n\t.html")"},
    {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
    {"\xe9t\xe9.html",              R"("\udce9t\udce9.html")"},
    {"x\xc3",                       R"("x\udcc3")"},             // cut short
    {"\xed\xa0\x80",                R"("\udced\udca0\udc80")"},  // a surrogate's bytes
    {"\xc0\xaf",                    R"("\udcc0\udcaf")"},        // overlong
    {"\x1b\x7f\xc2\x85",            R"("\u001b\u007f\u0085")"},
    {"\xe2\x80\xae" "evil",           R"("\u202eevil")"},
  };
  // clang-format on
  for (const auto& [Name, Want] : Cases) {
    SCOPED_TRACE(testing::PrintToString(Name));
    std::string Got;
    AppendJsonFileName(Got, Name);
    EXPECT_EQ(Got, Want);
  }
}

// The file field stands after the kind, for every element of a file, and only when asked.
TEST(JsonWriter, FileField) {
  TCapture C;
  TJsonWriter Writer(C.Out, tint::TDisplayEncoding::Auto);
  Writer.StartFile("a\xe9.html", true);
  WriteElements("<br>x", Writer);
  Writer.StartFile("-", true);
  WriteElements("y", Writer);
  Writer.StartFile("b.html", false);
  WriteElements("z", Writer);
  EXPECT_EQ(C.Text(), "{\"kind\":\"tag\",\"file\":\"a\\udce9.html\",\"id\":15,\"tag\":\"<BR>\","
                      "\"attributes\":[]}\n"
                      "{\"kind\":\"text\",\"file\":\"a\\udce9.html\",\"text\":\"x\"}\n"
                      "{\"kind\":\"text\",\"file\":\"-\",\"text\":\"y\"}\n"
                      "{\"kind\":\"text\",\"text\":\"z\"}\n");
}

} // namespace
} // namespace tintcat
