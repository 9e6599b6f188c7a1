/// \file
/// Unicode and character encodings in one place: Windows-1252, UTF-8 encoding and checks,
/// the encoding labels browsers accept, the encoding of a document found the way browsers
/// find it (a byte order mark, the transport's label, a `<meta charset>` or
/// `<meta http-equiv="content-type">` in the head, a UTF-8 check, a default), and decoders
/// from any of those encodings to UTF-8, so that a host can hand the parser UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <qzhtml/qzExport.h>

namespace qzhtml {

namespace detail {
/// 0x80 to 0x9F of Windows-1252. The five bytes it leaves undefined (81 8D 8F 90 9D) keep
/// their own value, a C1 control, as browsers decode them.
inline constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};
} // namespace detail

/// The character a Windows-1252 byte stands for: the byte's own value outside 0x80..0x9F
/// (Windows-1252 agrees with ISO-8859-1 there), the code page's characters inside, and the
/// C1 control of the same value for the five bytes it leaves undefined.
constexpr char32_t Windows1252ToUnicode(std::uint8_t Byte) noexcept {
  return Byte >= 0x80 && Byte < 0xA0 ? detail::Windows1252High[Byte - 0x80] : char32_t{Byte};
}
static_assert(Windows1252ToUnicode(0x41) == 0x41 && Windows1252ToUnicode(0x80) == 0x20AC &&
              Windows1252ToUnicode(0x81) == 0x81 && Windows1252ToUnicode(0x9D) == 0x9D &&
              Windows1252ToUnicode(0x9F) == 0x178 && Windows1252ToUnicode(0xA0) == 0xA0 &&
              Windows1252ToUnicode(0xFF) == 0xFF);

/// Writes the UTF-8 of C to Out, which has room for 4 bytes, and returns its length, 1 to
/// 4. A surrogate (U+D800..U+DFFF) or a value past U+10FFFF, which UTF-8 cannot hold, is
/// written as U+FFFD.
constexpr std::size_t EncodeUtf8(char32_t C, char* Out) noexcept {
  if (C < 0x80) {
    Out[0] = static_cast<char>(C);
    return 1;
  }
  if (C < 0x800) {
    Out[0] = static_cast<char>(0xC0 | (C >> 6));
    Out[1] = static_cast<char>(0x80 | (C & 0x3F));
    return 2;
  }
  if (C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))
    C = 0xFFFD;
  if (C < 0x10000) {
    Out[0] = static_cast<char>(0xE0 | (C >> 12));
    Out[1] = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out[2] = static_cast<char>(0x80 | (C & 0x3F));
    return 3;
  }
  Out[0] = static_cast<char>(0xF0 | (C >> 18));
  Out[1] = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
  Out[2] = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
  Out[3] = static_cast<char>(0x80 | (C & 0x3F));
  return 4;
}

/// Appends the UTF-8 of C to Out, as EncodeUtf8 writes it (U+FFFD for a surrogate or a
/// value past U+10FFFF).
inline void AppendUtf8(std::string& Out, char32_t C) {
  char Bytes[4];
  Out.append(Bytes, EncodeUtf8(C, Bytes));
}

