/*
 * Turns the command line into a TOptions, decides colour and theme from it and the environment,
 * and writes the help, with one table behind both parsing and help. The table is joined at compile
 * time from two fixed lists and the parser library's report switches, so a new switch there
 * becomes an option, a help entry and, if it has a kind, a word for --only. ParseOptions looks a
 * word up, checks its value against the table and calls the option's Apply, which changes the
 * TOptions; wrong usage leaves as a TUsageError. Help finds the defaults by running the same Apply
 * functions on a default TOptions.
 */
#include "Options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>

#include <qzhtml/qzHtmlKinds.h>

#include <tint/Themes.h>

namespace tintcat {

namespace {

using qzhtml::THtmlReporter;

// ---------------------------------------------------------------------------------------
// Effects.

void SetReportSwitch(TOptions& O, const TOption& Self, const TOptionValue& V) {
  // Self is the table row that matched, so this one function serves the whole switch table. Only
  // the row's own bit changes: with flags 0b0101 and Flag 0b0010, on gives 0b0111 and off gives
  // 0b0101 again.
  O.ReportFlags = V.On ? O.ReportFlags | Self.Flag : O.ReportFlags & ~Self.Flag;
}

// Shared by --only and by the long options, so both take the same plurals. Options without a kind
// are turned away first, which keeps names such as "format" out of --only.
bool IsKindName(const TOption& Option, std::string_view Name) {
  if (Option.Kind == qzhtml::ekNone)
    return false;
  // The kind's name, or its plural: "comment", "comments".
  return Name == Option.Name || (Name.size() == Option.Name.size() + 1 &&
                                 Name.starts_with(Option.Name) && Name.back() == 's');
}

// The mask of the bits that --only replaces. It goes through OptionTable() because the table
// itself is defined further down and is built from options that point back to these functions.
std::uint32_t KindFlags() {
  std::uint32_t Flags = 0;
  for (const TOption& Option : OptionTable())
    if (Option.Kind != qzhtml::ekNone)
      Flags |= Option.Flag;
  return Flags;
}

// Ors together the flags of a comma-separated list, so a kind named twice does no harm. For
// "text,comments" the first comma is at 4, giving "text"; then "comments" is left with no comma,
// and substr with npos takes it whole.
std::uint32_t ParseKinds(std::string_view List) {
  std::uint32_t Flags = 0;
  while (true) {
    const std::size_t Comma = List.find(',');
    const std::string_view Item = List.substr(0, Comma);
    const auto Table = OptionTable();
    const auto Found = std::find_if(Table.begin(), Table.end(),
                                    [Item](const TOption& O) { return IsKindName(O, Item); });
    // An empty item, from two commas in a row or an empty list, is looked up like the others
    // instead of being skipped.
    if (Found == Table.end())
      throw TUsageError{"unknown element kind '" + std::string(Item) + "' in --only"};
    Flags |= Found->Flag;
    if (Comma == std::string_view::npos)
      return Flags;
    List.remove_prefix(Comma + 1);
  }
}

void SetOnly(TOptions& O, const TOption&, const TOptionValue& V) {
  // Only the kinds' bits are replaced; switches without a kind keep their state. With kind bits
  // 0b0111, current flags 0b1011 and a list that means 0b0100, the result is 0b1100. A bad list
  // throws before the assignment, so ReportFlags is then unchanged.
  O.ReportFlags = (O.ReportFlags & ~KindFlags()) | ParseKinds(V.Text);
}

void SetFlags(TOptions& O, const TOption&, const TOptionValue& V) {
  std::string_view Text = V.Text;
  int Base = 10;
  // from_chars takes no "0x" prefix even in base 16, so it is cut off here. "0x" alone is too
  // short for this branch and fails below, where decimal parsing stops at the 'x'.
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text.remove_prefix(2);
    Base = 16;
  }
  std::uint32_t Value = 0;
  const auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
  // End must be the end of the text, or "12abc" would pass as 12. Signs are refused too, and a
  // number above 32 bits comes back as an error in Ec.
  if (Text.empty() || Ec != std::errc() || End != Text.data() + Text.size())
    throw TUsageError{"--flags needs a number from 0 to 4294967295, not '" + std::string(V.Text) +
                      "'"};
  // Unlike --only, this replaces the whole word, so earlier report switches are lost while later
  // ones still adjust it. Bits outside rfAll are dropped without an error.
  O.ReportFlags = Value & THtmlReporter::rfAll;
}

// ---------------------------------------------------------------------------------------
// Help made from the table itself.

// Stands for a space that the help's lines must not break at.
constexpr char NoBreak = '\x1f';

void KindListHelp(std::string& Out) {
  bool First = true;
  for (const qzhtml::TReportSwitchInfo& S : qzhtml::ReportSwitchTable) {
    // Switches without a kind are left out, since IsKindName would refuse them as a value of
    // --only.
    if (S.Kind == qzhtml::ekNone)
      continue;
    Out += First ? " " : ", ";
    Out += S.Name;
    First = false;
  }
  Out += "; each also in the plural";
}

// The switches by flag bit, lowest first: the table keeps its published order instead.
void FlagBitsHelp(std::string& Out) {
  // Ends when Bit passes AllReportFlags, which must therefore stay below 0x80000000: shifting bit
  // 31 out would give 0 and the loop would go on for ever.
  for (std::uint32_t Bit = 1; Bit <= qzhtml::AllReportFlags; Bit <<= 1)
    for (const qzhtml::TReportSwitchInfo& S : qzhtml::ReportSwitchTable)
      if (S.Flag == Bit) {
        // Bit 1 stands for the start of the list, so the separators come out right only while some
        // switch owns that bit.
        Out += Bit == 1 ? " " : ", ";
        Out += std::to_string(Bit);
        Out += NoBreak;
        Out += S.Name;
      }
  Out += "; other bits are ignored; the default is ";
  // Read from a fresh TOptions, so the number in the help follows the default when that changes.
  Out += std::to_string(TOptions{}.ReportFlags);
}

// ---------------------------------------------------------------------------------------
// The table.

// A report switch's option: --[no-]NAME, NAME in the plural too for a kind's switch.
constexpr TOption SwitchOption(const qzhtml::TReportSwitchInfo& S) {
  // constexpr because the whole table is built at compile time. A row without a kind also becomes
  // a --[no-]NAME option, but gets no plural and is not known to --only.
  return {.Section = TSection::Elements,
          .Name = S.Name,
          .Form = TValueForm::Switch,
          .Help = S.Description,
          .Kind = S.Kind,
          .Flag = S.Flag,
          .Apply = SetReportSwitch};
}

// Each choice carries its enumerator as a plain byte, so one TChoice type serves different enums.
// The option's Apply casts the byte back and must name the same enum as its list; the compiler
// cannot check that across the cast.
constexpr TChoice FormatChoices[] = {
    {"listing", {}, static_cast<std::uint8_t>(TFormat::Listing), "one line each, as above"},
    {"jsonl",
     {},
     static_cast<std::uint8_t>(TFormat::Jsonl),
     R"(one JSON object per element, e.g. {"kind":"text","text":"a&b"})"},
};

constexpr TChoice EncodingChoices[] = {
    {"auto",
     {},
     static_cast<std::uint8_t>(tint::TDisplayEncoding::Auto),
     "a well-formed UTF-8 sequence is its character, any other byte Windows-1252"},
    {"windows-1252", "cp1252", static_cast<std::uint8_t>(tint::TDisplayEncoding::Windows1252),
     "every byte is a Windows-1252 character"},
};

// "always" and "never" have no help of their own; AppendOption may still add notes to them, such
// as the one for --color without a value.
constexpr TChoice ColorChoices[] = {
    {"always", {}, static_cast<std::uint8_t>(TColorWhen::Always), {}},
    {"never", {}, static_cast<std::uint8_t>(TColorWhen::Never), {}},
    {"auto",
     {},
     static_cast<std::uint8_t>(TColorWhen::Auto),
     "when standard output is a terminal, TERM is not dumb and NO_COLOR is unset or empty"},
};

// ChoosePaint also matches TINTCAT_THEME against these names, so a choice added here is accepted
// from the environment as well.
constexpr TChoice ThemeChoices[] = {
    {"auto",
     {},
     static_cast<std::uint8_t>(TTheme::Auto),
     "TINTCAT_THEME if set, else dark or light as COLORFGBG gives the background, or "
     "as the terminal answers when asked for it, else ansi"},
    {"dark", {}, static_cast<std::uint8_t>(TTheme::Dark), "colours for a dark background"},
    {"light", {}, static_cast<std::uint8_t>(TTheme::Light), "colours for a light background"},
    {"ansi", {}, static_cast<std::uint8_t>(TTheme::Ansi), "the terminal's own 16 colours"},
};

// The options before the report switches' and after them, in the order of the help.
constexpr TOption OptionsBefore[] = {
    {.Section = TSection::Elements,
     .Name = "only",
     .Short = 'o',
     .Form = TValueForm::Required,
     .ValueName = "KINDS",
     .Help = "report only these kinds, a comma-separated list of",
     .HelpDetail = KindListHelp,
     .Apply = SetOnly},
};

// The lambdas capture nothing: what they need comes in through the option and its value. Those of
// switches read V.On, those of options with choices read V.Choice, and ParseOptions and IsDefault
// fill in just these.
constexpr TOption OptionsAfter[] = {
    {.Section = TSection::Elements,
     .Name = "entities",
     .Form = TValueForm::Switch,
     .Help = "decode character entities in text (&amp; as &)",
     .Apply = [](TOptions& O, const TOption&, const TOptionValue& V) { O.ConvertEntities = V.On; }},
    {.Section = TSection::Elements,
     .Name = "html5",
     .Form = TValueForm::Switch,
     .Help = "read tags and references the HTML5 way: names the tables lack kept (id 0), "
             "'>' in quoted values, references as UTF-8, a page whose head declares another "
             "encoding brought to UTF-8, all shown as UTF-8; JSON adds each tag's \"name\"",
     .Apply = [](TOptions& O, const TOption&, const TOptionValue& V) { O.Html5 = V.On; }},
    {.Section = TSection::Elements,
     .Name = "flags",
     .Form = TValueForm::Required,
     .ValueName = "N",
     .Help = "set the report switches from the flag word N (decimal, or hex with 0x):",
     .HelpDetail = FlagBitsHelp,
     .Apply = SetFlags},

    {.Section = TSection::Output,
     .Name = "format",
     .Form = TValueForm::Required,
     .ValueName = "FORMAT",
     .Choices = FormatChoices,
     .Help = "how each element is written",
     .Apply = [](TOptions& O, const TOption&,
                 const TOptionValue& V) { O.Format = static_cast<TFormat>(V.Choice); }},
    {.Section = TSection::Output,
     .Name = "encoding",
     .Form = TValueForm::Required,
     .ValueName = "ENC",
     .Choices = EncodingChoices,
     .Help = "how element bytes show",
     .Apply =
         [](TOptions& O, const TOption&, const TOptionValue& V) {
           O.Encoding = static_cast<tint::TDisplayEncoding>(V.Choice);
         }},
    {.Section = TSection::Output,
     .Name = "positions",
     .Short = 'p',
     .Form = TValueForm::Switch,
     .Help = "give where each element starts: LINE:COL before its listing lines, and "
             "\"start\", \"end\" (byte offsets), \"line\" and \"column\" in JSON",
     .Apply = [](TOptions& O, const TOption&, const TOptionValue& V) { O.Positions = V.On; }},
    {.Section = TSection::Output,
     .Name = "color",
     .Alias = "colour",
     .Form = TValueForm::Optional,
     .ValueName = "WHEN",
     .Choices = ColorChoices,
     .Implied = "always",
     .Help = "colour the listing",
     .Apply = [](TOptions& O, const TOption&,
                 const TOptionValue& V) { O.Color = static_cast<TColorWhen>(V.Choice); }},
    {.Section = TSection::Output,
     .Name = "theme",
     .Form = TValueForm::Required,
     .ValueName = "THEME",
     .Choices = ThemeChoices,
     .Help = "the listing's colours; dark and light use 24-bit codes when COLORTERM is "
             "truecolor or 24bit, else the same colours from the 256-colour table",
     .Apply = [](TOptions& O, const TOption&,
                 const TOptionValue& V) { O.Theme = static_cast<TTheme>(V.Choice); }},
    {.Section = TSection::Output,
     .Name = "no-color",
     .Alias = "no-colour",
     .Help = "the same as --color=never",
     .Apply = [](TOptions& O, const TOption&,
                 const TOptionValue&) { O.Color = TColorWhen::Never; }},
    {.Section = TSection::Output,
     .Name = "help",
     .Short = 'h',
     .Help = "show this help and exit",
     .Apply = [](TOptions& O, const TOption&, const TOptionValue&) { O.Action = TAction::Help; }},
    {.Section = TSection::Output,
     .Name = "version",
     .Short = 'V',
     .Help = "show the version and exit",
     .Apply = [](TOptions& O, const TOption&,
                 const TOptionValue&) { O.Action = TAction::Version; }},
};

// Every option: those before, one for each row of the switch table, in its order, and
// those after.
constexpr auto Options = [] {
  constexpr std::size_t Before = std::size(OptionsBefore);
  // The size is the exact sum of the three parts, and each copy below starts where the one before
  // ended. Order matters twice: lookups return the first match, and the help lists each section in
  // this order.
  std::array<TOption, Before + qzhtml::ReportSwitchTable.size() + std::size(OptionsAfter)> All{};
  std::copy(std::begin(OptionsBefore), std::end(OptionsBefore), All.begin());
  std::transform(qzhtml::ReportSwitchTable.begin(), qzhtml::ReportSwitchTable.end(),
                 All.begin() + Before, SwitchOption);
  std::copy(std::begin(OptionsAfter), std::end(OptionsAfter),
            All.begin() + Before + qzhtml::ReportSwitchTable.size());
  return All;
}();

// ---------------------------------------------------------------------------------------
// Parsing.

struct TFound {
  // Null when no option has the name. Otherwise it points into the constant table, so it stays
  // valid for the whole run.
  const TOption* Option = nullptr;
  bool Negated = false;
};

// Looks for the name as written before trying it without "no-". That order lets "no-color" find
// its own entry, although "color" is not a switch and could not be negated. Names must match
// whole; a shortened one is not found.
TFound FindLong(std::string_view Name) {
  for (const TOption& Option : Options)
    if (Name == Option.Name || (!Option.Alias.empty() && Name == Option.Alias) ||
        IsKindName(Option, Name))
      return {&Option, false};
  if (Name.starts_with("no-")) {
    const std::string_view Rest = Name.substr(3);
    // Only switches can be negated, so "no-format" stays unknown. Plurals work here too:
    // "no-comments" leaves "comments", which finds the option "comment" with Negated set.
    for (const TOption& Option : Options)
      if (Option.Form == TValueForm::Switch && (Rest == Option.Name || IsKindName(Option, Rest)))
        return {&Option, true};
  }
  return {};
}

const TOption* FindShort(char Letter) {
  // Short is 0 for an option without a letter; the test keeps a zero character in an argument from
  // matching such an option.
  for (const TOption& Option : Options)
    if (Option.Short != 0 && Option.Short == Letter)
      return &Option;
  return nullptr;
}

// The value that Option, named Dashed ("--format", "-o") on the command line, takes from
// Text; Given is false when it has none.
TOptionValue ReadValue(const TOption& Option, const std::string& Dashed, bool Given,
                       std::string_view Text) {
  switch (Option.Form) {
  case TValueForm::None:
  case TValueForm::Switch:
    // NextWord hands a following word only to options that require a value, so Given here means
    // one was attached, as in --positions=1.
    if (Given)
      throw TUsageError{"option '" + Dashed + "' takes no value"};
    return {};
  case TValueForm::Required:
    // The hint follows the spelling used: "(--format=...)" for the long form, "(-o ...)" for the
    // short one.
    if (!Given)
      throw TUsageError{"option '" + Dashed + "' needs a value (" + Dashed +
                        (Dashed.starts_with("--") ? "=...)" : " ...)")};
    break;
  case TValueForm::Optional:
    // The implied text goes through the choices below as if it had been typed, so it must be one
    // of their names.
    if (!Given)
      Text = Option.Implied;
    break;
  }
  // Free text is passed on unchecked; the option's Apply judges it, as SetOnly and SetFlags do by
  // throwing.
  if (Option.Choices.empty())
    return {.Text = Text};
  for (const TChoice& Choice : Option.Choices)
    if (Text == Choice.Name || (!Choice.Alias.empty() && Text == Choice.Alias))
      return {.Text = Text, .Choice = Choice.Value};
  throw TUsageError{"invalid value '" + std::string(Text) + "' for " + Dashed};
}

// ---------------------------------------------------------------------------------------
// Help layout.

constexpr std::size_t HelpColumn = 28;
// Counted in bytes, as are the columns below, so help text has to be ASCII for the lines to align.
constexpr std::size_t HelpWidth = 80;

void Pad(std::string& Out, std::size_t LineStart, std::size_t Column) {
  const std::size_t At = Out.size() - LineStart;
  // At least one space is added, so text that already reaches the column does not run into what
  // follows. From 18 bytes to column 28 that is 10 spaces; from 28 or more it is one.
  Out.append(At < Column ? Column - At : 1, ' ');
}

// Appends Text from the column Column, broken at spaces before HelpWidth; each further line
// starts at Indent.
void AppendWrapped(std::string& Out, std::string_view Text, std::size_t Column,
                   std::size_t Indent) {
  bool First = true;
  while (!Text.empty()) {
    const std::size_t Space = Text.find(' ');
    const std::string_view Word = Text.substr(0, Space);
    Text.remove_prefix(Space == std::string_view::npos ? Text.size() : Space + 1);
    // The 1 is the space before the word. At column 75 a word of 4 letters ends at 80 and stays,
    // one of 5 goes to the next line. The first word is never moved, so a word wider than the
    // space overruns instead of leaving an empty line.
    if (!First && Column + 1 + Word.size() > HelpWidth) {
      Out += '\n';
      Out.append(Indent, ' ');
      Column = Indent;
    } else if (!First) {
      Out += ' ';
      ++Column;
    }
    const std::size_t WordStart = Out.size();
    Out += Word;
    // Done only after the word has been split off and placed: the marker counts as one column,
    // just as the space that replaces it.
    std::replace(Out.begin() + static_cast<std::ptrdiff_t>(WordStart), Out.end(), NoBreak, ' ');
    Column += Word.size();
    First = false;
  }
  // Written for an empty Text as well, which is how a choice without help gets its line end.
  Out += '\n';
}

// "  -h, --help", "      --[no-]comment[s]", "      --color[=WHEN]".
std::string OptionForm(const TOption& Option) {
  // Both beginnings are 8 characters wide, so long names line up whether or not there is a short
  // letter.
  std::string Form = Option.Short != 0 ? std::string("  -") + Option.Short + ", --" : "      --";
  if (Option.Form == TValueForm::Switch)
    Form += "[no-]";
  Form += Option.Name;
  if (Option.Kind != qzhtml::ekNone)
    Form += "[s]";
  if (Option.Form == TValueForm::Optional)
    Form += '[';
  if (Option.Form == TValueForm::Required || Option.Form == TValueForm::Optional) {
    Form += '=';
    Form += Option.ValueName;
  }
  if (Option.Form == TValueForm::Optional)
    Form += ']';
  return Form;
}

// Whether Option as given leaves the options as they are by default.
bool IsDefault(const TOption& Option, const TOptionValue& Value) {
  const TOptions Default;
  TOptions Changed = Default;
  // Apply runs on a copy, and the comparison tells whether anything changed; this relies on ==
  // covering each field an Apply can set. Call it only for switches and options with choices:
  // SetFlags, for one, would throw on the empty text.
  Option.Apply(Changed, Option, Value);
  return Changed == Default;
}

void AppendOption(std::string& Out, const TOption& Option) {
  std::size_t LineStart = Out.size();
  Out += OptionForm(Option);
  // Two spaces must fit between the form and its help. A form of 26 characters just fits before
  // column 28; one of 27 gets its own line, and the help starts on the next.
  if (Out.size() - LineStart + 2 > HelpColumn) {
    Out += '\n';
    LineStart = Out.size();
  }
  Pad(Out, LineStart, HelpColumn);
  // A copy, because HelpDetail and the notes below append to it before the whole is wrapped.
  std::string Help(Option.Help);
  if (Option.HelpDetail != nullptr)
    Option.HelpDetail(Help);
  if (!Option.Alias.empty())
    Help += " (also --" + std::string(Option.Alias) + ")";
  // A switch is noted only when turning it on changes the defaults, so one without the note is on
  // by default.
  if (Option.Form == TValueForm::Switch && !IsDefault(Option, {.On = true}))
    Help += " (off by default)";
  if (!Option.Choices.empty())
    Help += ':';
  AppendWrapped(Out, Help, HelpColumn, HelpColumn);

  std::size_t NameWidth = 0;
  for (const TChoice& Choice : Option.Choices)
    NameWidth = std::max(NameWidth, Choice.Name.size());
  // Choices are indented by 2 and their help starts 2 past the longest name. For --theme that is
  // "light" with 5 letters, so 28 + 2 + 5 + 2 = 37.
  const std::size_t ChoiceColumn = HelpColumn + 2 + NameWidth + 2;
  for (const TChoice& Choice : Option.Choices) {
    LineStart = Out.size();
    Out.append(HelpColumn + 2, ' ');
    Out += Choice.Name;
    std::string ChoiceHelp(Choice.Help);
    const auto Note = [&ChoiceHelp](std::string_view Text) {
      ChoiceHelp += ChoiceHelp.empty() ? "" : " ";
      ChoiceHelp += Text;
    };
    if (!Choice.Alias.empty())
      Note("(also " + std::string(Choice.Alias) + ")");
    if (IsDefault(Option, {.Choice = Choice.Value}))
      Note("(default)");
    // Implied is empty for options that have none, and no choice has an empty name, so the note
    // appears only where a bare option means this choice.
    if (Choice.Name == Option.Implied)
      Note("(--" + std::string(Option.Name) + " alone)");
    // Skipped without help, so that the line does not end in spaces.
    if (!ChoiceHelp.empty())
      Pad(Out, LineStart, ChoiceColumn);
    AppendWrapped(Out, ChoiceHelp, ChoiceColumn, ChoiceColumn);
  }
}

void AppendSection(std::string& Out, TSection Section) {
  for (const TOption& Option : Options)
    if (Option.Section == Section)
      AppendOption(Out, Option);
}

} // namespace

