// text: prints the readable text of an HTML file: no markup, scripts, styles or comments,
// entities decoded, one line per paragraph, heading, list item and the like.
//
//   text FILE
//
// Only text and tags are reported; every other kind is consumed unseen. The parser already
// collapses each run of whitespace to one space, so a line only needs trimming.
#include <qzhtml/qzHtmlParser.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "whole_file.h"

namespace {

// Tags that start or end a line of text, start and end tags alike.
bool BreaksLine(int TagID) {
  static constexpr std::array<std::string_view, 24> Names = {
      "ADDRESS", "ARTICLE", "BLOCKQUOTE", "BODY", "BR",  "DD",    "DIV", "DL",
      "DT",      "FORM",    "H1",         "H2",   "H3",  "H4",    "H5",  "H6",
      "HR",      "LI",      "OL",         "P",    "PRE", "TITLE", "TR",  "UL"};
  const std::string_view Name =
      qzhtml::TagNames[static_cast<std::size_t>(TagID < 0 ? -TagID : TagID)];
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

void PrintLine(std::string& Line) {
  const std::size_t First = Line.find_first_not_of(' ');
  if (First != std::string::npos) {
    const std::size_t Last = Line.find_last_not_of(' ');
    std::cout << std::string_view(Line).substr(First, Last - First + 1) << '\n';
  }
  Line.clear();
}

} // namespace

int main(int Argc, char** Argv) {
  const std::string Html = WholeFileArgument(Argc, Argv);

  qzhtml::THtmlReporter Reporter;
  Reporter.SetReportFlags(qzhtml::THtmlReporter::rfText | qzhtml::THtmlReporter::rfTags);
  Reporter.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(Html.data()), Html.size()));
  std::string Line;
  while (Reporter.ReadElement()) {
    if (Reporter.ElementKind() == qzhtml::ekText)
      Line += Reporter.ElementView(); // decoded entities are Windows-1252 bytes
    else if (BreaksLine(Reporter.HtmlTag().TagID))
      PrintLine(Line);
  }
  PrintLine(Line);
  return 0;
}
