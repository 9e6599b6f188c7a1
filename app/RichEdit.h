// RichEdit.h: the listing view. A read-only view of coloured lines that paints only the
// lines in sight, so that it holds a million lines as easily as ten. Lines are bytes as
// the document had them, decoded only for display and never read as markup.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <tint/Listing.h>

#include "LineStore.h"

namespace tintwise {

class TRichEdit : public QAbstractScrollArea {
  Q_OBJECT

public:
  // A line's colour and font style.
  struct TTextAttributes {
    tint::TRgb Color;
    tint::TFontStyle Style = tint::TFontStyle::None;
    friend bool operator==(const TTextAttributes&, const TTextAttributes&) = default;
  };

  explicit TRichEdit(QWidget* Parent = nullptr);

  void Clear();
  // Colour and style of the lines added next.
  void SetSelAttributes(const TTextAttributes& Attributes);
  // Appends Bytes as a new line at the end; a line break inside it starts a further line.
  void AddLine(std::string_view Bytes);

  // True: scroll bars only while needed; false: always shown, disabled while not needed.
  bool HideScrollBars() const noexcept { return FHideScrollBars; }
  void SetHideScrollBars(bool Value);
  // True: the selection is not shown while the view is not focused.
  bool HideSelection() const noexcept { return FHideSelection; }
  void SetHideSelection(bool Value);

  // Display lines, as the view shows them.
  std::size_t LineCount() const noexcept { return FLines.Count(); }
  QString LineText(std::size_t Index) const;
  TTextAttributes LineAttributes(std::size_t Index) const;
  // The selected lines as text, one per line; empty without a selection.
  QString SelectedText() const;
  void SelectAll();
  void CopyToClipboard() const;
  const TLineStore& Lines() const noexcept { return FLines; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;

private:
  // Brings the scroll ranges up to the lines held and repaints; runs once after a batch of
  // additions, from the event loop, so adding a line never touches the widget.
  void Flush();
  void UpdateMetrics();
  std::ptrdiff_t LineAt(int Y) const;
  // The part of a line from cell FirstColumn on that fits in Columns cells, as painted.
  QString DisplayText(std::string_view Bytes, std::size_t FirstColumn, std::size_t Columns,
                      std::size_t& StartColumn) const;

  TLineStore FLines;
  std::vector<TTextAttributes> FPalette;
  std::uint8_t FCurrentAttr = 0;
  std::array<QFont, 3> FFonts; // by tint::TFontStyle
  int FLineHeight = 1;
  int FAscent = 0;
  double FCellWidth = 1;
  bool FFlushPending = false;
  bool FHideScrollBars = false;
  bool FHideSelection = true;
  std::ptrdiff_t FSelAnchor = -1; // selected lines run from anchor to caret, both included
  std::ptrdiff_t FSelCaret = -1;
};

} // namespace tintwise
