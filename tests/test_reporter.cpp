// The reporter: switches and their wiring, the tag tables, the flag word and the element
// loop; and the tag information table.
#include "test_parser_harness.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <qzhtml/qzHtmlTags.h>

namespace qzhtml::test {
namespace {

using R_ = THtmlReporter;
constexpr std::uint32_t kDefaults = 758;

TEST(Reporter, FreshReporterHasTheDefaultSwitches) {
  THtmlReporter R;
  EXPECT_TRUE(R.ConvertEntities());
  std::uint32_t Flags = 12345;
  R.GetReportFlags(Flags);
  EXPECT_EQ(Flags, kDefaults);
  EXPECT_EQ(Flags, R_::rfComments | R_::rfDTDs | R_::rfScripts | R_::rfSSIs | R_::rfStyles |
                       R_::rfTags | R_::rfText);
  EXPECT_FALSE(R.ReportTagsFiltered());
}

TEST(Reporter, PublishesElevenSwitchesInOrder) {
  THtmlReporter R;
  std::vector<std::string> Names;
  for (const auto& P : R.PublishedBools())
    Names.emplace_back(P.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"ConvertEntities", "ReportASPs", "ReportComments",
                                             "ReportDTDs", "ReportPHPs", "ReportScripts",
                                             "ReportSSIs", "ReportStyles", "ReportTags",
                                             "ReportText", "ReportTagsFiltered"}));
  // Each property reads and writes its own switch.
  const std::uint32_t Bits[] = {0,          R_::rfASPs,    R_::rfComments,    R_::rfDTDs,
                                R_::rfPHPs, R_::rfScripts, R_::rfSSIs,        R_::rfStyles,
                                R_::rfTags, R_::rfText,    R_::rfTagsFiltered};
  for (std::size_t I = 0; I < Names.size(); ++I) {
    SCOPED_TRACE(Names[I]);
    for (const bool V : {true, false}) {
      R.SetPublishedBool(Names[I], V);
      EXPECT_EQ(R.GetPublishedBool(Names[I]), V);
      std::uint32_t Flags = 0;
      R.GetReportFlags(Flags);
      if (I == 0)
        EXPECT_EQ(R.ConvertEntities(), V);
      else
        EXPECT_EQ((Flags & Bits[I]) != 0, V);
    }
  }
}

struct SwitchCase {
  const char* Name;
  std::uint32_t Flags;
  std::string_view Input;
  std::vector<Element> Expected;
};

const std::uint32_t kNoTags = kDefaults & ~R_::rfTags;

const SwitchCase kSwitches[] = {
    {"defaults", kDefaults, "<p>a</p>", {Tag(65), Text("a"), Tag(-65)}},
    {"unknown tags skipped", kDefaults, "<foo x=1>y</foo>", {Text("y")}},
    {"unknown tags skipped, tags off", kNoTags, "<foo x=1>y</foo>", {Text("y")}},
    {"end tags read attributes", kDefaults, "</p class=x>", {Tag(-65, {{"class", "x"}}, "x")}},
    {"scripts without tags",
     kNoTags,
     "<p><script src=a>b</script></p>",
     {{ekScript, "b", 71, {{"src", "a"}}}}},
    {"styles without tags", kNoTags, "<style>b</style>", {{ekStyle, "b", 77}}},
    {"scripts off, tags on", kDefaults & ~R_::rfScripts, "<script>a<b>c</script>d", {Text("d")}},
    {"styles off, tags on", kDefaults & ~R_::rfStyles, "<style>a<b>c</style>d", {Text("d")}},
    {"filtered tags deliver no plain tag",
     kDefaults | R_::rfTagsFiltered,
     "<p>a</p><script>s</script>",
     {Text("a"), {ekScript, "s", 71}}},
    {"filtered without tags is tags off", kNoTags | R_::rfTagsFiltered, "<p>a</p>", {Text("a")}},
    {"lone script end tag", kDefaults, "</script></style>", {Tag(-71), Tag(-77)}},
    {"includes off, comments on", kDefaults & ~R_::rfSSIs, "<!--#include file='a'-->", {}},
    {"comments off, includes on",
     kDefaults & ~R_::rfComments,
     "<!-- c --><!--#i-->",
     {{ekSSI, "i"}}},
    {"ASP and PHP off by default", kDefaults, "<% a %><? b ?>x", {Text("x")}},
    {"ASP and PHP on",
     kDefaults | R_::rfASPs | R_::rfPHPs,
     "<% a %><? b ?>",
     {{ekASP, " a "}, {ekPHP, " b "}}},
    {"declarations off", kDefaults & ~R_::rfDTDs, "<!DOCTYPE html>x", {Text("x")}},
    {"nothing reported", 0, "<p>a<!--c--><script>s</script></p>", {}},
    {"bits above 9 change nothing", 0xFFFFFC00u, "<p>a</p>", {}},
    {"cut off comment", kDefaults, "<!-- abc", {{ekComment, " abc"}}},
    {"text off", kDefaults & ~R_::rfText, "a<b>c", {Tag(8)}},
    // A quoted '>' ends a skipped tag but not a read one.
    {"quoted > in a read tag",
     kDefaults,
     "<a title='x>y'>z",
     {Tag(1, {{"title", "x"}}), Text("z")}},
    {"quoted > in a skipped tag", kNoTags, "<a title='x>y'>z", {Text("y'>z")}},
};

