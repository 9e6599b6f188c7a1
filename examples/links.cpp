// links: lists every link of an HTML file (href and src attributes) with the line and column
// of the tag that holds it.
//
//   links FILE
//
// The whole file goes to the parser as one buffer; a line counter fed the same bytes turns
// each tag's byte offset into a line and a column.
#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzLineCounter.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::cerr << "usage: links FILE\n";
    return 2;
  }
  std::ifstream In(Argv[1], std::ios::binary);
  if (!In) {
    std::cerr << "links: cannot open " << Argv[1] << '\n';
    return 1;
  }
  const std::string Html{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  const std::span Bytes(reinterpret_cast<const std::uint8_t*>(Html.data()), Html.size());

  qzhtml::TLineCounter Lines;
  Lines.Feed(Bytes);
  qzhtml::THtmlReporter Reporter;
  // Tags and scripts only: a SCRIPT start tag comes with its body as one script element,
  // whose tag record holds the start tag's attributes.
  Reporter.SetReportFlags(qzhtml::THtmlReporter::rfTags | qzhtml::THtmlReporter::rfScripts);
  Reporter.StartParsing(Bytes);
  while (Reporter.ReadElement()) {
    const qzhtml::THtmlTag& Tag = Reporter.HtmlTag();
    if (Tag.TagID <= 0) continue; // an end tag
    for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
      const std::string_view Name = qzhtml::AttribNames[Tag.AttribID(I)];
      if (Name != "href" && Name != "src") continue;
      const qzhtml::TLineCounter::TPlace At = Lines.Locate(Reporter.ElementStart());
      std::cout << At.Line << ':' << At.Column << ' '
                << qzhtml::TagNames[static_cast<std::size_t>(Tag.TagID)] << ' ' << Name << '='
                << Tag.AttribValueView(I) << '\n';
    }
  }
  return 0;
}
