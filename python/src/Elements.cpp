#include "Elements.h"

#include "Decoding.h"
#include "Readings.h"
#include "Source.h"

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzpy {

namespace {

using namespace qzhtml;

// One object per kind name, tag name, attribute name and tag number, made once: an element
// then costs a reference count for each, not a new object.
std::array<PyObject*, ElementKindCount> KindNames{};
std::array<PyObject*, MaxTagId + 1> TagNameObjects{};
std::array<PyObject*, MaxAttribId + 1> AttribNameObjects{};
std::array<PyObject*, MaxTagId + 1> TagNumbers{};

PyTypeObject* ElementType = nullptr;
PyTypeObject* IteratorType = nullptr;

enum : Py_ssize_t { fKind, fText, fStart, fEnd, fTagId, fName, fEndTag, fAttributes, FieldCount };

// The fields of Element, in order, with their documentation.
TField ElementFields[FieldCount] = {
    {"kind", nullptr}, // the kinds' names, from the switch table at start
    {"text", "the element's text as the parser collected it (a script's or style's body, "
             "text with entities decoded); for a tag, its tag text such as '<A href=\"x\">': "
             "str in the HTML5 reading, bytes in the default one"},
    {"start", "the offset of the element's first byte in the input (in code points for a "
              "str, in the UTF-8 form of a page in another encoding than UTF-8)"},
    {"end", "the offset one past the last byte the element consumed, counted as start"},
    {"tag_id", "for a tag, script or style: the tag's number (1 to 92; 0 for a name the "
               "table lacks, in the HTML5 reading); else None"},
    {"name", "for a tag, script or style: the tag's name, in lower case in the HTML5 "
             "reading, the table's upper-case name in the default one; else None"},
    {"end_tag", "for a tag, script or style: True for an end tag; else None"},
    {"attributes", "for a tag, script or style: a list of (name, value) pairs in source order, "
                   "names str, values str in the HTML5 reading and bytes in the default one; "
                   "else None"},
};

constexpr const char* ElementDoc =
    "One element of an HTML document, as qzhtml.parse yields it: a named tuple "
    "(kind, text, start, end, tag_id, name, end_tag, attributes), made by "
    "collections.namedtuple, so _fields, _asdict() and pandas.DataFrame(elements) work.";

// What one iterator owns: the input, the parser and a reused buffer for tag text.
struct TRun {
  TRun(PyObject* Data, bool InHtml5) : Source(Data, InHtml5), Html5(InHtml5) {}
  TSource Source;
  bool Html5;
  std::string Encoding;                 // the transport label
  TPage Page;                           // a buffer or str, decoded whole
  std::optional<TStreamDecoder> Stream; // a file object, decoded as it is read
  TOffsets Offsets;
  THtmlReporter Reporter;
  std::string TagText;
  bool Started = false;
};

struct TIterator {
  PyObject_HEAD TRun* Run; // null once the run has ended, by its end or an error
  bool Running;
};

TIterator* AsIterator(PyObject* Self) {
  return reinterpret_cast<TIterator*>(Self);
}

PyObject* NewBytes(std::string_view Bytes) {
  return PyBytes_FromStringAndSize(Bytes.data(), static_cast<Py_ssize_t>(Bytes.size()));
}

void SetItem(PyObject* Element, Py_ssize_t Index, PyObject* Value) {
  PyTuple_SET_ITEM(Element, Index, Value);
}

// A name the tables lack, as str: bytes outside UTF-8 as U+DC80 plus the byte, which
// os.fsencode turns back into the byte (the default reading's names).
PyObject* NewName(std::string_view Name) {
  return PyUnicode_DecodeUTF8(Name.data(), static_cast<Py_ssize_t>(Name.size()), "surrogateescape");
}

// Text of the HTML5 reading: UTF-8 by then, but for bytes of a page taken for UTF-8 that
// are not, which read as U+FFFD.
PyObject* NewText(std::string_view Text) {
  return PyUnicode_DecodeUTF8(Text.data(), static_cast<Py_ssize_t>(Text.size()), "replace");
}

// The element the reporter has just delivered; null with the error set. Fields left null
// by a failure are released with the element.
PyObject* MakeElement(TRun& Run) {
  const THtmlReporter& R = Run.Reporter;
  const TElementKind Kind = R.ElementKind();
  PyObject* (*const Text)(std::string_view) = Run.Html5 ? NewText : NewBytes;
  if (Run.Stream)
    Run.Offsets.SetDelta(Run.Stream->Delta());
  // The named tuple is a tuple subclass without fields of its own: made as tuple's own
  // constructor makes one, without a call through its Python __new__.
  PyObject* Element = ElementType->tp_alloc(ElementType, FieldCount);
  if (Element == nullptr)
    return nullptr;
  SetItem(Element, fKind, Py_NewRef(KindNames[Kind]));
  SetItem(Element, fStart, PyLong_FromUnsignedLongLong(Run.Offsets(R.ElementStart())));
  SetItem(Element, fEnd, PyLong_FromUnsignedLongLong(Run.Offsets(R.ElementEnd())));
  if (Kind != ekTag && Kind != ekScript && Kind != ekStyle) {
    SetItem(Element, fText, Text(R.ElementView()));
    for (Py_ssize_t I = fTagId; I < FieldCount; ++I)
      SetItem(Element, I, Py_NewRef(Py_None));
  } else {
    const THtmlTag& Tag = R.HtmlTag();
    if (Kind == ekTag) {
      Run.TagText.clear();
      Tag.AppendTagText(Run.TagText);
      SetItem(Element, fText, Text(Run.TagText));
    } else {
      SetItem(Element, fText, Text(R.ElementView()));
    }
    const int Number = Tag.TagID < 0 ? -Tag.TagID : Tag.TagID;
    SetItem(Element, fTagId, Py_NewRef(TagNumbers[static_cast<std::size_t>(Number)]));
    PyObject* Known = Number == 0 ? nullptr
                      : Run.Html5 ? LowerTagName(Number)
                                  : TagNameObjects[static_cast<std::size_t>(Number)];
    SetItem(Element, fName,
            Known       ? Py_NewRef(Known)
            : Run.Html5 ? NewText(Tag.TagName())
                        : NewName(Tag.TagName()));
    SetItem(Element, fEndTag, Py_NewRef(Tag.IsEndTag() ? Py_True : Py_False));
    const std::int32_t Count = Tag.AttribCount();
    PyObject* List = PyList_New(Count);
    SetItem(Element, fAttributes, List);
    if (List == nullptr) {
      Py_DECREF(Element);
      return nullptr;
    }
    for (std::int32_t I = 0; I < Count; ++I) {
      const std::uint8_t ID = Tag.AttribID(I);
      PyObject* Name = ID != 0     ? Py_NewRef(AttribName(ID))
                       : Run.Html5 ? NewText(Tag.AttribName(I))
                                   : NewName(Tag.AttribName(I));
      PyObject* Value = Name ? Text(Tag.AttribValueView(I)) : nullptr;
      PyObject* Pair = Value ? PyTuple_Pack(2, Name, Value) : nullptr;
      Py_XDECREF(Name);
      Py_XDECREF(Value);
      if (Pair == nullptr) {
        Py_DECREF(Element);
        return nullptr;
      }
      PyList_SET_ITEM(List, I, Pair);
    }
  }
  for (Py_ssize_t I = 0; I < FieldCount; ++I) {
    if (PyTuple_GET_ITEM(Element, I) == nullptr) {
      Py_DECREF(Element);
      return nullptr;
    }
  }
  return Element;
}

// The HTML5 reading parses the page decoded to UTF-8: a buffer or str decoded whole, a
// file as its blocks are read.
void StartRun(TRun& Run) {
  if (!Run.Html5) {
    Run.Source.Start(Run.Reporter);
  } else if (Run.Source.IsFile()) {
    Run.Stream.emplace(Run.Encoding);
    Run.Source.StartDecoded(Run.Reporter, *Run.Stream);
  } else {
    ReadPage(Run.Source, Run.Page);
    WithoutGil(Run.Page.Owned, [&] { DecodePage(Run.Page, Run.Encoding); });
    Run.Offsets = Run.Page.Offsets;
    Run.Reporter.StartParsing(Run.Page.Bytes);
  }
}

void EndRun(TIterator* Self) {
  TRun* Run = Self->Run;
  Self->Run = nullptr;
  delete Run;
}

PyObject* IteratorNext(PyObject* Object) {
  TIterator* Self = AsIterator(Object);
  if (Self->Run == nullptr)
    return nullptr;
  // A file object's read() runs Python code in the middle of a parse; should it advance this
  // iterator, the parser would be entered again and its state torn.
  if (Self->Running) {
    PyErr_SetString(PyExc_ValueError, "qzhtml: this parse is already running");
    return nullptr;
  }
  Self->Running = true;
  PyObject* Element = nullptr;
  try {
    // Started here rather than by parse(), so that what a file's first read() raises comes
    // out of the iteration like any later one.
    TRun& Run = *Self->Run;
    if (!Run.Started) {
      Run.Started = true;
      StartRun(Run);
    }
    if (Run.Reporter.ReadElement())
      Element = MakeElement(Run);
  } catch (...) {
    SetErrorFromException();
  }
  Self->Running = false;
  if (Element == nullptr)
    EndRun(Self);
  return Element;
}

int IteratorTraverse(PyObject* Object, visitproc visit, void* arg) {
  TIterator* Self = AsIterator(Object);
  Py_VISIT(Py_TYPE(Object));
  return Self->Run ? Self->Run->Source.Traverse(visit, arg) : 0;
}

int IteratorClear(PyObject* Object) {
  TIterator* Self = AsIterator(Object);
  if (!Self->Running)
    EndRun(Self);
  return 0;
}

void IteratorDealloc(PyObject* Object) {
  PyTypeObject* Type = Py_TYPE(Object);
  PyObject_GC_UnTrack(Object);
  EndRun(AsIterator(Object));
  Type->tp_free(Object);
  Py_DECREF(Type);
}

PyType_Slot IteratorSlots[] = {
    {Py_tp_doc,
     const_cast<char*>("Iterator over the elements of one document, as qzhtml.parse returns it. It "
                       "holds the input (and a bytearray's buffer, which cannot be resized "
                       "meanwhile) until it is exhausted or released.")},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(IteratorNext)},
    {Py_tp_traverse, reinterpret_cast<void*>(IteratorTraverse)},
    {Py_tp_clear, reinterpret_cast<void*>(IteratorClear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(IteratorDealloc)},
    {0, nullptr},
};

PyType_Spec IteratorSpec = {
    "qzhtml.ElementIterator",
    sizeof(TIterator),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    IteratorSlots,
};

} // namespace

PyTypeObject* NewNamedTupleType(const char* TypeName, const TField* Fields, Py_ssize_t Count,
                                const char* TypeDocText) {
  PyObject* Collections = PyImport_ImportModule("collections");
  PyObject* Factory = Collections ? PyObject_GetAttrString(Collections, "namedtuple") : nullptr;
  Py_XDECREF(Collections);
  PyObject* Names = Factory ? PyTuple_New(Count) : nullptr;
  for (Py_ssize_t I = 0; Names && I < Count; ++I) {
    PyObject* Name = PyUnicode_FromString(Fields[I].Name);
    if (Name == nullptr)
      Py_CLEAR(Names);
    else
      PyTuple_SET_ITEM(Names, I, Name);
  }
  PyObject* Args = Names ? Py_BuildValue("(sO)", TypeName, Names) : nullptr;
  PyObject* Keywords = Args ? Py_BuildValue("{ss}", "module", "qzhtml") : nullptr;
  PyObject* Type = Keywords ? PyObject_Call(Factory, Args, Keywords) : nullptr;
  Py_XDECREF(Factory);
  Py_XDECREF(Names);
  Py_XDECREF(Args);
  Py_XDECREF(Keywords);
  if (Type == nullptr)
    return nullptr;
  PyObject* TypeDoc = PyUnicode_FromString(TypeDocText);
  bool Documented =
      TypeDoc && PyType_Check(Type) && PyObject_SetAttrString(Type, "__doc__", TypeDoc) == 0;
  Py_XDECREF(TypeDoc);
  for (Py_ssize_t I = 0; Documented && I < Count; ++I) {
    PyObject* Getter = PyObject_GetAttrString(Type, Fields[I].Name);
    PyObject* Doc = Getter ? PyUnicode_FromString(Fields[I].Doc) : nullptr;
    Documented = Doc && PyObject_SetAttrString(Getter, "__doc__", Doc) == 0;
    Py_XDECREF(Getter);
    Py_XDECREF(Doc);
  }
  if (!Documented) {
    Py_DECREF(Type);
    return nullptr;
  }
  return reinterpret_cast<PyTypeObject*>(Type);
}

namespace {

PyObject* NewString(std::string_view Text) {
  PyObject* S = PyUnicode_FromStringAndSize(Text.data(), static_cast<Py_ssize_t>(Text.size()));
  if (S != nullptr)
    PyUnicode_InternInPlace(&S);
  return S;
}

} // namespace

std::string KindNameList(std::string_view Quote, std::string_view Last) {
  std::vector<std::string_view> Names;
  for (const TReportSwitchInfo& S : ReportSwitchTable)
    if (S.Kind != ekNone)
      Names.push_back(S.Name);
  std::string List;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    if (I > 0)
      List += I + 1 == Names.size() ? Last : ", ";
    List.append(Quote).append(Names[I]).append(Quote);
  }
  return List;
}

