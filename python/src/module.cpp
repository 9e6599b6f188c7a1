// The extension module qzhtml._qzhtml: parse, links and text. The functions are bound with
// pybind11; the element type and the iterator, which run once per element, are plain C API
// (Elements.cpp).
#include "Elements.h"
#include "Source.h"

#include <pybind11/pybind11.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>
#include <qzhtml/qzVersion.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace py = pybind11;
using namespace qzhtml;

namespace {

[[noreturn]] void Raise(PyObject* Type, const char* Format, PyObject* Object) {
  PyErr_Format(Type, Format, Py_TYPE(Object)->tp_name);
  throw py::error_already_set();
}

std::uint32_t FlagWord(py::handle Flags) {
  if (!PyIndex_Check(Flags.ptr()) || PyBool_Check(Flags.ptr()))
    Raise(PyExc_TypeError, "flags must be an int (the report flag word) or None, not %.100s",
          Flags.ptr());
  const py::object Number = py::reinterpret_steal<py::object>(PyNumber_Index(Flags.ptr()));
  if (!Number)
    throw py::error_already_set();
  int Overflow = 0;
  const long long Value = PyLong_AsLongLongAndOverflow(Number.ptr(), &Overflow);
  if (Overflow != 0 || Value < 0 || Value > 0xFFFFFFFF) {
    PyErr_SetString(PyExc_ValueError, "flags must be between 0 and 0xFFFFFFFF");
    throw py::error_already_set();
  }
  return static_cast<std::uint32_t>(Value);
}

std::uint32_t KindSetFlags(py::handle Kinds) {
  if (PyUnicode_Check(Kinds.ptr()) || PyBytes_Check(Kinds.ptr()) ||
      !py::isinstance<py::iterable>(Kinds))
    Raise(PyExc_TypeError, "kinds must be a set of kind names or None, not %.100s", Kinds.ptr());
  std::uint32_t Flags = 0;
  for (py::handle Item : Kinds) {
    if (!PyUnicode_Check(Item.ptr()))
      Raise(PyExc_TypeError, "kinds must hold kind names (str), not %.100s", Item.ptr());
    const std::string Name = Item.cast<std::string>();
    const auto Row = std::find_if(
        ReportSwitchTable.begin(), ReportSwitchTable.end(),
        [&Name](const TReportSwitchInfo& S) { return S.Kind != ekNone && S.Name == Name; });
    if (Row == ReportSwitchTable.end()) {
      static const std::string Known = qzpy::KindNameList("", ", ");
      PyErr_Format(PyExc_ValueError, "kinds: unknown kind %R (known: %s)", Item.ptr(),
                   Known.c_str());
      throw py::error_already_set();
    }
    Flags |= Row->Flag;
  }
  return Flags;
}

// The flag word of parse's keyword arguments: the kinds named, the word given, or the
// library's defaults.
std::uint32_t ReportFlags(py::handle Kinds, py::handle Flags) {
  if (!Kinds.is_none() && !Flags.is_none())
    throw py::type_error("kinds and flags cannot both be given");
  if (!Flags.is_none())
    return FlagWord(Flags);
  if (!Kinds.is_none())
    return KindSetFlags(Kinds);
  return DefaultReportFlags;
}

// Runs Work, which parses, and turns what it throws into the matching Python error.
template <class F>
auto Guarded(F&& Work) {
  try {
    return Work();
  } catch (const py::error_already_set&) {
    throw;
  } catch (...) {
    qzpy::SetErrorFromException();
    throw py::error_already_set();
  }
}

// Runs Parse over Source, without the GIL when the input is immutable bytes: the parse then
// touches no Python object.
template <class F>
void RunOver(qzpy::TSource& Source, F&& Parse) {
  if (Source.Immutable()) {
    py::gil_scoped_release NoGil;
    Parse();
  } else {
    Parse();
  }
}

py::object Parse(py::handle Data, py::handle Kinds, py::handle Entities, py::handle Flags) {
  const std::uint32_t Word = ReportFlags(Kinds, Flags);
  const int Decode = PyObject_IsTrue(Entities.ptr());
  if (Decode < 0)
    throw py::error_already_set();
  PyObject* Iterator = qzpy::NewElementIterator(Data.ptr(), Word, Decode != 0);
  if (Iterator == nullptr)
    throw py::error_already_set();
  return py::reinterpret_steal<py::object>(Iterator);
}

std::uint8_t AttribId(std::string_view Name) {
  return static_cast<std::uint8_t>(std::find(AttribNames.begin(), AttribNames.end(), Name) -
                                   AttribNames.begin());
}

// Reports start tags and scripts with their attributes; end tags, which link nothing, are
// consumed without being read or reported.
class TLinkReporter : public THtmlReporter {
public:
  TLinkReporter() {
    // A SCRIPT start tag comes with its body as one script element, whose tag record holds
    // the start tag's attributes: scripts are reported for their src.
    SetReportFlags(rfTags | rfScripts);
    for (int ID = 1; ID <= MaxTagId; ++ID)
      SetTagHandler(static_cast<std::int8_t>(-ID), Bind<&TLinkReporter::SkipTag>(*this));
  }
};

py::list Links(py::handle Data) {
  static const std::uint8_t Href = AttribId("href"), Src = AttribId("src");
  return Guarded([&] {
    qzpy::TSource Source(Data.ptr());
    TLinkReporter Reporter;
    Source.Start(Reporter);
    // Values are copied out of the tag record, which the next tag overwrites, into one
    // string, a batch at a time; each batch becomes Python objects once the GIL is back. The
    // batch buffers stay small and are reused, so a large document does not make them grow
    // into fresh pages.
    struct TLink {
      std::size_t Begin, Size;
      std::uint64_t Offset;
    };
    std::vector<TLink> Found;
    std::string Values;
    constexpr std::size_t BatchLinks = 4096, BatchBytes = 1 << 18;
    py::list Result;
    bool More = true;
    while (More) {
      Found.clear();
      Values.clear();
      RunOver(Source, [&] {
        while ((More = Reporter.ReadElement())) {
          const THtmlTag& Tag = Reporter.HtmlTag();
          for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
            const std::uint8_t ID = Tag.AttribID(I);
            if (ID != Href && ID != Src)
              continue;
            const std::string_view Value = Tag.AttribValueView(I);
            Found.push_back({Values.size(), Value.size(), Reporter.ElementStart()});
            Values += Value;
          }
          if (Found.size() >= BatchLinks || Values.size() >= BatchBytes)
            break;
        }
      });
      for (const TLink& L : Found) {
        PyObject* Value =
            PyBytes_FromStringAndSize(Values.data() + L.Begin, static_cast<Py_ssize_t>(L.Size));
        PyObject* Offset = Value ? PyLong_FromUnsignedLongLong(L.Offset) : nullptr;
        PyObject* Pair = Offset ? PyTuple_Pack(2, Value, Offset) : nullptr;
        Py_XDECREF(Value);
        Py_XDECREF(Offset);
        const int Appended = Pair ? PyList_Append(Result.ptr(), Pair) : -1;
        Py_XDECREF(Pair);
        if (Appended != 0)
          throw py::error_already_set();
      }
    }
    return Result;
  });
}

