// Arguments.h: the arguments of parse, links, text and sniff, read from a vectorcall, and
// the checks of their types and values. Every message is of bounded size: none quotes more
// than a few dozen characters of what the caller passed, whatever its size.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>

namespace qzpy {

// A function's parameters in order: the first Positional may be passed by position, the
// first Required must be given, the rest are keyword-only.
struct TParameters {
  const char* Function;
  const char* const* Names;
  int Count, Positional, Required;
};

// Fills Values (Count borrowed references, null for those not given) from a METH_FASTCALL
// | METH_KEYWORDS call. Throws TPythonError with a TypeError set that names the function:
// "links() got an unexpected keyword argument 'base'".
void ReadArguments(const TParameters& P, PyObject* const* Args, Py_ssize_t NArgs, PyObject* KwNames,
                   PyObject** Values);

// Whether a value counts as true, as Python's if tests it.
bool Truth(PyObject* Value);

// The report flag word of parse's kinds and flags (either may be null or None).
std::uint32_t ReportFlags(PyObject* Kinds, PyObject* Flags);

// An encoding label given by the caller, checked: None (or null) gives an empty string, a
// label no browser knows a LookupError.
std::string EncodingLabel(PyObject* Encoding);

// The repr of Object, cut to at most 60 characters: for messages.
std::string ShortRepr(PyObject* Object);

} // namespace qzpy
