#include "Source.h"

#include <new>
#include <stdexcept>

namespace qzpy {

namespace {

// A file is read in blocks of this size, never whole: the parser needs no more than the
// block it stands in.
constexpr Py_ssize_t BlockSize = 65536;

[[noreturn]] void Raise(PyObject* Type, const char* Message) {
  PyErr_SetString(Type, Message);
  throw TPythonError{};
}

// The attribute Name of Object, or null when it has none; any other error is raised.
PyObject* OptionalAttr(PyObject* Object, const char* Name) {
  PyObject* Value = PyObject_GetAttrString(Object, Name);
  if (Value == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError))
      throw TPythonError{};
    PyErr_Clear();
  }
  return Value;
}

// io.TextIOBase, looked up when the module is imported: a lazy lookup inside a function's
// static initialiser could deadlock, as the import may let another thread take the GIL and
// block on the initialiser.
PyObject* TextIOBase = nullptr;

// A text file has read() too, but hands out str: refused before the first read.
bool IsTextFile(PyObject* Object) {
  const int Is = PyObject_IsInstance(Object, TextIOBase);
  if (Is < 0)
    throw TPythonError{};
  return Is != 0;
}

} // namespace

bool InitSources() {
  PyObject* Io = PyImport_ImportModule("io");
  TextIOBase = Io ? PyObject_GetAttrString(Io, "TextIOBase") : nullptr;
  Py_XDECREF(Io);
  return TextIOBase != nullptr;
}

TSource::TSource(PyObject* Data) {
  try {
    Open(Data);
  } catch (...) {
    Release();
    throw;
  }
}

void TSource::Open(PyObject* Data) {
  if (PyObject_CheckBuffer(Data)) {
    // The export is held for the whole run, so a bytearray cannot be resized under the
    // parser.
    if (PyObject_GetBuffer(Data, &FView, PyBUF_SIMPLE) != 0)
      throw TPythonError{};
    FHaveView = true;
    FImmutable = PyBytes_Check(Data);
  } else {
    if (IsTextFile(Data))
      Raise(PyExc_TypeError, "data must be a binary file object, not a text file "
                             "(open the file in binary mode)");
    FReadMethod = OptionalAttr(Data, "readinto");
    if (FReadMethod != nullptr) {
      FReadInto = true;
      FBlock = PyByteArray_FromStringAndSize(nullptr, BlockSize);
      if (FBlock == nullptr)
        throw TPythonError{};
      if (PyObject_GetBuffer(FBlock, &FBlockView, PyBUF_SIMPLE) != 0)
        throw TPythonError{};
      FHaveBlockView = true;
    } else {
      FReadMethod = OptionalAttr(Data, "read");
      if (FReadMethod == nullptr) {
        PyErr_Format(PyExc_TypeError,
                     "data must be bytes, bytearray, memoryview or a binary file object, "
                     "not %.100s",
                     Py_TYPE(Data)->tp_name);
        throw TPythonError{};
      }
    }
  }
  FData = Py_NewRef(Data);
}

TSource::~TSource() {
  Release();
}

void TSource::Release() noexcept {
  ReleaseBlock();
  if (FHaveView)
    PyBuffer_Release(&FView);
  FHaveView = false;
  Py_CLEAR(FReadMethod);
  Py_CLEAR(FData);
}

void TSource::ReleaseBlock() noexcept {
  if (FHaveBlockView)
    PyBuffer_Release(&FBlockView);
  FHaveBlockView = false;
  Py_CLEAR(FBlock);
}

int Utf16Mark(std::span<const std::uint8_t> Head) noexcept {
  if (Head.size() < 2)
    return 0;
  if (Head[0] == 0xFF && Head[1] == 0xFE)
    return 1;
  return Head[0] == 0xFE && Head[1] == 0xFF ? 2 : 0;
}

void TSource::Start(qzhtml::TAbstractHtmlParser& Parser, bool Utf16) {
  if (FReadMethod != nullptr) {
    Parser.OnReadBlock = Utf16 ? qzhtml::Bind<&TSource::NextTranscodedBlock>(*this)
                               : qzhtml::Bind<&TSource::NextBlock>(*this);
    Parser.StartParsing();
    return;
  }
  std::span<const std::uint8_t> All(static_cast<const std::uint8_t*>(FView.buf),
                                    static_cast<std::size_t>(FView.len));
  if (const int Mark = Utf16 ? Utf16Mark(All) : 0) {
    qzhtml::TUtf16Decoder Decoder(Mark == 2);
    FOut.clear();
    FOut.reserve(All.size() + All.size() / 2);
    Decoder.Decode(All.subspan(2), FOut);
    Decoder.Finish(FOut);
    All = std::span(reinterpret_cast<const std::uint8_t*>(FOut.data()), FOut.size());
  }
  Parser.StartParsing(All);
}

