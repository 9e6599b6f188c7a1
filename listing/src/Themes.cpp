#include <tint/Themes.h>

#include <cmath>

namespace tint {

namespace {

int HexDigit(char C) noexcept {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

// One channel of "rgb:": 1 to 4 hex digits, scaled from their own range to 0-255 ("f" and
// "ffff" are both 255), then what ends it. Moves Text past the digits.
std::optional<std::uint8_t> ReadChannel(std::string_view& Text) noexcept {
  unsigned Value = 0, Max = 0;
  std::size_t Digits = 0;
  while (Digits < Text.size() && HexDigit(Text[Digits]) >= 0) {
    Value = Value * 16 + static_cast<unsigned>(HexDigit(Text[Digits]));
    Max = Max * 16 + 15;
    ++Digits;
  }
  if (Digits == 0 || Digits > 4)
    return std::nullopt;
  Text.remove_prefix(Digits);
  return static_cast<std::uint8_t>((Value * 255 + Max / 2) / Max);
}

// The colour of the background answer at the start of Text, when it is whole.
std::optional<TRgb> ReadBackground(std::string_view Text) noexcept {
  constexpr std::string_view Start = "\x1b]11;rgb:";
  if (!Text.starts_with(Start))
    return std::nullopt;
  Text.remove_prefix(Start.size());
  std::uint8_t Channels[3] = {};
  for (int I = 0; I < 3; ++I) {
    if (I > 0) {
      if (!Text.starts_with('/'))
        return std::nullopt;
      Text.remove_prefix(1);
    }
    const auto Channel = ReadChannel(Text);
    if (!Channel)
      return std::nullopt;
    Channels[I] = *Channel;
  }
  if (!Text.starts_with('\x07') && !Text.starts_with("\x1b\\"))
    return std::nullopt;
  return TRgb{Channels[0], Channels[1], Channels[2]};
}

// Where the Device Attributes answer "ESC [ ? digits and semicolons c" starts in Bytes, or
// npos when none has come whole.
std::size_t FindAttributesAnswer(std::string_view Bytes) noexcept {
  for (std::size_t At = Bytes.find("\x1b[?"); At != std::string_view::npos;
       At = Bytes.find("\x1b[?", At + 1)) {
    std::size_t End = At + 3;
    while (End < Bytes.size() && ((Bytes[End] >= '0' && Bytes[End] <= '9') || Bytes[End] == ';'))
      ++End;
    if (End < Bytes.size() && Bytes[End] == 'c')
      return At;
  }
  return std::string_view::npos;
}

} // namespace

TTermAnswer ReadTermAnswer(std::string_view Bytes) noexcept {
  return {.Ended = FindAttributesAnswer(Bytes) != std::string_view::npos,
          .Background = ReadBackground(Bytes)};
}

double RelativeLuminance(TRgb Color) noexcept {
  const auto Linear = [](std::uint8_t V) {
    const double S = V / 255.0;
    return S <= 0.04045 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * Linear(Color.R) + 0.7152 * Linear(Color.G) + 0.0722 * Linear(Color.B);
}

TTermTheme ThemeForBackground(TRgb Background) noexcept {
  // Black's ratio (L + 0.05) / 0.05 against white's 1.05 / (L + 0.05): black wins above
  // L = 0.179, about the grey (118, 118, 118).
  const double L = RelativeLuminance(Background);
  return (L + 0.05) * (L + 0.05) > 1.05 * 0.05 ? TTermTheme::Light : TTermTheme::Dark;
}

} // namespace tint
