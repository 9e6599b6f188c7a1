/*
 * Builds HTML text for the benchmarks from a size and a seed: plausible pages through TGenerator,
 * and stress inputs through StressHtml. Both append to one growing string and stop on its total
 * size, so output runs somewhat past the size asked for. Each call makes its own TRandom, and the
 * bytes depend on the order of its draws: adding, dropping or moving one draw changes everything
 * after it. The comment and script stress inputs are filled at random first and then patched in
 * place, so that nothing inside ends the construct early.
 */
#include "synthetic_html.h"

#include <array>
#include <string_view>
#include <vector>

namespace qzbench {
namespace {

// splitmix64: small, fast, and the same sequence on every platform.
class TRandom {
public:
  explicit TRandom(std::uint64_t Seed) : FState(Seed) {}
  std::uint64_t Next() {
    // The addition wraps modulo 2^64, which is defined for unsigned types, and a seed of 0 works
    // because the state moves before it is mixed.
    std::uint64_t Z = (FState += 0x9E3779B97F4A7C15ull);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    return Z ^ (Z >> 31);
  }
  // 0 .. N - 1.
  std::size_t Below(std::size_t N) { return static_cast<std::size_t>(Next() % N); }
  // True with a chance of Percent in 100.
  bool Chance(unsigned Percent) { return Below(100) < Percent; }
  template <class Array>
  std::string_view Pick(const Array& A) {
    // An empty table would make Below divide by zero, so tables passed here need at least one
    // entry.
    return A[Below(A.size())];
  }

private:
  std::uint64_t FState;
};

// Plain lower-case letters only: the words go unescaped into attribute values, URLs and comments,
// so a blank, quote, dash or '>' added here could break the markup around them.
constexpr std::array<std::string_view, 64> Words = {
    "the",       "parser",   "reads",   "one",       "byte",    "at",      "a",       "time",
    "and",       "hands",    "out",     "elements",  "in",      "order",   "of",      "document",
    "markup",    "text",     "table",   "window",    "listing", "colour",  "every",   "kind",
    "is",        "reported", "or",      "skipped",   "with",    "no",      "tree",    "buffer",
    "grows",     "by",       "quarter", "stream",    "source",  "look",    "ahead",   "never",
    "back",      "name",     "hash",    "bucket",    "entity",  "decoded", "single",  "value",
    "attribute", "record",   "for",     "section",   "chapter", "example", "release", "notes",
    "version",   "install",  "package", "reference", "manual",  "index",   "page",    "contents"};

// Well-formed references, all ending in a semicolon; the malformed ones are in EntityBits and are
// used for stress input only.
constexpr std::array<std::string_view, 14> Entities = {
    "&amp;",  "&lt;",    "&gt;",     "&quot;",  "&nbsp;",   "&copy;", "&eacute;",
    "&#169;", "&#8212;", "&#x2014;", "&mdash;", "&hellip;", "&reg;",  "&uuml;"};

constexpr std::array<std::string_view, 6> Classes = {"note", "warning", "example",
                                                     "api",  "item",    "highlight"};

constexpr std::array<std::string_view, 4> CssRules = {
    "body { margin: 0 auto; max-width: 60em; font: 14px/1.5 sans-serif; }\n",
    "div.section > h2 { border-bottom: 1px solid #ccc; padding: 0.2em 0; }\n",
    "a:hover, a:focus { color: #c33; text-decoration: underline; }\n",
    "table.grid td, table.grid th { padding: 2px 6px; border: 1px solid #ddd; }\n"};

// The lines hold '<' and even "</div>" inside a string, which must be read as script text. None
// may contain "</script", since that would end the element early.
constexpr std::array<std::string_view, 4> ScriptLines = {
    "  var items = document.getElementsByTagName('li');\n",
    "  for (var i = 0; i < items.length && i < 10; i++) { items[i].className += ' seen'; }\n",
    "  if (a < b && b > c) { log(\"<div>\" + a + \"</div>\"); }\n",
    "  window.onload = function () { init({ depth: 2, strict: true }); };\n"};

// Writes one page from top to bottom into FOut. Open leaves a start tag unfinished, so a caller
// adds its Attrib calls and then the '>' itself. Good for a single Run, which gives FOut away.
class TGenerator {
public:
  TGenerator(std::size_t MinBytes, std::uint64_t Seed) : FMin(MinBytes), FRandom(Seed) {}

