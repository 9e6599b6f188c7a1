// The main window driven as a user would: files chosen, boxes ticked, Report clicked, and
// the listing read back from the view with its colours and styles.
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "Unit1.h"
#include "display_cases.h"

using namespace tintwise;
using namespace std::chrono_literals;

namespace {

// Waits for the form's run to end, the window taking its events meanwhile.
[[nodiscard]] bool RunEnds(const TFormMain& Form) {
  return QTest::qWaitFor([&] { return !Form.Running(); }, 120000);
}

// A page of Bytes or a little more; every line of it gives four lines of listing.
QByteArray BigPage(qsizetype Bytes) {
  QByteArray Html;
  while (Html.size() < Bytes)
    Html += "<p class=x>Some text &amp; more</p>\n";
  return Html;
}

// The view's lines as stored: bytes and attribute.
std::vector<std::pair<std::string, std::uint8_t>> Stored(const TRichEdit& View) {
  std::vector<std::pair<std::string, std::uint8_t>> Out;
  TLineStore::TCursor Cursor(View.Lines(), 0);
  for (std::size_t I = 0; I < View.LineCount(); ++I) {
    const TLineStore::TLine L = Cursor.Next();
    Out.emplace_back(std::string(L.Text), L.Attr);
  }
  return Out;
}

// Runs Check once, from the event loop, as soon as Ready holds: the window at a moment of
// its choosing during a run, as a user meets it.
class TWhen : public QObject {
public:
  TWhen(std::function<bool()> Ready, std::function<void()> Check)
      : FReady(std::move(Ready)), FCheck(std::move(Check)) {
    FTimer.setInterval(0);
    connect(&FTimer, &QTimer::timeout, this, [this] {
      if (!FReady())
        return;
      FTimer.stop();
      FCheck();
      Done = true;
    });
    FTimer.start();
  }
  bool Done = false;

private:
  std::function<bool()> FReady;
  std::function<void()> FCheck;
  QTimer FTimer;
};

// Tabs laid out as the view paints them, to the next stop of eight cells, each character
// taking its cell width.
QString Painted(const QString& Text) {
  QString Out;
  std::size_t Column = 0;
  for (const char32_t C : Text.toUcs4()) {
    if (C == U'\t') {
      const std::size_t Spaces = TabWidth - Column % TabWidth;
      Out += QString(static_cast<qsizetype>(Spaces), QLatin1Char(' '));
      Column += Spaces;
    } else {
      Out += QString::fromUcs4(&C, 1);
      Column += static_cast<std::size_t>(CellWidth(C));
    }
  }
  return Out;
}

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
  QString Filter, Title, InitialDir;
  unsigned Options = 0;

  explicit TDialogAnswer(QString AFileName = {}) : FileName(std::move(AFileName)) {
    TOpenDialog::SetExecutor([this](TOpenDialog& D) {
      ++Runs;
      Filter = D.Filter;
      Title = D.Title;
      InitialDir = D.InitialDir;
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
  void TooLarge() {
    throw qzhtml::EElementTooLarge("qzhtml: element larger than 2147483644 bytes");
  }
};

class TThrowingObject : public QObject {
public:
  bool event(QEvent*) override { throw std::bad_alloc(); }
};

// Marks every text Qt asks it to translate, "[like this]": a text shown unmarked did not
// go through tr().
class TMarkingTranslator : public QTranslator {
public:
  TMarkingTranslator() { QCoreApplication::installTranslator(this); }
  ~TMarkingTranslator() override { QCoreApplication::removeTranslator(this); }
  bool isEmpty() const override { return false; }
  QString translate(const char*, const char* Source, const char*, int) const override {
    return QLatin1Char('[') + QString::fromUtf8(Source) + QLatin1Char(']');
  }
  static bool Marked(const QString& Text) {
    return Text.startsWith(QLatin1Char('[')) && Text.endsWith(QLatin1Char(']'));
  }
};

// Every text the widgets below Top show: titles, captions, items and tool tips.
QStringList ShownTexts(QWidget& Top) {
  QStringList Texts{Top.windowTitle()};
  QList<QWidget*> Widgets = Top.findChildren<QWidget*>();
  for (QWidget* W : Widgets) {
    Texts << W->toolTip();
    if (auto* Label = qobject_cast<QLabel*>(W))
      Texts << Label->text();
    if (auto* Button = qobject_cast<QAbstractButton*>(W))
      Texts << Button->text();
    if (auto* Group = qobject_cast<QGroupBox*>(W))
      Texts << Group->title();
    if (auto* Combo = qobject_cast<QComboBox*>(W))
      for (int I = 0; I < Combo->count(); ++I)
        Texts << Combo->itemText(I);
  }
  Texts.removeAll(QString());
  return Texts;
}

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
  // Each test starts from no stored choices, whatever the one before it chose.
  void init() { QSettings().clear(); }

  void startsAsTheStoredDescriptionSays() {
    TFormMain Form;
    QCOMPARE(Form.windowTitle(), QStringLiteral("qzHtmlParser: Tintwise Example"));
    QCOMPARE(Application->Title(), Form.windowTitle());
    // Stored after construction: every kind but PHP, ASP blocks on though the reporter's own
    // default is off, no tag filter; the stored switches are the viewer's defaults that the
    // listing module names. A box for each switch that is on, and ticked.
    using R = qzhtml::THtmlReporter;
    std::uint32_t Flags = 0;
    Form.HtmlReporter->GetReportFlags(Flags);
    QCOMPARE(Flags, std::uint32_t{R::rfAll & ~(R::rfPHPs | R::rfTagsFiltered)});
    QCOMPARE(Flags, tint::ViewerReportFlags);
    QVERIFY(Form.HtmlReporter->ConvertEntities());
    const QList<QCheckBox*> Boxes = Form.GroupBox1->findChildren<QCheckBox*>();
    QCOMPARE(Boxes.size(), 8);
    for (const QCheckBox* Box : Boxes)
      QVERIFY2(Box->isChecked(), qPrintable(Box->objectName()));
    QCOMPARE(Form.lbl_FileName->Caption(),
             QStringLiteral("Select File first. Check the elements you want to report. "
                            "The click the Report button."));
    QCOMPARE(Form.btn_Select->text(), QStringLiteral("&Select a HTML file"));
    QCOMPARE(Form.btn_Report->text(), QStringLiteral("&Report Elements in different colors"));
    QCOMPARE(Form.GroupBox1->title(), QStringLiteral("Select which type of elements to report"));
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0});
    QCOMPARE(Form.RichEdit->Encoding(), tint::TDisplayEncoding::Auto);
    QVERIFY(!Form.chk_Html5->isChecked());
    QVERIFY(!Form.HtmlReporter->Html5Syntax());
    QVERIFY(!Form.HtmlReporter->Utf8References());
    QVERIFY(!Form.FindBar->isVisibleTo(&Form));

    QStringList Order;
    QWidget* W = Form.RichEdit;
    const auto Takes = [&](QWidget* X) {
      return X->focusPolicy() != Qt::NoFocus && X->isVisibleTo(&Form);
    };
    do {
      Order << W->objectName();
      W = W->nextInFocusChain();
      while (!Takes(W) && W != Form.RichEdit)
        W = W->nextInFocusChain();
    } while (W != Form.RichEdit);
    QCOMPARE(Order.join(QLatin1Char(' ')),
             QStringLiteral("RichEdit btn_Select btn_Recent chk_ASPs chk_Comments chk_Scripts "
                            "chk_Styles chk_SSIs chk_Tags chk_Text chk_DTDs btn_Report "
                            "cmb_Encoding chk_Html5"));
  }

