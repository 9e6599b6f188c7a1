/// \file
/// The streaming parser and the reporter on top of it. The parser reads single bytes
/// forward, from a buffer, from blocks or through a character source, with one byte of
/// look-ahead, and hands out one element at a time; byte 0 is end of input.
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
#include <qzhtml/qzExport.h>
#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlTag.h>
#include <qzhtml/qzHtmlTagInfo.h>
#include <qzhtml/qzHtmlTags.h>

/// The qzhtml library: the parser, its tag record and its name tables.
namespace qzhtml {

/// The parser: the input, the element buffer, the handler slots and the readers of every
/// kind. It delivers nothing by itself: THtmlReporter fills the slots.
///
/// One parser serves one run at a time, on one thread: its sources and handlers are called
/// from inside the element loop, which they must not enter again. Parsers on different
/// threads are independent; the name tables they share are constant.
class QZHTML_EXPORT TAbstractHtmlParser : public TComponent {
public:
  /// No source, empty slots, an empty tag record, kind ekNone.
  explicit TAbstractHtmlParser(TComponent* AOwner = nullptr);
  ~TAbstractHtmlParser() override;

  /// The character source; published.
  TOnReadAnsiChar OnReadAnsiChar;
  /// The block source; published. When assigned, StartParsing() reads blocks from it
  /// instead of bytes from OnReadAnsiChar.
  TOnReadBlock OnReadBlock;

  /// Takes the first byte of a run into the look-ahead, from OnReadBlock when it is assigned,
  /// else from OnReadAnsiChar. Nothing else is reset: the PRE depth, the buffer and the tag
  /// record carry over from the previous run. What was left of a block of the previous run
  /// is dropped: a host rewinds its stream before a new run.
  void StartParsing();
  /// A run over Data, already in memory; Data must stay valid until the run ends. Neither
  /// source is asked for anything.
  void StartParsing(std::span<const std::uint8_t> Data);

  /// The kind of the element read last.
  TElementKind ElementKind() const noexcept { return FElementKind; }
  /// A copy of the element text (for a tag, read HtmlTag() instead).
  std::string ElementText() const;
  /// The element text in place; valid until the parser reads on.
  std::string_view ElementView() const noexcept {
    return {FBuffer, static_cast<std::size_t>(FBufferLength)};
  }
  /// @name The tag record
  //@{
  /// The tag read last, reported or not; the parser's own record for its whole life. It
  /// describes the element read last when that is a tag, script or style.
  const THtmlTag& HtmlTag() const noexcept { return FHtmlTag; }
  THtmlTag& HtmlTag() noexcept { return FHtmlTag; }
  //@}
  /// The number of PRE elements open where the parser stands; inside one, text is read
  /// byte for byte. It carries over from one run to the next.
  std::int32_t PreLevel() const noexcept { return FPreLevel; }

  /// Where the parser stands: the offset of the look-ahead byte, counted in bytes from the
  /// first byte of the run (StartParsing), on either path. At the end of the input it is
  /// the input's length; when a zero byte ended it, the zero byte's offset.
  std::uint64_t Offset() const noexcept {
    return FOffsetBias + reinterpret_cast<std::uintptr_t>(FBlockNext) - 1;
  }
  /// @name Where the element read last stands
  /// Counted like Offset(); valid until the parser reads on.
  //@{
  /// The offset of the element's first byte: its '<', or its first text byte.
  std::uint64_t ElementStart() const noexcept { return FElementStart; }
  /// The offset one past the last byte the element consumed.
  std::uint64_t ElementEnd() const noexcept { return Offset(); }
  //@}

protected:
  /// Byte 0 is end of input for good within a run: once the input has given it, the source
  /// is not asked again until StartParsing, so a source that goes on after a 0 cannot make a
  /// reader run past it. Inside a block, taking the next byte is one pointer step.
  void ReadNextChar() {
    if (FCurrentChar == 0)
      return;
    if (FBlockNext != FBlockEnd)
      FCurrentChar = *FBlockNext++;
    else
      FCurrentChar = Underflow();
  }
  /// Reads the start of the markup at the look-ahead (at most five bytes: "<!--#") and calls
  /// its handler slot; "<!-" without a second '-' is dropped and calls none. Called only
  /// while the look-ahead is not 0.
  void DispatchElement();
  /// Stores Ch at the end of the element text, growing the buffer when it is full.
  void AppendChar(std::uint8_t Ch) {
    if (FBufferLength >= FBufferCapacity)
      GrowBuffer();
    FBuffer[FBufferLength++] = static_cast<char>(Ch);
  }
  /// Appends the bytes [First, Last) at once.
  void AppendRun(const std::uint8_t* First, const std::uint8_t* Last) {
    const std::ptrdiff_t N = Last - First;
    if (N > FBufferCapacity - FBufferLength)
      GrowBufferFor(N);
    CopyBytes(FBuffer + FBufferLength, First, static_cast<std::size_t>(N));
    FBufferLength += static_cast<std::int32_t>(N);
  }
  /// Most runs are a few bytes: copied with two overlapping moves of fixed size instead of
  /// a call to the library's copy, which only pays off for long runs.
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
  /// Makes FTextHandler the PRE text slot inside a PRE element, else the normal one.
  void UpdateTextHandler() noexcept;
  /// The capacity after one growth step from Capacity: a quarter plus 4 bytes, rounded down
  /// to a multiple of 4, and at most MaxBufferCapacity. Throws std::length_error when
  /// Capacity is already MaxBufferCapacity.
  static std::int32_t GrownCapacity(std::int32_t Capacity);
  /// The largest multiple of 4 that the signed 32-bit length and capacity can hold.
  static constexpr std::int32_t MaxBufferCapacity = 0x7FFFFFFC;

