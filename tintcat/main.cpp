// tintcat: lists the elements of HTML files, one line each, coloured by kind, or as JSON
// lines. Input is streamed to the reporter in blocks, so memory stays bounded by the
// largest element and output starts before the input ends.
#include <tint/Listing.h>
#include <tint/Runs.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlParser.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TINTCAT_VERSION
#define TINTCAT_VERSION "unknown"
#endif

namespace {

using qzhtml::THtmlReporter;
using tint::TEncoding;

constexpr std::string_view UsageLine = "Usage: tintcat [OPTION]... [FILE]...\n";
constexpr std::string_view TryHelp = "Try 'tintcat --help' for more information.\n";

constexpr std::string_view HelpText = R"(Usage: tintcat [OPTION]... [FILE]...
List the elements of each HTML FILE, one line each, framed by '|' and coloured
by kind; scripts and styles give two lines, their start tag and their body.
With no FILE, or when FILE is -, read standard input.

Elements (default: every kind but PHP, entities decoded, tags not filtered):
      --only=KINDS          report only these kinds; a comma-separated list of
                            asp, comments, dtds, php, scripts, ssi, styles,
                            tags, text
      --asp, --no-asp               ASP blocks          <% ... %>
      --comments, --no-comments     comments            <!-- ... -->
      --dtds, --no-dtds             declarations        <!DOCTYPE ...>
      --php, --no-php               PHP blocks          <? ... ?>
      --scripts, --no-scripts       scripts             <script>...</script>
      --ssi, --no-ssi               server-side includes <!--#include ...-->
      --styles, --no-styles         styles              <style>...</style>
      --tags, --no-tags             tags of known HTML elements
      --text, --no-text             text between markup
      --filter-tags, --no-filter-tags
                            report tags through the tag filter; the filter is
                            empty, so only scripts and styles remain
      --entities, --no-entities
                            decode character entities in text (&amp; as &)
      --flags=N             set the ten report switches from the flag word N
                            (decimal, or hex with 0x): 1 ASP, 2 comments,
                            4 declarations, 8 PHP, 16 scripts, 32 SSI,
                            64 styles, 128 tags, 256 tags filtered, 512 text;
                            other bits are ignored; the default is 759
Options apply from left to right; a later one overrides an earlier one.

Output:
      --format=FORMAT       listing (default), or jsonl: one JSON object per
                            element, e.g. {"kind":"text","text":"a & b"}
      --encoding=ENC        how element bytes show: auto (default) reads a
                            well-formed UTF-8 sequence as its character and any
                            other byte as Windows-1252; windows-1252 reads
                            every byte as Windows-1252
      --color[=WHEN]        colour the listing: always, never, or auto (the
                            default) when standard output is a terminal and
                            NO_COLOR is unset or empty; --color alone is always
  -h, --help                show this help and exit
  -V, --version             show the version and exit

In the listing, a line break inside an element (LF or CR LF) stays a line
break; other control characters show as \xHH (\x1b for ESC), so that no file
can send escape sequences to the terminal. Text on the window's black is shown
in the terminal's own colour.

A zero byte ends the input: tintcat lists what comes before it and says on
standard error where it stopped (a UTF-16 file stops at once); this is not an
error. Given no FILE while standard input is a terminal, tintcat shows how to
use it and exits with status 2; name - to type HTML by hand.

Exit status: 0 when every FILE was listed, 1 when a FILE could not be read or
output failed, 2 for wrong usage.
)";

// ---------------------------------------------------------------------------------------
// Buffered standard output. A failed write makes the output sticky-failed: later writes
// are dropped and the caller stops at the next element.

class TOutput {
public:
  static constexpr std::size_t Capacity = 64 * 1024;

  TOutput() : FBuffer(std::make_unique<char[]>(Capacity)) {}

  bool Failed() const noexcept { return FError != 0; }
  int Error() const noexcept { return FError; }
  bool Empty() const noexcept { return FLength == 0; }

  void Put(char C) {
    if (FLength == Capacity) Flush();
    FBuffer[FLength++] = C;
  }
  void Append(const char* Data, std::size_t N) {
    while (N > Capacity - FLength) {
      const std::size_t Part = Capacity - FLength;
      std::memcpy(FBuffer.get() + FLength, Data, Part);
      FLength = Capacity;
      Flush();
      Data += Part;
      N -= Part;
    }
    std::memcpy(FBuffer.get() + FLength, Data, N);
    FLength += N;
  }
  void Append(std::string_view S) { Append(S.data(), S.size()); }

