// A program outside the tree, built against the installed library: the parser, a table,
// the line counter, an error thrown inside the library, the version header.
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzLineCounter.h>
#include <qzhtml/qzVersion.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace {
struct TSource {
  std::string_view Text;
  std::size_t Pos = 0;
  std::uint8_t Next() { return Pos < Text.size() ? static_cast<std::uint8_t>(Text[Pos++]) : 0; }
};
} // namespace

int main() {
  TSource Source{"<p class=x>a &amp;\nb</p>"};
  qzhtml::TLineCounter Lines;
  Lines.Feed(
      std::span(reinterpret_cast<const std::uint8_t*>(Source.Text.data()), Source.Text.size()));
  qzhtml::THtmlReporter Reporter;
  Reporter.OnReadAnsiChar = qzhtml::Bind<&TSource::Next>(Source);
  Reporter.StartParsing();
  int Count = 0;
  std::uint64_t LastLine = 0;
  while (Reporter.ReadElement()) {
    ++Count;
    LastLine = Lines.Locate(Reporter.ElementStart()).Line;
  }
  bool Caught = false;
  try {
    Reporter.HtmlTag().AttribID(5);
  } catch (const qzhtml::EListError&) {
    Caught = true;
  }
  std::printf("%d elements, last on line %llu, %s, qzhtml %s\n", Count,
              static_cast<unsigned long long>(LastLine), Caught ? "caught" : "not caught",
              QZHTML_VERSION);
  return Count == 3 && LastLine == 2 && Caught && qzhtml::TagNames[65] == "P" ? 0 : 1;
}
