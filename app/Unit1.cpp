#include "Unit1.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QShortcut>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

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
    throw std::runtime_error(ErrorText(TFormMain::tr("Missing window description %1").arg(Name)));
  return File.readAll().toStdString();
}

// The object name of the check box of a report switch: "chk_" and its property without
// "Report", chk_ASPs for ReportASPs.
QString SwitchBoxName(const qzhtml::TReportSwitchInfo& Switch) {
  std::string_view Name = Switch.Property;
  if (Name.starts_with("Report"))
    Name.remove_prefix(std::string_view("Report").size());
  return QStringLiteral("chk_") +
         QLatin1StringView(Name.data(), static_cast<qsizetype>(Name.size()));
}

// The encodings in the order of cmb_Encoding's items, with the names the settings keep.
struct TEncodingChoice {
  tint::TDisplayEncoding Encoding;
  QLatin1StringView Setting;
};
constexpr TEncodingChoice EncodingChoices[] = {
    {tint::TDisplayEncoding::Auto, QLatin1StringView("auto")},
    {tint::TDisplayEncoding::Windows1252, QLatin1StringView("windows-1252")},
};

const QString EncodingKey = QStringLiteral("Listing/Encoding");
const QString Html5Key = QStringLiteral("Listing/Html5");
const QString SizeKey = QStringLiteral("Window/Size");
const QString FolderKey = QStringLiteral("Files/LastFolder");
const QString RecentKey = QStringLiteral("Files/Recent");

// How long the window lists lines at a time while a run goes on, before it looks at input.
constexpr std::chrono::milliseconds ListingSlice{10};

} // namespace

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

  // The place is permanent and as wide as its text; the note, an ordinary widget, takes the
  // rest. Nothing in the window shows a passing message, which would hide the note.
  lbl_Note = new TElidedLabel(StatusBar1);
  lbl_Note->setObjectName(QStringLiteral("lbl_Note"));
  lbl_Note->hide();
  StatusBar1->addWidget(lbl_Note, 1);
  lbl_Place = new TLabel(StatusBar1);
  lbl_Place->setObjectName(QStringLiteral("lbl_Place"));
  lbl_Place->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  lbl_Place->hide();
  StatusBar1->addPermanentWidget(lbl_Place);
  btn_Recent->setMenu(new QMenu(btn_Recent));

  FindSwitchBoxes();
  btn_Select->OnClick = Bind<&TFormMain::btn_SelectClick>(*this);
  btn_Report->OnClick = Bind<&TFormMain::btn_ReportClick>(*this);
  cmb_Encoding->OnChange = Bind<&TFormMain::cmb_EncodingChange>(*this);
  chk_Html5->OnClick = Bind<&TFormMain::chk_Html5Click>(*this);
  FindBar->OnFindNext = Bind<&TFormMain::FindNextClick>(*this);
  FindBar->OnFindPrevious = Bind<&TFormMain::FindPreviousClick>(*this);
  FindBar->OnClose = Bind<&TFormMain::FindBarClose>(*this);
  const auto Shortcut = [this](QKeySequence::StandardKey Key, TNotifyEvent Event) {
    connect(new QShortcut(Key, this), &QShortcut::activated, this,
            [Event] { Application->Dispatch(Event); });
  };
  Shortcut(QKeySequence::Open, Bind<&TFormMain::btn_SelectClick>(*this));
  Shortcut(QKeySequence::Find, Bind<&TFormMain::FindBarOpen>(*this));
  Shortcut(QKeySequence::FindNext, Bind<&TFormMain::FindNextClick>(*this));
  Shortcut(QKeySequence::FindPrevious, Bind<&TFormMain::FindPreviousClick>(*this));
  connect(RichEdit, &TRichEdit::CaretMoved, this, &TFormMain::ShowCaretPlace);
  FormCreate();
}

TFormMain::~TFormMain() {
  FormDestroy();
}

