/// \file
/// The character encoding of a document, found the way browsers find it before they parse:
/// a byte order mark, else a `<meta charset>` or `<meta http-equiv="content-type">` among
/// the first 1,024 bytes, else a default. Also the encoding labels browsers accept, a UTF-8
/// check and a UTF-16 to UTF-8 transcoder, so that a host can hand the parser UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <qzhtml/qzExport.h>

namespace qzhtml {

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

} // namespace qzhtml
