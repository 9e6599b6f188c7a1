// Controls.h: the small window-system layer the main form is written against, over Qt
// Widgets: the application, the form, and the controls and dialog the form uses, each
// with just the operations the form needs. Events are bound methods, run through the
// application, which reports any error they raise instead of letting it reach Qt.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <string>

#include <qzhtml/qzBoundMethod.h>
#include <qzhtml/qzComponent.h>

namespace tintwise {

using TNotifyEvent = qzhtml::THandler;

class TApplication : public QApplication {
  Q_OBJECT

public:
  TApplication(int& Argc, char** Argv);
  ~TApplication() override;

  // Names the program for its settings and the desktop, and sets its icon.
  void Initialize();
  // Creates the form; the first one created becomes the main form.
  template <class TForm>
  void CreateForm(TForm*& Reference) {
    Reference = new TForm();
    if (!FMainForm)
      FMainForm = Reference;
  }
  QWidget* MainForm() const noexcept { return FMainForm; }
  // Shows the main form and runs the event loop until it closes; then destroys the form.
  int Run();

  // The program's title, which message boxes carry. Not Qt's application display name:
  // the platform appends that to every window's title, dialogs' too, and the main form
  // puts it into its caption itself.
  QString Title() const { return FTitle.isEmpty() ? applicationName() : FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }

  // Runs an event handler; whatever it throws goes to HandleException.
  void Dispatch(const TNotifyEvent& Event) noexcept;
  // Reports the error being handled: through OnException if set, else in a message box.
  void HandleException() noexcept;
  // Message of the error being handled.
  static QString ExceptionMessage();

  // Replaces the message box, as tests do.
  std::function<void(const QString& Message)> OnException;

protected:
  // The last guard: an error out of any event handler (painting, say, out of memory) is
  // reported like a handler's and goes no further into Qt.
  bool notify(QObject* Receiver, QEvent* Event) override;

private:
  QWidget* FMainForm = nullptr;
  QString FTitle;
};

// Message as the text of an exception the window throws: in the local 8-bit encoding, as
// TApplication::ExceptionMessage reads it back.
std::string ErrorText(const QString& Message);

// The one application object, set while a TApplication exists.
extern TApplication* Application;

// A form is a top-level window and the owner of the non-visual components placed on it.
class TForm : public QWidget, public qzhtml::TComponent {
  Q_OBJECT

public:
  explicit TForm(QWidget* Parent = nullptr);
  QString Caption() const { return windowTitle(); }
};

class TPanel : public QFrame {
  Q_OBJECT

public:
  explicit TPanel(QWidget* Parent = nullptr);
};

class TLabel : public QLabel {
  Q_OBJECT

public:
  explicit TLabel(QWidget* Parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& Value);
};

// A label of one line whose text, when wider than the label, is cut short with an ellipsis
// instead of widening the label: a layout can give it whatever room is left. Caption()
// stays the whole text.
class TElidedLabel : public TLabel {
  Q_OBJECT

public:
  explicit TElidedLabel(QWidget* Parent = nullptr);
  // The text as it is drawn at the label's width now.
  QString ShownText() const;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* Event) override;
};

class TButton : public QPushButton {
  Q_OBJECT

public:
  explicit TButton(QWidget* Parent = nullptr);
  TNotifyEvent OnClick;
};

class TGroupBox : public QGroupBox {
  Q_OBJECT

public:
  explicit TGroupBox(QWidget* Parent = nullptr) : QGroupBox(Parent) {}
};

class TCheckBox : public QCheckBox {
  Q_OBJECT

public:
  explicit TCheckBox(QWidget* Parent = nullptr);
  bool Checked() const { return isChecked(); }
  // Sets the tick without firing OnClick, which belongs to the user's clicks.
  void SetChecked(bool Value) { setChecked(Value); }
  TNotifyEvent OnClick;
};

class TComboBox : public QComboBox {
  Q_OBJECT

public:
  explicit TComboBox(QWidget* Parent = nullptr);
  int ItemIndex() const { return currentIndex(); }
  // Chooses an item without firing OnChange, which belongs to the user's choices.
  void SetItemIndex(int Value);
  TNotifyEvent OnChange;

private:
  bool FSetting = false;
};

class TOpenDialog {
public:
  enum TOption : unsigned {
    ofHideReadOnly = 1, // no read-only box (this platform's dialog never has one)
    ofFileMustExist = 2,
  };

  // A run of the dialog; returns whether a file was chosen, setting FileName. Tests put
  // their own in place of the window-system dialog.
  using TExecutor = std::function<bool(TOpenDialog&)>;

  explicit TOpenDialog(QWidget* Owner) : FOwner(Owner) {}

  // "Description|Patterns" pairs, separated by '|'; patterns separated by ';'.
  QString Filter;
  QString Title;
  // The folder the dialog shows first; empty: the platform's choice.
  QString InitialDir;
  unsigned Options = 0;
  // Full path of the chosen file.
  QString FileName;

  bool Execute();
  // Returns the previous executor; an empty one restores the real dialog.
  static TExecutor SetExecutor(TExecutor Executor);
  // The filter as Qt's dialog takes it, each pattern also in lower case, since file names
  // differ in case on this platform.
  QStringList NameFilters() const;

private:
  QWidget* FOwner;
};

} // namespace tintwise
