// The main window driven as a user would: files chosen, boxes ticked, Report clicked, and
// the listing read back from the view with its colours and styles.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "Unit1.h"

using namespace tintwise;

namespace {

// The listing as one text: a line per display line, with its colour and style.
QString Listing(const TRichEdit& View) {
  QString Out;
  for (std::size_t I = 0; I < View.LineCount(); ++I) {
    const TRichEdit::TTextAttributes A = View.LineAttributes(I);
    Out += View.LineText(I) + QLatin1Char(' ') + QColor(A.Color.R, A.Color.G, A.Color.B).name();
    if (A.Style == tint::TFontStyle::Bold)
      Out += QStringLiteral(" bold");
    if (A.Style == tint::TFontStyle::Italic)
      Out += QStringLiteral(" italic");
    Out += QLatin1Char('\n');
  }
  return Out;
}

// Answers the file dialog in place of a user, recording how it was set up.
struct TDialogAnswer {
  QString FileName; // empty: cancel
  int Runs = 0;
  QString Filter, Title;
  unsigned Options = 0;

  explicit TDialogAnswer(QString AFileName = {}) : FileName(std::move(AFileName)) {
    TOpenDialog::SetExecutor([this](TOpenDialog& D) {
      ++Runs;
      Filter = D.Filter;
      Title = D.Title;
      Options = D.Options;
      if (FileName.isEmpty())
        return false;
      D.FileName = FileName;
      return true;
    });
  }
  ~TDialogAnswer() { TOpenDialog::SetExecutor({}); }
  TDialogAnswer(const TDialogAnswer&) = delete;
  TDialogAnswer& operator=(const TDialogAnswer&) = delete;
};

// Collects what would have gone to the message box.
struct TMessages {
  QStringList Shown;
  TMessages() {
    Application->OnException = [this](const QString& M) { Shown << M; };
  }
  ~TMessages() { Application->OnException = nullptr; }
  TMessages(const TMessages&) = delete;
  TMessages& operator=(const TMessages&) = delete;
};

struct TThrower {
  void Throw() { throw std::runtime_error("Handler failed."); }
};

class TThrowingObject : public QObject {
public:
  bool event(QEvent*) override { throw std::bad_alloc(); }
};

} // namespace

class TestTintwise : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;

  QString Write(const QByteArray& Bytes, const QString& Name = QStringLiteral("page.html")) {
    const QString Path = FDir.filePath(Name);
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
      qFatal("cannot write fixture");
    File.write(Bytes);
    return Path;
  }

