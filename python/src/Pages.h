// Pages.h: what the HTML5 reading of links() and text() needs around the parser: the page's
// encoding and its bytes as UTF-8, character references in a value read outside the parser,
// and the candidate URLs of a srcset.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qzpy {

// How the bytes of a page become text.
struct TPageEncoding {
  enum TKind : std::uint8_t { Utf8, Utf16LE, Utf16BE, Windows1252, ByCodec };
  TKind Kind = Utf8;
  std::string Codec;         // for ByCodec: the name Python's codecs know it by
  std::size_t BomLength = 0; // the byte order mark's bytes, to skip
};

// The encoding of a page as browsers find it: a byte order mark, else a meta among the first
// 1,024 bytes; when neither names one, UTF-8 if All is well-formed UTF-8, else Windows-1252.
// An encoding Python has no codec for reads as Windows-1252. Needs the GIL.
TPageEncoding SniffPage(std::span<const std::uint8_t> All);

// The encoding a caller named, by any name Python's codecs know: UTF-8 (with or without
// "-sig") is read as it is, any other through its codec. Needs the GIL; throws TPythonError
// with a LookupError set for a name Python does not know.
TPageEncoding NamedEncoding(PyObject* Name);

// Appends Bytes (without the byte order mark) read in Encoding to Out as UTF-8. A codec
// decodes with Errors, and what UTF-8 cannot hold (the lone surrogates of
// "surrogateescape") passes as surrogates ("surrogatepass"). Needs the GIL for a codec;
// throws TPythonError with the error set.
void AppendUtf8(std::span<const std::uint8_t> Bytes, const TPageEncoding& Encoding,
                const char* Errors, std::string& Out);

// The URLs of a srcset value, in order: candidates are separated by commas, each a URL then
// descriptors; a URL that ends with commas loses them. Every candidate's URL is given, valid
// descriptors or not.
void SrcsetUrls(std::string_view Value, std::vector<std::string_view>& Urls);

} // namespace qzpy
