// The WARC reading behind qzhtml.warc: _WarcReader reads a WARC file with the qzwarc reader
// and hands out its records, or the links or text of its HTML records, a batch at a time.
// Each batch is read, decoded and parsed without the GIL; only the Python objects are made
// with it. Built without the reader (QZHTML_PY_WARC undefined), the class is there but
// refuses to be made, so that the package and its stubs stay the same.
#include "Readings.h"

#include <pybind11/pybind11.h>

#ifdef QZHTML_PY_WARC
#include "Decoding.h"
#include "Elements.h"
#include "Links.h"

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlTags.h>
#include <qzwarc/qzWarcReader.h>

#include <algorithm>
#include <array>
#include <span>
#include <variant>
#include <vector>
#endif

#include <cstdint>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace qzpy {

namespace {

#ifdef QZHTML_PY_WARC

enum class TMode { Records, Links, Text };

// What a batch found, in file order: a record with what was made of it, or a fault. The
// texts of a batch lie in one store, kept from batch to batch with its memory.
struct TPageOut {
  qzwarc::TWarcRecord Record;
  std::uint64_t Begin = 0, Size = 0;      // records: the payload; text: the page's text (UTF-8)
  std::size_t FirstLink = 0, EndLink = 0; // links: its links in the run
};
using TItem = std::variant<TPageOut, qzwarc::TWarcError>;

py::str Utf8(std::string_view S) {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(S.data(), static_cast<Py_ssize_t>(S.size()), "replace"));
}

// HTTP header lines are bytes; Latin-1 keeps every one of them.
py::str Latin1(std::string_view S) {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeLatin1(S.data(), static_cast<Py_ssize_t>(S.size()), nullptr));
}

py::object Check(py::object Object) {
  if (!Object)
    throw py::error_already_set();
  return Object;
}

// An instance of the named tuple type Type holding Fields, made as a tuple is.
py::object NewTuple(PyTypeObject* Type, std::initializer_list<py::object> Fields) {
  for (const py::object& F : Fields)
    Check(F);
  PyObject* Tuple = Type->tp_alloc(Type, static_cast<Py_ssize_t>(Fields.size()));
  if (Tuple == nullptr)
    throw py::error_already_set();
  Py_ssize_t I = 0;
  for (const py::object& F : Fields)
    PyTuple_SET_ITEM(Tuple, I++, F.inc_ref().ptr());
  return py::reinterpret_steal<py::object>(Tuple);
}

// The links of a page in the default reading: href and src as bytes, resolved against the
// record's URI.
void DefaultLinks(std::span<const std::uint8_t> Page, std::string_view Base, TLinkRun& Out) {
  static const auto Id = [](std::string_view Name) {
    return static_cast<std::uint8_t>(
        std::find(qzhtml::AttribNames.begin(), qzhtml::AttribNames.end(), Name) -
        qzhtml::AttribNames.begin());
  };
  static const std::uint8_t Href = Id("href"), Src = Id("src"), Rel = Id("rel");
  TLinkReporter Reporter(false);
  Reporter.StartParsing(Page);
  while (Reporter.ReadElement()) {
    const qzhtml::THtmlTag& Tag = Reporter.HtmlTag();
    const std::int32_t RelAt = Tag.IndexOfAttrib(Rel);
    for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
      const std::uint8_t ID = Tag.AttribID(I);
      if (ID != Href && ID != Src)
        continue;
      TLinkRun::TLink& L = Out.Links.emplace_back();
      const std::size_t Begin = Out.Store.size();
      ResolveUrl(Base, Tag.AttribValueView(I), Out.Store);
      L.Url = {Begin, static_cast<std::uint32_t>(Out.Store.size() - Begin)};
      L.Offset = Reporter.ElementStart();
      L.TagId = static_cast<std::uint8_t>(Tag.TagID < 0 ? -Tag.TagID : Tag.TagID);
      L.AttribId = ID;
      if ((L.HasRel = RelAt >= 0))
        L.Rel = Out.Keep(Tag.AttribValueView(RelAt));
    }
  }
}

