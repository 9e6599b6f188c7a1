/// \file
/// The parser a host uses: THtmlReporter reads a document forward, from a buffer, from
/// blocks or through a character source, with one byte of look-ahead, and hands out one
/// reported element per ReadElement() call; byte 0 is end of input, except in the HTML5
/// reading on blocks and buffers, where it reads as U+FFFD.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <qzhtml/qzAbstractHtmlParser.h>
#include <qzhtml/qzBoundMethod.h>
#include <qzhtml/qzComponent.h>
#include <qzhtml/qzExport.h>
#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlTag.h>
#include <qzhtml/qzHtmlTagInfo.h>
#include <qzhtml/qzHtmlTags.h>

/// The qzhtml library: the parser, its tag record and its name tables.
namespace qzhtml {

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
  /// Bits of the report flag word, each taken from its row of ReportSwitchTable by name.
  enum : std::uint32_t {
    rfASPs = ReportSwitchFlag("ReportASPs"),                 ///< ReportASPs
    rfComments = ReportSwitchFlag("ReportComments"),         ///< ReportComments
    rfDTDs = ReportSwitchFlag("ReportDTDs"),                 ///< ReportDTDs
    rfPHPs = ReportSwitchFlag("ReportPHPs"),                 ///< ReportPHPs
    rfScripts = ReportSwitchFlag("ReportScripts"),           ///< ReportScripts
    rfSSIs = ReportSwitchFlag("ReportSSIs"),                 ///< ReportSSIs
    rfStyles = ReportSwitchFlag("ReportStyles"),             ///< ReportStyles
    rfTags = ReportSwitchFlag("ReportTags"),                 ///< ReportTags
    rfText = ReportSwitchFlag("ReportText"),                 ///< ReportText
    rfTagsFiltered = ReportSwitchFlag("ReportTagsFiltered"), ///< ReportTagsFiltered
    rfAll = AllReportFlags,                                  ///< every switch's
  };

  /// The bit of the report flag word that reports elements of Kind; 0 for ekNone, which no
  /// switch governs.
  static constexpr std::uint32_t KindFlag(TElementKind Kind) noexcept {
    const std::size_t I = ReportSwitchIndex(Kind);
    return I < ReportSwitchTable.size() ? ReportSwitchTable[I].Flag : 0;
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

  /// @name Readings for pages as written today
  /// Both off by default, and not published: a stored description keeps the default
  /// reading. Html5Syntax reads tags by the HTML5 tokenizer's rules (ReadHtml5Tag()): every
  /// name is kept, tags and attributes the tables lack with number 0 and their name, and
  /// with ReportTags on such tags are reported too. Utf8References decodes character
  /// references (while ConvertEntities is on) by the HTML5 rules to UTF-8: the whole named
  /// table, decimal and hexadecimal numbers; in text, and with Html5Syntax in attribute
  /// values too. Off, references decode to one Windows-1252 byte, in text only.
  /// A run that StartParsing begins with Html5Syntax on reads, from a buffer or from blocks,
  /// a zero byte as U+FFFD (EF BF BD) in names, values, comments, script and style bodies,
  /// and goes on to the end of the input. In text too a zero byte becomes U+FFFD, where the
  /// tokenizer passes U+0000 on and tree builders drop it. Through OnReadAnsiChar a zero
  /// byte still ends the input.
  //@{
  /// Reads or writes one reading switch.
  bool Html5Syntax() const noexcept { return FHtml5Syntax; }
  void SetHtml5Syntax(bool Value);
  bool Utf8References() const noexcept { return FUtf8References; }
  void SetUtf8References(bool Value);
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
  friend struct TParserTestHook;

  /// A report switch: its row of ReportSwitchTable, the field behind it and the update
  /// operation that re-wires after a write (called through the virtual dispatch).
  /// Switches() lists them in the table's order.
  struct TSwitch {
    const TReportSwitchInfo* Info;   ///< name, flag bit, default
    bool THtmlReporter::*Field;      ///< the field behind it
    void (THtmlReporter::*Update)(); ///< re-wires after a write
  };
  /// The report switches in their published order, the table's, one per row.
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
  /// HandleTag() for the HTML5 reading: reads the whole tag, then calls the table's entry.
  void HandleHtml5Tag();
  /// Re-wires the entity slot and FValueReferences from ConvertEntities, Utf8References
  /// and Html5Syntax.
  void UpdateReferenceHandling();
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
  bool FUtf8References = false;  ///< behind Utf8References()
  //@}
};
static_assert(THtmlReporter::KindFlag(ekASP) == THtmlReporter::rfASPs &&
              THtmlReporter::KindFlag(ekTag) == THtmlReporter::rfTags &&
              THtmlReporter::KindFlag(ekText) == THtmlReporter::rfText &&
              THtmlReporter::KindFlag(ekNone) == 0);

} // namespace qzhtml
