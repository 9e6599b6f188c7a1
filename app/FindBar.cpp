/*
 * Builds the find bar and turns its buttons and keys into three events, each run through
 * Application->Dispatch. Enter in the text field is caught by an event filter and ends in the same
 * handlers as the buttons. The bar keeps no search state of its own beyond what its widgets show.
 */
#include "FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace tintwise {

TFindBar::TFindBar(QWidget* Parent) : QWidget(Parent) {
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(5, 3, 5, 3);
  auto* Caption = new QLabel(tr("&Find:"), this);
  Caption->setObjectName(QStringLiteral("lbl_Find"));
  edt_Find = new QLineEdit(this);
  edt_Find->setObjectName(QStringLiteral("edt_Find"));
  edt_Find->setClearButtonEnabled(true);
  edt_Find->setToolTip(tr("Text to find in the listing as shown; letters A to Z in either case"));
  // Lets the label's Alt+F mnemonic move the focus to the field.
  Caption->setBuddy(edt_Find);
  btn_FindPrevious = new QToolButton(this);
  btn_FindPrevious->setObjectName(QStringLiteral("btn_FindPrevious"));
  btn_FindPrevious->setText(tr("Pre&vious"));
  btn_FindPrevious->setToolTip(tr("Find the previous match (Shift+F3)"));
  btn_FindNext = new QToolButton(this);
  btn_FindNext->setObjectName(QStringLiteral("btn_FindNext"));
  btn_FindNext->setText(tr("&Next"));
  btn_FindNext->setToolTip(tr("Find the next match (F3)"));
  lbl_Result = new QLabel(this);
  lbl_Result->setObjectName(QStringLiteral("lbl_Result"));
  btn_Close = new QToolButton(this);
  btn_Close->setObjectName(QStringLiteral("btn_Close"));
  //: The close button's face, a multiplication sign.
  btn_Close->setText(tr("\u00d7"));
  btn_Close->setToolTip(tr("Close the find bar (Esc)"));
  btn_Close->setAutoRaise(true);
  Layout->addWidget(Caption);
  // The field and the result label, both with stretch 1, share the spare width; the buttons keep
  // their own.
  Layout->addWidget(edt_Find, 1);
  Layout->addWidget(btn_FindPrevious);
  Layout->addWidget(btn_FindNext);
  Layout->addWidget(lbl_Result, 1);
  Layout->addWidget(btn_Close);
  // Giving the bar focus puts the cursor in the field.
  setFocusProxy(edt_Find);
  edt_Find->installEventFilter(this);
  connect(btn_FindNext, &QToolButton::clicked, this, [this] { Application->Dispatch(OnFindNext); });
  connect(btn_FindPrevious, &QToolButton::clicked, this,
          [this] { Application->Dispatch(OnFindPrevious); });
  connect(btn_Close, &QToolButton::clicked, this, [this] { Application->Dispatch(OnClose); });
}

void TFindBar::Open() {
  // Shown first, since a hidden field cannot take the keyboard focus yet.
  show();
  edt_Find->setFocus(Qt::ShortcutFocusReason);
  edt_Find->selectAll();
}

bool TFindBar::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == edt_Find && Event->type() == QEvent::KeyPress) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    switch (Key->key()) {
    case Qt::Key_Return:
    // Key_Enter is the keypad's key, Key_Return the main one.
    case Qt::Key_Enter:
      Application->Dispatch((Key->modifiers() & Qt::ShiftModifier) ? OnFindPrevious : OnFindNext);
      // Stops the key here, so neither the field nor the window acts on it as well.
      return true;
    default:
      break;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

} // namespace tintwise
