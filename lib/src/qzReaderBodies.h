// qzReaderBodies.h: the bodies of the readers the element loop runs most, on a cursor, so
// that the reporter's element loop (qzHtmlReporter.cpp) runs them inline on the cursor it
// keeps from element to element, and the readers' own entry points run the very same code.
#pragma once

#include <cstdint>

#include <qzhtml/qzHtmlTag.h>
#include <qzhtml/qzHtmlTags.h>

#include "qzCursor.h"
#include "qzNameTables.h"

namespace qzhtml::detail {

// Text outside PRE from the look-ahead on, after what the element text holds: every
// whitespace run becomes one space. Entity stands for the parser's entity slot.
template <class TCursor, class TEntity>
QZHTML_INLINE void NormalText(TCursor& C, TEntity&& Entity, bool AfterSpace) {
  for (;;) {
    if (C.Ch == 0 || C.Ch == '<')
      break;
    if (IsBlankChar(C.Ch)) {
      C.SkipBlankRun();
      if (!AfterSpace) {
        C.Put(' ');
        AfterSpace = true;
      }
    } else if (C.Ch == '&') {
      // The entity slot reads and stores through the parser itself.
      C.SaveText();
      C.Save();
      const std::uint8_t Decoded = Entity();
      C.Load();
      C.ContinueText();
      // A decoded whitespace entity counts as whitespace, but keeps its own byte.
      if (IsBlankChar(Decoded)) {
        if (AfterSpace)
          C.Unput();
        else
          AfterSpace = true;
      } else {
        AfterSpace = false;
      }
    } else {
      C.Words();
      AfterSpace = false;
    }
  }
  C.SaveText();
}

// Text inside PRE, byte for byte but for its entities.
template <class TCursor, class TEntity>
QZHTML_INLINE void PreText(TCursor& C, TEntity&& Entity) {
  for (;;) {
    if (C.Ch == 0 || C.Ch == '<')
      break;
    if (C.Ch == '&') {
      C.SaveText();
      C.Save();
      Entity();
      C.Load();
      C.ContinueText();
    } else {
      C.template Run<true, scan::TToLtAmp>();
    }
  }
  C.SaveText();
}

// A tag's optional '/' and its name, from the byte after '<': the name is the element
// text, and the result the tag's number in the table, or 0; Sign is -1 for an end tag.
template <class TCursor>
QZHTML_INLINE int TagName(TCursor& C, int& Sign) {
  C.SkipBlanks();
  if (C.Ch == '/') {
    Sign = -1;
    C.Step();
  }
  C.BeginText();
  const int Found = LookupWords(TagWords, C.template NameWords<TTagName>());
  C.SaveText();
  return Found;
}

// Up to and including the '>' that ends the tag. Attributes the table does not hold are
// dropped without consuming their value, whose words are then read as names in turn.
template <class TCursor>
QZHTML_INLINE void Attributes(TCursor& C, THtmlTag& Tag) {
  for (;;) {
    while (C.Ch != 0 && C.Ch != '>' && !IsLetter(C.Ch))
      C.Step();
    C.BeginText();
    const TNameWords Words = C.template NameWords<TAttribName>();
    if (C.Length() == 0)
      break;
    const std::uint8_t Id = LookupWords(AttribWords, Words);
    if (Id != 0) {
      C.SkipBlanks();
      if (C.Ch != '=') {
        Tag.AddAttrib(Id, {});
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
          Tag.AddAttrib(Id, C.Text());
          // The closing quote, or a '>' that cut the value short: the tag then runs on to
          // the next '>'.
          C.Advance();
        } else {
          C.template Run<true, scan::TToValueEnd>();
          Tag.AddAttrib(Id, C.Text());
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
}

// Up to and including the next '>'; quotes mean nothing here.
template <class TCursor>
QZHTML_INLINE void SkipTagBody(TCursor& C) {
  C.template Run<false, scan::TToGt>();
  C.Advance();
}

} // namespace qzhtml::detail
