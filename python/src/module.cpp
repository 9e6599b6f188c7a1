// The extension module qzhtml._qzhtml: the module's definition and its docstrings. The
// functions read their arguments themselves (Arguments.cpp), so that no error message
// quotes an argument; the two readings are DefaultReading.cpp and Html5Reading.cpp, the
// element iterator Elements.cpp.
#include "Arguments.h"
#include "Elements.h"
#include "Readings.h"
#include "Source.h"

#include <pybind11/pybind11.h>

#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzVersion.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace py = pybind11;
using namespace qzhtml;

namespace qzpy {
// Adds _WarcReader, the WARC reading behind qzhtml.warc (Warc.cpp).
void InitWarc(py::module_& Module);
} // namespace qzpy

namespace {

// Runs Work, which returns a new reference, and turns what it throws into the Python error
// it stands for: null is then returned.
template <class F>
PyObject* Guarded(F&& Work) noexcept {
  // Guarded is noexcept because CPython calls these functions through C pointers, which no C++
  // exception may cross. A null that Work returns with the Python error already set passes through
  // unchanged.
  try {
    return Work();
  } catch (py::error_already_set& E) {
    // Catching error_already_set took the error away from the interpreter. restore() puts it back,
    // since a null returned with no error set would surface as a SystemError.
    E.restore();
  } catch (...) {
    // A TPythonError lands here too and keeps the error set before the throw. The call has to stay
    // inside the catch block, because it looks at the exception being handled.
    qzpy::SetErrorFromException();
  }
  return nullptr;
}

// A null slot is an argument the caller left out, Py_None one passed as None. Where the two
// differ, as for html5 and errors, the code tests for null itself.
bool IsNone(PyObject* Value) {
  return Value == nullptr || Value == Py_None;
}

// Left out, html5 means True; an explicit None means False; anything else goes by its truth value.
// So parse(d) takes the HTML5 reading and parse(d, html5=None) the default one.
bool Html5Flag(PyObject* Value) {
  return IsNone(Value) ? Value == nullptr : qzpy::Truth(Value);
}

// encoding applies to the HTML5 reading only, but for text(), whose codec it names there.
void NoEncodingInDefaultReading(const char* Function, PyObject* Encoding) {
  if (!IsNone(Encoding)) {
    // The message names the function and not the value passed, so an argument's text never reaches
    // it.
    PyErr_Format(PyExc_ValueError, "%s(): encoding applies to the HTML5 reading (html5=True) only",
                 Function);
    // The exception carries nothing: the error must be set before the throw, and Guarded then
    // returns null with it in place.
    throw qzpy::TPythonError{};
  }
}

// The order here fixes the indexes into V below: "data" is V[0] and "encoding" V[5]. Moving a name
// means changing each use of its index.
const char* const ParseNames[] = {"data", "kinds", "entities", "flags", "html5", "encoding"};
PyObject* Parse(PyObject*, PyObject* const* Args, Py_ssize_t NArgs, PyObject* KwNames) {
  return Guarded([&] {
    PyObject* V[6];
    // The numbers match the signature in the docstring: six names, one of them allowed by
    // position, one required.
    qzpy::ReadArguments({"parse", ParseNames, 6, 1, 1}, Args, NArgs, KwNames, V);
    const std::uint32_t Word = qzpy::ReportFlags(V[1], V[3]);
    // Only leaving entities out gives True here; an explicit None is judged by Truth like any
    // other value.
    const bool Entities = V[2] == nullptr || qzpy::Truth(V[2]);
    const bool Html5 = Html5Flag(V[4]);
    // This check comes before the label is looked up, so in the default reading an encoding is
    // refused as misplaced, whether or not its label is known.
    if (!Html5)
      NoEncodingInDefaultReading("parse", V[5]);
    const std::string Label = qzpy::EncodingLabel(V[5]);
    return qzpy::NewElementIterator(V[0], Word, Entities, Html5, Label);
  });
}

const char* const LinksNames[] = {"data", "html5", "base_url", "encoding"};
PyObject* Links(PyObject*, PyObject* const* Args, Py_ssize_t NArgs, PyObject* KwNames) {
  return Guarded([&] {
    PyObject* V[4];
    qzpy::ReadArguments({"links", LinksNames, 4, 1, 1}, Args, NArgs, KwNames, V);
    // The default reading resolves nothing and decodes nothing, so it refuses both options rather
    // than ignoring them. An explicit None counts as not given and passes.
    if (!Html5Flag(V[1])) {
      NoEncodingInDefaultReading("links", V[3]);
      if (!IsNone(V[2])) {
        PyErr_SetString(PyExc_ValueError,
                        "links(): base_url applies to the HTML5 reading (html5=True) only");
        throw qzpy::TPythonError{};
      }
      return qzpy::DefaultLinks(V[0]);
    }
    qzpy::TLinkOptions Options;
    Options.Encoding = qzpy::EncodingLabel(V[3]);
    if (!IsNone(V[2])) {
      if (!PyUnicode_Check(V[2])) {
        PyErr_Format(PyExc_TypeError, "base_url must be str or None, not %.100s",
                     Py_TYPE(V[2])->tp_name);
        throw qzpy::TPythonError{};
      }
      Py_ssize_t Size = 0;
      // The UTF-8 belongs to the str object and must not be freed. The call fails with the error
      // set for a str holding lone surrogates, which have no UTF-8 form.
      const char* Base = PyUnicode_AsUTF8AndSize(V[2], &Size);
      if (Base == nullptr)
        throw qzpy::TPythonError{};
      // Resolving is switched on by base_url being given, not by its being non-empty: "" still
      // reaches this line, while None and a missing argument skip it.
      Options.Resolve = true;
      // The size is passed along so that a NUL character inside the str does not cut the URL
      // short.
      Options.BaseUrl.assign(Base, static_cast<std::size_t>(Size));
    }
    return qzpy::Html5Links(V[0], Options);
  });
}

const char* const TextNames[] = {"data", "encoding", "errors", "html5"};
PyObject* Text(PyObject*, PyObject* const* Args, Py_ssize_t NArgs, PyObject* KwNames) {
  return Guarded([&] {
    PyObject* V[4];
    // Three of the four may be given by position, which leaves html5, last in TextNames, as
    // keyword only.
    qzpy::ReadArguments({"text", TextNames, 4, 3, 1}, Args, NArgs, KwNames, V);
    // The type is checked before the reading is chosen, so both readings raise the same TypeError,
    // and the length test further down can rely on a str.
    if (!IsNone(V[1]) && !PyUnicode_Check(V[1])) {
      PyErr_Format(PyExc_TypeError, "encoding must be str or None, not %.100s",
                   Py_TYPE(V[1])->tp_name);
      throw qzpy::TPythonError{};
    }
    PyObject* Errors = V[2] ? V[2] : PyUnicode_InternFromString("strict");
    // Only the "strict" made here is a new reference to be released at the end. A caller's errors
    // is borrowed, so KeepErrors stays empty for it. Taking ownership before the null test is
    // harmless, as an empty object releases nothing.
    const py::object KeepErrors = V[2] ? py::object() : py::reinterpret_steal<py::object>(Errors);
    if (Errors == nullptr)
      throw qzpy::TPythonError{};
    // errors=None is not the same as leaving it out: it is not null, so it arrives here and raises
    // the TypeError.
    if (!PyUnicode_Check(Errors)) {
      PyErr_Format(PyExc_TypeError, "errors must be str, not %.100s", Py_TYPE(Errors)->tp_name);
      throw qzpy::TPythonError{};
    }
    // encoding has two meanings: here it is an HTML5 label, looked up by EncodingLabel, while
    // below it names a Python codec.
    if (Html5Flag(V[3]))
      return qzpy::Html5Text(V[0], qzpy::EncodingLabel(V[1]), Errors);
    // A codec's name: Python's own lookup error would quote all of it.
    if (!IsNone(V[1]) && PyUnicode_GetLength(V[1]) > 60) {
      // A name of 60 characters still goes on to Python's lookup; one of 61 stops here and is
      // shown through ShortRepr.
      PyErr_Format(PyExc_LookupError, "unknown encoding: %s", qzpy::ShortRepr(V[1]).c_str());
      throw qzpy::TPythonError{};
    }
    // None becomes null, so DefaultText has one way to be told that no codec was given and the
    // result is bytes. Errors is never null here.
    return qzpy::DefaultText(V[0], IsNone(V[1]) ? nullptr : V[1], Errors);
  });
}

const char* const SniffNames[] = {"data", "encoding"};
PyObject* Sniff(PyObject*, PyObject* const* Args, Py_ssize_t NArgs, PyObject* KwNames) {
  return Guarded([&] {
    PyObject* V[2];
    // Both arguments may be given by position. There is no html5 switch, as the answer concerns
    // the HTML5 reading alone.
    qzpy::ReadArguments({"sniff", SniffNames, 2, 2, 1}, Args, NArgs, KwNames, V);
    return qzpy::Sniff(V[0], qzpy::EncodingLabel(V[1]));
  });
}

// A new reference from the C API, or the Python error it set.
py::object Owned(PyObject* New) {
  // Used while the module is being set up, outside Guarded, so it throws error_already_set, which
  // pybind11's module entry turns into a failed import.
  if (New == nullptr)
    throw py::error_already_set();
  return py::reinterpret_steal<py::object>(New);
}

// Stands for a space that a docstring's lines must not break at.
constexpr char NoBreak = '\x1f';

// Text broken at spaces into lines of at most 78 characters, then a blank line.
std::string Paragraph(std::string_view Text) {
  constexpr std::size_t Width = 78;
  std::string Out;
  // Index in Out where the current line begins. Out.size() > LineStart therefore means that the
  // line already holds something.
  std::size_t LineStart = 0;
  while (!Text.empty()) {
    const std::size_t Space = Text.find(' ');
    const std::string_view Word = Text.substr(0, Space);
    // For the last word find() gives npos, and npos + 1 would wrap to 0, remove nothing and loop
    // for ever; hence the separate case.
    Text.remove_prefix(Space == std::string_view::npos ? Text.size() : Space + 1);
    // The 1 is the space before the word. On a line of 70 characters a word of 7 makes 78 and
    // fits, one of 8 makes 79 and starts a new line. A word longer than the width gets its own
    // line, since an empty line is never broken.
    if (Out.size() > LineStart && Out.size() - LineStart + 1 + Word.size() > Width) {
      Out += '\n';
      LineStart = Out.size();
    } else if (Out.size() > LineStart) {
      Out += ' ';
    }
    Out += Word;
  }
  // Done only after the breaking, or these places would be break points like other spaces. One
  // character replaces one, so the widths counted above still hold.
  std::replace(Out.begin(), Out.end(), NoBreak, ' ');
  return Out + "\n\n";
}

// The docstring of parse, with the kinds, their defaults and the flag bits from the switch
// table.
std::string ParseDoc() {
  std::string Off, Bits;
  // Collects the quoted names of the kinds not on by default, joined by "and". Entries with ekNone
  // are switches without a kind and do not belong in this sentence.
  for (const TReportSwitchInfo& S : ReportSwitchTable)
    if (S.Kind != ekNone && S.Default != TSwitchDefault::On)
      Off += (Off.empty() ? "\"" : " and \"") + std::string(S.Name) + '"';
  // Going by bit first lists the flags in rising order, whatever the table's order, and skips bits
  // without an entry. The loop ends when Bit passes AllReportFlags, which must therefore stay
  // below the top bit: from there the shift would give 0.
  for (std::uint32_t Bit = 1; Bit <= AllReportFlags; Bit <<= 1)
    for (const TReportSwitchInfo& S : ReportSwitchTable)
      if (S.Flag == Bit) {
        // NoBreak keeps a number and its name on one line once Paragraph has wrapped the list.
        Bits += (Bits.empty() ? "" : ", ") + std::to_string(Bit) + NoBreak + std::string(S.Name);
        // A switch without a kind is not explained by the kinds list, so its description is added
        // in brackets.
        if (S.Kind == ekNone)
          Bits += " (" + std::string(S.Description) + ")";
      }
  // The raw pieces are wrapped by hand; only the parts built from the table, whose length can
  // change, go through Paragraph.
  return R"(parse(data, *, kinds=None, entities=True, flags=None, html5=True, encoding=None)
--

Parses an HTML document and yields its elements one at a time.

data: bytes, bytearray, memoryview (any C-contiguous buffer), a binary file
object, which is read in blocks of 64 KiB with readinto() or read(), or (in the
HTML5 reading) a str, already decoded. A byte 0 ends the input. A bytearray
cannot be resized while the iterator holds it.

)" +
         Paragraph("kinds: the kinds to report, a set of names among KINDS (" +
                   qzpy::KindNameList("\"", ", ") +
                   "); the others are consumed unseen. None keeps the defaults (DEFAULT_FLAGS): "
                   "every kind" +
                   (Off.empty() ? "" : " but " + Off) + ".") +
         R"(entities: decode character references in text (to UTF-8 with html5, else to
Windows-1252 bytes).

)" +
         Paragraph("flags: the report flag word instead of kinds, of the bits of KIND_FLAGS and "
                   "others: " +
                   Bits + "; other bits are ignored; DEFAULT_FLAGS is " +
                   std::to_string(DefaultReportFlags) + ".") +
         R"(html5: read the page as browsers read it today (True, the default): the page
