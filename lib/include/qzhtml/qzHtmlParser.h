// qzHtmlParser.h: the streaming parser and the reporter on top of it. The parser reads
// single bytes forward through a host's character source with one byte of look-ahead and
// hands out one element at a time; byte 0 is end of input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include <qzhtml/qzBoundMethod.h>
#include <qzhtml/qzComponent.h>
#include <qzhtml/qzHtmlTag.h>
#include <qzhtml/qzHtmlTagInfo.h>
#include <qzhtml/qzHtmlTags.h>

namespace qzhtml {

enum TElementKind : std::uint8_t {
  ekNone,    // nothing read since construction
  ekASP,     // "<%" to "%>"
  ekComment, // "<!--" to "-->"
  ekDTD,     // "<!" to ">"
  ekPHP,     // "<?" to "?>"
  ekScript,  // SCRIPT start tag, body and end tag
  ekSSI,     // "<!--#" to "-->"
  ekStyle,   // STYLE start tag, body and end tag
  ekTag,     // a start or end tag
  ekText,    // a run of text between markup
};

// The lower-case name of Kind, as listings and JSON output write it: "asp", "comment",
// "dtd", "php", "script", "ssi", "style", "tag", "text", and "none" for ekNone.
constexpr std::string_view ElementKindName(TElementKind Kind) noexcept {
  constexpr std::array<std::string_view, 10> Names = {"none", "asp",    "comment", "dtd", "php",
                                                      "script", "ssi", "style",   "tag", "text"};
  return Kind < Names.size() ? Names[Kind] : std::string_view("none");
}
static_assert(ElementKindName(ekComment) == "comment" && ElementKindName(ekText) == "text");

class TAbstractHtmlParser : public TComponent {
public:
  explicit TAbstractHtmlParser(TComponent* AOwner = nullptr);
  ~TAbstractHtmlParser() override;

  // The character source; published.
  TOnReadAnsiChar OnReadAnsiChar;
  // The block source; published. When assigned, StartParsing() reads blocks from it
  // instead of bytes from OnReadAnsiChar.
  TOnReadBlock OnReadBlock;

  // Takes the first byte of a run into the look-ahead, from OnReadBlock when it is assigned,
  // else from OnReadAnsiChar. Nothing else is reset: the PRE depth, the buffer and the tag
  // record carry over from the previous run. What was left of a block of the previous run
  // is dropped: a host rewinds its stream before a new run.
  void StartParsing();
  // A run over Data, already in memory; Data must stay valid until the run ends. Neither
  // source is asked for anything.
  void StartParsing(std::span<const std::uint8_t> Data);

  TElementKind ElementKind() const noexcept { return FElementKind; }
  // A copy of the element text.
  std::string ElementText() const;
  // The element text in place; valid until the parser reads on.
  std::string_view ElementView() const noexcept {
    return {FBuffer, static_cast<std::size_t>(FBufferLength)};
  }
  const THtmlTag& HtmlTag() const noexcept { return FHtmlTag; }
  THtmlTag& HtmlTag() noexcept { return FHtmlTag; }
  std::int32_t PreLevel() const noexcept { return FPreLevel; }

