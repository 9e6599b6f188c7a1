// tintcat's themes: every colour of each theme readable on that theme's backgrounds, the
// same colour in 24-bit and 256-colour codes, and the theme the environment chooses.
#include <Options.h>

#include <tint/Listing.h>
#include <tint/Themes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tintcat {
namespace {

// Relative luminance as WCAG 2 defines it, from sRGB.
double Luminance(tint::TRgb C) {
  // Undoes sRGB's gamma for one channel: the byte is scaled to 0..1, then the near-black part is
  // divided and the rest raised to a power. 128 becomes 0.502 and then about 0.216, far less than
  // half the light of 255.
  const auto Linear = [](std::uint8_t V) {
    const double S = V / 255.0;
    return S <= 0.04045 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so black gives 0 and white gives 1. Green carries most of the sum and
  // blue the least.
  return 0.2126 * Linear(C.R) + 0.7152 * Linear(C.G) + 0.0722 * Linear(C.B);
}

// Taking the larger luminance as the numerator makes the order of the arguments irrelevant. The
// result runs from 1 for equal colours to 21 for white on black, 1.05 / 0.05; the added 0.05 also
// keeps black from dividing by zero.
double Contrast(tint::TRgb A, tint::TRgb B) {
  const double La = Luminance(A), Lb = Luminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

// Takes the colour of each line of each element look, finds its theme entry and measures the
// entry's two shades against the backgrounds of the theme each belongs to.
TEST(Themes, EveryKindReadsOnItsThemesBackgrounds) {
  EXPECT_NEAR(Contrast({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
  EXPECT_NEAR(Contrast(tint::clNavy, {0, 0, 0}), 1.31, 0.01); // why the themes exist
  // The order matters: index T picks both a background list here and Shade[T] below, so the dark
  // list must stay first and the light one second.
  const std::span<const tint::TRgb> Backgrounds[] = {tint::DarkBackgrounds, tint::LightBackgrounds};
  for (const tint::TElementLook& Look : tint::ElementLooks)
    for (std::size_t I = 0; I < Look.Count; ++I) {
      const tint::TRgb Page = Look.Lines[I].Color;
      if (Page == tint::clBlack)
        continue; // the terminal's own foreground
      const tint::TThemeColor* Theme = tint::FindThemeColor(Page);
      // ASSERT rather than EXPECT, because Theme is dereferenced below. A missing entry therefore
      // ends the whole test, not just this colour.
      ASSERT_NE(Theme, nullptr) << "a kind's colour without theme colours";
      for (std::size_t T = 0; T < 2; ++T)
        for (const tint::TRgb Background : Backgrounds[T]) {
          const tint::TRgb Shade = Theme->Shade[T];
          // 4.5 is WCAG's minimum for text of normal size. On pure black it asks for a luminance
          // of at least 4.5 * 0.05 - 0.05 = 0.175. The int casts below make the channels print as
          // numbers instead of characters.
          EXPECT_GE(Contrast(Shade, Background), 4.5)
              << int(Shade.R) << "," << int(Shade.G) << "," << int(Shade.B) << " on "
              << int(Background.R) << "," << int(Background.G) << "," << int(Background.B);
        }
    }
}

TEST(Themes, ColoursArePointsOfTheCubeAndAnsiCodesAreTheTerminals) {
  for (const tint::TThemeColor& C : tint::ThemeColors) {
    // Going to the cube index and back returns the same colour only if the shade is itself a point
    // of the cube. This is what lets the 24-bit and 256-colour codes show one colour: 255,95,95 is
    // index 16 + 36 * 5 + 6 * 1 + 1 = 203.
    for (const tint::TRgb Shade : C.Shade)
      EXPECT_EQ(tint::CubeColor(tint::NearestCubeIndex(Shade)), Shade);
    // 30 to 37 are the normal foreground colours and 90 to 97 the bright ones; a background code
    // such as 41 would fail.
    EXPECT_TRUE((C.Ansi >= 30 && C.Ansi <= 37) || (C.Ansi >= 90 && C.Ansi <= 97)) << int(C.Ansi);
  }
  // The cube's two corners: its indexes start at 16, after the terminal's own sixteen colours, and
  // end at 16 + 215 = 231.
  EXPECT_EQ(tint::NearestCubeIndex({0, 0, 0}), 16);
  EXPECT_EQ(tint::NearestCubeIndex({255, 255, 255}), 231);
  // The cube's levels are 0, 95, 135, 175, 215 and 255, not even steps. 114 is 19 from 95 and 21
  // from 135, so level 1; 116 is 21 and 19 away, so level 2. Even steps of 51 would put 114 at
  // level 2.
  EXPECT_EQ(tint::NearestCubeIndex({114, 116, 0}), 16 + 36 * 1 + 6 * 2); // 114 is nearer 95
}

// Shared state behind FakeGetenv, which as a plain function can't carry a map of its own. Each
// case replaces it before calling ChoosePaint.
std::map<std::string, std::string> Environment;

// Stands in for getenv: null for an absent name, which keeps unset apart from set but empty. The
// pointer belongs to the string in Environment and is good only until that entry is changed or the
// map replaced.
const char* FakeGetenv(const char* Name) {
  const auto Found = Environment.find(Name);
  return Found == Environment.end() ? nullptr : Found->second.c_str();
}

// One row: the inputs of ChoosePaint and the paint expected. Together the rows fix the precedence:
// the theme option beats TINTCAT_THEME, which beats COLORFGBG, and with none usable the theme is
// Ansi. "Dark" with a capital isn't a usable value, so that row falls through to COLORFGBG.
struct TPaintCase {
  std::map<std::string, std::string> Env;
  TOptions Options;
  bool Tty;
  TPaint Want;
};

// Forces colour without a terminal, so rows can test the theme with Tty false. It also overrides
// TERM=dumb.
constexpr TOptions Always{.Color = TColorWhen::Always};

// clang-format off
const TPaintCase PaintCases[] = {
  {{},                                      {},     false, {false, TTheme::Ansi, false}},
  {{},                                      {},     true,  {true,  TTheme::Ansi, false}},
  {{{"TERM", "dumb"}},                      {},     true,  {false, TTheme::Ansi, false}},
  {{{"TERM", "dumb"}},                      Always, false, {true,  TTheme::Ansi, false}},
  {{{"NO_COLOR", "1"}},                     {},     true,  {false, TTheme::Ansi, false}},
  {{},        {.Color = TColorWhen::Always, .Format = TFormat::Jsonl}, true, {false, TTheme::Ansi, false}},
  {{{"COLORTERM", "truecolor"}},            Always, false, {true,  TTheme::Ansi, true}},
  {{{"COLORTERM", "24bit"}},                Always, false, {true,  TTheme::Ansi, true}},
  {{{"COLORTERM", "TrueColor"}},            Always, false, {true,  TTheme::Ansi, false}},
  // COLORFGBG's last field is the background: 0 to 6 and 8 dark, 7 and 9 to 15 light.
  {{{"COLORFGBG", "15;0"}},                 Always, false, {true,  TTheme::Dark, false}},
  {{{"COLORFGBG", "7;8"}},                  Always, false, {true,  TTheme::Dark, false}},
  {{{"COLORFGBG", "0;7"}},                  Always, false, {true,  TTheme::Light, false}},
  {{{"COLORFGBG", "0;default;15"}},         Always, false, {true,  TTheme::Light, false}},
  {{{"COLORFGBG", "0;16"}},                 Always, false, {true,  TTheme::Ansi, false}},
  {{{"COLORFGBG", "0;"}},                   Always, false, {true,  TTheme::Ansi, false}},
  {{{"COLORFGBG", "15"}},                   Always, false, {true,  TTheme::Ansi, false}},
  {{{"COLORFGBG", "15;0"}, {"TINTCAT_THEME", "ansi"}}, Always, false, {true, TTheme::Ansi, false}},
  {{{"COLORFGBG", "0;15"}, {"TINTCAT_THEME", "Dark"}}, Always, false, {true, TTheme::Light, false}},
  {{{"TINTCAT_THEME", "light"}}, {.Color = TColorWhen::Always, .Theme = TTheme::Dark}, false,
                                                   {true,  TTheme::Dark, false}},
};
// clang-format on

// The terminal's answers to the background question, as some terminals send them.
TEST(Themes, ReadTermAnswer) {
  // Ended and Background are independent: Ended tells that the attributes reply is complete,
  // Background whether a colour was read. A colour can come before the end, and the end without a
  // colour.
  struct TCase {
    std::string_view Bytes;
    bool Ended;
    // Channels are scaled by the largest value their digit count can hold: 8 of f gives 8 / 15 *
    // 255 = 136, while 800 of fff gives 2048 / 4095 * 255, rounded to 128.
    std::optional<tint::TRgb> Background;
  };
  // clang-format off
  const TCase Table[] = {
    // Ended by BEL or ST, 4 or 2 hex digits a channel, either case.
    {"\x1b]11;rgb:0000/0000/0000\x07\x1b[?62;22c",   true,  tint::TRgb{0, 0, 0}},
    {"\x1b]11;rgb:ffff/FFFF/ffff\x1b\\\x1b[?6c",      true,  tint::TRgb{255, 255, 255}},
    {"\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\\x1b[?1;2c",    true,  tint::TRgb{30, 30, 30}},
    {"\x1b]11;rgb:fd/f6/e3\x07\x1b[?62c",             true,  tint::TRgb{253, 246, 227}},
    {"\x1b]11;rgb:f/8/0\x07\x1b[?62c",                true,  tint::TRgb{255, 136, 0}},
    {"\x1b]11;rgb:fff/800/000\x07\x1b[?62c",          true,  tint::TRgb{255, 128, 0}},
    // The answer without the attributes yet: a colour, but more to read.
    {"\x1b]11;rgb:ffff/ffff/ffff\x07",                false, tint::TRgb{255, 255, 255}},
    // Only the attributes: a terminal that does not know the question.
    {"\x1b[?62;22c",                                  true,  std::nullopt},
    // Cut off anywhere: nothing yet.
    {"",                                               false, std::nullopt},
    {"\x1b]11;rgb:ffff/ffff/ff",                       false, std::nullopt},
    {"\x1b]11;rgb:ffff/ffff/ffff\x1b",                 false, std::nullopt},
    {"\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[?62;2",       false, tint::TRgb{255, 255, 255}},
    // Garbage: no colour, though the attributes still end it.
    {"\x1b]11;rgb:ffff/ffff\x07\x1b[?62c",             true,  std::nullopt},
    {"\x1b]11;rgb:fffff/ffff/ffff\x07\x1b[?62c",       true,  std::nullopt},
    {"\x1b]11;rgb:ffff//ffff\x07\x1b[?62c",            true,  std::nullopt},
    {"\x1b]11;rgb:gg/00/00\x07\x1b[?62c",              true,  std::nullopt},
    {"\x1b]11;rgba:ffff/ffff/ffff/ffff\x07\x1b[?62c",  true,  std::nullopt},
    {"\x1b]10;rgb:ffff/ffff/ffff\x07\x1b[?62c",        true,  std::nullopt},
    {"\x1b]11;rgb:ffff/ffff/ffffx\x07\x1b[?62c",       true,  std::nullopt},
    {"x\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[?62c",       true,  std::nullopt}, // a key typed first
    {"\x1b[?62;x\x1b]11;rgb:0/0/0\x07",                false, std::nullopt},
  };
  // clang-format on
  for (const TCase& C : Table) {
    // PrintToString escapes the control bytes, so a failure message shows the sequence instead of
    // sending it to the terminal.
    SCOPED_TRACE(::testing::PrintToString(std::string(C.Bytes)));
    const tint::TTermAnswer Got = tint::ReadTermAnswer(C.Bytes);
    EXPECT_EQ(Got.Ended, C.Ended);
    // Guards the dereference of Got.Background below; a mismatch ends the test, leaving later rows
    // unread.
    ASSERT_EQ(Got.Background.has_value(), C.Background.has_value());
    if (C.Background) {
      EXPECT_EQ(*Got.Background, *C.Background)
          << int(Got.Background->R) << "," << int(Got.Background->G) << ","
          << int(Got.Background->B);
    }
  }
}

// The greys 117 and 119, with luminances of about 0.178 and 0.184, hold the switch between themes
// to a narrow gap. Black and white text contrast equally with a background at about 0.179, which
// lies between them. Pure blue has only 0.0722 and pure green 0.7152, hence their opposite themes.
TEST(Themes, ThemeForBackgroundByLuminance) {
  using tint::TTermTheme;
  // clang-format off
  const std::pair<tint::TRgb, TTermTheme> Cases[] = {
    {{0, 0, 0}, TTermTheme::Dark},       {{255, 255, 255}, TTermTheme::Light},
    {{0, 43, 54}, TTermTheme::Dark},     {{253, 246, 227}, TTermTheme::Light},
    {{30, 30, 30}, TTermTheme::Dark},    {{0, 0, 255}, TTermTheme::Dark},  // blue is dark
    {{117, 117, 117}, TTermTheme::Dark}, {{119, 119, 119}, TTermTheme::Light},
    {{0, 255, 0}, TTermTheme::Light},
  };
  // clang-format on
  for (const auto& [Background, Want] : Cases)
    EXPECT_EQ(int(tint::ThemeForBackground(Background)), int(Want))
        << int(Background.R) << "," << int(Background.G) << "," << int(Background.B);
  EXPECT_NEAR(tint::RelativeLuminance({255, 255, 255}), 1.0, 1e-9);
  // Checks the library's formula against this file's separate one; the tolerance leaves room for
  // rounding only.
  EXPECT_NEAR(tint::RelativeLuminance(tint::clNavy), Luminance(tint::clNavy), 1e-12);
}

TEST(Themes, ChoosePaintFromOptionsAndEnvironment) {
  for (const auto& C : PaintCases) {
    Environment = C.Env;
    std::string Trace;
    for (const auto& [Name, Value] : C.Env)
      Trace += Name + "=" + Value + " ";
    SCOPED_TRACE(Trace + (C.Tty ? "tty" : "pipe"));
    // No function for asking the terminal is passed here, so a row without a usable theme setting
    // expects Ansi even when Tty is true.
    const TPaint Got = ChoosePaint(C.Options, FakeGetenv, C.Tty);
    EXPECT_EQ(Got.Colored, C.Want.Colored);
    // Compared as int so that a failure prints the values as numbers.
    EXPECT_EQ(int(Got.Theme), int(C.Want.Theme));
    EXPECT_EQ(Got.TrueColor, C.Want.TrueColor);
  }
  Environment.clear();
}

// What FakeAsk gives back, set for each case; nullopt plays a terminal that reported no colour.
std::optional<tint::TRgb> Answer;
int Asked = 0;

// Counts the call even when the answer is empty, so a question that brought nothing still shows in
// Asked.
std::optional<tint::TRgb> FakeAsk() {
  ++Asked;
  return Answer;
}

// The terminal is asked only where the answer is used and nothing cheaper gave it.
TEST(Themes, ChoosePaintAsksTheTerminalLast) {
  const TOptions Auto;
  struct TCase {
    std::map<std::string, std::string> Env;
    TOptions Options;
    bool Tty;
    // Rows that must not ask still hold White here: if the answer were used by mistake, the theme
    // would come out Light instead of the one wanted.
    std::optional<tint::TRgb> Answer;
    TTheme Want;
    // Needed beside Want, since a question whose answer was then dropped would leave the theme
    // right.
    bool WantAsked;
  };
  constexpr tint::TRgb White{255, 255, 255}, Black{0, 0, 0};
  // clang-format off
  const TCase Cases[] = {
    {{},                             Auto,   true,  White,        TTheme::Light, true},
    {{{"TERM", "xterm"}},            Auto,   true,  Black,        TTheme::Dark,  true},
    {{},                             Auto,   true,  std::nullopt, TTheme::Ansi,  true},
    {{},                             Always, true,  White,        TTheme::Light, true},
    {{{"TINTCAT_THEME", "auto"}},    Auto,   true,  White,        TTheme::Light, true},
    {{{"COLORFGBG", "default"}},     Auto,   true,  White,        TTheme::Light, true},
    {{{"COLORFGBG", "15;0"}},        Auto,   true,  White,        TTheme::Dark,  false},
    {{{"TINTCAT_THEME", "dark"}},    Auto,   true,  White,        TTheme::Dark,  false},
    {{},            {.Theme = TTheme::Ansi}, true,  White,        TTheme::Ansi,  false},
    {{},                             Always, false, White,        TTheme::Ansi,  false},
    {{},                             Auto,   false, White,        TTheme::Ansi,  false},
    {{},     {.Color = TColorWhen::Never},   true,  White,        TTheme::Ansi,  false},
    {{{"NO_COLOR", "1"}},            Always, true,  White,        TTheme::Ansi,  false},
    {{{"TERM", "dumb"}},             Always, true,  White,        TTheme::Ansi,  false},
    {{},   {.Format = TFormat::Jsonl},       true,  White,        TTheme::Ansi,  false},
  };
  // clang-format on
  for (const TCase& C : Cases) {
    Environment = C.Env;
    Answer = C.Answer;
    // The count runs on across calls, so it starts from zero for each case.
    Asked = 0;
    std::string Trace;
    for (const auto& [Name, Value] : C.Env)
      Trace += Name + "=" + Value + " ";
    // Several rows share the same environment, so the row's index is added. The subtraction works
    // only while C is a reference into Cases; a copy would have an unrelated address.
    SCOPED_TRACE(Trace + (C.Tty ? "tty" : "pipe") + " case " +
                 std::to_string(&C - std::begin(Cases)));
    EXPECT_EQ(int(ChoosePaint(C.Options, FakeGetenv, C.Tty, FakeAsk).Theme), int(C.Want));
    // Exactly one question where one is due: the row answered with nullopt also expects 1, so an
    // empty answer must not lead to a second try.
    EXPECT_EQ(Asked, C.WantAsked ? 1 : 0);
  }
  Environment.clear();
}

} // namespace
} // namespace tintcat
