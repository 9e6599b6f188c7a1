// Source.h: where a parse from Python reads its bytes: a buffer held for the whole run, or a
// binary file object read in blocks.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <qzhtml/qzEncoding.h>
#include <qzhtml/qzHtmlParser.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qzpy {

// Thrown through the parser when Python code called from it (a file object's read) has
// raised: the Python error is already set and is what the caller reports.
struct TPythonError {};

// The input of one run. Every member needs the GIL, except the parse of a buffer once
// Start() has run.
class TSource {
public:
  // From any object with the buffer protocol (bytes, bytearray, memoryview, mmap...) or a
  // binary file object (readinto() or read()); else a TypeError naming "data". Throws
  // TPythonError with the error set.
  explicit TSource(PyObject* Data);
  ~TSource();
  TSource(const TSource&) = delete;
  TSource& operator=(const TSource&) = delete;

  // Starts a run of Parser over the input. With Utf16 set, an input that starts with a UTF-16
  // byte order mark is handed to the parser as UTF-8, without the mark; the parser's offsets
  // are then those of the UTF-8 form.
  void Start(qzhtml::TAbstractHtmlParser& Parser, bool Utf16 = false);
  // The whole input: the buffer, or a file read to its end into Out. The view stays valid
  // while this source and Out live.
  std::span<const std::uint8_t> ReadAll(std::string& Out);
  // True for an immutable buffer: a run over it touches no Python object, so it may let other
  // threads run.
  bool Immutable() const noexcept { return FImmutable; }
  // True for a file object, read in blocks.
  bool IsFile() const noexcept { return FReadMethod != nullptr; }
  // Calls Visit on every object held, for the garbage collector.
  int Traverse(visitproc visit, void* arg);

private:
  // The next block of the file, empty at its end; the block stays valid until the next call.
  std::span<const std::uint8_t> NextBlock();
  // NextBlock() through the UTF-16 check: the first bytes are gathered until a byte order
  // mark can be told, then the blocks pass through FDecoder when there is one.
  std::span<const std::uint8_t> NextTranscodedBlock();
  std::span<const std::uint8_t> ReadIntoBlock();
  std::span<const std::uint8_t> ReadBlock();
  void Open(PyObject* Data);
  void Release() noexcept;
  void ReleaseBlock() noexcept;

  PyObject* FData = nullptr; // the argument, kept alive for the run
  Py_buffer FView{};         // the data's buffer, or the current block of read()
  bool FHaveView = false;
  bool FImmutable = false;
  PyObject* FReadMethod = nullptr; // the file's bound readinto or read
  bool FReadInto = false;
  PyObject* FBlock = nullptr; // the bytearray readinto fills, or the bytes read returned
  Py_buffer FBlockView{};     // held while FBlock lives, so it is never resized
  bool FHaveBlockView = false;
  // While transcoding: the decoder once a UTF-16 mark was found, the bytes handed out last.
  bool FHeadRead = false;
  bool FFinished = false;
  std::optional<qzhtml::TUtf16Decoder> FDecoder;
  std::string FOut;
};

// The UTF-16 byte order of a document that starts with Head, from its byte order mark:
// 1 for little-endian, 2 for big-endian, 0 for neither.
int Utf16Mark(std::span<const std::uint8_t> Head) noexcept;

// Looks up what TSource needs from Python; called once, when the module is imported. False
// with the Python error set when it fails.
bool InitSources();

// Sets the Python error for the C++ exception being handled (called inside a catch block):
// an element past the parser's limit is a ValueError, running out of memory a MemoryError.
// TPythonError leaves the error that is already set.
void SetErrorFromException() noexcept;

} // namespace qzpy
