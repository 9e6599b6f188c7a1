#include "Elements.h"

#include "Source.h"

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlKinds.h>
#include <qzhtml/qzHtmlParser.h>
#include <qzhtml/qzHtmlTags.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qzpy {

namespace {

using namespace qzhtml;

// One object per kind name, tag name, attribute name and tag number, made once: an element
// then costs a reference count for each, not a new object.
std::array<PyObject*, ekText + 1> KindNames{};
std::array<PyObject*, MaxTagId + 1> TagNameObjects{};
std::array<PyObject*, MaxAttribId + 1> AttribNameObjects{};
std::array<PyObject*, MaxTagId + 1> TagNumbers{};

PyTypeObject* ElementType = nullptr;
PyTypeObject* IteratorType = nullptr;

enum : Py_ssize_t { fKind, fText, fStart, fEnd, fTagId, fName, fEndTag, fAttributes, FieldCount };

PyStructSequence_Field ElementFields[] = {
    {"kind", nullptr}, // the kinds' names, from the switch table at start
    {"text", "bytes: the element's text as the parser collected it (a script's or style's "
             "body, text with entities decoded); for a tag, its tag text such as "
             "b'<A href=\"x\">'"},
    {"start", "the offset of the element's first byte in the input"},
    {"end", "the offset one past the last byte the element consumed"},
    {"tag_id", "for a tag, script or style: the tag's number (1 to 92); else None"},
    {"name", "for a tag, script or style: the tag's upper-case name; else None"},
    {"end_tag", "for a tag, script or style: True for an end tag; else None"},
    {"attributes", "for a tag, script or style: a list of (name, value) pairs in source order, "
                   "names str, values bytes as written; else None"},
    {nullptr, nullptr},
};

PyStructSequence_Desc ElementDesc = {
    "qzhtml.Element",
    "One element of an HTML document, as qzhtml.parse yields it: a named tuple "
    "(kind, text, start, end, tag_id, name, end_tag, attributes).",
    ElementFields,
    FieldCount,
};

// What one iterator owns: the input, the parser and a reused buffer for tag text.
struct TRun {
  explicit TRun(PyObject* Data) : Source(Data) {}
  TSource Source;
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
  PyStructSequence_SET_ITEM(Element, Index, Value);
}

// The element the reporter has just delivered; null with the error set. Fields left null
// by a failure are released with the element.
PyObject* MakeElement(TRun& Run) {
  const THtmlReporter& R = Run.Reporter;
  const TElementKind Kind = R.ElementKind();
  PyObject* Element = PyStructSequence_New(ElementType);
  if (Element == nullptr)
    return nullptr;
  SetItem(Element, fKind, Py_NewRef(KindNames[Kind]));
  SetItem(Element, fStart, PyLong_FromUnsignedLongLong(R.ElementStart()));
  SetItem(Element, fEnd, PyLong_FromUnsignedLongLong(R.ElementEnd()));
  if (Kind != ekTag && Kind != ekScript && Kind != ekStyle) {
    SetItem(Element, fText, NewBytes(R.ElementView()));
    for (Py_ssize_t I = fTagId; I < FieldCount; ++I)
      SetItem(Element, I, Py_NewRef(Py_None));
  } else {
    const THtmlTag& Tag = R.HtmlTag();
    if (Kind == ekTag) {
      Run.TagText.clear();
      Tag.AppendTagText(Run.TagText);
      SetItem(Element, fText, NewBytes(Run.TagText));
    } else {
      SetItem(Element, fText, NewBytes(R.ElementView()));
    }
    const int Number = Tag.TagID < 0 ? -Tag.TagID : Tag.TagID;
    SetItem(Element, fTagId, Py_NewRef(TagNumbers[static_cast<std::size_t>(Number)]));
    SetItem(Element, fName, Py_NewRef(TagNameObjects[static_cast<std::size_t>(Number)]));
    SetItem(Element, fEndTag, Py_NewRef(Tag.TagID < 0 ? Py_True : Py_False));
    const std::int32_t Count = Tag.AttribCount();
    PyObject* List = PyList_New(Count);
    SetItem(Element, fAttributes, List);
    if (List == nullptr) {
      Py_DECREF(Element);
      return nullptr;
    }
    for (std::int32_t I = 0; I < Count; ++I) {
      PyObject* Value = NewBytes(Tag.AttribValueView(I));
      PyObject* Pair = Value ? PyTuple_Pack(2, AttribName(Tag.AttribID(I)), Value) : nullptr;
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
      Run.Source.Start(Run.Reporter);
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
  ElementFields[fKind].doc = KindDoc.c_str();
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

  ElementType = PyStructSequence_NewType(&ElementDesc);
  if (ElementType == nullptr)
    return false;
  IteratorType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&IteratorSpec));
  if (IteratorType == nullptr)
    return false;
  return PyModule_AddObjectRef(Module, "Element", reinterpret_cast<PyObject*>(ElementType)) == 0 &&
         PyModule_AddObjectRef(Module, "ElementIterator",
                               reinterpret_cast<PyObject*>(IteratorType)) == 0;
}

PyObject* NewElementIterator(PyObject* Data, std::uint32_t Flags, bool Entities) {
  PyObject* Object = PyType_GenericAlloc(IteratorType, 0);
  if (Object == nullptr)
    return nullptr;
  TIterator* Self = AsIterator(Object);
  try {
    Self->Run = new TRun(Data);
    Self->Run->Reporter.SetReportFlags(Flags);
    Self->Run->Reporter.SetConvertEntities(Entities);
  } catch (...) {
    SetErrorFromException();
    Py_DECREF(Object);
    return nullptr;
  }
  return Object;
}

} // namespace qzpy
