// qzScriptReaders.cpp: script and style bodies, raw text up to the first closing sequence, in
// which each letter matches in either case. The matched part is stored as it comes and cut
// off at the end.
#include <qzhtml/qzAbstractHtmlParser.h>

#include "qzCursor.h"

namespace qzhtml {

namespace {

using detail::TCursor;

constexpr char ScriptClose[] = "</SCRIPT";
constexpr char StyleClose[] = "</STYLE";

// One scan for readers and skippers alike; the skippers' instance stores nothing. Close is
// the sequence with its letters in upper case, N its length.
template <bool Store>
void ScanBody(TCursor& C, const char* Close, int N) {
  for (;;) {
    C.Run<Store, scan::TToLt>();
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
      C.Run<false, scan::TToGt>();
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
  TCursor C(*this);
  C.BeginText();
  ScanBody<true>(C, ScriptClose, 8);
  C.SaveText();
  C.Save();
}

void TAbstractHtmlParser::SkipScript() {
  SkipTag();
  TCursor C(*this);
  ScanBody<false>(C, ScriptClose, 8);
  C.Save();
}

// "<style ...>" body "</style ...>"
void TAbstractHtmlParser::ReadStyle() {
  FElementKind = ekStyle;
  ReadAttributes();
  TCursor C(*this);
  C.BeginText();
  ScanBody<true>(C, StyleClose, 7);
  C.SaveText();
  C.Save();
}

void TAbstractHtmlParser::SkipStyle() {
  SkipTag();
  TCursor C(*this);
  ScanBody<false>(C, StyleClose, 7);
  C.Save();
}

} // namespace qzhtml
