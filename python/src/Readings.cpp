#include "Readings.h"

#include "Decoding.h"
#include "Elements.h"
#include "Source.h"

#include <qzhtml/qzHtmlTags.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace qzpy {

using namespace qzhtml;

namespace {

PyTypeObject* Link = nullptr;
PyTypeObject* Sniffed = nullptr;
std::array<PyObject*, MaxTagId + 1> LowerNames{};

// Elements that start or end a line of readable text, start and end tags alike: blocks,
// tables and their cells, list items, options and line breaks.
constexpr std::array<std::string_view, 57> BreakingNames = {
    "address",    "article",  "aside",  "blockquote", "body",   "br",       "caption", "center",
    "dd",         "details",  "dialog", "dir",        "div",    "dl",       "dt",      "fieldset",
    "figcaption", "figure",   "footer", "form",       "h1",     "h2",       "h3",      "h4",
    "h5",         "h6",       "header", "hgroup",     "hr",     "legend",   "li",      "listing",
    "main",       "menu",     "nav",    "noscript",   "ol",     "optgroup", "option",  "p",
    "plaintext",  "pre",      "search", "section",    "select", "summary",  "table",   "tbody",
    "td",         "textarea", "tfoot",  "th",         "thead",  "title",    "tr",      "ul",
    "xmp"};

bool IsBreakingName(std::string_view Name) {
  return std::find(BreakingNames.begin(), BreakingNames.end(), Name) != BreakingNames.end();
}

const std::array<bool, MaxTagId + 1>& BreakingTags() {
  static const std::array<bool, MaxTagId + 1> Table = [] {
    std::array<bool, MaxTagId + 1> T{};
    for (std::size_t I = 1; I < TagNames.size(); ++I) {
      std::string Lower(TagNames[I]);
      for (char& C : Lower)
        C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
      T[I] = IsBreakingName(Lower);
    }
    return T;
  }();
  return Table;
}

// Appends Line to Out without its leading and trailing spaces, as a line of its own unless
// nothing is left; empties Line.
void FlushLine(std::string& Line, std::string& Out) {
  const std::size_t First = Line.find_first_not_of(' ');
  if (First != std::string::npos) {
    const std::size_t Last = Line.find_last_not_of(' ');
    Out.append(Line, First, Last - First + 1);
    Out += '\n';
  }
  Line.clear();
}

} // namespace

TLinkReporter::TLinkReporter(bool Styles) {
  // A SCRIPT or STYLE start tag comes with its body as one element, whose tag record holds
  // the start tag's attributes.
  SetReportFlags(rfTags | rfScripts | (Styles ? static_cast<std::uint32_t>(rfStyles) : 0u));
  for (int ID = 1; ID <= MaxTagId; ++ID)
    SetTagHandler(static_cast<std::int8_t>(-ID),
                  Bind<&TLinkReporter::SkipTag, THtmlReporter>(*this));
}

std::string ReadText(THtmlReporter& Reporter) {
  std::string Result, Line;
  const auto& Breaks = BreakingTags();
  while (Reporter.ReadElement()) {
    if (Reporter.ElementKind() == ekText) {
      Line += Reporter.ElementView();
      continue;
    }
    const THtmlTag& Tag = Reporter.HtmlTag();
    const int ID = Tag.TagID < 0 ? -Tag.TagID : Tag.TagID;
    if (ID != 0 ? Breaks[static_cast<std::size_t>(ID)] : IsBreakingName(Tag.TagName())) {
      // A break between two words: "a<br>b" and "<td>a</td><td>b</td>" keep them apart.
      FlushLine(Line, Result);
    }
  }
  FlushLine(Line, Result);
  return Result;
}

