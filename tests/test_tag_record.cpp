// The tag record: attribute list, capacity rule, list errors, Assign and tag text.
#include <qzhtml/qzHtmlTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace qzhtml;

namespace {
constexpr std::uint8_t HREF = 46, TITLE = 111, CLASS = 21, ID = 50, SRC = 103;
}

TEST(TagRecord, FirstValueOfAnAttributeWins) {
  THtmlTag Tag;
  Tag.AddAttrib(HREF, "a");
  Tag.AddAttrib(HREF, "b");
  ASSERT_EQ(Tag.AttribCount(), 1);
  EXPECT_EQ(Tag.AttribValue(0), "a");
  EXPECT_EQ(Tag.IndexOfAttrib(HREF), 0);
  EXPECT_EQ(Tag.IndexOfAttrib(TITLE), -1);
}

TEST(TagRecord, CapacityGrowsByTwo) {
  THtmlTag Tag;
  EXPECT_EQ(Tag.AttribCapacity(), 0);
  const std::int32_t Expected[] = {2, 2, 4, 4, 6};
  for (std::uint8_t I = 0; I < 5; ++I) {
    Tag.AddAttrib(static_cast<std::uint8_t>(I + 1), std::string(I, 'v'));
    EXPECT_EQ(Tag.AttribCapacity(), Expected[I]);
  }
  for (std::int32_t I = 0; I < 5; ++I) { // items keep their order and values across growth
    EXPECT_EQ(Tag.AttribID(I), I + 1);
    EXPECT_EQ(Tag.AttribValue(I), std::string(static_cast<std::size_t>(I), 'v'));
  }
  Tag.TagID = 5;
  Tag.ClearAttribs();
  EXPECT_EQ(Tag.TagID, 5);
  EXPECT_EQ(Tag.AttribCount(), 0);
  EXPECT_EQ(Tag.AttribCapacity(), 0);
  Tag.AddAttrib(HREF, "x");
  Tag.Clear();
  EXPECT_EQ(Tag.TagID, 0);
  EXPECT_EQ(Tag.AttribCount(), 0);
}

// A host may copy one of the record's own values into it: the value is read before the
// store it lies in is given up, whether the store grows or not.
TEST(TagRecord, AddsAValueTakenFromItself) {
  THtmlTag Tag;
  const std::string Long(200, 'x');
  Tag.AddAttrib(HREF, "ab");
  Tag.AddAttrib(TITLE, Long);
  Tag.AddAttrib(CLASS, Tag.AttribValueView(1)); // outgrows the store and the items
  Tag.AddAttrib(ID, Tag.AttribValueView(0));
  ASSERT_EQ(Tag.AttribCount(), 4);
  EXPECT_EQ(Tag.AttribValue(2), Long);
  EXPECT_EQ(Tag.AttribValue(3), "ab");
  EXPECT_EQ(Tag.TagText(),
            "< href=\"ab\" title=\"" + Long + "\" class=\"" + Long + "\" id=\"ab\">");
}

