// Readings.h: links() and text() in the library's two readings (DefaultReading.cpp, the
// HTML 4.01 tables and bytes; Html5Reading.cpp, the HTML5 tokenizer and str), and what both
// share. Each takes its checked arguments and returns a new reference; errors are thrown as
// TPythonError with the Python error set.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <qzhtml/qzHtmlParser.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzpy {

struct TPage;

struct TLinkOptions {
  std::string Encoding; // the transport label, or empty
  bool Resolve = false; // resolve against BaseUrl and the page's <base href>
  std::string BaseUrl;
};

PyObject* DefaultLinks(PyObject* Data);
PyObject* DefaultText(PyObject* Data, PyObject* Encoding, PyObject* Errors);
PyObject* Html5Links(PyObject* Data, const TLinkOptions& Options);
PyObject* Html5Text(PyObject* Data, const std::string& Encoding, PyObject* Errors);
// The links of pages read one after another, for a run that makes Python objects later:
// their texts in one store, each field a part of it; a tag or attribute the tables hold
// comes as its number (TagId, AttribId), else by name.
struct TLinkRun {
  struct TField {
    std::uint64_t Begin = 0;
    std::uint32_t Size = 0;
  };
  struct TLink {
    TField Url, Tag, Attribute, Rel;
    std::uint64_t Offset = 0; // as links() reports it
    std::uint8_t TagId = 0, AttribId = 0;
    bool NoAttribute = false, HasRel = false;
  };
  std::string Store;
  std::vector<TLink> Links;

  std::string_view Text(TField F) const noexcept {
    return std::string_view(Store).substr(F.Begin, F.Size);
  }
  TField Keep(std::string_view S) {
    const TField F{Store.size(), static_cast<std::uint32_t>(S.size())};
    Store += S;
    return F;
  }
  // Empties the run but keeps its memory for the next pages.
  void Clear() noexcept {
    Store.clear();
    Links.clear();
  }
};
// Appends the links of a page read whole, as Html5Links finds them, to Out: Page is decoded
// with Options.Encoding as its transport label first. Touches no Python object.
void CollectLinks(TPage& Page, const TLinkOptions& Options, TLinkRun& Out);

// sniff(): the encoding the HTML5 reading reads Data in, and where it was found.
PyObject* Sniff(PyObject* Data, const std::string& Encoding);

// The readable text of the run Reporter has started, lines broken at the elements that
// break lines (by tag number, and by name for those the tables lack).
std::string ReadText(qzhtml::THtmlReporter& Reporter);
// A reporter for text: text and the tags that break lines, in the HTML5 reading (Html5) or
// the default one. The other tags the table holds are skipped unseen, their attributes
// unread: the parser's own skipper, which its element loop runs inline.
class TTextReporter : public qzhtml::THtmlReporter {
public:
  explicit TTextReporter(bool Html5);
};

// Reports start tags, scripts and (when Styles) styles with their attributes; end tags,
// which link nothing, are consumed without being read or reported.
class TLinkReporter : public qzhtml::THtmlReporter {
public:
  explicit TLinkReporter(bool Styles);
};

// The Link and Sniffed named tuple types, made at import.
bool InitReadingTypes(PyObject* Module);
PyTypeObject* LinkType() noexcept;
// Shared lower-case name of a tag number (1 to 92), a borrowed reference.
PyObject* LowerTagName(int Id) noexcept;

// Runs Work with the GIL released when Release is true.
template <class F>
void WithoutGil(bool Release, F&& Work) {
  if (!Release) {
    Work();
    return;
  }
  PyThreadState* State = PyEval_SaveThread();
  try {
    Work();
  } catch (...) {
    PyEval_RestoreThread(State);
    throw;
  }
  PyEval_RestoreThread(State);
}

} // namespace qzpy
