/*
 * Finds the URLs inside attribute values and style text, and joins relative ones to a base.
 * UrlKindOfName turns an attribute name into a kind; the link collector switches on it to take the
 * value whole or pass it to SrcsetUrls, CssUrls or RefreshUrl. Those return views into the text
 * they are given, with no copy, so that text must outlive them. ResolveUrl is a separate, later
 * step: it splits base and reference into parts, merges the paths and appends the result to a
 * string. No state is kept between calls.
 */
#include "Links.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qzpy {

namespace {

bool IsAsciiSpace(char C) noexcept {
  return C == ' ' || C == '\t' || C == '\n' || C == '\f' || C == '\r';
}

// Folds ASCII letters only, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
// unchanged.
char Lower(char C) noexcept {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
}

// Strips control characters as well as spaces, a wider set than IsAsciiSpace. The cast matters:
// where char is signed, bytes from 0x80 up would be negative, compare below ' ' and be trimmed
// off.
std::string_view Trim(std::string_view S) noexcept {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ')
    S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ')
    S.remove_suffix(1);
  return S;
}

bool StartsWithIgnoringCase(std::string_view S, std::string_view Lower) noexcept {
  return S.size() >= Lower.size() && EqualsIgnoringCase(S.substr(0, Lower.size()), Lower);
}

// A URL's parts; a part's presence is told apart from its being empty.
struct TUrlParts {
  // Views into the string given to Split, without the delimiters: for "//h/p?q" Authority is "h",
  // Path "/p" and Query "q".
  std::string_view Scheme, Authority, Path, Query, Fragment;
  bool HasScheme = false, HasAuthority = false, HasQuery = false, HasFragment = false;
};

// The order of the cuts matters. The fragment goes first, since it may contain "?", and the query
// next, since it may contain ":" or "/"; only then are scheme and authority looked for.
TUrlParts Split(std::string_view Url) noexcept {
  TUrlParts P;
  if (const std::size_t Hash = Url.find('#'); Hash != std::string_view::npos) {
    P.Fragment = Url.substr(Hash + 1);
    P.HasFragment = true;
    Url = Url.substr(0, Hash);
  }
  if (const std::size_t Mark = Url.find('?'); Mark != std::string_view::npos) {
    P.Query = Url.substr(Mark + 1);
    P.HasQuery = true;
    Url = Url.substr(0, Mark);
  }
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":" before any "/".
  std::size_t I = 0;
  if (!Url.empty() && ((Url[0] | 0x20) >= 'a' && (Url[0] | 0x20) <= 'z')) {
    while (I < Url.size() && (std::isalnum(static_cast<unsigned char>(Url[I])) || Url[I] == '+' ||
                              Url[I] == '-' || Url[I] == '.'))
      ++I;
    // Without the ":" nothing is cut: in "a/b:c" the scan stops at "/", and the whole string stays
    // a path.
    if (I < Url.size() && Url[I] == ':') {
      P.Scheme = Url.substr(0, I);
      P.HasScheme = true;
      Url = Url.substr(I + 1);
    }
  }
  if (Url.substr(0, 2) == "//") {
    const std::size_t End = Url.find('/', 2);
    P.Authority = Url.substr(2, End == std::string_view::npos ? End : End - 2);
    P.HasAuthority = true;
    Url = End == std::string_view::npos ? std::string_view() : Url.substr(End);
  }
  P.Path = Url;
  return P;
}

// Removes "." and ".." segments from a path, as reference resolution does.
std::string RemoveDotSegments(std::string_view In) {
  // In holds what is left to read and Out what is settled. "/a/../c" moves "/a" to Out, then
  // "/../c" becomes "/c" and takes "/a" back, which leaves "/c".
  std::string Out;
  while (!In.empty()) {
    if (In.substr(0, 3) == "../") {
      In.remove_prefix(3);
    } else if (In.substr(0, 2) == "./") {
      In.remove_prefix(2);
    } else if (In.substr(0, 3) == "/./") {
      In.remove_prefix(2);
    } else if (In == "/.") {
      In = "/";
    } else if (In.substr(0, 4) == "/../" || In == "/..") {
      In = In.size() == 3 ? std::string_view("/") : In.substr(3);
      const std::size_t Slash = Out.rfind('/');
      // With no segment left to drop, Out just becomes empty, so ".." cannot climb above the root:
      // "/../a" gives "/a".
      Out.erase(Slash == std::string::npos ? 0 : Slash);
      if (In.empty()) // "/.." at the end leaves "/"
        In = "/";
    } else if (In == "." || In == "..") {
      In = {};
    } else {
      // A segment is moved together with its leading slash. Searching from 1 skips that slash;
      // from 0 it would be found at once, the length would be 0 and the loop would not advance.
      const std::size_t Next = In.find('/', In[0] == '/' ? 1 : 0);
      const std::size_t Length = Next == std::string_view::npos ? In.size() : Next;
      Out.append(In.substr(0, Length));
      In.remove_prefix(Length);
    }
  }
  return Out;
}

} // namespace

