#include <qzhtml/qzHtmlParser.h>

#include <cstdio>
#include <string_view>

namespace {
struct TSource {
  std::string_view Text;
  std::size_t Pos = 0;
  std::uint8_t Next() { return Pos < Text.size() ? static_cast<std::uint8_t>(Text[Pos++]) : 0; }
};
} // namespace

int main() {
  TSource Source{"<p class=x>a &amp; b</p>"};
  qzhtml::THtmlReporter Reporter;
  Reporter.OnReadAnsiChar = qzhtml::Bind<&TSource::Next>(Source);
  Reporter.StartParsing();
  int Count = 0;
  while (Reporter.ReadElement()) ++Count;
  std::printf("%d\n", Count);
  return Count == 3 ? 0 : 1;
}