// The view covers a constant with static lifetime, so callers may keep it and pointers into it.
std::span<const TOption> OptionTable() {
  return Options;
}

// As getopt_long reads them: "--NAME=VALUE", or "--NAME VALUE" for an option that needs a
// value; short options alone or grouped ("-hV"), the last of a group taking the rest of
// the word as its value, or the next word.
TOptions ParseOptions(std::span<const std::string_view> Args) {
  TOptions O;
  bool OptionsEnd = false;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string_view Arg = Args[I];
    // A lone "-" and an empty word count as files, and files may stand between options. Testing
    // for empty before reading Arg[0] matters, and past this line Arg has at least two characters,
    // which Arg[1] below needs.
    if (OptionsEnd || Arg == "-" || Arg.empty() || Arg[0] != '-') {
      O.Files.emplace_back(Arg);
      continue;
    }
    if (Arg == "--") {
      // Only the first "--" is dropped; a later one is taken as a file name by the test above.
      OptionsEnd = true;
      continue;
    }
    // The next word as the value of an option that needs one and has none attached.
    const auto NextWord = [&](const TOption& Option, bool Attached) {
      // The next word is taken even when it starts with '-', so "--format --help" fails with an
      // invalid value instead of showing the help.
      const bool Takes = Option.Form == TValueForm::Required && !Attached && I + 1 < Args.size();
      return Takes ? std::optional(Args[++I]) : std::nullopt;
    };
    if (Arg[1] != '-') {
      // In "-po tags", 'p' is applied first; 'o' then has nothing after it in the word and takes
      // "tags". In "-op", 'o' takes "p" as its value. An '=' after a letter is not removed but
      // belongs to the value.
      for (std::size_t At = 1; At < Arg.size(); ++At) {
        const TOption* Option = FindShort(Arg[At]);
        const std::string Dashed = std::string("-") + Arg[At];
        if (Option == nullptr)
          throw TUsageError{"unknown option '" + Dashed + "'"};
        TOptionValue Value;
        if (Option->Form == TValueForm::Required) {
          const bool Attached = At + 1 < Arg.size();
          const auto Next = NextWord(*Option, Attached);
          const std::string_view Text = Attached ? Arg.substr(At + 1) : Next.value_or("");
          Value = ReadValue(*Option, Dashed, Attached || Next.has_value(), Text);
          // Ends the loop over the letters once this option is applied, since the rest of the word
          // was its value.
          At = Arg.size();
        }
        Option->Apply(O, *Option, Value);
        // Help and version return at once: what follows is neither applied nor checked, while a
        // mistake before them has already thrown.
        if (O.Action != TAction::List)
          return O;
      }
      continue;
    }
    // The first '=' splits the word, so a value may hold more of them. In "--format=jsonl" it is
    // at 8: the name is the 6 characters from 2, the value starts at 9.
    const std::size_t Eq = Arg.find('=');
    const std::string_view Name = Arg.substr(2, Eq == std::string_view::npos ? Arg.npos : Eq - 2);
    const TFound Found = FindLong(Name);
    if (Found.Option == nullptr)
      throw TUsageError{"unknown option '" + std::string(Arg) + "'"};
    const TOption& Option = *Found.Option;
    const bool Attached = Eq != std::string_view::npos;
    const auto Next = NextWord(Option, Attached);
    // The name is passed as typed, so an error message shows the alias or plural that the user
    // wrote.
    TOptionValue Value = ReadValue(Option, "--" + std::string(Name), Attached || Next.has_value(),
                                   Attached ? Arg.substr(Eq + 1) : Next.value_or(""));
    // Set after ReadValue, which returns a fresh value for a switch and knows nothing of the
    // negation. Options of other forms get it too, but their Apply does not read it.
    Value.On = !Found.Negated;
    Option.Apply(O, Option, Value);
    if (O.Action != TAction::List)
      return O;
  }
  return O;
}