void TFormMain::FormCreate() {
  FCaption = Caption();
  if (Application)
    Application->SetTitle(Caption());
  for (const TSwitchBox& S : FSwitchBoxes)
    S.Box->SetChecked(HtmlReporter->ReportSwitch(S.Switch->Flag));

  const QSettings Settings;
  const QSize Size = Settings.value(SizeKey).toSize();
  if (Size.isValid())
    resize(Size);
  const QString Encoding = Settings.value(EncodingKey).toString();
  for (std::size_t I = 0; I < std::size(EncodingChoices); ++I)
    if (Encoding == EncodingChoices[I].Setting)
      cmb_Encoding->SetItemIndex(static_cast<int>(I));
  ShowEncoding();
  // A choice of the user's, not of the description's, which keeps the viewer's switches.
  chk_Html5->SetChecked(Settings.value(Html5Key, false).toBool());
  HtmlReporter->SetHtml5Syntax(chk_Html5->Checked());
  HtmlReporter->SetUtf8References(chk_Html5->Checked());
  UpdateRecentMenu();
}

void TFormMain::FormDestroy() {
  if (FRun) {
    // Its thread reads the file through the reporter: stopped and waited for first.
    FRun->Stop();
    FRun->Join();
    FRun.reset();
  }
  FFileStream.reset();
}

void TFormMain::FindSwitchBoxes() {
  for (const qzhtml::TReportSwitchInfo& Switch : qzhtml::ReportSwitchTable)
    if (auto* Box = GroupBox1->findChild<TCheckBox*>(SwitchBoxName(Switch)))
      FSwitchBoxes.push_back({this, Box, &Switch});
  // Bound once the vector is whole: each handler holds its entry's address.
  for (TSwitchBox& S : FSwitchBoxes)
    S.Box->OnClick = Bind<&TSwitchBox::Click>(S);
  for (const TCheckBox* Box : GroupBox1->findChildren<TCheckBox*>())
    if (std::none_of(FSwitchBoxes.begin(), FSwitchBoxes.end(),
                     [Box](const TSwitchBox& S) { return S.Box == Box; }))
      throw std::logic_error(
          ErrorText(tr("The check box %1 names no report switch.").arg(Box->objectName())));
}

void TFormMain::TSwitchBox::Click() {
  Form->HtmlReporter->SetReportSwitch(Switch->Flag, Box->Checked());
}

void TFormMain::btn_SelectClick() {
  if (Running())
    return;
  TOpenDialog Dialog(this);
  //: The description, '|', then the patterns, which stay as they are.
  Dialog.Filter = tr("HTML-files (*.htm, *.html)|*.HTM;*.HTML");
  Dialog.Options = TOpenDialog::ofHideReadOnly | TOpenDialog::ofFileMustExist;
  Dialog.Title = tr("Select a HTML-file to display");
  Dialog.InitialDir = QSettings().value(FolderKey).toString();
  if (Dialog.Execute())
    OpenFile(Dialog.FileName);
}

void TFormMain::OpenFile(const QString& FileName) {
  if (Running())
    return;
  FFileStream.reset();
  try {
    const QFileInfo File(FileName);
    const QString Path = File.absoluteFilePath();
    FFileStream = std::make_unique<TFileStream>(QFile::encodeName(Path).toStdString());
    QSettings().setValue(FolderKey, File.absolutePath());
    AddRecentFile(Path);
    lbl_FileName->SetCaption(Path);
    lbl_FileName->setToolTip(Path);
    ShowFileInCaption(Path);
    FRunFromSelection = true;
    btn_ReportClick();
  } catch (...) {
    FRunFromSelection = false;
    ShowOpenError();
  }
}

void TFormMain::ShowOpenError() {
  const QString Reason = TApplication::ExceptionMessage();
  lbl_FileName->SetCaption(tr("Error opening file."));
  lbl_FileName->setToolTip(Reason);
  FFileStream.reset();
  ShowFileInCaption({});
  // A listing left under a caption that names no file would pass for the file just chosen.
  RichEdit->Clear();
  FPlaces.Clear();
  ShowCaretPlace();
  ShowNote(tr("Error opening file.") + QLatin1Char(' ') + Reason);
}

void TFormMain::ShowNote(const QString& Note) {
  lbl_Note->SetCaption(Note);
  lbl_Note->setToolTip(Note);
  lbl_Note->setVisible(!Note.isEmpty());
}