  void Flush() {
    const char* P = FBuffer.get();
    std::size_t Left = FLength;
    FLength = 0;
    while (Left > 0 && FError == 0) {
      const ssize_t N = ::write(STDOUT_FILENO, P, Left);
      if (N < 0) {
        if (errno != EINTR) FError = errno;
        continue;
      }
      P += N;
      Left -= static_cast<std::size_t>(N);
    }
  }

private:
  std::unique_ptr<char[]> FBuffer;
  std::size_t FLength = 0;
  int FError = 0;
};

// ---------------------------------------------------------------------------------------
// The block source: the input in read() blocks of 256 KiB through one reused buffer, each
// handed to the reporter whole. read() rather than mmap: one path for files, pipes and
// terminals alike, memory bounded whatever the size of the file, no SIGBUS when a file
// shrinks under us, and the copy costs little next to parsing a block that stays in cache.
// A zero byte ends the input for good, and so does a read error; both are kept for the
// caller to report.

class TBlockSource {
public:
  static constexpr std::size_t BlockSize = 256 * 1024;

  TBlockSource(int Fd, TOutput& Output)
      : FFd(Fd), FOutput(Output), FBuffer(std::make_unique<std::uint8_t[]>(BlockSize)) {}

  // The next block, valid until the next call; empty at the end.
  std::span<const std::uint8_t> ReadBlock() {
    if (FEnded) return {};
    // Whatever is listed so far goes out before we may block on slow input.
    if (!FOutput.Empty()) FOutput.Flush();
    ssize_t N;
    do {
      N = ::read(FFd, FBuffer.get(), BlockSize);
    } while (N < 0 && errno == EINTR);
    if (N <= 0) {
      if (N < 0) FReadError = errno;
      FEnded = true;
      return {};
    }
    auto Count = static_cast<std::size_t>(N);
    // The reporter would stop at the zero too, but could not say where it was.
    if (const void* Zero = std::memchr(FBuffer.get(), 0, Count)) {
      Count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Zero) - FBuffer.get());
      FStoppedAtZero = true;
      FZeroOffset = FConsumed + Count;
      FEnded = true;
    }
    FConsumed += Count;
    return {FBuffer.get(), Count};
  }

  bool StoppedAtZero() const noexcept { return FStoppedAtZero; }
  std::uint64_t ZeroOffset() const noexcept { return FZeroOffset; }
  int ReadError() const noexcept { return FReadError; }

private:
  int FFd;
  TOutput& FOutput;
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::uint64_t FConsumed = 0;
  std::uint64_t FZeroOffset = 0;
  int FReadError = 0;
  bool FEnded = false;
  bool FStoppedAtZero = false;
};

// ---------------------------------------------------------------------------------------
// Writing decoded text. Both writers copy runs of plain ASCII whole and decode the rest.

enum class TFormat : std::uint8_t { Listing, Jsonl };

void AppendHexEscape(TOutput& Out, char32_t Ch, bool Json) {
  static constexpr char Hex[] = "0123456789abcdef";
  if (Json) {
    const char E[6] = {'\\', 'u', '0', '0', Hex[(Ch >> 4) & 0xF], Hex[Ch & 0xF]};
    Out.Append(E, 6);
  } else {
    const char E[4] = {'\\', 'x', Hex[(Ch >> 4) & 0xF], Hex[Ch & 0xF]};
    Out.Append(E, 4);
  }
}

// A character above ASCII at Bytes[Pos]: copied as UTF-8, or escaped when it is a C1
// control (U+0080 to U+009F, from UTF-8 or from the five bytes Windows-1252 leaves open).
std::size_t AppendHigh(TOutput& Out, std::string_view Bytes, std::size_t Pos, TEncoding Encoding,
                       bool Json) {
  const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
  if (Encoding == TEncoding::Auto) {
    if (const std::size_t L = tint::Utf8SequenceLength(Bytes, Pos)) {
      if (B == 0xC2 && static_cast<std::uint8_t>(Bytes[Pos + 1]) < 0xA0)
        AppendHexEscape(Out, static_cast<std::uint8_t>(Bytes[Pos + 1]), Json);
      else
        Out.Append(Bytes.data() + Pos, L);
      return L;
    }
  }
  if (tint::Windows1252ToUnicode(B) < 0xA0)
    AppendHexEscape(Out, B, Json);
  else
    Out.Append(tint::Windows1252ToUtf8(B));
  return 1;
}

