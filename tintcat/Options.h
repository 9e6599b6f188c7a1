// Options.h: tintcat's command line. One table holds every option's names, value, help and
// effect; the parser and --help are both made from it, so that they cannot disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tint/Listing.h>

#include <qzhtml/qzHtmlParser.h>

namespace tintcat {

enum class TFormat : std::uint8_t { Listing, Jsonl };
enum class TColorWhen : std::uint8_t { Auto, Always, Never };
enum class TTheme : std::uint8_t { Auto, Dark, Light, Ansi };
enum class TAction : std::uint8_t { List, Help, Version };

// What the command line asks for; a default-constructed TOptions is what no option gives,
// and --help shows these defaults.
struct TOptions {
  TAction Action = TAction::List;
  std::uint32_t ReportFlags = tint::ViewerReportFlags;
  bool ConvertEntities = true;
  bool Html5 = false; // both of the library's readings for pages as written today
  tint::TDisplayEncoding Encoding = tint::TDisplayEncoding::Auto;
  TColorWhen Color = TColorWhen::Auto;
  TTheme Theme = TTheme::Auto;
  TFormat Format = TFormat::Listing;
  bool Positions = false;
  std::vector<std::string> Files{};

  friend bool operator==(const TOptions&, const TOptions&) = default;
};

// Wrong usage; Message is what tintcat says after "tintcat: ".
struct TUsageError {
  std::string Message;
};

enum class TValueForm : std::uint8_t {
  None,     // --NAME
  Switch,   // --NAME turns it on, --no-NAME off
  Required, // --NAME=VALUE
  Optional, // --NAME or --NAME=VALUE
};

// One named value of an option.
struct TChoice {
  std::string_view Name{};
  std::string_view Alias{}; // accepted as well; may be empty
  std::uint8_t Value;       // handed to the option's effect
  std::string_view Help{};
};

// What the command line gave an option.
struct TOptionValue {
  bool On = true;          // false for --no-NAME
  std::string_view Text{}; // the value as given, for an option without choices
  std::uint8_t Choice = 0; // the chosen TChoice::Value
};

enum class TSection : std::uint8_t { Elements, Output };

struct TOption {
  TSection Section = TSection::Elements;
  std::string_view Name{};  // the long name, without "--"
  std::string_view Alias{}; // another long name; may be empty
  char Short = 0;           // a one-letter name, or 0
  TValueForm Form = TValueForm::None;
  std::string_view ValueName{};       // FORMAT in --format=FORMAT
  std::span<const TChoice> Choices{}; // the values it takes; empty when any text goes
  std::string_view Implied{};         // the value of an Optional option given none
  std::string_view Help{};
  void (*HelpDetail)(std::string& Out) = nullptr; // help made from other tables
  // An element kind's switch: Name is the kind's name, accepted in the plural too, and it
  // may be named in --only lists.
  qzhtml::TElementKind Kind = qzhtml::ekNone;
  std::uint32_t Flag = 0; // the report switch that a Switch option sets
  void (*Apply)(TOptions& Options, const TOption& Self, const TOptionValue& Value) = nullptr;
};

std::span<const TOption> OptionTable();

// Reads the arguments after the program name from left to right; a later option overrides
// an earlier one, and parsing stops at --help or --version. Throws TUsageError.
TOptions ParseOptions(std::span<const std::string_view> Args);

// How the listing is coloured, once the options and the environment are read.
struct TPaint {
  bool Colored = false;
  TTheme Theme = TTheme::Ansi; // never Auto
  bool TrueColor = false;      // 24-bit codes; else the 256-colour index of the same colour
  friend bool operator==(const TPaint&, const TPaint&) = default;
};

// The paint of the options O in an environment whose variables Getenv gives (nullptr for
// one not set), standard output being a terminal or not. --theme wins over TINTCAT_THEME,
// which is ignored when it names no theme; auto then reads COLORFGBG, and when that says
// nothing calls AskBackground, if given, for the terminal's background; failing both it
// keeps to the terminal's own colours. The terminal is asked only when the listing is
// coloured on it, NO_COLOR is unset or empty and TERM is not dumb.
TPaint ChoosePaint(const TOptions& O, const char* (*Getenv)(const char*), bool StdoutTty,
                   std::optional<tint::TRgb> (*AskBackground)() = nullptr);

// The text of --help.
std::string HelpText();

} // namespace tintcat
