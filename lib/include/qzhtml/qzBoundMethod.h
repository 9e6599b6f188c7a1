/// \file
/// A bound method is an object and one of its operations.
/// Two words and one indirect call: cheap enough to sit on the parser's per-byte paths,
/// unlike std::function, and it never allocates.
#pragma once

#include <cstdint>
#include <span>

#include <qzhtml/qzExport.h>

namespace qzhtml {

/// A bound method taking no argument and returning R; made by Bind(). An empty one holds no
/// object and no function; calling it is the caller's mistake, as with any null function
/// pointer.
template <class R>
struct TBoundMethod {
  void* Self = nullptr;       ///< the object
  R (*Call)(void*) = nullptr; ///< calls the method on Self

  /// Calls the method.
  R operator()() const { return Call(Self); }
  /// True unless empty.
  explicit operator bool() const { return Call != nullptr; }
  /// The same object and function.
  friend bool operator==(const TBoundMethod&, const TBoundMethod&) = default;
};

/// A handler: no argument, no result.
using THandler = TBoundMethod<void>;
/// The entity slot's handler: returns the character it produced, or 0.
using TCharHandler = TBoundMethod<std::uint8_t>;
/// The character source: returns the next byte of the input, 0 at its end.
using TOnReadAnsiChar = TBoundMethod<std::uint8_t>;
/// The block source: returns the next block of the input, which must stay valid until it is
/// called again; an empty block at the end.
using TOnReadBlock = TBoundMethod<std::span<const std::uint8_t>>;

/// `Bind<&T::Method>(Object)`: the method Method of Object, as a bound method. Object must
/// outlive every call. Exported, so that the same method of the same object makes equal
/// bound methods in the shared library and in the program that uses it.
template <auto Method, class T>
QZHTML_EXPORT auto Bind(T& Object) {
  using R = decltype((Object.*Method)());
  return TBoundMethod<R>{&Object,
                         [](void* Self) -> R { return (static_cast<T*>(Self)->*Method)(); }};
}

} // namespace qzhtml
