// qzHtml5TagReader.cpp: the HTML5 reading of tags, which reads every tag whole, since a
// quoted '>' does not end it.
#include <array>
#include <cstring>

#include <qzhtml/qzAbstractHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>

#include "qzCursor.h"
#include "qzNameTables.h"
#include "qzReferenceReader.h"

namespace qzhtml {

using detail::WithCursor;

// ---- The HTML5 reading: tags as pages are written today, by the states of the HTML5
// tokenizer (tag open, end tag open, tag name, the attribute name and value states,
// self-closing start tag). No zero byte reaches these states as a byte of the page: on
// blocks and buffers the input hands each one over as U+FFFD already, which is what the
// tokenizer makes of U+0000 in names and values, and on the character path it ends the
// input.

namespace {

enum : std::uint8_t {
  hcBlank = 1,     // tab, LF, FF, CR, space: CR counts since the tokenizer sees it as LF
  hcTagStop = 2,   // ends a tag name: 0, a blank, '/', '>'
  hcAttrStop = 4,  // ends an attribute name: those and '='
  hcValueStop = 8, // ends an unquoted value: 0, a blank, '>', '&'
  hcAlpha = 16,    // ASCII letters
  hcAlnum = 32,    // ASCII letters and digits
};

constexpr std::array<std::uint8_t, 256> Html5Classes = [] {
  std::array<std::uint8_t, 256> T{};
  for (const unsigned Ch : {9u, 10u, 12u, 13u, 32u})
    T[Ch] |= hcBlank | hcTagStop | hcAttrStop | hcValueStop;
  for (const unsigned Ch : {0u, unsigned{'/'}, unsigned{'>'}})
    T[Ch] |= hcTagStop | hcAttrStop;
  T['='] |= hcAttrStop;
  for (const unsigned Ch : {0u, unsigned{'>'}, unsigned{'&'}})
    T[Ch] |= hcValueStop;
  for (unsigned Ch = 'A'; Ch <= 'Z'; ++Ch) {
    T[Ch] |= hcAlpha | hcAlnum;
    T[Ch + 32] |= hcAlpha | hcAlnum;
  }
  for (unsigned Ch = '0'; Ch <= '9'; ++Ch)
    T[Ch] |= hcAlnum;
  return T;
}();
static_assert(Html5Classes[11] == 0 && Html5Classes['/'] == (hcTagStop | hcAttrStop) &&
              Html5Classes[' '] == (hcBlank | hcTagStop | hcAttrStop | hcValueStop) &&
              Html5Classes[0] == (hcTagStop | hcAttrStop | hcValueStop) &&
              Html5Classes['z'] == (hcAlpha | hcAlnum) && Html5Classes['5'] == hcAlnum);

constexpr bool IsHtml5(std::uint8_t Ch, std::uint8_t Class) noexcept {
  return (Html5Classes[Ch] & Class) != 0;
}
constexpr std::uint8_t Lower(std::uint8_t Ch) noexcept {
  return Ch >= 'A' && Ch <= 'Z' ? static_cast<std::uint8_t>(Ch + 32) : Ch;
}

// Stops of a quoted value, with and without references to decode.
template <std::uint8_t Quote, bool References>
using TQuotedStops = std::conditional_t<References, scan::TBytes<Quote, '&'>, scan::TBytes<Quote>>;
template <bool References>
using TUnquotedStops = std::conditional_t<References, scan::TBytes<9, 10, 12, 13, ' ', '>', '&'>,
                                          scan::TBytes<9, 10, 12, 13, ' ', '>'>>;

// A value from the look-ahead on, stored, up to the byte that ends it, which stays the
// look-ahead.
// The tokenizer sees CR LF and a lone CR as LF: the bytes of the element text from From on,
// as read from the input, rewritten so. (A CR from a reference such as "&#13;" stays: it is
// decoded after this.)
template <class TCursor>
void NormalizeLineEnds(TCursor& C, std::int32_t From) {
  char* const Text = C.TextData();
  const std::int32_t End = C.Length();
  const void* Cr = std::memchr(Text + From, '\r', static_cast<std::size_t>(End - From));
  if (Cr == nullptr)
    return;
  std::int32_t W = static_cast<std::int32_t>(static_cast<const char*>(Cr) - Text);
  for (std::int32_t R = W; R < End; ++R) {
    if (Text[R] != '\r') {
      Text[W++] = Text[R];
      continue;
    }
    Text[W++] = '\n';
    if (R + 1 < End && Text[R + 1] == '\n')
      ++R;
  }
  C.Cut(W);
}

template <bool References, std::uint8_t Quote, class TCursor>
void ReadValue(TCursor& C) {
  for (;;) {
    const std::int32_t From = C.Length();
    if constexpr (Quote != 0)
      C.template Run<true, TQuotedStops<Quote, References>>();
    else
      C.template Run<true, TUnquotedStops<References>>();
    // Only a quoted value can hold a CR: it ends an unquoted one.
    if constexpr (Quote != 0)
      NormalizeLineEnds(C, From);
    if (!References || C.Ch != '&')
      return;
    detail::ReadReference(C, true);
  }
}

// The tag from the byte after "<" or "</" on: its name, then its attributes up to the '>'.
// Returns false when the input ends first.
template <bool References, class TCursor>
bool ReadTagBody(TCursor& C, THtmlTag& Tag, int& Id, bool End) {
  C.BeginText();
  while (!IsHtml5(C.Ch, hcTagStop)) {
    C.Put(Lower(C.Ch));
    C.Step();
  }
  const auto NameLength = static_cast<std::size_t>(C.Length());
  Id = NameLength <= detail::MaxWordName
           ? detail::LookupWords(detail::TagWords,
                                 detail::LoadName(C.Text().data(), NameLength, false))
           : 0;
  if (Id == 0)
    Tag.SetTagName(C.Text(), End);
  for (;;) {
    // Before an attribute name, or after a value: blanks and '/' that no '>' follows are
    // passed over.
    while (IsHtml5(C.Ch, hcBlank))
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
    do {
      C.Put(Lower(C.Ch));
      C.Step();
    } while (!IsHtml5(C.Ch, hcAttrStop));
    const std::int32_t NameEnd = C.Length();
    while (IsHtml5(C.Ch, hcBlank))
      C.Step();
    if (C.Ch == '=') {
      C.Step();
      while (IsHtml5(C.Ch, hcBlank))
        C.Step();
      if (C.Ch == '"') {
        C.Step();
        ReadValue<References, '"'>(C);
        if (C.Ch == 0)
          return false;
        C.Step();
      } else if (C.Ch == '\'') {
        C.Step();
        ReadValue<References, '\''>(C);
        if (C.Ch == 0)
          return false;
        C.Step();
      } else {
        ReadValue<References, 0>(C);
      }
    }
    const std::string_view Text = C.Text();
    const std::string_view Name = Text.substr(static_cast<std::size_t>(NameStart),
                                              static_cast<std::size_t>(NameEnd - NameStart));
    const std::string_view Value = Text.substr(static_cast<std::size_t>(NameEnd));
    const std::uint8_t AttribId =
        Name.size() <= detail::MaxWordName
            ? detail::LookupWords(detail::AttribWords,
                                  detail::LoadName(Name.data(), Name.size(), false))
            : 0;
    if (AttribId != 0)
      Tag.AddAttrib(AttribId, Value);
    else
      Tag.AddAttrib(Name, Value);
    C.Cut(NameStart);
  }
  C.Cut(static_cast<std::int32_t>(NameLength));
  return true;
}

} // namespace

TAbstractHtmlParser::TTagReading TAbstractHtmlParser::ReadHtml5Tag() {
  FHtmlTag.Clear();
  int Id = 0;
  bool End = false;
  const TTagReading Reading = WithCursor(*this, [this, &Id, &End](auto& C) {
    if (C.Ch == '/') {
      End = true;
      C.Step();
      if (C.Ch == '>') {
        C.Step();
        return TTagReading::Nothing;
      }
      if (!IsHtml5(C.Ch, hcAlpha)) {
        // A bogus comment, up to the next '>'; "</" at the end of the input is text, but
        // it would be text of nothing but "</": dropped like the rest.
        C.template Run<false, scan::TToGt>();
        C.Advance();
        return TTagReading::Nothing;
      }
    } else if (!IsHtml5(C.Ch, hcAlpha)) {
      return TTagReading::Text;
    }
    const bool Whole = FValueReferences ? ReadTagBody<true>(C, FHtmlTag, Id, End)
                                        : ReadTagBody<false>(C, FHtmlTag, Id, End);
    C.SaveText();
    return Whole ? TTagReading::Tag : TTagReading::Nothing;
  });
  if (Reading != TTagReading::Tag)
    return Reading;
  FElementKind = ekTag;
  FHtmlTag.TagID = static_cast<std::int8_t>(End ? -Id : Id);
  if (Id == TagIdPRE) {
    FPreLevel += End ? -1 : 1;
    if (FPreLevel < 0)
      FPreLevel = 0;
    UpdateTextHandler();
  }
  return TTagReading::Tag;
}

} // namespace qzhtml