  // Where the parser stands: the offset of the look-ahead byte, counted in bytes from the
  // first byte of the run (StartParsing), on either path. At the end of the input it is
  // the input's length; when a zero byte ended it, the zero byte's offset.
  std::uint64_t Offset() const noexcept {
    return FOffsetBias + reinterpret_cast<std::uintptr_t>(FBlockNext) - 1;
  }
  // Where the element delivered last stands: the offset of its first byte (its '<', or
  // its first text byte) and the offset one past the last byte it consumed. Valid until
  // the parser reads on.
  std::uint64_t ElementStart() const noexcept { return FElementStart; }
  std::uint64_t ElementEnd() const noexcept { return Offset(); }

protected:
  // Byte 0 is end of input for good within a run: once the input has given it, the source
  // is not asked again until StartParsing, so a source that goes on after a 0 cannot make a
  // reader run past it. Inside a block, taking the next byte is one pointer step.
  void ReadNextChar() {
    if (FCurrentChar == 0) return;
    if (FBlockNext != FBlockEnd)
      FCurrentChar = *FBlockNext++;
    else
      FCurrentChar = Underflow();
  }
  void DispatchElement();
  void AppendChar(std::uint8_t Ch) {
    if (FBufferLength >= FBufferCapacity) GrowBuffer();
    FBuffer[FBufferLength++] = static_cast<char>(Ch);
  }
  // Appends the bytes [First, Last) at once.
  void AppendRun(const std::uint8_t* First, const std::uint8_t* Last) {
    const std::ptrdiff_t N = Last - First;
    if (N > FBufferCapacity - FBufferLength) GrowBufferFor(N);
    CopyBytes(FBuffer + FBufferLength, First, static_cast<std::size_t>(N));
    FBufferLength += static_cast<std::int32_t>(N);
  }
  // Most runs are a few bytes: copied with two overlapping moves of fixed size instead of
  // a call to the library's copy, which only pays off for long runs.
  static void CopyBytes(char* Out, const std::uint8_t* In, std::size_t N) noexcept {
    if (N >= 8) {
      if (N > 16) {
        std::memcpy(Out, In, N);
        return;
      }
      std::memcpy(Out, In, 8);
      std::memcpy(Out + N - 8, In + N - 8, 8);
    } else if (N >= 4) {
      std::memcpy(Out, In, 4);
      std::memcpy(Out + N - 4, In + N - 4, 4);
    } else if (N != 0) {
      Out[0] = static_cast<char>(In[0]);
      Out[N / 2] = static_cast<char>(In[N / 2]);
      Out[N - 1] = static_cast<char>(In[N - 1]);
    }
  }
  void UpdateTextHandler() noexcept;
  // The capacity after one growth step from Capacity: a quarter plus 4 bytes, rounded down
  // to a multiple of 4, and at most MaxBufferCapacity. Throws std::length_error when
  // Capacity is already MaxBufferCapacity.
  static std::int32_t GrownCapacity(std::int32_t Capacity);
  // The largest multiple of 4 that the signed 32-bit length and capacity can hold.
  static constexpr std::int32_t MaxBufferCapacity = 0x7FFFFFFC;

  // Markup blocks.
  void ReadASP();
  void SkipASP();
  void ReadPHP();
  void SkipPHP();
  void ReadComment();
  void ReadSSI();
  void ReadCommentBody();
  void SkipComment();
  void ReadDTD();
  void SkipDTD();
  // Tags.
  void ReadTagName();
  void ReadAttributes();
  void SkipTag();
  // Script and style bodies.
  void ReadScript();
  void SkipScript();
  void ReadStyle();
  void SkipStyle();
  // Text and entities.
  void ReadText();
  void ReadPreText();
  void SkipText();
  std::uint8_t DecodeEntity();
  std::uint8_t CopyEntity();

  std::uint8_t FCurrentChar = 0;
  // The rest of the current block, after the look-ahead; empty on the character path.
  const std::uint8_t* FBlockNext = nullptr;
  const std::uint8_t* FBlockEnd = nullptr;
  // The offset of the byte at FBlockNext is FOffsetBias + FBlockNext (as a number, modulo
  // 2^64), so the block path keeps offsets without counting bytes. On the character path
  // FBlockNext stays null and FOffsetBias counts the calls of the source.
  std::uint64_t FOffsetBias = 1;
  std::uint64_t FElementStart = 0;
  char* FBuffer = nullptr;
  std::int32_t FBufferLength = 0;
  std::int32_t FBufferCapacity = 0;
  THandler FAspHandler;
  THandler FCommentHandler;
  THandler FDtdHandler;
  THandler FPhpHandler;
  THandler FSsiHandler;
  THandler FTagHandler;
  THandler FTextHandler;
  THandler FNormalTextHandler;
  THandler FPreTextHandler;
  TCharHandler FEntityHandler;
  std::int32_t FPreLevel = 0;
  THtmlTag FHtmlTag;
  TElementKind FElementKind = ekNone;

private:
  enum class TSourceKind : std::uint8_t { Chars, Blocks, Memory };

