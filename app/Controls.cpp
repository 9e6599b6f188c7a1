/*
 * Carries Qt signals to the form's handlers and keeps their exceptions out of Qt. A click or
 * choice goes through the global Application to Dispatch, and whatever the handler throws ends in
 * HandleException, as do errors that notify catches from other events. The widgets use Application
 * without a test, so a TApplication must exist whenever a handler can fire. The file dialog stands
 * apart: one executor, shared by the whole program, can take its place.
 */
#include "Controls.h"

#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>

#include <new>
#include <stdexcept>
#include <utility>

// Outside any namespace, as the resource's functions are.
static void InitIconResource() {
  Q_INIT_RESOURCE(tintwise_icon);
}

namespace tintwise {

TApplication* Application = nullptr;

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
  Application = this;
}

TApplication::~TApplication() {
  // Deletes a form that Run never got to destroy; after Run the pointer is null. Widgets must go
  // before the QApplication base does, and Application is still set for anything the form's
  // destructor dispatches.
  delete FMainForm;
  Application = nullptr;
}

void TApplication::Initialize() {
  // Registered first, since the window icon below is loaded from this resource.
  InitIconResource();
  setApplicationName(QStringLiteral("tintwise"));
  setOrganizationName(QStringLiteral("qzhtml"));
  // The desktop entry the system installs (tintwise.desktop), which names the icon too; the
  // icon itself for window systems that take it from the window.
  setDesktopFileName(QStringLiteral("tintwise"));
  setWindowIcon(QIcon(QStringLiteral(":/tintwise.svg")));
}

int TApplication::Run() {
  if (FMainForm)
    FMainForm->show();
  const int Result = exec();
  delete FMainForm;
  // Cleared so that the destructor doesn't delete the form again. The pointer CreateForm gave its
  // caller dangles from here on.
  FMainForm = nullptr;
  return Result;
}

void TApplication::Dispatch(const TNotifyEvent& Event) noexcept {
  try {
    if (Event)
      Event();
  } catch (...) {
    HandleException();
  }
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException();
    // Tells Qt that the event was not handled.
    return false;
  }
}

QString TApplication::ExceptionMessage() {
  try {
    // Rethrows the exception being handled to sort it by type, so this may be called only inside a
    // catch block: with no exception in flight, a bare throw ends the program. bad_alloc is caught
    // before its base, std::exception.
    throw;
  } catch (const std::bad_alloc&) {
    return tr("Out of memory.");
  } catch (const std::exception& E) {
    return QString::fromLocal8Bit(E.what());
  } catch (...) {
    return tr("Unknown error.");
  }
}

void TApplication::HandleException() noexcept {
  try {
    const QString Message = ExceptionMessage();
    if (OnException)
      OnException(Message);
    else
      QMessageBox::critical(activeWindow() ? activeWindow() : FMainForm, Title(), Message);
  } catch (...) {
    // Reporting failed too (out of memory): there is nothing left to show it with.
  }
}

std::string ErrorText(const QString& Message) {
  return Message.toLocal8Bit().toStdString();
}

TForm::TForm(QWidget* Parent) : QWidget(Parent) {}

TPanel::TPanel(QWidget* Parent) : QFrame(Parent) {
  setFrameShape(QFrame::NoFrame);
}

TLabel::TLabel(QWidget* Parent) : QLabel(Parent) {
  // QLabel would otherwise guess the format, and a caption containing something like <b> could
  // show as rich text.
  setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& Value) {
  setText(Value);
}

TElidedLabel::TElidedLabel(QWidget* Parent) : TLabel(Parent) {
  // Ignored makes the layout disregard the width the text would ask for.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString TElidedLabel::ShownText() const {
  // The whole text at a width of its own rounded advance: eliding measures in fractions and
  // would cut a text that the label was sized for.
  const int Width = contentsRect().width();
  if (fontMetrics().horizontalAdvance(text()) <= Width)
    return text();
  return fontMetrics().elidedText(text(), Qt::ElideRight, Width);
}

QSize TElidedLabel::minimumSizeHint() const {
  // Room for an ellipsis at least, so that a cut text still shows it was cut.
  return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")),
          TLabel::minimumSizeHint().height()};
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  // Draws in place of QLabel, which would paint the whole text; text() itself stays uncut.
  // visualAlignment swaps left and right in a right-to-left layout.
  style()->drawItemText(
      &Painter, contentsRect(),
      static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()).toInt()), palette(),
      isEnabled(), ShownText(), foregroundRole());
}

TButton::TButton(QWidget* Parent) : QPushButton(Parent) {
  // OnClick is read at the click, so it can be set or changed after construction; an empty one
  // does nothing.
  connect(this, &QPushButton::clicked, this, [this] { Application->Dispatch(OnClick); });
}

TCheckBox::TCheckBox(QWidget* Parent) : QCheckBox(Parent) {
  // clicked, not toggled: toggled would also fire when SetChecked changes the tick.
  connect(this, &QCheckBox::clicked, this, [this] { Application->Dispatch(OnClick); });
}

TComboBox::TComboBox(QWidget* Parent) : QComboBox(Parent) {
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    // Only SetItemIndex raises this flag. Changes made through QComboBox's own methods, such as
    // setCurrentIndex or clear, still fire OnChange.
    if (!FSetting)
      Application->Dispatch(OnChange);
  });
}

void TComboBox::SetItemIndex(int Value) {
  // Qt emits the signal inside setCurrentIndex, so the flag need only be up during that call.
  FSetting = true;
  setCurrentIndex(Value);
  FSetting = false;
}

namespace {
TOpenDialog::TExecutor& Executor() {
  static TOpenDialog::TExecutor E;
  return E;
}
} // namespace

TOpenDialog::TExecutor TOpenDialog::SetExecutor(TExecutor E) {
  return std::exchange(Executor(), std::move(E));
}

QStringList TOpenDialog::NameFilters() const {
  QStringList Result;
  const QStringList Parts = Filter.split(QLatin1Char('|'));
  // "Text|*.TXT;*.c" becomes "Text (*.TXT *.txt *.c)". A last description without patterns is
  // dropped, and an empty filter gives an empty list.
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    QStringList Patterns;
    for (const QString& P : Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      Patterns << P;
      if (P.toLower() != P)
        Patterns << P.toLower();
    }
    Result << Parts[I] + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return Result;
}

bool TOpenDialog::Execute() {
  if (Executor())
    return Executor()(*this);
  QFileDialog Dialog(FOwner, Title);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
  Dialog.setNameFilters(NameFilters());
  if (!InitialDir.isEmpty())
    Dialog.setDirectory(InitialDir);
  // FileName is input too: a name left from before is preselected, and a cancelled dialog leaves
  // it as it was.
  if (!FileName.isEmpty())
    Dialog.selectFile(FileName);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
    return false;
  FileName = Dialog.selectedFiles().constFirst();
  return true;
}

} // namespace tintwise
