// The byte-source example of docs/library.md, compiled and run: read a string element by
// element.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

// --- docs/library.md example ---
#include <iostream>
#include <qzhtml/qzHtmlParser.h>

// Hands out one byte per call. At the end Pos stays put and each further call returns 0, which the
// parser takes as the end of input, so a zero byte inside Text ends the run early too.
struct StringSource {
  std::string Text;
  std::size_t Pos = 0;
  std::uint8_t Read() { return Pos < Text.size() ? static_cast<std::uint8_t>(Text[Pos++]) : 0; }
};

void ListElements(const std::string& Html, std::ostream& Out) {
  StringSource Source{Html};
  qzhtml::THtmlReporter Reporter;
  // Source is declared before Reporter and so outlives it, as the reader calls into it during each
  // ReadElement.
  Reporter.OnReadAnsiChar = qzhtml::Bind<&StringSource::Read>(Source);
  Reporter.StartParsing();
  while (Reporter.ReadElement()) {
    // A tag is printed from its parsed form, so class=intro comes out quoted and the name in
    // capitals.
    const bool Tagged = Reporter.ElementKind() == qzhtml::ekTag;
    Out << qzhtml::ElementKindName(Reporter.ElementKind()) << ' '
        << (Tagged ? Reporter.HtmlTag().TagText() : Reporter.ElementText()) << '\n';
  }
}
// --- end of docs/library.md example ---

TEST(ReadmeExample, ListsEveryElement) {
  std::ostringstream Out;
  ListElements("<!-- hi --><p class=intro>Fish &amp; chips</p>", Out);
  EXPECT_EQ(Out.str(), "comment  hi \n"
                       "tag <P class=\"intro\">\n"
                       "text Fish & chips\n"
                       "tag </P>\n");
}
