// qzHtml5TagReader.h: the HTML5 reading of a tag, for the element loop to call without the
// parser's own ReadHtml5Tag() in between.
#pragma once

#include <cstdint>

#include <qzhtml/qzAbstractHtmlParser.h>

namespace qzhtml::detail {

// What ReadHtml5TagOn() found after a '<'.
enum class THtml5Found : std::uint8_t {
  Tag,    // a whole tag, in the tag record, its number signed
  PreTag, // the same, a PRE tag that moved the PRE depth: the text slot is to be picked again
  Text,   // not a tag: the '<' starts text
  Nothing // consumed, yielding nothing
};

// ReadHtml5Tag()'s reading on the path Blocks, with or without References decoded in
// values, out of line on a cursor of its own: it clears and fills Tag, and keeps PreLevel.
// The caller sets the element kind and picks the text slot again for a PreTag.
template <bool References, bool Blocks>
[[gnu::noinline]] THtml5Found ReadHtml5TagOn(TAbstractHtmlParser& Parser, THtmlTag& Tag,
                                             std::int32_t& PreLevel);

extern template THtml5Found ReadHtml5TagOn<true, true>(TAbstractHtmlParser&, THtmlTag&,
                                                       std::int32_t&);
extern template THtml5Found ReadHtml5TagOn<false, true>(TAbstractHtmlParser&, THtmlTag&,
                                                        std::int32_t&);

} // namespace qzhtml::detail
