// Source.h: where a parse from Python reads its bytes: a buffer held for the whole run, or a
// binary file object read in blocks.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <qzhtml/qzHtmlParser.h>

#include <cstdint>
#include <span>
#include <string>

namespace qzpy {

class TStreamDecoder;

// Thrown through the parser when Python code called from it (a file object's read) has
// raised: the Python error is already set and is what the caller reports.
struct TPythonError {};

// The input of one run. Every member needs the GIL, except the parse of a buffer once
// Start() has run.
class TSource {
public:
  // From any object with the buffer protocol (bytes, bytearray, memoryview, mmap...), a str
  // when AcceptStr (its UTF-8 is read) or a binary file object (readinto() or read()); else
  // a TypeError naming "data". Throws TPythonError with the error set.
  explicit TSource(PyObject* Data, bool AcceptStr = true);
  ~TSource();
  TSource(const TSource&) = delete;
  TSource& operator=(const TSource&) = delete;

  // Starts a run of Parser over the input as it is.
  void Start(qzhtml::TAbstractHtmlParser& Parser);
  // Starts a run of Parser over a file object's blocks as Decoder makes them UTF-8.
  void StartDecoded(qzhtml::TAbstractHtmlParser& Parser, TStreamDecoder& Decoder);
  // The whole input: the buffer, or a file read to its end into Out. The view stays valid
  // while this source and Out live.
  std::span<const std::uint8_t> ReadAll(std::string& Out);
  // True for an immutable buffer: a run over it touches no Python object, so it may let other
  // threads run.
  bool Immutable() const noexcept { return FImmutable; }
  // True for a file object, read in blocks.
  bool IsFile() const noexcept { return FReadMethod != nullptr; }
  // True for a str, read as its UTF-8.
  bool IsStr() const noexcept { return FIsStr; }
  // Calls Visit on every object held, for the garbage collector.
  int Traverse(visitproc visit, void* arg);

private:
  // The next block of the file, empty at its end; the block stays valid until the next call.
  std::span<const std::uint8_t> NextBlock();
  // NextBlock() through FDecoder: the first bytes are gathered until it can tell the
  // encoding, then every block passes through it.
  std::span<const std::uint8_t> NextDecodedBlock();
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
  bool FIsStr = false;
  std::string FStrUtf8;               // a str with lone surrogates, encoded with them
  std::span<const std::uint8_t> FAll; // a buffer's or a str's bytes
  // While decoding a file: the decoder, whether the head was read and the end passed, the
  // bytes handed out last.
  TStreamDecoder* FDecoder = nullptr;
  bool FHeadRead = false;
  bool FFinished = false;
  std::string FOut;
};

// Looks up what TSource needs from Python; called once, when the module is imported. False
// with the Python error set when it fails.
bool InitSources();

// Sets the Python error for the C++ exception being handled (called inside a catch block):
// an element past the parser's limit is a ValueError, running out of memory a MemoryError.
// TPythonError leaves the error that is already set.
void SetErrorFromException() noexcept;

} // namespace qzpy
