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
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "whole_file.h"

int main(int Argc, char** Argv) {
  const std::string Html = WholeFileArgument(Argc, Argv);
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
    if (Tag.TagID <= 0)
      continue; // an end tag
    for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
      const std::string_view Name = qzhtml::AttribNames[Tag.AttribID(I)];
      if (Name != "href" && Name != "src")
        continue;
      const qzhtml::TLineCounter::TPlace At = Lines.Locate(Reporter.ElementStart());
      std::cout << At.Line << ':' << At.Column << ' '
                << qzhtml::TagNames[static_cast<std::size_t>(Tag.TagID)] << ' ' << Name << '='
                << Tag.AttribValueView(I) << '\n';
    }
  }
  return 0;
}
