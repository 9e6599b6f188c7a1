/*
 * Turns page bytes into UTF-8 in two steps joined by a TPageEncoding: SniffPage or NamedEncoding
 * picks the kind, and AppendUtf8 decodes by it. UTF-8, UTF-16 and Windows-1252 are converted in
 * C++, other encodings through a Python codec. SniffPage only reports the length of a byte order
 * mark, so the caller must cut those bytes off before AppendUtf8. SrcsetUrls stands apart and
 * slices a string without copying.
 */
#include "Pages.h"

#include "Source.h"

#include <qzhtml/qzEncoding.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace qzpy {

namespace {

using namespace qzhtml;

// What 0x80 ... 0x9F stand for in Windows-1252; 0 where that encoding defines nothing, which
// the byte itself then stands for.
constexpr std::array<char16_t, 32> C1Table = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The lead byte carries the top bits and each following byte six more: 0x20AC gives E2 82 AC.
void AppendCodePoint(char32_t C, std::string& Out) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// 0x80 gives U+20AC from the table, 0x81 has no entry and stays U+0081, and 0xE9 lies outside the
// table and is U+00E9.
char32_t Windows1252(std::uint8_t Byte) {
  if (Byte >= 0x80 && Byte < 0xA0 && C1Table[Byte - 0x80] != 0)
    return C1Table[Byte - 0x80];
  return Byte;
}

// Encodings browsers know by a name Python's codecs lack or read differently: the codec that
// reads them as browsers do.
constexpr std::array<std::pair<std::string_view, const char*>, 10> CodecNames = {{
    {"Big5", "big5hkscs"},
    {"EUC-KR", "cp949"},
    {"GBK", "gb18030"},
    {"IBM866", "cp866"},
    {"ISO-8859-8-I", "iso8859_8"},
    {"Shift_JIS", "cp932"},
    {"macintosh", "mac_roman"},
    {"windows-874", "cp874"},
    {"x-mac-cyrillic", "mac_cyrillic"},
    {"replacement", ""}, // refused by browsers: read as Windows-1252 here
}};

[[noreturn]] void PythonError() {
  throw TPythonError{};
}

bool IsAsciiSpace(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\f' || C == '\r';
}

} // namespace

TPageEncoding SniffPage(std::span<const std::uint8_t> All) {
  // The min matters for short pages: first() must not be asked for more bytes than the span holds.
  const TSniffedEncoding Found = SniffEncoding(All.first(std::min<std::size_t>(All.size(), 1024)));
  TPageEncoding E;
  E.BomLength = Found.BomLength;
  if (Found.Source == TSniffedEncoding::TSource::Default) {
    // Validity is judged over the whole page, not just the sniffed prefix, so one malformed byte
    // near the end turns the page into Windows-1252.
    E.Kind = IsValidUtf8(All) ? TPageEncoding::Utf8 : TPageEncoding::Windows1252;
    return E;
  }
  switch (Found.Encoding) {
  case TEncoding::Utf8:
    E.Kind = TPageEncoding::Utf8;
    return E;
  case TEncoding::Utf16LE:
    E.Kind = TPageEncoding::Utf16LE;
    return E;
  case TEncoding::Utf16BE:
    E.Kind = TPageEncoding::Utf16BE;
    return E;
  case TEncoding::Windows1252:
    E.Kind = TPageEncoding::Windows1252;
    return E;
  case TEncoding::Other:
    break;
  }
  // A name without a table entry is tried with Python unchanged; "Shift_JIS" becomes "cp932",
  // while "replacement" becomes empty and falls through to Windows-1252 below.
  std::string Codec(Found.Name);
  for (const auto& [Name, Python] : CodecNames)
    if (Name == Found.Name)
      Codec = Python;
  if (Codec.empty() || PyCodec_KnownEncoding(Codec.c_str()) == 0) {
    E.Kind = TPageEncoding::Windows1252;
  } else {
    E.Kind = TPageEncoding::ByCodec;
    E.Codec = std::move(Codec);
  }
  return E;
}

