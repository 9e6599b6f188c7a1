#include <gtest/gtest.h>

#include <tint/Display.h>

#include "display_cases.h"

#include <string>

namespace {

std::string Shown(std::string_view Bytes, tint::TDisplayEncoding Encoding) {
  std::string Out;
  tint::AppendDisplayText(Out, Bytes, Encoding);
  return Out;
}

TEST(Display, EveryCaseShowsItsMarks) {
  for (const TDisplayCase& C : DisplayCases)
    EXPECT_EQ(Shown(C.Bytes, C.Encoding), C.Shown) << C.Name;
}

// The same cases inside long plain runs, on both sides of the sixteen-byte scan and its
// overlapping tail: what a case shows does not depend on where it stands.
TEST(Display, CasesShowTheSameInsideLongRuns) {
  for (const TDisplayCase& C : DisplayCases)
    for (const std::size_t Before : {1u, 15u, 16u, 17u, 40u})
      for (const std::size_t After : {0u, 7u, 16u, 31u}) {
        const std::string Pre(Before, 'x'), Post(After, 'y');
        EXPECT_EQ(Shown(Pre + std::string(C.Bytes) + Post, C.Encoding),
                  Pre + std::string(C.Shown) + Post)
            << C.Name << ", " << Before << " before, " << After << " after";
      }
}

// Every byte value, alone and inside printable runs of each length the word scan takes
// apart: nothing that acts on a display gets through and everything else is UTF-8.
TEST(Display, NoByteActsOnTheDisplay) {
  for (const tint::TDisplayEncoding Encoding : {Auto, Cp1252})
    for (unsigned B = 0; B < 256; ++B)
      for (std::size_t Before : {0u, 3u, 8u, 13u}) {
        std::string Bytes(Before, 'x');
        Bytes += static_cast<char>(B);
        Bytes += "yz";
        const std::string Out = Shown(Bytes, Encoding);
        std::size_t Pos = 0;
        while (Pos < Out.size()) {
          const std::size_t Length =
              Out[Pos] & 0x80 ? qzhtml::Utf8SequenceLength(std::string_view(Out).substr(Pos, 4))
                              : 1;
          ASSERT_NE(Length, 0u) << "byte " << B;
          std::size_t Next = Pos;
          const char32_t Ch = tint::DecodeNext(Out, Next, tint::TDisplayEncoding::Auto);
          EXPECT_TRUE(Ch == U'\n' || !tint::ActsOnDisplay(Ch)) << "byte " << B;
          Pos += Length;
        }
        EXPECT_EQ(Out.substr(0, Before), std::string(Before, 'x'));
        EXPECT_EQ(Out.substr(Out.size() - 2), "yz");
      }
}

} // namespace
