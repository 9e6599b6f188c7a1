// The encoding pieces on any bytes. The first byte chooses the byte order and where the
// rest is cut; the rest is the document.
// - TUtf16Decoder: cut in three blocks, or fed a byte at a time, it gives what it gives
//   for the whole, which is what a plain unit-by-unit decoder gives, and is valid UTF-8.
// - SniffEncoding reads a copy of exactly the input (so that the sanitizer sees a read past
//   it), reads nothing past 1,024 bytes, names an encoding whose name is a label of itself,
//   and a meta it found stays found whatever follows the input.
// - IsValidUtf8 agrees with a plain decoder.
// - MatchNamedReference on the run at the start gives the longest listed name it starts
//   with.
#include <qzhtml/qzEncoding.h>

#include "../lib/src/qzReferences.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using TBytes = std::span<const std::uint8_t>;

std::string PlainUtf16(TBytes In, bool BigEndian) {
  std::string Out;
  char Buf[4];
  auto Put = [&](char32_t C) { Out.append(Buf, qzhtml::EncodeUtf8(C, Buf)); };
  char32_t Lead = 0;
  std::size_t I = 0;
  for (; I + 1 < In.size(); I += 2) {
    const char32_t U =
        BigEndian ? (char32_t{In[I]} << 8) | In[I + 1] : (char32_t{In[I + 1]} << 8) | In[I];
    const bool IsLead = U >= 0xD800 && U <= 0xDBFF, IsTrail = U >= 0xDC00 && U <= 0xDFFF;
    if (Lead != 0 && IsTrail) {
      Put(0x10000 + ((Lead - 0xD800) << 10) + (U - 0xDC00));
      Lead = 0;
      continue;
    }
    if (Lead != 0)
      Put(0xFFFD);
    Lead = IsLead ? U : 0;
    if (!IsLead)
      Put(IsTrail ? 0xFFFD : U);
  }
  if (Lead != 0 || I < In.size())
    Put(0xFFFD);
  return Out;
}

bool PlainUtf8(TBytes S) {
  for (std::size_t I = 0; I < S.size();) {
    const std::uint8_t B = S[I];
    std::size_t N;
    char32_t C;
    if (B < 0x80) {
      ++I;
      continue;
    }
    if ((B & 0xE0) == 0xC0)
      N = 2, C = B & 0x1Fu;
    else if ((B & 0xF0) == 0xE0)
      N = 3, C = B & 0x0Fu;
    else if ((B & 0xF8) == 0xF0)
      N = 4, C = B & 0x07u;
    else
      return false;
    if (I + N > S.size())
      return false;
    for (std::size_t K = 1; K < N; ++K) {
      if ((S[I + K] & 0xC0) != 0x80)
        return false;
      C = (C << 6) | (S[I + K] & 0x3Fu);
    }
    if (C < (N == 2   ? 0x80u
             : N == 3 ? 0x800u
                      : 0x10000u) ||
        C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))
      return false;
    I += N;
  }
  return true;
}

struct TRow {
  std::string_view Name;
  std::string_view Utf8;
};
constexpr TRow AllReferences[] = {
#include "../lib/src/qzHtml5Entities.inc"
};

void CheckReference(TBytes In) {
  static const std::set<std::string_view> Names = [] {
    std::set<std::string_view> S;
    for (const auto& R : AllReferences)
      S.insert(R.Name);
    return S;
  }();
  auto Alnum = [](std::uint8_t C) {
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
  };
  std::size_t L = 0;
  while (L < In.size() && L < 40 && Alnum(In[L]))
    ++L;
  if (L < In.size() && In[L] == ';')
    ++L;
  // An exact copy, so that a read past the run shows.
  const auto Run = std::make_unique<char[]>(L + 1);
  std::memcpy(Run.get(), In.data(), L);
  const std::string_view View(Run.get(), L);
  std::size_t Longest = 0;
  for (std::size_t K = L; K > 0 && Longest == 0; --K)
    if (Names.count(View.substr(0, K)) != 0)
      Longest = K;
  char Out[qzhtml::detail::MaxReferenceUtf8];
  std::size_t OutLen = 0;
  CHECK(qzhtml::detail::MatchNamedReference(Run.get(), L, Out, OutLen) == Longest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0)
    return 0;
  const bool BigEndian = (Data[0] & 1) != 0;
  const TBytes In(Data + 1, Size - 1);

  // The transcoder, whole, in three blocks and a byte at a time.
  std::string Whole;
  qzhtml::TUtf16Decoder D(BigEndian);
  D.Decode(In, Whole);
  D.Finish(Whole);
  CHECK(Whole == PlainUtf16(In, BigEndian));
  CHECK(qzhtml::IsValidUtf8({reinterpret_cast<const std::uint8_t*>(Whole.data()), Whole.size()}));
  const std::size_t I = In.empty() ? 0 : (Data[0] >> 1) * 7919u % (In.size() + 1);
  const std::size_t J = I + (In.size() - I) / 2;
  std::string Cut = "x";
  D.Decode(In.first(I), Cut);
  D.Decode(In.subspan(I, J - I), Cut);
  D.Decode(In.subspan(J), Cut);
  D.Finish(Cut);
  CHECK(Cut == "x" + Whole);
  if (In.size() <= 256) {
    std::string Bytewise;
    for (std::size_t K = 0; K < In.size(); ++K)
      D.Decode(In.subspan(K, 1), Bytewise);
    D.Finish(Bytewise);
    CHECK(Bytewise == Whole);
  }

  // The sniffer on an exact copy; bytes past 1,024 changed change nothing.
  std::vector<std::uint8_t> Copy(In.begin(), In.end());
  const auto S = qzhtml::SniffEncoding(Copy);
  CHECK(!S.Name.empty() && qzhtml::EncodingNameOfLabel(S.Name) == S.Name);
  CHECK(S.Encoding == qzhtml::EncodingOfName(S.Name));
  CHECK(S.BomLength <= Copy.size());
  CHECK((S.BomLength != 0) == (S.Source == qzhtml::TSniffedEncoding::TSource::Bom));
  if (Copy.size() > 1024) {
    for (std::size_t K = 1024; K < Copy.size(); ++K)
      Copy[K] = static_cast<std::uint8_t>(Copy[K] ^ 0x5A);
    const auto T = qzhtml::SniffEncoding(Copy);
    CHECK(T.Name == S.Name && T.Source == S.Source);
  } else if (S.Source == qzhtml::TSniffedEncoding::TSource::Meta) {
    Copy.insert(Copy.end(), {'"', '\'', '>', '<', 'm'});
    const auto T = qzhtml::SniffEncoding(Copy);
    CHECK(T.Name == S.Name && T.Source == S.Source);
  }

  CHECK(qzhtml::IsValidUtf8(In) == PlainUtf8(In));
  CheckReference(In);
  return 0;
}
