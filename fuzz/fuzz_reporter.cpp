// Feeds any byte string through the reporter under several switch settings and checks what
// must hold for every input: the run ends, the source is read at most once per byte and
// never after a 0, elements are well formed, and switching kinds off only removes them.
#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlParser.h>

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qzhtml::THtmlReporter;

struct TElement {
  qzhtml::TElementKind Kind;
  std::string Text;
  std::string TagText;
  bool operator==(const TElement&) const = default;
};

bool IsBlank(char C) {
  return C != 0 && static_cast<unsigned char>(C) <= 32;
}

std::vector<TElement> Run(const std::uint8_t* Data, std::size_t Size, std::uint32_t Flags,
                          bool Convert) {
  TSource Source{Data, Size};
  THtmlReporter R;
  R.SetReportFlags(Flags);
  R.SetConvertEntities(Convert);
  R.OnReadAnsiChar = qzhtml::Bind<&TSource::Read>(Source);
  R.StartParsing();
  std::vector<TElement> Out;
  while (R.ReadElement()) {
    const auto Kind = R.ElementKind();
    CHECK(Kind >= qzhtml::ekASP && Kind <= qzhtml::ekText);
    CHECK(Out.size() < Size); // every element consumes at least one byte
    TElement E{Kind, R.ElementText(), {}};
    CHECK(E.Text == R.ElementView());
    if (Kind == qzhtml::ekText) {
      CHECK(!E.Text.empty());
      // Outside PRE every whitespace run has become one byte.
      if (R.PreLevel() == 0)
        for (std::size_t I = 1; I < E.Text.size(); ++I)
          CHECK(!(IsBlank(E.Text[I - 1]) && IsBlank(E.Text[I])));
    }
    if (Kind == qzhtml::ekTag || Kind == qzhtml::ekScript || Kind == qzhtml::ekStyle) {
      const qzhtml::THtmlTag& T = R.HtmlTag();
      CHECK(T.TagID >= -qzhtml::MaxTagId && T.TagID <= qzhtml::MaxTagId);
      CHECK(Kind == qzhtml::ekTag ? T.TagID != 0 : T.TagID == 71 || T.TagID == 77);
      for (std::int32_t I = 0; I < T.AttribCount(); ++I) {
        CHECK(T.AttribID(I) >= 1 && T.AttribID(I) <= qzhtml::MaxAttribId);
        CHECK(T.IndexOfAttrib(T.AttribID(I)) == I);
      }
      E.TagText = T.TagText();
    }
    Out.push_back(std::move(E));
  }
  CHECK(!R.ReadElement());
  CHECK(Source.Pos <= Size);
  CHECK(R.PreLevel() >= 0);
  return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::uint32_t Every = THtmlReporter::rfAll & ~THtmlReporter::rfTagsFiltered;
  for (const bool Convert : {true, false}) {
    const auto Full = Run(Data, Size, Every, Convert);
    CHECK(Run(Data, Size, 0, Convert).empty());
    // Every switch on: the filter lets no plain tag through, and scripts and styles are
    // read as with the full table.
    for (const auto& E : Run(Data, Size, THtmlReporter::rfAll, Convert))
      CHECK(E.Kind != qzhtml::ekTag);
    // Blocks and text are skipped over exactly what their readers consume, so switching
    // them off removes their elements and changes nothing else. (Tags, scripts and styles
    // are not so: reading attributes and skipping a tag end at different bytes when a
    // quoted value holds a '>'.)
    const std::uint32_t Off = THtmlReporter::rfASPs | THtmlReporter::rfComments |
                              THtmlReporter::rfDTDs | THtmlReporter::rfPHPs |
                              THtmlReporter::rfSSIs | THtmlReporter::rfText;
    std::vector<TElement> Rest;
    for (const auto& E : Full)
      if (E.Kind == qzhtml::ekTag || E.Kind == qzhtml::ekScript || E.Kind == qzhtml::ekStyle)
        Rest.push_back(E);
    CHECK(Run(Data, Size, Every & ~Off, Convert) == Rest);
  }
  return 0;
}
