/// \file
/// The parser's base: the input, the element buffer, the handler slots and the readers of
/// every kind. Hosts use THtmlReporter (qzHtmlParser.h), which fills the slots; this class
/// is what a descendant that wires its own readers builds on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <qzhtml/qzBoundMethod.h>
#include <qzhtml/qzComponent.h>
#include <qzhtml/qzExport.h>
#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlTag.h>

namespace qzhtml {

namespace detail {
template <bool Blocks>
class TCursor;
} // namespace detail
struct TParserTestHook;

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
  ///
  /// On blocks and on a buffer, a run that starts in the HTML5 reading (FHtml5Syntax set
  /// when StartParsing is called) reads a zero byte as U+FFFD, its UTF-8 EF BF BD, and goes
  /// on; otherwise, and always on the character source, a zero byte ends the input.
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
  /// the input's length; when a zero byte ended it, the zero byte's offset. Where a zero
  /// byte reads as U+FFFD (the HTML5 reading on blocks and buffers), each of the
  /// replacement's three bytes stands at the zero byte's offset, and the byte after it at
  /// the next: offsets stay the input's.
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
  /// Byte 0 is end of input for good within a run (a zero byte of the page reaches the
  /// readers as such only where it is not read as U+FFFD): once the input has given it, the source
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
  /// Makes FTextHandler the PRE text slot inside a PRE element, else the normal one.
  void UpdateTextHandler() noexcept;
  /// The capacity after one growth step from Capacity: a quarter plus 4 bytes, rounded down
  /// to a multiple of 4, and at most MaxBufferCapacity. Throws EElementTooLarge when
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
  /// The HTML5 character reference at '&' to UTF-8: the longest name of the HTML5 table
  /// (with or without ';' as the table lists it), "&#digits;" or "&#xhex;" by the HTML5
  /// rules (U+FFFD for 0, surrogates and past U+10FFFF; 0x80 to 0x9F as Windows-1252).
  /// Returns the byte stored for a reference decoding to one ASCII byte, 0xFF for one
  /// decoding to more, 0 when it stays as written.
  std::uint8_t DecodeReference();
  //@}

  /// @name The HTML5 reading of tags
  /// Used instead of ReadTagName() and ReadAttributes() while FHtml5Syntax is set; the
  /// other constructs keep their readers.
  //@{
  /// What ReadHtml5Tag() found after a '<'.
  enum class TTagReading : std::uint8_t {
    Tag,    ///< a whole tag, in the tag record, consumed up to and including its '>'
    Text,   ///< not a tag: the '<' starts text, to be read by ReadTextAfterLt() or skipped
    Nothing ///< consumed, yielding nothing: "</>", a bogus end tag, or a tag the input cuts
  };
  /// Reads a tag from the byte after its '<' by the rules of the HTML5 tokenizer's tag
  /// states: names of any bytes but blanks, '/' and '>' (and '=' first in an attribute
  /// name), folded to lower case; values quoted up to the closing quote, '>' included, or
  /// unquoted up to a blank or '>'; the first of two equal attribute names wins; names the
  /// tables do not hold kept with number 0. With FValueReferences set, character references
  /// in values decode to UTF-8. Keeps the PRE depth for a whole tag.
  TTagReading ReadHtml5Tag();
  /// Text that starts with the '<' ReadHtml5Tag() consumed, read as ReadText() or, inside
  /// PRE, ReadPreText() read it.
  void ReadTextAfterLt();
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
  /// Tags are read by ReadHtml5Tag(): ReadAttributes() and SkipTag() then find the tag
  /// consumed already, and SkipTag() drops its attributes.
  bool FHtml5Syntax = false;
  /// ReadHtml5Tag() decodes character references in attribute values to UTF-8.
  bool FValueReferences = false;
  //@}

private:
  // The readers work on a cursor that keeps the position in locals (lib/src/qzCursor.h).
  template <bool Blocks>
  friend class detail::TCursor;
  friend struct TParserTestHook;
  // The inline members above call Underflow, NextBlockChar and GrowBuffer, which a shared
  // library therefore exports; what only the library's own code calls it does not.
  enum class TSourceKind : std::uint8_t { Chars, Blocks, Memory };

  // The first byte of the next block, or 0 at the end of the input (an empty block).
  std::uint8_t NextBlockChar();
  QZHTML_NO_EXPORT std::uint8_t NextSourceBlock(std::uint64_t Consumed);
  QZHTML_NO_EXPORT std::uint8_t EnterBlock(const std::uint8_t* Data, const std::uint8_t* Last,
                                           std::uint64_t Offset);
  QZHTML_NO_EXPORT std::uint8_t NextAfterZero(std::uint64_t Consumed);
  // The byte after an exhausted block, from whichever source the run reads.
  std::uint8_t Underflow() {
    if (FSourceKind != TSourceKind::Chars)
      return NextBlockChar();
    ++FOffsetBias;
    return OnReadAnsiChar();
  }
  void GrowBuffer();
  QZHTML_NO_EXPORT void GrowBufferFor(std::ptrdiff_t Extra);
  QZHTML_NO_EXPORT void MapBuffer(std::size_t Capacity);
  std::size_t FBufferMapped = 0; // bytes of a buffer mapped from the system, else 0

  TSourceKind FSourceKind = TSourceKind::Chars;
  // Zero bytes read as U+FFFD: the HTML5 reading on blocks and buffers, as StartParsing
  // found it. A zero, or the end of the window searched for one, cuts the block short; the
  // rest of the block waits here (FRestStep 1 to 3: the replacement's next byte comes
  // first; 255: the rest comes next; 0: nothing waits).
  bool FReplaceZeros = false;
  std::uint8_t FRestStep = 0;
  const std::uint8_t* FRest = nullptr;
  const std::uint8_t* FRestEnd = nullptr;
  std::uint64_t FZeroOffset = 0;
};
} // namespace qzhtml
