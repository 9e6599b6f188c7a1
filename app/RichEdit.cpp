/*
 * Shows a growing list of byte lines as a grid of fixed-height rows and equal-width cells, drawing
 * only what is in sight. Lines enter the store FLines with a number into FPalette, and FlushLater
 * gathers the additions into a Flush, which sets the scroll bars' ranges and asks for a repaint.
 * Painting, searching and copying decode the stored bytes afresh in the current encoding. Whole
 * lines are selected from FSelAnchor to FSelCaret in either order, a negative anchor meaning no
 * selection. Whatever changes the font, the encoding, the lines or the size must end in a Flush,
 * or the scroll ranges go stale.
 */
#include "RichEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <tint/Display.h>

#include "Controls.h"

namespace tintwise {

namespace {

// Pixels left blank at each side of the text: Flush, paintEvent and ScrollToMatch must all reckon
// with the same value, or matches scroll to the wrong place.
constexpr int Margin = 3;
// Milliseconds between two repaints for lines added.
constexpr qint64 FlushInterval = 30;
constexpr std::size_t npos = std::string_view::npos;
const QColor PageColor = Qt::white;
const QColor MatchColor(255, 255, 0);
// A selection on the white page when the theme's highlight is too light to show on it.
const QColor PageHighlight(0, 120, 215);

// The contrast of a colour against white, as the accessibility guidelines reckon it: 1 for
// white itself, 21 for black.
double ContrastWithWhite(const QColor& C) {
  // Undoes the sRGB gamma of one channel, since luminance is a weighted sum of linear light.
  const auto Linear = [](double V) {
    return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
  };
  const double L =
      0.2126 * Linear(C.redF()) + 0.7152 * Linear(C.greenF()) + 0.0722 * Linear(C.blueF());
  return 1.05 / (L + 0.05);
}

// The bytes of a line that can show in its first Cells cells, so that a line of megabytes is
// not laid out whole to paint its start: no character that takes a cell is longer than four
// bytes (a UTF-8 sequence); the rest leaves room for marks that combine with them.
std::string_view ShownPrefix(std::string_view Bytes, std::size_t Cells) {
  // The cut counts from the line's start, so Cells must include the columns scrolled past: 82
  // cells give at most 8 * 82 + 16 = 672 bytes.
  return Bytes.substr(0, std::min(Bytes.size(), 8 * Cells + 16));
}

} // namespace

TRichEdit::TRichEdit(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // This runs Flush, which divides by FLineHeight: that member must be above zero even before
  // UpdateMetrics is called below.
  SetHideScrollBars(false);
  // paintEvent fills the whole viewport itself, so Qt need not do it first.
  viewport()->setAutoFillBackground(false);
  FPalette.push_back({});
  UpdateMetrics();
}

// Takes the grid from the regular font alone; bold and italic text is placed on the same cells.
// Height and width are kept at 1 or more because other methods divide by them.
void TRichEdit::UpdateMetrics() {
  FFonts[static_cast<int>(tint::TFontStyle::None)] = font();
  QFont Bold = font();
  Bold.setBold(true);
  FFonts[static_cast<int>(tint::TFontStyle::Bold)] = Bold;
  QFont Italic = font();
  Italic.setItalic(true);
  FFonts[static_cast<int>(tint::TFontStyle::Italic)] = Italic;
  const QFontMetricsF Metrics(font());
  FLineHeight = std::max(1, static_cast<int>(std::ceil(Metrics.lineSpacing())));
  FAscent = static_cast<int>(std::ceil(Metrics.ascent()));
  FCellWidth = std::max(1.0, Metrics.horizontalAdvance(QLatin1Char('M')));
  Flush();
}

// Empties the store before Select, so that a slot on CaretMoved already finds no lines. The
// palette and the current attributes stay for the lines to come.
void TRichEdit::Clear() {
  FLines.Clear();
  FMatch.reset();
  Select(-1, -1);
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  Flush();
}

// Finds the look's number or gives it the next free one. Numbers must stay valid for as long as
// lines hold them, so entries are not removed or reordered.
std::uint8_t TRichEdit::PaletteIndex(const TTextAttributes& Attributes) {
  const auto It = std::find(FPalette.begin(), FPalette.end(), Attributes);
  if (It != FPalette.end())
    return static_cast<std::uint8_t>(It - FPalette.begin());
  // Numbers 0 to 255 fit the byte kept with a line: the 257th different look is refused, while one
  // already listed is still found above.
  if (FPalette.size() > UINT8_MAX)
    throw std::length_error(ErrorText(tr("Too many text attributes in the view.")));
  FPalette.push_back(Attributes);
  return static_cast<std::uint8_t>(FPalette.size() - 1);
}

void TRichEdit::SetSelAttributes(const TTextAttributes& Attributes) {
  FCurrentAttr = PaletteIndex(Attributes);
}

void TRichEdit::AddLine(std::string_view Bytes) {
  FLines.Add(Bytes, FCurrentAttr);
  FlushLater();
}

// Brings a batch's lines in, translating their attribute numbers from the batch's looks to the
// view's palette. With a palette of {default, red} and looks of {red, blue}, red is found as 1 and
// blue is added as 2, so the lines' 0 and 1 become 1 and 2.
void TRichEdit::AddLines(TLineStore::TRecords& Lines, std::span<const TTextAttributes> Looks) {
  // A palette that begins as Looks does (the view's own, from the start) takes the rest of
  // them in their order, so that the lines keep their numbers.
  if (FPalette.size() <= Looks.size() &&
      std::equal(FPalette.begin(), FPalette.end(), Looks.begin()))
    FPalette.assign(Looks.begin(), Looks.end());
  std::array<std::uint8_t, 256> Map{};
  bool Same = true;
  for (std::size_t I = 0; I < Looks.size() && I < Map.size(); ++I) {
    // The same position is tried before PaletteIndex, which returns the first equal entry: with
    // two equal looks at 0 and 1, it would turn 1 into 0 and force a needless remapping.
    Map[I] = I < FPalette.size() && FPalette[I] == Looks[I] ? static_cast<std::uint8_t>(I)
                                                            : PaletteIndex(Looks[I]);
    Same = Same && Map[I] == I;
  }
  // Must come before Append: once in the store, the numbers are read against the view's palette.
  if (!Same)
    Lines.MapAttributes(Map.data());
  FLines.Append(Lines);
  FlushLater();
}

void TRichEdit::FlushLater() {
  if (FFlushPending)
    return;
  FFlushPending = true;
  // At once after a pause, else not before FlushInterval since the last: lines that come
  // batch after batch repaint the view some thirty times a second, not once a batch.
  const qint64 Since = FLastFlush.isValid() ? FLastFlush.elapsed() : FlushInterval;
  // With 12 ms gone since the last flush the timer waits 18 ms; after 30 ms or more it fires as
  // soon as the event loop is free. Passing this as the context drops the call if the view is
  // destroyed first.
  QTimer::singleShot(static_cast<int>(std::max<qint64>(0, FlushInterval - Since)), this, [this] {
    // A direct Flush, from a resize or a key, may have done the work meanwhile.
    if (FFlushPending)
      Flush();
  });
}

// The stored bytes stay as they are; only their reading changes, so no line has to be added again.
void TRichEdit::SetEncoding(tint::TDisplayEncoding Value) {
  if (Value == FEncoding)
    return;
  FEncoding = Value;
  FMatch.reset(); // its place in the display text may have moved
  Flush();        // and the widest line's width
}

// False keeps the vertical bar in place even with nothing to scroll, when Flush disables it; the
// horizontal bar comes and goes in both cases.
void TRichEdit::SetHideScrollBars(bool Value) {
  FHideScrollBars = Value;
  setVerticalScrollBarPolicy(Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
  Flush();
}

// Hides the selection only while the view lacks the focus; the selected lines remain selected and
// can still be copied.
void TRichEdit::SetHideSelection(bool Value) {
  FHideSelection = Value;
  viewport()->update();
}

// Brings the scroll bars in line with the store and the viewport. Any call, not only the timer's,
// clears the pending flag and restarts the clock that FlushLater measures from.
void TRichEdit::Flush() {
  FFlushPending = false;
  FLastFlush.start();
  const int Rows = std::max(1, viewport()->height() / FLineHeight);
  const auto Count = static_cast<qint64>(FLines.Count());
  QScrollBar* V = verticalScrollBar();
  // The range ends where the last line sits in the bottom whole row: 100 lines with 10 rows give 0
  // to 90. The clamp gives 0 for a short list and keeps a huge count within the bar's int.
  V->setRange(0, static_cast<int>(std::clamp<qint64>(Count - Rows, 0, INT_MAX)));
  V->setPageStep(Rows);
  V->setSingleStep(1);
  V->setEnabled(V->maximum() > 0);
  // The widest line sets the horizontal range: 200 columns of 8 pixels and two margins make 1606,
  // so a viewport of 800 can scroll by 806.
  const double Width = static_cast<double>(FLines.MaxColumns(FEncoding)) * FCellWidth + 2 * Margin;
  QScrollBar* H = horizontalScrollBar();
  H->setRange(0, static_cast<int>(std::clamp<double>(Width - viewport()->width(), 0, INT_MAX)));
  H->setPageStep(viewport()->width());
  H->setSingleStep(static_cast<int>(std::ceil(FCellWidth)));
  viewport()->update();
}

QString TRichEdit::LineText(std::size_t Index) const {
  std::string Utf8;
  tint::AppendDisplayText(Utf8, FLines.Line(Index).Text, FEncoding);
  return QString::fromStdString(Utf8);
}

TRichEdit::TTextAttributes TRichEdit::LineAttributes(std::size_t Index) const {
  return FPalette[FLines.Line(Index).Attr];
}

QString TRichEdit::SelectedText() const {
  if (FSelAnchor < 0 || FLines.Count() == 0)
    return {};
  const auto Last = static_cast<std::ptrdiff_t>(FLines.Count()) - 1;
  const auto From = static_cast<std::size_t>(
      std::clamp(std::min(FSelAnchor, FSelCaret), std::ptrdiff_t{0}, Last));
  const auto To = static_cast<std::size_t>(
      std::clamp(std::max(FSelAnchor, FSelCaret), std::ptrdiff_t{0}, Last));
  // One UTF-8 text, converted once: a string per line would cost more than the lines.
  std::string Utf8;
  TLineStore::TCursor Cursor(FLines, From);
  for (std::size_t I = From; I <= To; ++I) {
    tint::AppendDisplayText(Utf8, Cursor.Next().Text, FEncoding);
    Utf8 += '\n';
  }
  return QString::fromStdString(Utf8);
}

void TRichEdit::SelectAll() {
  if (FLines.Count() == 0)
    return;
  Select(0, static_cast<std::ptrdiff_t>(FLines.Count()) - 1);
}

// Sets both ends as given, without clamping or scrolling; -1 for both clears the selection. The
// signal goes last, so that slots see the new state, and only when the caret's line changes.
void TRichEdit::Select(std::ptrdiff_t Anchor, std::ptrdiff_t Caret) {
  const bool Moved = Caret != FSelCaret;
  FSelAnchor = Anchor;
  FSelCaret = Caret;
  viewport()->update();
  if (Moved)
    Q_EMIT CaretMoved();
}

void TRichEdit::CopyToClipboard() const {
  if (FSelAnchor < 0 || FLines.Count() == 0)
    return;
  const auto Last = static_cast<std::ptrdiff_t>(FLines.Count()) - 1;
  const auto From = static_cast<std::size_t>(
      std::clamp(std::min(FSelAnchor, FSelCaret), std::ptrdiff_t{0}, Last));
  const auto To = static_cast<std::size_t>(
      std::clamp(std::max(FSelAnchor, FSelCaret), std::ptrdiff_t{0}, Last));
  // The size is added up before any text is built, and the loop stops at the line that passes the
  // limit, so a vast selection is refused cheaply. It counts stored bytes and a newline per line,
  // not the decoded text: with a limit of 10, two lines of 4 bytes pass and a third does not.
  std::size_t Bytes = 0;
  TLineStore::TCursor Cursor(FLines, From);
  for (std::size_t I = From; I <= To && Bytes <= FCopyLimit; ++I)
    Bytes += Cursor.Next().Text.size() + 1;
  if (Bytes > FCopyLimit)
    throw std::length_error(
        ErrorText(tr("The selection of %1 lines is too large to copy; at most %2 of lines can "
                     "be copied at once.")
                      .arg(To - From + 1)
                      .arg(QLocale().formattedDataSize(static_cast<qint64>(FCopyLimit)))));
  const QString Text = SelectedText();
  if (!Text.isEmpty())
    QGuiApplication::clipboard()->setText(Text);
}

// Cuts the visible part of a line into runs, each with the column it starts at. Neighbouring ASCII
// characters share a run, while any other character that takes cells starts its own, so that a
// glyph of unexpected width cannot shift the text after it. An "é" between "ab" and "c" gives runs
// at columns 0, 2 and 3.
std::vector<TRichEdit::TShownRun>
TRichEdit::ShownRuns(std::string_view Bytes, std::size_t FirstColumn, std::size_t Columns) const {
  // Lays the display text out in cells and keeps what falls between First and End.
  struct TCells {
    std::size_t First, End;
    // Kept from one piece to the next, since tab stops and run positions count from the line's
    // start.
    std::size_t Column = 0;
    struct TRun {
      std::size_t Column;
      std::string Utf8; // tabs as spaces
      bool Ascii;
    };
    std::vector<TRun> Runs;
    void Text(std::string_view Utf8) {
      for (std::size_t I = 0; I < Utf8.size() && Column < End;) {
        const std::size_t At = I;
        const auto B = static_cast<unsigned char>(Utf8[I]);
        const bool Ascii = B < 0x80;
        std::size_t Cells = 1;
        // A tab reaches to the next multiple of TabWidth: were that 8, a tab at column 5 would
        // take 3 cells.
        if (B == '\t')
          Cells = TabWidth - Column % TabWidth;
        if (Ascii)
          ++I;
        else
          Cells = static_cast<std::size_t>(CellWidth(NextUtf8(Utf8, I)));
        const std::string_view Char = Utf8.substr(At, I - At);
        if (Cells == 0) {
          // A mark goes with the character it combines with, if that is in sight; one at the
          // start stands alone.
          if (Runs.empty() && Column >= First)
            Runs.push_back({Column, {}, false});
          if (!Runs.empty())
            Runs.back().Utf8.append(Char);
          continue;
        }
        // A character that straddles the left edge is kept whole: with First at 10, one of two
        // cells at column 9 gives a run starting at 9, before First.
        if (Column + Cells > First) {
          if (!Ascii || Runs.empty() || !Runs.back().Ascii)
            Runs.push_back({Column, {}, Ascii});
          if (B == '\t')
            Runs.back().Utf8.append(Cells, ' ');
          else
            Runs.back().Utf8.append(Char);
        }
        Column += Cells;
      }
    }
    void Break() {} // a stored line holds none
  } Cells{FirstColumn, FirstColumn + Columns, 0, {}};
  tint::ForEachDisplayPiece(ShownPrefix(Bytes, Cells.End), FEncoding, Cells);
  std::vector<TShownRun> Runs;
  Runs.reserve(Cells.Runs.size());
  for (const auto& Run : Cells.Runs)
    Runs.push_back({Run.Column, QString::fromStdString(Run.Utf8)});
  // Callers may count on at least one run: DisplayText takes the front one unchecked. A line that
  // ends before the visible part gives an empty run at its end column.
  if (Runs.empty())
    Runs.push_back({Cells.Column, {}});
  return Runs;
}

// StartColumn can differ from FirstColumn: it is smaller when a wide character or a tab straddles
// the left edge, or when the line ends before it.
QString TRichEdit::DisplayText(std::string_view Bytes, std::size_t FirstColumn, std::size_t Columns,
                               std::size_t& StartColumn) const {
  const std::vector<TShownRun> Runs = ShownRuns(Bytes, FirstColumn, Columns);
  StartColumn = Runs.front().Column;
  QString Text;
  for (const TShownRun& Run : Runs)
    Text += Run.Text;
  return Text;
}

QColor TRichEdit::SelectionColor() const {
  const QColor Theme = palette().color(QPalette::Highlight);
  // A contrast of 1.5 stands for a luminance of 1.05 / 1.5 - 0.05 = 0.65; lighter highlights give
  // way to PageHighlight.
  return ContrastWithWhite(Theme) >= 1.5 ? Theme : PageHighlight;
}

QColor TRichEdit::SelectedTextColor() const {
  const QColor Theme = palette().color(QPalette::Highlight);
  // The test must match the one in SelectionColor, so that the text colour belongs to the
  // background it is drawn on.
  return ContrastWithWhite(Theme) >= 1.5 ? palette().color(QPalette::HighlightedText)
                                         : QColor(Qt::white);
}

void TRichEdit::paintEvent(QPaintEvent*) {
  QPainter P(viewport());
  P.fillRect(viewport()->rect(), PageColor);
  const auto Count = static_cast<std::ptrdiff_t>(FLines.Count());
  const std::ptrdiff_t First = verticalScrollBar()->value();
  // One row more than fits whole, for the line cut off at the bottom.
  const std::ptrdiff_t Rows = viewport()->height() / FLineHeight + 1;
  const int XOffset = horizontalScrollBar()->value();
  // Scrolled by 100 pixels with cells of 8, the first column is 97 / 8, cut to 12, and ColumnX
  // puts it at 3 + 96 - 100 = -1, just over the left edge. The two spare columns below cover the
  // cells cut at either side.
  const auto FirstColumn = static_cast<std::size_t>(std::max(0, XOffset - Margin) / FCellWidth);
  const auto Columns = static_cast<std::size_t>(viewport()->width() / FCellWidth) + 2;
  const bool ShowSelection = FSelAnchor >= 0 && (!FHideSelection || hasFocus());
  const std::ptrdiff_t SelFrom = std::min(FSelAnchor, FSelCaret);
  const std::ptrdiff_t SelTo = std::max(FSelAnchor, FSelCaret);
  const QColor Selection = SelectionColor();
  const QColor SelectedText = SelectedTextColor();
  const auto ColumnX = [&](std::size_t Column) {
    return Margin + static_cast<double>(Column) * FCellWidth - XOffset;
  };
  TLineStore::TCursor Cursor(FLines, static_cast<std::size_t>(First));
  for (std::ptrdiff_t I = First; I < Count && I < First + Rows; ++I) {
    const int Y = static_cast<int>(I - First) * FLineHeight;
    // One Next for each row keeps the cursor in step with I.
    const TLineStore::TLine Line = Cursor.Next();
    const TTextAttributes& A = FPalette[Line.Attr];
    const QColor Color(A.Color.R, A.Color.G, A.Color.B);
    const bool Selected = ShowSelection && I >= SelFrom && I <= SelTo;
    if (Selected)
      P.fillRect(QRect(0, Y, viewport()->width(), FLineHeight), Selection);
    P.setFont(FFonts[static_cast<std::size_t>(A.Style)]);
    const std::vector<TShownRun> Runs = ShownRuns(Line.Text, FirstColumn, Columns);
    const auto Draw = [&](const QColor& Pen) {
      P.setPen(Pen);
      for (const TShownRun& Run : Runs)
        P.drawText(QPointF(ColumnX(Run.Column), Y + FAscent), Run.Text);
    };
    // The line is drawn twice under complementary clips, so a glyph crossing the marker's edge
    // changes colour exactly there. The match's columns were set by ScrollToMatch when Find found
    // it.
    if (FMatch && FMatch->Place.Line == static_cast<std::size_t>(I)) {
      // The match on a marker of its own, in the line's colour even on a selected line.
      const QRectF Mark(ColumnX(FMatchColumn), Y,
                        static_cast<double>(FMatchEndColumn - FMatchColumn) * FCellWidth,
                        FLineHeight);
      P.fillRect(Mark, MatchColor);
      P.save();
      P.setClipRect(Mark);
      Draw(Color);
      P.restore();
      P.save();
      // QRegion works in whole pixels, so the marker is widened to them before it is cut out.
      P.setClipRegion(QRegion(viewport()->rect()) - QRegion(Mark.toAlignedRect()));
      Draw(Selected ? SelectedText : Color);
      P.restore();
    } else {
      Draw(Selected ? SelectedText : Color);
    }
  }
}

// Counts whole rows only, and at least one, so that paging moves even in a tiny viewport.
std::size_t TRichEdit::RowsInSight() const {
  return static_cast<std::size_t>(std::max(1, viewport()->height() / FLineHeight));
}

std::optional<TTextMatch> TRichEdit::Find(std::string_view Text, bool Backward) {
  const auto Top = static_cast<std::size_t>(verticalScrollBar()->value());
  const std::size_t Rows = RowsInSight();
  TTextPlace From = Backward ? TTextPlace{Top + Rows - 1, npos} : TTextPlace{Top, 0};
  // With fewer lines than rows, the backward start would lie past the last line. The check for an
  // empty store keeps the unsigned count from wrapping.
  if (FLines.Count() > 0 && From.Line >= FLines.Count())
    From.Line = FLines.Count() - 1;
  // Forward, one byte past the match's start, so that the same match is not found again but an
  // overlapping one can be.
  if (FMatch && FMatch->Place.Line >= Top && FMatch->Place.Line < Top + Rows)
    From = {FMatch->Place.Line, FMatch->Place.Offset + (Backward ? 0 : 1)};
  FMatch = TTextFinder(Text).Find(FLines, FEncoding, From, Backward);
  if (FMatch)
    ScrollToMatch();
  viewport()->update();
  return FMatch;
}

void TRichEdit::ClearMatch() {
  FMatch.reset();
  viewport()->update();
}

// Needs FMatch to be set. The match's offsets are bytes of the decoded text, so the line is
// decoded again and the bytes before the match are turned into cells.
void TRichEdit::ScrollToMatch() {
  std::string Shown;
  tint::AppendDisplayText(Shown, FLines.Line(FMatch->Place.Line).Text, FEncoding);
  const std::string_view View(Shown);
  FMatchColumn = CellsAfter(View.substr(0, FMatch->Place.Offset), 0);
  // Measured on from FMatchColumn, not from 0, because a tab's width depends on the column where
  // it stands.
  FMatchEndColumn = CellsAfter(View.substr(FMatch->Place.Offset, FMatch->Length), FMatchColumn);

  Flush(); // the ranges may lag behind lines just added
  QScrollBar* V = verticalScrollBar();
  const auto Line = static_cast<qint64>(FMatch->Place.Line);
  const auto Rows = static_cast<qint64>(RowsInSight());
  if (Line < V->value() || Line >= V->value() + Rows)
    V->setValue(static_cast<int>(std::min<qint64>(std::max<qint64>(Line - Rows / 3, 0), INT_MAX)));
  QScrollBar* H = horizontalScrollBar();
  const double Left = Margin + static_cast<double>(FMatchColumn) * FCellWidth;
  const double Right = Margin + static_cast<double>(FMatchEndColumn) * FCellWidth;
  const int Width = viewport()->width();
  if (Left < H->value() || Right > H->value() + Width)
    H->setValue(static_cast<int>(std::max(0.0, Left - Width / 4.0))); // with some text before it
}

void TRichEdit::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Flush();
}

// The line at a height in the viewport: above the top counts as the first row, below the last line
// as the last line, and an empty store gives -1, which callers must check.
std::ptrdiff_t TRichEdit::LineAt(int Y) const {
  const std::ptrdiff_t Line = verticalScrollBar()->value() + std::max(0, Y) / FLineHeight;
  return std::min(Line, static_cast<std::ptrdiff_t>(FLines.Count()) - 1);
}

void TRichEdit::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton)
    return QAbstractScrollArea::mousePressEvent(Event);
  const std::ptrdiff_t Line = LineAt(static_cast<int>(Event->position().y()));
  if (Line < 0)
    return;
  // Shift keeps the anchor and moves only the caret; without a selection it acts as a plain click.
  const bool Extend = (Event->modifiers() & Qt::ShiftModifier) && FSelAnchor >= 0;
  Select(Extend ? FSelAnchor : Line, Line);
}