class TWarcRun {
public:
  // Reads the file descriptor Fd from where it stands, or Data when it is bytes. File is the
  // file object behind Fd, kept alive while it is read, and closed at the end of the reading
  // (or when the run is dropped) when Close is true.
  TWarcRun(int Fd, py::object Data, const std::string& Mode, bool HtmlOnly, bool Html5,
           py::tuple Types, py::object File, bool Close, std::uint64_t Start = 0,
           std::uint64_t Stop = UINT64_MAX)
      : FData(std::move(Data)), FHtmlOnly(HtmlOnly), FHtml5(Html5), FTypes(std::move(Types)),
        FFile(std::move(File)), FClose(Close) {
    if (Mode == "records")
      FMode = TMode::Records;
    else if (Mode == "links")
      FMode = TMode::Links;
    else if (Mode == "text")
      FMode = TMode::Text;
    else
      throw py::value_error("mode must be 'records', 'links' or 'text'");
    if (FTypes.size() != 4)
      throw py::value_error("types must be (record, error, link, text)");
    for (const py::handle T : FTypes)
      if (!PyType_Check(T.ptr()) ||
          !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(T.ptr()), &PyTuple_Type))
        throw py::type_error("types must be tuple types");
    FLinkOptions.Resolve = true;
    if (!FData.is_none()) {
      // Bytes cannot change: the reader may read them without the GIL.
      if (!PyBytes_Check(FData.ptr()))
        throw py::type_error("data must be bytes or None");
      FReader.Open(std::span(reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(FData.ptr())),
                             static_cast<std::size_t>(PyBytes_GET_SIZE(FData.ptr()))));
    } else {
      // The first read may wait on a pipe that another thread of this process feeds.
      py::gil_scoped_release Release;
      FReader.Open(Fd);
    }
    if (Start > 0 || Stop != UINT64_MAX)
      FReader.SetRange(Start, Stop);
  }

  // Whether the file can be read by ranges; reads its first record, apart from the reading.
  bool Splittable() {
    py::gil_scoped_release Release;
    return FReader.Splittable();
  }

  TWarcRun(const TWarcRun&) = delete;
  TWarcRun& operator=(const TWarcRun&) = delete;

  ~TWarcRun() {
    try {
      CloseFile();
    } catch (py::error_already_set&) {
      // Dropped mid-reading: a file that fails to close has nothing left to lose.
    }
  }

  // The next items, in file order; an empty list at the end, when a file opened for the
  // reading is closed.
  py::list Batch() {
    if (FBusy)
      throw py::value_error("a WARC reading must not be advanced from two threads at once");
    FBusy = true;
    struct TFree {
      bool& Busy;
      ~TFree() { Busy = false; }
    } Free{FBusy};
    FItems.clear();
    FRun.Clear();
    {
      py::gil_scoped_release Release;
      Read();
    }
    py::list Out;
    for (TItem& Item : FItems) {
      if (auto* E = std::get_if<qzwarc::TWarcError>(&Item))
        Out.append(NewTuple(Type(1), {Check(py::int_(E->Offset)), Utf8(E->Reason)}));
      else
        Append(std::get<TPageOut>(Item), Out);
    }
    FItems.clear();
    if (Out.empty())
      CloseFile();
    return Out;
  }