// Bytes that a listing line copies unchanged: printable ASCII and tab.
struct TListingPlain {
  static constexpr bool Word(std::uint64_t W) noexcept { return tint::TPrintableBytes::Word(W); }
  static constexpr tint::TByteTable Table = [] {
    tint::TByteTable T = tint::TPrintableBytes::Table;
    T['\t'] = true;
    return T;
  }();
};

// Bytes that a JSON string copies unchanged: printable ASCII but the quote and backslash.
struct TJsonPlain {
  static constexpr bool Word(std::uint64_t W) noexcept {
    return tint::TPrintableBytes::Word(W) && !tint::words::AnyEqual(W, '"') &&
           !tint::words::AnyEqual(W, '\\');
  }
  static constexpr tint::TByteTable Table = [] {
    tint::TByteTable T = tint::TPrintableBytes::Table;
    T['"'] = false;
    T['\\'] = false;
    return T;
  }();
};

class TWriter {
public:
  TWriter(TOutput& Output, TEncoding Encoding, bool Color)
      : FOut(Output), FEncoding(Encoding), FColor(Color) {}

  void ListingLine(const tint::TListingLine& Line) {
    BuildSgr(Line);
    FOut.Append(Sgr());
    FOut.Put('|');
    ListingText(Line.Text);
    FOut.Put('|');
    if (FSgrLength != 0) FOut.Append("\x1b[0m");
    FOut.Put('\n');
  }

  void JsonElement(const THtmlReporter& Reporter) {
    using namespace qzhtml;
    const TElementKind Kind = Reporter.ElementKind();
    FOut.Append("{\"kind\":\"");
    FOut.Append(qzhtml::ElementKindName(Kind));
    FOut.Put('"');
    if (Kind == ekTag || Kind == ekScript || Kind == ekStyle) {
      const THtmlTag& Tag = Reporter.HtmlTag();
      char Id[8];
      const auto [End, Ec] = std::to_chars(Id, Id + sizeof Id, static_cast<int>(Tag.TagID));
      FOut.Append(",\"id\":");
      FOut.Append(Id, static_cast<std::size_t>(End - Id));
      FTagText.clear();
      tint::AppendTagText(FTagText, Tag);
      FOut.Append(",\"tag\":");
      JsonString(FTagText);
      FOut.Append(",\"attributes\":[");
      for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
        FOut.Append(I == 0 ? "[" : ",[");
        JsonString(AttribNames[Tag.AttribID(I)]);
        FOut.Put(',');
        JsonString(Tag.AttribValueView(I));
        FOut.Put(']');
      }
      FOut.Put(']');
    }
    if (Kind != ekTag) {
      FOut.Append(",\"text\":");
      JsonString(Reporter.ElementView());
    }
    FOut.Append("}\n");
  }

