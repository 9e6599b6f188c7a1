/*
 * Feeds HTML strings through the parser and checks the coloured lines that come out, then checks
 * the parts those lines are built from. The first group goes through ListingOf: a string source is
 * bound to a reporter, elements are read until none is left, and the lines taken after each one
 * are copied into a vector. The later tests mostly need no parser and compare a fast routine with
 * a slower or separate answer: markup with the library's tag text, bulk decoding with decoding one
 * character at a time, and word-wide byte tests with plain loops over a table.
 */
#include <tint/Display.h>
#include <tint/Listing.h>
#include <tint/Runs.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzHtmlTag.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tint::TDisplayEncoding;
using tint::TFontStyle;
using tint::TRgb;

struct TStringSource {
  std::string_view Input;
  std::size_t Pos = 0;
  std::uint8_t ReadChar() {
    // Past the end this returns 0 and leaves Pos alone, however often it is called. A zero byte
    // inside the input looks the same to the reporter, so in the table below a zero between two
    // letters ends the listing after the first.
    return Pos < Input.size() ? static_cast<std::uint8_t>(Input[Pos++]) : std::uint8_t{0};
  }
};

// Owns its text, so the results stay valid after the source, the reporter and the line taker
// inside ListingOf are gone.
struct TLine {
  std::string Text;
  TRgb Color;
  TFontStyle Style;
  friend bool operator==(const TLine&, const TLine&) = default;
};

// Must stay in the namespace of TLine, where GoogleTest finds it by argument-dependent lookup. The
// int casts print numbers; a byte-sized component would otherwise come out as a character.
void PrintTo(const TLine& L, std::ostream* Os) {
  *Os << "|" << L.Text << "| (" << int(L.Color.R) << "," << int(L.Color.G) << "," << int(L.Color.B)
      << ") style " << int(L.Style);
}

// The listing of Html with the window's switches, adjusted by Adjust.
template <class F>
std::vector<TLine> ListingOf(std::string_view Html, F Adjust) {
  // Declared before Reporter and so destroyed after it: the reader bound to it below has its
  // target for as long as the reporter exists.
  TStringSource Source{Html};
  qzhtml::THtmlReporter Reporter;
  tint::ApplyViewerSwitches(Reporter);
  // Runs after the viewer's switches, so a test's own setting wins. The other way round,
  // ApplyViewerSwitches could undo it.
  Adjust(Reporter);
  Reporter.OnReadAnsiChar = qzhtml::Bind<&TStringSource::ReadChar>(Source);
  Reporter.StartParsing();
  tint::TElementLines Lines;
  std::vector<TLine> Result;
  // Lines is one object for the whole listing and is emptied into Result before the next element
  // is read. The inner loop copes with an element that gives no line or several.
  while (Reporter.ReadElement())
    for (const auto& L : Lines.Take(Reporter))
      Result.push_back({std::string(L.Text), L.Color, L.Style});
  return Result;
}

std::vector<TLine> ListingOf(std::string_view Html) {
  return ListingOf(Html, [](qzhtml::THtmlReporter&) {});
}

constexpr TFontStyle None = TFontStyle::None;

