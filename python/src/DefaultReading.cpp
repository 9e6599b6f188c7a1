// links() and text() in the library's default reading: the HTML 4.01 tables, values as
// bytes as written, entities decoded to Windows-1252 bytes.
#include "Elements.h"
#include "Readings.h"
#include "Source.h"

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlTags.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzpy {

using namespace qzhtml;

namespace {

std::uint8_t AttribId(std::string_view Name) {
  return static_cast<std::uint8_t>(std::find(AttribNames.begin(), AttribNames.end(), Name) -
                                   AttribNames.begin());
}

PyObject* NewBytes(std::string_view Bytes) {
  return PyBytes_FromStringAndSize(Bytes.data(), static_cast<Py_ssize_t>(Bytes.size()));
}

} // namespace

PyObject* DefaultLinks(PyObject* Data) {
  static const std::uint8_t Href = AttribId("href"), Src = AttribId("src"), Rel = AttribId("rel");
  TSource Source(Data, false);
  TLinkReporter Reporter(false);
  Source.Start(Reporter);
  // Values are copied out of the tag record, which the next tag overwrites, into one string,
  // a batch at a time; each batch becomes Python objects once the GIL is back. The batch
  // buffers stay small and are reused, so a large document does not make them grow into
  // fresh pages.
  struct TLink {
    std::size_t Begin, Size, RelBegin, RelSize;
    std::uint64_t Offset;
    std::uint8_t Tag, Attrib;
    bool HasRel;
  };
  std::vector<TLink> Found;
  std::string Values;
  constexpr std::size_t BatchLinks = 4096, BatchBytes = 1 << 18;
  PyObject* Result = PyList_New(0);
  if (Result == nullptr)
    throw TPythonError{};
  try {
    bool More = true;
    while (More) {
      Found.clear();
      Values.clear();
      WithoutGil(Source.Immutable(), [&] {
        while ((More = Reporter.ReadElement())) {
          const THtmlTag& Tag = Reporter.HtmlTag();
          const std::int32_t RelAt = Tag.IndexOfAttrib(Rel);
          for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
            const std::uint8_t ID = Tag.AttribID(I);
            if (ID != Href && ID != Src)
              continue;
            TLink L{Values.size(),
                    0,
                    0,
                    0,
                    Reporter.ElementStart(),
                    static_cast<std::uint8_t>(Tag.TagID),
                    ID,
                    RelAt >= 0};
            Values += Tag.AttribValueView(I);
            L.Size = Values.size() - L.Begin;
            if (L.HasRel) {
              L.RelBegin = Values.size();
              Values += Tag.AttribValueView(RelAt);
              L.RelSize = Values.size() - L.RelBegin;
            }
            Found.push_back(L);
          }
          if (Found.size() >= BatchLinks || Values.size() >= BatchBytes)
            break;
        }
      });
      PyTypeObject* Type = LinkType();
      for (const TLink& L : Found) {
        PyObject* Link = Type->tp_alloc(Type, 5);
        if (Link == nullptr)
          throw TPythonError{};
        PyTuple_SET_ITEM(Link, 0, NewBytes(std::string_view(Values).substr(L.Begin, L.Size)));
        PyTuple_SET_ITEM(Link, 1, PyLong_FromUnsignedLongLong(L.Offset));
        PyTuple_SET_ITEM(Link, 2, Py_NewRef(LowerTagName(L.Tag)));
        PyTuple_SET_ITEM(Link, 3, Py_NewRef(AttribName(L.Attrib)));
        PyTuple_SET_ITEM(Link, 4,
                         L.HasRel ? NewBytes(std::string_view(Values).substr(L.RelBegin, L.RelSize))
                                  : Py_NewRef(Py_None));
        const bool Made =
            PyTuple_GET_ITEM(Link, 0) && PyTuple_GET_ITEM(Link, 1) && PyTuple_GET_ITEM(Link, 4);
        const int Appended = Made ? PyList_Append(Result, Link) : -1;
        Py_DECREF(Link);
        if (Appended != 0)
          throw TPythonError{};
      }
    }
  } catch (...) {
    Py_DECREF(Result);
    throw;
  }
  return Result;
}

PyObject* DefaultText(PyObject* Data, PyObject* Encoding, PyObject* Errors) {
  std::string Out;
  {
    TSource Source(Data, false);
    WithoutGil(Source.Immutable(), [&] {
      TTextReporter Reporter(false);
      Source.Start(Reporter);
      Out = ReadText(Reporter);
    });
  }
  if (Encoding == nullptr || Encoding == Py_None)
    return NewBytes(Out);
  // Any codec Python knows, with the caller's errors handler, as before the HTML5 reading.
  const char* Codec = PyUnicode_AsUTF8(Encoding);
  const char* Handler = Codec ? PyUnicode_AsUTF8(Errors) : nullptr;
  PyObject* Decoded =
      Handler ? PyUnicode_Decode(Out.data(), static_cast<Py_ssize_t>(Out.size()), Codec, Handler)
              : nullptr;
  if (Decoded == nullptr)
    throw TPythonError{};
  return Decoded;
}

} // namespace qzpy