is decoded to UTF-8 in its encoding (see sniff(); a file object's encoding is
told from its first block, a str is taken as it is), tags are read as the
HTML5 tokenizer reads them (names of any characters, those the tables lack
with tag_id 0), character references are decoded by the HTML5 rules, and
text, names (in lower case) and values are str. Offsets count the input's
bytes for a UTF-8 page (a byte order mark included), code points for a str,
and the bytes of the page's UTF-8 form for a page in another encoding.
False: the default reading, tables of HTML 4.01 names (upper case),
references to Windows-1252 bytes, text and values bytes as written.

encoding: for html5, an encoding label such as an HTTP charset gives: it wins
over the page's meta, a byte order mark wins over it.

Returns an ElementIterator of Element. Raises TypeError for an argument of a
wrong type, LookupError for an unknown encoding label, ValueError for an
unknown kind name or an element larger than 2147483644 bytes; what the file object raises comes out of the iteration
unchanged. One iterator must not be advanced from two threads at once;
separate parses run independently.)";
}

// CPython splits the signature off at the "--" line with the blank line after it, and only when
// the text begins with the function's own name. Keep that layout exactly when editing.
constexpr const char* LinksDoc = R"(links(data, *, html5=True, base_url=None, encoding=None)
--

Every link of an HTML document in document order, as Link named tuples
(url, offset, tag, attribute, rel): offset is that of the '<' of the start tag
that holds the URL, tag and attribute are lower-case names, rel the element's
rel attribute or None.