namespace {

// Makes an unset variable the same as an empty one, which the tests in ChoosePaint rely on. The
// view points into the string Getenv returned and does not own it.
std::string_view Env(const char* (*Getenv)(const char*), const char* Name) {
  const char* Value = Getenv(Name);
  return Value ? Value : "";
}

// The theme COLORFGBG ("15;0", "0;15", "15;default;0") gives: its last field is the
// background's colour number, of which 7 (light grey) and 9 to 15 are
// light. Anything else says nothing.
TTheme ThemeOfColorFgBg(std::string_view Value) {
  const std::size_t Semicolon = Value.rfind(';');
  if (Semicolon == std::string_view::npos)
    return TTheme::Auto;
  const std::string_view Background = Value.substr(Semicolon + 1);
  unsigned Number = 0;
  const auto [End, Ec] =
      std::from_chars(Background.data(), Background.data() + Background.size(), Number);
  // The whole last field must be a number up to 15, so "15;default" gives Auto and leaves the
  // decision to the next source.
  if (Background.empty() || Ec != std::errc() || End != Background.data() + Background.size() ||
      Number > 15)
    return TTheme::Auto;
  // 8 counts as dark although it follows 7: in "0;8" the background is 8, which gives Dark, while
  // "0;7" gives Light.
  return Number == 7 || Number >= 9 ? TTheme::Light : TTheme::Dark;
}

} // namespace

