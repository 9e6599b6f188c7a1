// The extension module qzhtml._qzhtml: parse, links and text. The functions are bound with
// pybind11; the element type and the iterator, which run once per element, are plain C API
// (Elements.cpp).
#include "Elements.h"
#include "Pages.h"
#include "Source.h"

#include <pybind11/pybind11.h>

#include <qzhtml/qzEncoding.h>
#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlEntities.h>
#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>
#include <qzhtml/qzVersion.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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

bool Truth(py::handle Value) {
  const int Is = PyObject_IsTrue(Value.ptr());
  if (Is < 0)
    throw py::error_already_set();
  return Is != 0;
}

py::object Parse(py::handle Data, py::handle Kinds, py::handle Entities, py::handle Flags,
                 py::handle Html5) {
  const std::uint32_t Word = ReportFlags(Kinds, Flags);
  const bool Decode = Truth(Entities);
  PyObject* Iterator = qzpy::NewElementIterator(Data.ptr(), Word, Decode, Truth(Html5));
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

py::list SpecLinks(py::handle Data) {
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

// The readable text of the run Reporter has started, as the parser gives its bytes.
std::string ReadText(THtmlReporter& Reporter) {
  std::string Result, Line;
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
  return Result;
}

// A reporter for text: text and tags, the tags only for where lines break. The parser
// already collapses each run of whitespace to one space: a line only needs trimming.
void SetUpForText(THtmlReporter& Reporter, bool Html5) {
  Reporter.SetReportFlags(THtmlReporter::rfText | THtmlReporter::rfTags);
  Reporter.SetConvertEntities(true);
  Reporter.SetHtml5Syntax(Html5);
  Reporter.SetUtf8References(Html5);
}

void CheckTextArguments(py::handle Encoding, py::handle Errors) {
  if (!Encoding.is_none() && !PyUnicode_Check(Encoding.ptr()))
    Raise(PyExc_TypeError, "encoding must be str or None, not %.100s", Encoding.ptr());
  if (!PyUnicode_Check(Errors.ptr()))
    Raise(PyExc_TypeError, "errors must be str, not %.100s", Errors.ptr());
}

py::object SpecText(py::handle Data, py::handle Encoding, py::handle Errors) {
  const std::string Out = Guarded([&] {
    qzpy::TSource Source(Data.ptr());
    std::string Result;
    RunOver(Source, [&] {
      THtmlReporter Reporter;
      SetUpForText(Reporter, false);
      Source.Start(Reporter);
      Result = ReadText(Reporter);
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

std::span<const std::uint8_t> AsBytes(const std::string& S) {
  return {reinterpret_cast<const std::uint8_t*>(S.data()), S.size()};
}

// A page read whole for links() and text().
struct TUtf8Page {
  std::string Whole, Transcoded;
  std::span<const std::uint8_t> Bytes; // what the parser reads
  qzpy::TPageEncoding Encoding;        // as found or named
  bool Owned = false; // Bytes cannot change under a parse without the GIL: this record's,
                      // or an immutable bytes object's
};

// Reads the whole input and finds its encoding (or takes Named, when given); a page in
// another encoding than UTF-8 is transcoded, decoded with Errors when Named, else as browsers
// do (bytes that do not decode as U+FFFD), and its byte order mark left out. With
// KeepSingleByte only a UTF-16 page is transcoded, and any other kept as it is, its mark
// included, so that the parser's offsets are those of the input.
void ReadPage(qzpy::TSource& Source, PyObject* Named, const char* Errors, bool KeepSingleByte,
              TUtf8Page& Page) {
  std::span<const std::uint8_t> All = Source.ReadAll(Page.Whole);
  Page.Owned = Source.IsFile() || Source.Immutable();
  if (Named != nullptr) {
    Page.Encoding = qzpy::NamedEncoding(Named);
    if (Page.Encoding.Kind == qzpy::TPageEncoding::Utf8 && All.size() >= 3 && All[0] == 0xEF &&
        All[1] == 0xBB && All[2] == 0xBF)
      Page.Encoding.BomLength = 3;
  } else {
    Page.Encoding = qzpy::SniffPage(All);
  }
  const auto Kind = Page.Encoding.Kind;
  if (KeepSingleByte && Kind != qzpy::TPageEncoding::Utf16LE &&
      Kind != qzpy::TPageEncoding::Utf16BE) {
    Page.Bytes = All; // a UTF-8 mark stays, as text, so that offsets are the input's
    return;
  }
  All = All.subspan(std::min(Page.Encoding.BomLength, All.size()));
  if (Kind == qzpy::TPageEncoding::Utf8) {
    Page.Bytes = All;
    return;
  }
  qzpy::AppendUtf8(All, Page.Encoding, Errors, Page.Transcoded);
  Page.Bytes = AsBytes(Page.Transcoded);
  Page.Owned = true;
}

// Runs Parse, without the GIL when Page's bytes are no Python object's that may change.
template <class F>
void RunOverPage(const TUtf8Page& Page, F&& Parse) {
  if (Page.Owned) {
    py::gil_scoped_release NoGil;
    Parse();
  } else {
    Parse();
  }
}

py::object Html5Text(py::handle Data, py::handle Encoding, py::handle Errors) {
  const char* Named = Encoding.is_none() ? nullptr : PyUnicode_AsUTF8(Encoding.ptr());
  const char* InErrors = Named ? PyUnicode_AsUTF8(Errors.ptr()) : "replace";
  if (InErrors == nullptr)
    throw py::error_already_set();
  bool Transcoded = false;
  const std::string Out = Guarded([&] {
    qzpy::TSource Source(Data.ptr());
    TUtf8Page Page;
    ReadPage(Source, Named ? Encoding.ptr() : nullptr, InErrors, false, Page);
    Transcoded = !Page.Transcoded.empty();
    std::string Result;
    RunOverPage(Page, [&] {
      THtmlReporter Reporter;
      SetUpForText(Reporter, true);
      Reporter.StartParsing(Page.Bytes);
      Result = ReadText(Reporter);
    });
    return Result;
  });
  // A page decoded by a codec comes back through "surrogatepass": the surrogates its errors
  // handler made return as they were.
  PyObject* Decoded = PyUnicode_DecodeUTF8(Out.data(), static_cast<Py_ssize_t>(Out.size()),
                                           Transcoded ? "surrogatepass" : InErrors);
  if (Decoded == nullptr)
    throw py::error_already_set();
  return py::reinterpret_steal<py::object>(Decoded);
}

py::object Text(py::handle Data, py::handle Encoding, py::handle Errors, py::handle Html5) {
  CheckTextArguments(Encoding, Errors);
  return Truth(Html5) ? Html5Text(Data, Encoding, Errors) : SpecText(Data, Encoding, Errors);
}

// What links() takes from an attribute in the HTML5 reading.
enum TUrlKind : std::uint8_t { ukNone, ukUrl, ukSrcset, ukObjectData };

TUrlKind UrlKindOfName(std::string_view Name) {
  constexpr std::array<std::string_view, 7> Urls = {"href",       "src",  "poster",    "action",
                                                    "formaction", "cite", "background"};
  if (std::find(Urls.begin(), Urls.end(), Name) != Urls.end())
    return ukUrl;
  return Name == "srcset" ? ukSrcset : Name == "data" ? ukObjectData : ukNone;
}

py::list Html5Links(py::handle Data) {
  static const std::array<TUrlKind, MaxAttribId + 1> KindOfId = [] {
    std::array<TUrlKind, MaxAttribId + 1> T{};
    for (std::size_t I = 1; I < AttribNames.size(); ++I)
      T[I] = UrlKindOfName(AttribNames[I]);
    return T;
  }();
  static const int Object =
      static_cast<int>(std::find(TagNames.begin(), TagNames.end(), "OBJECT") - TagNames.begin());
  return Guarded([&] {
    qzpy::TSource Source(Data.ptr());
    TUtf8Page Page;
    ReadPage(Source, nullptr, "replace", true, Page);
    // A page in UTF-8 has its references decoded by the parser; in any other encoding the
    // value is decoded first and its references after, lest UTF-8 from a reference end up
    // among bytes of another encoding.
    const bool Utf8 = Page.Encoding.Kind == qzpy::TPageEncoding::Utf8 || !Page.Transcoded.empty();
    TLinkReporter Reporter;
    Reporter.SetConvertEntities(true);
    Reporter.SetHtml5Syntax(true);
    Reporter.SetUtf8References(Utf8);
    Reporter.StartParsing(Page.Bytes);
    struct TLink {
      std::size_t Begin, Size;
      std::uint64_t Offset;
      bool Srcset;
    };
    std::vector<TLink> Found;
    std::string Values, Decoded, Text;
    std::vector<std::string_view> Urls;
    constexpr std::size_t BatchLinks = 4096, BatchBytes = 1 << 18;
    py::list Result;
    const auto Append = [&Result](std::string_view Value, std::uint64_t Offset) {
      PyObject* Str =
          PyUnicode_DecodeUTF8(Value.data(), static_cast<Py_ssize_t>(Value.size()), "replace");
      PyObject* Number = Str ? PyLong_FromUnsignedLongLong(Offset) : nullptr;
      PyObject* Pair = Number ? PyTuple_Pack(2, Str, Number) : nullptr;
      Py_XDECREF(Str);
      Py_XDECREF(Number);
      const int Appended = Pair ? PyList_Append(Result.ptr(), Pair) : -1;
      Py_XDECREF(Pair);
      if (Appended != 0)
        throw py::error_already_set();
    };
    bool More = true;
    while (More) {
      Found.clear();
      Values.clear();
      RunOverPage(Page, [&] {
        while ((More = Reporter.ReadElement())) {
          const THtmlTag& Tag = Reporter.HtmlTag();
          if (Tag.IsEndTag())
            continue;
          for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
            const std::uint8_t ID = Tag.AttribID(I);
            TUrlKind Kind = ID != 0 ? KindOfId[ID] : UrlKindOfName(Tag.AttribName(I));
            if (Kind == ukObjectData)
              Kind = Tag.TagID == Object ? ukUrl : ukNone;
            if (Kind == ukNone)
              continue;
            const std::string_view Value = Tag.AttribValueView(I);
            Found.push_back(
                {Values.size(), Value.size(), Reporter.ElementStart(), Kind == ukSrcset});
            Values += Value;
          }
          if (Found.size() >= BatchLinks || Values.size() >= BatchBytes)
            break;
        }
      });
      for (const TLink& L : Found) {
        std::string_view Value(Values.data() + L.Begin, L.Size);
        if (!Utf8) {
          Text.clear();
          qzpy::AppendUtf8(
              std::span(reinterpret_cast<const std::uint8_t*>(Value.data()), Value.size()),
              Page.Encoding, "replace", Text);
          Decoded.clear();
          // The parser decodes a UTF-8 page's references as it reads; a page in another
          // encoding has its value turned into UTF-8 first, then decoded the same way.
          qzhtml::AppendDecodedReferences(Text, Decoded, true);
          Value = Decoded;
        }
        if (!L.Srcset) {
          Append(Value, L.Offset);
          continue;
        }
        Urls.clear();
        qzpy::SrcsetUrls(Value, Urls);
        for (const std::string_view Url : Urls)
          Append(Url, L.Offset);
      }
    }
    return Result;
  });
}

py::list Links(py::handle Data, py::handle Html5) {
  return Truth(Html5) ? Html5Links(Data) : SpecLinks(Data);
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
  return R"(parse(data, *, kinds=None, entities=True, flags=None, html5=True)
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
         R"(entities: decode character references in text (to UTF-8 with html5, else to
Windows-1252 bytes).

)" +
         Paragraph("flags: the report flag word instead of kinds, of the bits of KIND_FLAGS and "
                   "others: " +
                   Bits + "; other bits are ignored; DEFAULT_FLAGS is " +
                   std::to_string(DefaultReportFlags) + ".") +
         R"(html5: read tags as the HTML5 tokenizer reads them (True, the default): names of
any characters, those the tables lack kept with tag_id 0 and their name in
lower case, attribute names likewise; quoted values run to their quote; character
references in text and values decoded to UTF-8 by the HTML5 rules (the whole
table of named references). Text and values stay bytes, the page's own besides
the references. A UTF-16 page (byte order mark) is transcoded to UTF-8 as it is
read, and offsets are then those of the UTF-8 form without the mark. False: the
default reading, tables of HTML 4.01 names, references to Windows-1252 bytes.

Returns an ElementIterator of Element. Raises TypeError for an argument of a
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
        py::arg("entities") = true, py::arg("flags") = py::none(), py::arg("html5") = true,
        ParseDocText.c_str());
  m.def("links", &Links, py::arg("data"), py::kw_only(), py::arg("html5") = true,
        R"(links(data, *, html5=True)
--

Every link of an HTML document as (value, offset) pairs in document order, the
offset that of the '<' of the start tag that holds the value.

html5=True (the default): tags are read as the HTML5 tokenizer reads them and
the values are str, character references decoded. The links are the values of
href, src, each candidate URL of srcset (split at its commas, each URL without
its descriptors, one pair each), poster, action, formaction, cite, data (on
OBJECT only) and background, on any start tag, a SCRIPT's and custom
elements' included. The page's bytes are decoded in its encoding: the one its
byte order mark or a meta among its first 1,024 bytes names, else UTF-8 when
the whole page is well-formed UTF-8, else Windows-1252; bytes that do not
decode become U+FFFD. A UTF-16 page (byte order mark) is transcoded to UTF-8
before it is parsed, and its offsets are then those of the UTF-8 form without
the mark. A file object is read whole first.

html5=False: the links of the default reading: the value of each href and src
attribute of a start tag (a SCRIPT's src included), bytes as written.

data as for parse. On bytes, or a file once read, the parse runs without the
GIL.)");
  m.def("text", &Text, py::arg("data"), py::arg("encoding") = py::none(),
        py::arg("errors") = "strict", py::kw_only(), py::arg("html5") = true,
        R"(text(data, encoding=None, errors='strict', *, html5=True)
--

The readable text of an HTML document: no markup, scripts, styles or
comments, character references decoded, whitespace collapsed, one line per
paragraph, heading, list item, table row and the like, each ending with a
newline.

html5=True (the default): returns str. The page is decoded in encoding, with
errors, when encoding is given (any name Python's codecs know); else in the
encoding its byte order mark or a meta among its first 1,024 bytes names, else
as UTF-8 when the whole page is well-formed UTF-8, else as Windows-1252, bytes
that do not decode becoming U+FFFD. References are decoded by the HTML5 rules
(the whole table of named references). A page in another encoding than UTF-8
is transcoded to UTF-8 before it is parsed, a UTF-16 one by its byte order
mark. A file object is read whole first.

html5=False: the default reading, entities decoded to Windows-1252 bytes;
returns bytes, or str decoded with encoding and errors when encoding is given.

data as for parse. On bytes the parse runs without the GIL.)");
}
