// Themes.h: the listing's colours on a terminal. The window's colours (Listing.h) are made
// for its white page; on the dark background most terminals have, navy and maroon all but
// vanish. Each theme gives every one of them a colour that reads at a contrast ratio of at
// least 4.5:1 on that theme's usual backgrounds. Every theme colour is a point of the
// 256-colour cube, so that a terminal without 24-bit colour shows exactly the same colour
// by its index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <tint/Listing.h>

namespace tint {

enum class TTermTheme : std::uint8_t { Dark, Light };

// A window colour and what stands for it on a terminal.
struct TThemeColor {
  TRgb Page;                 // the window's colour
  std::array<TRgb, 2> Shade; // on a dark and on a light background, by TTermTheme
  std::uint8_t Ansi;         // the SGR code of the terminal's own colour: 30-37 or 90-97
};

// clang-format off
inline constexpr std::array<TThemeColor, 7> ThemeColors{{
  {clMaroon,  {{{255, 135, 135}, {135,   0,   0}}}, 31},
  {clGreen,   {{{135, 215, 135}, {  0, 135,   0}}}, 32},
  {clOlive,   {{{215, 215,  95}, { 95,  95,   0}}}, 33},
  {clNavy,    {{{135, 175, 255}, {  0,   0, 135}}}, 34},
  {clGray,    {{{175, 175, 175}, { 95,  95,  95}}}, 90},
  {clRed,     {{{255,  95,  95}, {215,   0,   0}}}, 91},
  {clFuchsia, {{{255, 135, 255}, {175,   0, 175}}}, 95},
}};
// clang-format on

// The backgrounds each theme is made for: black and a common editor grey for dark, white for
// light.
inline constexpr std::array<TRgb, 2> DarkBackgrounds{{{0, 0, 0}, {30, 30, 30}}};
inline constexpr std::array<TRgb, 1> LightBackgrounds{{{255, 255, 255}}};

// The entry of the window colour Page, or nullptr for a colour the window does not use.
constexpr const TThemeColor* FindThemeColor(TRgb Page) noexcept {
  for (const TThemeColor& C : ThemeColors)
    if (C.Page == Page)
      return &C;
  return nullptr;
}

// The levels of each channel in the 256-colour cube (indexes 16 to 231).
inline constexpr std::array<std::uint8_t, 6> CubeLevels{0, 95, 135, 175, 215, 255};

// The index of the cube's point nearest to Color, channel by channel.
constexpr std::uint8_t NearestCubeIndex(TRgb Color) noexcept {
  const auto Level = [](int V) {
    std::size_t Best = 0;
    for (std::size_t I = 1; I < CubeLevels.size(); ++I)
      if (std::abs(V - CubeLevels[I]) < std::abs(V - CubeLevels[Best]))
        Best = I;
    return Best;
  };
  return static_cast<std::uint8_t>(16 + 36 * Level(Color.R) + 6 * Level(Color.G) + Level(Color.B));
}

// The colour of the cube's index Index, 16 to 231.
constexpr TRgb CubeColor(std::uint8_t Index) noexcept {
  const std::size_t I = Index - 16u;
  return {CubeLevels[I / 36], CubeLevels[I / 6 % 6], CubeLevels[I % 6]};
}

// ---------------------------------------------------------------------------------------
// Asking the terminal for its background.

// The question: the background colour (OSC 11), then the terminal's Device Attributes.
// Every terminal answers the second, and answers in order, so one that ignores the first is
// known as soon as the second answer comes, without waiting out a timeout.
inline constexpr std::string_view BackgroundQuestion = "\x1b]11;?\x07\x1b[c";

// What a terminal has sent back to BackgroundQuestion so far.
struct TTermAnswer {
  bool Ended = false;               // the Device Attributes answer has come: read no more
  std::optional<TRgb> Background{}; // the background, when the terminal gave it
};

// Reads Bytes, all that the terminal sent back: "ESC ] 11 ; rgb:R/G/B" with 1 to 4 hex
// digits a channel, ended by BEL or ESC \, then "ESC [ ? ... c". Background is set when
// Bytes starts with a whole answer of that form: a terminal that does not know the question
// sends none, and a key typed before it makes the background unknown.
TTermAnswer ReadTermAnswer(std::string_view Bytes) noexcept;

// The relative luminance of the sRGB colour Color: 0 for black, 1 for white.
double RelativeLuminance(TRgb Color) noexcept;

// The theme for text on Background: light where black text has the higher contrast ratio
// on it, dark where white has.
TTermTheme ThemeForBackground(TRgb Background) noexcept;

} // namespace tint