  // The first byte of the next block, or 0 at the end of the input (an empty block).
  std::uint8_t NextBlockChar();
  // The byte after an exhausted block, from whichever source the run reads.
  std::uint8_t Underflow() {
    if (FSourceKind != TSourceKind::Chars) return NextBlockChar();
    ++FOffsetBias;
    return OnReadAnsiChar();
  }
  void GrowBuffer();
  void GrowBufferFor(std::ptrdiff_t Extra);
  void MapBuffer(std::size_t Capacity);
  // From this capacity on the buffer is mapped from the system, FBufferMapped bytes of it.
  static constexpr std::int32_t MappedBufferThreshold = 1 << 20;
  std::size_t FBufferMapped = 0;
  // Consumes the look-ahead and the bytes after it up to the first one TSet stops at, which
  // becomes the look-ahead; stores them when Store is set.
  template <bool Store, class TSet>
  void ScanRun();
  template <bool Store, class TSet>
  void ScanChars();
  bool ReserveVector();
  template <class TSet>
  const std::uint8_t* CopyRun(const std::uint8_t* P, const std::uint8_t* End);
  template <class TName>
  std::uint32_t ScanName();
  template <bool Store, std::uint8_t Mark>
  void ScanMarkBlock();
  template <bool Store>
  void ScanCommentBody();
  template <bool Store>
  void ScanBody(const char* Close, int N);

  TSourceKind FSourceKind = TSourceKind::Chars;
};

class THtmlReporter : public TAbstractHtmlParser {
public:
  // Bits of the report flag word, in the order of the switches' fields.
  enum : std::uint32_t {
    rfASPs = 1u << 0,
    rfComments = 1u << 1,
    rfDTDs = 1u << 2,
    rfPHPs = 1u << 3,
    rfScripts = 1u << 4,
    rfSSIs = 1u << 5,
    rfStyles = 1u << 6,
    rfTags = 1u << 7,
    rfTagsFiltered = 1u << 8,
    rfText = 1u << 9,
    rfAll = (1u << 10) - 1,
  };

  // Entities decoded, the default switches wired. The virtual update operations called
  // here are this class's own: a descendant that wires differently calls
  // UpdateAllHandlers in its own constructor.
  explicit THtmlReporter(TComponent* AOwner = nullptr);
  THtmlReporter(const THtmlReporter&) = delete;
  THtmlReporter& operator=(const THtmlReporter&) = delete;

  // Published switches; writing one re-wires its slot at once, even to the same value.
  bool ConvertEntities() const noexcept { return FConvertEntities; }
  void SetConvertEntities(bool Value);
  bool ReportASPs() const noexcept { return FReportASPs; }
  void SetReportASPs(bool Value) { SetReportSwitch(rfASPs, Value); }
  bool ReportComments() const noexcept { return FReportComments; }
  void SetReportComments(bool Value) { SetReportSwitch(rfComments, Value); }
  bool ReportDTDs() const noexcept { return FReportDTDs; }
  void SetReportDTDs(bool Value) { SetReportSwitch(rfDTDs, Value); }
  bool ReportPHPs() const noexcept { return FReportPHPs; }
  void SetReportPHPs(bool Value) { SetReportSwitch(rfPHPs, Value); }
  bool ReportScripts() const noexcept { return FReportScripts; }
  void SetReportScripts(bool Value) { SetReportSwitch(rfScripts, Value); }
  bool ReportSSIs() const noexcept { return FReportSSIs; }
  void SetReportSSIs(bool Value) { SetReportSwitch(rfSSIs, Value); }
  bool ReportStyles() const noexcept { return FReportStyles; }
  void SetReportStyles(bool Value) { SetReportSwitch(rfStyles, Value); }
  bool ReportTags() const noexcept { return FReportTags; }
  void SetReportTags(bool Value) { SetReportSwitch(rfTags, Value); }
  bool ReportText() const noexcept { return FReportText; }
  void SetReportText(bool Value) { SetReportSwitch(rfText, Value); }
  bool ReportTagsFiltered() const noexcept { return FReportTagsFiltered; }
  void SetReportTagsFiltered(bool Value) { SetReportSwitch(rfTagsFiltered, Value); }

