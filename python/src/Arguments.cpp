/*
 * Turns the raw arguments of a Python call into checked C++ values. ReadArguments first sorts
 * positional and keyword values into fixed slots; Truth, ReportFlags and EncodingLabel then each
 * convert what a slot holds. A rejected value leaves a Python exception set and throws
 * TPythonError, which carries no details itself. References are counted by hand, so they are
 * released before a throw as well.
 */
#include "Arguments.h"

#include "Elements.h"
#include "Source.h"

#include <qzhtml/qzEncoding.h>
#include <qzhtml/qzHtmlKinds.h>

#include <algorithm>
#include <string_view>

namespace qzpy {

namespace {

using namespace qzhtml;

// Format must hold exactly one string conversion, which receives the name of Object's type.
[[noreturn]] void RaiseType(PyObject* Type, const char* Format, PyObject* Object) {
  PyErr_Format(Type, Format, Py_TYPE(Object)->tp_name);
  throw TPythonError{};
}

// Text of a str cut to Max characters, "..." marking the cut.
std::string Cut(PyObject* Text, Py_ssize_t Max) {
  const Py_ssize_t Length = PyUnicode_GetLength(Text);
  PyObject* Part = PyUnicode_Substring(Text, 0, std::min(Length, Max));
  // A lone surrogate has no UTF-8 form, so this can fail; the text is then "?" and the error is
  // cleared. Utf8 points into Part, hence the copy before Part is released.
  const char* Utf8 = Part ? PyUnicode_AsUTF8(Part) : nullptr;
  std::string Out = Utf8 ? Utf8 : "?";
  Py_XDECREF(Part);
  PyErr_Clear();
  return Length > Max ? Out + "..." : Out;
}

std::uint32_t FlagWord(PyObject* Flags) {
  // Python's bool is a subclass of int and would pass the index check, so True is refused by name.
  if (!PyIndex_Check(Flags) || PyBool_Check(Flags))
    RaiseType(PyExc_TypeError, "flags must be an int (the report flag word) or None, not %.100s",
              Flags);
  PyObject* Number = PyNumber_Index(Flags);
  if (Number == nullptr)
    throw TPythonError{};
  int Overflow = 0;
  const long long Value = PyLong_AsLongLongAndOverflow(Number, &Overflow);
  Py_DECREF(Number);
  // 2**32 fits a long long and fails the upper bound; 2**70 does not fit and sets Overflow
  // instead. Both end in the same ValueError.
  if (Overflow != 0 || Value < 0 || Value > 0xFFFFFFFF) {
    PyErr_SetString(PyExc_ValueError, "flags must be between 0 and 0xFFFFFFFF");
    throw TPythonError{};
  }
  return static_cast<std::uint32_t>(Value);
}

std::uint32_t KindSetFlags(PyObject* Kinds) {
  // A str can be iterated too: without this test "abc" would be read as the kinds "a", "b" and
  // "c".
  if (PyUnicode_Check(Kinds) || PyBytes_Check(Kinds))
    RaiseType(PyExc_TypeError, "kinds must be a set of kind names or None, not %.100s", Kinds);
  PyObject* Iterator = PyObject_GetIter(Kinds);
  if (Iterator == nullptr) {
    PyErr_Clear();
    RaiseType(PyExc_TypeError, "kinds must be a set of kind names or None, not %.100s", Kinds);
  }
  std::uint32_t Flags = 0;
  while (PyObject* Item = PyIter_Next(Iterator)) {
    // Name points into Item, so Item is held until the lookup is over. A str that cannot be
    // encoded gives null and is reported as an unknown kind.
    const char* Name = PyUnicode_Check(Item) ? PyUnicode_AsUTF8(Item) : nullptr;
    const auto Row = Name == nullptr
                         ? ReportSwitchTable.end()
                         : std::find_if(ReportSwitchTable.begin(), ReportSwitchTable.end(),
                                        [Name](const TReportSwitchInfo& S) {
                                          return S.Kind != ekNone && S.Name == Name;
                                        });
    if (Row == ReportSwitchTable.end()) {
      static const std::string Known = KindNameList("", ", ");
      PyErr_Clear();
      if (!PyUnicode_Check(Item))
        PyErr_Format(PyExc_TypeError, "kinds must hold kind names (str), not %.100s",
                     Py_TYPE(Item)->tp_name);
      else
        PyErr_Format(PyExc_ValueError, "kinds: unknown kind %s (known: %s)",
                     ShortRepr(Item).c_str(), Known.c_str());
      Py_DECREF(Item);
      Py_DECREF(Iterator);
      throw TPythonError{};
    }
    // Naming a kind twice changes nothing. An empty set gives 0, unlike None, which gives
    // DefaultReportFlags.
    Flags |= Row->Flag;
    Py_DECREF(Item);
  }
  Py_DECREF(Iterator);
  // PyIter_Next returns null both at the end and on an error; only the error indicator tells them
  // apart.
  if (PyErr_Occurred())
    throw TPythonError{};
  return Flags;
}

bool Given(PyObject* Value) {
  return Value != nullptr && Value != Py_None;
}

} // namespace

// Clears the error indicator on its way, so call it before setting an exception, as the arguments
// of PyErr_Format do. A repr that raises gives "?".
std::string ShortRepr(PyObject* Object) {
  PyObject* Repr = PyObject_Repr(Object);
  if (Repr == nullptr) {
    PyErr_Clear();
    return "?";
  }
  std::string Out = Cut(Repr, 60);
  Py_DECREF(Repr);
  return Out;
}

void ReadArguments(const TParameters& P, PyObject* const* Args, Py_ssize_t NArgs, PyObject* KwNames,
                   PyObject** Values) {
  std::fill(Values, Values + P.Count, nullptr);
  if (NArgs > P.Positional) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %d positional argument%s (%zd given)",
                 P.Function, P.Positional, P.Positional == 1 ? "" : "s", NArgs);
    throw TPythonError{};
  }
  std::copy(Args, Args + NArgs, Values);
  const Py_ssize_t NKeywords = KwNames ? PyTuple_GET_SIZE(KwNames) : 0;
  for (Py_ssize_t K = 0; K < NKeywords; ++K) {
    PyObject* Name = PyTuple_GET_ITEM(KwNames, K);
    int I = 0;
    while (I < P.Count && PyUnicode_CompareWithASCIIString(Name, P.Names[I]) != 0)
      ++I;
    if (I == P.Count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", P.Function,
                   Cut(Name, 40).c_str());
      throw TPythonError{};
    }
    // A slot already filled by position, or by an earlier keyword, must not be overwritten
    // silently.
    if (Values[I] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", P.Function,
                   P.Names[I]);
      throw TPythonError{};
    }
    // Keyword values follow the positional ones in Args, in the order of KwNames: with NArgs 1,
    // the first is Args[1].
    Values[I] = Args[NArgs + K];
  }
  // Checked last, because a required argument may also come by keyword. None passes here; only an
  // empty slot is missing.
  for (int I = 0; I < P.Required; ++I) {
    if (Values[I] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", P.Function, P.Names[I]);
      throw TPythonError{};
    }
  }
}

