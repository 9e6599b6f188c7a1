#include "Source.h"

#include "Decoding.h"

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

TSource::TSource(PyObject* Data, bool AcceptStr) {
  try {
    if (PyUnicode_Check(Data) && !AcceptStr)
      Raise(PyExc_TypeError, "data must be bytes, bytearray, memoryview or a binary file "
                             "object, not str (a str is read by the HTML5 reading only)");
    Open(Data);
  } catch (...) {
    Release();
    throw;
  }
}

void TSource::Open(PyObject* Data) {
  if (PyUnicode_Check(Data)) {
    // The str's own UTF-8, cached with it; one with lone surrogates is encoded here with
    // them, and they read as U+FFFD.
    Py_ssize_t Size = 0;
    const char* Utf8 = PyUnicode_AsUTF8AndSize(Data, &Size);
    if (Utf8 == nullptr) {
      PyErr_Clear();
      PyObject* Bytes = PyUnicode_AsEncodedString(Data, "utf-8", "surrogatepass");
      if (Bytes == nullptr)
        throw TPythonError{};
      FStrUtf8.assign(PyBytes_AS_STRING(Bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(Bytes)));
      Py_DECREF(Bytes);
      // Each surrogate (ED A0..BF xx) becomes U+FFFD, of the same length.
      for (std::size_t I = 0; I + 2 < FStrUtf8.size(); ++I) {
        if (static_cast<unsigned char>(FStrUtf8[I]) == 0xED &&
            static_cast<unsigned char>(FStrUtf8[I + 1]) >= 0xA0)
          FStrUtf8.replace(I, 3, "\xEF\xBF\xBD");
      }
      Utf8 = FStrUtf8.data();
      Size = static_cast<Py_ssize_t>(FStrUtf8.size());
    }
    FAll = {reinterpret_cast<const std::uint8_t*>(Utf8), static_cast<std::size_t>(Size)};
    FIsStr = FImmutable = true;
  } else if (PyObject_CheckBuffer(Data)) {
    // The export is held for the whole run, so a bytearray cannot be resized under the
    // parser.
    if (PyObject_GetBuffer(Data, &FView, PyBUF_SIMPLE) != 0)
      throw TPythonError{};
    FHaveView = true;
    FImmutable = PyBytes_Check(Data);
    FAll = {static_cast<const std::uint8_t*>(FView.buf), static_cast<std::size_t>(FView.len)};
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
                     "data must be bytes, bytearray, memoryview, str or a binary file "
                     "object, not %.100s",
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

void TSource::Start(qzhtml::TAbstractHtmlParser& Parser) {
  if (FReadMethod != nullptr) {
    Parser.OnReadBlock = qzhtml::Bind<&TSource::NextBlock>(*this);
    Parser.StartParsing();
  } else {
    Parser.StartParsing(FAll);
  }
}

void TSource::StartDecoded(qzhtml::TAbstractHtmlParser& Parser, TStreamDecoder& Decoder) {
  FDecoder = &Decoder;
  Parser.OnReadBlock = qzhtml::Bind<&TSource::NextDecodedBlock>(*this);
  Parser.StartParsing();
}

std::span<const std::uint8_t> TSource::ReadAll(std::string& Out) {
  if (FReadMethod == nullptr)
    return FAll;
  Out.clear();
  for (std::span<const std::uint8_t> Block; !(Block = NextBlock()).empty();)
    Out.append(reinterpret_cast<const char*>(Block.data()), Block.size());
  return {reinterpret_cast<const std::uint8_t*>(Out.data()), Out.size()};
}

std::span<const std::uint8_t> TSource::NextDecodedBlock() {
  const auto AsSpan = [](const std::string& S) {
    return std::span(reinterpret_cast<const std::uint8_t*>(S.data()), S.size());
  };
  if (!FHeadRead) {
    // Reads may hand out a few bytes at a time: the head grows to 1,024 bytes at least, and
    // on until the decoder can tell.
    FHeadRead = true;
    std::string Head;
    bool AtEnd = false;
    FOut.clear();
    for (;;) {
      const std::span<const std::uint8_t> Block = NextBlock();
      AtEnd = Block.empty();
      Head.append(reinterpret_cast<const char*>(Block.data()), Block.size());
      if ((AtEnd || Head.size() >= 1024) && FDecoder->Head(AsSpan(Head), AtEnd, FOut))
        break;
    }
    FFinished = AtEnd;
    if (!FOut.empty() || FFinished)
      return AsSpan(FOut);
  }
  if (FDecoder->PassThrough())
    return NextBlock();
  FOut.clear();
  // An empty block ends the input: read on until the decoder gives something or the file
  // ends.
  while (FOut.empty() && !FFinished) {
    const std::span<const std::uint8_t> Block = NextBlock();
    FFinished = Block.empty();
    FDecoder->Next(Block, FOut);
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
  } catch (const qzhtml::EElementTooLarge& E) {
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
