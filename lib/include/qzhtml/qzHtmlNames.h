/// \file
/// The character maps and name matching shared by the tag, attribute and entity tables.
/// Names are matched where they lie: nothing here copies or allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <qzhtml/qzExport.h>

namespace qzhtml {

namespace detail {

constexpr std::array<std::uint32_t, 256> MakeUpperMap() {
  std::array<std::uint32_t, 256> M{};
  for (std::uint32_t B = 0; B < 256; ++B)
    M[B] = B;
  for (std::uint32_t B = 'a'; B <= 'z'; ++B)
    M[B] = B - 32;
  M[0x9A] = 0x8A;
  M[0x9C] = 0x8C;
  M[0x9E] = 0x8E;
  for (std::uint32_t B = 0xE0; B <= 0xF6; ++B)
    M[B] = B - 32;
  for (std::uint32_t B = 0xF8; B <= 0xFD; ++B)
    M[B] = B - 32;
  M[0xFF] = 0x9F;
  return M;
}

constexpr std::array<std::uint8_t, 256> MakeCaseSwapMap() {
  std::array<std::uint8_t, 256> M{};
  for (unsigned B = 0; B < 256; ++B)
    M[B] = static_cast<std::uint8_t>(B);
  auto Swap = [&M](unsigned Upper, unsigned Lower) {
    M[Upper] = static_cast<std::uint8_t>(Lower);
    M[Lower] = static_cast<std::uint8_t>(Upper);
  };
  for (unsigned B = 'A'; B <= 'Z'; ++B)
    Swap(B, B + 32);
  Swap(0x8A, 0x9A);
  Swap(0x8C, 0x9C);
  Swap(0x8E, 0x9E);
  Swap(0x9F, 0xFF);
  for (unsigned B = 0xC0; B <= 0xD6; ++B)
    Swap(B, B + 32);
  for (unsigned B = 0xD8; B <= 0xDE; ++B)
    Swap(B, B + 32);
  return M;
}

} // namespace detail

/// Upper-case form of each Windows-1252 byte: the hash input for tag and attribute names,
/// so that a name hashes the same in any letter case.
inline constexpr std::array<std::uint32_t, 256> UpperMap = detail::MakeUpperMap();

/// Each byte with its letter case swapped; its own inverse.
inline constexpr std::array<std::uint8_t, 256> CaseSwapMap = detail::MakeCaseSwapMap();

/// True when the first N characters of Input equal those of Key. Input is not 0 terminated;
/// Key is, and a Key shorter than N fails at its 0. An Input holding 0 before N fails.
QZHTML_EXPORT bool MatchChars(const char* Input, const char* Key, std::size_t N) noexcept;

/// As MatchChars(), but an Input character also matches its CaseSwapMap image.
QZHTML_EXPORT bool MatchCharsCI(const char* Input, const char* Key, std::size_t N) noexcept;

/// True when S is empty or made only of bytes 1 to 32; a 0 byte is not blank.
QZHTML_EXPORT bool IsBlank(std::string_view S) noexcept;

/// One step of the name hash: rotate left by 5 bits, then xor the character's hash input.
constexpr std::uint32_t NameHashStep(std::uint32_t H, std::uint32_t V) noexcept {
  return ((H << 5) | (H >> 27)) ^ V;
}

/// How a table turns a character into hash input.
enum class THashInput : std::uint8_t {
  Upper, ///< UpperMap of the byte: tags and attributes
  Byte,  ///< the byte itself: entities
};

/// The hash of a name as its table computes it: NameHashStep() over its characters, from 0.
constexpr std::uint32_t NameHash(std::string_view Name, THashInput Input) noexcept {
  std::uint32_t H = 0;
  for (const char C : Name) {
    const auto B = static_cast<std::uint8_t>(C);
    H = NameHashStep(H, Input == THashInput::Upper ? UpperMap[B] : B);
  }
  return H;
}

} // namespace qzhtml