// The theme comes from the first source that settles it: the option, TINTCAT_THEME, COLORFGBG, the
// terminal's answer, then ansi. AskBackground may be null, which leaves out the question.
TPaint ChoosePaint(const TOptions& O, const char* (*Getenv)(const char*), bool StdoutTty,
                   std::optional<tint::TRgb> (*AskBackground)()) {
  TPaint P;
  switch (O.Color) {
  case TColorWhen::Always:
    P.Colored = true;
    break;
  case TColorWhen::Never:
    break;
  case TColorWhen::Auto:
    P.Colored = StdoutTty && Env(Getenv, "NO_COLOR").empty() && Env(Getenv, "TERM") != "dumb";
    break;
  }
  // JSON is not coloured even with --color=always. This has to come before the theme is chosen,
  // because the terminal is asked only when colour will be used.
  P.Colored = P.Colored && O.Format == TFormat::Listing;
  TTheme Theme = O.Theme;
  if (Theme == TTheme::Auto) {
    const std::string_view Named = Env(Getenv, "TINTCAT_THEME");
    // An empty or unknown name matches nothing and leaves Auto, as does "auto" itself, so
    // COLORFGBG is looked at next and no error is raised.
    for (const TChoice& Choice : ThemeChoices)
      if (Named == Choice.Name)
        Theme = static_cast<TTheme>(Choice.Value);
  }
  if (Theme == TTheme::Auto)
    Theme = ThemeOfColorFgBg(Env(Getenv, "COLORFGBG"));
  // Tests the terminal, NO_COLOR and TERM again because --color=always sets Colored without them:
  // output forced into a pipe is coloured, but no question is sent.
  if (Theme == TTheme::Auto && AskBackground != nullptr && P.Colored && StdoutTty &&
      Env(Getenv, "NO_COLOR").empty() && Env(Getenv, "TERM") != "dumb")
    if (const auto Background = AskBackground())
      Theme = tint::ThemeForBackground(*Background) == tint::TTermTheme::Light ? TTheme::Light
                                                                               : TTheme::Dark;
  // Callers get a definite theme: Auto does not leave this function.
  P.Theme = Theme == TTheme::Auto ? TTheme::Ansi : Theme;
  const std::string_view ColorTerm = Env(Getenv, "COLORTERM");
  // Set whether or not output is coloured; the values must match exactly, so another spelling
  // means no 24-bit codes.
  P.TrueColor = ColorTerm == "truecolor" || ColorTerm == "24bit";
  return P;
}

