#include "Run.h"

#include "Input.h"
#include "Options.h"
#include "Output.h"
#include "Terminal.h"
#include "Writers.h"

#include <tint/Listing.h>

#include <qzhtml/qzHtmlParser.h>

#ifdef TINTCAT_WARC
#include <qzwarc/qzWarcReader.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TINTCAT_VERSION
#define TINTCAT_VERSION "unknown"
#endif

namespace tintcat {

namespace {

constexpr std::string_view UsageLine = "Usage: tintcat [OPTION]... [FILE]...\n";
constexpr std::string_view TryHelp = "Try 'tintcat --help' for more information.\n";

void Complain(TOutput& Out, std::string_view Name, std::string_view Message) {
  // Keep stdout and stderr in order on a terminal.
  Out.Flush();
  std::string Line = "tintcat: ";
  Line += Name;
  Line += ": ";
  Line += Message;
  Line += '\n';
  WriteStderr(Line);
}

// A library error's text without the library's name.
std::string_view WithoutPrefix(std::string_view What) {
  if (What.starts_with("qzhtml: "))
    What.remove_prefix(8);
  return What;
}

// What a library error on a file says after its name, with where the element the parser
// stood in began: the element outgrew the parser, or memory ran out.
std::string LibraryError(const qzhtml::THtmlReporter& Reporter) {
  const std::string At = " at offset " + std::to_string(Reporter.ElementStart());
  try {
    throw;
  } catch (const qzhtml::EElementTooLarge& E) {
    // "qzhtml: element larger than 2147483644 bytes", or a tag's attribute values past 4 GiB
    return std::string(WithoutPrefix(E.what())) + At;
  } catch (const std::bad_alloc&) {
    return "out of memory" + At;
  } catch (const std::exception& E) {
    return std::string(WithoutPrefix(E.what())) + At;
  } catch (...) {
    return "unknown error" + At;
  }
}

// Where an encoding was found, in a note.
std::string_view SourceWords(qzhtml::TDocumentEncoding::TSource Source) {
  using TSource = qzhtml::TDocumentEncoding::TSource;
  switch (Source) {
  case TSource::Bom:
    return "byte order mark";
  case TSource::Transport:
    return "Content-Type charset";
  case TSource::Meta:
    return "meta element";
  case TSource::Utf8:
  case TSource::Default:
    break;
  }
  return "default";
}

// Lists the elements of Source's input, those of a file cut short by a library error too.
template <class TWriter>
void ListElements(qzhtml::THtmlReporter& Reporter, TBlockSource& Source, const TOptions& O,
                  TWriter& Writer, TOutput& Out) {
  Reporter.StartParsing();
  if (O.Positions) {
    TPosition At;
    while (!Out.Failed() && Reporter.ReadElement()) {
      const auto Place = Source.Lines().Locate(Reporter.ElementStart());
      At = {Reporter.ElementStart(), Reporter.ElementEnd(), Place.Line, Place.Column};
      Writer.Element(Reporter, &At);
    }
  } else {
    while (!Out.Failed() && Reporter.ReadElement())
      Writer.Element(Reporter);
  }
}

// A reporter as the options say. One per file or record, so that nothing (the PRE depth
// above all) carries over.
void SetUpReporter(qzhtml::THtmlReporter& Reporter, TBlockSource& Source, const TOptions& O) {
  tint::ApplyViewerSwitches(Reporter);
  Reporter.SetConvertEntities(O.ConvertEntities);
  Reporter.SetReportFlags(O.ReportFlags);
  Reporter.SetHtml5Syntax(O.Html5);
  Reporter.SetUtf8References(O.Html5);
  Reporter.OnReadBlock = qzhtml::Bind<&TBlockSource::ReadBlock>(Source);
  Source.SetPositions(O.Positions);
  Source.SetFindEncoding(O.Html5);
  Source.SetPassZeros(O.Html5);
}

// Lists Source's input; returns what a library error says, or nothing. The parser throws
// between elements, never while one is written, so what was listed ends with a whole
// element; the error then goes where a read error would.
template <class TWriter>
std::string ListSource(qzhtml::THtmlReporter& Reporter, TBlockSource& Source, const TOptions& O,
                       TWriter& Writer, TOutput& Out) {
  try {
    ListElements(Reporter, Source, O, Writer, Out);
  } catch (...) {
    return LibraryError(Reporter) + "; the rest is not listed";
  }
  return {};
}

// What is said on standard error after Source's input was listed, Where naming it: the
// encoding it was brought from, then what cut it short. False when that was an error.
bool ReportEnd(TOutput& Out, std::string_view Where, TBlockSource& Source,
               const std::string& Error) {
  // Before any other message, whose offsets are those of the UTF-8 too.
  if (const qzhtml::TDocumentEncoding* From = Source.Transcoded())
    Complain(Out, Where,
             std::string("note: ") + std::string(From->Name) + " (" +
                 std::string(SourceWords(From->Source)) +
                 "), listed as UTF-8; offsets count UTF-8 bytes");
  if (!Error.empty()) {
    Complain(Out, Where, Error);
    return false;
  }
  if (Source.ReadError() != 0) {
    Complain(Out, Where, std::string("read error: ") + std::strerror(Source.ReadError()));
    return false;
  }
  if (Source.StoppedAtZero()) {
    // A zero byte so early is most likely UTF-16, which only a zero byte can make obvious.
    const std::uint64_t At = Source.ZeroOffset();
    const auto Place = Source.ZeroPlace();
    Complain(Out, Where,
             "note: a zero byte at offset " + std::to_string(At) + " (line " +
                 std::to_string(Place.Line) + ", column " + std::to_string(Place.Column) +
                 ") ends the input; the rest is not listed" +
                 (At < 4 && !Source.Utf16() ? " (is it UTF-16?)" : ""));
  }
  return true;
}

#ifdef TINTCAT_WARC
// What the first bytes of the regular file Fd, from Start on, say it may be: a WARC file
// starts with "WARC/1.", or is gzip. Looked at before a reader is made, since making one
// sets up its decompressors, which a plain page never needs.
enum class TWarcMagic { None, Plain, Gzip };
TWarcMagic PeekWarcMagic(int Fd, off_t Start) {
  std::uint8_t Magic[7];
  ssize_t N;
  do {
    N = ::pread(Fd, Magic, sizeof Magic, Start);
  } while (N < 0 && errno == EINTR);
  if (N == 7 && std::memcmp(Magic, "WARC/1.", 7) == 0)
    return TWarcMagic::Plain;
  if (N >= 2 && Magic[0] == 0x1F && Magic[1] == 0x8B)
    return TWarcMagic::Gzip;
  return TWarcMagic::None;
}

// Whether the regular file Fd, from Start where it stands, is a WARC file: plain by its
// magic, or gzip whose stream starts with a record. The name does not matter: a crawl is
// often saved without its extension. When it is, Reader reads it and First says whether
// Record holds its first record; when not, Fd is back where it was.
bool OpenWarc(int Fd, off_t Start, TWarcMagic Magic, qzwarc::TWarcReader& Reader,
              qzwarc::TWarcRecord& Record, bool& First) {
  Reader.Open(Fd);
  First = Reader.NextRecord(Record);
  // Any other gzip file lists as it always did.
  if (Magic == TWarcMagic::Plain || (First && Record.StreamOffset == 0))
    return true;
  ::lseek(Fd, Start, SEEK_SET);
  return false;
}

// Lists each HTML record of a WARC file as a page, introduced by its URI; other records
// are counted, and the count goes in a note at the end. Every fault the reader finds is
// reported, and the listing goes on at the next record. Returns false when there was one.
template <class TWriter>
bool ListWarc(qzwarc::TWarcReader& Reader, qzwarc::TWarcRecord& Record, bool First,
              std::string_view Name, const TOptions& O, TWriter& Writer, TOutput& Out) {
  bool Clean = true;
  std::uint64_t Records = 0, Pages = 0;
  const auto ReportFaults = [&] {
    for (const qzwarc::TWarcError& E : Reader.TakeErrors()) {
      Complain(Out, Name, "record at offset " + std::to_string(E.Offset) + ": " + E.Reason);
      Clean = false;
    }
  };
  for (bool More = First; More; More = Reader.NextRecord(Record)) {
    ReportFaults(); // those met on the way to this record and in its headers
    ++Records;
    if (!Record.IsHtml())
      continue;
    ++Pages;
    Writer.StartRecord(Record.TargetUri, Record.Offset, Record.HttpStatus);
    qzhtml::THtmlReporter Reporter;
    TBlockSource Source(qzhtml::Bind<&qzwarc::TWarcReader::ReadPayloadBlock>(Reader), Out,
                        Reporter);
    SetUpReporter(Reporter, Source, O);
    Source.SetTransportLabel(Record.Charset);
    const std::string Error = ListSource(Reporter, Source, O, Writer, Out);
    if (Out.Failed())
      return true;
    const std::string Where =
        std::string(Name) + ": record at offset " + std::to_string(Record.Offset);
    if (!ReportEnd(Out, Where, Source, Error))
      Clean = false;
    ReportFaults(); // those in its payload
  }
  ReportFaults();
  Complain(Out, Name,
           "note: HTML records: " + std::to_string(Pages) + " of " + std::to_string(Records));
  return Clean;
}
#endif

// Lists one open file. Returns false when it could not be read to its end.
template <class TWriter>
bool ListFile(int Fd, std::string_view Name, const TOptions& O, TWriter& Writer, TOutput& Out) {
  struct stat St;
  const bool Stated = ::fstat(Fd, &St) == 0;
  if (Stated && S_ISDIR(St.st_mode)) {
    Complain(Out, Name, std::strerror(EISDIR));
    return false;
  }
#ifdef TINTCAT_WARC
  // Only a file can be looked at and read again from the start when it is not one.
  if (const off_t Start = Stated && S_ISREG(St.st_mode) ? ::lseek(Fd, 0, SEEK_CUR) : -1;
      Start >= 0) {
    if (const TWarcMagic Magic = PeekWarcMagic(Fd, Start); Magic != TWarcMagic::None) {
      qzwarc::TWarcReader Reader;
      qzwarc::TWarcRecord Record;
      bool First = false;
      if (OpenWarc(Fd, Start, Magic, Reader, Record, First))
        return ListWarc(Reader, Record, First, Name, O, Writer, Out);
    }
  }
#endif
  qzhtml::THtmlReporter Reporter;
  TBlockSource Source(Fd, Out, Reporter);
  SetUpReporter(Reporter, Source, O);
  const std::string Error = ListSource(Reporter, Source, O, Writer, Out);
  if (Out.Failed())
    return true;
  return ReportEnd(Out, Name, Source, Error);
}

template <class TWriter>
int ListFiles(const TOptions& O, TWriter& Writer, TOutput& Out) {
  int Status = 0;
  for (const std::string& File : O.Files) {
    Writer.StartFile(File, O.Files.size() > 1);
    if (File == "-") {
      if (!ListFile(STDIN_FILENO, "standard input", O, Writer, Out))
        Status = 1;
    } else {
      const int Fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
      if (Fd < 0) {
        Complain(Out, File, std::strerror(errno));
        Status = 1;
        continue;
      }
      if (!ListFile(Fd, File, O, Writer, Out))
        Status = 1;
      ::close(Fd);
    }
    if (Out.Failed())
      break;
  }
  return Status;
}

int FinishOutput(TOutput& Out, int Status) {
  Out.Flush();
  // A reader that went away (tintcat page.html | head) is no error.
  if (!Out.Failed() || Out.Error() == EPIPE)
    return Status;
  WriteStderr(std::string("tintcat: write error: ") + std::strerror(Out.Error()) + "\n");
  return 1;
}

const char* Getenv(const char* Name) {
  return std::getenv(Name);
}

} // namespace

int Run(int Argc, const char* const* Argv) {
  TOptions O;
  try {
    const std::vector<std::string_view> Args(Argv + (Argc > 0 ? 1 : 0), Argv + Argc);
    O = ParseOptions(Args);
  } catch (const TUsageError& E) {
    WriteStderr("tintcat: " + E.Message + "\n");
    WriteStderr(UsageLine);
    WriteStderr(TryHelp);
    return 2;
  }
  if (O.Action != TAction::List) {
    TOutput Out;
    Out.Append(O.Action == TAction::Help ? HelpText() : "tintcat (qzhtml) " TINTCAT_VERSION "\n");
    return FinishOutput(Out, 0);
  }

  if (O.Files.empty()) {
    if (::isatty(STDIN_FILENO)) {
      WriteStderr(UsageLine);
      WriteStderr("List the elements of HTML files, coloured by kind; e.g. tintcat page.html\n"
                  "Reads standard input when it is a pipe or a file, or when FILE is -.\n");
      WriteStderr(TryHelp);
      return 2;
    }
    O.Files.emplace_back("-");
  }

  TOutput Out;
  int Status;
  // The HTML5 reading decodes references to UTF-8 and brings a page in another encoding
  // to UTF-8 too, so its bytes show as UTF-8 where they form it, whatever --encoding says.
  const tint::TDisplayEncoding Shown = O.Html5 ? tint::TDisplayEncoding::Auto : O.Encoding;
  if (O.Format == TFormat::Jsonl) {
    TJsonWriter Writer(Out, Shown, O.Html5);
    Status = ListFiles(O, Writer, Out);
  } else {
    TListingWriter Writer(
        Out, Shown, ChoosePaint(O, Getenv, ::isatty(STDOUT_FILENO) != 0, AskStdoutBackground));
    Status = ListFiles(O, Writer, Out);
  }
  return FinishOutput(Out, Status);
}

} // namespace tintcat