// Only Value is folded, so a capital letter in LowerCase can never match.
bool EqualsIgnoringCase(std::string_view Value, std::string_view LowerCase) noexcept {
  if (Value.size() != LowerCase.size())
    return false;
  for (std::size_t I = 0; I < Value.size(); ++I)
    if (Lower(Value[I]) != LowerCase[I])
      return false;
  return true;
}

// The comparison is exact, so Name must already be in lower case.
TUrlKind UrlKindOfName(std::string_view Name) noexcept {
  // Binary search needs these rows sorted by name. A new name shorter than 3 or longer than 10
  // characters also needs the length check below widened.
  static constexpr std::array<std::pair<std::string_view, TUrlKind>, 21> Kinds = {{
      {"action", TUrlKind::Url},      {"archive", TUrlKind::Archive}, {"background", TUrlKind::Url},
      {"cite", TUrlKind::Url},        {"classid", TUrlKind::Url},     {"codebase", TUrlKind::Url},
      {"content", TUrlKind::Content}, {"data", TUrlKind::Data},       {"dynsrc", TUrlKind::Url},
      {"formaction", TUrlKind::Url},  {"href", TUrlKind::Url},        {"longdesc", TUrlKind::Url},
      {"lowsrc", TUrlKind::Url},      {"poster", TUrlKind::Url},      {"profile", TUrlKind::Url},
      {"src", TUrlKind::Url},         {"srcset", TUrlKind::Srcset},   {"style", TUrlKind::Style},
      {"usemap", TUrlKind::Url},      {"value", TUrlKind::Value},     {"xlink:href", TUrlKind::Url},
  }};
  // Unknown names (data-*, aria-*) are mostly longer than any here.
  if (Name.size() < 3 || Name.size() > 10)
    return TUrlKind::None;
  const auto It =
      std::lower_bound(Kinds.begin(), Kinds.end(), Name,
                       [](const auto& Row, std::string_view N) { return Row.first < N; });
  return It != Kinds.end() && It->first == Name ? It->second : TUrlKind::None;
}

// Appends to Urls without clearing it. "a.png 1x, b.png 2x" adds "a.png" and "b.png".
void SrcsetUrls(std::string_view Value, std::vector<std::string_view>& Urls) {
  std::size_t I = 0;
  const std::size_t N = Value.size();
  for (;;) {
    while (I < N && (IsAsciiSpace(Value[I]) || Value[I] == ','))
      ++I;
    if (I >= N)
      return;
    const std::size_t Start = I;
    while (I < N && !IsAsciiSpace(Value[I]))
      ++I;
    std::string_view Url = Value.substr(Start, I - Start);
    // A comma inside a URL belongs to it, but one at its end closes the candidate, which then has
    // no descriptors to skip. The URL did not start with a comma, so something is left after the
    // trimming.
    if (Url.back() == ',') {
      while (!Url.empty() && Url.back() == ',')
        Url.remove_suffix(1);
    } else {
      // The descriptors run to a comma outside parentheses.
      bool InParens = false;
      for (; I < N; ++I) {
        const char C = Value[I];
        if (InParens) {
          InParens = C != ')';
        } else if (C == '(') {
          InParens = true;
        } else if (C == ',') {
          ++I;
          break;
        }
      }
    }
    Urls.push_back(Url);
  }
}

namespace {

// CSS names a URL only with "url(" or "@import", which most style text lacks: looking for the
// two (memchr on '(' and '@') costs less than reading the text byte by byte.
bool MayNameUrl(std::string_view Css) noexcept {
  // A hit only lets the full scan run, and may lie in a comment or string. A miss ends the search,
  // so any new form that CssUrls learns to read must be looked for here too.
  for (std::size_t At = Css.find('('); At != std::string_view::npos; At = Css.find('(', At + 1))
    if (At >= 3 && EqualsIgnoringCase(Css.substr(At - 3, 3), "url"))
      return true;
  for (std::size_t At = Css.find('@'); At != std::string_view::npos; At = Css.find('@', At + 1))
    if (StartsWithIgnoringCase(Css.substr(At + 1), "import"))
      return true;
  return false;
}

} // namespace