// Among the expectations: a script or style gives its start tag and its body but no line for the
// end tag, a line break between tags becomes one space, an unquoted attribute value gains quotes,
// and an empty value leaves the bare attribute name.
TEST(ListingLines, EachKindGivesItsLinesColoursAndStyles) {
  struct TCase {
    std::string_view Html;
    std::vector<TLine> Lines;
  };
  // The last input passes its length of 6 explicitly, since a view made from the bare literal
  // would end at the zero byte.
  const TCase Cases[] = {
      {"", {}},
      {"<p>Hi</p>",
       {{"<P>", tint::clRed, None}, {"Hi", tint::clBlack, None}, {"</P>", tint::clRed, None}}},
      {"<script>a<b</script>", {{"<SCRIPT>", tint::clGreen, None}, {"a<b", tint::clFuchsia, None}}},
      {"<style>p{}</style>", {{"<STYLE>", tint::clNavy, None}, {"p{}", tint::clMaroon, None}}},
      {"<!-- c -->", {{" c ", tint::clNavy, TFontStyle::Italic}}},
      {"<!DOCTYPE html>", {{"DOCTYPE html", tint::clOlive, None}}},
      {"<% x %>", {{" x ", tint::clGray, None}}},
      {"<!--#include file='a' -->", {{"include file='a' ", tint::clMaroon, TFontStyle::Bold}}},
      {"<? x ?>", {}},
      {"a &amp; b", {{"a & b", tint::clBlack, None}}},
      {"</p>\n<p>",
       {{"</P>", tint::clRed, None}, {" ", tint::clBlack, None}, {"<P>", tint::clRed, None}}},
      {"<foo>", {}},
      {"<a href=x.htm title=\"\">", {{"<A href=\"x.htm\" title>", tint::clRed, None}}},
      {std::string_view("a\0b<p>", 6), {{"a", tint::clBlack, None}}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ListingOf(C.Html), C.Lines) << "input: " << C.Html;
}

// Switching tags off removes both P lines, but the start tags of script and style remain,
// attributes included, each followed by its body.
TEST(ListingLines, ScriptsAndStylesKeepTwoLinesWithTagsOff) {
  const auto Lines = ListingOf("<p><script src=a>b</script><style>c</style></p>",
                               [](qzhtml::THtmlReporter& R) { R.SetReportTags(false); });
  const std::vector<TLine> Expected = {{"<SCRIPT src=\"a\">", tint::clGreen, None},
                                       {"b", tint::clFuchsia, None},
                                       {"<STYLE>", tint::clNavy, None},
                                       {"c", tint::clMaroon, None}};
  EXPECT_EQ(Lines, Expected);
}

TEST(ListingLines, PhpIsBlackWhenReported) {
  const auto Lines = ListingOf("<? x ?>", [](qzhtml::THtmlReporter& R) { R.SetReportPHPs(true); });
  // Stops the test here when the listing is empty, before Lines[0] is read.
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0].Color, tint::clBlack);
}

// The two setters disturb the reporter first, so the test shows that ApplyViewerSwitches puts its
// own values in place and does not depend on a fresh reporter.
TEST(ListingSwitches, ViewerSwitchesAreAllButPhpWithEntities) {
  qzhtml::THtmlReporter R;
  R.SetConvertEntities(false);
  R.SetReportTagsFiltered(true);
  tint::ApplyViewerSwitches(R);
  std::uint32_t Flags = 0;
  R.GetReportFlags(Flags);
  EXPECT_EQ(Flags, tint::ViewerReportFlags);
  // Pins the number itself: if the constant and the function changed together, the comparison
  // above would still pass.
  EXPECT_EQ(Flags, 759u);
  EXPECT_TRUE(R.ConvertEntities());
}

// Exact-case linear search that starts at 1, because entry 0 is the empty name. An unknown name
// marks the test as failed but does not stop it, and yields 0.
std::uint8_t AttribId(std::string_view Name) {
  for (std::size_t I = 1; I < qzhtml::AttribNames.size(); ++I)
    if (qzhtml::AttribNames[I] == Name)
      return static_cast<std::uint8_t>(I);
  ADD_FAILURE() << "no attribute " << Name;
  return 0;
}

// Out starts with text in it to show that AppendTagText adds to a string and keeps what is there.
// The last case combines a blank value, a repeated attribute, a quote inside a value, and a value
// with a non-ASCII byte and a tab.
TEST(TagText, AppendTagTextMatchesTagText) {
  struct TAttr {
    std::string_view Name;
    std::string_view Value;
  };
  struct TCase {
    std::int8_t TagID;
    std::vector<TAttr> Attribs;
  };
  const TCase Cases[] = {
      {0, {}},
      {-67, {}},
      {15, {}},
      {1, {{"title", ""}}},
      {1, {{"href", "x.htm"}, {"title", ""}}},
      {0, {{"href", "x"}}},
      {65, {{"class", "   "}, {"class", "dup"}, {"style", "a\"b"}, {"id", "\xE9\t"}}},
  };
  for (const auto& C : Cases) {
    qzhtml::THtmlTag Tag;
    Tag.TagID = C.TagID;
    for (const auto& A : C.Attribs)
      Tag.AddAttrib(AttribId(A.Name), A.Value);
    std::string Out = "prefix";
    tint::AppendTagText(Out, Tag);
    EXPECT_EQ(Out, "prefix" + Tag.TagText()) << "TagID " << int(C.TagID);
  }
}

