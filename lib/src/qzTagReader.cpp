// qzTagReader.cpp: tags. The name is read for every tag, reported or not, so that the PRE
// depth, which picks the text reader, is right whatever the switches say; the attributes
// only for a tag that is delivered. The HTML5 reading of tags is in qzHtml5TagReader.cpp.
#include <qzhtml/qzAbstractHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>

#include "qzCursor.h"
#include "qzNameTables.h"

namespace qzhtml {

using detail::WithCursor;

// The optional '/' and the name.
void TAbstractHtmlParser::ReadTagName() {
  FElementKind = ekTag;
  FHtmlTag.ClearAttribs();
  int Sign = 1;
  const int Id = WithCursor(*this, [&Sign](auto& C) {
    C.SkipBlanks();
    if (C.Ch == '/') {
      Sign = -1;
      C.Step();
    }
    C.BeginText();
    const int Found =
        detail::LookupWords(detail::TagWords, C.template NameWords<detail::TTagName>());
    C.SaveText();
    return Found;
  });
  if (Id == TagIdPRE) {
    FPreLevel += Sign;
    if (FPreLevel < 0)
      FPreLevel = 0;
    UpdateTextHandler();
  }
  FHtmlTag.TagID = static_cast<std::int8_t>(Sign * Id);
}

// Up to and including the '>' that ends the tag. Attributes the table does not hold are
// dropped without consuming their value, whose words are then read as names in turn. In the
// HTML5 reading the tag has been read whole already.
void TAbstractHtmlParser::ReadAttributes() {
  if (FHtml5Syntax)
    return;
  WithCursor(*this, [this](auto& C) {
    for (;;) {
      while (C.Ch != 0 && C.Ch != '>' && !detail::IsLetter(C.Ch))
        C.Step();
      C.BeginText();
      const detail::TNameWords Words = C.template NameWords<detail::TAttribName>();
      if (C.Length() == 0)
        break;
      const std::uint8_t Id = detail::LookupWords(detail::AttribWords, Words);
      if (Id != 0) {
        C.SkipBlanks();
        if (C.Ch != '=') {
          FHtmlTag.AddAttrib(Id, {});
        } else {
          C.Step();
          C.SkipBlanks();
          C.BeginText();
          if (C.Ch == '"' || C.Ch == '\'') {
            const std::uint8_t Quote = C.Ch;
            C.Step();
            if (Quote == '"')
              C.template Run<true, scan::TBytes<'>', '"'>>();
            else
              C.template Run<true, scan::TBytes<'>', '\''>>();
            C.TrimBlanks();
            FHtmlTag.AddAttrib(Id, C.Text());
            // The closing quote, or a '>' that cut the value short: the tag then runs on to
            // the next '>'.
            C.Advance();
          } else {
            C.template Run<true, scan::TToValueEnd>();
            FHtmlTag.AddAttrib(Id, C.Text());
          }
        }
      }
      if (C.Ch == 0) {
        C.SaveText();
        return;
      }
      if (C.Ch == '>')
        break;
    }
    C.Advance();
    C.SaveText();
  });
}

// Up to and including the next '>'; quotes mean nothing here. In the HTML5 reading the tag
// has been read whole already: only its attributes are dropped, as this reading never
// collects them.
void TAbstractHtmlParser::SkipTag() {
  if (FHtml5Syntax) {
    FHtmlTag.ClearAttribs();
    return;
  }
  WithCursor(*this, [](auto& C) {
    C.template Run<false, scan::TToGt>();
    C.Advance();
  });
}

} // namespace qzhtml
