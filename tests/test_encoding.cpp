// The document's encoding: labels, the sniffer (byte order marks and the meta prescan), the
// UTF-8 check and the UTF-16 transcoder.
#include <qzhtml/qzEncoding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace qzhtml;
using TSource = TSniffedEncoding::TSource;

namespace {

std::span<const std::uint8_t> Bytes(std::string_view S) {
  return {reinterpret_cast<const std::uint8_t*>(S.data()), S.size()};
}

} // namespace

TEST(EncodingLabels, EveryLabelNamesItsEncodingWhateverItsCaseAndSpaces) {
  ASSERT_EQ(EncodingLabels().size(), 228u);
  for (const auto& L : EncodingLabels()) {
    SCOPED_TRACE(L.Label);
    EXPECT_EQ(EncodingNameOfLabel(L.Label), L.Name);
    std::string Upper(L.Label);
    for (char& C : Upper)
      C = C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C;
    EXPECT_EQ(EncodingNameOfLabel("\t\n\f\r " + Upper + " \r\n"), L.Name);
  }
  const std::pair<std::string_view, std::string_view> Cases[] = {
      {"latin1", "windows-1252"},
      {"US-ASCII", "windows-1252"},
      {"utf8", "UTF-8"},
      {"unicode", "UTF-16LE"},
      {"ucs-2", "UTF-16LE"},
      {"sjis", "Shift_JIS"},
      {"iso-2022-kr", "replacement"},
      {"", ""},
      {" ", ""},
      {"utf-8x", ""},
      {"utf 8", ""},
      {"utf-8\v", ""}, // \v is no space here
      {"cseucpkdfmtjapanese", "EUC-JP"},
      {"cseucpkdfmtjapanesex", ""},
  };
  for (const auto& [Label, Name] : Cases) {
    SCOPED_TRACE(Label);
    EXPECT_EQ(EncodingNameOfLabel(Label), Name);
  }
  EXPECT_EQ(EncodingOfName("UTF-8"), TEncoding::Utf8);
  EXPECT_EQ(EncodingOfName("UTF-16LE"), TEncoding::Utf16LE);
  EXPECT_EQ(EncodingOfName("UTF-16BE"), TEncoding::Utf16BE);
  EXPECT_EQ(EncodingOfName("windows-1252"), TEncoding::Windows1252);
  EXPECT_EQ(EncodingOfName("ISO-8859-2"), TEncoding::Other);
  EXPECT_EQ(EncodingOfName("utf-8"), TEncoding::Other); // a name, not a label
}

struct SniffCase {
  std::string_view Head;
  std::string_view Name;
  TSource Source;
  std::size_t Bom = 0;
};

