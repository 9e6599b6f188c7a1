// qzScriptReaders.cpp: script and style bodies, raw text up to the first closing sequence, in
// which each letter matches in either case. The matched part is stored as it comes and cut
// off at the end.
#include <qzhtml/qzAbstractHtmlParser.h>

#include "qzCursor.h"

namespace qzhtml {

namespace {

using detail::WithCursor;

constexpr char ScriptClose[] = "</SCRIPT";
constexpr char StyleClose[] = "</STYLE";

// One scan for readers and skippers alike; the skippers' instance stores nothing. Close is
// the sequence with its letters in upper case, N its length.
template <bool Store, class TCursor>
void ScanBody(TCursor& C, const char* Close, int N) {
  for (;;) {
    C.template Run<Store, scan::TToLt>();
    if (C.Ch == 0)
      return;
    // '<' and '/' match exactly, the letters in either case.
    int Matched = 0;
    while (Matched < N - 1 && (Matched < 2 ? C.Ch == static_cast<std::uint8_t>(Close[Matched])
                                           : detail::MatchesLetter(C.Ch, Close[Matched]))) {
      if constexpr (Store)
        C.Put(C.Ch);
      C.Step();
      ++Matched;
    }
    if (Matched == N - 1 && detail::MatchesLetter(C.Ch, Close[Matched])) {
      if constexpr (Store)
        C.Cut(C.Length() - (N - 1));
      C.Step();
      C.template Run<false, scan::TToGt>();
      C.Advance();
      return;
    }
    // The byte that broke the match is examined afresh: it may be a '<' itself.
    if (C.Ch == 0)
      return;
  }
}

} // namespace

// "<script ...>" body "</script ...>"
void TAbstractHtmlParser::ReadScript() {
  FElementKind = ekScript;
  ReadAttributes();
  WithCursor(*this, [](auto& C) {
    C.BeginText();
    ScanBody<true>(C, ScriptClose, 8);
    C.SaveText();
  });
}

void TAbstractHtmlParser::SkipScript() {
  SkipTag();
  WithCursor(*this, [](auto& C) { ScanBody<false>(C, ScriptClose, 8); });
}

// "<style ...>" body "</style ...>"
void TAbstractHtmlParser::ReadStyle() {
  FElementKind = ekStyle;
  ReadAttributes();
  WithCursor(*this, [](auto& C) {
    C.BeginText();
    ScanBody<true>(C, StyleClose, 7);
    C.SaveText();
  });
}

void TAbstractHtmlParser::SkipStyle() {
  SkipTag();
  WithCursor(*this, [](auto& C) { ScanBody<false>(C, StyleClose, 7); });
}

} // namespace qzhtml
