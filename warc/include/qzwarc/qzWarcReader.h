/// \file
/// A streaming reader of WARC files (WARC/1.0 and WARC/1.1): uncompressed, one gzip member
/// per record (`.warc.gz`) or the whole file in one gzip stream, told apart by their first
/// bytes. NextRecord() gives each record's WARC headers and, for an HTTP response, its
/// status and headers; ReadPayloadBlock() then gives the payload in blocks, with the
/// chunked transfer coding and the gzip, deflate (and, when built with brotli, br) content
/// codings undone, so that a record of any size costs a block of memory. The block source
/// binds as qzhtml's OnReadBlock slot:
///
///     qzwarc::TWarcReader Reader;
///     qzwarc::TWarcRecord Record;
///     Reader.Open("crawl.warc.gz");
///     while (Reader.NextRecord(Record)) {
///       if (!Record.IsHtml())
///         continue; // the next NextRecord skips the rest of it without decoding it
///       qzhtml::THtmlReporter Reporter;
///       Reporter.OnReadBlock = qzhtml::Bind<&qzwarc::TWarcReader::ReadPayloadBlock>(Reader);
///       Reporter.StartParsing();
///       while (Reporter.ReadElement()) { ... }
///     }
///     for (const qzwarc::TWarcError& Error : Reader.Errors()) { ... }
///
/// Faults never stop the reading: each is added to Errors() with the file offset of the
/// record it concerns and a reason, and reading goes on at the next record. One reader
/// reads one file at a time on one thread; readers are independent of each other.
///
/// SetRange() reads a part of a file, so that a very large one can be read by several
/// readers at once: the parts [0, A), [A, B), [B, end) give each record and each fault of
/// the whole reading once, for any A and B.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qzwarc {

/// The value of a record's WARC-Type.
enum class TWarcType : std::uint8_t {
  Warcinfo,
  Response,
  Resource,
  Request,
  Metadata,
  Revisit,
  Conversion,
  Continuation,
  Unknown, ///< any other value, or none
};

/// The WARC-Type value of Type ("response", ...); "unknown" for Unknown.
std::string_view WarcTypeName(TWarcType Type) noexcept;

/// One header line: its name as written and its value, spaces around it removed and
/// continuation lines joined with a space.
struct TWarcField {
  std::string Name;
  std::string Value;
};

/// A fault found in the file.
struct TWarcError {
  /// The file offset of the record concerned (as TWarcRecord::Offset), or of the bytes
  /// concerned when they belong to no record.
  std::uint64_t Offset = 0;
  /// What went wrong and what was skipped, in one line.
  std::string Reason;
};

/// A record's headers and what the reader made of them. NextRecord fills it anew.
struct TWarcRecord {
  TWarcType Type = TWarcType::Unknown;
  std::string Version; ///< the first line, such as "WARC/1.1"
  /// Where the record starts in the file: the start of its gzip member in a compressed file
  /// (the member it starts in when a member holds several records), the start of its
  /// "WARC/" line in an uncompressed one.
  std::uint64_t Offset = 0;
  /// Where its "WARC/" line starts in the decompressed stream; Offset when uncompressed.
  std::uint64_t StreamOffset = 0;
  std::uint64_t ContentLength = 0; ///< Content-Length: the length of the block
  std::string TargetUri;           ///< WARC-Target-URI, without the <> of WARC/1.0 drafts
  std::string Date;                ///< WARC-Date
  std::string RecordId;            ///< WARC-Record-ID
  std::string ContentType;         ///< Content-Type of the block
  std::vector<TWarcField> Headers; ///< every WARC header, in order

  /// The HTTP status code of a response or revisit record whose block is application/http
  /// and starts with an "HTTP/" status line; 0 otherwise.
  int HttpStatus = 0;
  std::string HttpStatusLine;          ///< that status line
  std::vector<TWarcField> HttpHeaders; ///< its headers, in order
  /// The media type of the payload, lowercased, without parameters: the HTTP Content-Type of
  /// a response, the record's Content-Type for other records; empty when there is none.
  std::string PayloadType;
  /// The charset parameter of that Content-Type, as written (unquoted); the transport
  /// label to hand qzhtml::FindDocumentEncoding. Empty when there is none.
  std::string Charset;
  /// True for a response or resource record whose payload is HTML: PayloadType text/html or
  /// application/xhtml+xml, or no PayloadType and a payload that starts as HTML does
  /// ("<!doctype html", "<html", "<head", "<body", "<!--", ..., after white space).
  bool Html = false;