std::string HelpText() {
  std::string Out = R"(Usage: tintcat [OPTION]... [FILE]...
List the elements of each HTML FILE, one line each, framed by '|' and coloured
by kind; scripts and styles give two lines, their start tag and their body.
With no FILE, or when FILE is -, read standard input.

Elements:
)";
  // The option lists come from the table, but the prose around them is written by hand: its
  // examples and its account of ChoosePaint must be kept in step with the code.
  AppendSection(Out, TSection::Elements);
  Out += R"(Options apply from left to right; a later one overrides an earlier one.
A value follows '=' or comes as the next word (--format jsonl, -o tags), but
--color takes one only after '='. Short options combine: -po tags.

Output:
)";
  AppendSection(Out, TSection::Output);
  Out += R"(
In the listing, a line break inside an element (LF, CR LF or a lone CR) stays
a line break. Characters that would act on the terminal instead of showing (C0
controls but tab, DEL, C1 controls, and the bidirectional controls that reorder
text) show as \xHH below U+0100 and \uHHHH above, e.g. \x1b for ESC and
\u202e for a right-to-left override, so that no file can send escape sequences
to the terminal or reorder what it shows. JSON escapes the same characters
(\u001b, \u202e). Text on the window's black is shown in the terminal's own
colour.

With --theme=auto and neither TINTCAT_THEME nor COLORFGBG telling the
background, a listing coloured on tintcat's own terminal asks the terminal for
its background colour (OSC 11): light when black text reads better on it, dark
when white does. A terminal that gives no answer within 0.1 seconds gets ansi.