// The markup table holds every name whole: each signed tag number, numbers past the table
// among them, and each attribute number, against the library's own rendering.
TEST(TagText, EveryTagAndAttributeNumberRendersAsTagText) {
  qzhtml::THtmlTag Tag;
  // The counter is an int because an int8_t can't reach 128, so the loop would never end.
  for (int Id = -128; Id < 128; ++Id) {
    Tag.TagID = static_cast<std::int8_t>(Id);
    std::string Out;
    tint::AppendTagText(Out, Tag);
    ASSERT_EQ(Out, Tag.TagText()) << "TagID " << Id;
  }
  for (int Id = 1; Id <= qzhtml::MaxAttribId; ++Id) {
    // Without Clear each round would render all attributes added so far instead of one. TagID is
    // set again after it.
    Tag.Clear();
    Tag.TagID = 1;
    Tag.AddAttrib(static_cast<std::uint8_t>(Id), "v");
    std::string Out;
    tint::AppendTagText(Out, Tag);
    ASSERT_EQ(Out, Tag.TagText()) << "attribute " << Id;
  }
}

// Writers copy the markup without escaping it: no byte of it may need an escape in the
// listing or in JSON.
TEST(TagText, MarkupIsPrintableAsciiWithoutQuotes) {
  // Bytes from 0x80 up are refused whether char is signed or not: as negative values they fall
  // below 0x20, as positive ones they lie above 0x7E.
  const auto Plain = [](const tint::TShortText& T) {
    for (const char C : T.View())
      if (C < 0x20 || C > 0x7E || C == '"' || C == '\\')
        return false;
    return true;
  };
  for (const auto& T : tint::TagMarkup.Starts)
    EXPECT_TRUE(Plain(T)) << T.View();
  for (const auto& T : tint::TagMarkup.Attribs)
    EXPECT_TRUE(Plain(T)) << T.View();
  EXPECT_TRUE(Plain(tint::TagMarkup.Close));
}

// Covers the undefined bytes too: 0x81, for one, must come out as U+0081 encoded in UTF-8.
TEST(Windows1252, TheUtf8TableAgreesWithTheLibrarysCharacters) {
  for (unsigned B = 0; B < 256; ++B) {
    std::string Utf8;
    qzhtml::AppendUtf8(Utf8, qzhtml::Windows1252ToUnicode(static_cast<std::uint8_t>(B)));
    EXPECT_EQ(tint::Windows1252ToUtf8(static_cast<std::uint8_t>(B)), Utf8) << "byte " << B;
  }
}

std::string Decoded(std::string_view Bytes, TDisplayEncoding E) {
  std::string Out;
  tint::AppendDecoded(Out, Bytes, E);
  return Out;
}

TEST(Decoding, AutoReadsUtf8AndFallsBackByteByByte) {
  // UTF-8 é, then Windows-1252 é (entity-decoded), euro, an undefined byte and a cut-off
  // three-byte sequence: every byte that is not UTF-8 is one Windows-1252 character.
  const std::string_view Mixed = "caf\xC3\xA9 caf\xE9 5\x80 \x81 \xE2\x82!";
  EXPECT_EQ(Decoded(Mixed, TDisplayEncoding::Auto),
            "caf\u00E9 caf\u00E9 5\u20AC \u0081 \u00E2\u201A!");
  // Here C3 A9 is two characters, U+00C3 and U+00A9. The rest of the input holds no valid UTF-8
  // sequence, so it reads as in Auto mode.
  EXPECT_EQ(Decoded(Mixed, TDisplayEncoding::Windows1252),
            "caf\u00C3\u00A9 caf\u00E9 5\u20AC \u0081 \u00E2\u201A!");
  EXPECT_EQ(Decoded("\xF0\x9F\x98\x80", TDisplayEncoding::Auto), "\U0001F600");
  // To the decoder a zero byte is an ordinary character and does not end the text.
  EXPECT_EQ(Decoded(std::string_view("a\0b", 3), TDisplayEncoding::Auto),
            std::string_view("a\0b", 3));
}