  /// @name Readers and skippers
  /// Each starts at the look-ahead where DispatchElement() left it and consumes its
  /// construct up to and including the terminator, or to the end of the input. A reader
  /// sets the kind and collects the element text; its skipper consumes the same bytes and
  /// collects nothing. ReadTagName() reads a tag's name into the tag record and keeps the
  /// PRE depth; ReadAttributes() or SkipTag() then finish the tag. The entity handlers
  /// start at '&' and return the byte they stored, or 0 when the entity stays as written.
  //@{
  /// Reads or skips one construct, or handles one entity.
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
  //@}

  /// @name State the readers share
  //@{
  /// The look-ahead byte: the next byte not yet consumed; 0 at the end of the input.
  std::uint8_t FCurrentChar = 0;
  /// The rest of the current block, after the look-ahead; empty on the character path.
  const std::uint8_t* FBlockNext = nullptr;
  const std::uint8_t* FBlockEnd = nullptr; ///< one past the end of the current block
  /// The offset of the byte at FBlockNext is FOffsetBias + FBlockNext (as a number, modulo
  /// 2^64), so the block path keeps offsets without counting bytes. On the character path
  /// FBlockNext stays null and FOffsetBias counts the calls of the source.
  std::uint64_t FOffsetBias = 1;
  std::uint64_t FElementStart = 0;    ///< behind ElementStart()
  char* FBuffer = nullptr;            ///< the element buffer, with no terminating 0
  std::int32_t FBufferLength = 0;     ///< the element text is the buffer's first bytes
  std::int32_t FBufferCapacity = 0;   ///< the buffer's size
  THandler FAspHandler;               ///< slot for "<%"
  THandler FCommentHandler;           ///< slot for "<!--"
  THandler FDtdHandler;               ///< slot for "<!"
  THandler FPhpHandler;               ///< slot for "<?"
  THandler FSsiHandler;               ///< slot for "<!--#"
  THandler FTagHandler;               ///< slot for '<' and anything else
  THandler FTextHandler;              ///< slot for text: the normal or the PRE one
  THandler FNormalTextHandler;        ///< text outside PRE
  THandler FPreTextHandler;           ///< text inside PRE
  TCharHandler FEntityHandler;        ///< called by the text readers at '&'
  std::int32_t FPreLevel = 0;         ///< behind PreLevel()
  THtmlTag FHtmlTag;                  ///< behind HtmlTag()
  TElementKind FElementKind = ekNone; ///< behind ElementKind()
  //@}

private:
  // The inline members above call NextBlockChar, GrowBuffer and GrowBufferFor, which a
  // shared library therefore exports; what only the library's own code calls it does not.
  enum class TSourceKind : std::uint8_t { Chars, Blocks, Memory };

