// Links.h: what links() takes out of attribute values and style sheets, and how it resolves
// a URL against a base, as a browser does; plain C++, run without the GIL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qzpy {

// What an attribute holds for links() in the HTML5 reading.
enum class TUrlKind : unsigned char {
  None,
  Url,     // one URL
  Srcset,  // candidate URLs with descriptors
  Data,    // one URL on OBJECT, nothing elsewhere
  Archive, // URLs separated by blanks on OBJECT, one URL elsewhere
  Style,   // a style attribute: CSS declarations
  Content, // META's content: a URL when http-equiv is "refresh"
  Value,   // PARAM's value: a URL when valuetype is "ref"
};

// The kind of an attribute by its lower-case name.
TUrlKind UrlKindOfName(std::string_view Name) noexcept;

// The URLs of a srcset value, in order: candidates are separated by commas, each a URL then
// descriptors; a URL that ends with commas loses them. Every candidate's URL is given, valid
// descriptors or not.
void SrcsetUrls(std::string_view Value, std::vector<std::string_view>& Urls);

// The URLs of CSS text in order: url(...) quoted or not, and @import "..." or '...' (an
// @import url(...) is a url() like any other); comments are skipped.
void CssUrls(std::string_view Css, std::vector<std::string_view>& Urls);

// The URL of a META refresh's content ("5; url=next.html"), or an empty view when it names
// none.
std::string_view RefreshUrl(std::string_view Content) noexcept;

// Reference resolution: Url against Base (an absolute URL, or what a page and its caller
// gave), with dot segments removed; a URL with a scheme of its own is left as it is, after
// its surrounding blanks are trimmed. Appends the result to Out.
void ResolveUrl(std::string_view Base, std::string_view Url, std::string& Out);

// True when Value equals Lower (lower case) but for ASCII letter case.
bool EqualsIgnoringCase(std::string_view Value, std::string_view Lower) noexcept;

} // namespace qzpy
