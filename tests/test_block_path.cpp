// The block path against the character path: a run over a buffer in memory, or over blocks
// from OnReadBlock cut anywhere, must deliver exactly what the same bytes deliver one at a
// time through OnReadAnsiChar: every element, its text, its tag record and the PRE depth.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>

#include "test_parser_harness.h"

#include "../lib/src/qzScan.h"

namespace qzhtml::test {
namespace {

// An element with what else a host can see of the parser after it.
struct TSeen {
  Element E;
  std::int32_t AttribCapacity = 0;
  std::int32_t PreLevel = 0;
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
  friend bool operator==(const TSeen&, const TSeen&) = default;
};

void PrintTo(const TSeen& S, std::ostream* Os) {
  PrintTo(S.E, Os);
  *Os << " cap " << S.AttribCapacity << " pre " << S.PreLevel << " at " << S.Start << ".." << S.End;
}

std::vector<TSeen> Drain(THtmlReporter& R) {
  std::vector<TSeen> All;
  while (R.ReadElement())
    All.push_back(
        {Current(R), R.HtmlTag().AttribCapacity(), R.PreLevel(), R.ElementStart(), R.ElementEnd()});
  EXPECT_FALSE(R.ReadElement());
  return All;
}

void Configure(THtmlReporter& R, std::uint32_t Flags, bool Convert) {
  R.SetReportFlags(Flags);
  R.SetConvertEntities(Convert);
}

std::vector<TSeen> ByChars(std::string_view Input, std::uint32_t Flags, bool Convert) {
  TTestReporter R;
  Configure(R, Flags, Convert);
  R.Start(Input);
  return Drain(R);
}

std::vector<TSeen> InMemory(std::string_view Input, std::uint32_t Flags, bool Convert) {
  THtmlReporter R;
  Configure(R, Flags, Convert);
  // A copy of its own, so that a read past the end shows under the sanitizers.
  const std::vector<std::uint8_t> Bytes(Input.begin(), Input.end());
  R.StartParsing(std::span(Bytes));
  return Drain(R);
}

// Hands out Input in blocks ending at the given cuts, each in a buffer of its own that is
// overwritten once the next one is asked for. Asking again after the empty block, or after
// the block holding a 0, is a parser fault.
class TBlockSource {
public:
  TBlockSource(std::string_view Input, std::vector<std::size_t> Cuts)
      : FInput(Input), FCuts(std::move(Cuts)) {
    FCuts.push_back(Input.size());
  }