/// The length of the well-formed UTF-8 sequence at the start of Bytes: 1 for an ASCII
/// byte, 2 to 4 for a longer one, 0 when there is none (a stray or overlong byte, a
/// surrogate, a value past U+10FFFF, a sequence cut off by the end of Bytes, no bytes).
constexpr std::size_t Utf8SequenceLength(std::string_view Bytes) noexcept {
  if (Bytes.empty())
    return 0;
  const auto At = [Bytes](std::size_t I) { return static_cast<std::uint8_t>(Bytes[I]); };
  const std::uint8_t B0 = At(0);
  if (B0 < 0x80)
    return 1;
  // The lead byte gives the length and the range of the second byte, which rules out
  // overlong forms, surrogates and values past U+10FFFF; the rest are 80..BF.
  std::size_t Length = 0;
  std::uint8_t Low = 0x80, High = 0xBF;
  if (B0 >= 0xC2 && B0 <= 0xDF) {
    Length = 2;
  } else if (B0 >= 0xE0 && B0 <= 0xEF) {
    Length = 3;
    Low = B0 == 0xE0 ? 0xA0 : 0x80;
    High = B0 == 0xED ? 0x9F : 0xBF;
  } else if (B0 >= 0xF0 && B0 <= 0xF4) {
    Length = 4;
    Low = B0 == 0xF0 ? 0x90 : 0x80;
    High = B0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (Bytes.size() < Length || At(1) < Low || At(1) > High)
    return 0;
  for (std::size_t I = 2; I < Length; ++I)
    if ((At(I) & 0xC0) != 0x80)
      return 0;
  return Length;
}

/// The encodings the library tells apart; all others are Other, known by their name.
enum class TEncoding : std::uint8_t {
  Utf8,        ///< "UTF-8"
  Utf16LE,     ///< "UTF-16LE"
  Utf16BE,     ///< "UTF-16BE"
  Windows1252, ///< "windows-1252", which "iso-8859-1", "ascii" and "latin1" also name
  Other,       ///< any other encoding browsers know, such as "Shift_JIS" or "ISO-8859-2"
};

/// One label browsers accept for an encoding, and the encoding's canonical name.
struct TEncodingLabel {
  std::string_view Label; ///< lower case, as listed: "latin1"
  std::string_view Name;  ///< the canonical name: "windows-1252"
};

/// Every label, sorted by its bytes: 228 labels of 40 encodings.
QZHTML_EXPORT std::span<const TEncodingLabel> EncodingLabels() noexcept;

/// The canonical name of the encoding that Label names, or an empty view when it names
/// none. Letter case and ASCII whitespace (tab, LF, FF, CR, space) around the label do not
/// matter: " Latin1 " gives "windows-1252". The view points into a static table.
QZHTML_EXPORT std::string_view EncodingNameOfLabel(std::string_view Label) noexcept;

/// The encoding a canonical name (EncodingNameOfLabel's result) stands for: Other for all
/// but the four the library tells apart.
QZHTML_EXPORT TEncoding EncodingOfName(std::string_view Name) noexcept;

/// What SniffEncoding found.
struct TSniffedEncoding {
  /// Where the answer came from.
  enum class TSource : std::uint8_t {
    Bom,     ///< a byte order mark at the start
    Meta,    ///< a meta element among the first 1,024 bytes
    Default, ///< neither: the default the caller gave
  };
  TEncoding Encoding;    ///< the encoding, or Other
  std::string_view Name; ///< its canonical name: "UTF-8", "windows-1252", "Shift_JIS"
  std::size_t BomLength; ///< the bytes of the byte order mark (3 or 2), to skip; else 0
  TSource Source;        ///< where the answer came from
};

/// The encoding of a document whose first bytes are Head (at least its first 1,024 bytes
/// when the document has them; bytes past 1,024 are not read). In order: a byte order mark
/// (EF BB BF: UTF-8, FE FF: UTF-16BE, FF FE: UTF-16LE); else the first meta element that
/// declares an encoding by `charset`, or by `http-equiv="content-type"` with a `content`
/// holding "charset=...", found by the browsers' prescan, which skips comments, `<!...>`,
/// `<?...>`, `</...>` and other tags with their attributes, and gives up at a construct the
/// 1,024 bytes cut off; else DefaultLabel's encoding (windows-1252 when it names none). A
/// meta naming UTF-16 gives UTF-8 (a page that can declare it in ASCII is not UTF-16), one
/// naming "x-user-defined" gives windows-1252, one naming an encoding browsers refuse to
/// read (such as "iso-2022-kr") gives "replacement", and labels no browser knows are passed
/// over.
QZHTML_EXPORT TSniffedEncoding SniffEncoding(
    std::span<const std::uint8_t> Head, std::string_view DefaultLabel = "windows-1252") noexcept;

/// A document's encoding as FindDocumentEncoding finds it, and where it came from.
struct TDocumentEncoding {
  /// Where the answer came from, in the order they are tried.
  enum class TSource : std::uint8_t {
    Bom,       ///< a byte order mark at the start
    Transport, ///< the label the caller had from the transport, such as an HTTP charset
    Meta,      ///< a meta element in the head
    Utf8,      ///< none of those, and the whole document is well-formed UTF-8
    Default,   ///< none of those: windows-1252
  };
  TEncoding Encoding;    ///< Utf8, Utf16LE, Utf16BE, Windows1252 or Other
  std::string_view Name; ///< the canonical name: "UTF-8", "Shift_JIS", "gb18030", ...
  std::size_t BomLength; ///< the bytes of a byte order mark (3 or 2), to skip; else 0
  TSource Source;        ///< where the answer came from
  /// False when the document given ended inside its head, where a meta element may still
  /// follow: a caller that holds only the first bytes of a document may hand more and ask
  /// again. True once the answer does not depend on a meta element further on.
  bool Settled = true;
};

/// The encoding of Document as browsers find it, in order: a byte order mark (EF BB BF:
/// UTF-8, FE FF: UTF-16BE, FF FE: UTF-16LE); else TransportLabel when it names an encoding
/// browsers know (an unknown label is passed over); else the first meta element that
/// declares an encoding, by `charset` or by `http-equiv="content-type"` with a `content`
/// holding "charset=...": first among the first 1,024 bytes as SniffEncoding finds it, then
/// anywhere in the head as the parser would meet it, past any number of comments, scripts
/// and styles (whose bodies are skipped, so that a meta written inside a script is not
/// taken), until the first text that is not blank, a start tag of an element that belongs
/// in the body, or the end of the bytes; else UTF-8 when all of Document is well-formed
/// UTF-8; else windows-1252. A meta naming UTF-16 gives UTF-8 (a page that can declare it in
/// ASCII is not UTF-16), one naming "x-user-defined" gives windows-1252, and one naming an
/// encoding browsers refuse to read (such as "iso-2022-kr") gives "replacement".
QZHTML_EXPORT TDocumentEncoding FindDocumentEncoding(std::span<const std::uint8_t> Document,
                                                     std::string_view TransportLabel = {}) noexcept;

/// The name of a source, for messages and JSON: "bom", "transport", "meta", "utf-8" or
/// "default".
QZHTML_EXPORT std::string_view EncodingSourceName(TDocumentEncoding::TSource Source) noexcept;

/// True when Bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
/// U+10FFFF, no sequence cut off at the end. ASCII runs are checked 16 bytes a step.
QZHTML_EXPORT bool IsValidUtf8(std::span<const std::uint8_t> Bytes) noexcept;

/// UTF-16 to UTF-8, fed in blocks cut anywhere: a code unit or a surrogate pair split
/// between two blocks is joined. A surrogate without its partner becomes U+FFFD, as does a
/// unit or a pair that the input ends in the middle of (at Finish). A byte order mark is
/// not removed: skip TSniffedEncoding::BomLength bytes first.
class QZHTML_EXPORT TUtf16Decoder {
public:
  /// For UTF-16BE when BigEndian, else UTF-16LE.
  explicit TUtf16Decoder(bool BigEndian) noexcept : FBigEndian(BigEndian) {}

  /// Appends the UTF-8 of In to Out; a byte or a lead surrogate at its end waits for the
  /// next block.
  void Decode(std::span<const std::uint8_t> In, std::string& Out);
  /// Ends the input: appends U+FFFD if a unit or a pair was left unfinished, and makes the
  /// decoder ready for a new input.
  void Finish(std::string& Out);

private:
  bool FBigEndian;
  bool FHaveByte = false; // FByte is the first byte of a unit
  std::uint8_t FByte = 0;
  char16_t FLead = 0; // a lead surrogate waiting for its trail, or 0
};

/// One encoding that browsers know to UTF-8, fed in blocks cut anywhere: a sequence split
/// between two blocks waits for the rest. Bytes that do not decode become U+FFFD, one for
/// each bad sequence, as browsers read them as far as the system's converters allow. UTF-8,
/// UTF-16, windows-1252, x-user-defined and "replacement" (one U+FFFD for the whole input)
/// are decoded here; the other single-byte encodings through a table made once from the C
/// library's iconv; the multi-byte ones through iconv, past which runs of ASCII go straight.
/// A byte order mark is not removed: skip TDocumentEncoding::BomLength bytes first.
class QZHTML_EXPORT TDecoder {
public:
  /// For the encoding that Name, a canonical name or any label, names; throws
  /// std::invalid_argument for one no browser knows, and std::runtime_error when the C
  /// library cannot convert it.
  explicit TDecoder(std::string_view Name);
  /// Frees the iconv converter, if there is one.
  ~TDecoder();
  /// Takes Other's converter and state; Other may only be assigned to or destroyed.
  TDecoder(TDecoder&& Other) noexcept;
  /// Frees this decoder's converter and takes Other's.
  TDecoder& operator=(TDecoder&& Other) noexcept;
  TDecoder(const TDecoder&) = delete;            ///< not copyable: it may hold a converter
  TDecoder& operator=(const TDecoder&) = delete; ///< not copyable: it may hold a converter

  /// The encoding's canonical name: "Shift_JIS" for "sjis".
  std::string_view Name() const noexcept;
  /// Appends the UTF-8 of In to Out; a sequence cut off at its end waits for the next block.
  void Decode(std::span<const std::uint8_t> In, std::string& Out);
  /// Ends the input: appends U+FFFD if a sequence was left unfinished, and makes the decoder
  /// ready for a new input.
  void Finish(std::string& Out);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

} // namespace qzhtml