// Tags that start or end a line of readable text, start and end tags alike.
const std::array<bool, MaxTagId + 1>& LineBreakingTags() {
  static const std::array<bool, MaxTagId + 1> Table = [] {
    constexpr std::array<std::string_view, 24> Names = {
        "ADDRESS", "ARTICLE", "BLOCKQUOTE", "BODY", "BR",  "DD",    "DIV", "DL",
        "DT",      "FORM",    "H1",         "H2",   "H3",  "H4",    "H5",  "H6",
        "HR",      "LI",      "OL",         "P",    "PRE", "TITLE", "TR",  "UL"};
    std::array<bool, MaxTagId + 1> T{};
    for (std::size_t I = 1; I < TagNames.size(); ++I)
      T[I] = std::find(Names.begin(), Names.end(), TagNames[I]) != Names.end();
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

py::object Text(py::handle Data, py::handle Encoding, py::handle Errors) {
  if (!Encoding.is_none() && !PyUnicode_Check(Encoding.ptr()))
    Raise(PyExc_TypeError, "encoding must be str or None, not %.100s", Encoding.ptr());
  if (!PyUnicode_Check(Errors.ptr()))
    Raise(PyExc_TypeError, "errors must be str, not %.100s", Errors.ptr());
  const std::string Out = Guarded([&] {
    qzpy::TSource Source(Data.ptr());
    std::string Result, Line;
    RunOver(Source, [&] {
      THtmlReporter Reporter;
      // The parser already collapses each run of whitespace to one space: a line only needs
      // trimming.
      Reporter.SetReportFlags(THtmlReporter::rfText | THtmlReporter::rfTags);
      Source.Start(Reporter);
      const auto& Breaks = LineBreakingTags();
      while (Reporter.ReadElement()) {
        if (Reporter.ElementKind() == ekText) {
          Line += Reporter.ElementView();
        } else {
          const int ID = Reporter.HtmlTag().TagID;
          if (Breaks[static_cast<std::size_t>(ID < 0 ? -ID : ID)])
            FlushLine(Line, Result);
        }
      }
      FlushLine(Line, Result);
    });
    return Result;
  });
  if (Encoding.is_none())
    return py::bytes(Out);
  PyObject* Decoded =
      PyUnicode_Decode(Out.data(), static_cast<Py_ssize_t>(Out.size()),
                       PyUnicode_AsUTF8(Encoding.ptr()), PyUnicode_AsUTF8(Errors.ptr()));
  if (Decoded == nullptr)
    throw py::error_already_set();
  return py::reinterpret_steal<py::object>(Decoded);
}

// A new reference from the C API, or the Python error it set.
py::object Owned(PyObject* New) {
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
  std::size_t LineStart = 0;
  while (!Text.empty()) {
    const std::size_t Space = Text.find(' ');
    const std::string_view Word = Text.substr(0, Space);
    Text.remove_prefix(Space == std::string_view::npos ? Text.size() : Space + 1);
    if (Out.size() > LineStart && Out.size() - LineStart + 1 + Word.size() > Width) {
      Out += '\n';
      LineStart = Out.size();
    } else if (Out.size() > LineStart) {
      Out += ' ';
    }
    Out += Word;
  }
  std::replace(Out.begin(), Out.end(), NoBreak, ' ');
  return Out + "\n\n";
}

// The docstring of parse, with the kinds, their defaults and the flag bits from the switch
// table.
std::string ParseDoc() {
  std::string Off, Bits;
  for (const TReportSwitchInfo& S : ReportSwitchTable)
    if (S.Kind != ekNone && S.Default != TSwitchDefault::On)
      Off += (Off.empty() ? "\"" : " and \"") + std::string(S.Name) + '"';
  for (std::uint32_t Bit = 1; Bit <= AllReportFlags; Bit <<= 1)
    for (const TReportSwitchInfo& S : ReportSwitchTable)
      if (S.Flag == Bit) {
        Bits += (Bits.empty() ? "" : ", ") + std::to_string(Bit) + NoBreak + std::string(S.Name);
        if (S.Kind == ekNone)
          Bits += " (" + std::string(S.Description) + ")";
      }
  return R"(parse(data, *, kinds=None, entities=True, flags=None)
--

Parses an HTML document and yields its elements one at a time.

data: bytes, bytearray, memoryview (any C-contiguous buffer) or a binary file
object, which is read in blocks of 64 KiB with readinto() or read(). A byte 0
ends the input. A bytearray cannot be resized while the iterator holds it.

)" +
         Paragraph("kinds: the kinds to report, a set of names among KINDS (" +
                   qzpy::KindNameList("\"", ", ") +
                   "); the others are consumed unseen. None keeps the defaults (DEFAULT_FLAGS): "
                   "every kind" +
                   (Off.empty() ? "" : " but " + Off) + ".") +
         R"(entities: decode character entities in text to Windows-1252 bytes.

)" +
         Paragraph("flags: the report flag word instead of kinds, of the bits of KIND_FLAGS and "
                   "others: " +
                   Bits + "; other bits are ignored; DEFAULT_FLAGS is " +
                   std::to_string(DefaultReportFlags) + ".") +
         R"(Returns an ElementIterator of Element. Raises TypeError for an argument of a
wrong type, ValueError for an unknown kind name or an element larger than
2147483644 bytes; what the file object raises comes out of the iteration
unchanged. One iterator must not be advanced from two threads at once;
separate parses run independently.)";
}

} // namespace