std::span<const std::uint8_t> TSource::ReadAll(std::string& Out) {
  if (FReadMethod == nullptr)
    return {static_cast<const std::uint8_t*>(FView.buf), static_cast<std::size_t>(FView.len)};
  Out.clear();
  for (std::span<const std::uint8_t> Block; !(Block = NextBlock()).empty();)
    Out.append(reinterpret_cast<const char*>(Block.data()), Block.size());
  return {reinterpret_cast<const std::uint8_t*>(Out.data()), Out.size()};
}

std::span<const std::uint8_t> TSource::NextTranscodedBlock() {
  const auto AsSpan = [](const std::string& S) {
    return std::span(reinterpret_cast<const std::uint8_t*>(S.data()), S.size());
  };
  if (!FHeadRead) {
    // Reads may hand out a byte at a time: the mark is told from the first two bytes.
    FHeadRead = true;
    FOut.clear();
    while (FOut.size() < 2) {
      const std::span<const std::uint8_t> Block = NextBlock();
      if (Block.empty())
        break;
      FOut.append(reinterpret_cast<const char*>(Block.data()), Block.size());
    }
    const int Mark = Utf16Mark(AsSpan(FOut));
    if (Mark == 0)
      return AsSpan(FOut);
    FDecoder.emplace(Mark == 2);
    const std::string Head = FOut.substr(2);
    FOut.clear();
    FDecoder->Decode(AsSpan(Head), FOut);
    if (!FOut.empty())
      return AsSpan(FOut);
  }
  if (!FDecoder)
    return NextBlock();
  FOut.clear();
  // An empty block ends the input: read on until the decoder gives something or the file
  // ends.
  while (FOut.empty() && !FFinished) {
    const std::span<const std::uint8_t> Block = NextBlock();
    if (Block.empty()) {
      FDecoder->Finish(FOut);
      FFinished = true;
    } else {
      FDecoder->Decode(Block, FOut);
    }
  }
  return AsSpan(FOut);
}

int TSource::Traverse(visitproc visit, void* arg) {
  Py_VISIT(FData);
  Py_VISIT(FReadMethod);
  Py_VISIT(FBlock);
  return 0;
}

std::span<const std::uint8_t> TSource::NextBlock() {
  return FReadInto ? ReadIntoBlock() : ReadBlock();
}

std::span<const std::uint8_t> TSource::ReadIntoBlock() {
  PyObject* Result = PyObject_CallOneArg(FReadMethod, FBlock);
  if (Result == nullptr)
    throw TPythonError{};
  if (!PyLong_Check(Result)) {
    PyErr_Format(PyExc_TypeError, "data: readinto() returned %.100s, not int",
                 Py_TYPE(Result)->tp_name);
    Py_DECREF(Result);
    throw TPythonError{};
  }
  const Py_ssize_t N = PyLong_AsSsize_t(Result);
  Py_DECREF(Result);
  if (N == -1 && PyErr_Occurred())
    throw TPythonError{};
  if (N < 0 || N > FBlockView.len) {
    PyErr_Format(PyExc_ValueError, "data: readinto() returned %zd for a buffer of %zd bytes", N,
                 FBlockView.len);
    throw TPythonError{};
  }
  return {static_cast<const std::uint8_t*>(FBlockView.buf), static_cast<std::size_t>(N)};
}

// The block read() returned is kept, with its buffer export, until the next call.
std::span<const std::uint8_t> TSource::ReadBlock() {
  ReleaseBlock();
  PyObject* Result = PyObject_CallFunction(FReadMethod, "n", BlockSize);
  if (Result == nullptr)
    throw TPythonError{};
  if (!PyObject_CheckBuffer(Result)) {
    PyErr_Format(PyExc_TypeError, "data: read() returned %.100s, not bytes",
                 Py_TYPE(Result)->tp_name);
    Py_DECREF(Result);
    throw TPythonError{};
  }
  FBlock = Result;
  if (PyObject_GetBuffer(FBlock, &FBlockView, PyBUF_SIMPLE) != 0)
    throw TPythonError{};
  FHaveBlockView = true;
  return {static_cast<const std::uint8_t*>(FBlockView.buf),
          static_cast<std::size_t>(FBlockView.len)};
}

void SetErrorFromException() noexcept {
  try {
    throw;
  } catch (const TPythonError&) {
  } catch (const std::length_error& E) {
    PyErr_SetString(PyExc_ValueError, E.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& E) {
    PyErr_SetString(PyExc_RuntimeError, E.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "qzhtml: unknown C++ exception");
  }
}

} // namespace qzpy
