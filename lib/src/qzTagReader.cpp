// qzTagReader.cpp: tags. The name is read for every tag, reported or not, so that the PRE
// depth, which picks the text reader, is right whatever the switches say; the attributes
// only for a tag that is delivered. The HTML5 reading of tags is in qzHtml5TagReader.cpp.
#include <qzhtml/qzAbstractHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>

#include "qzCursor.h"
#include "qzReaderBodies.h"

namespace qzhtml {

using detail::WithCursor;

// The optional '/' and the name.
void TAbstractHtmlParser::ReadTagName() {
  FElementKind = ekTag;
  FHtmlTag.ClearAttribs();
  int Sign = 1;
  const int Id = WithCursor(*this, [&Sign](auto& C) { return detail::TagName(C, Sign); });
  if (detail::StepPreLevel(FPreLevel, Id, Sign))
    UpdateTextHandler();
  FHtmlTag.TagID = static_cast<std::int8_t>(Sign * Id);
}

// Up to and including the '>' that ends the tag. In the HTML5 reading the tag has been read
// whole already.
void TAbstractHtmlParser::ReadAttributes() {
  if (FHtml5Syntax)
    return;
  WithCursor(*this, [this](auto& C) { detail::Attributes(C, FHtmlTag); });
}

// Up to and including the next '>'; quotes mean nothing here. In the HTML5 reading the tag
// has been read whole already: only its attributes are dropped, as this reading never
// collects them.
void TAbstractHtmlParser::SkipTag() {
  if (FHtml5Syntax) {
    FHtmlTag.ClearAttribs();
    return;
  }
  WithCursor(*this, [](auto& C) { detail::SkipTagBody(C); });
}

} // namespace qzhtml