void TRichEdit::mouseMoveEvent(QMouseEvent* Event) {
  if (!(Event->buttons() & Qt::LeftButton) || FSelAnchor < 0)
    return;
  const int Y = static_cast<int>(Event->position().y());
  // Dragging past an edge scrolls one step for each move event. LineAt comes afterwards, so the
  // caret goes to the line just brought into sight.
  if (Y < 0)
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (Y > viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  const std::ptrdiff_t Line = LineAt(std::min(Y, viewport()->height() - 1));
  if (Line >= 0 && Line != FSelCaret)
    Select(FSelAnchor, Line);
}

void TRichEdit::keyPressEvent(QKeyEvent* Event) {
  if (FFlushPending)
    Flush(); // lines just added count for the keys that scroll
  if (Event->matches(QKeySequence::Copy))
    return CopyToClipboard();
  if (Event->matches(QKeySequence::SelectAll))
    return SelectAll();
  QScrollBar* H = horizontalScrollBar();
  const bool Extend = Event->modifiers() & Qt::ShiftModifier;
  // Without a caret, the keys that move it start from the first line in sight.
  const std::ptrdiff_t Caret = FSelCaret >= 0 ? FSelCaret : verticalScrollBar()->value();
  const auto Page = static_cast<std::ptrdiff_t>(RowsInSight());
  const bool Moves = FSelCaret >= 0;
  switch (Event->key()) {
  case Qt::Key_Up:
    return MoveCaret(Moves ? Caret - 1 : Caret, Extend);
  case Qt::Key_Down:
    return MoveCaret(Moves ? Caret + 1 : Caret, Extend);
  case Qt::Key_PageUp:
    return MoveCaret(Caret - Page, Extend);
  case Qt::Key_PageDown:
    return MoveCaret(Caret + Page, Extend);
  case Qt::Key_Home:
    H->setValue(0);
    return MoveCaret(0, Extend);
  case Qt::Key_End:
    return MoveCaret(static_cast<std::ptrdiff_t>(FLines.Count()) - 1, Extend);
  case Qt::Key_Left:
    return H->triggerAction(QAbstractSlider::SliderSingleStepSub);
  case Qt::Key_Right:
    return H->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  default:
    QAbstractScrollArea::keyPressEvent(Event);
  }
}

void TRichEdit::MoveCaret(std::ptrdiff_t Line, bool Extend) {
  const auto Count = static_cast<std::ptrdiff_t>(FLines.Count());
  if (Count == 0)
    return;
  Line = std::clamp(Line, std::ptrdiff_t{0}, Count - 1);
  Select(Extend && FSelAnchor >= 0 ? FSelAnchor : Line, Line);
  QScrollBar* V = verticalScrollBar();
  const auto Rows = static_cast<std::ptrdiff_t>(RowsInSight());
  if (Line < V->value())
    V->setValue(static_cast<int>(std::min<std::ptrdiff_t>(Line, INT_MAX)));
  else if (Line >= V->value() + Rows)
    V->setValue(static_cast<int>(std::min<std::ptrdiff_t>(Line - Rows + 1, INT_MAX)));
}

void TRichEdit::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu Menu(this);
  QAction* Copy = Menu.addAction(tr("&Copy"), this, &TRichEdit::CopyToClipboard);
  // The shortcuts show the keys that keyPressEvent answers itself.
  Copy->setShortcut(QKeySequence::Copy);
  Copy->setEnabled(FSelAnchor >= 0);
  QAction* All = Menu.addAction(tr("Select &All"), this, &TRichEdit::SelectAll);
  All->setShortcut(QKeySequence::SelectAll);
  All->setEnabled(FLines.Count() > 0);
  Menu.exec(Event->globalPos());
}

void TRichEdit::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  // The cached fonts, cell size and scroll ranges all derive from the font.
  if (Event->type() == QEvent::FontChange)
    UpdateMetrics();
}

void TRichEdit::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  // With FHideSelection set, gaining or losing the focus shows or hides the selection, hence the
  // repaint here and in focusOutEvent.
  viewport()->update();
}

void TRichEdit::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  viewport()->update();
}

} // namespace tintwise
