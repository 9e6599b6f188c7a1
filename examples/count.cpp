// count: counts the elements of an HTML file by kind, and the start tags by name.
//
//   count FILE
//
// Every kind is reported. Unknown tag names are not counted: the parser skips tags whose
// name its table does not hold.
#include <qzhtml/qzHtmlParser.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::cerr << "usage: count FILE\n";
    return 2;
  }
  std::ifstream In(Argv[1], std::ios::binary);
  if (!In) {
    std::cerr << "count: cannot open " << Argv[1] << '\n';
    return 1;
  }
  const std::string Html{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};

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
