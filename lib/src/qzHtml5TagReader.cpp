// qzHtml5TagReader.cpp: the HTML5 reading of tags, which reads every tag whole, since a
// quoted '>' does not end it.
#include <cstring>

#include <qzhtml/qzAbstractHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>

#include "qzCursor.h"
#include "qzHtml5TagReader.h"
#include "qzNameBuckets.h"
#include "qzNameTables.h"
#include "qzReferenceReader.h"

namespace qzhtml {

// ---- The HTML5 reading: tags as pages are written today, by the states of the HTML5
// tokenizer (tag open, end tag open, tag name, the attribute name and value states,
// self-closing start tag). No zero byte reaches these states as a byte of the page: on
// blocks and buffers the input hands each one over as U+FFFD already, which is what the
// tokenizer makes of U+0000 in names and values, and on the character path it ends the
// input.

namespace {

// The tokenizer's blanks, tested as bits of one word rather than through a table, whose
// address the tag loop would have to keep at hand.
constexpr bool IsHtml5Blank(std::uint8_t Ch) noexcept {
  return Ch <= 32 && ((scan::Html5Blanks >> Ch) & 1) != 0;
}
constexpr bool IsAsciiAlpha(std::uint8_t Ch) noexcept {
  return static_cast<unsigned>((Ch | 0x20) - 'a') < 26u;
}
static_assert([] {
  for (unsigned Ch = 0; Ch < 256; ++Ch) {
    const auto B = static_cast<std::uint8_t>(Ch);
    if (IsHtml5Blank(B) != (Ch == 9 || Ch == 10 || Ch == 12 || Ch == 13 || Ch == 32) ||
        IsAsciiAlpha(B) != ((Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z')))
      return false;
  }
  return true;
}());

// LookupWords() for names a table holds or not at random: the first slot decides nearly
// always, by a choice without a branch, and only a name that collides goes on probing.
template <std::size_t S>
QZHTML_INLINE std::uint8_t LookupName(const detail::TWordTable<S>& T,
                                      const detail::TNameWords& W) noexcept {
  const auto& Slot = T.Slot[detail::WordSlot<S>(W)];
  const unsigned Miss = ((Slot.Words.W0 ^ W.W0) | (Slot.Words.W1 ^ W.W1)) != 0;
  const unsigned Value = Slot.Value;
  // Another name in the slot: the probe goes on. Tested as one word, not as two branches.
  if ((Value & (0u - Miss)) != 0) [[unlikely]]
    return detail::LookupWords(T, W);
  return static_cast<std::uint8_t>(Value & (Miss - 1u));
}

// Ends of a tag name and of an attribute name (0 ends every run).
using TTagNameStops = scan::TBlanksAnd<'/', '>'>;
using TAttribNameStops = scan::TBlanksAnd<'/', '>', '='>;
// Stops of a quoted value, with and without references to decode: either quote, and CR, to
// be read as LF.
template <bool References>
using TQuotedStops = std::conditional_t<References, scan::TBytes<'"', '\'', '&', '\r'>,
                                        scan::TBytes<'"', '\'', '\r'>>;
template <bool References>
using TUnquotedStops = std::conditional_t<References, scan::TBytes<9, 10, 12, 13, ' ', '>', '&'>,
                                          scan::TBytes<9, 10, 12, 13, ' ', '>'>>;

// A reference in a value that the block may end inside, read on a cursor of its own and out
// of line: the tag reader's cursor lives in registers only as long as its address is never
// taken, and a store of a byte of text through it would reload every field.
template <bool Blocks>
[[gnu::noinline]] void ReadValueReference(TAbstractHtmlParser& Parser) {
  detail::TCursor<Blocks> C(Parser);
  C.ContinueText();
  detail::ReadReference(C, true);
  C.SaveText();
  C.Save();
}

// A value from the look-ahead on, stored, up to the byte that ends it, which stays the
// look-ahead: for a quoted value (Quoted), up to its Quote, the look-ahead being the byte
// after the opening one. Both quotes stop the scan, so that one loop reads either kind
// without a branch on which it is; the other one is stored and the scan goes on. The
// tokenizer sees CR LF and a lone CR as LF, so each is stored as LF (a CR from a reference
// such as "&#13;" stays); only a quoted value can hold a CR, as it ends an unquoted one.
template <bool References, bool Quoted, bool Blocks>
QZHTML_INLINE void ReadValue(detail::TCursor<Blocks>& C, TAbstractHtmlParser& Parser,
                             std::uint8_t Quote) {
  for (;;) {
    if constexpr (Quoted) {
      C.template Run<true, TQuotedStops<References>>();
      if (C.Ch == Quote || C.Ch == 0)
        return;
      if (C.Ch == '\r') {
        C.Put('\n');
        C.Step();
        if (C.Ch == '\n')
          C.Step();
        continue;
      }
      if (!References || C.Ch != '&') {
        C.Put(C.Ch); // the other quote
        C.Step();
        continue;
      }
    } else {
      C.template Run<true, TUnquotedStops<References>>();
      if (!References || C.Ch != '&')
        return;
    }
    std::uint8_t Decoded;
    if (detail::ReadReferenceAhead(C, true, Decoded))
      continue;
    C.Save();
    C.SaveText();
    ReadValueReference<Blocks>(Parser);
    C.Load();
    C.ContinueText();
  }
}

// The tag from the byte after "<" or "</" on: its name, then its attributes up to the '>'.
// Returns false when the input ends first.
template <bool References, bool Blocks>
QZHTML_INLINE bool ReadTagBodyOn(detail::TCursor<Blocks>& C, TAbstractHtmlParser& Parser,
                                 THtmlTag& Tag, int& Id, bool End) {
  C.BeginText();
  const detail::TNameWords TagWords = C.template RunLower<TTagNameStops>();
  const auto NameLength = static_cast<std::size_t>(C.Length());
  Id = LookupName(detail::TagWords, TagWords);
  if (Id == 0)
    Tag.SetTagName(C.Text(), End);
  for (;;) {
    // Before an attribute name, or after a value: blanks and '/' that no '>' follows are
    // passed over.
    while (IsHtml5Blank(C.Ch))
      C.Step();
    if (C.Ch == 0)
      return false;
    if (C.Ch == '>') {
      C.Step();
      break;
    }
    if (C.Ch == '/') {
      C.Step();
      if (C.Ch == '>') {
        C.Step();
        if (Id == 0)
          Tag.SetTagName({C.Text().data(), NameLength}, End, true);
        else
          Tag.SetTagName({}, End, true);
        break;
      }
      continue;
    }
    // An attribute: its name (a first '=' belongs to it), then blanks, then '=' and a value.
    const std::int32_t NameStart = C.Length();
    // No table name holds '=': the words of the rest of such a name are not looked up.
    const bool Equals = C.Ch == '=';
    if (Equals) {
      C.Put('=');
      C.Step();
    }
    const detail::TNameWords NameWords = C.template RunLower<TAttribNameStops>();
    const std::int32_t NameEnd = C.Length();
    while (IsHtml5Blank(C.Ch))
      C.Step();
    // A quoted value that the block holds whole, closing quote and the byte after it too,
    // and that has nothing to rewrite (no reference, no CR, not the other quote) is taken
    // where it stands; any other value is stored after the name.
    const char* InPlace = nullptr;
    std::size_t InPlaceLength = 0;
    if (C.Ch == '=') {
      C.Step();
      while (IsHtml5Blank(C.Ch))
        C.Step();
      if (C.Ch == '"' || C.Ch == '\'') {
        const std::uint8_t Quote = C.Ch;
        bool Opened = false;
        if constexpr (Blocks) {
          const std::uint8_t* const First = C.AheadData();
          const std::uint8_t* const Last = First + C.Ahead();
          const std::uint8_t* const Stop = scan::FindInline<TQuotedStops<References>>(First, Last);
          const auto Length = static_cast<std::size_t>(Stop - First);
          if (Last - Stop >= 2 && *Stop == Quote) {
            InPlace = reinterpret_cast<const char*>(First);
            InPlaceLength = Length;
            C.SkipAhead(Length + 1);
          } else if (Stop != Last) {
            // The bytes before the stop are stored, and the value reader goes on from it.
            C.PutBytes(First, Length);
            C.SkipAhead(Length);
            Opened = true;
          }
        }
        if (InPlace == nullptr) {
          if (!Opened)
            C.Step();
          ReadValue<References, true>(C, Parser, Quote);
          if (C.Ch == 0)
            return false;
          C.Step();
        }
      } else {
        ReadValue<References, false>(C, Parser, 0);
      }
    }
    const char* const Text = C.TextData();
    const std::string_view Value =
        InPlace != nullptr
            ? std::string_view(InPlace, InPlaceLength)
            : std::string_view(Text + NameEnd, static_cast<std::size_t>(C.Length() - NameEnd));
    // Looked up once the value is read: the branches of the lookup then go their way without
    // taking the scan of the value with them when they were guessed wrong.
    const std::uint8_t AttribId = Equals ? 0 : LookupName(detail::AttribWords, NameWords);
    if (AttribId != 0)
      Tag.AddAttrib(AttribId, Value);
    else
      Tag.AddAttrib({Text + NameStart, static_cast<std::size_t>(NameEnd - NameStart)}, Value);
    C.Cut(NameStart);
  }
  C.Cut(static_cast<std::int32_t>(NameLength));
  return true;
}

} // namespace

namespace detail {

template <bool References, bool Blocks>
THtml5Found ReadHtml5TagOn(TAbstractHtmlParser& Parser, THtmlTag& Tag, std::int32_t& PreLevel) {
  Tag.Clear();
  TCursor<Blocks> C(Parser);
  bool Whole = false;
  int Id = 0;
  bool End = false;
  if (C.Ch == '/') {
    End = true;
    C.Step();
    if (C.Ch == '>') {
      C.Step();
    } else if (!IsAsciiAlpha(C.Ch)) {
      // A bogus comment, up to the next '>'; "</" at the end of the input is text, but it
      // would be text of nothing but "</": dropped like the rest.
      C.template Run<false, scan::TToGt>();
      C.Advance();
    } else {
      Whole = true;
    }
  } else if (!IsAsciiAlpha(C.Ch)) {
    C.Save();
    return THtml5Found::Text;
  } else {
    Whole = true;
  }
  if (Whole) {
    Whole = ReadTagBodyOn<References>(C, Parser, Tag, Id, End);
    C.SaveText();
  }
  C.Save();
  if (!Whole)
    return THtml5Found::Nothing;
  Tag.TagID = static_cast<std::int8_t>(End ? -Id : Id);
  return StepPreLevel(PreLevel, Id, End ? -1 : 1) ? THtml5Found::PreTag : THtml5Found::Tag;
}

template THtml5Found ReadHtml5TagOn<false, false>(TAbstractHtmlParser&, THtmlTag&, std::int32_t&);
template THtml5Found ReadHtml5TagOn<true, false>(TAbstractHtmlParser&, THtmlTag&, std::int32_t&);
template THtml5Found ReadHtml5TagOn<false, true>(TAbstractHtmlParser&, THtmlTag&, std::int32_t&);
template THtml5Found ReadHtml5TagOn<true, true>(TAbstractHtmlParser&, THtmlTag&, std::int32_t&);

} // namespace detail

TAbstractHtmlParser::TTagReading TAbstractHtmlParser::ReadHtml5Tag() {
  using detail::ReadHtml5TagOn;
  using detail::THtml5Found;
  THtml5Found Found;
  if (detail::TCursor<false>::ReadsChars(*this))
    Found = FValueReferences ? ReadHtml5TagOn<true, false>(*this, FHtmlTag, FPreLevel)
                             : ReadHtml5TagOn<false, false>(*this, FHtmlTag, FPreLevel);
  else
    Found = FValueReferences ? ReadHtml5TagOn<true, true>(*this, FHtmlTag, FPreLevel)
                             : ReadHtml5TagOn<false, true>(*this, FHtmlTag, FPreLevel);
  switch (Found) {
  case THtml5Found::Text:
    return TTagReading::Text;
  case THtml5Found::Nothing:
    return TTagReading::Nothing;
  case THtml5Found::PreTag:
    UpdateTextHandler();
    [[fallthrough]];
  case THtml5Found::Tag:
    break;
  }
  FElementKind = ekTag;
  return TTagReading::Tag;
}

} // namespace qzhtml
