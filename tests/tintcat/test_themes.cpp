// tintcat's themes: every colour of each theme readable on that theme's backgrounds, the
// same colour in 24-bit and 256-colour codes, and the theme the environment chooses.
#include <Options.h>

#include <tint/Listing.h>
#include <tint/Themes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <span>
#include <string>

namespace tintcat {
namespace {

// Relative luminance as WCAG 2 defines it, from sRGB.
double Luminance(tint::TRgb C) {
  const auto Linear = [](std::uint8_t V) {
    const double S = V / 255.0;
    return S <= 0.04045 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * Linear(C.R) + 0.7152 * Linear(C.G) + 0.0722 * Linear(C.B);
}

double Contrast(tint::TRgb A, tint::TRgb B) {
  const double La = Luminance(A), Lb = Luminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

TEST(Themes, EveryKindReadsOnItsThemesBackgrounds) {
  EXPECT_NEAR(Contrast({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
  EXPECT_NEAR(Contrast(tint::clNavy, {0, 0, 0}), 1.31, 0.01); // why the themes exist
  const std::span<const tint::TRgb> Backgrounds[] = {tint::DarkBackgrounds, tint::LightBackgrounds};
  for (const tint::TElementLook& Look : tint::ElementLooks)
    for (std::size_t I = 0; I < Look.Count; ++I) {
      const tint::TRgb Page = Look.Lines[I].Color;
      if (Page == tint::clBlack)
        continue; // the terminal's own foreground
      const tint::TThemeColor* Theme = tint::FindThemeColor(Page);
      ASSERT_NE(Theme, nullptr) << "a kind's colour without theme colours";
      for (std::size_t T = 0; T < 2; ++T)
        for (const tint::TRgb Background : Backgrounds[T]) {
          const tint::TRgb Shade = Theme->Shade[T];
          EXPECT_GE(Contrast(Shade, Background), 4.5)
              << int(Shade.R) << "," << int(Shade.G) << "," << int(Shade.B) << " on "
              << int(Background.R) << "," << int(Background.G) << "," << int(Background.B);
        }
    }
}

TEST(Themes, ColoursArePointsOfTheCubeAndAnsiCodesAreTheTerminals) {
  for (const tint::TThemeColor& C : tint::ThemeColors) {
    for (const tint::TRgb Shade : C.Shade)
      EXPECT_EQ(tint::CubeColor(tint::NearestCubeIndex(Shade)), Shade);
    EXPECT_TRUE((C.Ansi >= 30 && C.Ansi <= 37) || (C.Ansi >= 90 && C.Ansi <= 97)) << int(C.Ansi);
  }
  EXPECT_EQ(tint::NearestCubeIndex({0, 0, 0}), 16);
  EXPECT_EQ(tint::NearestCubeIndex({255, 255, 255}), 231);
  EXPECT_EQ(tint::NearestCubeIndex({114, 116, 0}), 16 + 36 * 1 + 6 * 2); // 114 is nearer 95
}

std::map<std::string, std::string> Environment;

const char* FakeGetenv(const char* Name) {
  const auto Found = Environment.find(Name);
  return Found == Environment.end() ? nullptr : Found->second.c_str();
}

struct TPaintCase {
  std::map<std::string, std::string> Env;
  TOptions Options;
  bool Tty;
  TPaint Want;
};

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

TEST(Themes, ChoosePaintFromOptionsAndEnvironment) {
  for (const auto& C : PaintCases) {
    Environment = C.Env;
    std::string Trace;
    for (const auto& [Name, Value] : C.Env)
      Trace += Name + "=" + Value + " ";
    SCOPED_TRACE(Trace + (C.Tty ? "tty" : "pipe"));
    const TPaint Got = ChoosePaint(C.Options, FakeGetenv, C.Tty);
    EXPECT_EQ(Got.Colored, C.Want.Colored);
    EXPECT_EQ(int(Got.Theme), int(C.Want.Theme));
    EXPECT_EQ(Got.TrueColor, C.Want.TrueColor);
  }
  Environment.clear();
}

} // namespace
} // namespace tintcat
