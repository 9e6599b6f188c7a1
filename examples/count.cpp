// count: counts the elements of an HTML file by kind, and the start tags by name.
//
//   count FILE
//
// Every kind is reported. Unknown tag names are not counted: the parser skips tags whose
// name its table does not hold.
#include <qzhtml/qzHtmlParser.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <span>
#include <string>

#include "whole_file.h"

int main(int Argc, char** Argv) {
  const std::string Html = WholeFileArgument(Argc, Argv);

  qzhtml::THtmlReporter Reporter;
  // Every kind; filtered tags would drop all plain tags.
  Reporter.SetReportFlags(qzhtml::THtmlReporter::rfAll & ~qzhtml::THtmlReporter::rfTagsFiltered);
  Reporter.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(Html.data()), Html.size()));
  std::array<std::uint64_t, qzhtml::ekText + 1> Kinds{};
  std::array<std::uint64_t, qzhtml::MaxTagId + 1> StartTags{};
  while (Reporter.ReadElement()) {
    ++Kinds[static_cast<std::size_t>(Reporter.ElementKind())];
    if (Reporter.ElementKind() == qzhtml::ekTag && Reporter.HtmlTag().TagID > 0)
      ++StartTags[static_cast<std::size_t>(Reporter.HtmlTag().TagID)];
  }

  for (int Kind = qzhtml::ekASP; Kind <= qzhtml::ekText; ++Kind)
    std::cout << qzhtml::ElementKindName(static_cast<qzhtml::TElementKind>(Kind)) << ' '
              << Kinds[static_cast<std::size_t>(Kind)] << '\n';
  // In the table's order, which is alphabetical.
  for (int TagID = 1; TagID <= qzhtml::MaxTagId; ++TagID)
    if (StartTags[static_cast<std::size_t>(TagID)] != 0)
      std::cout << '<' << qzhtml::TagNames[static_cast<std::size_t>(TagID)] << "> "
                << StartTags[static_cast<std::size_t>(TagID)] << '\n';
  return 0;
}
