// The viewer's parts below the window: the compact line store, finding text in it, the
// buffered file and the report run on its own thread.
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <qzhtml/qzLineCounter.h>

#include "CellWidth.h"
#include "FileStream.h"
#include "LineStore.h"
#include "PlaceStore.h"
#include "ReportRun.h"
#include "TextFinder.h"

using namespace tintwise;

namespace {

using TClock = TReportRun::TClock;

// A listing of 200 lines: a few telling ones, then filler with one more match far down.
void FillFindFixture(TLineStore& Store) {
  Store.Add("|<P>|\n|Hello World|\n|a\x1b[31m|\n|caf\xc3\xa9|\n|hello again|", 0);
  for (int I = 5; I < 200; ++I)
    Store.Add(I == 150 ? "|Hello there|" : "|filler|", 0);
}

// The framed lines of Html as one run in one piece lists them, with the window's switches.
std::vector<std::string> ListedAtOnce(const QByteArray& Html) {
  qzhtml::THtmlReporter Reporter;
  tint::ApplyViewerSwitches(Reporter);
  Reporter.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(Html.data()),
                                  static_cast<std::size_t>(Html.size())));
  tint::TElementLines Lines;
  std::vector<std::string> Out;
  while (Reporter.ReadElement())
    for (const tint::TListingLine& L : Lines.Take(Reporter))
      Out.push_back(std::string(1, '|').append(L.Text).append(1, '|'));
  return Out;
}

// Takes what Run hands over until it is over, waiting for each batch, its elements and
// bytes into Places when given; stops the run once StopAt lines have come.
std::vector<std::string> TakeAll(TReportRun& Run, std::size_t StopAt = SIZE_MAX,
                                 TPlaceStore* Places = nullptr) {
  std::vector<std::string> Lines;
  TReportRun::TBatch Batch;
  while (!Run.Over()) {
    if (!Run.Take(Batch, TClock::now() + std::chrono::seconds(10)))
      continue;
    if (Places) {
      Places->Feed(Batch.Block.View());
      Places->Append(Batch.Elements);
    }
    Batch.Lines.ForEach([&](const TLineStore::TLine& L) { Lines.emplace_back(L.Text); });
    if (Lines.size() >= StopAt)
      Run.Stop();
  }
  return Lines;
}

std::string All(const TLineStore& Store) {
  std::string Out;
  for (std::size_t I = 0; I < Store.Count(); ++I) {
    const TLineStore::TLine L = Store.Line(I);
    Out += std::to_string(L.Attr) + ":" + std::string(L.Text) + "\n";
  }
  return Out;
}

} // namespace

class TestViewerParts : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;

  std::string Write(const QByteArray& Bytes) {
    const QString Path = FDir.filePath(QStringLiteral("f.html"));
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
      qFatal("cannot write fixture");
    File.write(Bytes);
    return QFile::encodeName(Path).toStdString();
  }