// clang-format off
const SniffCase kSniff[] = {
    // byte order marks win over everything
    {"\xEF\xBB\xBF<meta charset=big5>",          "UTF-8",        TSource::Bom, 3},
    {"\xFE\xFF\0<",                               "UTF-16BE",     TSource::Bom, 2},
    {"\xFF\xFE<\0",                               "UTF-16LE",     TSource::Bom, 2},
    {"\xEF\xBB",                                  "windows-1252", TSource::Default}, // cut off
    {"\xFE",                                      "windows-1252", TSource::Default},
    {"",                                          "windows-1252", TSource::Default},
    // meta charset, in any quoting and case
    {"<meta charset=utf-8>",                      "UTF-8",        TSource::Meta},
    {"<META CHARSET=\"UTF-8\">",                  "UTF-8",        TSource::Meta},
    {"<MeTa ChArSeT='koi8-r'>",                   "KOI8-R",       TSource::Meta},
    {"<meta charset = \" utf-8 \" >",             "UTF-8",        TSource::Meta},
    {"<meta charset=' \tlatin2\n'>",              "ISO-8859-2",   TSource::Meta},
    {"<meta/charset=sjis>",                       "Shift_JIS",    TSource::Meta},
    {"<meta\ncharset=latin1>",                    "windows-1252", TSource::Meta},
    {"<meta name=x charset=euc-kr>",              "EUC-KR",       TSource::Meta},
    {"<meta charset=utf-8/>",                     "windows-1252", TSource::Default}, // label "utf-8/"
    {"<meta charset=\"\">",                       "windows-1252", TSource::Default},
    {"<metacharset=utf-8>",                       "windows-1252", TSource::Default}, // another tag
    {"<meta charset=utf-16le>",                   "UTF-8",        TSource::Meta},
    {"<meta charset=UTF-16>",                     "UTF-8",        TSource::Meta},
    {"<meta charset=utf-16be>",                   "UTF-8",        TSource::Meta},
    {"<meta charset=x-user-defined>",             "windows-1252", TSource::Meta},
    {"<meta charset=iso-2022-cn>",                "replacement",  TSource::Meta},
    // unknown labels are passed over; the first of two equal attributes counts
    {"<meta charset=bogus><meta charset=gbk>",    "GBK",          TSource::Meta},
    {"<meta charset=utf-8 charset=big5>",         "UTF-8",        TSource::Meta},
    {"<meta charset=bogus charset=big5>",         "windows-1252", TSource::Default},
    // http-equiv and content, in either order; charset= in content's several spellings
    {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-2\">",
                                                  "ISO-8859-2",   TSource::Meta},
    {"<meta content='text/html; charset=big5' http-equiv=CONTENT-TYPE>",
                                                  "Big5",         TSource::Meta},
    {"<meta http-equiv=content-type content=text/html;charset=utf-8>",
                                                  "UTF-8",        TSource::Meta},
    {"<meta http-equiv=content-type content=\"text/html; CHARSET = 'euc-jp' \">",
                                                  "EUC-JP",       TSource::Meta},
    {"<meta http-equiv=content-type content='charset=\"gbk\"'>",
                                                  "GBK",          TSource::Meta},
    {"<meta http-equiv=content-type content='charsetx; charset=koi8-u;x'>",
                                                  "KOI8-U",       TSource::Meta},
    {"<meta http-equiv=content-type content='charset=\"utf-8'>",  // unmatched quote
                                                  "windows-1252", TSource::Default},
    {"<meta http-equiv=content-type content='text/html'>",
                                                  "windows-1252", TSource::Default},
    {"<meta content='text/html; charset=utf-8'>", "windows-1252", TSource::Default}, // no pragma
    {"<meta http-equiv=refresh content='charset=utf-8'>",
                                                  "windows-1252", TSource::Default},
    {"<meta http-equiv=refresh http-equiv=content-type content='charset=utf-8'>",
                                                  "windows-1252", TSource::Default},
    // charset beats content whichever comes first
    {"<meta charset=big5 content='charset=utf-8' http-equiv=content-type>",
                                                  "Big5",         TSource::Meta},
    {"<meta content='charset=utf-8' charset=big5 http-equiv=content-type>",
                                                  "Big5",         TSource::Meta},
    // what the prescan skips
    {"<!-- <meta charset=big5> --><meta charset=utf-8>",   "UTF-8", TSource::Meta},
    {"<!--><meta charset=utf-8>",                          "UTF-8", TSource::Meta},
    {"<!---><meta charset=big5>--><meta charset=utf-8>",   "Big5",  TSource::Meta}, // closed at "--->"
    {"<!-- --!><meta charset=big5> --><meta charset=utf-8>", "UTF-8", TSource::Meta},
    {"<!DOCTYPE html><meta charset=utf-8>",                "UTF-8", TSource::Meta},
    {"<! <meta charset=big5>><meta charset=utf-8>",        "UTF-8", TSource::Meta},
    {"<? <meta charset=big5> ?><meta charset=utf-8>",      "UTF-8", TSource::Meta},
    {"</ <meta charset=big5>><meta charset=utf-8>",        "UTF-8", TSource::Meta},
    {"</p <meta charset=big5>><meta charset=utf-8>",       "UTF-8", TSource::Meta},
    {"<p title='<meta charset=big5>'><meta charset=utf-8>", "UTF-8", TSource::Meta},
    {"<p title=\"a>b\" <meta charset=big5>><meta charset=utf-8>", "UTF-8", TSource::Meta},
    {"<3 <meta charset=utf-8>",                            "UTF-8", TSource::Meta},
    // running out of bytes inside a construct gives up
    {"<meta charset=\"utf-8",                     "windows-1252", TSource::Default},
    {"<meta charset=utf-8",                       "windows-1252", TSource::Default},
    {"<!-- <meta charset=utf-8>",                 "windows-1252", TSource::Default},
    {"<p title='x><meta charset=utf-8>",          "windows-1252", TSource::Default},
};
// clang-format on