private:
  // The escape sequence that starts a line; empty without colour and for black, which the
  // terminal's own foreground shows (black would vanish on a dark background). Built in a
  // fixed buffer: it is asked for on every line.
  void BuildSgr(const tint::TListingLine& Line) {
    FSgrLength = 0;
    if (!FColor || (Line.Color == tint::clBlack && Line.Style == tint::TFontStyle::None)) return;
    char* const Begin = FSgrBuffer.data();
    char* P = Begin;
    const auto Put = [&P](std::string_view S) { P = std::copy(S.begin(), S.end(), P); };
    const auto PutNumber = [&P, Begin, this](unsigned N) {
      P = std::to_chars(P, Begin + FSgrBuffer.size(), N).ptr;
    };
    Put("\x1b[");
    if (Line.Style == tint::TFontStyle::Bold) Put("1;");
    if (Line.Style == tint::TFontStyle::Italic) Put("3;");
    if (Line.Color == tint::clBlack) {
      P[-1] = 'm';
    } else {
      Put("38;2;");
      PutNumber(Line.Color.R);
      Put(";");
      PutNumber(Line.Color.G);
      Put(";");
      PutNumber(Line.Color.B);
      Put("m");
    }
    FSgrLength = static_cast<std::size_t>(P - Begin);
  }
  std::string_view Sgr() const noexcept { return {FSgrBuffer.data(), FSgrLength}; }

  void LineBreak() {
    // Colour is closed before each break and opened again after it, so that a pager
    // showing any single line shows it right.
    if (FSgrLength != 0) FOut.Append("\x1b[0m");
    FOut.Put('\n');
    FOut.Append(Sgr());
  }

  void ListingText(std::string_view Bytes) {
    const std::size_t Size = Bytes.size();
    std::size_t Pos = 0;
    while (Pos < Size) {
      const std::size_t End = tint::RunEnd<TListingPlain>(Bytes, Pos);
      if (End > Pos) {
        FOut.Append(Bytes.data() + Pos, End - Pos);
        Pos = End;
        if (Pos == Size) break;
      }
      const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
      if (B == '\n') {
        LineBreak();
        ++Pos;
      } else if (B == '\r' && Pos + 1 < Size && Bytes[Pos + 1] == '\n') {
        LineBreak();
        Pos += 2;
      } else if (B < 0x80) {
        AppendHexEscape(FOut, B, false);
        ++Pos;
      } else {
        Pos += AppendHigh(FOut, Bytes, Pos, FEncoding, false);
      }
    }
  }

  void JsonString(std::string_view Bytes) {
    FOut.Put('"');
    const std::size_t Size = Bytes.size();
    std::size_t Pos = 0;
    while (Pos < Size) {
      const std::size_t End = tint::RunEnd<TJsonPlain>(Bytes, Pos);
      if (End > Pos) {
        FOut.Append(Bytes.data() + Pos, End - Pos);
        Pos = End;
        if (Pos == Size) break;
      }
      const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
      if (B >= 0x80) {
        Pos += AppendHigh(FOut, Bytes, Pos, FEncoding, true);
        continue;
      }
      switch (B) {
      case '"': FOut.Append("\\\""); break;
      case '\\': FOut.Append("\\\\"); break;
      case '\n': FOut.Append("\\n"); break;
      case '\r': FOut.Append("\\r"); break;
      case '\t': FOut.Append("\\t"); break;
      default: AppendHexEscape(FOut, B, true); break;
      }
      ++Pos;
    }
    FOut.Put('"');
  }

  TOutput& FOut;
  TEncoding FEncoding;
  bool FColor;
  std::array<char, 24> FSgrBuffer{}; // "\x1b[1;38;2;255;255;255m" at most
  std::size_t FSgrLength = 0;
  std::string FTagText;
};

// ---------------------------------------------------------------------------------------
// Options.

enum class TColorWhen : std::uint8_t { Auto, Always, Never };
enum class TAction : std::uint8_t { List, Help, Version };

struct TOptions {
  TAction Action = TAction::List;
  std::uint32_t ReportFlags = tint::ViewerReportFlags;
  bool ConvertEntities = true;
  TEncoding Encoding = TEncoding::Auto;
  TColorWhen Color = TColorWhen::Auto;
  TFormat Format = TFormat::Listing;
  std::vector<std::string> Files;
};

struct TUsageError {
  std::string Message;
};

struct TSwitchName {
  std::string_view Name;
  std::uint32_t Flag;
};

// Names of the report switches, as options and in --only lists; singular forms as well,
// since the JSON kinds are singular.
constexpr TSwitchName SwitchNames[] = {
    {"asp", THtmlReporter::rfASPs},         {"asps", THtmlReporter::rfASPs},
    {"comments", THtmlReporter::rfComments}, {"comment", THtmlReporter::rfComments},
    {"dtds", THtmlReporter::rfDTDs},         {"dtd", THtmlReporter::rfDTDs},
    {"php", THtmlReporter::rfPHPs},          {"phps", THtmlReporter::rfPHPs},
    {"scripts", THtmlReporter::rfScripts},   {"script", THtmlReporter::rfScripts},
    {"ssi", THtmlReporter::rfSSIs},          {"ssis", THtmlReporter::rfSSIs},
    {"styles", THtmlReporter::rfStyles},     {"style", THtmlReporter::rfStyles},
    {"tags", THtmlReporter::rfTags},         {"tag", THtmlReporter::rfTags},
    {"text", THtmlReporter::rfText},         {"filter-tags", THtmlReporter::rfTagsFiltered},
};

constexpr std::uint32_t KindFlags = THtmlReporter::rfAll & ~THtmlReporter::rfTagsFiltered;

