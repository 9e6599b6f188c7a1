// The component base: ownership, names, published properties and stored descriptions.
#include <qzhtml/qzComponent.h>
#include <qzhtml/qzHtmlParser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qzhtml {
namespace {

// Notes its destruction in a shared log.
class TLogged : public TComponent {
public:
  TLogged(TComponent* AOwner, std::string AName, std::vector<std::string>& ALog)
      : TComponent(AOwner), FLog(ALog) {
    SetName(AName);
  }
  // The base part is still alive while this body runs, so Name() can be read here.
  ~TLogged() override { FLog.push_back(Name()); }

private:
  // Held by reference, so the vector must outlive every logged component; the tests declare it
  // before the owner.
  std::vector<std::string>& FLog;
};

TEST(Component, OwnerDestroysOwnedComponentsLastInsertedFirst) {
  std::vector<std::string> Log;
  {
    // The inner scope ends the owner's life before the log is compared.
    TComponent Owner;
    auto* A = new TLogged(&Owner, "A", Log);
    new TLogged(A, "A1", Log);
    new TLogged(&Owner, "B", Log);
    // A1 belongs to A, so just the two direct children count.
    EXPECT_EQ(Owner.ComponentCount(), 2u);
    EXPECT_EQ(Owner.FindComponent("b"), Owner.Components(1));
    EXPECT_EQ(Owner.FindComponent("A1"), nullptr); // owned by A, not by Owner
    EXPECT_EQ(A->FindComponent("A1")->Owner(), A);
  }
  // A's own destructor body runs before the base destroys what A owns.
  EXPECT_EQ(Log, (std::vector<std::string>{"B", "A", "A1"}));
}

TEST(Component, DestroyingAnOwnedComponentLeavesItsOwner) {
  std::vector<std::string> Log;
  TComponent Owner;
  auto* A = new TLogged(&Owner, "A", Log);
  new TLogged(&Owner, "B", Log);
  // Deleting A by hand must also take it off the owner's list, or Owner's destructor would delete
  // it a second time. B then moves from index 1 to index 0.
  delete A;
  ASSERT_EQ(Owner.ComponentCount(), 1u);
  EXPECT_EQ(Owner.Components(0)->Name(), "B");
  EXPECT_THROW(Owner.Components(1), std::out_of_range);
}

TEST(Component, PublishedBoolsByName) {
  THtmlReporter R;
  R.SetPublishedBool("ReportASPs", true);
  EXPECT_TRUE(R.ReportASPs());
  R.SetPublishedBool("reportasps", false); // names match in any case
  EXPECT_FALSE(R.GetPublishedBool("REPORTASPS"));
  // Caught by hand rather than with EXPECT_THROW, because the message is compared too.
  try {
    R.SetPublishedBool("ReportEverything", true);
    ADD_FAILURE() << "no exception";
  } catch (const EPropertyError& E) {
    EXPECT_STREQ(E.what(), "property ReportEverything does not exist");
  }
  TComponent Plain;
  EXPECT_TRUE(Plain.PublishedBools().empty());
  EXPECT_THROW(Plain.GetPublishedBool("ReportTags"), EPropertyError);
}

// Values are written in the stored order, each through its writer: the last write of a
// switch wins, and what it wires is live at once.
TEST(Component, DescriptionSetsValuesInStoredOrder) {
  THtmlReporter R;
  LoadComponentDescription(R, "# stored reporter\n"
                              "object HtmlReporter1: THtmlReporter\r\n"
                              "  ConvertEntities = False\n"
                              "\n"
                              "  // PHP twice: the second value counts\n"
                              "  ReportPHPs = True\n"
                              "  ReportPHPs = false\n"
                              "  ReportTags = False\n"
                              "  ReportText = TRUE\n"
                              "end\n");
  EXPECT_EQ(R.Name(), "HtmlReporter1");
  EXPECT_FALSE(R.ConvertEntities());
  std::uint32_t Flags = 0;
  R.GetReportFlags(Flags);
  // ReportPHPs ends as false and ReportText as true, so the tag bit is the only one the stored
  // values take away from 758.
  EXPECT_EQ(Flags, 758u & ~THtmlReporter::rfTags);

  std::string Doc = "<p>&amp;</p>";
  std::size_t Pos = 0;
  // Reads through pointers to Doc and Pos, so both must live as long as the parsing does. The 0
  // returned once the string is used up ends the input.
  struct TSrc {
    const std::string* S;
    std::size_t* P;
    std::uint8_t Read() { return *P < S->size() ? static_cast<std::uint8_t>((*S)[(*P)++]) : 0; }
  } Src{&Doc, &Pos};
  R.OnReadAnsiChar = Bind<&TSrc::Read>(Src);
  R.StartParsing();
  ASSERT_TRUE(R.ReadElement());
  // With tags off, the paragraph tags are passed over and the text is the one element; with entity
  // conversion off it keeps all five characters of the entity.
  EXPECT_EQ(R.ElementKind(), ekText);
  EXPECT_EQ(R.ElementText(), "&amp;");
  EXPECT_FALSE(R.ReadElement());
}

TEST(Component, NestedObjectNamesAnOwnedComponent) {
  TComponent Form;
  auto* R = new THtmlReporter(&Form);
  // The name must be set before loading, because the nested object line is matched against the
  // names of components Form already owns. Loading does not create one: an unknown name is an
  // error, as the last row of kBad shows.
  R->SetName("HtmlReporter1");
  LoadComponentDescription(Form, "object FormMain: TFormMain\n"
                                 "  object HtmlReporter1: THtmlReporter\n"
                                 "    ReportASPs = True\n"
                                 "  end\n"
                                 "end");
  EXPECT_EQ(Form.Name(), "FormMain");
  EXPECT_TRUE(R->ReportASPs());
}

struct BadDescription {
  std::string_view Text;
  std::string_view Message;
};

const BadDescription kBad[] = {
    {"", "line 1: no \"object\" in the description"},
    {"ReportASPs = True\n", "line 1: expected \"object Name: Class\", found \"ReportASPs = True\""},
    {"object R\nend", "line 1: expected \"object Name: Class\", found \"object R\""},
    {"object R: T\n  ReportASPs = Yes\nend",
     "line 2: property ReportASPs: \"Yes\" is not True or False"},
    {"object R: T\n  ReportASPs\nend",
     "line 2: expected \"Property = True\" or \"Property = False\", found \"ReportASPs\""},
    {"object R: T\n\n  ReportAll = True\nend", "line 3: property ReportAll does not exist"},
    {"object R: T\n  ReportASPs = True\n", "line 2: missing \"end\""},
    {"object R: T\nend\nend", "line 3: text after the final \"end\""},
    {"end", "line 1: \"end\" without \"object\""},
    {"object R: T\n  object X: T\n  end\nend", "line 2: component X does not exist"},
};

TEST(Component, BadDescriptionsNameTheLine) {
  for (const auto& C : kBad) {
    SCOPED_TRACE(C.Text);
    // A new reporter for each row, so that values set before an error cannot carry over into the
    // next one.
    THtmlReporter R;
    try {
      LoadComponentDescription(R, C.Text);
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const EPropertyError& E) {
      EXPECT_EQ(std::string_view(E.what()), C.Message);
    }
  }
}

} // namespace
} // namespace qzhtml