TEST(SniffEncoding, ByteOrderMarkThenMetaThenDefault) {
  for (const auto& C : kSniff) {
    SCOPED_TRACE(C.Head);
    const TSniffedEncoding S = SniffEncoding(Bytes(C.Head));
    EXPECT_EQ(S.Name, C.Name);
    EXPECT_EQ(S.Encoding, EncodingOfName(C.Name));
    EXPECT_EQ(S.Source, C.Source);
    EXPECT_EQ(S.BomLength, C.Bom);
  }
}

TEST(SniffEncoding, DefaultIsTheCallersLabel) {
  EXPECT_EQ(SniffEncoding(Bytes("<p>"), "utf8").Name, "UTF-8");
  EXPECT_EQ(SniffEncoding(Bytes("<p>"), "utf8").Encoding, TEncoding::Utf8);
  EXPECT_EQ(SniffEncoding(Bytes("<p>"), " Shift_JIS ").Name, "Shift_JIS");
  EXPECT_EQ(SniffEncoding(Bytes("<p>"), "bogus").Name, "windows-1252");
  EXPECT_EQ(SniffEncoding(Bytes("<meta charset=big5>"), "utf-8").Name, "Big5");
}

// The prescan reads the first 1,024 bytes: a meta that ends within them counts, one cut
// off by the limit does not, however long the input.
TEST(SniffEncoding, OnlyTheFirst1024BytesCount) {
  const std::string Meta = "<meta charset=utf-8>";
  const std::string Content = "<meta http-equiv=content-type content='text/html; charset=utf-8'>";
  for (const std::string& M : {Meta, Content}) {
    for (std::size_t Pad = 1024 - M.size() - 2; Pad <= 1024; ++Pad) {
      SCOPED_TRACE(Pad);
      const std::string Head = std::string(Pad, 'x') + M + std::string(4096, ' ');
      const bool Within = Pad + M.size() <= 1024;
      EXPECT_EQ(SniffEncoding(Bytes(Head)).Name, Within ? "UTF-8" : "windows-1252");
    }
  }
  // A value that runs past the limit, and a comment that hides a meta up to it.
  const std::string LongValue = "<p title='" + std::string(1100, 'x') + "'><meta charset=utf-8>";
  EXPECT_EQ(SniffEncoding(Bytes(LongValue)).Source, TSource::Default);
  const std::string LongComment = "<!--" + std::string(1100, 'x') + "--><meta charset=utf-8>";
  EXPECT_EQ(SniffEncoding(Bytes(LongComment)).Source, TSource::Default);
}

// Every prefix of a document: the prescan never reads past its input (the sanitizers see
// to that) and finds the meta exactly when the whole of it is there.
TEST(SniffEncoding, EveryPrefixEndsAndFindsTheMetaOnlyWhole) {
  const std::string Doc = "<!DOCTYPE html><!-- c --><html lang=en><head><title a='>'>x</title>"
                          "<meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\">";
  for (std::size_t N = 0; N <= Doc.size(); ++N) {
    SCOPED_TRACE(N);
    const std::vector<std::uint8_t> Copy(Doc.begin(), Doc.begin() + static_cast<std::ptrdiff_t>(N));
    EXPECT_EQ(SniffEncoding(Copy).Name, N == Doc.size() ? "KOI8-R" : "windows-1252");
  }
}

struct Utf8Case {
  std::string_view Bytes;
  bool Valid;
};