  std::string Run() {
    // Room for the overshoot, for example 80000 + 10000 + 4096 = 94096 bytes for a minimum of
    // 80000; a longer page merely reallocates.
    FOut.reserve(FMin + FMin / 8 + 4096);
    FOut += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
            "\"http://www.w3.org/TR/html4/strict.dtd\">\n<html lang=\"en\">\n<head>\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<title>";
    Words_(6);
    FOut += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">\n"
            "<style type=\"text/css\">\n";
    for (int I = 0; I < 12; ++I)
      FOut += FRandom.Pick(CssRules);
    FOut += "</style>\n";
    Script();
    FOut += "</head>\n<body class=\"doc\">\n";
    // Size is tested between sections, so the last one is written whole. If the head alone reaches
    // FMin, the body stays empty. The counter hides the method of the same name, hence this->.
    for (int Section = 1; FOut.size() < FMin; ++Section)
      this->Section(Section);
    FOut += "</body>\n</html>\n";
    // FOut is a member, so a plain return would copy it.
    return std::move(FOut);
  }

private:
  // A tag name, now and then in upper case as older pages write it.
  void Open(std::string_view Name) {
    FOut += '<';
    Name_(Name);
  }
  void Close(std::string_view Name) {
    FOut += "</";
    Name_(Name);
    FOut += '>';
  }
  void Name_(std::string_view Name) {
    // Start and end tags draw separately, so "<TABLE>" may be closed by "</table>". Digits pass
    // unchanged: "h2" becomes "H2".
    if (FRandom.Chance(5)) {
      for (char Ch : Name)
        FOut += Ch >= 'a' && Ch <= 'z' ? static_cast<char>(Ch - 32) : Ch;
    } else {
      FOut += Name;
    }
  }
  // An attribute with a value quoted with ", with ' or not at all.
  void Attrib(std::string_view Name, std::string_view Value) {
    FOut += ' ';
    FOut += Name;
    FOut += '=';
    // Draws 0 to 69 give double quotes, 70 to 84 single quotes, and 85 to 99 no quotes if the
    // value allows it. With a draw of 90, "grid" is written bare but "figure of the listing" falls
    // back to single quotes because of its blanks. The value is not escaped, so it must not
    // contain the quote chosen.
    const std::size_t Quote = FRandom.Below(100);
    const bool Bare = Quote >= 85 && Value.find_first_of(" >'\"") == std::string_view::npos;
    const char Q = Quote < 70 ? '"' : '\'';
    if (!Bare)
      FOut += Q;
    FOut += Value;
    if (!Bare)
      FOut += Q;
  }
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "s" + std::to_string(N) at -O3.
  static std::string Label(char Prefix, int Number) {
    std::string L(1, Prefix);
    L += std::to_string(Number);
    return L;
  }
  void Words_(std::size_t N) {
    for (std::size_t I = 0; I < N; ++I) {
      if (I != 0)
        FOut += ' ';
      FOut += FRandom.Pick(Words);
    }
  }
  // The result goes into an attribute as it stands, so its ampersand is already written as a
  // reference. It holds no blank or quote and can therefore appear bare.
  std::string Url() {
    std::string U = FRandom.Chance(30) ? "https://example.org/" : "";
    U += FRandom.Pick(Words);
    U += '/';
    U += FRandom.Pick(Words);
    U += FRandom.Chance(50) ? ".html" : ".html#sec";
    if (FRandom.Chance(20))
      U += "?a=1&amp;b=2";
    return U;
  }
  void Script() {
    FOut += "<script type=\"text/javascript\">\n";
    for (int I = 0; I < 4; ++I)
      FOut += FRandom.Pick(ScriptLines);
    FOut += "</script>\n";
  }