  // Every control has a mnemonic of its own (the find bar's close button has Esc); a label's
  // goes to its control.
  void everyControlHasAMnemonic() {
    TFormMain Form;
    QStringList Keys;
    for (QWidget* W : Form.findChildren<QWidget*>()) {
      if (W->objectName().isEmpty() || W->objectName().startsWith(QStringLiteral("qt_")))
        continue; // a part of a control, such as the find field's clear button
      QString Text;
      if (auto* Button = qobject_cast<QAbstractButton*>(W);
          Button && Button != Form.FindBar->btn_Close)
        Text = Button->text();
      else if (auto* Label = qobject_cast<QLabel*>(W); Label && Label->buddy())
        Text = Label->text();
      else if (W->focusPolicy() != Qt::NoFocus && !qobject_cast<TRichEdit*>(W) &&
               !qobject_cast<QLineEdit*>(W) && !qobject_cast<QComboBox*>(W) &&
               W != Form.FindBar->btn_Close && W->isVisibleTo(&Form))
        QFAIL(qPrintable(W->objectName() + QStringLiteral(" takes focus but has no mnemonic")));
      else
        continue;
      const qsizetype At = Text.indexOf(QLatin1Char('&'));
      QVERIFY2(At >= 0 && At + 1 < Text.size(), qPrintable(Text));
      Keys << Text.mid(At + 1, 1).toUpper();
    }
    QCOMPARE(Keys.size(), 16);
    Keys.removeDuplicates();
    QCOMPARE(Keys.size(), 16);
  }

