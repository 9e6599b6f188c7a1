// qzMarkupReaders.cpp: the blocks that markup opens and a fixed mark closes: ASP and PHP
// blocks, comments and server-side includes, declarations.
#include <qzhtml/qzAbstractHtmlParser.h>

#include "qzCursor.h"

namespace qzhtml {

namespace {

using detail::WithCursor;

// ASP and PHP blocks end at the mark followed by '>'. A mark not followed by '>' is dropped
// and the byte after it examined afresh, so "%%>" ends a block and every mark vanishes from
// the text. The skippers' instance stores nothing.
template <bool Store, std::uint8_t Mark, class TCursor>
void ScanMarkBlock(TCursor& C) {
  for (;;) {
    C.template Run<Store, scan::TBytes<Mark>>();
    if (C.Ch == 0)
      return;
    C.Step();
    if (C.Ch == '>') {
      C.Step();
      return;
    }
  }
}

// A comment ends at a '>' right after a dash run, or after a run of two or more dashes and
// blanks. The reader stores each run as it comes and cuts it off again once the '>' shows
// it was the end; the skipper's instance stores nothing.
template <bool Store, class TCursor>
void ScanCommentBody(TCursor& C) {
  [[maybe_unused]] std::int32_t Cut = 0;
  for (;;) {
    C.template Run<Store, scan::TToDash>();
    if (C.Ch == '-') {
      if constexpr (Store) {
        Cut = C.Length();
        C.Put(C.Ch);
      }
      C.Step();
      if (C.Ch == '-') {
        do {
          if constexpr (Store)
            C.Put(C.Ch);
          C.Step();
        } while (C.Ch == '-');
        while (detail::IsBlankChar(C.Ch)) {
          if constexpr (Store)
            C.Put(C.Ch);
          C.Step();
        }
      }
    }
    if (C.Ch == 0)
      return;
    if (C.Ch == '>') {
      C.Step();
      if constexpr (Store)
        C.Cut(Cut);
      return;
    }
  }
}

} // namespace

// "<%" ... "%>"
void TAbstractHtmlParser::ReadASP() {
  FElementKind = ekASP;
  WithCursor(*this, [](auto& C) {
    C.BeginText();
    ScanMarkBlock<true, '%'>(C);
    C.SaveText();
  });
}

void TAbstractHtmlParser::SkipASP() {
  FBufferLength = 0;
  WithCursor(*this, [](auto& C) { ScanMarkBlock<false, '%'>(C); });
}

// "<?" ... "?>"
void TAbstractHtmlParser::ReadPHP() {
  FElementKind = ekPHP;
  WithCursor(*this, [](auto& C) {
    C.BeginText();
    ScanMarkBlock<true, '?'>(C);
    C.SaveText();
  });
}

void TAbstractHtmlParser::SkipPHP() {
  FBufferLength = 0;
  WithCursor(*this, [](auto& C) { ScanMarkBlock<false, '?'>(C); });
}

// "<!--" ... "-->"
void TAbstractHtmlParser::ReadComment() {
  FElementKind = ekComment;
  ReadCommentBody();
}

// "<!--#" ... "-->"
void TAbstractHtmlParser::ReadSSI() {
  FElementKind = ekSSI;
  ReadCommentBody();
}

void TAbstractHtmlParser::ReadCommentBody() {
  WithCursor(*this, [](auto& C) {
    C.BeginText();
    ScanCommentBody<true>(C);
    C.SaveText();
  });
}

void TAbstractHtmlParser::SkipComment() {
  WithCursor(*this, [](auto& C) { ScanCommentBody<false>(C); });
}

// "<!" ... ">": the first '>' ends it; quotes and brackets mean nothing here.
void TAbstractHtmlParser::ReadDTD() {
  FElementKind = ekDTD;
  WithCursor(*this, [](auto& C) {
    C.BeginText();
    C.template Run<true, scan::TToGt>();
    C.Advance();
    C.SaveText();
  });
}

void TAbstractHtmlParser::SkipDTD() {
  WithCursor(*this, [](auto& C) {
    C.template Run<false, scan::TToGt>();
    C.Advance();
  });
}

} // namespace qzhtml
