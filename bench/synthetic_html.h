// synthetic_html.h: a deterministic HTML document of a chosen size, for benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qzbench {

// A page of about MinBytes bytes (a little more: it ends the element it is in): a head with
// meta, link, style and script; a body of sections with headings, paragraphs, lists, tables,
// links and images, attributes quoted three ways, text with named and numeric entities,
// comments, inline scripts, a PRE block now and then. The same Seed always gives the same
// bytes. Plain ASCII apart from entities; never a byte 0.
std::string SyntheticHtml(std::size_t MinBytes, std::uint64_t Seed = 1);

// Inputs that push one reader to its worst case, each about MinBytes bytes, plain ASCII,
// never a byte 0, the same bytes for the same Seed:
enum class TStressKind {
  // A comment opened near the start and never closed: dashes, '>' and near-closes, but
  // never a '>' that would end it ("->", "-- >", "--!>").
  OpenComment,
  // One script whose body is full of '<' and near-misses of its end tag ("</scrip ",
  // "</ script", "<\/script", "</scr<"), closed only at the very end.
  ScriptNearMisses,
  // Paragraphs of text dense in entities: known, unknown, numeric, broken, bare '&'.
  Entities,
  // Tags nested hundreds to thousands deep, each with many attributes, then closed.
  DeepNesting,
};

std::string StressHtml(TStressKind Kind, std::size_t MinBytes, std::uint64_t Seed = 1);

} // namespace qzbench
