#include "Unit1.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <stdexcept>

static void InitResources() {
  Q_INIT_RESOURCE(tintwise_description);
}

namespace tintwise {

TFormMain* FormMain = nullptr;

namespace {

using qzhtml::Bind;

std::string StoredDescription(const QString& Name) {
  QFile File(Name);
  if (!File.open(QIODevice::ReadOnly))
    throw std::runtime_error("Missing window description " + Name.toStdString());
  return File.readAll().toStdString();
}

} // namespace

// A run under way: while it lets the window take input, the controls that would start
// another run or change the reporter are disabled, and the progress bar shows.
class TFormMain::TRunState {
public:
  explicit TRunState(TFormMain& Form) : F(Form) {
    F.FRunning = true;
    F.FAbortRun = false;
    F.FControlsLocked = false;
    F.FYieldClock.start();
  }
  ~TRunState() {
    if (F.FControlsLocked) {
      F.prg_Run->hide();
      F.btn_Select->setEnabled(true);
      F.GroupBox1->setEnabled(true);
      F.btn_Report->setEnabled(true);
      if (F.FFocusBeforeRun)
        F.FFocusBeforeRun->setFocus();
      F.FControlsLocked = false;
    }
    F.FRunning = false;
    if (F.FCloseAfterRun)
      QMetaObject::invokeMethod(&F, &QWidget::close, Qt::QueuedConnection);
  }
  TRunState(const TRunState&) = delete;
  TRunState& operator=(const TRunState&) = delete;

private:
  TFormMain& F;
};

TFormMain::TFormMain(QWidget* Parent) : TForm(Parent) {
  InitResources();
  setupUi(this);
  SetName("FormMain");
  // The reporter comes with its own defaults; the stored values then go through its
  // published properties in their stored order, each write re-wiring at once.
  HtmlReporter = new qzhtml::THtmlReporter(this);
  HtmlReporter->SetName("HtmlReporter");
  HtmlReporter->OnReadBlock = Bind<&TFormMain::HtmlReporterReadBlock>(*this);
  qzhtml::LoadComponentDescription(*HtmlReporter, StoredDescription(":/Unit1.reporter"));

  chk_ASPs->OnClick = Bind<&TFormMain::chk_ASPsClick>(*this);
  chk_Comments->OnClick = Bind<&TFormMain::chk_CommentsClick>(*this);
  chk_DTDs->OnClick = Bind<&TFormMain::chk_DTDsClick>(*this);
  chk_Scripts->OnClick = Bind<&TFormMain::chk_ScriptsClick>(*this);
  chk_SSIs->OnClick = Bind<&TFormMain::chk_SSIsClick>(*this);
  chk_Styles->OnClick = Bind<&TFormMain::chk_StylesClick>(*this);
  chk_Tags->OnClick = Bind<&TFormMain::chk_TagsClick>(*this);
  chk_Text->OnClick = Bind<&TFormMain::chk_TextClick>(*this);
  btn_Select->OnClick = Bind<&TFormMain::btn_SelectClick>(*this);
  btn_Report->OnClick = Bind<&TFormMain::btn_ReportClick>(*this);
  FormCreate();
}

TFormMain::~TFormMain() {
  FormDestroy();
}

void TFormMain::FormCreate() {
  if (Application)
    Application->SetTitle(Caption());
  chk_ASPs->SetChecked(HtmlReporter->ReportASPs());
  chk_Comments->SetChecked(HtmlReporter->ReportComments());
  chk_DTDs->SetChecked(HtmlReporter->ReportDTDs());
  chk_Scripts->SetChecked(HtmlReporter->ReportScripts());
  chk_SSIs->SetChecked(HtmlReporter->ReportSSIs());
  chk_Styles->SetChecked(HtmlReporter->ReportStyles());
  chk_Tags->SetChecked(HtmlReporter->ReportTags());
  chk_Text->SetChecked(HtmlReporter->ReportText());
}

void TFormMain::FormDestroy() {
  FFileStream.reset();
}

void TFormMain::chk_ASPsClick() {
  HtmlReporter->SetReportASPs(chk_ASPs->Checked());
}
void TFormMain::chk_CommentsClick() {
  HtmlReporter->SetReportComments(chk_Comments->Checked());
}
void TFormMain::chk_DTDsClick() {
  HtmlReporter->SetReportDTDs(chk_DTDs->Checked());
}
void TFormMain::chk_ScriptsClick() {
  HtmlReporter->SetReportScripts(chk_Scripts->Checked());
}
void TFormMain::chk_SSIsClick() {
  HtmlReporter->SetReportSSIs(chk_SSIs->Checked());
}
void TFormMain::chk_StylesClick() {
  HtmlReporter->SetReportStyles(chk_Styles->Checked());
}
void TFormMain::chk_TagsClick() {
  HtmlReporter->SetReportTags(chk_Tags->Checked());
}
void TFormMain::chk_TextClick() {
  HtmlReporter->SetReportText(chk_Text->Checked());
}

void TFormMain::btn_SelectClick() {
  if (FRunning)
    return;
  TOpenDialog Dialog(this);
  Dialog.Filter = QStringLiteral("HTML-files (*.htm, *.html)|*.HTM;*.HTML");
  Dialog.Options = TOpenDialog::ofHideReadOnly | TOpenDialog::ofFileMustExist;
  Dialog.Title = QStringLiteral("Select a HTML-file to display");
  if (Dialog.Execute())
    OpenFile(Dialog.FileName);
}

void TFormMain::OpenFile(const QString& FileName) {
  if (FRunning)
    return;
  FFileStream.reset();
  try {
    const QString Path = QFileInfo(FileName).absoluteFilePath();
    FFileStream = std::make_unique<TFileStream>(QFile::encodeName(Path).toStdString());
    FFileStream->OnFill = Bind<&TFormMain::KeepResponsive>(*this);
    lbl_FileName->SetCaption(Path);
    lbl_FileName->setToolTip(Path);
    btn_ReportClick();
  } catch (...) {
    lbl_FileName->SetCaption(QStringLiteral("Error opening file."));
    lbl_FileName->setToolTip(TApplication::ExceptionMessage());
    FFileStream.reset();
  }
}

void TFormMain::btn_ReportClick() {
  if (!FFileStream || FRunning)
    return;
  TRunState Run(*this);
  RichEdit->SetHideScrollBars(true);
  RichEdit->SetHideSelection(true);
  RichEdit->Clear();
  FFileStream->SetPosition(0);
  HtmlReporter->StartParsing();
  while (HtmlReporter->ReadElement()) {
    for (const tint::TListingLine& Line : FElementLines.Take(*HtmlReporter)) {
      FLine.assign(1, '|');
      FLine.append(Line.Text);
      FLine.push_back('|');
      AddColoredLine(FLine, Line.Color, Line.Style);
    }
  }
  RichEdit->SetHideScrollBars(false);
  RichEdit->SetHideSelection(false);
}

std::span<const std::uint8_t> TFormMain::HtmlReporterReadBlock() {
  if (FAbortRun)
    return {};
  const std::span<const std::uint8_t> Block = FFileStream->ReadBlock();
  // Esc or a close is taken while the refill lets the window breathe: the block it read
  // then is not listed.
  return FAbortRun ? std::span<const std::uint8_t>() : Block;
}

void TFormMain::AddColoredLine(std::string_view Text, tint::TRgb Color, tint::TFontStyle Style) {
  RichEdit->SetSelAttributes({Color, Style});
  RichEdit->AddLine(Text);
}

void TFormMain::KeepResponsive() {
  if (!FRunning || FYieldClock.elapsed() < FYieldInterval)
    return;
  if (!FControlsLocked) {
    FControlsLocked = true;
    FFocusBeforeRun = QApplication::focusWidget();
    btn_Select->setEnabled(false);
    GroupBox1->setEnabled(false);
    btn_Report->setEnabled(false);
    prg_Run->setValue(0);
    prg_Run->show();
  }
  const std::int64_t Size = FFileStream->Size();
  if (Size > 0) {
    prg_Run->setRange(0, 1000);
    prg_Run->setValue(static_cast<int>(FFileStream->Position() * 1000 / Size));
  } else {
    prg_Run->setRange(0, 0); // size unknown: a busy bar
  }
  QCoreApplication::processEvents();
  FYieldClock.restart();
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  if (FRunning) {
    // The run holds the file and the reporter on this stack: end it first, close after.
    FAbortRun = true;
    FCloseAfterRun = true;
    Event->ignore();
    return;
  }
  TForm::closeEvent(Event);
}

void TFormMain::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && FRunning) {
    FAbortRun = true;
    return;
  }
  TForm::keyPressEvent(Event);
}

namespace {
QString DroppedFile(const QMimeData* Data) {
  if (!Data || !Data->hasUrls() || Data->urls().size() != 1)
    return {};
  const QUrl Url = Data->urls().constFirst();
  return Url.isLocalFile() ? Url.toLocalFile() : QString();
}
} // namespace

void TFormMain::dragEnterEvent(QDragEnterEvent* Event) {
  if (!FRunning && !DroppedFile(Event->mimeData()).isEmpty())
    Event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* Event) {
  const QString FileName = DroppedFile(Event->mimeData());
  if (FRunning || FileName.isEmpty())
    return;
  Event->acceptProposedAction();
  // Run once the drop has been answered, so the dragging program is not kept waiting.
  QMetaObject::invokeMethod(
      this, [this, FileName] { OpenFile(FileName); }, Qt::QueuedConnection);
}

} // namespace tintwise
