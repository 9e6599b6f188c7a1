// A small WARC writer for the tests, the fuzz corpus and the benchmark: records built from
// their parts, HTTP responses with transfer and content codings, and a file put together
// uncompressed, one gzip member per record or in one gzip stream, with each record's offset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

#ifdef QZWARC_TEST_BROTLI
#include <brotli/encode.h>
#endif

namespace warctest {

using TFields = std::vector<std::pair<std::string, std::string>>;

struct TRecord {
  std::string Type;  // WARC-Type
  std::string Uri;   // WARC-Target-URI, none when empty
  std::string Block; // the record's block
  std::string ContentType;
  std::string Version = "WARC/1.1";
  TFields Extra = {};        // more headers, after the usual ones
  bool AngleUri = false;     // <uri>, as WARC/1.0 drafts wrote it
  long long LengthDelta = 0; // Content-Length off by this much
};

// The record's bytes, CR LF CR LF after its block included.
inline std::string Write(const TRecord& R, int Id = 0) {
  std::string Out = R.Version + "\r\n";
  Out += "WARC-Type: " + R.Type + "\r\n";
  if (!R.Uri.empty())
    Out += "WARC-Target-URI: " + (R.AngleUri ? "<" + R.Uri + ">" : R.Uri) + "\r\n";
  Out += "WARC-Date: 2024-05-01T12:00:0" + std::to_string(Id % 10) + "Z\r\n";
  Out += "WARC-Record-ID: <urn:uuid:00000000-0000-0000-0000-" + std::to_string(100000000000 + Id) +
         ">\r\n";
  if (!R.ContentType.empty())
    Out += "Content-Type: " + R.ContentType + "\r\n";
  for (const auto& [Name, Value] : R.Extra)
    Out += Name + ": " + Value + "\r\n";
  Out +=
      "Content-Length: " + std::to_string(static_cast<long long>(R.Block.size()) + R.LengthDelta) +
      "\r\n\r\n";
  return Out + R.Block + "\r\n\r\n";
}

// Data as one gzip member; Level 1 for speed on big inputs.
inline std::string Gzip(std::string_view Data, int Level = 6, int Bits = 16 + 15) {
  z_stream Z{};
  deflateInit2(&Z, Level, Z_DEFLATED, Bits, 8, Z_DEFAULT_STRATEGY);
  std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 32, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}
inline std::string ZlibDeflate(std::string_view Data) {
  return Gzip(Data, 6, 15);
}
inline std::string RawDeflate(std::string_view Data) {
  return Gzip(Data, 6, -15);
}

#ifdef QZWARC_TEST_BROTLI
inline std::string Brotli(std::string_view Data) {
  std::string Out(BrotliEncoderMaxCompressedSize(Data.size()) + 16, '\0');
  std::size_t Size = Out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, Data.size(),
                        reinterpret_cast<const std::uint8_t*>(Data.data()), &Size,
                        reinterpret_cast<std::uint8_t*>(Out.data()));
  Out.resize(Size);
  return Out;
}
#endif

// Body in chunks of Piece bytes (the last shorter), with a chunk extension on the first.
inline std::string Chunked(std::string_view Body, std::size_t Piece) {
  static const char Hex[] = "0123456789abcdef";
  std::string Out;
  bool First = true;
  for (std::size_t At = 0; At < Body.size(); At += Piece) {
    const std::size_t N = std::min(Piece, Body.size() - At);
    std::string Size;
    for (std::size_t V = N; V > 0; V /= 16)
      Size.insert(Size.begin(), Hex[V % 16]);
    Out += Size + (First ? ";name=value" : "") + "\r\n";
    Out.append(Body.substr(At, N));
    Out += "\r\n";
    First = false;
  }
  return Out + "0\r\nX-Trailer: 1\r\n\r\n";
}

// An HTTP response: status line, Headers, a blank line, Body as given (already coded).
inline std::string Http(int Status, const TFields& Headers, std::string_view Body) {
  std::string Out =
      "HTTP/1.1 " + std::to_string(Status) + (Status == 200 ? " OK" : " Other") + "\r\n";
  for (const auto& [Name, Value] : Headers)
    Out += Name + ": " + Value + "\r\n";
  return Out + "\r\n" + std::string(Body);
}

enum class TLayout { Plain, PerRecord, Whole };

// A file of the given records; Offsets gets each record's offset as the reader reports it
// (its member's start, 0 for every record in one stream), Starts its "WARC/" line's offset
// in the uncompressed bytes.
struct TFile {
  std::string Bytes;
  std::vector<std::uint64_t> Offsets, Starts;
};

inline TFile Layout(const std::vector<std::string>& Records, TLayout How, int Level = 6) {
  TFile F;
  std::string Plain;
  for (const std::string& R : Records) {
    F.Starts.push_back(Plain.size());
    Plain += R;
    if (How == TLayout::PerRecord) {
      F.Offsets.push_back(F.Bytes.size());
      F.Bytes += Gzip(R, Level);
    } else {
      F.Offsets.push_back(How == TLayout::Plain ? F.Starts.back() : 0);
    }
  }
  if (How == TLayout::Plain)
    F.Bytes = Plain;
  else if (How == TLayout::Whole)
    F.Bytes = Gzip(Plain, Level);
  return F;
}

} // namespace warctest
