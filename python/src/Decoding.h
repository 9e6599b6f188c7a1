// Decoding.h: a page turned into the UTF-8 the HTML5 reading parses, by the library's
// encoding finder and decoders, and the offsets reported for it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <qzhtml/qzEncoding.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qzpy {

class TSource;

// Turns offsets of the UTF-8 the parser reads into those reported: the input's bytes (past
// a byte order mark that was skipped), or code points of a str. Queries may come in any
// order, but cost least in increasing order, as the parser gives them.
class TOffsets {
public:
  void SetDelta(std::uint64_t Delta) noexcept { FDelta = Delta; }
  // Counts code points of Utf8, which must outlive this map, instead of bytes.
  void CountCodePoints(const std::uint8_t* Utf8) noexcept { FUtf8 = Utf8; }
  std::uint64_t operator()(std::uint64_t Offset) noexcept;

private:
  std::uint64_t FDelta = 0;
  const std::uint8_t* FUtf8 = nullptr;
  std::uint64_t FByte = 0, FPoint = 0; // the last query and its answer
};

// The encoding a page was read in, and where it was found ("bom", "transport", "meta",
// "utf-8", "default", or "str" for text passed as str).
struct TReadEncoding {
  std::string Name = "UTF-8";
  std::string_view Source = "str";
};

// A page read whole and made UTF-8 for the HTML5 reading.
struct TPage {
  std::string Whole;                   // a file object's bytes
  std::string Utf8;                    // the page transcoded, when it was in another encoding
  std::span<const std::uint8_t> Bytes; // what the parser reads
  TReadEncoding Encoding;
  TOffsets Offsets;
  bool FromStr = false;
  bool Owned = false; // no Python object can change Bytes: the parse may drop the GIL
};

// Reads Source whole into Page (needs the GIL), then, with DecodePage (which does not),
// finds its encoding (Transport as an HTTP charset would be) and transcodes it to UTF-8
// without its byte order mark. A str is taken as it is, its offsets in code points.
void ReadPage(TSource& Source, TPage& Page);
void DecodePage(TPage& Page, std::string_view Transport);

// The encoding of a page's bytes, and where it was found.
TReadEncoding FindEncoding(std::span<const std::uint8_t> Bytes, std::string_view Transport,
                           std::size_t* BomLength = nullptr);

// The stream form, for a file object read in blocks: the first bytes are gathered until the
// encoding is settled (Head), then every block passes through Next.
class TStreamDecoder {
public:
  explicit TStreamDecoder(std::string Transport) : FTransport(std::move(Transport)) {}
  // Takes the bytes read so far (AtEnd: all of them); false while the encoding may still
  // depend on bytes to come. Once true, Out holds the first UTF-8 to hand the parser.
  bool Head(std::span<const std::uint8_t> Bytes, bool AtEnd, std::string& Out);
  // The UTF-8 of the next block (or of the end, when Block is empty), appended to Out.
  void Next(std::span<const std::uint8_t> Block, std::string& Out);
  // True when blocks pass through as they are (the page is UTF-8): Next needs no copy.
  bool PassThrough() const noexcept { return !FDecoder.has_value(); }
  const TReadEncoding& Encoding() const noexcept { return FEncoding; }
  std::uint64_t Delta() const noexcept { return FDelta; }

private:
  std::string FTransport;
  TReadEncoding FEncoding;
  std::optional<qzhtml::TDecoder> FDecoder;
  std::uint64_t FDelta = 0;
};

} // namespace qzpy
