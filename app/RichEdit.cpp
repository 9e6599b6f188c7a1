#include "RichEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tintwise {

namespace {

constexpr int Margin = 3;
constexpr std::size_t TabWidth = 8;

void AppendUcs4(QString& Out, char32_t C) {
  if (C < 0x10000) {
    Out.append(QChar(static_cast<char16_t>(C)));
  } else {
    Out.append(QChar(QChar::highSurrogate(C)));
    Out.append(QChar(QChar::lowSurrogate(C)));
  }
}

} // namespace

TRichEdit::TRichEdit(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetHideScrollBars(false);
  viewport()->setAutoFillBackground(false);
  FPalette.push_back({});
  UpdateMetrics();
}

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

void TRichEdit::Clear() {
  FLines.Clear();
  FSelAnchor = FSelCaret = -1;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  Flush();
}

void TRichEdit::SetSelAttributes(const TTextAttributes& Attributes) {
  const auto It = std::find(FPalette.begin(), FPalette.end(), Attributes);
  if (It != FPalette.end()) {
    FCurrentAttr = static_cast<std::uint8_t>(It - FPalette.begin());
    return;
  }
  if (FPalette.size() > UINT8_MAX)
    throw std::length_error("Too many text attributes in the view.");
  FPalette.push_back(Attributes);
  FCurrentAttr = static_cast<std::uint8_t>(FPalette.size() - 1);
}

void TRichEdit::AddLine(std::string_view Bytes) {
  FLines.Add(Bytes, FCurrentAttr);
  if (!FFlushPending) {
    FFlushPending = true;
    QMetaObject::invokeMethod(
        this, [this] { Flush(); }, Qt::QueuedConnection);
  }
}

void TRichEdit::SetHideScrollBars(bool Value) {
  FHideScrollBars = Value;
  setVerticalScrollBarPolicy(Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
  Flush();
}

void TRichEdit::SetHideSelection(bool Value) {
  FHideSelection = Value;
  viewport()->update();
}

void TRichEdit::Flush() {
  FFlushPending = false;
  const int Rows = std::max(1, viewport()->height() / FLineHeight);
  const auto Count = static_cast<qint64>(FLines.Count());
  QScrollBar* V = verticalScrollBar();
  V->setRange(0, static_cast<int>(std::clamp<qint64>(Count - Rows, 0, INT_MAX)));
  V->setPageStep(Rows);
  V->setSingleStep(1);
  V->setEnabled(V->maximum() > 0);
  const double Width = static_cast<double>(FLines.MaxColumns()) * FCellWidth + 2 * Margin;
  QScrollBar* H = horizontalScrollBar();
  H->setRange(0, static_cast<int>(std::clamp<double>(Width - viewport()->width(), 0, INT_MAX)));
  H->setPageStep(viewport()->width());
  H->setSingleStep(static_cast<int>(std::ceil(FCellWidth)));
  viewport()->update();
}

QString TRichEdit::LineText(std::size_t Index) const {
  std::string Utf8;
  tint::AppendDecoded(Utf8, FLines.Line(Index).Text, tint::TEncoding::Auto);
  return QString::fromStdString(Utf8);
}

TRichEdit::TTextAttributes TRichEdit::LineAttributes(std::size_t Index) const {
  return FPalette[FLines.Line(Index).Attr];
}

QString TRichEdit::SelectedText() const {
  if (FSelAnchor < 0 || FLines.Count() == 0)
    return {};
  const auto Last = static_cast<std::ptrdiff_t>(FLines.Count()) - 1;
  const std::ptrdiff_t From = std::clamp(std::min(FSelAnchor, FSelCaret), std::ptrdiff_t{0}, Last);
  const std::ptrdiff_t To = std::clamp(std::max(FSelAnchor, FSelCaret), std::ptrdiff_t{0}, Last);
  QString Text;
  for (std::ptrdiff_t I = From; I <= To; ++I) {
    Text += LineText(static_cast<std::size_t>(I));
    Text += QLatin1Char('\n');
  }
  return Text;
}

void TRichEdit::SelectAll() {
  if (FLines.Count() == 0)
    return;
  FSelAnchor = 0;
  FSelCaret = static_cast<std::ptrdiff_t>(FLines.Count()) - 1;
  viewport()->update();
}

void TRichEdit::CopyToClipboard() const {
  const QString Text = SelectedText();
  if (!Text.isEmpty())
    QGuiApplication::clipboard()->setText(Text);
}

QString TRichEdit::DisplayText(std::string_view Bytes, std::size_t FirstColumn, std::size_t Columns,
                               std::size_t& StartColumn) const {
  QString Out;
  std::size_t Column = 0;
  std::size_t Pos = 0;
  bool Started = false;
  while (Pos < Bytes.size() && Column < FirstColumn + Columns) {
    const char32_t C = tint::DecodeNext(Bytes, Pos, tint::TEncoding::Auto);
    const std::size_t Cells = C == U'\t' ? TabWidth - Column % TabWidth : 1;
    if (Column + Cells > FirstColumn) {
      if (!Started) {
        Started = true;
        StartColumn = Column;
      }
      if (C == U'\t')
        Out.append(QString(static_cast<qsizetype>(Cells), QLatin1Char(' ')));
      else if (C < 0x20)
        AppendUcs4(Out, 0x2400 + C); // control pictures: visible, never acted on
      else if (C == 0x7F)
        AppendUcs4(Out, 0x2421);
      else
        AppendUcs4(Out, C);
    }
    Column += Cells;
  }
  if (!Started)
    StartColumn = Column;
  return Out;
}

void TRichEdit::paintEvent(QPaintEvent*) {
  QPainter P(viewport());
  const QPalette& Pal = palette();
  P.fillRect(viewport()->rect(), Pal.brush(QPalette::Base));
  const auto Count = static_cast<std::ptrdiff_t>(FLines.Count());
  const std::ptrdiff_t First = verticalScrollBar()->value();
  const std::ptrdiff_t Rows = viewport()->height() / FLineHeight + 1;
  const int XOffset = horizontalScrollBar()->value();
  const auto FirstColumn = static_cast<std::size_t>(std::max(0, XOffset - Margin) / FCellWidth);
  const auto Columns = static_cast<std::size_t>(viewport()->width() / FCellWidth) + 2;
  const bool ShowSelection = FSelAnchor >= 0 && (!FHideSelection || hasFocus());
  const std::ptrdiff_t SelFrom = std::min(FSelAnchor, FSelCaret);
  const std::ptrdiff_t SelTo = std::max(FSelAnchor, FSelCaret);
  for (std::ptrdiff_t I = First; I < Count && I < First + Rows; ++I) {
    const int Y = static_cast<int>(I - First) * FLineHeight;
    const TLineStore::TLine Line = FLines.Line(static_cast<std::size_t>(I));
    const TTextAttributes& A = FPalette[Line.Attr];
    const bool Selected = ShowSelection && I >= SelFrom && I <= SelTo;
    if (Selected) {
      P.fillRect(QRect(0, Y, viewport()->width(), FLineHeight), Pal.brush(QPalette::Highlight));
      P.setPen(Pal.color(QPalette::HighlightedText));
    } else {
      P.setPen(QColor(A.Color.R, A.Color.G, A.Color.B));
    }
    P.setFont(FFonts[static_cast<std::size_t>(A.Style)]);
    std::size_t StartColumn = 0;
    const QString Text = DisplayText(Line.Text, FirstColumn, Columns, StartColumn);
    const double X = Margin + static_cast<double>(StartColumn) * FCellWidth - XOffset;
    P.drawText(QPointF(X, Y + FAscent), Text);
  }
}

void TRichEdit::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Flush();
}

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
  if (!(Event->modifiers() & Qt::ShiftModifier) || FSelAnchor < 0)
    FSelAnchor = Line;
  FSelCaret = Line;
  viewport()->update();
}