// Each step runs only if the one before gave an object, so the first Python error is still set
// when PythonError throws. The codec's own name is compared, which lets aliases such as "utf8"
// match "utf-8".
TPageEncoding NamedEncoding(PyObject* Name) {
  PyObject* Codecs = PyImport_ImportModule("codecs");
  PyObject* Info = Codecs ? PyObject_CallMethod(Codecs, "lookup", "O", Name) : nullptr;
  Py_XDECREF(Codecs);
  PyObject* Canonical = Info ? PyObject_GetAttrString(Info, "name") : nullptr;
  Py_XDECREF(Info);
  const char* C = Canonical ? PyUnicode_AsUTF8(Canonical) : nullptr;
  if (C == nullptr) {
    Py_XDECREF(Canonical);
    PythonError();
  }
  // This view points into Canonical's cached UTF-8, so E.Codec must take its copy before the
  // reference is dropped.
  const std::string_view Codec(C);
  TPageEncoding E;
  if (Codec == "utf-8" || Codec == "utf-8-sig") {
    E.Kind = TPageEncoding::Utf8;
  } else {
    E.Kind = TPageEncoding::ByCodec;
    E.Codec = Codec;
  }
  Py_DECREF(Canonical);
  return E;
}

void AppendUtf8(std::span<const std::uint8_t> Bytes, const TPageEncoding& Encoding,
                const char* Errors, std::string& Out) {
  switch (Encoding.Kind) {
  case TPageEncoding::Utf8:
    // Copied unchecked: malformed sequences reach Out as they are, and Errors plays no part.
    Out.append(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    return;
  case TPageEncoding::Utf16LE:
  case TPageEncoding::Utf16BE: {
    TUtf16Decoder Decoder(Encoding.Kind == TPageEncoding::Utf16BE);
    Decoder.Decode(Bytes, Out);
    Decoder.Finish(Out);
    return;
  }
  case TPageEncoding::Windows1252:
    // Bytes from 0x80 up grow to two or three, so an eighth is added as headroom: 8,000 bytes
    // reserve 9,000. Text that needs more just reallocates.
    Out.reserve(Out.size() + Bytes.size() + Bytes.size() / 8);
    for (const std::uint8_t B : Bytes)
      AppendCodePoint(Windows1252(B), Out);
    return;
  case TPageEncoding::ByCodec:
    break;
  }
  // Goes from bytes to str to UTF-8; Out is touched only once both conversions succeed, so a
  // failure leaves it unchanged.
  PyObject* Text =
      PyUnicode_Decode(reinterpret_cast<const char*>(Bytes.data()),
                       static_cast<Py_ssize_t>(Bytes.size()), Encoding.Codec.c_str(), Errors);
  PyObject* Utf8 = Text ? PyUnicode_AsEncodedString(Text, "utf-8", "surrogatepass") : nullptr;
  Py_XDECREF(Text);
  if (Utf8 == nullptr)
    PythonError();
  Out.append(PyBytes_AS_STRING(Utf8), static_cast<std::size_t>(PyBytes_GET_SIZE(Utf8)));
  Py_DECREF(Utf8);
}

// The views point into Value, which must outlive them, and are added after whatever Urls already
// holds.
void SrcsetUrls(std::string_view Value, std::vector<std::string_view>& Urls) {
  std::size_t I = 0;
  const std::size_t N = Value.size();
  for (;;) {
    // Empty candidates vanish here. The next character is then neither blank nor comma, so Url
    // below is never empty and back() is valid.
    while (I < N && (IsAsciiSpace(Value[I]) || Value[I] == ','))
      ++I;
    if (I >= N)
      return;
    const std::size_t Start = I;
    // Only a blank ends the URL, so commas inside it stay: "a,b.png 2x" gives "a,b.png".
    while (I < N && !IsAsciiSpace(Value[I]))
      ++I;
    std::string_view Url = Value.substr(Start, I - Start);
    // A trailing comma already ends the candidate, so in "a.png, b.png 2x" no descriptors are
    // skipped after "a.png".
    if (Url.back() == ',') {
      while (!Url.empty() && Url.back() == ',')
        Url.remove_suffix(1);
    } else {
      // The descriptors run to a comma outside parentheses.
      bool InParens = false;
      // In "a.png f(1,2) 1x, b.png" the comma between 1 and 2 does not split; an unclosed
      // parenthesis swallows the rest of the value.
      for (; I < N; ++I) {
        const char C = Value[I];
        if (InParens) {
          InParens = C != ')';
        } else if (C == '(') {
          InParens = true;
        } else if (C == ',') {
          ++I;
          break;
        }
      }
    }
    Urls.push_back(Url);
  }
}

} // namespace qzpy
