// tintcat's command line: command lines to options or to the exact usage error, and the
// help made from the same table.
#include <Options.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace tintcat {

// Has to stand in the namespace of TOptions and outside the unnamed one below: gtest finds a
// PrintTo by the namespace of its argument, and would otherwise dump raw bytes when a comparison
// fails. The scoped enums go through int because they have no stream operator.
void PrintTo(const TOptions& O, std::ostream* Os) {
  *Os << "action " << int(O.Action) << ", flags " << O.ReportFlags << ", entities "
      << O.ConvertEntities << ", html5 " << O.Html5 << ", encoding " << int(O.Encoding)
      << ", color " << int(O.Color) << ", format " << int(O.Format) << ", files";
  // The quotes keep an empty name visible: the files "a.html", "-" and "" print as 'a.html' '-'
  // ''.
  for (const auto& F : O.Files)
    *Os << " '" << F << "'";
}

namespace {

using R = qzhtml::THtmlReporter;
using Args = std::vector<std::string_view>;
// The report flags in force when no option touches them. Expected values are written relative to
// it, so a case such as --no-comment stays right when the default changes.
constexpr std::uint32_t Viewer = tint::ViewerReportFlags;

// One command line that must parse, with the options it must give.
struct TGoodCase {
  // The words after the program name, which is not among them.
  Args Line;
  // Fields a case leaves out keep the defaults of TOptions, so {} demands that the line ends up at
  // the defaults, as "--html5", "--no-html5" does. Designated fields must follow the order in
  // which TOptions declares them.
  TOptions Want;
};

// clang-format off
const TGoodCase GoodCases[] = {
  {{},                                       {}},
  {{"a.html", "-", ""},                      {.Files = {"a.html", "-", ""}}},
  {{"--", "--only=x", "-h"},                 {.Files = {"--only=x", "-h"}}},
  // Kinds by their names, singular or plural; left to right, the last one wins.
  {{"--only=tags,comment"},                  {.ReportFlags = R::rfTags | R::rfComments}},
  {{"--filter-tags", "--only=text,texts"},   {.ReportFlags = R::rfTagsFiltered | R::rfText}},
  {{"--only=dtds", "--text", "--no-dtds", "--php"}, {.ReportFlags = R::rfText | R::rfPHPs}},
  {{"--no-comment", "--no-scripts", "--asps"}, {.ReportFlags = Viewer & ~(R::rfComments | R::rfScripts)}},
  {{"--no-tag", "--filter-tags", "--no-filter-tags"}, {.ReportFlags = Viewer & ~R::rfTags}},
  // The flag word, decimal or hex; bits past the ten switches ignored.
  {{"--flags=0"},                            {.ReportFlags = 0}},
  {{"--flags=0x10"},                         {.ReportFlags = R::rfScripts}},
  {{"--flags=0X3ff", "--no-php"},            {.ReportFlags = R::rfAll & ~R::rfPHPs}},
  {{"--flags=4294966280"},                   {.ReportFlags = R::rfPHPs}},
  {{"--no-entities"},                        {.ConvertEntities = false}},
  {{"--no-entities", "--entities"},          {}},
  {{"--html5"},                              {.Html5 = true}},
  {{"--html5", "--no-html5"},                {}},
  // Named values and their aliases.
  {{"--encoding=cp1252"},                    {.Encoding = tint::TDisplayEncoding::Windows1252}},
  {{"--encoding=windows-1252", "--encoding=auto"}, {}},
  {{"--color"},                              {.Color = TColorWhen::Always}},
  {{"--colour=never"},                       {.Color = TColorWhen::Never}},
  {{"--color=always", "--no-colour"},        {.Color = TColorWhen::Never}},
  {{"--no-color", "--color=auto"},           {}},
  {{"--format=jsonl"},                       {.Format = TFormat::Jsonl}},
  // --help and --version end the parsing: what follows is not even read.
  {{"a.html", "--help", "--bogus"},          {.Action = TAction::Help, .Files = {"a.html"}}},
  {{"-V", "--format=xml"},                   {.Action = TAction::Version}},
  {{"-h"},                                   {.Action = TAction::Help}},
  // A value in the next word, as getopt_long takes it; an optional one only after '='.
  {{"--format", "jsonl", "a.html"},          {.Format = TFormat::Jsonl, .Files = {"a.html"}}},
  {{"--flags", "0x3FF", "--only", "tags"},   {.ReportFlags = R::rfTags | R::rfTagsFiltered}},
  {{"--encoding", "cp1252"},                 {.Encoding = tint::TDisplayEncoding::Windows1252}},
  {{"--color", "never"},                     {.Color = TColorWhen::Always, .Files = {"never"}}},
  // Short options alone or grouped; a value attached or in the next word.
  {{"-o", "tags", "-"},                      {.ReportFlags = R::rfTags, .Files = {"-"}}},
  {{"-otext,tags"},                          {.ReportFlags = R::rfTags | R::rfText}},
  {{"-po", "tags"},                          {.ReportFlags = R::rfTags, .Positions = true}},
  {{"-pocomments", "a.html"},                {.ReportFlags = R::rfComments, .Positions = true, .Files = {"a.html"}}},
  {{"-p", "--no-positions"},                 {}},
  {{"-hV"},                                  {.Action = TAction::Help}},
  {{"-phx"},                                 {.Action = TAction::Help, .Positions = true}},
};
// clang-format on

TEST(Options, GoodCommandLines) {
  for (const auto& C : GoodCases) {
    // The table shares one test body, so only this trace tells which command line failed.
    SCOPED_TRACE(testing::PrintToString(C.Line));
    EXPECT_EQ(ParseOptions(C.Line), C.Want);
  }
}

// One command line that must be refused.
struct TBadCase {
  Args Line;
  // The whole text of the error, compared exactly: rewording a message in the parser means
  // changing it here too. It quotes the option as typed, so --colour=sometimes is reported for
  // --colour and not for --color.
  std::string_view Message;
};

// clang-format off
const TBadCase BadCases[] = {
  {{"--bogus", "-h"},          "unknown option '--bogus'"},
  {{"--bogus=1"},              "unknown option '--bogus=1'"},
  {{"-x"},                     "unknown option '-x'"},
  {{"-px"},                    "unknown option '-x'"},
  {{"-o"},                     "option '-o' needs a value (-o ...)"},
  {{"-p", "-o"},               "option '-o' needs a value (-o ...)"},
  {{"-o", "foo"},              "unknown element kind 'foo' in --only"},
  {{"--only", "--php"},        "unknown element kind '--php' in --only"},
  {{"--format", "xml"},        "invalid value 'xml' for --format"},
  {{"--format", "-"},          "invalid value '-' for --format"},
  {{"--flags", "x"},           "--flags needs a number from 0 to 4294967295, not 'x'"},
  {{"--no-only=tags"},         "unknown option '--no-only=tags'"},
  {{"--filter-tag"},           "unknown option '--filter-tag'"},
  {{"--no-help"},              "unknown option '--no-help'"},
  {{"--php=yes"},              "option '--php' takes no value"},
  {{"--no-tags="},             "option '--no-tags' takes no value"},
  {{"--no-colour=x"},          "option '--no-colour' takes no value"},
  {{"--help=x"},               "option '--help' takes no value"},
  {{"--format"},               "option '--format' needs a value (--format=...)"},
  {{"--only"},                 "option '--only' needs a value (--only=...)"},
  {{"--format=xml"},           "invalid value 'xml' for --format"},
  {{"--colour=sometimes"},     "invalid value 'sometimes' for --colour"},
  {{"--color="},               "invalid value '' for --color"},
  {{"--encoding=utf-16"},      "invalid value 'utf-16' for --encoding"},
  {{"--encoding=AUTO"},        "invalid value 'AUTO' for --encoding"},
  {{"--flags=12x"},            "--flags needs a number from 0 to 4294967295, not '12x'"},
  {{"--flags=4294967296"},     "--flags needs a number from 0 to 4294967295, not '4294967296'"},
  {{"--flags=-1"},             "--flags needs a number from 0 to 4294967295, not '-1'"},
  {{"--flags=0x"},             "--flags needs a number from 0 to 4294967295, not '0x'"},
  {{"--flags=0x1g"},           "--flags needs a number from 0 to 4294967295, not '0x1g'"},
  {{"--flags="},               "--flags needs a number from 0 to 4294967295, not ''"},
  {{"--only=tags,foo"},        "unknown element kind 'foo' in --only"},
  {{"--only=tags,"},           "unknown element kind '' in --only"},
  {{"--only=filter-tags"},     "unknown element kind 'filter-tags' in --only"},
  {{"--only=none"},            "unknown element kind 'none' in --only"},
};
// clang-format on

TEST(Options, BadCommandLinesSayWhatIsWrong) {
  for (const auto& C : BadCases) {
    SCOPED_TRACE(testing::PrintToString(C.Line));
    try {
      ParseOptions(C.Line);
      // Reached only when ParseOptions returns normally. The failure is recorded without leaving
      // the loop, so the remaining cases still run; an exception of another type is not caught
      // here and ends the test.
      ADD_FAILURE() << "no usage error";
    } catch (const TUsageError& E) {
      EXPECT_EQ(E.Message, C.Message);
    }
  }
}

// Every report switch of the library is an option: --NAME and --no-NAME set and clear its
// bit alone, a kind's name goes in --only, singular or plural, and the help gives its bit.
TEST(Options, EveryReportSwitchIsAnOption) {
  // The help wraps its text over lines and indents it. With each run of white space made one
  // space, a description can be found as one piece wherever it was broken.
  const std::string Help = std::regex_replace(HelpText(), std::regex("\\s+"), " ");
  for (const qzhtml::TReportSwitchInfo& S : qzhtml::ReportSwitchTable) {
    const std::string Name(S.Name);
    SCOPED_TRACE(Name);
    // Starting from 0 shows that the switch sets its own bit and no other. The views in Args point
    // into temporary strings, which live until the end of the full expression, so the result must
    // be used within it.
    EXPECT_EQ(ParseOptions(Args{"--flags=0", "--" + Name}).ReportFlags, S.Flag);
    // Starts from the default instead, so that the other bits can be seen to survive. For a switch
    // that is off by default the expected value is simply the default.
    EXPECT_EQ(ParseOptions(Args{"--no-" + Name}).ReportFlags, Viewer & ~S.Flag);
    EXPECT_NE(Help.find(std::string(S.Description)), std::string::npos);
    // In the collapsed text the number stands right before the name: a switch with flag 16 needs
    // "16 " followed by its name.
    EXPECT_NE(Help.find(std::to_string(S.Flag) + " " + Name), std::string::npos);
    // A switch that belongs to no element kind has no name for --only and no plural; BadCases has
    // --only=filter-tags refused.
    if (S.Kind == qzhtml::ekNone)
      continue;
    // No --flags=0 is needed: --only replaces the kinds chosen so far. It leaves the tag filter as
    // it was, which is off by default, so the one bit remains.
    EXPECT_EQ(ParseOptions(Args{"--only=" + Name}).ReportFlags, S.Flag);
    EXPECT_EQ(ParseOptions(Args{"--flags=0", "--" + Name + "s"}).ReportFlags, S.Flag);
  }
}

// The forms a word of the help such as "--[no-]comment[s]" or "--color[=WHEN]" stands for,
// without their value placeholders.
std::vector<std::string> Expand(const std::string& Word) {
  // "--only=KINDS" and "--color[=WHEN]" name the option alone; "--color=never" stays whole.
  std::vector<std::string> Forms{std::regex_replace(Word, std::regex("\\[?=[A-Z]+\\]?$"), "")};
  // Each pass resolves one optional part. "--[no-]comment[s]" becomes "--comment[s]" and
  // "--no-comment[s]", then the second pass splits both again, giving four forms.
  for (const std::string_view Optional : {"[no-]", "[s]"}) {
    std::vector<std::string> Next;
    for (const std::string& F : Forms) {
      const std::size_t At = F.find(Optional);
      if (At == std::string::npos) {
        // A form without this part must be carried over, or it would be lost when Next replaces
        // Forms.
        Next.push_back(F);
        continue;
      }
      Next.push_back(F.substr(0, At) + F.substr(At + Optional.size()));
      // Cuts the brackets off the part: "[no-]" has five characters, and the three from index 1
      // are "no-".
      Next.push_back(F.substr(0, At) + std::string(Optional.substr(1, Optional.size() - 2)) +
                     F.substr(At + Optional.size()));
    }
    Forms = Next;
  }
  return Forms;
}

TEST(Options, EveryOptionTheHelpNamesExists) {
  // Kept in a variable because the regex iterators below hold positions in this string, and a
  // pointer to the pattern as well.
  const std::string Help = HelpText();
  // An option word starts the text or follows white space or "(", so a hyphen inside a word does
  // not count. The second group is the option itself, ending before white space or one of , ; : )
  // and so "(--color alone)" yields "--color". A lone "-" does not match, since a letter or "["
  // must follow.
  const std::regex OptionWord("(^|[\\s(])(--?[A-Za-z[][^\\s,;:)]*)");
  std::size_t Seen = 0;
  for (auto It = std::sregex_iterator(Help.begin(), Help.end(), OptionWord);
       It != std::sregex_iterator(); ++It) {
    for (const std::string& Form : Expand((*It)[2].str())) {
      SCOPED_TRACE(Form);
      ++Seen;
      try {
        ParseOptions(Args{Form});
      } catch (const TUsageError& E) {
        // Other usage errors are fine here: "--only" without its value is refused with "needs a
        // value", which proves that the option is known.
        EXPECT_FALSE(E.Message.starts_with("unknown option")) << E.Message;
      }
    }
  }
  // Guards against a pattern that no longer fits the help: with no matches the loop would check
  // nothing and the test would pass.
  EXPECT_GT(Seen, 30u);
}

TEST(Options, EveryOptionAndValueIsInTheHelp) {
  const std::string Help = HelpText();
  for (const TOption& O : OptionTable()) {
    SCOPED_TRACE(O.Name);
    std::string Form = "--";
    // Only a switch can be negated with a value-free --no- form written this way in the help.
    if (O.Form == TValueForm::Switch)
      Form += "[no-]";
    Form += O.Name;
    EXPECT_NE(Help.find(Form), std::string::npos);
    EXPECT_NE(Help.find("--" + std::string(O.Alias)), std::string::npos);
    // With a short letter the text "-o, --" must be found. When Short is 0 the search text holds a
    // null character, find gives npos, and comparing that with 0 lets the option pass.
    EXPECT_NE(Help.find(std::string("-") + O.Short + ", --"), O.Short != 0 ? std::string::npos : 0);
    for (const TChoice& C : O.Choices) {
      // Each value starts a line of its own, indented by exactly 30 spaces; the space or line
      // break after it keeps a longer name from matching. The name goes into the pattern
      // unescaped, so it must not contain characters special to a regex.
      EXPECT_TRUE(std::regex_search(Help, std::regex("\n {30}" + std::string(C.Name) + "[ \n]")))
          << C.Name;
      // An empty alias is found at position 0 and passes.
      EXPECT_NE(Help.find(C.Alias), std::string::npos);
    }
  }
}

TEST(Options, HelpShowsTheDefaultsTheProgramUses) {
  // Whatever the line breaks fall.
  const std::string Help = std::regex_replace(HelpText(), std::regex("\\s+"), " ");
  EXPECT_NE(Help.find("the default is " + std::to_string(tint::ViewerReportFlags)),
            std::string::npos);
  // Off by default: PHP blocks and the tag filter of the viewer's switches, the HTML5
  // reading and positions.
  std::size_t Off = 0;
  // Resuming one past the last hit makes each occurrence count once.
  for (std::size_t At = Help.find("(off by default)"); At != std::string::npos;
       At = Help.find("(off by default)", At + 1))
    ++Off;
  // Exact on purpose: another option that is off by default, or a changed default, has to be
  // reflected in this number and in the list above.
  EXPECT_EQ(Off, 4u);
  EXPECT_NE(Help.find("listing one line each, as above (default)"), std::string::npos);
  EXPECT_NE(Help.find("always (--color alone)"), std::string::npos);
}

TEST(Options, HelpFitsEightyColumns) {
  const std::string Help = HelpText();
  std::size_t Start = 0;
  while (Start < Help.size()) {
    const std::size_t End = Help.find('\n', Start);
    // Must be an ASSERT: if the loop went on with npos, End + 1 would wrap to 0 and the scan would
    // start over without end.
    ASSERT_NE(End, std::string::npos) << "the help ends with a line break";
    // Counts bytes without the line break, so exactly 80 still passes.
    EXPECT_LE(End - Start, 80u) << Help.substr(Start, End - Start);
    // The test for End > Start comes first because an empty line has no last character; on an
    // empty first line Help[End - 1] would lie before the string.
    EXPECT_FALSE(End > Start && Help[End - 1] == ' ') << Help.substr(Start, End - Start);
    Start = End + 1;
  }
}

} // namespace
} // namespace tintcat