TTextReporter::TTextReporter(bool Html5) {
  // The parser already collapses each run of whitespace to one space: a line only needs
  // trimming.
  SetReportFlags(rfText | rfTags);
  SetConvertEntities(true);
  SetHtml5Syntax(Html5);
  SetUtf8References(Html5);
  // Bound as THtmlReporter's own skipper, which the element loop knows and runs inline.
  // Script and style keep their handlers, which consume their bodies; names the table
  // lacks (number 0) stay reported, for the breaking names among them.
  const THandler Skip = Bind<&TTextReporter::SkipTag, THtmlReporter>(*this);
  const auto& Breaks = BreakingTags();
  for (int ID = 1; ID <= MaxTagId; ++ID) {
    if (Breaks[static_cast<std::size_t>(ID)] || ID == TagIdSCRIPT || ID == TagIdSTYLE)
      continue;
    SetTagHandler(static_cast<std::int8_t>(ID), Skip);
    SetTagHandler(static_cast<std::int8_t>(-ID), Skip);
  }
}

PyTypeObject* LinkType() noexcept {
  return Link;
}

PyObject* LowerTagName(int Id) noexcept {
  return LowerNames[static_cast<std::size_t>(Id)];
}

bool InitReadingTypes(PyObject* Module) {
  for (std::size_t T = 1; T < TagNames.size(); ++T) {
    std::string Lower(TagNames[T]);
    for (char& C : Lower)
      C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
    LowerNames[T] = PyUnicode_InternFromString(Lower.c_str());
    if (LowerNames[T] == nullptr)
      return false;
  }
  static const TField LinkFields[] = {
      {"url", "the URL: str, resolved when base_url was given (bytes as written with "
              "html5=False)"},
      {"offset", "the offset of the '<' of the start tag that holds it"},
      {"tag", "the element's name in lower case: 'a', 'img', 'style', 'meta', ..."},
      {"attribute", "the attribute's name in lower case, or None for a URL of a STYLE body"},
      {"rel", "the element's rel attribute, or None"},
  };
  static const TField SniffedFields[] = {
      {"encoding", "the encoding's canonical name: 'UTF-8', 'windows-1252', 'Shift_JIS', ..."},
      {"source", "where it was found: 'bom', 'transport' (the encoding argument), 'meta', "
                 "'utf-8' (the bytes are well-formed UTF-8), 'default' or 'str'"},
  };
  Link = NewNamedTupleType("Link", LinkFields, 5,
                           "One link of an HTML document, as qzhtml.links gives it: a named tuple "
                           "(url, offset, tag, attribute, rel).");
  if (Link == nullptr)
    return false;
  Sniffed = NewNamedTupleType(
      "Sniffed", SniffedFields, 2,
      "The encoding of a page, as qzhtml.sniff finds it: a named tuple (encoding, source).");
  return Sniffed != nullptr &&
         PyModule_AddObjectRef(Module, "Link", reinterpret_cast<PyObject*>(Link)) == 0 &&
         PyModule_AddObjectRef(Module, "Sniffed", reinterpret_cast<PyObject*>(Sniffed)) == 0;
}

PyObject* Sniff(PyObject* Data, const std::string& Encoding) {
  TSource Source(Data);
  TPage Page;
  ReadPage(Source, Page);
  TReadEncoding Found;
  if (!Page.FromStr)
    WithoutGil(Page.Owned, [&] { Found = FindEncoding(Page.Bytes, Encoding); });
  PyObject* Name =
      PyUnicode_FromStringAndSize(Found.Name.data(), static_cast<Py_ssize_t>(Found.Name.size()));
  PyObject* Where = Name ? PyUnicode_FromStringAndSize(Found.Source.data(),
                                                       static_cast<Py_ssize_t>(Found.Source.size()))
                         : nullptr;
  PyObject* Result = Where ? Sniffed->tp_alloc(Sniffed, 2) : nullptr;
  if (Result == nullptr) {
    Py_XDECREF(Name);
    Py_XDECREF(Where);
    throw TPythonError{};
  }
  PyTuple_SET_ITEM(Result, 0, Name);
  PyTuple_SET_ITEM(Result, 1, Where);
  return Result;
}

} // namespace qzpy