  // Running text with inline elements, entities and line breaks.
  void Inline(std::size_t Count) {
    for (std::size_t I = 0; I < Count; ++I) {
      // The separator comes before the item, so the text starts with a blank, and items 12, 24 and
      // so on start a new line.
      FOut += I % 12 == 11 ? '\n' : ' ';
      // One draw picks the item: 0 to 5 a link, 6 to 8 em, strong or code, 9 a span, 10 to 13 an
      // entity. A 14 gives a line break three times in ten; everything else is a word, about 86 in
      // 100.
      const std::size_t R = FRandom.Below(100);
      if (R < 6) {
        Open("a");
        Attrib("href", Url());
        if (FRandom.Chance(40))
          Attrib("title", FRandom.Pick(Words));
        FOut += '>';
        Words_(1 + FRandom.Below(3));
        Close("a");
      } else if (R < 9) {
        const std::string_view Name = R < 7 ? "em" : R < 8 ? "strong" : "code";
        Open(Name);
        FOut += '>';
        Words_(1 + FRandom.Below(2));
        Close(Name);
      } else if (R < 10) {
        Open("span");
        Attrib("class", FRandom.Pick(Classes));
        FOut += '>';
        Words_(2);
        Close("span");
      } else if (R < 14) {
        FOut += FRandom.Pick(Entities);
      } else if (R == 14 && FRandom.Chance(30)) {
        Open("br");
        FOut += '>';
      } else {
        FOut += FRandom.Pick(Words);
      }
    }
  }

  void Paragraph() {
    Open("p");
    if (FRandom.Chance(25))
      Attrib("class", FRandom.Pick(Classes));
    FOut += '>';
    Inline(20 + FRandom.Below(60));
    // Pages often leave paragraphs open.
    if (FRandom.Chance(80))
      Close("p");
    FOut += '\n';
  }

  void List() {
    // Drawn once and kept, so that the end tag matches the start tag.
    const bool Ordered = FRandom.Chance(30);
    Open(Ordered ? "ol" : "ul");
    FOut += ">\n";
    for (std::size_t I = 0, N = 3 + FRandom.Below(6); I < N; ++I) {
      FOut += "  ";
      Open("li");
      FOut += '>';
      Inline(4 + FRandom.Below(12));
      if (FRandom.Chance(70))
        Close("li");
      FOut += '\n';
    }
    Close(Ordered ? "ol" : "ul");
    FOut += '\n';
  }

  void Table() {
    Open("table");
    Attrib("class", "grid");
    Attrib("border", "0");
    Attrib("cellpadding", "2");
    FOut += ">\n<tr>";
    // From 2 to 5, fixed for the whole table so that the heading and all rows have the same number
    // of cells.
    const std::size_t Columns = 2 + FRandom.Below(4);
    for (std::size_t C = 0; C < Columns; ++C) {
      Open("th");
      FOut += '>';
      Words_(1);
      Close("th");
    }
    FOut += "</tr>\n";
    for (std::size_t R = 0, Rows = 3 + FRandom.Below(8); R < Rows; ++R) {
      Open("tr");
      if (R % 2 == 1)
        Attrib("class", "odd");
      FOut += '>';
      for (std::size_t C = 0; C < Columns; ++C) {
        Open("td");
        if (FRandom.Chance(15))
          Attrib("align", "right");
        FOut += '>';
        Inline(1 + FRandom.Below(4));
        // Cells may stay open, which HTML allows: the next cell or the end of the row closes them.
        if (FRandom.Chance(60))
          Close("td");
      }
      Close("tr");
      FOut += '\n';
    }
    Close("table");
    FOut += '\n';
  }

  void Pre() {
    Open("pre");
    Attrib("class", "example");
    FOut += '>';
    for (std::size_t I = 0, N = 3 + FRandom.Below(8); I < N; ++I) {
      FOut += "  if (a &lt; b) {\n      ";
      Words_(3);
      FOut += "(a, &quot;b&quot;);   // keep   spacing\n  }\n";
    }
    Close("pre");
    FOut += '\n';
  }