  bool IsHtml() const noexcept { return Html; }
  /// The value of the first WARC header named Name (any case), or null.
  const std::string* Field(std::string_view Name) const noexcept;
  /// The value of the first HTTP header named Name (any case), or null.
  const std::string* HttpField(std::string_view Name) const noexcept;
};

/// How a reader buffers.
struct TWarcOptions {
  /// The size of the window over the decompressed file and of each payload block; also the
  /// longest header line. At least 4 KiB.
  std::size_t BlockSize = 64 * 1024;
  /// A gzip member that inflates to at most this is inflated in one go with libdeflate,
  /// which is about twice as fast as zlib; a longer one is streamed with zlib. The reader
  /// then holds up to this much more memory. 0 streams every member.
  std::size_t WholeMemberLimit = 1024 * 1024;
};

/// How the file is stored, as its first bytes tell.
enum class TWarcCompression : std::uint8_t { None, Gzip };

/// Reads the records of one WARC file after another.
class TWarcReader {
public:
  explicit TWarcReader(TWarcOptions Options = {});
  ~TWarcReader();
  TWarcReader(const TWarcReader&) = delete;
  TWarcReader& operator=(const TWarcReader&) = delete;

  /// Opens the file at Path; false (and an error at offset 0) when it cannot be opened.
  /// Errors() and the position start over.
  bool Open(const std::string& Path);
  /// Reads an open file descriptor from where it stands; it stays the caller's to close.
  void Open(int Fd);
  /// Reads Data, which must stay valid while it is read.
  void Open(std::span<const std::uint8_t> Data);

  /// Reads only the records that start (TWarcRecord::Offset) in [Start, Stop); call after
  /// Open, before the first NextRecord. The reading begins at the first record start at or
  /// after Start, found without reading what lies before: the first gzip member there whose
  /// inflated bytes start with a whole WARC header, or, uncompressed, the first line
  /// "WARC/1." there that starts a whole WARC header. The bytes skipped to get there are
  /// the previous range's, and so are faults in the bytes between Stop and the first
  /// record after it. The last record read starts before Stop, and is read whole. A file
  /// that is not Splittable() is read whole by the range that holds its start, and not at
  /// all by the others. Uncompressed, a range may start inside a block that holds a WARC
  /// record of its own (a crawled WARC file, a record hidden by a Content-Length too long)
  /// and read that record, which the whole reading does not. StreamOffset then counts from
  /// the range's first record.
  void SetRange(std::uint64_t Start, std::uint64_t Stop);
  /// True when the file can be read by ranges: uncompressed, or gzip with the first record
  /// alone in the first member (one member per record). False for one gzip stream (whose
  /// records are found only by reading it from the start), a file whose first record is
  /// faulty, or a descriptor that cannot seek. Reads the first record from the start of the
  /// file, apart from the reading; the answer is kept.
  bool Splittable();

  /// Skips what is left of the current record (without decoding it) and reads the next
  /// record's headers into Record; false at the end of the file. Faults met on the way are
  /// added to Errors(); a record whose headers are faulty is skipped (with a word).
  bool NextRecord(TWarcRecord& Record);

  /// The next block of the current record's payload, valid until the next call to the
  /// reader; an empty block at its end. The payload of an HTTP response is its body, with
  /// the transfer and content codings undone; of any other record, its whole block. A
  /// fault in it (a bad chunked or content coding, the file ending) ends it early, with an
  /// error; an unsupported content coding gives no payload at all. Each block holds at most
  /// BlockSize bytes. Suits qzhtml's OnReadBlock slot.
  std::span<const std::uint8_t> ReadPayloadBlock();
  /// True when the current record's payload ended early or was skipped for a fault.
  bool PayloadFailed() const noexcept;

  TWarcCompression Compression() const noexcept;
  /// Every fault found since Open, in file order.
  const std::vector<TWarcError>& Errors() const noexcept;
  /// Hands over the faults found so far and forgets them.
  std::vector<TWarcError> TakeErrors();
  /// The bytes the reader's buffers hold (window, file buffer, whole-member buffer, decoder
  /// output): fixed by the options, whatever the size of the records.
  std::size_t BufferCapacity() const noexcept;

  /// True when the reader was built with brotli, so that the br content coding is undone.
  static bool SupportsBrotli() noexcept;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace qzwarc