// clang-format off
const Utf8Case kUtf8[] = {
    {"", true},
    {"plain ASCII", true},
    {"\xC3\xA9", true},                 // U+00E9
    {"\xE2\x82\xAC", true},             // U+20AC
    {"\xF0\x9F\x98\x80", true},         // U+1F600
    {"\xED\x9F\xBF", true},             // U+D7FF, below the surrogates
    {"\xEE\x80\x80", true},             // U+E000, above them
    {"\xEF\xBF\xBF", true},             // U+FFFF
    {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF
    {"\xC2\x80", true},                 // the smallest of each length
    {"\xE0\xA0\x80", true},
    {"\xF0\x90\x80\x80", true},
    {"\xC0\x80", false},                // overlong forms
    {"\xC1\xBF", false},
    {"\xE0\x80\x80", false},
    {"\xE0\x9F\xBF", false},
    {"\xF0\x8F\xBF\xBF", false},
    {"\xED\xA0\x80", false},            // surrogates
    {"\xED\xBF\xBF", false},
    {"\xF4\x90\x80\x80", false},        // past U+10FFFF
    {"\xF5\x80\x80\x80", false},
    {"\xFF", false},
    {"\x80", false},                    // a continuation alone
    {"\xC3", false},                    // cut off
    {"\xE2\x82", false},
    {"\xF0\x9F\x98", false},
    {"\xE2\x28\xA1", false},            // a bad continuation
    {"\xE2\x82\x28", false},
    {"\xF0\x9F\x98\x28", false},
    {"\xC3\xA9\xC3", false},
};
// clang-format on

TEST(IsValidUtf8, WellFormedOnlyAtEveryOffsetOfTheWordPath) {
  for (const auto& C : kUtf8) {
    SCOPED_TRACE(testing::PrintToString(std::string(C.Bytes)));
    EXPECT_EQ(IsValidUtf8(Bytes(C.Bytes)), C.Valid);
    // Behind and before runs of ASCII, so that the 16-byte step meets it at every offset.
    for (std::size_t Before = 0; Before <= 33; ++Before) {
      const std::string S = std::string(Before, 'a') + std::string(C.Bytes) + std::string(17, 'b');
      ASSERT_EQ(IsValidUtf8(Bytes(S)), C.Valid) << Before;
    }
  }
}

// Against a decoder written the long way: every string of up to three bytes, and four-byte
// ones from every lead with telling continuations.
TEST(IsValidUtf8, AgreesWithAPlainDecoder) {
  auto Plain = [](const std::vector<std::uint8_t>& S) {
    for (std::size_t I = 0; I < S.size();) {
      const std::uint8_t B = S[I];
      std::size_t N;
      char32_t C;
      if (B < 0x80) {
        ++I;
        continue;
      } else if ((B & 0xE0) == 0xC0) {
        N = 2, C = B & 0x1Fu;
      } else if ((B & 0xF0) == 0xE0) {
        N = 3, C = B & 0x0Fu;
      } else if ((B & 0xF8) == 0xF0) {
        N = 4, C = B & 0x07u;
      } else {
        return false;
      }
      if (I + N > S.size())
        return false;
      for (std::size_t K = 1; K < N; ++K) {
        if ((S[I + K] & 0xC0) != 0x80)
          return false;
        C = (C << 6) | (S[I + K] & 0x3Fu);
      }
      const char32_t Least = N == 2 ? 0x80 : N == 3 ? 0x800 : 0x10000;
      if (C < Least || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))
        return false;
      I += N;
    }
    return true;
  };
  std::vector<std::uint8_t> S;
  for (unsigned A = 0; A < 256; ++A) {
    S = {static_cast<std::uint8_t>(A)};
    ASSERT_EQ(IsValidUtf8(S), Plain(S)) << A;
    for (unsigned B = 0; B < 256; ++B) {
      S = {static_cast<std::uint8_t>(A), static_cast<std::uint8_t>(B)};
      ASSERT_EQ(IsValidUtf8(S), Plain(S)) << A << ' ' << B;
      if (A < 0xC0)
        continue; // an ASCII or continuation lead: the two-byte case covers it
      for (unsigned C = 0; C < 256; ++C) {
        S = {static_cast<std::uint8_t>(A), static_cast<std::uint8_t>(B),
             static_cast<std::uint8_t>(C)};
        ASSERT_EQ(IsValidUtf8(S), Plain(S)) << A << ' ' << B << ' ' << C;
      }
    }
  }
  for (unsigned A = 0xF0; A < 0x100; ++A)
    for (unsigned B = 0; B < 256; ++B)
      for (const unsigned C : {0x7Fu, 0x80u, 0xBFu, 0xC0u})
        for (const unsigned D : {0x7Fu, 0x80u, 0xBFu, 0xC0u}) {
          S = {static_cast<std::uint8_t>(A), static_cast<std::uint8_t>(B),
               static_cast<std::uint8_t>(C), static_cast<std::uint8_t>(D)};
          ASSERT_EQ(IsValidUtf8(S), Plain(S)) << A << ' ' << B << ' ' << C << ' ' << D;
        }
}

