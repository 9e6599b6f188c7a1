// Elements.h: the element type and the iterator that qzhtml.parse returns, made with the C
// API: one parse creates an object per element, and a class of the binding library per
// element costs several times the parse.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qzpy {

// Creates the types and the strings every element shares, and adds Element and
// ElementIterator to Module. False with the Python error set when it fails.
bool InitElementTypes(PyObject* Module);

// A new iterator over the elements of Data with the report flag word Flags and entity
// decoding on or off, in the HTML5 reading (both of the library's switches, the page
// decoded to UTF-8 in its encoding, Encoding as its transport label, and str fields) or the
// default one (bytes); null with the Python error set (a TypeError naming data).
PyObject* NewElementIterator(PyObject* Data, std::uint32_t Flags, bool Entities, bool Html5,
                             const std::string& Encoding);

// A field of a named tuple type, with its documentation.
struct TField {
  const char* Name;
  const char* Doc;
};

// collections.namedtuple(Name, the fields' names, module="qzhtml"), with the documentation
// of the type and of each field; null with the Python error set.
PyTypeObject* NewNamedTupleType(const char* Name, const TField* Fields, Py_ssize_t Count,
                                const char* Doc);

// The names of the element kinds, in the order of the switch table, each between Quote
// marks: ", " between two, Last before the last one. ("'", " or ") gives "'asp', 'comment',
// ... 'tag' or 'text'".
std::string KindNameList(std::string_view Quote, std::string_view Last);

// The shared attribute name of an attribute ID, a borrowed reference.
PyObject* AttribName(std::uint8_t ID) noexcept;

} // namespace qzpy