private Q_SLOTS:
  void lineBreaksSplitLines_data() {
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<QByteArray>("Lines");
    QTest::newRow("none") << QByteArray("|a b|") << QByteArray("7:|a b|\n");
    QTest::newRow("empty") << QByteArray("") << QByteArray("7:\n");
    QTest::newRow("LF") << QByteArray("a\nb") << QByteArray("7:a\n7:b\n");
    QTest::newRow("CR LF is one break") << QByteArray("a\r\nb") << QByteArray("7:a\n7:b\n");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("7:a\n7:b\n");
    QTest::newRow("LF CR is two") << QByteArray("a\n\rb") << QByteArray("7:a\n7:\n7:b\n");
    QTest::newRow("break at the end") << QByteArray("a\r\n") << QByteArray("7:a\n7:\n");
    // Longer text is searched eight bytes at a time: breaks in and across those words.
    QTest::newRow("long lines") << QByteArray("1234567\r\n89abcdefgh\rijklmnopqrstu\nvwxyz\r")
                                << QByteArray(
                                       "7:1234567\n7:89abcdefgh\n7:ijklmnopqrstu\n7:vwxyz\n7:\n");
    QTest::newRow("tabs and bytes kept")
        << QByteArray("\t\x01\xff") << QByteArray("7:\t\x01\xff\n");
  }

  void lineBreaksSplitLines() {
    QFETCH(QByteArray, Text);
    QFETCH(QByteArray, Lines);
    TLineStore Store;
    Store.Add(Text.toStdString(), 7);
    QCOMPARE(QByteArray::fromStdString(All(Store)), Lines);
  }

  // The widest line sets the view's width in the encoding shown: tabs to the next stop of
  // eight, escapes wider than the bytes they stand for, wide characters two cells and
  // combining marks none.
  void widthIsTheWidestShown_data() {
    QTest::addColumn<QByteArray>("Line");
    QTest::addColumn<int>("Auto");
    QTest::addColumn<int>("Windows1252");
    QTest::newRow("printable") << QByteArray("abc") << 3 << 3;
    QTest::newRow("tab stops") << QByteArray("\tabcdefghijk\tx") << 8 + 11 + 5 + 1 << 25;
    QTest::newRow("escape") << QByteArray("a\x1b") << 1 + 4 << 5;
    QTest::newRow("override: escape or three characters") << QByteArray("\xe2\x80\xae") << 6 << 3;
    QTest::newRow("UTF-8: one character or two") << QByteArray("\xd0\x96\xd0\x96") << 2 << 4;
    QTest::newRow("undefined in both") << QByteArray("\x81") << 4 << 4;
    QTest::newRow("CJK: two cells or three characters")
        << QByteArray("\xe6\x97\xa5\xe6\x9c\xac") << 4 << 6;
    QTest::newRow("combining acute: none, or a letter and an escape")
        << QByteArray("e\xcc\x81") << 1 << 1 + 1 + 4;
  }

  void widthIsTheWidestShown() {
    QFETCH(QByteArray, Line);
    QFETCH(int, Auto);
    QFETCH(int, Windows1252);
    TLineStore Store;
    Store.Add("ab", 0);
    Store.Add(Line.toStdString(), 0);
    QCOMPARE(Store.MaxColumns(tint::TDisplayEncoding::Auto),
             static_cast<std::size_t>(std::max(2, Auto)));
    QCOMPARE(Store.MaxColumns(tint::TDisplayEncoding::Windows1252),
             static_cast<std::size_t>(std::max(2, Windows1252)));
  }

  // Cells a character takes: the edges of the tables, and the cells a display text reaches.
  void cellWidths_data() {
    QTest::addColumn<uint>("Char");
    QTest::addColumn<int>("Cells");
    const struct {
      const char* Name;
      char32_t Char;
      int Cells;
    } Cases[] = {
        {"ASCII", U'a', 1},
        {"Latin-1 letter", U'\u00e9', 1},
        {"soft hyphen shows", U'\u00ad', 1},
        {"combining grave, first mark", U'\u0300', 0},
        {"combining, last of the block", U'\u036f', 0},
        {"Greek after the marks", U'\u0370', 1},
        {"enclosing circle", U'\u20dd', 0},
        {"zero width space", U'\u200b', 0},
        {"Hangul Jamo leading", U'\u1100', 2},
        {"Hangul Jamo medial is not wide", U'\u1160', 1},
        {"CJK ideograph", U'\u65e5', 2},
        {"hiragana", U'\u3042', 2},
        {"Hangul syllable", U'\uac00', 2},
        {"fullwidth A", U'\uff21', 2},
        {"halfwidth katakana", U'\uff71', 1},
        {"ideographic space", U'\u3000', 2},
        {"emoji", U'\U0001f600', 2},
        {"CJK extension B", U'\U00020000', 2},
        {"unassigned in the ideograph plane", U'\U0002fffd', 2},
        {"past the ideograph planes", U'\U00040000', 1},
        {"variation selector", U'\ufe0f', 0},
    };
    for (const auto& C : Cases)
      QTest::newRow(C.Name) << static_cast<uint>(C.Char) << C.Cells;
  }

  void cellWidths() {
    QFETCH(uint, Char);
    QFETCH(int, Cells);
    QCOMPARE(CellWidth(static_cast<char32_t>(Char)), Cells);
    // Through UTF-8, after a character that fills part of a tab stop.
    const QByteArray Utf8 = QString::fromUcs4(reinterpret_cast<const char32_t*>(&Char), 1).toUtf8();
    QCOMPARE(CellsAfter(("x" + Utf8 + "y").toStdString(), 3), static_cast<std::size_t>(5 + Cells));
  }

  // Lines of every length from 0 to past the block size, across many blocks and index
  // marks: each one comes back whole, with its attribute.
  void everyLineComesBack() {
    TLineStore Store;
    std::vector<std::string> Expected;
    std::size_t Length = 0;
    for (int I = 0; I < 5000; ++I) {
      Length = (Length * 7 + 13) % 3000;
      if (I % 997 == 0)
        Length = (1 << 20) + static_cast<std::size_t>(I); // bigger than a block
      std::string Text(Length, static_cast<char>('a' + I % 26));
      Store.Add(Text, static_cast<std::uint8_t>(I % 256));
      Expected.push_back(std::move(Text));
    }
    QCOMPARE(Store.Count(), Expected.size());
    for (std::size_t I = 0; I < Expected.size(); ++I) {
      const TLineStore::TLine L = Store.Line(I);
      QCOMPARE(L.Attr, static_cast<std::uint8_t>(I % 256));
      QVERIFY2(L.Text == Expected[I], qPrintable(QString::number(I)));
    }
    // A cursor reads on from any line, across marks and blocks.
    TLineStore::TCursor Cursor(Store, 1000 - 3);
    for (std::size_t I = 1000 - 3; I < 3000; ++I)
      QVERIFY2(Cursor.Next().Text == Expected[I], qPrintable(QString::number(I)));
    QCOMPARE(Cursor.Index(), std::size_t{3000});
    QVERIFY(Store.MaxColumns(tint::TDisplayEncoding::Auto) >= (1u << 20));
    // Lines cost their bytes and little more.
    std::size_t Bytes = 0;
    for (const std::string& S : Expected)
      Bytes += S.size();
    QVERIFY(Store.Allocated() < Bytes + Bytes / 8 + (2u << 20));
    Store.Clear();
    QCOMPARE(Store.Count(), std::size_t{0});
    Store.Add("again", 1);
    QCOMPARE(All(Store), std::string("1:again\n"));
  }

  // Lines written on a run's side and handed over in batches come back whole and in order,
  // reached from any index mark: tags written in place across the ends of chunks, lines of
  // megabytes, and a store that held a line before, whose marks fall elsewhere. The widest
  // line is the one a store given every line by itself finds.
  void linesWrittenInBatchesComeBackWhole_data() {
    QTest::addColumn<bool>("LineBefore");
    QTest::newRow("empty store") << false;
    QTest::newRow("a line before") << true;
  }

  void linesWrittenInBatchesComeBackWhole() {
    QFETCH(bool, LineBefore);
    QByteArray Html;
    for (int I = 0; Html.size() < (9 << 20); ++I) {
      Html += "<a href=\"" + QByteArray(I % 300, 'h') + "\" id=" + QByteArray::number(I) + ">";
      Html += I % 7 == 0 ? "caf\xc3\xa9\tx\r\ny" : "text";
      if (I % 20000 == 0)
        Html += "<!--" + QByteArray(3 << 20, 'c') + "-->";
    }
    const std::vector<std::string> Expected = ListedAtOnce(Html);
    qzhtml::THtmlReporter Reporter;
    tint::ApplyViewerSwitches(Reporter);
    Reporter.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(Html.data()),
                                    static_cast<std::size_t>(Html.size())));
    TLineStore Store, OneByOne;
    if (LineBefore) {
      Store.Add("before", 0);
      OneByOne.Add("before", 0);
    }
    TLineStore::TWriter Writer;
    TLineStore::TRecords Batch;
    for (std::size_t N = 0; Reporter.ReadElement(); ++N) {
      const tint::TElementLook& Look = tint::ElementLook(Reporter.ElementKind());
      for (std::size_t I = 0; I < Look.Count; ++I)
        if (Look.Lines[I].Source == tint::TLineSource::TagText)
          Writer.AddFramedTag(Reporter.HtmlTag(), 1);
        else
          Writer.AddFramed(Reporter.ElementView(), 1);
      if (N % 1000 == 999) {
        Writer.Take(Batch);
        Store.Append(Batch);
      }
    }
    Writer.Finish();
    Writer.Take(Batch);
    Store.Append(Batch);
    std::size_t First = LineBefore ? 1 : 0;
    QCOMPARE(Store.Count(), First + Expected.size());
    for (std::size_t I = 0; I < Expected.size(); I += 1 + I % 97)
      QVERIFY2(Store.Line(First + I).Text == Expected[I], qPrintable(QString::number(I)));
    TLineStore::TCursor Cursor(Store, First);
    for (const std::string& Line : Expected) {
      QVERIFY(Cursor.Next().Text == Line);
      OneByOne.Add(Line, 1);
    }
    for (const auto Encoding : {tint::TDisplayEncoding::Auto, tint::TDisplayEncoding::Windows1252})
      QCOMPARE(Store.MaxColumns(Encoding), OneByOne.MaxColumns(Encoding));
    QVERIFY(Store.Allocated() < OneByOne.Allocated() + (1 << 20));
  }

  // Elements of one to three lines, most on a line with others, a few far apart, over line
  // breaks of every kind, runs of equal lines among them, fed in blocks that cut a CR LF:
  // every line of the view finds the element it belongs to, across index marks, at the
  // line and column the parser's own line counter gives.
  void everyLineFindsItsElement() {
    std::string File;
    for (int I = 0; File.size() < 200000; ++I) {
      File += I % 9 == 0 ? "\r\n" : I % 13 == 0 ? "\r" : "\n";
      File.append(static_cast<std::size_t>(I % 17) * 3, 'x');
      if (I % 500 == 0)
        File += std::string(3000, '\n') + std::string(1000, 'y');
    }
    File += '\r'; // a CR that ends the file ends a line too
    const auto Bytes = [&File](std::size_t From, std::size_t To) {
      return std::span(reinterpret_cast<const std::uint8_t*>(File.data()) + From, To - From);
    };
    std::vector<TPlaceStore::TPlace> Places;
    TPlaceStore::TWriter Writer;
    std::uint64_t Line = 0;
    for (std::uint64_t Start = 0; Start <= File.size(); Start += 1 + Start % 37) {
      Line += 1 + static_cast<std::uint64_t>(Start % 3 == 0) + (Start % 7 == 0 ? 300 : 0);
      Places.push_back({Line, Start});
      Writer.Add(Line, Start);
    }
    qzhtml::TLineCounter Counter;
    Counter.Feed(Bytes(0, File.size()));
    for (TPlaceStore::TPlace& P : Places) {
      const qzhtml::TLineCounter::TPlace At = Counter.Locate(P.Start);
      P.Line = At.Line;
      P.Column = At.Column;
    }
    // Elements and bytes come in batches of their own, as a run hands them over.
    TPlaceStore Store;
    TPlaceStore::TElements Elements;
    Writer.Take(Elements);
    Store.Append(Elements);
    const std::size_t CrLf = File.find("\r\n", 5000) + 1;
    Store.Feed(Bytes(0, CrLf));
    Store.Feed(Bytes(CrLf, 100001));
    Store.Feed(Bytes(100001, File.size()));
    QCOMPARE(Store.Count(), Places.size());
    QVERIFY(!Store.Find(Places.front().FirstLine - 1)); // before the first element's line
    std::size_t Element = 0;
    for (std::uint64_t ViewLine = Places.front().FirstLine; ViewLine < Places.back().FirstLine + 5;
         ++ViewLine) {
      while (Element + 1 < Places.size() && Places[Element + 1].FirstLine <= ViewLine)
        ++Element;
      const std::optional<TPlaceStore::TPlace> Found = Store.Find(ViewLine);
      QVERIFY2(Found && *Found == Places[Element], qPrintable(QString::number(ViewLine)));
    }
    // A few bytes an element, not the thirty-two of the numbers themselves.
    QVERIFY(Store.Allocated() < Places.size() * 6);
    Store.Clear();
    QVERIFY(!Store.Find(100));
  }

  // Elements handed over by another writer than the one before, or a store that missed a
  // batch, still come to their places.
  void elementsOfAnotherWriterAreAddedOneByOne() {
    TPlaceStore Store;
    TPlaceStore::TElements Elements;
    TPlaceStore::TWriter First, Second;
    for (std::uint64_t I = 0; I < 70; ++I)
      First.Add(I, 10 * I);
    First.Take(Elements);
    Store.Append(Elements);
    for (std::uint64_t I = 0; I < 70; ++I)
      Second.Add(100 + I, 1000 + 10 * I);
    Second.Take(Elements);
    Store.Append(Elements);
    for (std::uint64_t I = 70; I < 200; ++I)
      Second.Add(100 + I, 1000 + 10 * I);
    Second.Take(Elements);
    Store.Append(Elements);
    QCOMPARE(Store.Count(), std::size_t{270});
    QCOMPARE(Store.Find(69)->Start, std::uint64_t{690});
    QCOMPARE(Store.Find(99)->Start, std::uint64_t{690});
    QCOMPARE(Store.Find(100)->Start, std::uint64_t{1000});
    QCOMPARE(Store.Find(235)->Start, std::uint64_t{2350});
    QCOMPARE(Store.Find(1000)->Start, std::uint64_t{2990});
  }

  void findInStore_data() {
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<int>("Encoding");
    QTest::addColumn<int>("FromLine");
    QTest::addColumn<int>("FromOffset");
    QTest::addColumn<bool>("Backward");
    QTest::addColumn<QString>("Found"); // "line offset", with " wrapped"; "" for none
    const int Auto = static_cast<int>(tint::TDisplayEncoding::Auto);
    const int Cp1252 = static_cast<int>(tint::TDisplayEncoding::Windows1252);
    QTest::newRow("either case") << QByteArray("hello") << Auto << 0 << 0 << false << "1 1";
    QTest::newRow("after the start") << QByteArray("HELLO") << Auto << 1 << 2 << false << "4 1";
    QTest::newRow("far down") << QByteArray("hello") << Auto << 4 << 2 << false << "150 1";
    QTest::newRow("round past the end")
        << QByteArray("hello") << Auto << 150 << 2 << false << "1 1 wrapped";
    QTest::newRow("backward") << QByteArray("hello") << Auto << 100 << 0 << true << "4 1";
    QTest::newRow("backward round past the start")
        << QByteArray("hello") << Auto << 1 << 1 << true << "150 1 wrapped";
    QTest::newRow("at the start itself") << QByteArray("l") << Auto << 1 << 4 << false << "1 4";
    QTest::newRow("later in the line") << QByteArray("l") << Auto << 1 << 5 << false << "1 10";
    QTest::newRow("backward in the line") << QByteArray("l") << Auto << 1 << 4 << true << "1 3";
    QTest::newRow("an escape as shown") << QByteArray("\\x1b") << Auto << 0 << 0 << false << "2 2";
    QTest::newRow("across escape and text")
        << QByteArray("X1B[31") << Auto << 0 << 0 << false << "2 3";
    QTest::newRow("UTF-8 as auto shows it")
        << QByteArray("caf\xc3\xa9") << Auto << 0 << 0 << false << "3 1";
    QTest::newRow("not as Windows-1252 shows it")
        << QByteArray("caf\xc3\xa9") << Cp1252 << 0 << 0 << false << "";
    QTest::newRow("as Windows-1252 shows it")
        << QByteArray("caf\xc3\x83\xc2\xa9") << Cp1252 << 0 << 0 << false << "3 1";
    QTest::newRow("nowhere") << QByteArray("absent") << Auto << 7 << 0 << false << "";
    QTest::newRow("longer than any line")
        << QByteArray("hello world and more") << Auto << 0 << 0 << true << "";
  }

  void findInStore() {
    QFETCH(QByteArray, Text);
    QFETCH(int, Encoding);
    QFETCH(int, FromLine);
    QFETCH(int, FromOffset);
    QFETCH(bool, Backward);
    QFETCH(QString, Found);
    TLineStore Store;
    FillFindFixture(Store);
    const std::optional<TTextMatch> Match =
        TTextFinder(Text.toStdString())
            .Find(Store, static_cast<tint::TDisplayEncoding>(Encoding),
                  {static_cast<std::size_t>(FromLine), static_cast<std::size_t>(FromOffset)},
                  Backward);
    QString Got;
    if (Match) {
      Got = QStringLiteral("%1 %2").arg(Match->Place.Line).arg(Match->Place.Offset);
      if (Match->Wrapped)
        Got += QStringLiteral(" wrapped");
      QCOMPARE(Match->Length, static_cast<std::size_t>(Text.size()));
    }
    QCOMPARE(Got, Found);
  }

  void findInNothing() {
    TLineStore Store;
    QVERIFY(!TTextFinder("a").Find(Store, tint::TDisplayEncoding::Auto, {}, false));
    QVERIFY(!TTextFinder("a").Find(Store, tint::TDisplayEncoding::Auto, {}, true));
  }

  // The run hands over every line in order; it gets no more than its queue ahead of a
  // window that takes nothing; stopped, it has listed whole elements only.
  void reportRunHandsLinesOverInOrder() {
    QByteArray Html;
    while (Html.size() < 3000000)
      Html += "<p class=x>Some text &amp; more</p>\n";
    const std::vector<std::string> Expected = ListedAtOnce(Html);
    TFileStream File(Write(Html));
    qzhtml::THtmlReporter Reporter;
    tint::ApplyViewerSwitches(Reporter);
    struct TSource {
      TReportRun* Run = nullptr;
      std::span<const std::uint8_t> Read() { return Run->ReadBlock(); }
    } Source;
    Reporter.OnReadBlock = qzhtml::Bind<&TSource::Read>(Source);
    {
      TReportRun Run(Reporter, File, [] {});
      Source.Run = &Run;
      Run.Start();
      QTest::qSleep(300);
      QVERIFY(Run.Position() <=
              std::int64_t{(TReportRun::MaxQueued + 2) * (TReportRun::BatchBytes + 64 * 1024)});
      QVERIFY(!Run.Over());
      QVERIFY(TakeAll(Run) == Expected);
      QVERIFY(!Run.Join());
    }
    File.SetPosition(0);
    {
      TReportRun Run(Reporter, File, [] {});
      Source.Run = &Run;
      Run.Start();
      const std::vector<std::string> Lines = TakeAll(Run, 1000);
      QVERIFY(!Run.Join());
      QVERIFY(Lines.size() >= 1000 && Lines.size() < Expected.size());
      QVERIFY(std::equal(Lines.begin(), Lines.end(), Expected.begin()));
    }
  }

  // The places of a run take a few bytes an element and little for the file's lines,
  // whatever the file: here a long element of line breaks, and lines of elements none of
  // which is listed; the elements listed are at their lines and columns.
  void placesStaySmall_data() {
    QTest::addColumn<QByteArray>("Html");
    QTest::addColumn<bool>("Listed");
    QTest::newRow("one long element") << "<p>" + QByteArray(4 << 20, '\n') + "</p>" << true;
    QByteArray Lines;
    while (Lines.size() < (4 << 20))
      Lines += "<b>x\n";
    QTest::newRow("no kind listed") << Lines << false;
  }

  void placesStaySmall() {
    QFETCH(QByteArray, Html);
    QFETCH(bool, Listed);
    TFileStream File(Write(Html));
    qzhtml::THtmlReporter Reporter;
    tint::ApplyViewerSwitches(Reporter);
    if (!Listed)
      Reporter.SetReportFlags(0);
    struct TSource {
      TReportRun* Run = nullptr;
      std::span<const std::uint8_t> Read() { return Run->ReadBlock(); }
    } Source;
    Reporter.OnReadBlock = qzhtml::Bind<&TSource::Read>(Source);
    TReportRun Run(Reporter, File, [] {});
    Source.Run = &Run;
    Run.Start();
    TPlaceStore Places;
    const std::vector<std::string> Lines = TakeAll(Run, SIZE_MAX, &Places);
    QVERIFY(!Run.Join());
    QVERIFY2(Places.Allocated() <= 32 * 1024, qPrintable(QString::number(Places.Allocated())));
    if (Listed) {
      QCOMPARE(Places.Find(Lines.size() - 1)->Line, std::uint64_t{(4 << 20) + 1});
      QCOMPARE(Places.Find(Lines.size() - 1)->Column, std::uint64_t{1});
    }
    QCOMPARE(Places.Locate(static_cast<std::uint64_t>(Html.size())).Line,
             static_cast<std::uint64_t>(Html.count('\n')) + 1);
  }

  void fileReadsThroughItsBufferAndRewinds() {
    QByteArray Bytes;
    for (int I = 0; I < 200000; ++I)
      Bytes += static_cast<char>(I * 31 % 251 + 1);
    TFileStream File(Write(Bytes));
    QCOMPARE(File.Size(), std::int64_t{200000});
    int Fills = 0;
    struct TCounter {
      int* N;
      void Count() { ++*N; }
    } Counter{&Fills};
    File.OnFill = qzhtml::Bind<&TCounter::Count>(Counter);
    for (int Pass = 0; Pass < 2; ++Pass) {
      File.SetPosition(0);
      QByteArray Read;
      std::uint8_t B = 0;
      while (File.ReadByte(B))
        Read += static_cast<char>(B);
      QCOMPARE(Read, Bytes);
      QCOMPARE(File.Position(), std::int64_t{200000});
    }
    QCOMPARE(Fills, 2 * 5); // 4 buffers of 64 KiB and the end, per pass

    // By blocks: what is left of the buffer first, without a fill, then a fill a block.
    File.SetPosition(0);
    std::uint8_t B = 0;
    QVERIFY(File.ReadByte(B) && File.ReadByte(B));
    Fills = 0;
    QByteArray Read = Bytes.left(2);
    for (std::span<const std::uint8_t> Block; !(Block = File.ReadBlock()).empty();) {
      QVERIFY(Block.size() <= 64 * 1024);
      Read.append(reinterpret_cast<const char*>(Block.data()),
                  static_cast<qsizetype>(Block.size()));
      QCOMPARE(File.Position(), std::int64_t{Read.size()});
    }
    QCOMPARE(Read, Bytes);
    QCOMPARE(Fills, 4);
    QVERIFY(File.ReadBlock().empty());
    QCOMPARE(Fills, 4); // the end is latched: no further read

    char Block[10];
    File.SetPosition(199995);
    QCOMPARE(File.Read(Block, 10), std::size_t{5});
    QCOMPARE(QByteArray(Block, 5), Bytes.right(5));
  }

  // Once it has returned 0 it keeps doing so, even if the file grows meanwhile.
  void endOfFileStaysUntilRewound() {
    const std::string Name = Write("ab");
    TFileStream File(Name);
    std::uint8_t B = 0;
    QVERIFY(File.ReadByte(B) && B == 'a');
    QVERIFY(File.ReadByte(B) && B == 'b');
    QVERIFY(!File.ReadByte(B));
    QFile Grow(QString::fromStdString(Name));
    QVERIFY(Grow.open(QIODevice::Append));
    Grow.write("cd");
    Grow.close();
    QVERIFY(!File.ReadByte(B));
    QVERIFY(File.ReadBlock().empty());
    char Buffer[4];
    QCOMPARE(File.Read(Buffer, 4), std::size_t{0});
    File.SetPosition(0);
    QCOMPARE(File.Read(Buffer, 4), std::size_t{4});
  }

  // Only a regular file opens: anything else is refused at once with its reason, and a
  // named pipe without a writer does not keep the open waiting.
  void openErrorsNameTheFile_data() {
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QString>("Reason");
    QTest::newRow("missing") << FDir.filePath(QStringLiteral("missing.html"))
                             << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("directory") << FDir.path() << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("named pipe") << FDir.filePath(QStringLiteral("fifo.html"))
                                << QStringLiteral("It is a named pipe");
    QTest::newRow("device") << QStringLiteral("/dev/null") << QStringLiteral("It is a device");
    QTest::newRow("socket") << FDir.filePath(QStringLiteral("socket.html"))
                            << QStringLiteral("It is a socket");
  }

  void openErrorsNameTheFile() {
    QFETCH(QString, Path);
    QFETCH(QString, Reason);
    const std::string Name = QFile::encodeName(Path).toStdString();
    int Socket = -1;
    if (Path.endsWith(QStringLiteral("fifo.html")))
      QCOMPARE(::mkfifo(Name.c_str(), 0600), 0);
    if (Path.endsWith(QStringLiteral("socket.html"))) {
      Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un Address{};
      Address.sun_family = AF_UNIX;
      QVERIFY(Name.size() < sizeof Address.sun_path);
      std::memcpy(Address.sun_path, Name.c_str(), Name.size() + 1);
      QCOMPARE(::bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
    }
    QString Message;
    try {
      TFileStream File(Name);
    } catch (const EFOpenError& E) {
      Message = QString::fromLocal8Bit(E.what());
    }
    if (Socket >= 0)
      ::close(Socket);
    QVERIFY2(Message.contains(QFileInfo(Path).fileName()), qPrintable(Message));
    QVERIFY2(Message.contains(Reason), qPrintable(Message));
  }
};

QTEST_GUILESS_MAIN(TestViewerParts)

#include "tst_viewer_parts.moc"