bool Truth(PyObject* Value) {
  // A negative result means that the object's own truth test raised, and its exception is already
  // set.
  const int Is = PyObject_IsTrue(Value);
  if (Is < 0)
    throw TPythonError{};
  return Is != 0;
}

std::uint32_t ReportFlags(PyObject* Kinds, PyObject* Flags) {
  if (Given(Kinds) && Given(Flags)) {
    PyErr_SetString(PyExc_TypeError, "kinds and flags cannot both be given");
    throw TPythonError{};
  }
  if (Given(Flags))
    return FlagWord(Flags);
  if (Given(Kinds))
    return KindSetFlags(Kinds);
  return DefaultReportFlags;
}

std::string EncodingLabel(PyObject* Encoding) {
  if (!Given(Encoding))
    return {};
  if (!PyUnicode_Check(Encoding))
    RaiseType(PyExc_TypeError, "encoding must be str or None, not %.100s", Encoding);
  Py_ssize_t Size = 0;
  const char* Label = PyUnicode_AsUTF8AndSize(Encoding, &Size);
  if (Label == nullptr)
    throw TPythonError{};
  if (EncodingNameOfLabel(std::string_view(Label, static_cast<std::size_t>(Size))).empty()) {
    PyErr_Format(PyExc_LookupError, "encoding: unknown encoding label %s",
                 ShortRepr(Encoding).c_str());
    throw TPythonError{};
  }
  // The caller's own label is returned, not the name it was found under, as a copy independent of
  // the Python object.
  return std::string(Label, static_cast<std::size_t>(Size));
}

} // namespace qzpy