std::uint32_t FindSwitch(std::string_view Name) {
  for (const auto& S : SwitchNames)
    if (S.Name == Name) return S.Flag;
  return 0;
}

std::uint32_t ParseOnly(std::string_view List) {
  std::uint32_t Flags = 0;
  while (true) {
    const std::size_t Comma = List.find(',');
    const std::string_view Item = List.substr(0, Comma);
    const std::uint32_t Flag = FindSwitch(Item);
    if (Flag == 0 || Flag == THtmlReporter::rfTagsFiltered)
      throw TUsageError{"unknown element kind '" + std::string(Item) + "' in --only"};
    Flags |= Flag;
    if (Comma == std::string_view::npos) return Flags;
    List.remove_prefix(Comma + 1);
  }
}

std::uint32_t ParseFlags(std::string_view Text) {
  int Base = 10;
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text.remove_prefix(2);
    Base = 16;
  }
  std::uint32_t Value = 0;
  const auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
  if (Text.empty() || Ec != std::errc() || End != Text.data() + Text.size())
    throw TUsageError{"--flags needs a number from 0 to 4294967295, not '" + std::string(Text) + "'"};
  return Value;
}

TOptions ParseOptions(int Argc, char** Argv) {
  TOptions O;
  bool OptionsEnd = false;
  for (int I = 1; I < Argc; ++I) {
    const std::string_view Arg = Argv[I];
    if (OptionsEnd || Arg == "-" || Arg.empty() || Arg[0] != '-') {
      O.Files.emplace_back(Arg);
      continue;
    }
    if (Arg == "--") {
      OptionsEnd = true;
      continue;
    }
    if (Arg == "-h" || Arg == "--help" || Arg == "-V" || Arg == "--version") {
      O.Action = Arg == "-h" || Arg == "--help" ? TAction::Help : TAction::Version;
      return O;
    }
    if (Arg.substr(0, 2) != "--") throw TUsageError{"unknown option '" + std::string(Arg) + "'"};

    const std::size_t Eq = Arg.find('=');
    const std::string_view Name = Arg.substr(2, Eq == std::string_view::npos ? Arg.npos : Eq - 2);
    const bool HasValue = Eq != std::string_view::npos;
    const std::string_view Value = HasValue ? Arg.substr(Eq + 1) : std::string_view();
    auto NeedValue = [&] {
      if (!HasValue) throw TUsageError{"option '--" + std::string(Name) + "' needs a value (--" + std::string(Name) + "=...)"};
    };
    auto NoValue = [&] {
      if (HasValue) throw TUsageError{"option '--" + std::string(Name) + "' takes no value"};
    };
    auto BadValue = [&] {
      return TUsageError{"invalid value '" + std::string(Value) + "' for --" + std::string(Name)};
    };

    if (Name == "only") {
      NeedValue();
      O.ReportFlags = (O.ReportFlags & ~KindFlags) | ParseOnly(Value);
    } else if (Name == "flags") {
      NeedValue();
      O.ReportFlags = ParseFlags(Value) & THtmlReporter::rfAll;
    } else if (Name == "entities" || Name == "no-entities") {
      NoValue();
      O.ConvertEntities = Name == "entities";
    } else if (Name == "encoding") {
      NeedValue();
      if (Value == "auto")
        O.Encoding = TEncoding::Auto;
      else if (Value == "windows-1252" || Value == "cp1252")
        O.Encoding = TEncoding::Windows1252;
      else
        throw BadValue();
    } else if (Name == "color" || Name == "colour") {
      if (!HasValue || Value == "always")
        O.Color = TColorWhen::Always;
      else if (Value == "never")
        O.Color = TColorWhen::Never;
      else if (Value == "auto")
        O.Color = TColorWhen::Auto;
      else
        throw BadValue();
    } else if (Name == "no-color" || Name == "no-colour") {
      NoValue();
      O.Color = TColorWhen::Never;
    } else if (Name == "format") {
      NeedValue();
      if (Value == "listing")
        O.Format = TFormat::Listing;
      else if (Value == "jsonl")
        O.Format = TFormat::Jsonl;
      else
        throw BadValue();
    } else if (const std::uint32_t On = FindSwitch(Name)) {
      NoValue();
      O.ReportFlags |= On;
    } else if (const std::uint32_t Off = Name.substr(0, 3) == "no-" ? FindSwitch(Name.substr(3)) : 0) {
      NoValue();
      O.ReportFlags &= ~Off;
    } else {
      throw TUsageError{"unknown option '" + std::string(Arg) + "'"};
    }
  }
  return O;
}