// The longer inputs sit at the edges of UTF-8: ED A0 80 would encode a surrogate, F4 8F BF BF is
// U+10FFFF, the last code point, and F4 90 would begin a value beyond it.
TEST(Decoding, DecodeNextAgreesWithAppendDecoded) {
  // Every byte pair and a set of longer sequences, in both modes.
  std::vector<std::string> Inputs = {"\xF0\x9F\x98\x80x", "\xE2\x82\xAC\xE2", "\xED\xA0\x80",
                                     "\xF4\x8F\xBF\xBF\xF4\x90"};
  // B moves in steps of 7, which still brings ASCII, continuation and lead bytes into the second
  // place.
  for (unsigned A = 0x60; A < 256; ++A)
    for (unsigned B = 0x60; B < 256; B += 7)
      Inputs.push_back({static_cast<char>(A), static_cast<char>(B)});
  for (const TDisplayEncoding E : {TDisplayEncoding::Auto, TDisplayEncoding::Windows1252}) {
    for (const std::string& In : Inputs) {
      std::string ViaNext;
      // Relies on DecodeNext moving Pos forward on each call, even for a malformed byte; otherwise
      // the loop would not end.
      for (std::size_t Pos = 0; Pos < In.size();)
        qzhtml::AppendUtf8(ViaNext, tint::DecodeNext(In, Pos, E));
      ASSERT_EQ(ViaNext, Decoded(In, E)) << testing::PrintToString(In);
    }
  }
}

// Each word test against a byte-by-byte reading: every byte value in each of the eight
// places of a word filled with every other value, on both sides of each threshold.
TEST(Runs, WordTestsSeeEveryByteInEveryPlace) {
  namespace w = tint::words;
  for (unsigned Fill = 0; Fill < 256; ++Fill) {
    for (unsigned B = 0; B < 256; ++B) {
      for (unsigned Place = 0; Place < 8; ++Place) {
        // Copies Fill into all eight bytes, clears the one at Place and puts B there. Fill 0x20, B
        // 0x1F and Place 2 give 0x20202020201F2020, where a single byte is below 0x20.
        const std::uint64_t W =
            (w::Ones * Fill & ~(std::uint64_t{0xFF} << 8 * Place)) | std::uint64_t{B} << 8 * Place;
        // The word holds no values but Fill and B, so testing these two gives the answer for all
        // eight bytes.
        const auto Any = [&](auto Holds) { return Holds(Fill) || Holds(B); };
        for (const std::uint8_t N : std::initializer_list<std::uint8_t>{0x01, 0x20, 0x80})
          ASSERT_EQ(w::AnyBelow(W, N), Any([N](unsigned X) { return X < N; }))
              << std::hex << W << " below " << +N;
        for (const std::uint8_t N : std::initializer_list<std::uint8_t>{0x00, 0x7E, 0x7F})
          ASSERT_EQ(w::AnyAbove(W, N), Any([N](unsigned X) { return X > N; }))
              << std::hex << W << " above " << +N;
        for (const std::uint8_t C : std::initializer_list<std::uint8_t>{0x00, 0x22, 0x5C, 0xFF})
          ASSERT_EQ(w::AnyEqual(W, C), Any([C](unsigned X) { return X == C; }))
              << std::hex << W << " equal " << +C;
      }
    }
  }
}