  void Figure() {
    Open("div");
    Attrib("class", "figure");
    FOut += ">";
    Open("img");
    Attrib("src", Url());
    Attrib("alt", "figure of the listing");
    Attrib("width", "480");
    Attrib("height", "320");
    FOut += "></div>\n";
  }

  void Section(int Number) {
    if (FRandom.Chance(40)) {
      // The words hold neither dashes nor '>', so the comment ends at its own "-->".
      FOut += "<!-- section ";
      FOut += std::to_string(Number);
      FOut += ": ";
      Words_(4);
      FOut += " -->\n";
    }
    Open("div");
    Attrib("class", "section");
    Attrib("id", Label('s', Number));
    if (FRandom.Chance(20))
      Attrib("data-level", "2");
    FOut += ">\n";
    const std::string_view Heading = FRandom.Chance(70) ? "h2" : "h3";
    Open(Heading);
    FOut += ">";
    Open("a");
    Attrib("name", Label('a', Number));
    FOut += "></a>";
    Words_(3 + FRandom.Below(4));
    Close(Heading);
    FOut += '\n';
    for (std::size_t I = 0, N = 3 + FRandom.Below(6); I < N; ++I) {
      // Shares in 100: paragraphs 60, lists 15, tables 10, pre 6, figures 6, scripts 3.
      const std::size_t R = FRandom.Below(100);
      if (R < 60)
        Paragraph();
      else if (R < 75)
        List();
      else if (R < 85)
        Table();
      else if (R < 91)
        Pre();
      else if (R < 97)
        Figure();
      else
        Script();
    }
    Close("div");
    FOut += '\n';
  }