void TFormMain::ShowFileInCaption(const QString& Path) {
  //: The window's caption with a file open: the file's name, then the program's caption.
  setWindowTitle(Path.isEmpty() ? FCaption
                                : tr("%1 \u2014 %2").arg(QFileInfo(Path).fileName(), FCaption));
}

QStringList TFormMain::RecentFiles() const {
  return QSettings().value(RecentKey).toStringList();
}

void TFormMain::AddRecentFile(const QString& Path) {
  QStringList Files = RecentFiles();
  Files.removeAll(Path);
  Files.prepend(Path);
  while (Files.size() > MaxRecentFiles)
    Files.removeLast();
  QSettings().setValue(RecentKey, Files);
  UpdateRecentMenu();
}

void TFormMain::UpdateRecentMenu() {
  QMenu* Menu = btn_Recent->menu();
  Menu->clear();
  const QStringList Files = RecentFiles();
  for (qsizetype I = 0; I < Files.size(); ++I) {
    const QString Path = Files[I];
    // A mnemonic for each of the first nine; an ampersand in a name is doubled to show as one.
    QString Text = QString(Path).replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (I < 9)
      Text = QStringLiteral("&%1 ").arg(I + 1) + Text;
    connect(Menu->addAction(Text), &QAction::triggered, this, [this, Path] { OpenFile(Path); });
  }
  if (!Files.isEmpty()) {
    Menu->addSeparator();
    connect(Menu->addAction(tr("&Clear the list")), &QAction::triggered, this, [this] {
      QSettings().remove(RecentKey);
      UpdateRecentMenu();
    });
  }
  btn_Recent->setEnabled(!Files.isEmpty() && !FControlsLocked);
}

void TFormMain::btn_ReportClick() {
  if (!FFileStream || Running())
    return;
  if (FFileStream->Replaced()) {
    // An editor that saves by writing a new file and renaming it over the old one leaves
    // the file open deleted, its old content with it: the name is what the user means.
    const std::string Name = FFileStream->FileName();
    FFileStream.reset();
    try {
      FFileStream = std::make_unique<TFileStream>(Name);
    } catch (...) {
      ShowOpenError();
      return;
    }
  }
  RichEdit->SetHideScrollBars(true);
  RichEdit->SetHideSelection(true);
  RichEdit->Clear();
  FPlaces.Clear();
  // The HTML5 reading decodes references to UTF-8, and brings a page in another encoding
  // to UTF-8 too: it shows as UTF-8 whatever the Encoding box says.
  FListingUtf8 = HtmlReporter->Html5Syntax();
  ShowEncoding();
  ShowCaretPlace();
  ShowNote({});
  FFileStream->SetPosition(0);
  // StartParsing and the ReadElement loop run on the run's thread, which hands the lines
  // over to the view here.
  FRun = std::make_unique<TReportRun>(*HtmlReporter, *FFileStream, [this] {
    QMetaObject::invokeMethod(this, &TFormMain::TakeRunLinesLater, Qt::QueuedConnection);
  });
  try {
    FRun->Start();
  } catch (...) {
    FRun.reset();
    throw;
  }
  TakeRunLines(TClock::now() + FHoldTime, true);
}

std::span<const std::uint8_t> TFormMain::HtmlReporterReadBlock() {
  return FRun ? FRun->ReadBlock() : std::span<const std::uint8_t>();
}

void TFormMain::TakeRunLinesLater() {
  TakeRunLines(TClock::now() + ListingSlice, false);
}