private:
  PyTypeObject* Type(std::size_t I) const {
    return reinterpret_cast<PyTypeObject*>(FTypes[I].ptr());
  }

  void CloseFile() {
    if (!FClose || !FFile || FFile.is_none())
      return;
    const py::object File = std::move(FFile);
    FFile = py::none();
    File.attr("close")();
  }

  void TakeErrors() {
    for (qzwarc::TWarcError& E : FReader.TakeErrors())
      FItems.emplace_back(std::move(E));
  }

  // Reads records until the batch holds enough to be worth the GIL's return.
  void Read() {
    constexpr std::size_t BatchBytes = 1 << 20, BatchItems = 4096;
    std::size_t Bytes = 0, Items = 0;
    while (!FDone && Bytes < BatchBytes && Items < BatchItems) {
      qzwarc::TWarcRecord Record;
      const bool Got = FReader.NextRecord(Record);
      TakeErrors(); // faults met on the way to it lie before it
      if (!Got) {
        FDone = true;
        break;
      }
      if ((FMode != TMode::Records || FHtmlOnly) && !Record.IsHtml())
        continue;
      TPageOut Page;
      ++Items;
      if (FMode == TMode::Records) {
        Page.Begin = FRun.Store.size();
        ReadPayload(FRun.Store);
        Page.Size = FRun.Store.size() - Page.Begin;
        Bytes += Page.Size;
      } else {
        // One page buffer for every record: its memory is reused, not taken afresh.
        FPage.Whole.clear();
        ReadPayload(FPage.Whole);
        Bytes += FPage.Whole.size();
        FPage.Utf8.clear();
        FPage.Bytes = {reinterpret_cast<const std::uint8_t*>(FPage.Whole.data()),
                       FPage.Whole.size()};
        FPage.Encoding = {};
        FPage.Offsets = {};
        FPage.FromStr = false;
        FPage.Owned = true;
        if (FMode == TMode::Text) {
          DecodePage(FPage, Record.Charset);
          TTextReporter Reporter(true);
          Reporter.StartParsing(FPage.Bytes);
          const std::string Text = ReadText(Reporter);
          Page.Begin = FRun.Store.size();
          Page.Size = Text.size();
          FRun.Store += Text;
        } else {
          Page.FirstLink = FRun.Links.size();
          if (FHtml5) {
            FLinkOptions.Encoding = Record.Charset;
            FLinkOptions.BaseUrl = Record.TargetUri;
            CollectLinks(FPage, FLinkOptions, FRun);
          } else {
            DefaultLinks(FPage.Bytes, Record.TargetUri, FRun);
          }
          Page.EndLink = FRun.Links.size();
          Items += Page.EndLink - Page.FirstLink;
        }
      }
      Page.Record = std::move(Record);
      FItems.emplace_back(std::move(Page));
      TakeErrors(); // faults of its payload: the offset is the record's
    }
  }

  void ReadPayload(std::string& Out) {
    for (std::span<const std::uint8_t> Block; !(Block = FReader.ReadPayloadBlock()).empty();)
      Out.append(reinterpret_cast<const char*>(Block.data()), Block.size());
  }

  void Append(const TPageOut& Page, py::list& Out) const {
    const qzwarc::TWarcRecord& R = Page.Record;
    const py::object Uri = Utf8(R.TargetUri), Offset = Check(py::int_(R.Offset));
    const std::string_view Text = std::string_view(FRun.Store).substr(Page.Begin, Page.Size);
    if (FMode == TMode::Text) {
      Out.append(NewTuple(Type(3), {Uri, Utf8(Text), Offset}));
      return;
    }
    if (FMode == TMode::Links) {
      AppendLinks(Page, Uri.ptr(), Offset.ptr(), Out);
      return;
    }
    std::string_view TypeName = qzwarc::WarcTypeName(R.Type);
    if (const std::string* Field = R.Field("WARC-Type");
        Field && R.Type == qzwarc::TWarcType::Unknown)
      TypeName = *Field;
    py::list Headers;
    for (const qzwarc::TWarcField& H : R.HttpHeaders)
      Headers.append(py::make_tuple(Latin1(H.Name), Latin1(H.Value)));
    Out.append(
        NewTuple(Type(0), {Uri, Utf8(R.Date), Utf8(R.RecordId), Utf8(TypeName),
                           R.HttpStatus ? py::object(py::int_(R.HttpStatus)) : py::none(), Headers,
                           R.Charset.empty() ? py::none() : py::object(Latin1(R.Charset)),
                           py::bytes(Text.data(), Text.size()), Offset}));
  }

  // The page's links as WarcLink tuples, made with the C API as a tuple is made: a crawl's
  // links are most of what this reading hands over. Links of one element share their rel.
  void AppendLinks(const TPageOut& Page, PyObject* Uri, PyObject* Offset, py::list& Out) const {
    PyTypeObject* LinkType = Type(2);
    const auto Text = [this](TLinkRun::TField F) -> PyObject* {
      const std::string_view S = FRun.Text(F);
      return FHtml5 ? PyUnicode_DecodeUTF8(S.data(), static_cast<Py_ssize_t>(S.size()), "replace")
                    : PyBytes_FromStringAndSize(S.data(), static_cast<Py_ssize_t>(S.size()));
    };
    py::object Rel;
    std::string_view LastRel;
    for (std::size_t I = Page.FirstLink; I < Page.EndLink; ++I) {
      const TLinkRun::TLink& L = FRun.Links[I];
      if (L.HasRel && (!Rel || FRun.Text(L.Rel) != LastRel)) {
        Rel = py::reinterpret_steal<py::object>(Text(L.Rel));
        Check(Rel);
        LastRel = FRun.Text(L.Rel);
      }
      std::array<PyObject*, 7> Fields = {Py_NewRef(Uri),
                                         Text(L.Url),
                                         PyLong_FromUnsignedLongLong(L.Offset),
                                         L.TagId ? Py_NewRef(LowerTagName(L.TagId))
                                                 : Utf8Object(FRun.Text(L.Tag)),
                                         L.NoAttribute ? Py_NewRef(Py_None)
                                         : L.AttribId  ? Py_NewRef(AttribName(L.AttribId))
                                                       : Utf8Object(FRun.Text(L.Attribute)),
                                         Py_NewRef(L.HasRel ? Rel.ptr() : Py_None),
                                         Py_NewRef(Offset)};
      PyObject* Link = nullptr;
      if (std::all_of(Fields.begin(), Fields.end(), [](PyObject* F) { return F != nullptr; }))
        Link = reinterpret_cast<PyObject*>(PyObject_GC_NewVar(PyTupleObject, LinkType, 7));
      if (Link == nullptr) {
        for (PyObject* F : Fields)
          Py_XDECREF(F);
        throw py::error_already_set();
      }
      for (Py_ssize_t J = 0; J < 7; ++J)
        PyTuple_SET_ITEM(Link, J, Fields[static_cast<std::size_t>(J)]);
      // Untracked, as in links(): strings, numbers and None hold no cycle.
      const int Appended = PyList_Append(Out.ptr(), Link);
      Py_DECREF(Link);
      if (Appended != 0)
        throw py::error_already_set();
    }
  }

  static PyObject* Utf8Object(std::string_view S) {
    return PyUnicode_DecodeUTF8(S.data(), static_cast<Py_ssize_t>(S.size()), "replace");
  }

  py::object FData;
  TMode FMode = TMode::Records;
  bool FHtmlOnly, FHtml5;
  py::tuple FTypes;
  py::object FFile;
  bool FClose;
  qzwarc::TWarcReader FReader;
  std::vector<TItem> FItems;
  TLinkRun FRun;
  TPage FPage;
  TLinkOptions FLinkOptions;
  bool FDone = false, FBusy = false;
};

#else

// Built without the WARC reader: the class is there, so that the package imports the same.
class TWarcRun {
public:
  TWarcRun(int, py::object, const std::string&, bool, bool, py::tuple, py::object, bool,
           std::uint64_t = 0, std::uint64_t = 0) {
    PyErr_SetString(PyExc_ImportError,
                    "qzhtml was built without the WARC reader (qzhtml::warc): qzhtml.warc is not "
                    "available");
    throw py::error_already_set();
  }
  py::list Batch() { return py::list(); }
  bool Splittable() { return false; }
};

#endif

} // namespace

void InitWarc(py::module_& Module) {
  py::class_<TWarcRun> Class(Module, "_WarcReader",
                             "The WARC reading behind qzhtml.warc; use the functions there.");
  Class
      .def(py::init<int, py::object, const std::string&, bool, bool, py::tuple, py::object, bool,
                    std::uint64_t, std::uint64_t>())
      .def("batch", &TWarcRun::Batch)
      .def("splittable", &TWarcRun::Splittable);
#ifdef QZHTML_PY_WARC
  Class.attr("available") = true;
#else
  Class.attr("available") = false;
#endif
}

} // namespace qzpy