html5=True (the default): the page is decoded in its encoding and read as in
parse(), and the URLs are str, references decoded. The links are the values
of href (BASE's included, as tag 'base'), src, each candidate URL of srcset,
poster, action, formaction, cite, background, longdesc, usemap, lowsrc,
dynsrc, codebase, classid, profile and xlink:href on any start tag (custom
and SVG elements' included); data and each blank-separated URL of archive on
OBJECT; the URL of a META http-equiv=refresh's content ("5; url=..."); value
on PARAM valuetype=ref; and each url(...) and @import "..." of a style
attribute (attribute 'style') and of a STYLE body (attribute None), CSS
comments skipped. base_url: when given (a str, "" included), each URL is
resolved against the page's first <base href>, itself resolved against
base_url, else against base_url, by reference resolution (dot segments
removed); a URL with a scheme (http:, mailto:, javascript:, data:...) is left
as it is. encoding: as for parse. Offsets as for parse. A file object is read
whole first.

html5=False: the links of the default reading: the value of each href and src
attribute of a start tag (a SCRIPT's src included) as bytes as written, rel as
bytes or None.

data as for parse. The parse, the decoding and the resolving run without the
GIL on bytes, a str, or a file once read.)";

// The signature repeats by hand what TextNames and the counts in Text() enforce, so they have to
// change together.
constexpr const char* TextDoc = R"(text(data, encoding=None, errors='strict', *, html5=True)
--

The readable text of an HTML document: no markup, scripts, styles or
comments, character references decoded, whitespace collapsed, one line per
paragraph, heading, list item, table cell and row, option, section and the
like (every block-level, table, list and line-breaking element), each ending
with a newline, so that words in adjacent cells never run together.

html5=True (the default): returns str. The page is decoded in its encoding
(see sniff()); encoding is a label as an HTTP charset gives it, which wins
over the page's meta (a byte order mark wins over it). Bytes that do not
decode become U+FFFD, but in a page read as UTF-8 because encoding says so,
which are decoded with errors ('strict' raises UnicodeDecodeError). A str is
taken as it is. A file object is read whole first.

html5=False: the default reading, entities decoded to Windows-1252 bytes;
returns bytes, or str decoded with encoding (any codec Python knows) and
errors when encoding is given.

data as for parse. On bytes or a str the parse runs without the GIL.)";

constexpr const char* SniffDoc = R"(sniff(data, encoding=None)
--

The encoding the HTML5 reading decodes a page in, and where it was found, as a
Sniffed named tuple (encoding, source): a byte order mark ('bom'); else
encoding, a label such as an HTTP charset gives ('transport'); else a meta
charset or http-equiv content-type in the page's head ('meta'); else UTF-8
when the whole page is well-formed UTF-8 ('utf-8'); else windows-1252
('default'). A str gives ('UTF-8', 'str'). Names are canonical: 'UTF-8',
'windows-1252', 'Shift_JIS', ... data as for parse (a file object is read
whole).)";