  // The first byte of the next block, or 0 at the end of the input (an empty block).
  std::uint8_t NextBlockChar();
  // The byte after an exhausted block, from whichever source the run reads.
  std::uint8_t Underflow() {
    if (FSourceKind != TSourceKind::Chars)
      return NextBlockChar();
    ++FOffsetBias;
    return OnReadAnsiChar();
  }
  void GrowBuffer();
  void GrowBufferFor(std::ptrdiff_t Extra);
  QZHTML_NO_EXPORT void MapBuffer(std::size_t Capacity);
  // From this capacity on the buffer is mapped from the system, FBufferMapped bytes of it.
  static constexpr std::int32_t MappedBufferThreshold = 1 << 20;
  std::size_t FBufferMapped = 0;
  // Consumes the look-ahead and the bytes after it up to the first one TSet stops at, which
  // becomes the look-ahead; stores them when Store is set.
  template <bool Store, class TSet>
  QZHTML_NO_EXPORT void ScanRun();
  template <bool Store, class TSet>
  QZHTML_NO_EXPORT void ScanChars();
  QZHTML_NO_EXPORT bool ReserveVector();
  template <class TSet>
  QZHTML_NO_EXPORT const std::uint8_t* CopyRun(const std::uint8_t* P, const std::uint8_t* End);
  template <class TName>
  QZHTML_NO_EXPORT std::uint32_t ScanName();
  template <bool Store, std::uint8_t Mark>
  QZHTML_NO_EXPORT void ScanMarkBlock();
  template <bool Store>
  QZHTML_NO_EXPORT void ScanCommentBody();
  template <bool Store>
  QZHTML_NO_EXPORT void ScanBody(const char* Close, int N);

  TSourceKind FSourceKind = TSourceKind::Chars;
};

/// The parser a host uses: switches choose which kinds of element are reported, and
/// ReadElement() returns one reported element per call. Everything else is consumed
/// silently, at no cost per element: a switch is applied when it is written, by re-wiring
/// the handler slot it governs, never tested while parsing.
///
/// By default comments, declarations, scripts, server-side includes, styles, tags and text
/// are reported (flag word 758) and entities decoded; ASP blocks, PHP blocks and the tag
/// filter are off.
class QZHTML_EXPORT THtmlReporter : public TAbstractHtmlParser {
public:
  /// Bits of the report flag word, in the order of the switches' fields.
  enum : std::uint32_t {
    rfASPs = ReportSwitchTable[0].Flag,         ///< ReportASPs
    rfComments = ReportSwitchTable[1].Flag,     ///< ReportComments
    rfDTDs = ReportSwitchTable[2].Flag,         ///< ReportDTDs
    rfPHPs = ReportSwitchTable[3].Flag,         ///< ReportPHPs
    rfScripts = ReportSwitchTable[4].Flag,      ///< ReportScripts
    rfSSIs = ReportSwitchTable[5].Flag,         ///< ReportSSIs
    rfStyles = ReportSwitchTable[6].Flag,       ///< ReportStyles
    rfTags = ReportSwitchTable[7].Flag,         ///< ReportTags
    rfText = ReportSwitchTable[8].Flag,         ///< ReportText
    rfTagsFiltered = ReportSwitchTable[9].Flag, ///< ReportTagsFiltered
    rfAll = AllReportFlags,                     ///< all ten
  };

  /// The bit of the report flag word that reports elements of Kind; 0 for ekNone, which no
  /// switch governs.
  static constexpr std::uint32_t KindFlag(TElementKind Kind) noexcept {
    const TReportSwitchInfo* S = ReportSwitchOfKind(Kind);
    return S != nullptr ? S->Flag : 0;
  }

  /// Entities decoded, the default switches wired. The virtual update operations called
  /// here are this class's own: a descendant that wires differently calls
  /// UpdateAllHandlers in its own constructor.
  explicit THtmlReporter(TComponent* AOwner = nullptr);
  THtmlReporter(const THtmlReporter&) = delete;
  THtmlReporter& operator=(const THtmlReporter&) = delete;

  /// @name Published switches
  /// Writing one re-wires its slot at once, even to the same value; a change applies from
  /// the next element. ConvertEntities decodes entities in text (else they stay as
  /// written). Each Report switch reports its kind; ReportTags covers start and end tags of
  /// known names, while scripts and styles follow their own switches whatever ReportTags
  /// says. ReportTagsFiltered, with ReportTags, reports tags through a filter that
  /// no operation of the library fills, so that no plain tag is reported.
  //@{
  /// Reads or writes one switch.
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
  //@}

  /// @name A report switch by its flag bit
  //@{
  /// rfASPs ... rfText, as its property reads and writes it; any other value reads false and
  /// writes nothing.
  bool ReportSwitch(std::uint32_t Flag) const noexcept;
  void SetReportSwitch(std::uint32_t Flag, bool Value);
  //@}