TEST(Reporter, SwitchesDecideWhatIsDelivered) {
  for (const auto& C : kSwitches) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ReadAll(C.Input, C.Flags), C.Expected);
  }
}

std::string ReadFixture(const char* Name) {
  std::ifstream In(std::string(QZHTML_TEST_DATA) + "/" + Name, std::ios::binary);
  if (!In)
    throw std::runtime_error(std::string("missing test file ") + Name);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Switching a kind off removes exactly its elements: what the others deliver does not
// depend on it. Every subset of the nine kinds, on a document holding all of them and no
// '>' inside a quoted attribute value (there, reading and skipping a tag part ways).
TEST(Reporter, EverySubsetOfKindsIsASubsequenceOfTheFullReport) {
  const std::string Doc = ReadFixture("reporter_mixed.htm");
  const std::pair<std::uint32_t, TElementKind> Kinds[] = {
      {R_::rfASPs, ekASP},     {R_::rfComments, ekComment}, {R_::rfDTDs, ekDTD},
      {R_::rfPHPs, ekPHP},     {R_::rfScripts, ekScript},   {R_::rfSSIs, ekSSI},
      {R_::rfStyles, ekStyle}, {R_::rfTags, ekTag},         {R_::rfText, ekText},
  };
  const auto Full = ReadAll(Doc, kEvery);
  for (const auto& [Bit, Kind] : Kinds)
    EXPECT_TRUE(std::any_of(Full.begin(), Full.end(),
                            [&, K = Kind](const Element& E) { return E.Kind == K; }))
        << KindName(Kind) << " missing from the fixture";
  for (std::uint32_t Subset = 0; Subset < (1u << 9); ++Subset) {
    std::uint32_t Flags = 0;
    std::vector<Element> Expected;
    for (std::size_t K = 0; K < 9; ++K)
      if (Subset & (1u << K))
        Flags |= Kinds[K].first;
    for (const Element& E : Full)
      for (const auto& [Bit, Kind] : Kinds)
        if (E.Kind == Kind && (Flags & Bit))
          Expected.push_back(E);
    SCOPED_TRACE(Flags);
    ASSERT_EQ(ReadAll(Doc, Flags), Expected);
  }
}

TEST(Reporter, FlagWordRoundTripsAndLeavesConvertEntitiesAlone) {
  TTestReporter R;
  R.SetConvertEntities(false);
  for (std::uint32_t Flags = 0; Flags < (1u << 10); ++Flags) {
    R.SetReportFlags(Flags | 0xABCD0000u);
    std::uint32_t Back = 0;
    R.GetReportFlags(Back);
    ASSERT_EQ(Back, Flags);
  }
  EXPECT_FALSE(R.ConvertEntities());
  R.SetReportFlags(R_::rfAll);
  EXPECT_TRUE(R.ReportASPs() && R.ReportComments() && R.ReportDTDs() && R.ReportPHPs() &&
              R.ReportScripts() && R.ReportSSIs() && R.ReportStyles() && R.ReportTags() &&
              R.ReportTagsFiltered() && R.ReportText());
  // The filtered table, as the switches say: no plain tag.
  EXPECT_EQ(ReadAll(R, "<p>a</p><script>s</script>"),
            (std::vector<Element>{Text("a"), {ekScript, "s", 71}}));
}

// SetDefaults leaves ReportTagsFiltered as it is.
TEST(Reporter, SetDefaultsKeepsTheTagFilterSwitch) {
  THtmlReporter R;
  R.SetReportFlags(R_::rfTagsFiltered | R_::rfASPs);
  R.SetDefaults();
  std::uint32_t Flags = 0;
  R.GetReportFlags(Flags);
  EXPECT_EQ(Flags, kDefaults | R_::rfTagsFiltered);
}

// Every tag number through each of the three tables: the full one reads start and end tags
// of every known name with their attributes; the filtered one (nothing chosen) and the
// skipping one deliver scripts and styles only; a name not in the table is skipped by all.
TEST(Reporter, EachTagTableDeliversItsTags) {
  const std::uint32_t Filtered = kDefaults | R_::rfTagsFiltered;
  for (int Id = 1; Id <= MaxTagId; ++Id) {
    const std::string Name(TagNames[static_cast<std::size_t>(Id)]);
    SCOPED_TRACE(Name);
    const std::string Doc = "<" + Name + " class=x>t</" + Name + " class=y>";
    std::vector<Element> Full, Others;
    if (Id == TagIdSCRIPT || Id == TagIdSTYLE) {
      Full = {{Id == TagIdSCRIPT ? ekScript : ekStyle, "t", Id, {{"class", "x"}}}};
      Others = Full;
    } else {
      Full = {Tag(Id, {{"class", "x"}}, "x"), Text("t"), Tag(-Id, {{"class", "y"}}, "y")};
      Others = {Text("t")};
    }
    EXPECT_EQ(ReadAll(Doc, kDefaults), Full);
    EXPECT_EQ(ReadAll(Doc, kNoTags), Others);
    EXPECT_EQ(ReadAll(Doc, Filtered), Others);
  }
  for (const std::uint32_t Flags : {kDefaults, kNoTags, Filtered})
    EXPECT_EQ(ReadAll("<foo class=x>t</foo class=y>", Flags), (std::vector<Element>{Text("t")}));
}

// A descendant that counts the update calls, and a tag handler of its own for tags of
// number 65 (P) that skips them.
class TCountingReporter : public TTestReporter {
public:
  int CommentUpdates = 0;
  int TextUpdates = 0;
  int OwnP = 0;

  void UpdateCommentHandler() override {
    ++CommentUpdates;
    THtmlReporter::UpdateCommentHandler();
  }
  void UpdateTextHandlers() override {
    ++TextUpdates;
    THtmlReporter::UpdateTextHandlers();
  }
  void OnP() {
    ++OwnP;
    TParserTestHook::SkipTag(*this);
  }
};

TEST(Reporter, EveryWriteRewiresThroughVirtualCalls) {
  TCountingReporter R;
  R.SetReportComments(true);
  R.SetReportComments(true);
  EXPECT_EQ(R.CommentUpdates, 2);
  R.SetReportFlags(kDefaults & ~R_::rfText);
  EXPECT_EQ(R.CommentUpdates, 3);
  EXPECT_EQ(R.TextUpdates, 1);
  EXPECT_EQ(ReadAll(R, "a<b>c"), (std::vector<Element>{Tag(8)}));
  R.SetPublishedBool("ReportText", true);
  EXPECT_EQ(R.TextUpdates, 2);
  EXPECT_EQ(ReadAll(R, "a<b>c"), (std::vector<Element>{Text("a"), Tag(8), Text("c")}));
}

// Logs every update operation, to check which run and in what order.
class TLoggingReporter : public TTestReporter {
public:
  std::string Log;
  void UpdateASPHandler() override {
    Log += "asp ";
    THtmlReporter::UpdateASPHandler();
  }
  void UpdateCommentHandler() override {
    Log += "comment ";
    THtmlReporter::UpdateCommentHandler();
  }
  void UpdateDTDHandler() override {
    Log += "dtd ";
    THtmlReporter::UpdateDTDHandler();
  }
  void UpdatePHPHandler() override {
    Log += "php ";
    THtmlReporter::UpdatePHPHandler();
  }
  void UpdateScriptHandler() override {
    Log += "script ";
    THtmlReporter::UpdateScriptHandler();
  }
  void UpdateSSIHandler() override {
    Log += "ssi ";
    THtmlReporter::UpdateSSIHandler();
  }
  void UpdateStyleHandler() override {
    Log += "style ";
    THtmlReporter::UpdateStyleHandler();
  }
  void UpdateTagHandlers() override {
    Log += "tags ";
    THtmlReporter::UpdateTagHandlers();
  }
  void UpdateTextHandlers() override {
    Log += "text ";
    THtmlReporter::UpdateTextHandlers();
  }
};

TEST(Reporter, UpdatesRunOnceEachInTheirOrder) {
  TLoggingReporter R;
  R.SetReportFlags(R_::rfAll);
  EXPECT_EQ(R.Log, "asp comment dtd php script ssi style tags text ");
  R.Log.clear();
  R.SetDefaults();
  EXPECT_EQ(R.Log, "asp comment dtd php script ssi style tags text ");
  EXPECT_TRUE(R.ReportTagsFiltered()); // defaults leave it as it was
  R.Log.clear();
  R.SetReportTagsFiltered(false);
  R.SetPublishedBool("ReportSSIs", false);
  R.SetReportSwitch(R_::rfText, true);
  R.SetReportSwitch(1u << 12, true); // not a switch: nothing
  EXPECT_EQ(R.Log, "tags ssi text ");
  EXPECT_FALSE(R.ReportSwitch(R_::rfSSIs));
  EXPECT_FALSE(R.ReportSwitch(1u << 12));
}

TEST(Reporter, SetTagHandlerAppliesInEveryTable) {
  for (const std::uint32_t Flags : {kDefaults, kNoTags, kDefaults | R_::rfTagsFiltered}) {
    SCOPED_TRACE(Flags);
    TCountingReporter R;
    R.SetReportFlags(Flags);
    R.SetTagHandler(65, Bind<&TCountingReporter::OnP>(R));
    // The handler consumes the tag and delivers nothing; the text after it is read as usual.
    EXPECT_EQ(ReadAll(R, "<p class='x>y'>z"), (std::vector<Element>{Text("y'>z")}));
    EXPECT_EQ(R.OwnP, 1);
  }
}

// Chosen tags come through the filter, end tags without their attributes; the full table
// is not touched by the filter.
TEST(Reporter, FilterEntriesDeliverChosenTags) {
  TTestReporter R;
  R.SetReportTagsFiltered(true);
  TParserTestHook::SetTagFilter(R, 65, true);
  TParserTestHook::SetTagFilter(R, -65, true);
  TParserTestHook::SetTagFilter(R, -8, false); // not chosen: stays skipped
  const std::string_view Doc = "<p class=x>a</p class=y><b></b>";
  EXPECT_EQ(ReadAll(R, Doc),
            (std::vector<Element>{Tag(65, {{"class", "x"}}, "x"), Text("a"), Tag(-65, {}, "p")}));
  R.SetReportTagsFiltered(false);
  EXPECT_EQ(ReadAll(R, Doc),
            (std::vector<Element>{Tag(65, {{"class", "x"}}, "x"), Text("a"),
                                  Tag(-65, {{"class", "y"}}, "y"), Tag(8), Tag(-8)}));
}

// An error from inside a reader reaches the host with nothing marked ready, and the
// reporter reads the next run normally.
TEST(Reporter, ErrorFromTheSourcePassesThrough) {
  struct TFailing {
    int Left = 3;
    std::uint8_t Read() {
      if (Left-- == 0)
        throw std::runtime_error("read failed");
      return 'x';
    }
  } Failing;
  TTestReporter R;
  R.OnReadAnsiChar = Bind<&TFailing::Read>(Failing);
  R.StartParsing();
  EXPECT_THROW(R.ReadElement(), std::runtime_error);
  R.OnReadAnsiChar = Bind<&TStrictSource::Read>(R.Source);
  EXPECT_EQ(ReadAll(R, "<p>a"), (std::vector<Element>{Tag(65), Text("a")}));
}

TEST(Reporter, OwnerDestroysTheReporter) {
  TComponent Owner;
  auto* R = new THtmlReporter(&Owner);
  EXPECT_EQ(R->Owner(), &Owner);
  EXPECT_EQ(Owner.ComponentCount(), 1u);
  // Leak checkers in the sanitizer build catch a reporter the owner did not free.
}

// ---------------------------------------------------------------------------------------

bool Has(const TTagInfo& Info, int Bit) {
  return (Info.Set[static_cast<std::size_t>(Bit / 8)] >> (Bit % 8)) & 1;
}
bool Admits(int Outer, int Inner) {
  return Has(TagInfos[static_cast<std::size_t>(Outer)], Inner + 16);
}
bool IsEmpty(const TTagInfo& Info) {
  for (const auto B : Info.Set)
    if (B != 0)
      return false;
  return true;
}

enum : int {
  A = 1,
  APPLET = 5,
  AREA = 6,
  BASE = 9,
  BASEFONT = 10,
  BIG = 12,
  BR = 15,
  BUTTON = 16,
  COL = 21,
  DEL = 24,
  DIV = 27,
  FIELDSET = 31,
  FONT = 32,
  FORM = 33,
  FRAME = 34,
  HEAD = 42,
  HR = 43,
  IFRAME = 46,
  IMG = 47,
  INPUT = 48,
  INS = 49,
  ISINDEX = 50,
  LABEL = 52,
  LI = 54,
  LINK = 55,
  META = 58,
  OBJECT = 61,
  OPTION = 64,
  P = 65,
  PARAM = 66,
  PRE = 67,
  SCRIPT = 71,
  SELECT = 72,
  SMALL = 73,
  SPAN = 74,
  STYLE = 77,
  SUB = 78,
  SUP = 79,
  TABLE = 80,
  TD = 82,
  TEXTAREA = 83,
  TH = 85,
  TITLE = 87,
  B = 8,
  EM = 30
};

TEST(TagInfo, NamesFollowTheTagTable) {
  for (std::size_t I = 0; I < TagInfos.size(); ++I)
    EXPECT_EQ(TagInfos[I].Name, TagNames[I]) << I;
}

TEST(TagInfo, ContentMarksStatedForTheTable) {
  // A admits the inline tags but not A.
  for (const int T : {B, EM, SPAN, IMG, INPUT, BR, FONT})
    EXPECT_TRUE(Admits(A, T)) << T;
  EXPECT_FALSE(Admits(A, A));
  EXPECT_FALSE(Admits(A, DIV));
  // PRE: the inline tags without the nine it excludes.
  for (const int T : {IMG, OBJECT, APPLET, BIG, SMALL, SUB, SUP, FONT, BASEFONT})
    EXPECT_FALSE(Admits(PRE, T)) << T;
  for (const int T : {A, B, EM, SPAN, BR})
    EXPECT_TRUE(Admits(PRE, T)) << T;
  // BUTTON: block and inline, but not the interactive ones.
  for (const int T : {A, INPUT, SELECT, TEXTAREA, LABEL, BUTTON, FORM, FIELDSET, IFRAME, ISINDEX})
    EXPECT_FALSE(Admits(BUTTON, T)) << T;
  for (const int T : {P, DIV, TABLE, B, IMG, SPAN})
    EXPECT_TRUE(Admits(BUTTON, T)) << T;
  // HEAD admits exactly its eight.
  const int Head[] = {BASE, ISINDEX, LINK, META, OBJECT, SCRIPT, STYLE, TITLE};
  for (int T = 0; T <= MaxTagId; ++T)
    EXPECT_EQ(Admits(HEAD, T), std::find(std::begin(Head), std::end(Head), T) != std::end(Head))
        << T;
  for (const int T : {BASEFONT, COL, DEL, INS, ISINDEX, PARAM, SCRIPT, STYLE})
    EXPECT_TRUE(IsEmpty(TagInfos[static_cast<std::size_t>(T)])) << T;
}

TEST(TagInfo, ExtraMarks) {
  const int Bit9[] = {AREA, BASE, BR, FRAME, HR, IMG, INPUT, LINK, META, OPTION};
  const int Bit8[] = {LI, TD, TH};
  for (int T = 0; T <= MaxTagId; ++T) {
    SCOPED_TRACE(TagNames[static_cast<std::size_t>(T)]);
    const TTagInfo& Info = TagInfos[static_cast<std::size_t>(T)];
    EXPECT_EQ(Has(Info, 9), std::find(std::begin(Bit9), std::end(Bit9), T) != std::end(Bit9));
    EXPECT_EQ(Has(Info, 8), std::find(std::begin(Bit8), std::end(Bit8), T) != std::end(Bit8));
    // Bit 112 goes with the inline tags (B stands for them), plus TEXTAREA, TITLE and 0.
    const bool Text = Admits(T, B) || T == TEXTAREA || T == TITLE || T == 0;
    EXPECT_EQ(Has(Info, 112), Text);
    // Nothing outside the three marks and the tag bits 16 .. 108.
    for (int Bit = 0; Bit < 128; ++Bit) {
      if (Bit != 8 && Bit != 9 && Bit != 112 && (Bit < 16 || Bit > 16 + MaxTagId)) {
        EXPECT_FALSE(Has(Info, Bit)) << Bit;
      }
    }
  }
}

} // namespace
} // namespace qzhtml::test