When more than one FILE is named, each JSON object says which it comes from in
a "file" field after "kind": the FILE as named, - for standard input. A byte
of the name that is not part of well-formed UTF-8 is written as \udcHH, the
escape of U+DC00 plus the byte (\udce9 for a Latin-1 e-acute).

A FILE that starts with a UTF-16 byte order mark (FF FE or FE FF) is listed as
UTF-8, whose bytes offsets, lines and columns then count; a note on standard
error says so. A zero byte ends the input: tintcat lists what comes before it
and says on standard error where it stopped (UTF-16 without a byte order mark
stops at once); this is not an error. With --html5 a zero byte reads as U+FFFD
and the listing goes on. Given no FILE while standard input is a
terminal, tintcat shows how to use it and exits with status 2; name - to type
HTML by hand.

A FILE that cannot be read to its end, or that holds an element of 2 GiB or
more, gets a line on standard error after what was listed of it, and the next
FILE is listed.

A WARC file, known by its content whatever its name ("WARC/1." at the start,
or gzip whose stream starts so), is listed record by record: each response or
resource record with an HTML payload as a page, after a line
  == URI (record at offset N, status S)
where N is where the record starts in the file; in JSON each object of the
page has "uri" and "record" (N) after "kind" and "file". Other records are
skipped, and a note at the end counts them. Offsets, lines and columns count
from the start of the payload. With --html5 the charset of its Content-Type
comes before a meta element. Each fault of the file is reported as
"tintcat: FILE: record at offset N: REASON", and the listing goes on at the
next record. Standard input is read as a WARC file when it is a file
(tintcat < crawl.warc.gz), not when it is a pipe.
)";
#ifndef TINTCAT_WARC
  // The paragraph on WARC files above is printed in either build, so this line tells the reader
  // that it does not apply here.
  Out += "This tintcat was built without the WARC reader: WARC files list as any other.\n";
#endif
  Out += R"(
Exit status: 0 when every FILE was listed, 1 when a FILE could not be read or
listed whole, a WARC file had a fault, or output failed, 2 for wrong usage.
)";
  return Out;
}

} // namespace tintcat