void TFormMain::TakeRunLines(TClock::time_point Until, bool Hold) {
  if (!FRun)
    return; // a late call for a run that is over
  bool TimeUp = false;
  try {
    while (FRun->Take(FBatch, Hold ? Until : TClock::time_point())) {
      // The batch's lines and elements come in the stores' own forms, in one piece; a run
      // starts on an empty view, so that its lines are the view's.
      FPlaces.Feed(FBatch.Block.View());
      FPlaces.Append(FBatch.Elements);
      if (!FListingUtf8 && FRun->Transcoded()) {
        FListingUtf8 = true;
        ShowEncoding();
      }
      RichEdit->AddLines(FBatch.Lines, FBatch.Looks);
      if ((TimeUp = TClock::now() >= Until))
        break;
    }
  } catch (...) {
    FRun->Stop();
    EndRun(std::current_exception());
    return;
  }
  if (!TimeUp && FRun->Over()) {
    EndRun(nullptr);
    return;
  }
  if (TimeUp) // more may be waiting: after the window's other events
    QMetaObject::invokeMethod(this, &TFormMain::TakeRunLinesLater, Qt::QueuedConnection);
  LockControls();
  const std::int64_t Size = FFileStream->Size();
  if (Size > 0) {
    prg_Run->setRange(0, 1000);
    prg_Run->setValue(static_cast<int>(FRun->Position() * 1000 / Size));
  } else {
    prg_Run->setRange(0, 0); // size unknown: a busy bar
  }
}

void TFormMain::EndRun(std::exception_ptr Failure) {
  std::exception_ptr Error = FRun->Join(); // before FRun goes: the thread reads it
  TReportRun::TEnding Ending = FRun->Ending();
  FRun.reset();
  const TPlaceStore::TLineColumn At = FPlaces.Locate(Ending.Offset);
  Ending.Line = At.Line;
  Ending.Column = At.Column;
  if (!Failure && !Error)
    ShowEndingNote(Ending);
  if (Failure)
    Error = Failure;
  const bool FromSelection = std::exchange(FRunFromSelection, false);
  UnlockControls();
  if (!Error) {
    RichEdit->SetHideScrollBars(false);
    RichEdit->SetHideSelection(false);
    return;
  }
  if (!FromSelection)
    std::rethrow_exception(Error); // shown by the application, as for any handler
  try {
    std::rethrow_exception(Error);
  } catch (...) {
    ShowOpenError();
  }
}

void TFormMain::ShowEndingNote(const TReportRun::TEnding& Ending) {
  QString Note;
  switch (Ending.Kind) {
  case TReportRun::TEnding::Whole:
    break;
  case TReportRun::TEnding::Stopped:
    Note = tr("Stopped: the listing ends at line %1, column %2 (byte offset %3); the rest is "
              "not listed.");
    break;
  case TReportRun::TEnding::ZeroByte:
    // A zero byte so early is most likely UTF-16, which only a zero byte can make obvious;
    // not so in UTF-16 read by its byte order mark.
    Note = Ending.Offset < 4 && Ending.Transcoded.empty()
               ? tr("A zero byte at offset %3 (line %1, column %2) ends the input; the rest is "
                    "not listed (is it UTF-16?).")
               : tr("A zero byte at offset %3 (line %1, column %2) ends the input; the rest is "
                    "not listed.");
    break;
  case TReportRun::TEnding::TooLarge:
    Note = tr("The element at offset %3 (line %1, column %2) is too large to read (2 GiB or "
              "more); the rest is not listed.");
    break;
  }
  if (!Note.isEmpty())
    Note = Note.arg(Ending.Line).arg(Ending.Column).arg(Ending.Offset);
  // First, since every place shown, in the note after it and in the status bar, is one of
  // the UTF-8 form.
  if (!Ending.Transcoded.empty()) {
    const QString Name = QString::fromLatin1(Ending.Transcoded.data(),
                                             static_cast<qsizetype>(Ending.Transcoded.size()));
    const QString Transcoded =
        (Ending.TranscodedFrom == qzhtml::TDocumentEncoding::TSource::Bom
             ? tr("%1 (byte order mark), listed as UTF-8; offsets count UTF-8 bytes.")
             : tr("%1 (meta element), listed as UTF-8; offsets count UTF-8 bytes."))
            .arg(Name);
    Note = Note.isEmpty() ? Transcoded : Transcoded + QLatin1Char(' ') + Note;
  }
  ShowNote(Note);
}

void TFormMain::StopRun() noexcept {
  if (FRun)
    FRun->Stop();
}

