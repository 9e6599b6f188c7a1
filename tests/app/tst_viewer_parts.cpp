// The viewer's parts below the window: the compact line store and the buffered file.
#include <QTemporaryDir>
#include <QtTest>

#include <string>

#include "FileStream.h"
#include "LineStore.h"

using namespace tintwise;

namespace {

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

  // The widest line bounds the view's width; a tab counts as eight columns at most.
  void tabsCountAsEightColumns() {
    TLineStore Store;
    Store.Add("abc", 0);
    QCOMPARE(Store.MaxColumns(), std::size_t{3});
    Store.Add("\tabcdefghijk\t\nshort", 0);
    QCOMPARE(Store.MaxColumns(), std::size_t{13 + 2 * 7});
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
    QVERIFY(Store.MaxColumns() >= (1u << 20));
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

  void openErrorsNameTheFile() {
    try {
      TFileStream File(FDir.filePath(QStringLiteral("missing.html")).toStdString());
      QFAIL("opened a missing file");
    } catch (const EFOpenError& E) {
      QVERIFY(QString::fromLocal8Bit(E.what()).contains(QStringLiteral("missing.html")));
    }
    QVERIFY_THROWS_EXCEPTION(EFOpenError, TFileStream(FDir.path().toStdString()));
  }
};

QTEST_GUILESS_MAIN(TestViewerParts)

#include "tst_viewer_parts.moc"