// ---------------------------------------------------------------------------------------

void WriteStderr(std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t N = ::write(STDERR_FILENO, Text.data(), Text.size());
    if (N < 0) {
      if (errno == EINTR) continue;
      return;
    }
    Text.remove_prefix(static_cast<std::size_t>(N));
  }
}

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

// Lists one open file. Returns false when it could not be read to its end.
bool ListFile(int Fd, std::string_view Name, const TOptions& O, TWriter& Writer, TOutput& Out) {
  struct stat St;
  if (::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode)) {
    Complain(Out, Name, std::strerror(EISDIR));
    return false;
  }
  TBlockSource Source(Fd, Out);
  // A reporter per file, so that nothing (the PRE depth above all) carries over.
  THtmlReporter Reporter;
  tint::ApplyViewerSwitches(Reporter);
  Reporter.SetConvertEntities(O.ConvertEntities);
  Reporter.SetReportFlags(O.ReportFlags);
  Reporter.OnReadBlock = qzhtml::Bind<&TBlockSource::ReadBlock>(Source);
  Reporter.StartParsing();
  tint::TElementLines Lines;
  while (!Out.Failed() && Reporter.ReadElement()) {
    if (O.Format == TFormat::Jsonl) {
      Writer.JsonElement(Reporter);
    } else {
      for (const tint::TListingLine& Line : Lines.Take(Reporter)) Writer.ListingLine(Line);
    }
  }
  if (Out.Failed()) return true;
  if (Source.ReadError() != 0) {
    Complain(Out, Name, std::string("read error: ") + std::strerror(Source.ReadError()));
    return false;
  }
  if (Source.StoppedAtZero()) {
    // A zero byte so early is most likely UTF-16, which only a zero byte can make obvious.
    const std::uint64_t At = Source.ZeroOffset();
    Complain(Out, Name,
             "note: a zero byte at offset " + std::to_string(At) + " ends the input; the rest is not listed" +
                 (At < 4 ? " (is it UTF-16?)" : ""));
  }
  return true;
}

int FinishOutput(TOutput& Out, int Status) {
  Out.Flush();
  // A reader that went away (tintcat page.html | head) is no error.
  if (!Out.Failed() || Out.Error() == EPIPE) return Status;
  WriteStderr(std::string("tintcat: write error: ") + std::strerror(Out.Error()) + "\n");
  return 1;
}

int Run(int Argc, char** Argv) {
  TOptions O;
  try {
    O = ParseOptions(Argc, Argv);
  } catch (const TUsageError& E) {
    WriteStderr("tintcat: " + E.Message + "\n");
    WriteStderr(UsageLine);
    WriteStderr(TryHelp);
    return 2;
  }
  if (O.Action != TAction::List) {
    TOutput Out;
    Out.Append(O.Action == TAction::Help ? HelpText : "tintcat (qzhtml) " TINTCAT_VERSION "\n");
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

  bool Color = false;
  if (O.Format == TFormat::Listing) {
    if (O.Color == TColorWhen::Always) {
      Color = true;
    } else if (O.Color == TColorWhen::Auto) {
      const char* NoColor = std::getenv("NO_COLOR");
      Color = ::isatty(STDOUT_FILENO) && (NoColor == nullptr || *NoColor == '\0');
    }
  }

  TOutput Out;
  TWriter Writer(Out, O.Encoding, Color);
  int Status = 0;
  for (const std::string& File : O.Files) {
    if (File == "-") {
      if (!ListFile(STDIN_FILENO, "standard input", O, Writer, Out)) Status = 1;
    } else {
      const int Fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
      if (Fd < 0) {
        Complain(Out, File, std::strerror(errno));
        Status = 1;
        continue;
      }
      if (!ListFile(Fd, File, O, Writer, Out)) Status = 1;
      ::close(Fd);
    }
    if (Out.Failed()) break;
  }
  return FinishOutput(Out, Status);
}

} // namespace

int main(int Argc, char** Argv) {
  // A closed pipe shows as EPIPE from write(), which ends the listing quietly.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Run(Argc, Argv);
  } catch (const std::bad_alloc&) {
    WriteStderr("tintcat: out of memory\n");
    return 1;
  }
}