  /// The eleven switches, by name, for a stored description.
  std::span<const TPublishedBool> PublishedBools() const noexcept override;

  /// The element loop: true when an element was delivered, false at end of input (and on
  /// every call after, until the next StartParsing). Elements of kinds not reported are
  /// consumed inside the call. The element delivered stays readable until the next call.
  virtual bool ReadElement();
  /// @name The report flag word
  //@{
  /// The ten report switches (not ConvertEntities) as the bits rfASPs ... rfText. Setting
  /// sets all ten, a clear bit switching its kind off; higher bits are ignored.
  virtual void GetReportFlags(std::uint32_t& Flags) const;
  virtual void SetReportFlags(std::uint32_t Flags);
  //@}
  /// Writes Handler into entry TagID (-92 .. 92, unchecked) of all three tag tables: the
  /// handler then runs for that tag whichever table is active, once the tag's name has been
  /// read. It must consume the rest of the tag, as the delivering handlers and SkipTag() do.
  virtual void SetTagHandler(std::int8_t TagID, THandler Handler);
  /// Re-wires every slot and tag table from the switches.
  void UpdateAllHandlers();
  /// The default switches (ReportTagsFiltered kept), then UpdateAllHandlers().
  void SetDefaults();

protected:
  /// A report switch: its row of ReportSwitchTable, the field behind it and the update
  /// operation that re-wires after a write (called through the virtual dispatch).
  /// Switches() lists the ten in the table's order.
  struct TSwitch {
    const TReportSwitchInfo* Info;   ///< name, flag bit, default
    bool THtmlReporter::*Field;      ///< the field behind it
    void (THtmlReporter::*Update)(); ///< re-wires after a write
  };
  /// The ten report switches in their published order.
  static std::span<const TSwitch> Switches() noexcept;

  /// A tag table: one handler per signed tag number -MaxTagId .. MaxTagId.
  using TTagTable = std::array<THandler, 2 * MaxTagId + 1>;
  /// The one place that maps a signed tag number -92 .. 92 to an index.
  template <class Table>
  static auto& Entry(Table& T, int TagID) noexcept {
    return T[static_cast<std::size_t>(TagID + MaxTagId)];
  }

  /// @name Wiring
  /// InitTagHandlers() fills the three tag tables; each Update operation re-wires the slot
  /// or table entry of one switch from its field; the filter operations re-wire one entry
  /// of the filtered table from FTagFilter. All are virtual, so a descendant can wire any
  /// kind its own way.
  //@{
  /// Fills or re-wires handler slots or tag table entries.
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
  //@}

  /// @name Delivering handlers
  /// HandleTag() reads a tag's name and calls the active table's entry for its number; each
  /// Deliver handler runs one reader and marks the element ready.
  //@{
  /// Runs one reader, or dispatches a tag by its number.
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
  //@}

  /// @name Switches and tables
  //@{
  bool FElementReady = false;       ///< set by a delivering handler, cleared by ReadElement()
  bool FReportASPs = false;         ///< behind ReportASPs()
  bool FReportComments = false;     ///< behind ReportComments()
  bool FReportDTDs = false;         ///< behind ReportDTDs()
  bool FReportPHPs = false;         ///< behind ReportPHPs()
  bool FReportScripts = false;      ///< behind ReportScripts()
  bool FReportSSIs = false;         ///< behind ReportSSIs()
  bool FReportStyles = false;       ///< behind ReportStyles()
  bool FReportTags = false;         ///< behind ReportTags()
  bool FReportTagsFiltered = false; ///< behind ReportTagsFiltered()
  bool FReportText = false;         ///< behind ReportText()
  std::array<bool, 2 * MaxTagId + 1> FTagFilter{}; ///< per tag number: in the filter
  TTagTable* FTagHandlers = nullptr;               ///< the active table, one of the three below
  TTagTable FSkipTagTable{};                       ///< while tags are off
  TTagTable FFilteredTagTable{}; ///< while tags are on and filtered, from FTagFilter
  TTagTable FFullTagTable{};     ///< while tags are on and not filtered
  bool FConvertEntities = false; ///< behind ConvertEntities()
  //@}
};
static_assert(THtmlReporter::KindFlag(ekASP) == THtmlReporter::rfASPs &&
              THtmlReporter::KindFlag(ekTag) == THtmlReporter::rfTags &&
              THtmlReporter::KindFlag(ekText) == THtmlReporter::rfText &&
              THtmlReporter::KindFlag(ekNone) == 0);

} // namespace qzhtml