namespace {

// UTF-16 in the byte order asked for, from code units.
std::string Utf16(std::initializer_list<char16_t> Units, bool BigEndian) {
  std::string S;
  for (const char16_t U : Units) {
    const char Hi = static_cast<char>(U >> 8), Lo = static_cast<char>(U & 0xFF);
    S += BigEndian ? Hi : Lo;
    S += BigEndian ? Lo : Hi;
  }
  return S;
}

std::string DecodeWhole(std::string_view In, bool BigEndian) {
  TUtf16Decoder D(BigEndian);
  std::string Out;
  D.Decode(Bytes(In), Out);
  D.Finish(Out);
  return Out;
}

} // namespace

struct Utf16Case {
  std::initializer_list<char16_t> Units;
  std::string_view Utf8;
};

// clang-format off
const Utf16Case kUtf16[] = {
    {{}, ""},
    {{u'A', u'b'}, "Ab"},
    {{0x00E9, 0x20AC, 0x7FF, 0x800, 0xFFFF}, "\xC3\xA9\xE2\x82\xAC\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},                 // a pair
    {{0xD800, 0xDC00, 0xDBFF, 0xDFFF}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {{0xD83D, u'A'}, "\xEF\xBF\xBD" "A"},                    // a lead alone
    {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {{0xDE00, u'A'}, "\xEF\xBF\xBD" "A"},                    // a trail alone
    {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},       // a lead at the end
    {{0}, std::string_view("\0", 1)},
};
// clang-format on

TEST(Utf16Decoder, BothByteOrders) {
  for (const bool BigEndian : {false, true}) {
    for (const auto& C : kUtf16) {
      SCOPED_TRACE(testing::PrintToString(std::string(C.Utf8)));
      EXPECT_EQ(DecodeWhole(Utf16(C.Units, BigEndian), BigEndian), C.Utf8);
    }
  }
  // An odd byte at the end, alone or after a waiting lead, is one U+FFFD.
  EXPECT_EQ(DecodeWhole(std::string_view("A\0B", 3), false), "A\xEF\xBF\xBD");
  EXPECT_EQ(DecodeWhole("\x3D\xD8\x00", false), "\xEF\xBF\xBD");
  EXPECT_EQ(DecodeWhole("\xD8\x3D\xDE", true), "\xEF\xBF\xBD");
}

// Cut anywhere, once or twice, or fed a byte at a time, the input decodes as it does whole;
// Finish readies the decoder for the next input.
TEST(Utf16Decoder, BlocksCutAnywhereDecodeAsTheWhole) {
  for (const bool BigEndian : {false, true}) {
    SCOPED_TRACE(BigEndian);
    const std::string In = Utf16({u'<', u'p', 0x00E9, 0xD83D, 0xDE00, 0xDE00, u'x', 0xD83D, 0x20AC,
                                  0xD800, 0xDFFF, u'>', 0xD83D},
                                 BigEndian) +
                           "Z";
    const std::string Whole = DecodeWhole(In, BigEndian);
    ASSERT_EQ(Whole, "<p\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD\xE2\x82\xAC"
                     "\xF0\x90\x8F\xBF>\xEF\xBF\xBD");
    TUtf16Decoder D(BigEndian);
    for (std::size_t I = 0; I <= In.size(); ++I) {
      for (std::size_t J = I; J <= In.size(); ++J) {
        std::string Out = "kept";
        D.Decode(Bytes(std::string_view(In).substr(0, I)), Out);
        D.Decode(Bytes(std::string_view(In).substr(I, J - I)), Out);
        D.Decode(Bytes(std::string_view(In).substr(J)), Out);
        D.Finish(Out);
        ASSERT_EQ(Out, "kept" + Whole) << I << ' ' << J;
      }
    }
    std::string Out;
    for (const char C : In)
      D.Decode(Bytes(std::string_view(&C, 1)), Out);
    D.Finish(Out);
    EXPECT_EQ(Out, Whole);
  }
}