  // One report switch by its flag bit (rfASPs ... rfText), as its property reads and
  // writes it; any other value reads false and writes nothing.
  bool ReportSwitch(std::uint32_t Flag) const noexcept;
  void SetReportSwitch(std::uint32_t Flag, bool Value);

  std::span<const TPublishedBool> PublishedBools() const noexcept override;

  // The element loop: true when an element was delivered, false at end of input.
  virtual bool ReadElement();
  virtual void GetReportFlags(std::uint32_t& Flags) const;
  virtual void SetReportFlags(std::uint32_t Flags);
  // Writes Handler into entry TagID (-92 .. 92) of all three tag tables.
  virtual void SetTagHandler(std::int8_t TagID, THandler Handler);
  void UpdateAllHandlers();
  void SetDefaults();

protected:
  // A report switch: its published name, flag bit, field, the update operation that
  // re-wires after a write (called through the virtual dispatch), and what SetDefaults
  // does with it. Switches() lists the ten in their published order.
  enum class TDefault : std::uint8_t { Off, On, Kept };
  struct TSwitch {
    std::string_view Name;
    std::uint32_t Flag;
    bool THtmlReporter::*Field;
    void (THtmlReporter::*Update)();
    TDefault Default;
  };
  static std::span<const TSwitch> Switches() noexcept;

  using TTagTable = std::array<THandler, 2 * MaxTagId + 1>;
  // The one place that maps a signed tag number -92 .. 92 to an index.
  template <class Table>
  static auto& Entry(Table& T, int TagID) noexcept {
    return T[static_cast<std::size_t>(TagID + MaxTagId)];
  }

  virtual void InitTagHandlers();
  virtual void UpdateASPHandler();
  virtual void UpdateCommentHandler();
  virtual void UpdateDTDHandler();
  virtual void UpdatePHPHandler();
  virtual void UpdateScriptHandler();
  virtual void UpdateSSIHandler();
  virtual void UpdateStyleHandler();
  virtual void UpdateTagHandlers();
  virtual void UpdateTextHandlers();
  virtual void UpdateEndTagFilter(std::int8_t TagID);
  virtual void UpdateStartTagFilter(std::uint8_t TagID);

  void HandleTag();
  void DeliverASP();
  void DeliverComment();
  void DeliverDTD();
  void DeliverPHP();
  void DeliverSSI();
  void DeliverScript();
  void DeliverStyle();
  void DeliverTag();
  void DeliverTagNoAttribs();
  void DeliverText();
  void DeliverPreText();

  bool FElementReady = false;
  bool FReportASPs = false;
  bool FReportComments = false;
  bool FReportDTDs = false;
  bool FReportPHPs = false;
  bool FReportScripts = false;
  bool FReportSSIs = false;
  bool FReportStyles = false;
  bool FReportTags = false;
  bool FReportTagsFiltered = false;
  bool FReportText = false;
  std::array<bool, 2 * MaxTagId + 1> FTagFilter{};
  TTagTable* FTagHandlers = nullptr;
  TTagTable FSkipTagTable{};
  TTagTable FFilteredTagTable{};
  TTagTable FFullTagTable{};
  bool FConvertEntities = false;
};

} // namespace qzhtml
