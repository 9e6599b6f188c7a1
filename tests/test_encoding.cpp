// The document's encoding: labels, the sniffer (byte order marks and the meta prescan), the
// UTF-8 check and the UTF-16 transcoder.
#include <qzhtml/qzEncoding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

TEST(Windows1252, EveryByteIsACharacterOfItsOwn) {
  EXPECT_EQ(Windows1252ToUnicode(0x41), U'A');
  EXPECT_EQ(Windows1252ToUnicode(0x80), U'\u20AC');
  EXPECT_EQ(Windows1252ToUnicode(0x8A), U'\u0160');
  EXPECT_EQ(Windows1252ToUnicode(0x9F), U'\u0178');
  EXPECT_EQ(Windows1252ToUnicode(0xA0), U'\u00A0');
  EXPECT_EQ(Windows1252ToUnicode(0xFF), U'\u00FF');
  // The five undefined bytes are the C1 controls of their value, as browsers decode them.
  for (const std::uint8_t B : std::initializer_list<std::uint8_t>{0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(Windows1252ToUnicode(B), char32_t{B});
  std::vector<char32_t> Seen;
  for (unsigned B = 0; B < 256; ++B) {
    const char32_t Ch = Windows1252ToUnicode(static_cast<std::uint8_t>(B));
    for (const char32_t S : Seen)
      ASSERT_NE(S, Ch) << "byte " << B;
    Seen.push_back(Ch);
  }
}

TEST(Utf8SequenceLength, AcceptsOnlyWellFormedSequences) {
  struct TCase {
    std::string_view Bytes;
    std::size_t Length;
  };
  const TCase Cases[] = {
      {"", 0},
      {"A", 1},
      {"\xC3\xA9", 2},         // é
      {"\xC3\xA9xyz", 2},      // only the first sequence
      {"\xC2\x80", 2},         // U+0080, a C1 control but well-formed
      {"\xC0\xAF", 0},         // overlong
      {"\xC1\xBF", 0},         // overlong
      {"\xC3", 0},             // cut short
      {"\xC3\x41", 0},         // no continuation
      {"\x80", 0},             // stray continuation
      {"\xE2\x82\xAC", 3},     // €
      {"\xE0\x80\x80", 0},     // overlong
      {"\xE0\xA0\x80", 3},     // U+0800
      {"\xED\x9F\xBF", 3},     // U+D7FF
      {"\xED\xA0\x80", 0},     // surrogate
      {"\xEF\xBF\xBF", 3},     // U+FFFF
      {"\xE2\x82", 0},         // cut short
      {"\xF0\x9F\x98\x80", 4}, // U+1F600
      {"\xF0\x8F\xBF\xBF", 0}, // overlong
      {"\xF4\x8F\xBF\xBF", 4}, // U+10FFFF
      {"\xF4\x90\x80\x80", 0}, // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xF0\x9F\x98", 0}, // cut short
      {"\xFF", 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Utf8SequenceLength(C.Bytes), C.Length) << testing::PrintToString(C.Bytes);
}

namespace {

using TDocSource = TDocumentEncoding::TSource;

std::string Pad(std::size_t N, std::string_view Unit) {
  std::string S;
  while (S.size() < N)
    S += Unit;
  return S;
}

struct FindCase {
  std::string Doc;
  std::string_view Transport;
  std::string_view Name;
  TDocSource Source;
  bool Settled = true;
};

const std::string LongComments = Pad(5000, "<!-- a comment in the head -->\n");
const std::string LongScript = "<script>" + Pad(5000, "var a = 1; // x\n") + "</script>";

// clang-format off
const FindCase kFind[] = {
    // The byte order mark first, then the transport's label, then a meta element.
    {"\xEF\xBB\xBF<meta charset=koi8-r>",      "shift_jis", "UTF-8",        TDocSource::Bom},
    {"\xFF\xFE<\0p\0",                          "",          "UTF-16LE",     TDocSource::Bom},
    {"<meta charset=koi8-r>",                   " SJIS ",    "Shift_JIS",    TDocSource::Transport},
    {"<meta charset=koi8-r>",                   "utf-16",    "UTF-16LE",     TDocSource::Transport},
    {"<meta charset=koi8-r>",                   "bogus",     "KOI8-R",       TDocSource::Meta},
    {"<meta charset=koi8-r>",                   "",          "KOI8-R",       TDocSource::Meta},
    {"<meta charset=utf-16be>",                 "",          "UTF-8",        TDocSource::Meta},
    {"<meta charset=x-user-defined>",           "",          "windows-1252", TDocSource::Meta},
    {"<meta charset=iso-2022-kr>",              "",          "replacement",  TDocSource::Meta},
    // Past the first 1,024 bytes: after a long head of comments, of scripts, of styles.
    {"<html><head>" + LongComments + "<meta charset=gbk><body>", "", "GBK", TDocSource::Meta},
    {"<head>" + LongScript + "<title>t</title><meta http-equiv=content-type "
         "content='text/html; charset=big5'>",  "",          "Big5",         TDocSource::Meta},
    {"<style>" + Pad(3000, "p{}") + "</style >\n<META CHARSET='euc-jp'>", "", "EUC-JP", TDocSource::Meta},
    {LongComments + "<!---->x<meta charset=gbk>", "",        "UTF-8",        TDocSource::Utf8},
    // A meta written inside a script, a title or a comment past the first 1,024 bytes is not one.
    {LongScript + "<script>'<meta charset=gbk>'</script>", "", "UTF-8",      TDocSource::Utf8, false},
    {LongComments + "<title><meta charset=gbk></title>", "", "UTF-8",        TDocSource::Utf8, false},
    {LongComments + "<!-- <meta charset=gbk> -->", "",       "UTF-8",        TDocSource::Utf8, false},
    {LongComments + "<!--><meta charset=gbk>",  "",          "GBK",          TDocSource::Meta},
    {LongComments + "<script><!--</script><meta charset=gbk>", "", "GBK",    TDocSource::Meta},
    // The search ends at the body: its first text that is not blank, or <body>.
    {LongComments + "Hello <meta charset=gbk>", "",          "UTF-8",        TDocSource::Utf8},
    {LongComments + "&nbsp;<meta charset=gbk>", "",          "UTF-8",        TDocSource::Utf8},
    {LongComments + "<body><meta charset=gbk>", "",          "UTF-8",        TDocSource::Utf8},
    {LongComments + " \n\t<link rel=x><meta charset=gbk>", "", "GBK",        TDocSource::Meta},
    // Neither: UTF-8 when all of it is, else windows-1252.
    {"<p>caf\xC3\xA9",                          "",          "UTF-8",        TDocSource::Utf8},
    {"<p>caf\xE9",                              "",          "windows-1252", TDocSource::Default},
    {"<p>caf\xC3",                              "",          "windows-1252", TDocSource::Default},
    {"",                                        "",          "UTF-8",        TDocSource::Utf8, false},
    // Bytes that end inside the head leave the answer open.
    {LongComments + "<meta charset=gb",         "",          "UTF-8",        TDocSource::Utf8, false},
    {LongComments + "<script>x",                "",          "UTF-8",        TDocSource::Utf8, false},
};
// clang-format on

} // namespace

TEST(FindDocumentEncoding, BomThenTransportThenMetaInTheHeadThenUtf8ThenDefault) {
  for (const auto& C : kFind) {
    SCOPED_TRACE(C.Doc.substr(0, 60) + " ... " +
                 C.Doc.substr(C.Doc.size() - std::min<std::size_t>(C.Doc.size(), 40)));
    const TDocumentEncoding E = FindDocumentEncoding(Bytes(C.Doc), C.Transport);
    EXPECT_EQ(E.Name, C.Name);
    EXPECT_EQ(E.Encoding, EncodingOfName(C.Name));
    EXPECT_EQ(EncodingSourceName(E.Source), EncodingSourceName(C.Source));
    EXPECT_EQ(E.BomLength, C.Source == TDocSource::Bom ? (C.Name == "UTF-8" ? 3u : 2u) : 0u);
    EXPECT_EQ(E.Settled, C.Settled);
  }
}

// Every prefix of a long head: the search never reads past its bytes (the sanitizers see
// to that), and finds the meta exactly when the whole of it is there.
TEST(FindDocumentEncoding, EveryPrefixOfALongHeadEndsAndFindsTheMetaOnlyWhole) {
  const std::string Doc =
      "<!DOCTYPE html><html><head>" + Pad(1100, "<!-- c -->") +
      "<script>if (a</b) x('<meta charset=gbk>')</script ><title a='>'>x</title>"
      "<meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\">";
  for (std::size_t N = 1000; N <= Doc.size(); ++N) {
    const std::vector<std::uint8_t> Copy(Doc.begin(), Doc.begin() + static_cast<std::ptrdiff_t>(N));
    const TDocumentEncoding E = FindDocumentEncoding(Copy);
    ASSERT_EQ(E.Name, N == Doc.size() ? "KOI8-R" : "UTF-8") << N;
    ASSERT_EQ(E.Settled, N == Doc.size()) << N;
  }
}

namespace {

// Out of TDecoder for In fed whole, then cut at every place into two blocks, then a byte
// at a time: all must agree.
std::string DecodeWhole(std::string_view Name, std::string_view In) {
  TDecoder D(Name);
  std::string Out;
  D.Decode(Bytes(In), Out);
  D.Finish(Out);
  return Out;
}

struct DecodeCase {
  std::string_view Name;
  std::string_view In;
  std::string_view Out;
};

// The expected text is what Python's codecs give (cp1252, iso8859_2, koi8_r, shift_jis,
// cp932, euc_jp, gb18030, big5, cp949), but where browsers read otherwise, as noted.
// clang-format off
const DecodeCase kDecode[] = {
    {"windows-1252", "caf\xE9 \x80\x9F",               "caf\u00E9 \u20AC\u0178"},
    {"windows-1252", "\x81\x8D",                       "\u0081\u008D"}, // browsers: C1 controls
    {"iso-8859-2",   "\xB1\xE6\xEA \xA1",              "\u0105\u0107\u0119 \u0104"},
    {"koi8-r",       "\xF0\xD2\xC9\xD7\xC5\xD4",       "\u041F\u0440\u0438\u0432\u0435\u0442"},
    {"koi8-u",       "\xAE\xBE",                       "\u045E\u040E"}, // browsers: KOI8-RU's letters
    {"iso-8859-3",   "a\xA5z",                         "a\uFFFDz"},     // undefined there
    {"x-user-defined", "a\x80\xFF",                    "a\uF780\uF7FF"},
    {"shift_jis",    "\x93\xFA\x96\x7B\x8C\xEA",       "\u65E5\u672C\u8A9E"},
    {"shift_jis",    "\x82\xA0\x82\x60",               "\u3042\uFF21"}, // an ASCII trail byte
    {"shift_jis",    "\xB1\xB2",                       "\uFF71\uFF72"},
    {"shift_jis",    "\x87\x40\xED\x40",               "\u2460\u7E8A"}, // Microsoft's rows (cp932)
    {"shift_jis",    "\x82\xA0" "a\x82",               "\u3042a\uFFFD"},
    {"shift_jis",    "\x81\x20x",                      "\uFFFD x"},      // the ASCII byte stays
    {"shift_jis",    "\x80\xA0\x81\xFF\x85\x40", "\u0080\uFFFD\uFFFD\uFFFD@"}, // browsers' errors
    {"euc-jp",       "\xC6\xFC\xCB\xDC\xB8\xEC",       "\u65E5\u672C\u8A9E"},
    {"euc-jp",       "\x8E\xB1\x8F\xB0\xA1",           "\uFF71\u4E02"},
    {"gb18030",      "\xD6\xD0\xCE\xC4",               "\u4E2D\u6587"},
    {"gb18030",      "\x81\x30\x81\x30\x95\x32\x82\x36", "\u0080\U00020000"},
    {"gbk",          "\xD6\xD0x\x80",                  "\u4E2Dx\uFFFD"},
    {"gb18030",      "\x81\x30zz",                     "\uFFFD" "0zz"},
    {"big5",         "\xA4\xA4\xA4\xE5",               "\u4E2D\u6587"},
    {"euc-kr",       "\xC7\xD1\xB1\xDB\x81\x41",       "\uD55C\uAE00\uAC02"},
    {"iso-2022-jp",  "a\x1B$B\x46\x7C\x4B\x5C\x1B(Bb", "a\u65E5\u672Cb"},
    {"utf-8",        "a\xC3\xA9\xF0\x9F\x98\x80",      "a\u00E9\U0001F600"},
    // One U+FFFD for each most of a sequence that is right so far.
    {"utf-8",        "\xE2\x82x\xF0\x9F\x98\xC3\xFF\xED\xA0\x80", "\uFFFDx\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"utf-16be",     std::string_view("\0a\x30\x42", 4), "a\u3042"},
    {"iso-2022-kr",  "anything",                       "\uFFFD"},
};
// clang-format on

} // namespace

TEST(Decoder, EachEncodingAsBrowsersReadItInBlocksCutAnywhere) {
  for (const auto& C : kDecode) {
    SCOPED_TRACE(std::string(C.Name) + " " + testing::PrintToString(C.In));
    ASSERT_EQ(DecodeWhole(C.Name, C.In), C.Out);
    for (std::size_t Cut = 0; Cut <= C.In.size(); ++Cut) {
      TDecoder D(C.Name);
      std::string Out;
      D.Decode(Bytes(C.In.substr(0, Cut)), Out);
      D.Decode(Bytes(C.In.substr(Cut)), Out);
      D.Finish(Out);
      ASSERT_EQ(Out, C.Out) << "cut at " << Cut;
    }
    TDecoder D(C.Name);
    std::string Out;
    for (std::size_t I = 0; I < C.In.size(); ++I)
      D.Decode(Bytes(C.In.substr(I, 1)), Out);
    D.Finish(Out);
    ASSERT_EQ(Out, C.Out) << "a byte at a time";
    // Ready for a new input: the same again.
    Out.clear();
    D.Decode(Bytes(C.In), Out);
    D.Finish(Out);
    EXPECT_EQ(Out, C.Out) << "again";
  }
}

TEST(Decoder, ASequenceCutOffByTheEndIsOneReplacement) {
  for (const auto& [Name, In] :
       {std::pair<std::string_view, std::string_view>{"shift_jis", "a\x82"},
        {"gb18030", "a\x81\x30\x81"},
        {"utf-8", "a\xF0\x9F\x98"},
        {"euc-kr", "a\xC7"},
        {"utf-16le", "a"}}) {
    SCOPED_TRACE(Name);
    TDecoder D(Name);
    std::string Out;
    D.Decode(Bytes(In), Out);
    EXPECT_EQ(Out, Name == "utf-16le" ? "" : "a");
    D.Finish(Out);
    EXPECT_EQ(Out, Name == "utf-16le" ? "\uFFFD" : "a\uFFFD");
  }
}

TEST(Decoder, NamesItsEncodingAndRefusesLabelsNoBrowserKnows) {
  EXPECT_EQ(TDecoder("sjis").Name(), "Shift_JIS");
  EXPECT_EQ(TDecoder(" Latin1 ").Name(), "windows-1252");
  EXPECT_THROW(TDecoder("utf-7"), std::invalid_argument);
  EXPECT_THROW(TDecoder(""), std::invalid_argument);
  // Every encoding browsers know can be decoded, and a decoder moves with its state.
  for (const auto& L : EncodingLabels()) {
    TDecoder D(L.Name);
    std::string Out;
    D.Decode(Bytes("<p>"), Out);
    TDecoder Moved(std::move(D));
    Moved.Decode(Bytes("x"), Out);
    Moved.Finish(Out);
    if (L.Name != "UTF-16LE" && L.Name != "UTF-16BE") {
      EXPECT_EQ(Out, L.Name == "replacement" ? "\uFFFD" : "<p>x") << L.Name;
    }
  }
}
