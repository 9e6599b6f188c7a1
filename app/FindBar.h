// FindBar.h: the bar under the listing for finding text in it. It only takes the text and
// the wishes (next, previous, close); the form does the finding.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include "Controls.h"

namespace tintwise {

class TFindBar : public QWidget {
  Q_OBJECT

public:
  explicit TFindBar(QWidget* Parent = nullptr);

  QString Text() const { return edt_Find->text(); }
  void SetText(const QString& Value) { edt_Find->setText(Value); }
  // Shows the bar with the text selected, ready to be typed over.
  void Open();
  // What the last search found, "" for nothing to say.
  void SetResult(const QString& Value) { lbl_Result->setText(Value); }
  QString Result() const { return lbl_Result->text(); }

  // Enter or the Next button; Shift+Enter or the Previous button; the close button. Esc
  // goes on to the window, which may have a run to stop first.
  TNotifyEvent OnFindNext;
  TNotifyEvent OnFindPrevious;
  TNotifyEvent OnClose;

  QLineEdit* edt_Find;
  QToolButton* btn_FindPrevious;
  QToolButton* btn_FindNext;
  QLabel* lbl_Result;
  QToolButton* btn_Close;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

} // namespace tintwise
