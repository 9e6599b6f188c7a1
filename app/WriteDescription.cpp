// WriteDescription.cpp: writes the window's stored description of its reporter, run by the
// build. The values are read back from a reporter set up as the viewer starts
// (ApplyViewerSwitches), under the names and in the order the reporter publishes them, so
// that the description, the switch table and the viewer's start-up switches cannot
// disagree. Usage: tintwise_write_description OUTPUT
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include <qzhtml/qzHtmlParser.h>
#include <tint/Listing.h>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: tintwise_write_description OUTPUT\n", stderr);
    return 2;
  }
  try {
    qzhtml::THtmlReporter Reporter;
    tint::ApplyViewerSwitches(Reporter);
    std::string Text = "# Written by the build from the viewer's start-up switches.\n"
                       "object HtmlReporter: THtmlReporter\n";
    for (const auto& P : Reporter.PublishedBools())
      Text +=
          "  " + std::string(P.Name) + " = " + (P.Get(Reporter, P.Key) ? "True" : "False") + "\n";
    Text += "end\n";
    std::ofstream Out(argv[1], std::ios::binary | std::ios::trunc);
    Out << Text;
    Out.close();
    if (!Out) {
      std::fprintf(stderr, "tintwise_write_description: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "tintwise_write_description: %s\n", E.what());
    return 1;
  }
  return 0;
}