  std::size_t FMin;
  TRandom FRandom;
  std::string FOut;
};

// --- Stress inputs ---------------------------------------------------------------------

constexpr bool IsBlankByte(char Ch) {
  return Ch == ' ' || Ch == '\t' || Ch == '\n' || Ch == '\r';
}

// Words and line breaks between picks from Bits until Out reaches MinBytes; Percent of the
// picks come from Bits, the rest are words.
template <class Array>
void Fill(std::string& Out, std::size_t MinBytes, TRandom& Random, const Array& Bits,
          unsigned Percent) {
  // MinBytes is the target for the whole of Out, not for what is added here; if Out is already
  // that long, nothing is appended. N starts at 1, so the newline follows every 16th pick.
  for (std::size_t N = 1; Out.size() < MinBytes; ++N) {
    Out += Random.Chance(Percent) ? Random.Pick(Bits) : Random.Pick(Words);
    Out += N % 16 == 0 ? '\n' : ' ';
  }
}

// Dashes, '>' and would-be closes. The closing ones are defused afterwards, which keeps
// the generator simple and the guarantee in one place.
constexpr std::array<std::string_view, 20> CommentBits = {
    "-",   "--", "---", "- -", ">",   ">>",   "->",  "-- >",  "--!>", "<!--",
    "<!-", "=>", "<->", "- >", "-x-", "-- -", "-->", "---->", "-\n>", "--\t-"};

// A '>' ends a comment here when a dash run comes right before it, or a run of two or more
// dashes and then blanks; elsewhere also "--!>". Each such '>' becomes '}'.
void DefuseCommentEnds(std::string& Out, std::size_t From) {
  // Runs after Fill because a close can also form across picks: "--", a separator and ">" make
  // one. Swapping one byte for another keeps the length, and From keeps the search from looking
  // back into the opener.
  for (std::size_t I = From; I < Out.size(); ++I) {
    if (Out[I] != '>')
      continue;
    std::size_t K = I;
    while (K > From && IsBlankByte(Out[K - 1]))
      --K;
    const bool Dash = K > From && Out[K - 1] == '-';
    // "->" closes with a single dash since nothing stands between, and "-- >" closes with two, but
    // " - >" has one dash and a blank and stays as it is. The K - 1 > From test keeps Out[K - 2]
    // within range.
    const bool Closes = (Dash && (K == I || (K - 1 > From && Out[K - 2] == '-'))) ||
                        (I >= From + 3 && Out.compare(I - 3, 3, "--!") == 0);
    if (Closes)
      Out[I] = '}';
  }
}

// Each entry stops short of a whole "</script" or breaks it up, and the separator Fill adds keeps
// two picks from joining into one.
constexpr std::array<std::string_view, 22> ScriptBits = {
    "<",           "<<",     "a < b", "i<n;",       "</scrip ",         "</scrip>",   "</ script>",
    "<\\/script>", "</scr<", "</s",   "<script>",   "</SCRIP\n",        "</div>",     "x <= y",
    "<!--",        "-->",    "</",    "< /script>", "'</scr' + 'ipt>'", "if (a<b) {", "</scri",
    "<</"};

// Any "</script" in any case would end the body: its '/' becomes '\\'.
void DefuseScriptEnds(std::string& Out, std::size_t From) {
  constexpr std::string_view End = "</script";
  for (std::size_t I = From; I + End.size() <= Out.size(); ++I) {
    std::size_t M = 0;
    // Setting bit 0x20 folds letters to lower case, 'S' (0x53) to 's' (0x73). The first two bytes
    // are compared exactly, because the bit would also turn other bytes into '<' or '/'.
    while (M < End.size() && (Out[I + M] | (M >= 2 ? 0x20 : 0)) == End[M])
      ++M;
    if (M == End.size())
      Out[I + 1] = '\\';
  }
}

// Good references mixed with unknown names, missing semicolons, missing digits, lone ampersands
// and a number too large for 32 bits.
constexpr std::array<std::string_view, 36> EntityBits = {
    "&amp;",     "&lt;",          "&gt;",           "&quot;",   "&nbsp;", "&eacute;", "&Eacute;",
    "&copy;",    "&hellip;",      "&mdash;",        "&frac12;", "&sup3;", "&euro;",   "&Aacute;",
    "&zzz;",     "&notanentity;", "&foo",           "&#65;",    "&#x41;", "&#X41;",   "&#8212;",
    "&#x1F600;", "&#128;",        "&#99999999999;", "&#;",      "&#x;",   "&",        "& ",
    "&&",        "AT&T",          "&amp",           "&lt",      "&;",     "&#65",     "&eacute",
    "&#xZZ;"};

// All of these need an end tag; a void element such as br would not fit the closing loop in
// StressHtml.
constexpr std::array<std::string_view, 18> NestTags = {
    "div",    "span",       "section", "article", "aside", "nav", "header", "footer", "main",
    "figure", "blockquote", "label",   "abbr",    "bdi",   "kbd", "samp",   "var",    "cite"};

// Picks are independent, so one tag can carry the same attribute name more than once.
constexpr std::array<std::string_view, 20> NestAttribs = {
    "id",      "class",    "style",  "title",      "href",     "lang",       "dir",
    "role",    "tabindex", "hidden", "data-index", "data-x-y", "aria-label", "aria-hidden",
    "onclick", "width",    "height", "name",       "value",    "alt"};

// One value holds single quotes and none holds a double quote; NestedTag relies on that when it
// chooses the quotes.
constexpr std::array<std::string_view, 10> NestValues = {"main",
                                                         "a b c",
                                                         "color: red; margin: 0 auto",
                                                         "x &amp; y",
                                                         "a>b",
                                                         "42",
                                                         "if (a < b) go(1, 'x')",
                                                         "&eacute;t&eacute;",
                                                         "",
                                                         "https://example.org/?q=1&amp;r=2"};

void NestedTag(std::string& Out, TRandom& Random, std::string_view Name) {
  Out += '<';
  Out += Name;
  // From 4 to 16 attributes.
  for (std::size_t A = 0, N = 4 + Random.Below(13); A < N; ++A) {
    Out += Random.Chance(10) ? "\n  " : " ";
    Out += Random.Pick(NestAttribs);
    const std::size_t Form = Random.Below(100);
    if (Form < 10)
      continue; // no value
    const std::string_view Value = Random.Pick(NestValues);
    Out += '=';
    // An empty value must be quoted: after a bare '=', HTML skips blanks and would take the next
    // attribute as the value.
    const bool Bare =
        Form >= 85 && !Value.empty() && Value.find_first_of(" >'\"&=<") == std::string_view::npos;
    if (Bare) {
      Out += Value;
      continue;
    }
    // Form 90 writes "42" bare, but "a>b" in single quotes. Form 75 would use single quotes too,
    // except that a value containing one gets double quotes.
    const char Quote = Form < 70 || Value.find('\'') != std::string_view::npos ? '"' : '\'';
    Out += Quote;
    Out += Value;
    Out += Quote;
  }
  Out += '>';
}

} // namespace

std::string SyntheticHtml(std::size_t MinBytes, std::uint64_t Seed) {
  return TGenerator(MinBytes, Seed).Run();
}

std::string StressHtml(TStressKind Kind, std::size_t MinBytes, std::uint64_t Seed) {
  TRandom Random(Seed);
  std::string Out;
  // The extra 1 MiB is for the overshoot, which is largest for deep nesting, where a nest once
  // begun is finished.
  Out.reserve(MinBytes + (1u << 20));
  Out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>stress</title>\n";
  switch (Kind) {
  case TStressKind::OpenComment: {
    Out += "</head><body>\n<p>Before the comment.</p>\n<!-- x ";
    // Taken after the opener, so that its dashes are not counted as part of a close.
    const std::size_t From = Out.size();
    Fill(Out, MinBytes, Random, CommentBits, 60);
    DefuseCommentEnds(Out, From);
    // No end is written: the input stops inside the comment.
    break;
  }
  case TStressKind::ScriptNearMisses: {
    Out += "<script type=\"text/javascript\">\n";
    const std::size_t From = Out.size();
    Fill(Out, MinBytes, Random, ScriptBits, 50);
    // Must come before the real end tag is appended, or that would be turned into "<\script>" as
    // well.
    DefuseScriptEnds(Out, From);
    Out += "\n</script>\n</head><body><p>After the script.</p></body></html>\n";
    break;
  }
  case TStressKind::Entities:
    Out += "</head><body>\n";
    while (Out.size() < MinBytes) {
      Out += "<p>";
      if (Random.Chance(20)) {
        Out += "<a href=\"page.html?a=1&amp;b=2&c=3&eacute;&#65;\" title=\"&lt;&zzz;&\">";
        Out += Random.Pick(EntityBits);
        Out += "</a> ";
      }
      // Fill takes a total size, so the 200 to 999 bytes for this paragraph are added to the
      // present length.
      const std::size_t End = Out.size() + 200 + Random.Below(800);
      Fill(Out, End, Random, EntityBits, 50);
      Out += "</p>\n";
    }
    Out += "</body></html>\n";
    break;
  case TStressKind::DeepNesting: {
    Out += "</head><body>\n";
    // The elements now open, innermost last. The views point into NestTags, which outlives them.
    std::vector<std::string_view> Open;
    while (Out.size() < MinBytes) {
      // Each nest is 300 to 2999 elements deep. Size is tested between nests only, so the input
      // never ends with elements left open.
      for (std::size_t D = 0, Depth = 300 + Random.Below(2700); D < Depth; ++D) {
        Open.push_back(Random.Pick(NestTags));
        NestedTag(Out, Random, Open.back());
        if (Random.Chance(20))
          Out += Random.Pick(Words);
        if (Random.Chance(10))
          Out += '\n';
      }
      // Closes from the innermost outwards and leaves the stack empty for the next nest.
      for (; !Open.empty(); Open.pop_back()) {
        Out += "</";
        Out += Open.back();
        Out += '>';
        if (Random.Chance(10))
          Out += Random.Pick(Words);
      }
      Out += '\n';
    }
    Out += "</body></html>\n";
    break;
  }
  }
  return Out;
}

} // namespace qzbench