PyObject* AttribName(std::uint8_t ID) noexcept {
  return AttribNameObjects[ID];
}

bool InitElementTypes(PyObject* Module) {
  static const std::string KindDoc = "the kind: " + KindNameList("'", " or ");
  ElementFields[fKind].Doc = KindDoc.c_str();
  for (std::size_t K = 0; K < KindNames.size(); ++K)
    if (!(KindNames[K] = NewString(ElementKindName(static_cast<TElementKind>(K)))))
      return false;
  for (std::size_t T = 0; T < TagNameObjects.size(); ++T) {
    if (!(TagNameObjects[T] = NewString(TagNames[T])))
      return false;
    if (!(TagNumbers[T] = PyLong_FromSize_t(T)))
      return false;
  }
  for (std::size_t A = 0; A < AttribNameObjects.size(); ++A)
    if (!(AttribNameObjects[A] = NewString(AttribNames[A])))
      return false;

  if (!(ElementType = NewNamedTupleType("Element", ElementFields, FieldCount, ElementDoc)))
    return false;
  IteratorType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&IteratorSpec));
  if (IteratorType == nullptr)
    return false;
  return PyModule_AddObjectRef(Module, "Element", reinterpret_cast<PyObject*>(ElementType)) == 0 &&
         PyModule_AddObjectRef(Module, "ElementIterator",
                               reinterpret_cast<PyObject*>(IteratorType)) == 0;
}

PyObject* NewElementIterator(PyObject* Data, std::uint32_t Flags, bool Entities, bool Html5,
                             const std::string& Encoding) {
  PyObject* Object = PyType_GenericAlloc(IteratorType, 0);
  if (Object == nullptr)
    return nullptr;
  TIterator* Self = AsIterator(Object);
  try {
    Self->Run = new TRun(Data, Html5);
    Self->Run->Encoding = Encoding;
    Self->Run->Reporter.SetReportFlags(Flags);
    Self->Run->Reporter.SetConvertEntities(Entities);
    Self->Run->Reporter.SetHtml5Syntax(Html5);
    Self->Run->Reporter.SetUtf8References(Html5);
  } catch (...) {
    SetErrorFromException();
    Py_DECREF(Object);
    return nullptr;
  }
  return Object;
}

} // namespace qzpy
