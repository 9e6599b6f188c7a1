// element_dump: the C++ side of the Python module's tests. Lists every element of FILE as the
// library reports it, one line each, with the report flag word FLAGS and entity decoding
// ENTITIES (0 or 1):
//
//   element_dump FLAGS ENTITIES FILE
//
// A line is the kind, start and end offsets and the text in hex ("-" when empty); a tag,
// script or style adds its tag number, name, whether it is an end tag and each attribute's
// name and value in hex. Text of a tag is its tag text.
#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace {

void PutHex(std::string_view Bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::cout << ' ';
  if (Bytes.empty())
    std::cout << '-';
  for (const char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    std::cout << Digits[B >> 4] << Digits[B & 15];
  }
}

} // namespace

int main(int Argc, char** Argv) {
  if (Argc != 4) {
    std::cerr << "usage: element_dump FLAGS ENTITIES FILE\n";
    return 2;
  }
  std::ifstream In(Argv[3], std::ios::binary);
  if (!In) {
    std::cerr << "element_dump: cannot open " << Argv[3] << '\n';
    return 1;
  }
  const std::string Html{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};

  using namespace qzhtml;
  THtmlReporter Reporter;
  Reporter.SetReportFlags(static_cast<std::uint32_t>(std::strtoul(Argv[1], nullptr, 0)));
  Reporter.SetConvertEntities(std::string_view(Argv[2]) == "1");
  Reporter.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(Html.data()), Html.size()));
  while (Reporter.ReadElement()) {
    const TElementKind Kind = Reporter.ElementKind();
    std::cout << ElementKindName(Kind) << ' ' << Reporter.ElementStart() << ' '
              << Reporter.ElementEnd();
    if (Kind == ekTag || Kind == ekScript || Kind == ekStyle) {
      const THtmlTag& Tag = Reporter.HtmlTag();
      PutHex(Kind == ekTag ? Tag.TagText() : Reporter.ElementText());
      const int Number = Tag.TagID < 0 ? -Tag.TagID : Tag.TagID;
      std::cout << ' ' << Number << ' ' << TagNames[static_cast<std::size_t>(Number)] << ' '
                << (Tag.TagID < 0 ? 1 : 0) << ' ' << Tag.AttribCount();
      for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
        std::cout << ' ' << AttribNames[Tag.AttribID(I)];
        PutHex(Tag.AttribValueView(I));
      }
    } else {
      PutHex(Reporter.ElementView());
    }
    std::cout << '\n';
  }
  return 0;
}