void TFormMain::LockControls() {
  if (FControlsLocked)
    return;
  FControlsLocked = true;
  FFocusBeforeRun = QApplication::focusWidget();
  btn_Select->setEnabled(false);
  btn_Recent->setEnabled(false);
  GroupBox1->setEnabled(false);
  chk_Html5->setEnabled(false);
  btn_Report->setEnabled(false);
  prg_Run->setValue(0);
  prg_Run->show();
}

void TFormMain::UnlockControls() {
  if (!FControlsLocked)
    return;
  FControlsLocked = false;
  prg_Run->hide();
  btn_Select->setEnabled(true);
  btn_Recent->setEnabled(!RecentFiles().isEmpty());
  GroupBox1->setEnabled(true);
  chk_Html5->setEnabled(true);
  btn_Report->setEnabled(true);
  if (FFocusBeforeRun)
    FFocusBeforeRun->setFocus();
}

void TFormMain::ShowCaretPlace() {
  const std::ptrdiff_t Caret = RichEdit->Caret();
  const std::optional<TPlaceStore::TPlace> Place =
      Caret < 0 ? std::nullopt : FPlaces.Find(static_cast<std::uint64_t>(Caret));
  lbl_Place->SetCaption(Place ? tr("Line %1, column %2, byte offset %3")
                                    .arg(Place->Line)
                                    .arg(Place->Column)
                                    .arg(Place->Start)
                              : QString());
  lbl_Place->setVisible(Place.has_value());
}

void TFormMain::cmb_EncodingChange() {
  ShowEncoding();
  QSettings().setValue(EncodingKey, QString(EncodingChoices[cmb_Encoding->ItemIndex()].Setting));
}

void TFormMain::ShowEncoding() {
  RichEdit->SetEncoding(FListingUtf8 ? tint::TDisplayEncoding::Auto
                                     : EncodingChoices[cmb_Encoding->ItemIndex()].Encoding);
}

void TFormMain::chk_Html5Click() {
  HtmlReporter->SetHtml5Syntax(chk_Html5->Checked());
  HtmlReporter->SetUtf8References(chk_Html5->Checked());
  QSettings().setValue(Html5Key, chk_Html5->Checked());
}

void TFormMain::FindBarOpen() {
  FindBar->Open();
}

void TFormMain::FindNextClick() {
  Find(false);
}

void TFormMain::FindPreviousClick() {
  Find(true);
}

void TFormMain::Find(bool Backward) {
  const QString Text = FindBar->Text();
  if (Text.isEmpty()) {
    FindBar->Open();
    return;
  }
  FindBar->show();
  const std::optional<TTextMatch> Match = RichEdit->Find(Text.toStdString(), Backward);
  FindBar->SetResult(!Match            ? tr("Not found")
                     : !Match->Wrapped ? QString()
                     : Backward        ? tr("Continued from the bottom")
                                       : tr("Continued from the top"));
}

void TFormMain::FindBarClose() {
  FindBar->hide();
  FindBar->SetResult({});
  RichEdit->ClearMatch();
  RichEdit->setFocus();
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  if (FRun) {
    // The run's thread uses the reporter and the file: stopped and ended before the window
    // goes. It ends at its next block or element, and what it listed till then is kept.
    FRun->Stop();
    try {
      TakeRunLines(TClock::now() + std::chrono::minutes(1), true);
    } catch (...) {
      Application->HandleException();
    }
  }
  QSettings().setValue(SizeKey, isMaximized() ? normalGeometry().size() : size());
  TForm::closeEvent(Event);
}

void TFormMain::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Running())
    return StopRun();
  if (Event->key() == Qt::Key_Escape && FindBar->isVisible())
    return FindBarClose();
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
  if (!Running() && !DroppedFile(Event->mimeData()).isEmpty())
    Event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* Event) {
  const QString FileName = DroppedFile(Event->mimeData());
  if (Running() || FileName.isEmpty())
    return;
  Event->acceptProposedAction();
  // Run once the drop has been answered, so the dragging program is not kept waiting.
  QMetaObject::invokeMethod(
      this, [this, FileName] { OpenFile(FileName); }, Qt::QueuedConnection);
}

} // namespace tintwise