  std::span<const std::uint8_t> Read() {
    if (FEnded)
      throw std::logic_error("block source read again after the end of input");
    ++FCalls;
    std::fill(FBlock.begin(), FBlock.end(), std::uint8_t{'<'});
    while (FCut < FCuts.size() && FCuts[FCut] <= FPos)
      ++FCut;
    if (FCut == FCuts.size()) {
      FEnded = true;
      return {};
    }
    const std::string_view Part = std::string_view(FInput).substr(FPos, FCuts[FCut] - FPos);
    FPos = FCuts[FCut];
    FBlock.assign(Part.begin(), Part.end());
    if (Part.find('\0') != std::string_view::npos)
      FEnded = true;
    return FBlock;
  }
  std::size_t Calls() const { return FCalls; }

private:
  std::string FInput;
  std::vector<std::size_t> FCuts;
  std::size_t FCut = 0;
  std::size_t FPos = 0;
  std::size_t FCalls = 0;
  bool FEnded = false;
  std::vector<std::uint8_t> FBlock;
};

std::vector<TSeen> ByBlocks(std::string_view Input, std::vector<std::size_t> Cuts,
                            std::uint32_t Flags, bool Convert) {
  TBlockSource Source(Input, std::move(Cuts));
  THtmlReporter R;
  Configure(R, Flags, Convert);
  R.OnReadBlock = Bind<&TBlockSource::Read>(Source);
  R.StartParsing();
  return Drain(R);
}

std::vector<std::size_t> EveryN(std::size_t Size, std::size_t N) {
  std::vector<std::size_t> Cuts;
  for (std::size_t I = N; I < Size; I += N)
    Cuts.push_back(I);
  return Cuts;
}

struct TSetting {
  std::uint32_t Flags;
  bool Convert;
};
const TSetting Settings[] = {
    {kEvery, true},
    {kEvery, false},
    {THtmlReporter::rfAll, true}, // tags filtered
    {THtmlReporter::rfScripts | THtmlReporter::rfStyles | THtmlReporter::rfText, true},
    {THtmlReporter::rfComments | THtmlReporter::rfSSIs | THtmlReporter::rfDTDs, true},
    {0, true},
};

// Every construct the readers know, malformed ones too, with PRE text, entities, quoted
// '>' and runs long enough for the 16-byte scans.
const std::string Mixed =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head>"
    "<title>A &amp; B &eacute;&#233;&#9999; &zz; & x</title>"
    "<style type=\"text/css\">p { color: red } </styl </STYLE >"
    "<script language='JavaScript'>if (a<b && c>d) x = '</scr' + 'ipt>'; </ScRiPt x>"
    "<!-- a comment -- with -- dashes --- > and more --  >"
    "<!--#include virtual=\"/x.html\" --><!---><!-x><![CDATA[ y ]]>"
    "<% asp %% code %><?php echo '?'; ?>"
    "</head><body bgcolor=white text = \"#000000\" onload=\"f('>')\" >"
    "<p class=a id=b title='one > two' lang=en dir=ltr>   Hello,\t\n  world&nbsp;&nbsp; !  </p>"
    "<a href=\"http://example.com/a/very/long/path/that/goes/on/and/on.html\" target=_blank>"
    "link</a><pre>  keep   \n  this &lt;as&gt; is\n</pre><pre><pre>x</pre> y  z</pre>"
    "< b>x</ b><br/><br /><h1>Head</h1><foo bar=1>unknown</foo><>&#65;&#x41;&amp"
    "<img src=a.png alt=\"  spaces  \" width=10 height=20 border=0 hspace=1 vspace=2>"
    "text with\r\nline breaks and \x01 controls \x7f and bytes \xe9\xff\x80.</body></html>";

TEST(BlockPath, MixedDocumentAgreesInMemoryAndInBlocksOfEverySize) {
  for (const TSetting& S : Settings) {
    const auto Expected = ByChars(Mixed, S.Flags, S.Convert);
    ASSERT_FALSE(S.Flags == kEvery && Expected.size() < 40);
    EXPECT_EQ(InMemory(Mixed, S.Flags, S.Convert), Expected) << S.Flags;
    for (const std::size_t N : {1u, 2u, 3u, 5u, 7u, 15u, 16u, 17u, 31u, 64u, 100u})
      EXPECT_EQ(ByBlocks(Mixed, EveryN(Mixed.size(), N), S.Flags, S.Convert), Expected)
          << S.Flags << " blocks of " << N;
  }
}

TEST(BlockPath, EveryPrefixAgrees) {
  for (std::size_t Size = 0; Size <= Mixed.size(); ++Size) {
    const std::string_view Prefix = std::string_view(Mixed).substr(0, Size);
    for (const TSetting& S : {Settings[0], Settings[1], Settings[5]}) {
      const auto Expected = ByChars(Prefix, S.Flags, S.Convert);
      ASSERT_EQ(InMemory(Prefix, S.Flags, S.Convert), Expected) << "prefix " << Size;
      ASSERT_EQ(ByBlocks(Prefix, EveryN(Size, 1), S.Flags, S.Convert), Expected)
          << "prefix " << Size;
    }
  }
}

TEST(BlockPath, EveryCutAndEveryPairOfCutsAgree) {
  const auto Expected = ByChars(Mixed, kEvery, true);
  for (std::size_t A = 0; A <= Mixed.size(); ++A)
    ASSERT_EQ(ByBlocks(Mixed, {A}, kEvery, true), Expected) << "cut at " << A;
  // Pairs over a shorter stretch: every block of every length at every place.
  const std::string Short = Mixed.substr(0, 400);
  const auto ShortExpected = ByChars(Short, kEvery, true);
  for (std::size_t A = 1; A < Short.size(); ++A)
    for (std::size_t B = A + 1; B < Short.size(); ++B)
      ASSERT_EQ(ByBlocks(Short, {A, B}, kEvery, true), ShortExpected) << A << ' ' << B;
}

TEST(BlockPath, ZeroByteEndsTheInputAndTheSourceIsNotAskedAgain) {
  const std::string Cases[] = {
      std::string("<p>a\0b</p>", 10),
      std::string("ab<!-- x\0 -->y", 14),
      std::string("<a href=\"x\0y\">z", 15),
      std::string("<script>a\0</script>", 19),
      std::string("\0<p>", 4),
      std::string("&am\0p;", 6),
      std::string("<pre> \0 </pre>", 14),
      std::string("<% a \0 %>b", 10),
  };
  for (const std::string& Input : Cases) {
    const auto Expected = ByChars(Input, kEvery, true);
    EXPECT_EQ(InMemory(Input, kEvery, true), Expected) << Printable(Input);
    for (const std::size_t N : {1u, 2u, 4u, 64u}) {
      TBlockSource Source(Input, EveryN(Input.size(), N));
      THtmlReporter R;
      Configure(R, kEvery, true);
      R.OnReadBlock = Bind<&TBlockSource::Read>(Source);
      R.StartParsing();
      EXPECT_EQ(Drain(R), Expected) << Printable(Input) << " blocks of " << N;
      // Stopped in the block that holds the 0: no call after it.
      EXPECT_EQ(Source.Calls(), Input.find('\0') / N + 1) << Printable(Input);
    }
  }
}

TEST(BlockPath, FixturesAgree) {
  const std::filesystem::path Root =
      std::filesystem::path(QZHTML_TEST_DATA).parent_path().parent_path();
  std::size_t Files = 0;
  for (const char* Dir :
       {"tests/data", "tests/tintcat/data", "fuzz/corpus/reporter", "fuzz/corpus/listing"}) {
    for (const auto& Entry : std::filesystem::directory_iterator(Root / Dir)) {
      if (!Entry.is_regular_file())
        continue;
      std::ifstream In(Entry.path(), std::ios::binary);
      std::ostringstream Text;
      Text << In.rdbuf();
      const std::string Input = Text.str();
      ++Files;
      for (const TSetting& S : Settings) {
        const auto Expected = ByChars(Input, S.Flags, S.Convert);
        EXPECT_EQ(InMemory(Input, S.Flags, S.Convert), Expected) << Entry.path();
        for (const std::size_t N : {1u, 13u, 4096u})
          EXPECT_EQ(ByBlocks(Input, EveryN(Input.size(), N), S.Flags, S.Convert), Expected)
              << Entry.path() << " blocks of " << N;
      }
    }
  }
  EXPECT_GT(Files, 40u);
}

TEST(BlockPath, EmptyInputAndEmptyFirstBlockEndTheRun) {
  for (const TSetting& S : Settings) {
    EXPECT_TRUE(InMemory("", S.Flags, S.Convert).empty());
    EXPECT_TRUE(ByBlocks("", {}, S.Flags, S.Convert).empty());
  }
}

// A host's own handlers in the slots the element loop otherwise runs inline: its text
// handler, and a tag handler for P and for </P>. The loop calls them through their slots,
// handing the position over and back, so every path still delivers the same.
class THostReporter : public TTestReporter {
public:
  THostReporter() {
    UpdateTextHandlers();
    SetTagHandler(65, Bind<&THostReporter::OnP>(*this));
    SetTagHandler(-65, Bind<&THostReporter::OnEndP>(*this));
  }
  void UpdateTextHandlers() override {
    THtmlReporter::UpdateTextHandlers();
    if (FReportText) {
      FNormalTextHandler = Bind<&THostReporter::OnText>(*this);
      UpdateTextHandler();
    }
  }
  void OnText() {
    ++Texts;
    ReadText();
    FElementReady = true;
  }
  void OnP() {
    ++Ps;
    ReadAttributes();
    FElementReady = true;
  }
  void OnEndP() { SkipTag(); }
  int Texts = 0, Ps = 0;
};

TEST(BlockPath, HostHandlersInSlotsAgreeOnEveryPath) {
  const std::vector<std::uint8_t> Bytes(Mixed.begin(), Mixed.end());
  THostReporter Chars;
  Configure(Chars, kEvery, true);
  Chars.Start(Mixed);
  const auto Expected = Drain(Chars);
  ASSERT_GT(Chars.Texts, 10);
  ASSERT_EQ(Chars.Ps, 1);
  THostReporter Memory;
  Configure(Memory, kEvery, true);
  Memory.StartParsing(std::span(Bytes));
  EXPECT_EQ(Drain(Memory), Expected);
  EXPECT_EQ(Memory.Texts, Chars.Texts);
  for (const std::size_t N : {1u, 2u, 3u, 7u, 64u}) {
    TBlockSource Source(Mixed, EveryN(Mixed.size(), N));
    THostReporter Blocks;
    Configure(Blocks, kEvery, true);
    Blocks.OnReadBlock = Bind<&TBlockSource::Read>(Source);
    Blocks.StartParsing();
    EXPECT_EQ(Drain(Blocks), Expected) << "blocks of " << N;
    EXPECT_EQ(Blocks.Texts, Chars.Texts) << "blocks of " << N;
    EXPECT_EQ(Blocks.Ps, 1) << "blocks of " << N;
  }
}

// A new run forgets what was left of the last run's block and reads its own input.
TEST(BlockPath, StartParsingStartsAfresh) {
  THtmlReporter R;
  Configure(R, kEvery, true);
  const std::string First = "<p>one<b>two", Second = "<i>three";
  R.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(First.data()), First.size()));
  ASSERT_TRUE(R.ReadElement());
  EXPECT_EQ(R.HtmlTag().TagID, 65);
  TBlockSource Source(Second, {2});
  R.OnReadBlock = Bind<&TBlockSource::Read>(Source);
  R.StartParsing();
  ASSERT_TRUE(R.ReadElement());
  EXPECT_EQ(R.HtmlTag().TagID, 45); // I
  ASSERT_TRUE(R.ReadElement());
  EXPECT_EQ(R.ElementView(), "three");
  EXPECT_FALSE(R.ReadElement());
  // And back to the character path once the block source is taken away.
  R.OnReadBlock = {};
  TStrictSource Chars("x<p>");
  R.OnReadAnsiChar = Bind<&TStrictSource::Read>(Chars);
  R.StartParsing();
  ASSERT_TRUE(R.ReadElement());
  EXPECT_EQ(R.ElementView(), "x");
}