void TRichEdit::mouseMoveEvent(QMouseEvent* Event) {
  if (!(Event->buttons() & Qt::LeftButton) || FSelAnchor < 0)
    return;
  const int Y = static_cast<int>(Event->position().y());
  if (Y < 0)
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (Y > viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  const std::ptrdiff_t Line = LineAt(std::min(Y, viewport()->height() - 1));
  if (Line >= 0 && Line != FSelCaret) {
    FSelCaret = Line;
    viewport()->update();
  }
}

void TRichEdit::keyPressEvent(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Copy))
    return CopyToClipboard();
  if (Event->matches(QKeySequence::SelectAll))
    return SelectAll();
  QScrollBar* V = verticalScrollBar();
  QScrollBar* H = horizontalScrollBar();
  switch (Event->key()) {
  case Qt::Key_Up:
    return V->triggerAction(QAbstractSlider::SliderSingleStepSub);
  case Qt::Key_Down:
    return V->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  case Qt::Key_PageUp:
    return V->triggerAction(QAbstractSlider::SliderPageStepSub);
  case Qt::Key_PageDown:
    return V->triggerAction(QAbstractSlider::SliderPageStepAdd);
  case Qt::Key_Left:
    return H->triggerAction(QAbstractSlider::SliderSingleStepSub);
  case Qt::Key_Right:
    return H->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  case Qt::Key_Home:
    if (Event->modifiers() & Qt::ControlModifier)
      V->setValue(0);
    return H->setValue(0);
  case Qt::Key_End:
    if (Event->modifiers() & Qt::ControlModifier)
      return V->setValue(V->maximum());
    return H->setValue(H->maximum());
  default:
    QAbstractScrollArea::keyPressEvent(Event);
  }
}

void TRichEdit::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu Menu(this);
  QAction* Copy = Menu.addAction(tr("&Copy"), this, &TRichEdit::CopyToClipboard);
  Copy->setShortcut(QKeySequence::Copy);
  Copy->setEnabled(FSelAnchor >= 0);
  QAction* All = Menu.addAction(tr("Select &All"), this, &TRichEdit::SelectAll);
  All->setShortcut(QKeySequence::SelectAll);
  All->setEnabled(FLines.Count() > 0);
  Menu.exec(Event->globalPos());
}

void TRichEdit::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange)
    UpdateMetrics();
}

void TRichEdit::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  viewport()->update();
}

void TRichEdit::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  viewport()->update();
}

} // namespace tintwise