// A class whose word test refuses a byte that its table accepts, as tintcat's listing does
// with tab: the run goes on past it.
struct TPrintableOrTab {
  // Word may be stricter than Table but not looser: a word it refuses can be settled byte by byte,
  // while one it wrongly accepted would carry the run past a refused byte.
  static constexpr bool Word(std::uint64_t W) noexcept { return tint::TPrintableBytes::Word(W); }
  static constexpr tint::TByteTable Table = [] {
    tint::TByteTable T = tint::TPrintableBytes::Table;
    T['\t'] = true;
    return T;
  }();
};

template <class Class>
std::size_t RunEndByBytes(std::string_view Bytes, std::size_t Pos) {
  // The cast matters where char is signed: a byte such as 0xE9 would otherwise become a negative
  // index.
  while (Pos < Bytes.size() && Class::Table[static_cast<std::uint8_t>(Bytes[Pos])])
    ++Pos;
  return Pos;
}

// CopyIfAllIn copies exactly the views whose every byte the table accepts; with an Exact
// word test it refuses no other, else it may refuse more (a tab, for the listing).
template <class Class>
void ExpectCopyIfAllIn(const std::string& Bytes, bool Exact) {
  // The two extra bytes are guards: a write just before or just after the copy's place changes a
  // '#' and fails the comparison.
  std::string Out(Bytes.size() + 2, '#');
  const bool All = RunEndByBytes<Class>(Bytes, 0) == Bytes.size();
  const bool Copied = tint::CopyIfAllIn<Class>(Bytes, Out.data() + 1);
  if (Copied) {
    ASSERT_EQ(Out, "#" + Bytes + "#");
  }
  // A copy requires that all bytes are accepted; a refusal is right if some byte is not, or if the
  // class is inexact. An empty view counts as all accepted. After a refusal the contents of Out
  // are not checked.
  ASSERT_TRUE(Copied ? All : !All || !Exact) << testing::PrintToString(Bytes);
}

TEST(Runs, RunEndStopsAtTheFirstByteTheTableRefuses) {
  // Bytes at the edges of the classes, mostly plain so that runs cross the boundaries of
  // words and of sixteen-byte blocks.
  const std::string_view Edges("\x00\x09\x1F\x7F\x80\xFF\"", 7);
  // With a fixed seed, and plain remainders in place of library distributions, a failing round
  // comes back the same on each run.
  std::mt19937 Random(12345);
  for (int Round = 0; Round < 20000; ++Round) {
    // Lengths run from 0 to 79, so from nothing at all to four sixteen-byte blocks and a tail of
    // fifteen.
    std::string Bytes(Random() % 80, 'a');
    for (char& C : Bytes)
      if (Random() % 8 == 0)
        C = Edges[Random() % Edges.size()];
    // Pos may equal the size, where the run is empty and RunEnd has to return Pos itself.
    const std::size_t Pos = Bytes.empty() ? 0 : Random() % (Bytes.size() + 1);
    ASSERT_EQ(tint::RunEnd<tint::TAsciiBytes>(Bytes, Pos),
              RunEndByBytes<tint::TAsciiBytes>(Bytes, Pos))
        << testing::PrintToString(Bytes) << " from " << Pos;
    ASSERT_EQ(tint::RunEnd<tint::TPrintableBytes>(Bytes, Pos),
              RunEndByBytes<tint::TPrintableBytes>(Bytes, Pos))
        << testing::PrintToString(Bytes) << " from " << Pos;
    ASSERT_EQ(tint::RunEnd<TPrintableOrTab>(Bytes, Pos), RunEndByBytes<TPrintableOrTab>(Bytes, Pos))
        << testing::PrintToString(Bytes) << " from " << Pos;
    ASSERT_EQ(tint::RunEnd<tint::TShownAscii>(Bytes, Pos),
              RunEndByBytes<tint::TShownAscii>(Bytes, Pos))
        << testing::PrintToString(Bytes) << " from " << Pos;
    ExpectCopyIfAllIn<tint::TAsciiBytes>(Bytes.substr(Pos), true);
    ExpectCopyIfAllIn<tint::TPrintableBytes>(Bytes.substr(Pos), true);
    ExpectCopyIfAllIn<tint::TShownAscii>(Bytes.substr(Pos), false);
  }
}

} // namespace