private Q_SLOTS:
  void startsAsTheStoredDescriptionSays() {
    TFormMain Form;
    QCOMPARE(Form.windowTitle(), QStringLiteral("qzHtmlParser: Tintwise Example"));
    QCOMPARE(Application->Title(), Form.windowTitle());
    // Stored after construction: ASP blocks on, though the reporter's own default is off.
    QVERIFY(Form.HtmlReporter->ReportASPs());
    QVERIFY(!Form.HtmlReporter->ReportPHPs());
    QVERIFY(!Form.HtmlReporter->ReportTagsFiltered());
    QVERIFY(Form.HtmlReporter->ConvertEntities());
    const QList<QCheckBox*> Boxes = Form.GroupBox1->findChildren<QCheckBox*>();
    QCOMPARE(Boxes.size(), 8);
    for (const QCheckBox* Box : Boxes)
      QVERIFY2(Box->isChecked(), qPrintable(Box->objectName()));
    QCOMPARE(Form.lbl_FileName->Caption(),
             QStringLiteral("Select File first. Check the elements you want to report. "
                            "The click the Report button."));
    QCOMPARE(Form.btn_Select->text(), QStringLiteral("Select a HTML file"));
    QCOMPARE(Form.btn_Report->text(), QStringLiteral("Report Elements in different colors"));
    QCOMPARE(Form.GroupBox1->title(), QStringLiteral("Select which type of elements to report"));
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0});

    QStringList Order;
    QWidget* W = Form.RichEdit;
    do {
      Order << W->objectName();
      W = W->nextInFocusChain();
      while (W->focusPolicy() == Qt::NoFocus && W != Form.RichEdit)
        W = W->nextInFocusChain();
    } while (W != Form.RichEdit);
    QCOMPARE(Order.join(QLatin1Char(' ')),
             QStringLiteral("RichEdit btn_Select chk_ASPs chk_Comments chk_Scripts chk_Styles "
                            "chk_SSIs chk_Tags chk_Text chk_DTDs btn_Report"));
  }

  void listing_data() {
    QTest::addColumn<QByteArray>("Html");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("tags and text")
        << QByteArray("<p>Hi</p>") << "|<P>| #ff0000\n|Hi| #000000\n|</P>| #ff0000\n";
    QTest::newRow("script") << QByteArray("<script>a<b</script>")
                            << "|<SCRIPT>| #008000\n|a<b| #ff00ff\n";
    QTest::newRow("style") << QByteArray("<style>p{}</style>")
                           << "|<STYLE>| #000080\n|p{}| #800000\n";
    QTest::newRow("comment") << QByteArray("<!-- c -->") << "| c | #000080 italic\n";
    QTest::newRow("declaration") << QByteArray("<!DOCTYPE html>") << "|DOCTYPE html| #808000\n";
    QTest::newRow("ASP") << QByteArray("<% x %>") << "| x | #808080\n";
    QTest::newRow("SSI") << QByteArray("<!--#include file='a' -->")
                         << "|include file='a' | #800000 bold\n";
    QTest::newRow("PHP is not reported") << QByteArray("<? x ?>") << "";
    QTest::newRow("entity") << QByteArray("a &amp; b") << "|a & b| #000000\n";
    QTest::newRow("markup in text stays text")
        << QByteArray("a &lt;b&gt;&amp;nbsp; c") << "|a <b>&nbsp; c| #000000\n";
    QTest::newRow("line break between tags")
        << QByteArray("</p>\n<p>") << "|</P>| #ff0000\n| | #000000\n|<P>| #ff0000\n";
    QTest::newRow("unknown tag") << QByteArray("<foo>") << "";
    QTest::newRow("bytes above 127")
        << QByteArray("caf\xe9 \xe2\x82\xac \x80") << QString::fromUtf8("|café € €| #000000\n");
    QTest::newRow("line breaks inside an element")
        << QByteArray("<!--a\r\nb\rc\nd-->")
        << "|a #000080 italic\nb #000080 italic\nc #000080 italic\nd| #000080 italic\n";
    // The file is read 64 KiB at a time: a tag across the edge of the first buffer-full.
    const QByteArray Long(64 * 1024 - 2, 'x');
    QTest::newRow("tag across a buffer's edge")
        << Long + "<p>y</p>"
        << "|" + QString::fromLatin1(Long) +
               "| #000000\n|<P>| #ff0000\n|y| #000000\n|</P>| #ff0000\n";
  }

  void listing() {
    QFETCH(QByteArray, Html);
    QFETCH(QString, Expected);
    TFormMain Form;
    Form.OpenFile(Write(Html));
    QCOMPARE(Listing(*Form.RichEdit), Expected);
  }

  void checkBoxesRewireTheReporter_data() {
    QTest::addColumn<QString>("Box");
    QTest::addColumn<QString>("Switch");
    const char* Pairs[][2] = {{"chk_ASPs", "ReportASPs"}, {"chk_Comments", "ReportComments"},
                              {"chk_DTDs", "ReportDTDs"}, {"chk_Scripts", "ReportScripts"},
                              {"chk_SSIs", "ReportSSIs"}, {"chk_Styles", "ReportStyles"},
                              {"chk_Tags", "ReportTags"}, {"chk_Text", "ReportText"}};
    for (const auto& P : Pairs)
      QTest::newRow(P[0]) << QString(P[0]) << QString(P[1]);
  }

  void checkBoxesRewireTheReporter() {
    QFETCH(QString, Box);
    QFETCH(QString, Switch);
    TFormMain Form;
    Form.show(); // laid out, so a click lands on the box
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    auto* Check = Form.findChild<QCheckBox*>(Box);
    QVERIFY(Check);
    const std::string Name = Switch.toStdString();
    QTest::mouseClick(Check, Qt::LeftButton);
    QVERIFY(!Form.HtmlReporter->GetPublishedBool(Name));
    QTest::mouseClick(Check, Qt::LeftButton);
    QVERIFY(Form.HtmlReporter->GetPublishedBool(Name));
  }

  void untickingTagsRelistsOnReportOnly() {
    TFormMain Form;
    Form.OpenFile(Write("<p>a</p><script>s</script><style>t</style><% x %>"));
    const QString Full = Listing(*Form.RichEdit);
    Form.chk_Tags->click();
    Form.chk_ASPs->click();
    QCOMPARE(Listing(*Form.RichEdit), Full); // the view waits for Report
    Form.btn_Report->click();
    QCOMPARE(Listing(*Form.RichEdit),
             QStringLiteral("|a| #000000\n|<SCRIPT>| #008000\n|s| #ff00ff\n"
                            "|<STYLE>| #000080\n|t| #800000\n"));
  }

  void dialogChoosesAndCancelKeepsTheFile() {
    TFormMain Form;
    const QString Path = Write("<b>x</b>");
    {
      TDialogAnswer Answer(Path);
      Form.btn_Select->click();
      QCOMPARE(Answer.Runs, 1);
      QCOMPARE(Answer.Filter, QStringLiteral("HTML-files (*.htm, *.html)|*.HTM;*.HTML"));
      QCOMPARE(Answer.Title, QStringLiteral("Select a HTML-file to display"));
      QCOMPARE(Answer.Options,
               unsigned{TOpenDialog::ofHideReadOnly | TOpenDialog::ofFileMustExist});
    }
    QCOMPARE(Form.lbl_FileName->Caption(), Path);
    const QString Listed = Listing(*Form.RichEdit);
    QCOMPARE(Listed, QStringLiteral("|<B>| #ff0000\n|x| #000000\n|</B>| #ff0000\n"));
    {
      TDialogAnswer Cancel;
      Form.btn_Select->click();
      QCOMPARE(Cancel.Runs, 1);
    }
    QCOMPARE(Form.lbl_FileName->Caption(), Path);
    QCOMPARE(Listing(*Form.RichEdit), Listed);
    Form.btn_Report->click(); // the file is still open
    QCOMPARE(Listing(*Form.RichEdit), Listed);
  }

  void fileThatCannotBeOpened_data() {
    QTest::addColumn<QString>("Path");
    QTest::newRow("missing") << FDir.filePath(QStringLiteral("no such file.html"));
    QTest::newRow("directory") << FDir.path();
  }

  void fileThatCannotBeOpened() {
    QFETCH(QString, Path);
    TMessages Messages;
    TFormMain Form;
    Form.OpenFile(Write("<i>kept</i>"));
    const QString Listed = Listing(*Form.RichEdit);
    {
      TDialogAnswer Answer(Path);
      Form.btn_Select->click();
    }
    QCOMPARE(Form.lbl_FileName->Caption(), QStringLiteral("Error opening file."));
    QCOMPARE(Listing(*Form.RichEdit), Listed); // the previous listing stays
    QVERIFY(Messages.Shown.isEmpty());
    Form.RichEdit->Clear();
    Form.btn_Report->click(); // no file any more: nothing happens
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0});
  }

  void reportWithoutFileDoesNothing() {
    TFormMain Form;
    Form.btn_Report->click();
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0});
    QVERIFY(!Form.Running());
  }

  void emptyFileClearsTheListing() {
    TFormMain Form;
    Form.OpenFile(Write("<p>"));
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{1});
    Form.OpenFile(Write("", QStringLiteral("empty.html")));
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0});
    QVERIFY(Form.lbl_FileName->Caption().endsWith(QStringLiteral("empty.html")));
  }

  void zeroByteEndsTheListing() {
    TFormMain Form;
    Form.OpenFile(Write(QByteArray("<p>a\0<b>never</b>", 17)));
    QCOMPARE(Listing(*Form.RichEdit), QStringLiteral("|<P>| #ff0000\n|a| #000000\n"));
    Form.btn_Report->click(); // a second run starts again at the first byte
    QCOMPARE(Listing(*Form.RichEdit), QStringLiteral("|<P>| #ff0000\n|a| #000000\n"));
  }

  void errorInReportRunIsShownAndLinesKept() {
    TMessages Messages;
    TFormMain Form;
    Form.OpenFile(Write("<p>a</p><b>b</b>"));
    TThrower Thrower;
    const auto B = std::find(qzhtml::TagNames.begin(), qzhtml::TagNames.end(), "B");
    Form.HtmlReporter->SetTagHandler(static_cast<std::int8_t>(B - qzhtml::TagNames.begin()),
                                     qzhtml::Bind<&TThrower::Throw>(Thrower));
    Form.btn_Report->click();
    QCOMPARE(Messages.Shown, QStringList{QStringLiteral("Handler failed.")});
    QCOMPARE(Listing(*Form.RichEdit),
             QStringLiteral("|<P>| #ff0000\n|a| #000000\n|</P>| #ff0000\n"));
    QVERIFY(!Form.Running());
    QVERIFY(Form.btn_Report->isEnabled());
    // The same error while opening a file ends in the label instead.
    TDialogAnswer Answer(Write("<b>", QStringLiteral("other.html")));
    Form.btn_Select->click();
    QCOMPARE(Form.lbl_FileName->Caption(), QStringLiteral("Error opening file."));
    QCOMPARE(Messages.Shown.size(), 1);
  }

  void errorOutOfAnyEventStopsAtTheApplication() {
    TMessages Messages;
    TThrowingObject Object;
    QEvent Event(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&Object, &Event));
    QCOMPARE(Messages.Shown, QStringList{QStringLiteral("Out of memory.")});
  }

  void oneRunAtATimeAndTheWindowStaysLive() {
    TFormMain Form;
    Form.SetYieldInterval(0);
    QByteArray Big;
    while (Big.size() < 300000)
      Big += "<p class=x>Some text &amp; more</p>\n";
    const QString Path = Write(Big);
    bool Checked = false;
    std::size_t LinesAtSecondClick = 0;
    // Runs from inside the first run, when it lets the window take input.
    QTimer::singleShot(0, &Form, [&] {
      Checked = true;
      QVERIFY(Form.Running());
      QVERIFY(!Form.btn_Report->isEnabled());
      QVERIFY(!Form.btn_Select->isEnabled());
      QVERIFY(!Form.GroupBox1->isEnabled());
      QVERIFY(Form.prg_Run->isVisibleTo(&Form));
      LinesAtSecondClick = Form.RichEdit->LineCount();
      Form.btn_ReportClick(); // refused: a run is under way
      Form.OpenFile(Write("<i>", QStringLiteral("other.html")));
      QCOMPARE(Form.RichEdit->LineCount(), LinesAtSecondClick);
    });
    Form.OpenFile(Path);
    QVERIFY(Checked);
    QCOMPARE(Form.lbl_FileName->Caption(), Path);
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t(4 * (Big.count('\n'))));
    QVERIFY(Form.btn_Report->isEnabled());
    QVERIFY(!Form.prg_Run->isVisibleTo(&Form));
  }

  void closingDuringRunEndsItFirst() {
    auto* Form = new TFormMain;
    Form->SetYieldInterval(0);
    Form->show();
    QByteArray Big;
    while (Big.size() < 300000)
      Big += "<p>text</p>";
    QTimer::singleShot(0, Form, [Form] { QVERIFY(!Form->close()); });
    Form->OpenFile(Write(Big));
    QVERIFY(Form->RichEdit->LineCount() < std::size_t(3 * 300000 / 11)); // ended early
    QTRY_VERIFY(!Form->isVisible());                                     // closed afterwards
    delete Form;
  }

  void droppedFileOpens() {
    TFormMain Form;
    const QString Path = Write("<em>dropped</em>", QStringLiteral("dropped.htm"));
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Path)});
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form, &Enter);
    QVERIFY(Enter.isAccepted());
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form, &Drop);
    QTRY_COMPARE(Form.lbl_FileName->Caption(), Path);
    QCOMPARE(Listing(*Form.RichEdit),
             QStringLiteral("|<EM>| #ff0000\n|dropped| #000000\n|</EM>| #ff0000\n"));
  }

  // The bundled sample shows every colour and style; the picture is for a person to look at.
  void sampleShowsEveryColour() {
    TFormMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.OpenFile(QStringLiteral(TINTWISE_SAMPLE));
    const QStringList Lines = Listing(*Form.RichEdit).split(QLatin1Char('\n'));
    for (const char* Look : {"#808080", "#000080 italic", "#808000", "#008000", "#ff00ff",
                             "#800000 bold", "#000080", "#800000", "#ff0000", "#000000"}) {
      const QString End = QLatin1Char(' ') + QString::fromLatin1(Look);
      QVERIFY2(std::any_of(Lines.begin(), Lines.end(),
                           [&](const QString& L) { return L.endsWith(End); }),
               Look);
    }
    QCoreApplication::processEvents();
    const QString Out = QDir(QStringLiteral(TINTWISE_OUTPUT_DIR))
                            .filePath(QStringLiteral("tintwise-screenshot.png"));
    QVERIFY(Form.grab().save(Out));
    qInfo("screenshot: %s", qPrintable(Out));
  }
};

int main(int argc, char* argv[]) {
  TApplication App(argc, argv);
  Application->Initialize();
  QApplication::setQuitOnLastWindowClosed(false);
  TestTintwise Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "tst_tintwise.moc"
