// Unit1.h: the main window. The user picks an HTML file and ticks the kinds of element to
// report; the window lists every reported element of the file as a coloured line.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <qzhtml/qzHtmlParser.h>
#include <tint/Listing.h>

#include "Controls.h"
#include "FileStream.h"
#include "RichEdit.h"
#include "ui_Unit1.h"

namespace tintwise {

// The components from the stored description (Unit1.ui) are the public fields of
// Ui::FormMain: RichEdit, Panel1, btn_Select, GroupBox1, chk_ASPs .. chk_DTDs, btn_Report,
// lbl_FileName, and prg_Run, the progress of a run.
class TFormMain : public TForm, public Ui::FormMain {
  Q_OBJECT

public:
  explicit TFormMain(QWidget* Parent = nullptr);
  ~TFormMain() override;

  qzhtml::THtmlReporter* HtmlReporter = nullptr;

  // Opens FileName and reports it, as if it had been chosen in the dialog.
  void OpenFile(const QString& FileName);
  // Whether a report run is under way.
  bool Running() const noexcept { return FRunning; }
  // How long a run may go without letting the window repaint and take input; tests set 0.
  void SetYieldInterval(int Milliseconds) noexcept { FYieldInterval = Milliseconds; }

  void FormCreate();
  void FormDestroy();
  void chk_ASPsClick();
  void chk_CommentsClick();
  void chk_DTDsClick();
  void chk_ScriptsClick();
  void chk_SSIsClick();
  void chk_StylesClick();
  void chk_TagsClick();
  void chk_TextClick();
  void btn_SelectClick();
  void btn_ReportClick();
  std::span<const std::uint8_t> HtmlReporterReadBlock();

protected:
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  class TRunState;

  void AddColoredLine(std::string_view Text, tint::TRgb Color, tint::TFontStyle Style);
  // Lets the window repaint and take input in the middle of a run.
  void KeepResponsive();

  std::unique_ptr<TFileStream> FFileStream;
  tint::TElementLines FElementLines;
  std::string FLine; // the framed line being added, reused
  bool FRunning = false;
  bool FAbortRun = false; // set to end a run early: the window is closing or Esc
  bool FCloseAfterRun = false;
  bool FControlsLocked = false; // the run has let the window take input at least once
  QPointer<QWidget> FFocusBeforeRun;
  QElapsedTimer FYieldClock;
  int FYieldInterval = 50;
};

// The one main window, created at program start.
extern TFormMain* FormMain;

} // namespace tintwise