PYBIND11_MODULE(_qzhtml, m) {
  m.doc() = "The compiled part of qzhtml: a streaming HTML parser that hands a document out "
            "one element at a time.";
  if (!qzpy::InitSources() || !qzpy::InitElementTypes(m.ptr()))
    throw py::error_already_set();

  py::list Kinds;
  py::dict KindFlags;
  for (const TReportSwitchInfo& S : ReportSwitchTable) {
    if (S.Kind == ekNone)
      continue;
    const py::str Name(S.Name.data(), S.Name.size());
    Kinds.append(Name);
    KindFlags[Name] = S.Flag;
  }
  m.attr("KINDS") = Owned(PyFrozenSet_New(Kinds.ptr()));
  m.attr("KIND_FLAGS") = Owned(PyDictProxy_New(KindFlags.ptr())); // read-only
  m.attr("DEFAULT_FLAGS") = DefaultReportFlags;
  m.attr("__version__") = QZHTML_VERSION;

  // Each docstring starts with the signature as Python writes it, which inspect reads.
  py::options Options;
  Options.disable_function_signatures();

  static const std::string ParseDocText = ParseDoc();
  m.def("parse", &Parse, py::arg("data"), py::kw_only(), py::arg("kinds") = py::none(),
        py::arg("entities") = true, py::arg("flags") = py::none(), ParseDocText.c_str());
  m.def("links", &Links, py::arg("data"),
        R"(links(data)
--

Every link of an HTML document: the value of each href and src attribute of a
start tag (a SCRIPT's src included), as (value, offset) pairs in document
order, value bytes as written and offset that of its tag's '<'.

data as for parse. On bytes the parse runs without the GIL.)");
  m.def("text", &Text, py::arg("data"), py::arg("encoding") = py::none(),
        py::arg("errors") = "strict",
        R"(text(data, encoding=None, errors='strict')
--

The readable text of an HTML document: no markup, scripts, styles or
comments, entities decoded (to Windows-1252 bytes), whitespace collapsed, one
line per paragraph, heading, list item, table row and the like, each ending
with a newline.

Returns bytes, or str decoded with encoding and errors when encoding is
given. data as for parse. On bytes the parse runs without the GIL.)");
}