TEST(TagRecord, IndexOutOfBoundsRaisesListError) {
  THtmlTag Tag;
  Tag.AddAttrib(HREF, "a");
  Tag.AddAttrib(TITLE, "b");
  Tag.AddAttrib(CLASS, "c");
  const auto Message = [](auto&& Call) {
    try {
      Call();
    } catch (const EListError& E) {
      return std::string(E.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(Message([&] { (void)Tag.AttribID(3); }), "List index out of bounds (3)");
  EXPECT_EQ(Message([&] { (void)Tag.AttribValue(3); }), "List index out of bounds (3)");
  EXPECT_EQ(Message([&] { (void)Tag.AttribValue(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(Tag.AttribID(2), CLASS);
  EXPECT_EQ(Tag.AttribCount(), 3); // unchanged by the failed calls
  static_assert(std::is_base_of_v<std::exception, EListError>);
}

TEST(TagRecord, AssignCopiesInOrderAndSurvivesSelfAssignment) {
  THtmlTag Source;
  Source.TagID = -1;
  Source.AddAttrib(TITLE, "t");
  Source.AddAttrib(HREF, "h");
  THtmlTag Target;
  Target.TagID = 9;
  Target.AddAttrib(ID, "old");
  Target.AddAttrib(SRC, "old");
  Target.AddAttrib(CLASS, "old");
  Target.Assign(Source);
  EXPECT_EQ(Target.TagID, -1);
  ASSERT_EQ(Target.AttribCount(), 2);
  EXPECT_EQ(Target.AttribID(0), TITLE);
  EXPECT_EQ(Target.AttribValue(0), "t");
  EXPECT_EQ(Target.AttribID(1), HREF);
  EXPECT_EQ(Target.AttribValue(1), "h");

  Target.Assign(Target);
  EXPECT_EQ(Target.TagText(), "</A title=\"t\" href=\"h\">");
}

TEST(TagText, RendersNamesFromTheTables) {
  struct TCase {
    std::int8_t TagID;
    std::vector<std::pair<std::uint8_t, std::string>> Attribs;
    std::string Expected;
  };
  const TCase Cases[] = {
      {0, {}, "<>"},
      {-67, {}, "</PRE>"},
      {15, {}, "<BR>"},
      {1, {{TITLE, ""}}, "<A title>"},
      {1, {{HREF, "x.htm"}, {TITLE, ""}}, "<A href=\"x.htm\" title>"},
      {0, {{HREF, "x"}}, "< href=\"x\">"},
      {1, {{TITLE, "   "}}, "<A title>"},           // a blank value is not shown
      {1, {{TITLE, "a\"b"}}, "<A title=\"a\"b\">"}, // nor escaped
      {-65, {{CLASS, "x"}}, "</P class=\"x\">"},
      {100, {{200, "v"}}, "< =\"v\">"}, // numbers no reader produces render as unknown names
      {-128, {}, "</>"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expected);
    THtmlTag Tag;
    Tag.TagID = C.TagID;
    for (const auto& [Id, Value] : C.Attribs)
      Tag.AddAttrib(Id, Value);
    EXPECT_EQ(Tag.TagText(), C.Expected);
  }
}

// Unknown names are found again whether the record searches its few items or indexes many:
// each tag of the table adds its names (a mix of new and repeated ones, around the number at
// which the index starts), and the record must keep exactly the first of each, in order.
// The tags follow each other in one record, so an index left from a larger tag must not
// hide or invent a name in the next.
TEST(TagRecord, UnknownNamesKeepTheFirstOfEachAtAnyCount) {
  const int Counts[] = {1, 7, 8, 9, 200, 3, 9, 5000, 10, 0, 130};
  THtmlTag Tag;
  for (const int Count : Counts) {
    SCOPED_TRACE(Count);
    Tag.ClearAttribs();
    std::vector<std::pair<std::string, std::string>> Expected;
    for (int I = 0; I < Count; ++I) {
      // Every third name repeats an earlier one; names share long prefixes and lengths.
      const int Key = I % 3 == 2 ? I / 2 : I;
      std::string Name = "data-";
      Name.append(std::to_string(Key % 7)).append("-").append(std::to_string(Key));
      const std::string Value = std::to_string(I);
      if (I % 3 == 1)
        Tag.AddAttrib(HREF, "h");
      Tag.AddAttrib(Name, Value);
      if (std::none_of(Expected.begin(), Expected.end(),
                       [&Name](const auto& E) { return E.first == Name; }))
        Expected.emplace_back(Name, Value);
    }
    std::vector<std::pair<std::string, std::string>> Got;
    for (std::int32_t I = 0; I < Tag.AttribCount(); ++I)
      if (Tag.AttribID(I) == 0)
        Got.emplace_back(Tag.AttribName(I), Tag.AttribValue(I));
    EXPECT_EQ(Got, Expected);
    THtmlTag Copy;
    Copy.Assign(Tag);
    EXPECT_EQ(Copy.TagText(), Tag.TagText());
  }
}

// Tags of a few names each, in one record, as a page gives them: names that share their
// length and end bytes (which the record tells apart only by a search), names repeated in
// another tag, repeated IDs, and values long enough to grow the store on the way. Each tag
// must hold the first of each name and ID, in order.
TEST(TagRecord, FewItemsPerTagKeepTheFirstOfEachFromTagToTag) {
  const std::vector<std::vector<std::string>> Tags = {
      {"a-x-b", "a-y-b", "a-x-b", "#title", "a-z-b", "#title", "a-y-b"},
      {"a-x-b", "#href", "n1", "n2", "n1", "#href", "a-x-b"},
      {"", "e", "", "#class", "x", "x", "#id", "#class"},
      {"data-q", "#src", "data-r", "data-q", "long"},
      {"a-y-b", "a-y-b", "a-z-b", "a-x-b"},
  };
  THtmlTag Tag;
  int Serial = 0;
  for (int Round = 0; Round < 3; ++Round)
    for (const auto& Names : Tags) {
      Tag.ClearAttribs();
      std::vector<std::pair<std::string, std::string>> Expected;
      for (const std::string& Name : Names) {
        // Values of 0 to 60 bytes.
        const std::string Value(static_cast<std::size_t>(Serial++ % 61), 'v');
        const bool Known = Name.size() > 1 && Name[0] == '#';
        const std::string Key = Known ? Name.substr(1) : Name;
        if (Known)
          Tag.AddAttrib(Key == "title"   ? TITLE
                        : Key == "href"  ? HREF
                        : Key == "class" ? CLASS
                        : Key == "id"    ? ID
                                         : SRC,
                        Value);
        else
          Tag.AddAttrib(Name, Value);
        if (std::none_of(Expected.begin(), Expected.end(),
                         [&Key](const auto& E) { return E.first == Key; }))
          Expected.emplace_back(Key, Value);
      }
      std::vector<std::pair<std::string, std::string>> Got;
      for (std::int32_t I = 0; I < Tag.AttribCount(); ++I)
        Got.emplace_back(Tag.AttribName(I), Tag.AttribValue(I));
      EXPECT_EQ(Got, Expected) << "round " << Round;
      EXPECT_EQ(Tag.AttribCapacity(), (Tag.AttribCount() + 1) / 2 * 2);
    }
}

TEST(TagRecord, RepeatedUnknownNameKeepsItsFirstValue) {
  THtmlTag Tag;
  for (int I = 0; I < 40; ++I)
    Tag.AddAttrib(std::string("n").append(std::to_string(I % 20)), std::to_string(I));
  ASSERT_EQ(Tag.AttribCount(), 20);
  for (std::int32_t I = 0; I < 20; ++I) {
    EXPECT_EQ(Tag.AttribName(I), std::string("n").append(std::to_string(I)));
    EXPECT_EQ(Tag.AttribValue(I), std::to_string(I));
  }
  Tag.AddAttrib("", "e"); // an empty name is a name like any other
  Tag.AddAttrib("", "f");
  EXPECT_EQ(Tag.AttribCount(), 21);
  EXPECT_EQ(Tag.AttribValue(20), "e");
}