// Appends to Urls without clearing it. Backslash escapes are skipped over but not decoded, so they
// remain in the views.
void CssUrls(std::string_view Css, std::vector<std::string_view>& Urls) {
  if (!MayNameUrl(Css))
    return;
  std::size_t I = 0;
  const std::size_t N = Css.size();
  const auto SkipSpace = [&] {
    while (I < N && IsAsciiSpace(Css[I]))
      ++I;
  };
  // A quoted string at I, without its quotes; I past its end.
  const auto Quoted = [&]() -> std::string_view {
    const char Quote = Css[I++];
    const std::size_t Start = I;
    while (I < N && Css[I] != Quote && Css[I] != '\n')
      I += Css[I] == '\\' ? 2u : 1u;
    // A backslash as the last character makes the step of two overshoot the end.
    I = std::min(I, N);
    const std::string_view S = Css.substr(Start, I - Start);
    if (I < N)
      ++I;
    return S;
  };
  while (I < N) {
    const char C = Css[I];
    if (C == '/' && I + 1 < N && Css[I + 1] == '*') {
      // An unclosed comment swallows the rest of the text.
      const std::size_t End = Css.find("*/", I + 2);
      I = End == std::string_view::npos ? N : End + 2;
    } else if (C == '"' || C == '\'') {
      Quoted(); // a string is no url(): "url(x)" in content: is text
    } else if ((C == 'u' || C == 'U') && StartsWithIgnoringCase(Css.substr(I), "url(") &&
               (I == 0 || !(std::isalnum(static_cast<unsigned char>(Css[I - 1])) ||
                            Css[I - 1] == '-' || Css[I - 1] == '_'))) {
      // The character before was checked so that a longer name ending in "url", as in "myurl(",
      // does not count.
      I += 4;
      SkipSpace();
      if (I < N && (Css[I] == '"' || Css[I] == '\'')) {
        Urls.push_back(Quoted());
      } else {
        const std::size_t Start = I;
        while (I < N && Css[I] != ')')
          ++I;
        // An empty "url()" still adds an entry, an empty view.
        Urls.push_back(Trim(Css.substr(Start, I - Start)));
      }
      while (I < N && Css[I] != ')')
        ++I;
    } else if (C == '@' && StartsWithIgnoringCase(Css.substr(I), "@import")) {
      // Only the quoted form is taken here. For "@import url(x)" the main loop goes on at "url("
      // and the branch above adds it, once.
      I += 7;
      SkipSpace();
      if (I < N && (Css[I] == '"' || Css[I] == '\''))
        Urls.push_back(Quoted());
    } else {
      ++I;
    }
  }
}

// Reads a delay, a ";" or "," and then the URL, with or without "url=": "5; url='next.html'" and
// "5;next.html" both give "next.html". A delay alone gives an empty view.
std::string_view RefreshUrl(std::string_view Content) noexcept {
  std::size_t I = 0;
  const std::size_t N = Content.size();
  while (I < N && IsAsciiSpace(Content[I]))
    ++I;
  while (I < N && ((Content[I] >= '0' && Content[I] <= '9') || Content[I] == '.'))
    ++I;
  while (I < N && IsAsciiSpace(Content[I]))
    ++I;
  if (I >= N || (Content[I] != ';' && Content[I] != ','))
    return {};
  ++I;
  while (I < N && IsAsciiSpace(Content[I]))
    ++I;
  std::string_view Rest = Content.substr(I);
  if (StartsWithIgnoringCase(Rest, "url")) {
    std::size_t J = 3;
    while (J < Rest.size() && IsAsciiSpace(Rest[J]))
      ++J;
    // Without "=" the letters are part of the URL itself, as in "0;urls.html".
    if (J < Rest.size() && Rest[J] == '=') {
      ++J;
      while (J < Rest.size() && IsAsciiSpace(Rest[J]))
        ++J;
      Rest = Rest.substr(J);
    }
  }
  if (!Rest.empty() && (Rest[0] == '"' || Rest[0] == '\'')) {
    const std::size_t End = Rest.find(Rest[0], 1);
    Rest = Rest.substr(1, End == std::string_view::npos ? End : End - 1);
  }
  return Trim(Rest);
}

void ResolveUrl(std::string_view Base, std::string_view Url, std::string& Out) {
  Url = Trim(Url);
  const TUrlParts R = Split(Url);
  if (R.HasScheme) {
    Out.append(Url);
    return;
  }
  const TUrlParts B = Split(Base);
  std::string Path;
  std::string_view Authority = B.Authority, Query = R.Query;
  bool HasAuthority = B.HasAuthority, HasQuery = R.HasQuery;
  if (R.HasAuthority) {
    Authority = R.Authority;
    HasAuthority = true;
    Path = RemoveDotSegments(R.Path);
  } else if (R.Path.empty()) {
    Path = B.Path;
    // An empty reference or a bare fragment keeps the base's query, while a lone "?" counts as a
    // query and replaces it with an empty one.
    if (!R.HasQuery) {
      Query = B.Query;
      HasQuery = B.HasQuery;
    }
  } else if (R.Path[0] == '/') {
    Path = RemoveDotSegments(R.Path);
  } else {
    std::string Merged;
    if (B.HasAuthority && B.Path.empty()) {
      Merged = "/";
    } else {
      const std::size_t Slash = B.Path.rfind('/');
      if (Slash != std::string_view::npos)
        Merged = B.Path.substr(0, Slash + 1);
    }
    Merged += R.Path;
    Path = RemoveDotSegments(Merged);
  }
  if (B.HasScheme)
    Out.append(B.Scheme).append(":");
  if (HasAuthority)
    Out.append("//").append(Authority);
  Out += Path;
  if (HasQuery)
    Out.append("?").append(Query);
  // The base's own fragment is never carried over.
  if (R.HasFragment)
    Out.append("#").append(R.Fragment);
}

} // namespace qzpy
