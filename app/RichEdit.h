// RichEdit.h: the listing view. A read-only view of coloured lines that paints only the
// lines in sight, so that it holds a million lines as easily as ten. Lines are bytes as
// the document had them, decoded only for display, by the listing's display rules in the
// encoding chosen, and never read as markup. The listing's colours were chosen for a white
// page, so the page is white whatever the desktop theme; the frame and the scroll bars
// follow the theme.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <tint/Listing.h>

#include "LineStore.h"
#include "TextFinder.h"

namespace tintwise {

class TRichEdit : public QAbstractScrollArea {
  Q_OBJECT

public:
  // A line's colour and font style.
  using TTextAttributes = TLineAttributes;

  explicit TRichEdit(QWidget* Parent = nullptr);

  void Clear();
  // Colour and style of the lines added next.
  void SetSelAttributes(const TTextAttributes& Attributes);
  // Appends Bytes as a new line at the end; a line break inside it starts a further line.
  void AddLine(std::string_view Bytes);
  // Appends the lines of Lines at the end, their attributes numbers into Looks, which may
  // number them otherwise than the view: Lines is renumbered for the view then.
  void AddLines(TLineStore::TRecords& Lines, std::span<const TTextAttributes> Looks);

  // True: scroll bars only while needed; false: always shown, disabled while not needed.
  bool HideScrollBars() const noexcept { return FHideScrollBars; }
  void SetHideScrollBars(bool Value);
  // True: the selection is not shown while the view is not focused.
  bool HideSelection() const noexcept { return FHideSelection; }
  void SetHideSelection(bool Value);

  // How line bytes become characters. Lines are kept as bytes, so a change shows at once.
  tint::TDisplayEncoding Encoding() const noexcept { return FEncoding; }
  void SetEncoding(tint::TDisplayEncoding Value);

  // Display lines, as the view shows them.
  std::size_t LineCount() const noexcept { return FLines.Count(); }
  // A line's display text, tabs kept: what a copy gives.
  QString LineText(std::size_t Index) const;
  TTextAttributes LineAttributes(std::size_t Index) const;
  // The selected lines as text, one per line; empty without a selection.
  QString SelectedText() const;
  void SelectAll();
  // Puts the selected lines on the clipboard. A selection of more than CopyLimit() bytes of
  // lines is refused with an error, so that a copy never holds the window for long.
  void CopyToClipboard() const;
  // About a million typical lines, copied in well under a second.
  static constexpr std::size_t DefaultCopyLimit = 32u << 20;
  std::size_t CopyLimit() const noexcept { return FCopyLimit; }
  void SetCopyLimit(std::size_t Bytes) noexcept { FCopyLimit = Bytes; }
  // The line the selection was last extended to (the one clicked), or -1 without a selection.
  std::ptrdiff_t Caret() const noexcept { return FSelCaret; }
  const TLineStore& Lines() const noexcept { return FLines; }

  // Finds Text (UTF-8, ASCII letters in either case) in the lines as shown: after the match
  // shown, or when that is out of sight, from the first line in sight (backward: before it,
  // or from the last line in sight); round past the end once. Shows the match found and
  // scrolls to it; without one the match shown is cleared.
  std::optional<TTextMatch> Find(std::string_view Text, bool Backward);
  const std::optional<TTextMatch>& Match() const noexcept { return FMatch; }
  // The cells of its line that the match shown covers, from the first to one past the last.
  std::pair<std::size_t, std::size_t> MatchColumns() const noexcept {
    return {FMatchColumn, FMatchEndColumn};
  }
  void ClearMatch();

  // A piece of a line as painted: its text and the cell it starts at. Runs of ASCII are
  // painted whole; any other character is painted by itself at its own cell, with the marks
  // that combine with it, so that a font whose glyph is not as wide as the character's cells
  // moves nothing after it.
  struct TShownRun {
    std::size_t Column;
    QString Text;
  };
  // The part of a line from cell FirstColumn on that fits in Columns cells, as painted (tabs
  // laid out as spaces), in runs from left to right.
  std::vector<TShownRun> ShownRuns(std::string_view Bytes, std::size_t FirstColumn,
                                   std::size_t Columns) const;
  // The same as one text; StartColumn is the cell where it starts, left of FirstColumn when a
  // tab or wide character straddles it.
  QString DisplayText(std::string_view Bytes, std::size_t FirstColumn, std::size_t Columns,
                      std::size_t& StartColumn) const;
  // The colours of a selected line on the white page: the theme's, unless its highlight would
  // hardly show on white.
  QColor SelectionColor() const;
  QColor SelectedTextColor() const;

Q_SIGNALS:
  // The selection moved to another caret line, or went.
  void CaretMoved();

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
  // The palette entry of Attributes, added if new.
  std::uint8_t PaletteIndex(const TTextAttributes& Attributes);
  // Has Flush run once the lines just added are all in.
  void FlushLater();
  // Brings the scroll ranges up to the lines held and repaints; runs once after a batch of
  // additions, from the event loop, so adding a line never touches the widget.
  void Flush();
  void UpdateMetrics();
  std::ptrdiff_t LineAt(int Y) const;
  std::size_t RowsInSight() const;
  // Scrolls so that the match is in sight.
  void ScrollToMatch();
  // Selects the lines from Anchor to Caret (-1 both: none) and tells when the caret moved.
  void Select(std::ptrdiff_t Anchor, std::ptrdiff_t Caret);
  // Moves the caret to Line (kept within the lines), selecting it alone or, with Extend,
  // from the anchor on; scrolls it into sight.
  void MoveCaret(std::ptrdiff_t Line, bool Extend);

  TLineStore FLines;
  tint::TDisplayEncoding FEncoding = tint::TDisplayEncoding::Auto;
  std::optional<TTextMatch> FMatch;
  std::size_t FMatchColumn = 0; // the cells the match takes in its line
  std::size_t FMatchEndColumn = 0;
  std::vector<TTextAttributes> FPalette;
  std::uint8_t FCurrentAttr = 0;
  std::array<QFont, 3> FFonts; // by tint::TFontStyle
  int FLineHeight = 1;
  int FAscent = 0;
  double FCellWidth = 1;
  bool FFlushPending = false;
  QElapsedTimer FLastFlush;
  bool FHideScrollBars = false;
  bool FHideSelection = true;
  std::ptrdiff_t FSelAnchor = -1; // selected lines run from anchor to caret, both included
  std::ptrdiff_t FSelCaret = -1;
  std::size_t FCopyLimit = DefaultCopyLimit;
};

} // namespace tintwise