// The 16-byte scans find what the byte loop finds, wherever the stop byte lies and whatever
// the alignment, for every stop set the readers use.
template <class TSet>
void CheckScan(std::mt19937& Random) {
  std::vector<std::uint8_t> Buffer(80);
  for (int Round = 0; Round < 3000; ++Round) {
    // Mostly letters, then bytes next to the stops, and all 256 values over the rounds.
    static const std::uint8_t Near[] = {0,   1,   31,  32,   33,   '<', '>',
                                        '&', '-', '"', '\'', 0x80, 0xFF};
    for (auto& B : Buffer) {
      const auto Pick = Random() % 24;
      B = Pick == 0   ? Near[Random() % sizeof Near]
          : Pick == 1 ? static_cast<std::uint8_t>(Random() % 256)
                      : static_cast<std::uint8_t>('a' + Random() % 26);
    }
    const std::size_t First = Random() % Buffer.size();
    const std::size_t Last = First + Random() % (Buffer.size() - First + 1);
    const std::uint8_t* P = Buffer.data() + First;
    const std::uint8_t* E = Buffer.data() + Last;
    ASSERT_EQ(scan::Find<TSet>(P, E), scan::FindScalar<TSet>(P, E)) << Round;
  }
}

TEST(BlockPath, VectorScansMatchTheByteLoop) {
  std::mt19937 Random(7);
  CheckScan<scan::TToLt>(Random);
  CheckScan<scan::TToGt>(Random);
  CheckScan<scan::TToDash>(Random);
  CheckScan<scan::TToLtAmp>(Random);
  CheckScan<scan::TToWordEnd>(Random);
  CheckScan<scan::TToValueEnd>(Random);
  CheckScan<scan::TBytes<'>', '"'>>(Random);
  for (int Ch = 0; Ch < 256; ++Ch) {
    const auto B = static_cast<std::uint8_t>(Ch);
    EXPECT_EQ(scan::TToWordEnd::Stops(B), Ch <= 32 || Ch == '<' || Ch == '&') << Ch;
    EXPECT_EQ(scan::TToValueEnd::Stops(B), Ch <= 32 || Ch == '>') << Ch;
  }
}

} // namespace
} // namespace qzhtml::test

namespace qzhtml::test {
namespace {

// Elements of megabytes move the buffer to memory mapped from the system, which grows in
// steps of its own: the bytes before and after each step are kept, on both paths.
TEST(BlockPath, ElementsOfMegabytesAreKeptWhole) {
  std::string Body;
  for (int I = 0; Body.size() < (5u << 20); ++I)
    Body += "line " + std::to_string(I) + " - x > y\n";
  const std::string Input =
      "<p>a</p><!--" + Body + "-->" + "<b>after</b><!--" + Body.substr(0, 3000000) + "-->";
  const auto Expected = ByChars(Input, kEvery, true);
  ASSERT_EQ(Expected.size(), 8u);
  EXPECT_EQ(Expected[3].E.Text, Body);
  EXPECT_EQ(Expected[7].E.Text, Body.substr(0, 3000000));
  EXPECT_EQ(InMemory(Input, kEvery, true), Expected);
  EXPECT_EQ(ByBlocks(Input, EveryN(Input.size(), 65536), kEvery, true), Expected);
}

} // namespace
} // namespace qzhtml::test