  // The window carries the program's icon, drawn from its SVG at any size, and names its
  // desktop entry.
  void windowHasTheProgramsIcon() {
    TFormMain Form;
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("tintwise"));
    const QImage Icon = Form.windowIcon().pixmap(48).toImage();
    QCOMPARE(Icon.size(), QSize(48, 48));
    QCOMPARE(Icon.pixelColor(24, 24), QColor(Qt::white)); // the page
    QCOMPARE(Icon.pixelColor(1, 1).alpha(), 0);           // around it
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
    QTest::newRow("tag values: a tab, UTF-8, a line break")
        << QByteArray("<p title=\"a\tb\" lang=\"caf\xc3\xa9\">"
                      "<p title=\"1\n2\">")
        << QString::fromUtf8("|<P title=\"a\tb\" lang=\"café\">| #ff0000\n"
                             "|<P title=\"1 #ff0000\n2\">| #ff0000\n");
    QTest::newRow("bytes above 127")
        << QByteArray("caf\xe9 \xe2\x82\xac \x80") << QString::fromUtf8("|café € €| #000000\n");
    QTest::newRow("line breaks inside an element")
        << QByteArray("<!--a\r\nb\rc\nd-->")
        << "|a #000080 italic\nb #000080 italic\nc #000080 italic\nd| #000080 italic\n";
    QTest::newRow("controls shown as escapes")
        << QByteArray("<!--\x1b[2J\xe2\x80\xae-->") << "|\\x1b[2J\\u202e| #000080 italic\n";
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
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit), Expected);
  }

  // Lines handed over in the store's form keep their looks whatever numbers the view gave
  // its looks before.
  void linesComeWithTheirLooks() {
    TRichEdit View;
    const TLineAttributes Red{tint::clRed}, Blue{tint::clNavy, tint::TFontStyle::Italic};
    View.SetSelAttributes(Red);
    View.AddLine("first");
    TLineStore::TWriter Writer;
    Writer.AddFramed("second", 1);
    Writer.AddFramed("third", 0);
    TLineStore::TRecords Records;
    Writer.Take(Records);
    const TLineAttributes Looks[] = {Red, Blue};
    View.AddLines(Records, Looks);
    QCOMPARE(View.LineCount(), std::size_t{3});
    QCOMPARE(View.LineText(1), QStringLiteral("|second|"));
    QVERIFY(View.LineAttributes(0) == Red);
    QVERIFY(View.LineAttributes(1) == Blue);
    QVERIFY(View.LineAttributes(2) == Red);
  }

  // Every case of the display table, through the window's line store: the text a copy
  // gives, and the text painted with the window's own tab stops.
  void displayCasesShowAsTheTableSays_data() {
    QTest::addColumn<int>("Case");
    for (std::size_t I = 0; I < std::size(DisplayCases); ++I)
      QTest::newRow(std::string(DisplayCases[I].Name).c_str()) << static_cast<int>(I);
  }

  void displayCasesShowAsTheTableSays() {
    QFETCH(int, Case);
    const TDisplayCase& C = DisplayCases[Case];
    TRichEdit View;
    View.SetEncoding(C.Encoding);
    View.AddLine(C.Bytes);
    QStringList Copied, Shown;
    for (std::size_t I = 0; I < View.LineCount(); ++I) {
      Copied << View.LineText(I);
      std::size_t Start = 0;
      Shown << View.DisplayText(View.Lines().Line(I).Text, 0, 1000, Start);
      QCOMPARE(Start, std::size_t{0});
    }
    const QStringList Expected =
        QString::fromUtf8(C.Shown.data(), static_cast<qsizetype>(C.Shown.size()))
            .split(QLatin1Char('\n'));
    QCOMPARE(Copied, Expected);
    QStringList ExpectedShown;
    for (const QString& Line : Expected)
      ExpectedShown << Painted(Line);
    QCOMPARE(Shown, ExpectedShown);
  }

  // Painting from a column in the middle of a line: a tab that straddles the first column
  // is painted whole, from where it starts; an escape from its first character in sight.
  void paintingFromAColumn_data() {
    QTest::addColumn<QByteArray>("Line");
    QTest::addColumn<int>("FirstColumn");
    QTest::addColumn<int>("Columns");
    QTest::addColumn<QString>("Painted");
    QTest::addColumn<int>("Start");
    QTest::newRow("plain") << QByteArray("abcdef") << 2 << 3 << "cde" << 2;
    QTest::newRow("tab straddles") << QByteArray("a\tb") << 4 << 5 << "       b" << 1;
    QTest::newRow("escape split") << QByteArray("a\x01z") << 2 << 2 << "x0" << 2;
    QTest::newRow("UTF-8 counts one cell")
        << QByteArray("\xc3\xa9\xc3\xa9xy") << 2 << 9 << "xy" << 2;
    QTest::newRow("past the end") << QByteArray("ab") << 5 << 3 << "" << 2;
  }

  void paintingFromAColumn() {
    QFETCH(QByteArray, Line);
    QFETCH(int, FirstColumn);
    QFETCH(int, Columns);
    QFETCH(QString, Painted);
    QFETCH(int, Start);
    TRichEdit View;
    std::size_t StartColumn = 99;
    QCOMPARE(View.DisplayText(Line.toStdString(), static_cast<std::size_t>(FirstColumn),
                              static_cast<std::size_t>(Columns), StartColumn),
             Painted);
    QCOMPARE(StartColumn, static_cast<std::size_t>(Start));
  }

  // Each switch of the table that the window starts with on has a box named after it, and
  // a click on the box flips that switch alone; the others have none.
  void checkBoxesRewireTheReporter_data() {
    QTest::addColumn<int>("Row");
    for (std::size_t I = 0; I < qzhtml::ReportSwitchTable.size(); ++I)
      QTest::newRow(std::string(qzhtml::ReportSwitchTable[I].Property).c_str())
          << static_cast<int>(I);
  }

  void checkBoxesRewireTheReporter() {
    QFETCH(int, Row);
    const qzhtml::TReportSwitchInfo& Switch =
        qzhtml::ReportSwitchTable[static_cast<std::size_t>(Row)];
    TFormMain Form;
    Form.show(); // laid out, so a click lands on the box
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    std::string_view Name = Switch.Property;
    Name.remove_prefix(std::string_view("Report").size());
    auto* Check = Form.GroupBox1->findChild<QCheckBox*>(
        QStringLiteral("chk_") +
        QString::fromLatin1(Name.data(), static_cast<qsizetype>(Name.size())));
    const std::uint32_t Start = tint::ViewerReportFlags;
    if ((Start & Switch.Flag) == 0) {
      QVERIFY(!Check);
      return;
    }
    QVERIFY(Check);
    const auto Flags = [&Form] {
      std::uint32_t F = 0;
      Form.HtmlReporter->GetReportFlags(F);
      return F;
    };
    QTest::mouseClick(Check, Qt::LeftButton);
    QCOMPARE(Flags(), Start & ~Switch.Flag);
    QVERIFY(!Form.HtmlReporter->GetPublishedBool(std::string(Switch.Property)));
    QTest::mouseClick(Check, Qt::LeftButton);
    QCOMPARE(Flags(), Start);
  }

  void untickingTagsRelistsOnReportOnly() {
    TFormMain Form;
    Form.OpenFile(Write("<p>a</p><script>s</script><style>t</style><% x %>"));
    QVERIFY(RunEnds(Form));
    const QString Full = Listing(*Form.RichEdit);
    Form.chk_Tags->click();
    Form.chk_ASPs->click();
    QCOMPARE(Listing(*Form.RichEdit), Full); // the view waits for Report
    Form.btn_Report->click();
    QVERIFY(RunEnds(Form));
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
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.lbl_FileName->Caption(), Path);
    QCOMPARE(Form.windowTitle(), QStringLiteral("page.html \u2014 qzHtmlParser: Tintwise Example"));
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
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit), Listed);
    Form.show();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    {
      TDialogAnswer Answer;
      QTest::keyClick(&Form, Qt::Key_O, Qt::ControlModifier);
      QCOMPARE(Answer.Runs, 1);
    }
  }

  // An editor that saves by renaming a new file over the old one: Report lists the new
  // content, from the file the name now names.
  void reportReadsAFileSavedByRename() {
    TFormMain Form;
    const QString Path = Write("<b>old</b>", QStringLiteral("edit.html"));
    Form.OpenFile(Path);
    QVERIFY(RunEnds(Form));
    const QString Saved = Write("<i>new</i>", QStringLiteral("edit.html.tmp"));
    QCOMPARE(std::rename(QFile::encodeName(Saved).constData(), QFile::encodeName(Path).constData()),
             0);
    Form.btn_Report->click();
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit),
             QStringLiteral("|<I>| #ff0000\n|new| #000000\n|</I>| #ff0000\n"));
  }

  // The files opened last, the latest first and each once, at most eight, kept for the next
  // time; choosing one opens it.
  void recentFilesAreKept() {
    QStringList Paths;
    {
      TFormMain Form;
      QVERIFY(!Form.btn_Recent->isEnabled());
      for (int I = 0; I < 10; ++I) {
        Paths.prepend(Write("<p>", QStringLiteral("r%1.html").arg(I)));
        Form.OpenFile(Paths.front());
        QVERIFY(RunEnds(Form));
      }
      Form.OpenFile(Paths[3]); // again: to the top
      QVERIFY(RunEnds(Form));
      Paths.move(3, 0);
      QCOMPARE(Form.RecentFiles(), Paths.mid(0, TFormMain::MaxRecentFiles));
      QVERIFY(Form.btn_Recent->isEnabled());
    }
    TFormMain Form;
    QCOMPARE(Form.RecentFiles(), Paths.mid(0, TFormMain::MaxRecentFiles));
    const QList<QAction*> Actions = Form.btn_Recent->menu()->actions();
    QCOMPARE(Actions.size(), TFormMain::MaxRecentFiles + 2); // a separator, "Clear the list"
    QCOMPARE(Actions[1]->text(), QStringLiteral("&2 ") + Paths[1]);
    Actions[1]->trigger();
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.lbl_FileName->Caption(), Paths[1]);
    QCOMPARE(Form.RecentFiles().front(), Paths[1]);
    Form.btn_Recent->menu()->actions().back()->trigger();
    QVERIFY(Form.RecentFiles().isEmpty());
    QVERIFY(!Form.btn_Recent->isEnabled());
  }

  void fileThatCannotBeOpened_data() {
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QString>("Reason");
    QTest::newRow("missing") << FDir.filePath(QStringLiteral("no such file.html"))
                             << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("no permission") << FDir.filePath(QStringLiteral("unreadable.html"))
                                   << QString::fromLocal8Bit(std::strerror(EACCES));
    QTest::newRow("directory") << FDir.path() << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("named pipe, no writer")
        << FDir.filePath(QStringLiteral("fifo.html")) << QStringLiteral("It is a named pipe");
    QTest::newRow("device") << QStringLiteral("/dev/zero") << QStringLiteral("It is a device");
  }

  // The reason shows in the status bar, not only in a tool tip; and the listing goes with the
  // file, since the caption now says that none is open.
  void fileThatCannotBeOpened() {
    QFETCH(QString, Path);
    QFETCH(QString, Reason);
    if (Path.endsWith(QStringLiteral("fifo.html")) && !QFileInfo::exists(Path))
      QCOMPARE(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0);
    if (Path.endsWith(QStringLiteral("unreadable.html"))) {
      Write("<p>", QStringLiteral("unreadable.html"));
      QFile(Path).setPermissions({});
      if (QFileInfo(Path).isReadable())
        QSKIP("this user reads every file");
    }
    TMessages Messages;
    TFormMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.OpenFile(Write("<i>kept</i>"));
    QVERIFY(RunEnds(Form));
    QTest::mouseClick(Form.RichEdit->viewport(), Qt::LeftButton, {},
                      QPoint(2, Form.RichEdit->fontMetrics().lineSpacing() / 2));
    QVERIFY(Form.lbl_Place->isVisible());
    {
      TDialogAnswer Answer(Path);
      Form.btn_Select->click();
    }
    QVERIFY(!Form.Running());
    QCOMPARE(Form.lbl_FileName->Caption(), QStringLiteral("Error opening file."));
    QVERIFY(Form.lbl_FileName->toolTip().contains(QFileInfo(Path).fileName()));
    QCOMPARE(Form.windowTitle(), QStringLiteral("qzHtmlParser: Tintwise Example"));
    const QString Note = Form.lbl_Note->Caption();
    QVERIFY(Form.lbl_Note->isVisible());
    QVERIFY2(Note.startsWith(QStringLiteral("Error opening file. ")), qPrintable(Note));
    QVERIFY2(Note.contains(Path) && Note.contains(Reason), qPrintable(Note));
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0});
    QCOMPARE(Form.Places().Count(), std::size_t{0});
    QVERIFY(!Form.lbl_Place->isVisible()); // no place of the old file's either
    QVERIFY(Messages.Shown.isEmpty());
    Form.btn_Report->click(); // no file any more: nothing happens
    QVERIFY(!Form.Running());
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0});
    // The next file opened clears the note.
    Form.OpenFile(Write("<i>next</i>", QStringLiteral("next.html")));
    QVERIFY(RunEnds(Form));
    QVERIFY(!Form.lbl_Note->isVisible());
    QVERIFY(Form.lbl_FileName->Caption().endsWith(QStringLiteral("next.html")));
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
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{1});
    Form.OpenFile(Write("", QStringLiteral("empty.html")));
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0});
    QVERIFY(Form.lbl_FileName->Caption().endsWith(QStringLiteral("empty.html")));
  }

  // A zero byte ends the input, and a note says where; so early, it suggests UTF-16.
  void zeroByteEndsTheListing() {
    TFormMain Form;
    const QString Listed =
        QStringLiteral("|<P>| #ff0000\n| | #000000\n|<B>| #ff0000\n|a| #000000\n");
    Form.OpenFile(Write(QByteArray("<p>\n<b>a\0<b>never</b>", 22)));
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit), Listed);
    const QString Note = QStringLiteral(
        "A zero byte at offset 8 (line 2, column 5) ends the input; the rest is not listed.");
    QVERIFY(Form.lbl_Note->isVisibleTo(&Form));
    QCOMPARE(Form.lbl_Note->Caption(), Note);
    Form.btn_Report->click(); // a second run starts again at the first byte
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit), Listed);
    QCOMPARE(Form.lbl_Note->Caption(), Note);
    // UTF-16 without a byte order mark is not recognised: only the hint says what it may be.
    Form.OpenFile(Write(QByteArray("<\0p\0>\0", 6), QStringLiteral("utf16.html")));
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t{0}); // "<" and the end: no element
    QCOMPARE(Form.lbl_Note->Caption(),
             QStringLiteral("A zero byte at offset 1 (line 1, column 2) ends the input; the rest "
                            "is not listed (is it UTF-16?)."));
    // With one it is read, and a zero byte in it ends it as in any other input, with no hint.
    Form.OpenFile(
        Write(QByteArray("\xff\xfe<\0p\0>\0\0\0<\0b\0>\0", 16), QStringLiteral("utf16bom.html")));
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit), QStringLiteral("|<P>| #ff0000\n"));
    QCOMPARE(Form.lbl_Note->Caption(),
             QStringLiteral("UTF-16LE (byte order mark), listed as UTF-8; offsets count UTF-8 "
                            "bytes. A zero byte at offset 3 (line 1, column 4) ends the input; "
                            "the rest is not listed."));
    Form.OpenFile(Write("<p>", QStringLiteral("whole.html")));
    QVERIFY(RunEnds(Form));
    QVERIFY(!Form.lbl_Note->isVisibleTo(&Form)); // a whole listing has none
  }

  // The same, whether the run ends within the click or goes on in the background.
  void errorInReportRunIsShownAndLinesKept_data() {
    QTest::addColumn<int>("HoldTime");
    QTest::newRow("within the click") << 10000;
    QTest::newRow("in the background") << 0;
  }

  void errorInReportRunIsShownAndLinesKept() {
    QFETCH(int, HoldTime);
    TMessages Messages;
    TFormMain Form;
    Form.SetHoldTime(std::chrono::milliseconds(HoldTime));
    Form.OpenFile(Write("<p>a</p><b>b</b>"));
    QVERIFY(RunEnds(Form));
    TThrower Thrower;
    const auto B = std::find(qzhtml::TagNames.begin(), qzhtml::TagNames.end(), "B");
    Form.HtmlReporter->SetTagHandler(static_cast<std::int8_t>(B - qzhtml::TagNames.begin()),
                                     qzhtml::Bind<&TThrower::Throw>(Thrower));
    Form.btn_Report->click();
    QVERIFY(RunEnds(Form));
    QCOMPARE(Messages.Shown, QStringList{QStringLiteral("Handler failed.")});
    QCOMPARE(Listing(*Form.RichEdit),
             QStringLiteral("|<P>| #ff0000\n|a| #000000\n|</P>| #ff0000\n"));
    QVERIFY(Form.btn_Report->isEnabled());
    // The same error while opening a file ends in the label instead, the file released.
    TDialogAnswer Answer(Write("<b>", QStringLiteral("other.html")));
    Form.btn_Select->click();
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.lbl_FileName->Caption(), QStringLiteral("Error opening file."));
    QCOMPARE(Messages.Shown.size(), 1);
    Form.btn_Report->click();
    QVERIFY(!Form.Running());
  }

  // An element the parser cannot hold ends the listing with a note, not an error message;
  // a tag's handler throws as the parser would at its limit.
  void elementTooLargeEndsTheListingWithANote() {
    TMessages Messages;
    TFormMain Form;
    Form.OpenFile(Write("<p>a</p>\n<b>b</b>"));
    QVERIFY(RunEnds(Form));
    TThrower Thrower;
    const auto B = std::find(qzhtml::TagNames.begin(), qzhtml::TagNames.end(), "B");
    Form.HtmlReporter->SetTagHandler(static_cast<std::int8_t>(B - qzhtml::TagNames.begin()),
                                     qzhtml::Bind<&TThrower::TooLarge>(Thrower));
    Form.btn_Report->click();
    QVERIFY(RunEnds(Form));
    QVERIFY(Messages.Shown.isEmpty());
    QCOMPARE(Listing(*Form.RichEdit),
             QStringLiteral("|<P>| #ff0000\n|a| #000000\n|</P>| #ff0000\n| | #000000\n"));
    QVERIFY(Form.lbl_Note->isVisibleTo(&Form));
    QCOMPARE(Form.lbl_Note->Caption(),
             QStringLiteral("The element at offset 9 (line 2, column 1) is too large to read "
                            "(2 GiB or more); the rest is not listed."));
    QVERIFY(Form.btn_Report->isEnabled());
  }

  void errorOutOfAnyEventStopsAtTheApplication() {
    TMessages Messages;
    TThrowingObject Object;
    QEvent Event(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&Object, &Event));
    QCOMPARE(Messages.Shown, QStringList{QStringLiteral("Out of memory.")});
  }

  // A long run goes on while the window scrolls and takes clicks; it refuses a second run
  // and the controls that would change it.
  void runGoesOnWhileTheWindowTakesInput() {
    TFormMain Form;
    Form.SetHoldTime(0ms);
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    const QByteArray Big = BigPage(3000000);
    const QString Path = Write(Big);
    const QString Other = Write("<i>", QStringLiteral("other.html"));
    Form.OpenFile(Path);
    QVERIFY(Form.Running());
    TWhen During([&] { return Form.RichEdit->LineCount() > 1000; },
                 [&] {
                   QVERIFY(Form.Running());
                   QVERIFY(!Form.btn_Report->isEnabled());
                   QVERIFY(!Form.btn_Select->isEnabled());
                   QVERIFY(!Form.GroupBox1->isEnabled());
                   QVERIFY(!Form.chk_Html5->isEnabled());
                   QVERIFY(Form.prg_Run->isVisibleTo(&Form));
                   QScrollBar* V = Form.RichEdit->verticalScrollBar();
                   const int Top = V->value();
                   QTest::keyClick(Form.RichEdit, Qt::Key_PageDown);
                   QVERIFY(V->value() > Top);
                   const std::size_t Lines = Form.RichEdit->LineCount();
                   Form.btn_ReportClick(); // refused: the view is not cleared
                   Form.OpenFile(Other);
                   QVERIFY(Form.RichEdit->LineCount() >= Lines);
                   QCOMPARE(Form.lbl_FileName->Caption(), Path);
                   QMimeData Data;
                   Data.setUrls({QUrl::fromLocalFile(Other)});
                   QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton,
                                         Qt::NoModifier);
                   QApplication::sendEvent(&Form, &Enter);
                   QVERIFY(!Enter.isAccepted());
                 });
    QVERIFY(RunEnds(Form));
    QVERIFY(During.Done);
    QCOMPARE(Form.RichEdit->LineCount(), std::size_t(4 * Big.count('\n')));
    QVERIFY(Form.btn_Report->isEnabled() && Form.btn_Select->isEnabled());
    QVERIFY(Form.GroupBox1->isEnabled());
    QVERIFY(!Form.prg_Run->isVisibleTo(&Form));
    QVERIFY(!Form.RichEdit->HideScrollBars());
  }

  // At the window's first size, a long note and the place of the last line both show in the
  // status bar, side by side: the place whole, the note cut short but still telling.
  void statusBarShowsNoteAndPlaceApart_data() {
    QTest::addColumn<QByteArray>("Html");
    QTest::addColumn<bool>("Stop");
    QTest::addColumn<QString>("NoteStart");
    QTest::newRow("stopped") << BigPage(8000000) << true << QStringLiteral("Stopped: the listing");
    QTest::newRow("UTF-16 ended by a zero byte") << QByteArray("\xff\xfe<\0p\0>\0\0\0<\0b\0>\0", 16)
                                                 << false << QStringLiteral("UTF-16LE (byte order");
  }
  void statusBarShowsNoteAndPlaceApart() {
    QFETCH(QByteArray, Html);
    QFETCH(bool, Stop);
    QFETCH(QString, NoteStart);
    TFormMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.SetHoldTime(0ms);
    // Esc once some lines are listed, so that there is a last one to select.
    TWhen Esc([&] { return !Stop || Form.RichEdit->LineCount() >= 2000; },
              [&] {
                if (Stop)
                  QTest::keyClick(Form.RichEdit, Qt::Key_Escape);
              });
    Form.OpenFile(Write(Html));
    QVERIFY(RunEnds(Form));
    QVERIFY(Esc.Done);
    QTest::keyClick(Form.RichEdit, Qt::Key_End);
    QTest::qWait(0); // the status bar lays its widgets out again
    const TLabel& Place = *Form.lbl_Place;
    const TElidedLabel& Note = *Form.lbl_Note;
    QVERIFY(Place.isVisible() && Note.isVisible());
    QVERIFY2(Note.Caption().startsWith(NoteStart), qPrintable(Note.Caption()));
    QVERIFY2(Place.Caption().startsWith(QStringLiteral("Line ")), qPrintable(Place.Caption()));
    QVERIFY(!Note.geometry().intersects(Place.geometry()));
    QVERIFY(Form.StatusBar1->rect().contains(Note.geometry()));
    QVERIFY(Form.StatusBar1->rect().contains(Place.geometry()));
    QVERIFY(Place.contentsRect().width() >= Place.fontMetrics().horizontalAdvance(Place.text()));
    const QString Shown = Note.ShownText();
    QVERIFY2(Shown.startsWith(NoteStart), qPrintable(Shown));
    QCOMPARE(Note.toolTip(), Note.Caption()); // whole in the tool tip
  }

  // The note's label draws what fits, cut with an ellipsis, and keeps its text whole; a
  // layout may narrow it to nearly nothing.
  void elidedLabelCutsOnlyWhatItDraws_data() {
    QTest::addColumn<int>("Spare"); // width beyond the text's, negative: short of it
    QTest::addColumn<bool>("Cut");
    QTest::newRow("room to spare") << 20 << false;
    QTest::newRow("just fits") << 0 << false;
    QTest::newRow("a little short") << -5 << true;
    QTest::newRow("far too narrow") << -200 << true;
  }
  void elidedLabelCutsOnlyWhatItDraws() {
    QFETCH(int, Spare);
    QFETCH(bool, Cut);
    const QString Text = QStringLiteral("Stopped: the listing ends at line 12, column 3.");
    TElidedLabel Label;
    Label.SetCaption(Text);
    const int Width = Label.fontMetrics().horizontalAdvance(Text);
    Label.resize(Width + Spare, Label.sizeHint().height());
    const QString Shown = Label.ShownText();
    QCOMPARE(Label.Caption(), Text);
    QCOMPARE(Shown != Text, Cut);
    if (Cut) {
      QVERIFY2(Shown.endsWith(QChar(0x2026)), qPrintable(Shown));
      QVERIFY(Text.startsWith(Shown.chopped(1)));
    }
    QVERIFY(Label.minimumSizeHint().width() < Width / 4);
  }

  // Esc ends a run; what was listed before it stays, and what is listed is whole elements
  // in order: the start of the full listing.
  void escKeepsWhatWasListed() {
    TFormMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.OpenFile(Write(BigPage(8000000)));
    QVERIFY(RunEnds(Form));
    const auto Full = Stored(*Form.RichEdit);
    Form.SetHoldTime(0ms);
    std::vector<std::pair<std::string, std::uint8_t>> AtEsc;
    TWhen Esc([&] { return Form.RichEdit->LineCount() >= 20000; },
              [&] {
                AtEsc = Stored(*Form.RichEdit);
                QTest::keyClick(Form.RichEdit, Qt::Key_Escape);
              });
    Form.btn_Report->click();
    QVERIFY(RunEnds(Form));
    QVERIFY(Esc.Done);
    const auto Kept = Stored(*Form.RichEdit);
    QVERIFY(Kept.size() >= AtEsc.size());
    QVERIFY(Kept.size() < Full.size());
    QVERIFY(std::equal(AtEsc.begin(), AtEsc.end(), Kept.begin()));
    QVERIFY(std::equal(Kept.begin(), Kept.end(), Full.begin()));
    QVERIFY(Form.btn_Report->isEnabled());
    QVERIFY(!Form.RichEdit->HideScrollBars()); // the run ended as runs end
    // A note says that the listing stopped, and where: at the end of the last element listed.
    // Each of the page's lines is four elements of a line each: "<p class=x>", its text,
    // "</p>" and the line break.
    const qsizetype PageLine = BigPage(1).size();
    const qsizetype Last = static_cast<qsizetype>(Kept.size()) - 1;
    const qsizetype Ends[] = {11, 31, 35, 36};
    const qsizetype Offset = Last / 4 * PageLine + Ends[Last % 4];
    QVERIFY(Form.lbl_Note->isVisible());
    QCOMPARE(Form.lbl_Note->Caption(),
             QStringLiteral("Stopped: the listing ends at line %1, column %2 (byte offset %3); "
                            "the rest is not listed.")
                 .arg(Offset / PageLine + 1)
                 .arg(Offset % PageLine + 1)
                 .arg(Offset));
  }

  void closingDuringRunStopsItFirst() {
    const QByteArray Big = BigPage(8000000);
    auto* Form = new TFormMain;
    Form->SetHoldTime(0ms);
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form));
    Form->OpenFile(Write(Big));
    bool Closed = false;
    TWhen Close([&] { return Form->RichEdit->LineCount() > 0; },
                [&] {
                  Closed = Form->close();
                  QVERIFY(!Form->Running());
                });
    QVERIFY(QTest::qWaitFor([&] { return Close.Done; }, 120000));
    QVERIFY(Closed);
    QVERIFY(!Form->isVisible());
    QVERIFY(Form->RichEdit->LineCount() > 0);
    QVERIFY(Form->RichEdit->LineCount() < std::size_t(4 * Big.count('\n')));
    delete Form;
    // Destroyed with a run under way, as at shutdown: the run is stopped and waited for.
    Form = new TFormMain;
    Form->SetHoldTime(0ms);
    Form->OpenFile(Write(Big, QStringLiteral("big2.html")));
    QVERIFY(Form->Running());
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
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit),
             QStringLiteral("|<EM>| #ff0000\n|dropped| #000000\n|</EM>| #ff0000\n"));
  }

  // The listing's colours were chosen for white: the page stays white under a dark theme,
  // the rest of the window takes the theme, and a selection shows on white.
  void pageIsWhiteWhateverTheTheme() {
    const QPalette Saved = QApplication::palette();
    QPalette Dark;
    for (const auto& [Role, Color] : {std::pair{QPalette::Window, QColor(53, 53, 53)},
                                      {QPalette::WindowText, Qt::white},
                                      {QPalette::Base, QColor(25, 25, 25)},
                                      {QPalette::Text, Qt::white},
                                      {QPalette::Button, QColor(53, 53, 53)},
                                      {QPalette::ButtonText, Qt::white},
                                      {QPalette::Highlight, QColor(42, 130, 218)},
                                      {QPalette::HighlightedText, Qt::black}})
      Dark.setColor(Role, Color);
    QApplication::setPalette(Dark);
    {
      TFormMain Form;
      Form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&Form));
      Form.OpenFile(Write("<p>x</p>"));
      QVERIFY(RunEnds(Form));
      QWidget* Page = Form.RichEdit->viewport();
      QTest::mouseClick(Page, Qt::LeftButton, {}, QPoint(2, 2)); // selects the first line
      QImage Shot = Page->grab().toImage();
      const int Right = Shot.width() - 2;
      QCOMPARE(Shot.pixelColor(Right, Shot.height() - 2), QColor(Qt::white));
      QCOMPARE(Shot.pixelColor(Right, 2), QColor(42, 130, 218));
      QCOMPARE(Form.Panel1->grab().toImage().pixelColor(1, 1), QColor(53, 53, 53));
      // A highlight made for a dark page that would hardly show on white is not used.
      Dark.setColor(QPalette::Highlight, QColor(235, 235, 235));
      QApplication::setPalette(Dark);
      Shot = Page->grab().toImage();
      QVERIFY(Shot.pixelColor(Right, 2).lightness() < 160);
    }
    QApplication::setPalette(Saved);
  }

  // The encoding changes what the view shows at once, from the bytes it holds; it, the
  // window's size and the folder of the last file opened are there again next time.
  void choicesAreRemembered() {
    const QString Path = Write("caf\xc3\xa9", QStringLiteral("choices.html"));
    {
      TFormMain Form;
      Form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&Form));
      Form.OpenFile(Path);
      QVERIFY(RunEnds(Form));
      QCOMPARE(Form.RichEdit->LineText(0), QString::fromUtf8("|café|"));
      QVERIFY(QFile::remove(Path)); // no run reads it again
      Form.cmb_Encoding->setCurrentIndex(1);
      QCOMPARE(Form.RichEdit->Encoding(), tint::TDisplayEncoding::Windows1252);
      QVERIFY(!Form.Running());
      QCOMPARE(Form.RichEdit->LineText(0), QString::fromUtf8("|cafÃ©|"));
      Form.resize(640, 480);
      QVERIFY(Form.close());
    }
    TFormMain Form;
    QCOMPARE(Form.cmb_Encoding->ItemIndex(), 1);
    QCOMPARE(Form.RichEdit->Encoding(), tint::TDisplayEncoding::Windows1252);
    QCOMPARE(Form.size(), QSize(640, 480));
    TDialogAnswer Cancel;
    Form.btn_Select->click();
    QCOMPARE(Cancel.InitialDir, FDir.path());
  }

  // The HTML5 box sets both of the reporter's HTML5 readings for the runs after it, and is
  // kept in the settings, not in the window's description.
  void html5BoxReadsTagsAndReferencesTheHtml5Way() {
    const QString Path = Write("<my-widget data-x=\"a>b\">&NotEqualTilde;</my-widget>",
                               QStringLiteral("html5.html"));
    // Read as the tables know tags, the tag is not one and ends at the first '>'.
    const QString Default = QStringLiteral("|b\">&NotEqualTilde;| #000000\n");
    // Read the HTML5 way, the name is kept and the quoted value runs to its quote; the
    // reference is one of HTML5's, two characters in UTF-8.
    const QString Html5 = QString::fromUtf8("|<MY-WIDGET data-x=\"a>b\">| #ff0000\n"
                                            "|\xe2\x89\x82\xcc\xb8| #000000\n"
                                            "|</MY-WIDGET>| #ff0000\n");
    {
      TFormMain Form;
      Form.OpenFile(Path);
      QVERIFY(RunEnds(Form));
      QCOMPARE(Listing(*Form.RichEdit), Default);
      Form.chk_Html5->click();
      QVERIFY(Form.HtmlReporter->Html5Syntax());
      QVERIFY(Form.HtmlReporter->Utf8References());
      QCOMPARE(Listing(*Form.RichEdit), Default); // until the next Report
      Form.btn_Report->click();
      QVERIFY(RunEnds(Form));
      QCOMPARE(Listing(*Form.RichEdit), Html5);
    }
    TFormMain Form;
    QVERIFY(Form.chk_Html5->isChecked());
    QVERIFY(Form.HtmlReporter->Html5Syntax());
    QVERIFY(Form.HtmlReporter->Utf8References());
    Form.OpenFile(Path);
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit), Html5);
    Form.chk_Html5->click();
    QVERIFY(!Form.HtmlReporter->Html5Syntax());
    QVERIFY(!Form.HtmlReporter->Utf8References());
    QVERIFY(!QSettings().value(QStringLiteral("Listing/Html5")).toBool());
    Form.btn_Report->click();
    QVERIFY(RunEnds(Form));
    QCOMPARE(Listing(*Form.RichEdit), Default);
  }

  // With the HTML5 box, a page whose head declares Shift_JIS after 5 KB of comments is
  // listed in its own characters, as UTF-8 with a note, and references show as characters
  // whatever the Encoding box says; without it, the file's bytes are listed as ever.
  void html5BoxDecodesTheEncodingTheHeadDeclares() {
    QByteArray Page("<head>");
    for (int I = 0; I < 200; ++I)
      Page += "<!-- a comment in the head -->";
    // "<title>日本語</title>" and "<p>ｶﾅ &eacute;" in Shift_JIS.
    Page += "<meta charset=shift_jis><title>\x93\xfa\x96\x7b\x8c\xea</title><p>\xb6\xc5 &eacute;";
    const QString Path = Write(Page, QStringLiteral("sjis.html"));
    const QString Note =
        QStringLiteral("Shift_JIS (meta element), listed as UTF-8; offsets count UTF-8 bytes.");
    TFormMain Form;
    Form.cmb_Encoding->setCurrentIndex(1); // Windows-1252
    Form.OpenFile(Path);
    QVERIFY(RunEnds(Form));
    QVERIFY(!Listing(*Form.RichEdit).contains(QString::fromUtf8("\xe6\x97\xa5")));
    QVERIFY(!Form.lbl_Note->isVisibleTo(&Form));
    Form.chk_Html5->click();
    Form.btn_Report->click();
    QVERIFY(RunEnds(Form));
    const QString Shown = Listing(*Form.RichEdit);
    QVERIFY2(Shown.contains(QString::fromUtf8("|\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e|")),
             qPrintable(Shown.right(200)));
    QVERIFY2(Shown.contains(QString::fromUtf8("|\xef\xbd\xb6\xef\xbe\x85 \xc3\xa9|")),
             qPrintable(Shown.right(200)));
    QCOMPARE(Form.lbl_Note->Caption(), Note);
    QCOMPARE(Form.RichEdit->Encoding(), tint::TDisplayEncoding::Auto);
  }

  // A file with a UTF-16 byte order mark is listed as its UTF-8 would be, with the same
  // places (those of the UTF-8), and a note says so.
  void utf16IsListedAsUtf8_data() {
    QTest::addColumn<bool>("BigEndian");
    QTest::addColumn<QString>("Note");
    QTest::newRow("LE") << false
                        << QStringLiteral("UTF-16LE (byte order mark), listed as UTF-8; offsets "
                                          "count UTF-8 bytes.");
    QTest::newRow("BE") << true
                        << QStringLiteral("UTF-16BE (byte order mark), listed as UTF-8; offsets "
                                          "count UTF-8 bytes.");
  }

  void utf16IsListedAsUtf8() {
    QFETCH(bool, BigEndian);
    QFETCH(QString, Note);
    // Three bytes of UTF-8 from two of UTF-16, a pair of surrogates, line ends of both kinds.
    const QString Page =
        QString::fromUtf8("<p title=\"\xe6\x97\xa5\">caf\xc3\xa9\n<b>\xf0\x9f\x98\x80</b>\r\n<i>x");
    QByteArray Utf16 = BigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
    for (const QChar C : Page) {
      const char High = static_cast<char>(C.unicode() >> 8), Low = static_cast<char>(C.unicode());
      Utf16.append(BigEndian ? High : Low).append(BigEndian ? Low : High);
    }
    const auto Shown = [](const TFormMain& Form) {
      QStringList Lines;
      for (std::size_t I = 0; I < Form.RichEdit->LineCount(); ++I) {
        const TPlaceStore::TPlace P = Form.Places().Find(I).value();
        Lines << QStringLiteral("%1 %2:%3 ").arg(P.Start).arg(P.Line).arg(P.Column) +
                     Form.RichEdit->LineText(I);
      }
      return Lines;
    };
    TFormMain Form;
    Form.OpenFile(Write(Page.toUtf8(), QStringLiteral("utf8.html")));
    QVERIFY(RunEnds(Form));
    const QStringList Utf8 = Shown(Form);
    QCOMPARE(Utf8.size(), 8);
    QCOMPARE(Utf8[3], QString::fromUtf8("24 2:4 |\xf0\x9f\x98\x80|")); // offsets of the UTF-8
    QVERIFY(!Form.lbl_Note->isVisibleTo(&Form));
    Form.OpenFile(Write(Utf16, QStringLiteral("utf16.html")));
    QVERIFY(RunEnds(Form));
    QCOMPARE(Shown(Form), Utf8);
    QVERIFY(Form.lbl_Note->isVisibleTo(&Form));
    QCOMPARE(Form.lbl_Note->Caption(), Note);
    Form.btn_Report->click(); // once a run, not once more
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.lbl_Note->Caption(), Note);
    // The Encoding box is about a file's own bytes: the UTF-8 made of UTF-16 shows as such.
    Form.cmb_Encoding->setCurrentIndex(1);
    QCOMPARE(Shown(Form), Utf8);
    Form.btn_Report->click();
    QVERIFY(RunEnds(Form));
    QCOMPARE(Shown(Form), Utf8);
    Form.OpenFile(Write(Page.toUtf8(), QStringLiteral("utf8.html")));
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.RichEdit->Encoding(), tint::TDisplayEncoding::Windows1252);
  }

  // Dialogs carry their own titles only. The platform appends the application's display
  // name, when one is set, to the title of every window, dialogs too: none is set, and the
  // main window puts the program's name into its caption itself.
  void dialogTitlesAreTheirOwn() {
    TFormMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    QCOMPARE(Form.windowTitle(), QStringLiteral("qzHtmlParser: Tintwise Example"));
    QStringList Titles;
    QTimer Closer; // closes each real dialog as it shows, taking its title
    connect(&Closer, &QTimer::timeout, &Closer, [&] {
      if (QWidget* Dialog = QApplication::activeModalWidget()) {
        Titles << Dialog->windowTitle() + QStringLiteral(" (") +
                      QString::fromLatin1(Dialog->metaObject()->className()) + QLatin1Char(')');
        Dialog->close();
      }
    });
    Closer.start(10);
    TOpenDialog::SetExecutor({});
    Form.btn_Select->click();
    TThrower Thrower;
    Application->Dispatch(qzhtml::Bind<&TThrower::Throw>(Thrower));
    QCOMPARE(Titles, (QStringList{QStringLiteral("Select a HTML-file to display (QFileDialog)"),
                                  QStringLiteral("qzHtmlParser: Tintwise Example (QMessageBox)")}));
  }

  // Ctrl+F opens the bar; Enter and F3 find the next match, with Shift the previous one,
  // round past either end; the match is scrolled to and marked; Esc closes the bar.
  void findInTheWindow() {
    TFormMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    QByteArray Html;
    for (int I = 0; I < 2000; ++I)
      Html += "<p>line " + QByteArray::number(I) + "</p>\n"; // line I is listed as 4 I + 1
    Form.OpenFile(Write(Html));
    QVERIFY(RunEnds(Form));
    TRichEdit& View = *Form.RichEdit;
    const auto MatchedLine = [&] { return View.Match() ? qint64(View.Match()->Place.Line) : -1; };
    const auto InSight = [&] {
      const qint64 Top = View.verticalScrollBar()->value();
      return MatchedLine() >= Top &&
             MatchedLine() < Top + View.viewport()->height() / View.fontMetrics().lineSpacing();
    };

    QTest::keyClick(&Form, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(Form.FindBar->isVisible());
    QLineEdit* Edit = Form.FindBar->edt_Find;
    QVERIFY(Edit->hasFocus());
    QTest::keyClicks(Edit, QStringLiteral("LINE 199"));
    const struct {
      Qt::Key Key;
      Qt::KeyboardModifiers Modifiers;
      qint64 Line;
      const char* Result;
    } Steps[] = {
        {Qt::Key_Return, Qt::NoModifier, 4 * 199 + 1, ""},
        {Qt::Key_F3, Qt::NoModifier, 4 * 1990 + 1, ""},
        {Qt::Key_F3, Qt::ShiftModifier, 4 * 199 + 1, ""},
        {Qt::Key_Return, Qt::ShiftModifier, 4 * 1999 + 1, "Continued from the bottom"},
        {Qt::Key_Return, Qt::NoModifier, 4 * 199 + 1, "Continued from the top"},
        {Qt::Key_F3, Qt::ShiftModifier, 4 * 1999 + 1, "Continued from the bottom"},
    };
    for (const auto& Step : Steps) {
      QTest::keyClick(Edit, Step.Key, Step.Modifiers);
      QCOMPARE(MatchedLine(), Step.Line);
      QVERIFY(InSight());
      QCOMPARE(Form.FindBar->Result(), QString::fromLatin1(Step.Result));
    }
    QCOMPARE(View.Match()->Place.Offset, std::size_t{1});
    QCOMPARE(View.Match()->Length, std::size_t{8});
    const QImage Shot = View.viewport()->grab().toImage();
    bool Marked = false;
    for (int Y = 0; Y < Shot.height() && !Marked; ++Y)
      for (int X = 0; X < Shot.width() && !Marked; ++X)
        Marked = Shot.pixelColor(X, Y) == QColor(255, 255, 0);
    QVERIFY(Marked);

    Edit->setText(QStringLiteral("absent"));
    QTest::keyClick(Edit, Qt::Key_Return);
    QVERIFY(!View.Match());
    QCOMPARE(Form.FindBar->Result(), QStringLiteral("Not found"));
    QTest::keyClick(Edit, Qt::Key_Escape);
    QVERIFY(!Form.FindBar->isVisible());
    QVERIFY(View.hasFocus());
  }

  // Clicking a line shows where its element starts: the first line of an element and a
  // later one alike, line ends CR LF, LF and a lone CR each counting once.
  void statusBarShowsWhereTheElementStarts_data() {
    QTest::addColumn<QString>("Line");
    QTest::addColumn<QString>("Status");
    QTest::newRow("first tag") << "|<HTML>|"
                               << "Line 1, column 1, byte offset 0";
    QTest::newRow("after CR LF and blanks") << "|<P class=\"x\">|"
                                            << "Line 3, column 3, byte offset 18";
    QTest::newRow("text") << "|Hi there |"
                          << "Line 3, column 14, byte offset 29";
    QTest::newRow("after a lone CR") << "|</P>|"
                                     << "Line 5, column 1, byte offset 41";
    QTest::newRow("PRE text, first line") << "|a"
                                          << "Line 5, column 10, byte offset 50";
    QTest::newRow("PRE text, its second line") << "b|"
                                               << "Line 5, column 10, byte offset 50";
  }
  void statusBarShowsWhereTheElementStarts() {
    QFETCH(QString, Line);
    QFETCH(QString, Status);
    TFormMain Form;
    Form.resize(600, 800);
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.OpenFile(Write("<html>\r\n<body>\r\n  <p class=x>Hi\r\n  there\r</p><pre>a\nb</pre>\n"));
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.lbl_Place->Caption(), QString());
    std::size_t Index = 0;
    while (Index < Form.RichEdit->LineCount() && Form.RichEdit->LineText(Index) != Line)
      ++Index;
    QVERIFY(Index < Form.RichEdit->LineCount());
    const int Height = Form.RichEdit->fontMetrics().lineSpacing();
    QTest::mouseClick(Form.RichEdit->viewport(), Qt::LeftButton, {},
                      QPoint(2, static_cast<int>(Index) * Height + Height / 2));
    QCOMPARE(Form.RichEdit->Caret(), static_cast<std::ptrdiff_t>(Index));
    QCOMPARE(Form.lbl_Place->Caption(), Status);
    Form.btn_Report->click(); // a new run clears it
    QVERIFY(RunEnds(Form));
    QCOMPARE(Form.lbl_Place->Caption(), QString());
  }

  // Up, Down, Page Up/Down, Home and End move the selected line, the status bar with it, and
  // keep it in sight; with Shift they extend the selection.
  void keysMoveTheSelectedLine() {
    TFormMain Form;
    Form.resize(600, 400);
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QByteArray Html;
    for (int I = 0; I < 500; ++I)
      Html += "<b>x</b>"; // line 3 I + K: element K of "<B>", "x", "</B>", at 8 I + 0, 3, 4
    Form.OpenFile(Write(Html));
    QVERIFY(RunEnds(Form));
    TRichEdit& View = *Form.RichEdit;
    View.setFocus();
    const int Rows =
        std::max(1, View.viewport()->height() /
                        static_cast<int>(std::ceil(QFontMetricsF(View.font()).lineSpacing())));
    const struct {
      Qt::Key Key;
      Qt::KeyboardModifiers Modifiers;
      std::ptrdiff_t Caret, Anchor;
    } Steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 0, 0}, // no caret yet: the first line in sight
        {Qt::Key_Down, Qt::NoModifier, 1, 1},
        {Qt::Key_Down, Qt::ShiftModifier, 2, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 2 + Rows, 2 + Rows},
        {Qt::Key_PageUp, Qt::ShiftModifier, 2, 2 + Rows},
        {Qt::Key_End, Qt::NoModifier, 1499, 1499},
        {Qt::Key_Up, Qt::NoModifier, 1498, 1498},
        {Qt::Key_PageDown, Qt::NoModifier, 1499, 1499},
        {Qt::Key_Home, Qt::NoModifier, 0, 0},
        {Qt::Key_Up, Qt::NoModifier, 0, 0},
        {Qt::Key_End, Qt::ShiftModifier, 1499, 0},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {Qt::Key_Down, Qt::NoModifier, 1, 1},
    };
    for (const auto& Step : Steps) {
      QTest::keyClick(&View, Step.Key, Step.Modifiers);
      QCOMPARE(View.Caret(), Step.Caret);
      const QStringList Selected = View.SelectedText().split(QLatin1Char('\n'));
      QCOMPARE(Selected.size() - 1, std::abs(Step.Caret - Step.Anchor) + 1);
      const int Top = View.verticalScrollBar()->value();
      QVERIFY(Step.Caret >= Top && Step.Caret < Top + Rows);
      const std::ptrdiff_t Offset =
          Step.Caret / 3 * 8 + std::array{0, 3, 4}[static_cast<std::size_t>(Step.Caret % 3)];
      QCOMPARE(Form.lbl_Place->Caption(),
               QStringLiteral("Line 1, column %1, byte offset %2").arg(Offset + 1).arg(Offset));
    }
  }

  // A copy gives the selected lines as shown; one past the limit is refused with a message,
  // the clipboard left as it was.
  void copyGivesTheSelectionOrRefusesIt() {
    TMessages Messages;
    TRichEdit View;
    for (int I = 0; I < 1000; ++I)
      View.AddLine("|line " + std::to_string(I) + (I == 2 ? " caf\xc3\xa9|" : "|"));
    QTest::keyClick(&View, Qt::Key_Down);
    QTest::keyClick(&View, Qt::Key_Down);
    QTest::keyClick(&View, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&View, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("|line 1|\n|line 2 café|\n"));
    View.SetCopyLimit(100);
    QTest::keyClick(&View, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&View, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(Messages.Shown.size(), 1);
    QVERIFY2(Messages.Shown.front().startsWith(
                 QStringLiteral("The selection of 1000 lines is too large to copy")),
             qPrintable(Messages.Shown.front()));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("|line 1|\n|line 2 café|\n"));
  }

  // Wide characters take two cells: a match after them is marked on its own text.
  void wideCharactersTakeTwoCells() {
    TFormMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.OpenFile(
        Write("<p>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e "
              "abc</p>"));
    QVERIFY(RunEnds(Form));
    TRichEdit& View = *Form.RichEdit;
    QVERIFY(View.Find("abc", false));
    QCOMPARE(View.Match()->Place.Line, std::size_t{1});
    // "|", six characters of two cells, a blank: "abc" from cell 14 to 17.
    QCOMPARE(View.MatchColumns(), std::make_pair(std::size_t{14}, std::size_t{17}));
    const QImage Shot = View.viewport()->grab().toImage();
    const double Cell = QFontMetricsF(View.font()).horizontalAdvance(QLatin1Char('M'));
    const int Height = static_cast<int>(std::ceil(QFontMetricsF(View.font()).lineSpacing()));
    const auto Yellow = [&](double FromCell, double ToCell) {
      int N = 0;
      for (int Y = Height; Y < 2 * Height; ++Y)
        for (int X = static_cast<int>(3 + FromCell * Cell); X < 3 + ToCell * Cell; ++X)
          N += Shot.pixelColor(X, Y) == QColor(255, 255, 0);
      return N;
    };
    QVERIFY(Yellow(14.2, 16.8) > 0);
    QCOMPARE(Yellow(0, 13.8), 0);
    QCOMPARE(Yellow(17.2, 30), 0);
  }

  // Every text the window shows goes through tr(), those of the description (Unit1.ui)
  // included: with a translator that marks what it is asked for, none shows unmarked.
  void everyShownTextIsTranslated() {
    TMarkingTranslator Marking;
    TMessages Messages;
    TFormMain Form;
    Form.resize(600, 800);
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.FindBar->Open();
    const QStringList Shown = ShownTexts(Form);
    QVERIFY(Shown.size() > 20);
    for (const QString& Text : Shown)
      QVERIFY2(TMarkingTranslator::Marked(Text), qPrintable(Text));

    // The dialog, an error while opening, the status bar, the find bar's result, the
    // message box's text.
    {
      TDialogAnswer Answer(FDir.filePath(QStringLiteral("missing.html")));
      Form.btn_Select->click();
      QVERIFY(TMarkingTranslator::Marked(Answer.Title));
      QVERIFY(TMarkingTranslator::Marked(Answer.Filter));
    }
    QVERIFY(TMarkingTranslator::Marked(Form.lbl_FileName->Caption()));
    QVERIFY(TMarkingTranslator::Marked(Form.lbl_FileName->toolTip()));
    QVERIFY(TMarkingTranslator::Marked(Form.lbl_Note->Caption()));
    Form.OpenFile(Write("<p>a</p>"));
    QVERIFY(RunEnds(Form));
    QTest::mouseClick(Form.RichEdit->viewport(), Qt::LeftButton, {},
                      QPoint(2, Form.RichEdit->fontMetrics().lineSpacing() / 2));
    QVERIFY(TMarkingTranslator::Marked(Form.lbl_Place->Caption()));
    Form.FindBar->SetText(QStringLiteral("absent"));
    Form.FindNextClick();
    QVERIFY(TMarkingTranslator::Marked(Form.FindBar->Result()));
    Form.OpenFile(Write(QByteArray("<p>\0", 4), QStringLiteral("zero.html")));
    QVERIFY(RunEnds(Form));
    QVERIFY(TMarkingTranslator::Marked(Form.lbl_Note->Caption()));
    QVERIFY(TMarkingTranslator::Marked(Form.windowTitle()));
    QVERIFY(TMarkingTranslator::Marked(Form.btn_Recent->menu()->actions().back()->text()));
    TThrowingObject Object;
    QEvent Event(QEvent::User);
    QCoreApplication::sendEvent(&Object, &Event);
    QCOMPARE(Messages.Shown, QStringList{QStringLiteral("[Out of memory.]")});
  }

  // The bundled sample shows every colour and style; the picture is for a person to look
  // at, with a line selected and a match found.
  void sampleShowsEveryColour() {
    TFormMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.OpenFile(QStringLiteral(TINTWISE_SAMPLE));
    QVERIFY(RunEnds(Form));
    const QStringList Lines = Listing(*Form.RichEdit).split(QLatin1Char('\n'));
    for (const char* Look : {"#808080", "#000080 italic", "#808000", "#008000", "#ff00ff",
                             "#800000 bold", "#000080", "#800000", "#ff0000", "#000000"}) {
      const QString End = QLatin1Char(' ') + QString::fromLatin1(Look);
      QVERIFY2(std::any_of(Lines.begin(), Lines.end(),
                           [&](const QString& L) { return L.endsWith(End); }),
               Look);
    }
    Form.FindBar->SetText(QStringLiteral("colours"));
    Form.FindNextClick();
    QVERIFY(Form.RichEdit->Match());
    QTest::mouseClick(Form.RichEdit->viewport(), Qt::LeftButton, {},
                      QPoint(2, 7 * Form.RichEdit->fontMetrics().lineSpacing() / 2));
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
  // Choices the window keeps go to a folder of the test's own, never the user's.
  QStandardPaths::setTestModeEnabled(true);
  const QTemporaryDir Settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());
  TestTintwise Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "tst_tintwise.moc"