// Lives as long as the module's code because the method table keeps a bare pointer into it.
// Changing the string after import would leave that pointer dangling.
std::string ParseDocText;

// Not const, as the first entry gets its docstring at import; parse must stay at index 0 for that.
// The functions take four parameters, which METH_FASTCALL with METH_KEYWORDS calls for, so the
// cast goes through void (*)() to avoid a function type warning. The null entry ends the table.
PyMethodDef Functions[] = {
    {"parse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Parse)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"links", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Links)),
     METH_FASTCALL | METH_KEYWORDS, LinksDoc},
    {"text", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Text)),
     METH_FASTCALL | METH_KEYWORDS, TextDoc},
    {"sniff", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Sniff)),
     METH_FASTCALL | METH_KEYWORDS, SniffDoc},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

PYBIND11_MODULE(_qzhtml, m) {
  m.doc() = "The compiled part of qzhtml: a streaming HTML parser that hands a document out "
            "one element at a time.";
  // Each step leaves the Python error set when it fails, and the || stops at the first failure, so
  // that error is the one the import reports.
  if (!qzpy::InitSources() || !qzpy::InitElementTypes(m.ptr()) || !qzpy::InitReadingTypes(m.ptr()))
    throw py::error_already_set();

  py::list Kinds;
  py::dict KindFlags;
  for (const TReportSwitchInfo& S : ReportSwitchTable) {
    // Such an entry has a flag but no kind; it can be set through the flag word only and is kept
    // out of KINDS and KIND_FLAGS.
    if (S.Kind == ekNone)
      continue;
    const py::str Name(S.Name.data(), S.Name.size());
    Kinds.append(Name);
    KindFlags[Name] = S.Flag;
  }
  // The frozenset takes its own copy of the names, so the list can go when this function ends.
  m.attr("KINDS") = Owned(PyFrozenSet_New(Kinds.ptr()));
  // The proxy wraps the dict instead of copying it and keeps it alive. No other reference is
  // handed out, so Python code has no plain way to change the flags.
  m.attr("KIND_FLAGS") = Owned(PyDictProxy_New(KindFlags.ptr())); // read-only
  m.attr("DEFAULT_FLAGS") = DefaultReportFlags;
  m.attr("__version__") = QZHTML_VERSION;
  qzpy::InitWarc(m);

  // Each docstring starts with the signature as Python writes it, which inspect reads.
  ParseDocText = ParseDoc();
  // Set before the functions are added, so parse never appears without its docstring. The pointer
  // is taken only after ParseDocText has its final value.
  Functions[0].ml_doc = ParseDocText.c_str();
  // The function objects made here point into the Functions array, which is why it is a static
  // table and not a local one.
  if (PyModule_AddFunctions(m.ptr(), Functions) != 0)
    throw py::error_already_set();
}
