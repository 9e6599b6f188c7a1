// Unit1.h: the main window. The user picks an HTML file and ticks the kinds of element to
// report; the window lists every reported element of the file as a coloured line.
#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlParser.h>
#include <tint/Listing.h>

#include "Controls.h"
#include "FileStream.h"
#include "FindBar.h"
#include "PlaceStore.h"
#include "ReportRun.h"
#include "RichEdit.h"
#include "ui_Unit1.h"

namespace tintwise {

// The components from the stored description (Unit1.ui) are the public fields of
// Ui::FormMain: RichEdit, FindBar, Panel1, btn_Select, GroupBox1 with a check box for each
// report switch the window offers (chk_ASPs for ReportASPs, and so on), btn_Recent with the
// files opened last, btn_Report, lbl_FileName, cmb_Encoding, chk_Html5, the HTML5 reading of
// tags and references for the runs to come (outside GroupBox1, whose boxes are all report
// switches), prg_Run, the progress of a run,
// and StatusBar1. In the status bar lbl_Place, at the right, says where the element under
// the selected line stands in the file; lbl_Note, left of it, says when a listing is not the
// whole file, or why a file could not be opened. The note gets the room the place leaves and
// is cut short in it, so the two never overlap. The reporter's start-up
// values come from its own stored description, which the build writes (WriteDescription.cpp).
//
// A report run reads the file on a thread of its own (TReportRun) while the window lists
// the lines it hands over, so the window takes input all through a run; Esc stops it, and
// closing the window stops it first. What the user chooses beyond the description (the
// encoding, the HTML5 box, the window's size, the folder of the last file, the files opened last)
// is kept in QSettings. Report reads the file again from its name, so a file that an editor saved
// by renaming a new one over it is read anew.
class TFormMain : public TForm, public Ui::FormMain {
  Q_OBJECT

public:
  explicit TFormMain(QWidget* Parent = nullptr);
  ~TFormMain() override;

  qzhtml::THtmlReporter* HtmlReporter = nullptr;

  // Opens FileName and reports it, as if it had been chosen in the dialog.
  void OpenFile(const QString& FileName);
  // Whether a report run is under way.
  bool Running() const noexcept { return FRun != nullptr; }
  // Where the listed elements stand in the file.
  const TPlaceStore& Places() const noexcept { return FPlaces; }
  // Stops the run under way, as Esc does; the lines listed so far stay.
  void StopRun() noexcept;
  // How long a report click may hold the window for its run: a short run ends within it, as
  // one step, without the controls flickering; a longer one goes on while the window takes
  // input. Tests set 0 to see every run go on in the background.
  void SetHoldTime(std::chrono::milliseconds Value) noexcept { FHoldTime = Value; }
  // The files opened last, the latest first, as kept in the settings.
  QStringList RecentFiles() const;
  // Files the recent list keeps at most.
  static constexpr int MaxRecentFiles = 8;

  TElidedLabel* lbl_Note = nullptr;
  TLabel* lbl_Place = nullptr;

  void FormCreate();
  void FormDestroy();
  void btn_SelectClick();
  void btn_ReportClick();
  void cmb_EncodingChange();
  void chk_Html5Click();
  // The reporter's block source; called on the run's thread.
  std::span<const std::uint8_t> HtmlReporterReadBlock();
  // Ctrl+F; F3 and Enter in the find bar; Shift+F3 and Shift+Enter; the bar's close button.
  void FindBarOpen();
  void FindNextClick();
  void FindPreviousClick();
  void FindBarClose();

protected:
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  using TClock = TReportRun::TClock;

  // A check box of GroupBox1 and the report switch it shows and sets. The box of a switch
  // is named after its property: chk_ASPs for ReportASPs.
  struct TSwitchBox {
    TFormMain* Form;
    TCheckBox* Box;
    const qzhtml::TReportSwitchInfo* Switch;
    // The box's OnClick: writes its tick into its switch.
    void Click();
  };

  // Pairs each switch of the table with its box, if the description has one; every box
  // must have a switch.
  void FindSwitchBoxes();
  // Lists the lines the run has handed over, until Until; with Hold it waits for them
  // meanwhile. Ends the run when it is over, else comes back later by itself.
  void TakeRunLines(TClock::time_point Until, bool Hold);
  void TakeRunLinesLater();
  // After the run's last line, or with Failure, the error of the window's own side.
  void EndRun(std::exception_ptr Failure);
  // The controls that would start another run or change the reporter are disabled while a
  // run goes on in the background.
  void LockControls();
  void UnlockControls();
  // In a handler of an error while opening a file or running its first report: no file is
  // open, so no listing is shown either; the note says why.
  void ShowOpenError();
  // Note in lbl_Note, shown if not empty; its tool tip has it whole.
  void ShowNote(const QString& Note);
  // The caption with the name of the file open, if any.
  void ShowFileInCaption(const QString& Path);
  // Puts Path at the top of the recent files and rebuilds btn_Recent's menu.
  void AddRecentFile(const QString& Path);
  void UpdateRecentMenu();
  // The note on how the run just ended, or none.
  void ShowEndingNote(const TReportRun::TEnding& Ending);
  void Find(bool Backward);
  // Gives the view the encoding cmb_Encoding chooses, or UTF-8 for a listing made UTF-8.
  void ShowEncoding();
  // Shows in the status bar the line, column and byte offset of the element that the
  // caret line of the listing belongs to.
  void ShowCaretPlace();

  std::vector<TSwitchBox> FSwitchBoxes; // in the order of the switch table
  std::unique_ptr<TFileStream> FFileStream;
  std::unique_ptr<TReportRun> FRun;
  TReportRun::TBatch FBatch;      // the batch being listed
  TPlaceStore FPlaces;            // where the listed elements stand, in the order of the view
  bool FRunFromSelection = false; // the run's errors end in the label
  bool FControlsLocked = false;
  // The listing is UTF-8 (the HTML5 reading's references, a file the run decoded from
  // UTF-16 or another encoding): shown as UTF-8 whatever cmb_Encoding says, which is about
  // the file's own bytes.
  bool FListingUtf8 = false;
  QPointer<QWidget> FFocusBeforeRun;
  std::chrono::milliseconds FHoldTime{30};
  QString FCaption; // the description's caption, without a file's name
};

// The one main window, created at program start.
extern TFormMain* FormMain;

} // namespace tintwise
