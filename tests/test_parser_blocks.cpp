// Markup blocks: ASP, PHP, comments, server-side includes and declarations.
#include "test_parser_harness.h"

namespace qzhtml::test {
namespace {

struct BlockCase {
  std::string_view Input;
  TElementKind Kind;
  std::string_view Text;
  char Next;
};

const BlockCase kBlocks[] = {
    // input                              kind       text                       next
    {"<!---->x", ekComment, "", 'x'},
    {"<!--->x", ekComment, "", 'x'},
    {"<!-->x-->", ekComment, ">x", 0},
    {"<!-- a -- b -->", ekComment, " a -- b ", 0},
    {"<!-- a --  >", ekComment, " a ", 0},
    {"<!-- a --\t\r\n>z", ekComment, " a ", 'z'},
    {"<!-- a --->", ekComment, " a ", 0},
    {"<!-- a - >b -->", ekComment, " a - >b ", 0},
    {"<!-- a -> b -->", ekComment, " a ", ' '},
    {"<!-- a --x-->", ekComment, " a --x", 0},
    {"<!-- a >b -->", ekComment, " a >b ", 0},
    {"<!--a---b--->", ekComment, "a---b", 0},
    {"<!--#include file='f.inc' -->", ekSSI, "include file='f.inc' ", 0},
    {"<!--#-->", ekSSI, "", 0},
    {"<!DOCTYPE html>", ekDTD, "DOCTYPE html", 0},
    {"<!>", ekDTD, "", 0},
    {"<![CDATA[a>b]]>", ekDTD, "[CDATA[a", 'b'},
    {"<!x '>' y>", ekDTD, "x '", '\''},
    {"<%%>", ekASP, "", 0},
    {"<%>%>", ekASP, ">", 0},
    {"<% a % b %>", ekASP, " a  b ", 0},
    {"<% a %%>b", ekASP, " a ", 'b'},
    {"<%= x ?>%>", ekASP, "= x ?>", 0},
    {"<?xml version='1.0'?>", ekPHP, "xml version='1.0'", 0},
    {"<?\?>", ekPHP, "", 0},
    {"<? a ?\?>c", ekPHP, " a ", 'c'},
    {"<? %> ?>", ekPHP, " %> ", 0},
    // cut off by end of input
    {"<% abc", ekASP, " abc", 0},
    {"<% abc %", ekASP, " abc ", 0},
    {"<? a ?", ekPHP, " a ", 0},
    {"<!-- abc --  ", ekComment, " abc --  ", 0},
    {"<!-- abc -", ekComment, " abc -", 0},
    {"<!--", ekComment, "", 0},
    {"<!--#inc", ekSSI, "inc", 0},
    {"<!DOCTYPE", ekDTD, "DOCTYPE", 0},
};

// Each skipper consumes exactly what its reader does. The ASP and PHP skippers empty the
// buffer; the comment and declaration skippers leave it, and the kind, alone.
TEST(MarkupBlocks, ReaderAndSkipperStopOnTheSameByte) {
  for (const auto& C : kBlocks) {
    SCOPED_TRACE(C.Input);
    TTestReporter R;
    R.SetReportASPs(true);
    R.SetReportPHPs(true);
    const TFirst Read = ReadFirst(R, C.Input);
    EXPECT_TRUE(Read.Delivered);
    EXPECT_EQ(Read.E, (Element{C.Kind, std::string(C.Text)}));
    EXPECT_EQ(Read.Next, static_cast<std::uint8_t>(C.Next));

    // After a text "z", the block skipped.
    TTestReporter S;
    S.SetReportFlags(THtmlReporter::rfText);
    EXPECT_EQ(DispatchAfter(S, "z", C.Input), Read.End);
    EXPECT_EQ(S.ElementKind(), ekText);
    const bool Empties = C.Kind == ekASP || C.Kind == ekPHP;
    EXPECT_EQ(S.ElementText(), Empties ? "" : "z");
  }
}

// Includes are skipped with the comment skipper; comments and includes switch apart.
TEST(MarkupBlocks, IncludesAndCommentsHaveTheirOwnSwitches) {
  const std::string Doc = "<!--#include file='a'--><!-- c -->";
  EXPECT_EQ(ReadAll(Doc, THtmlReporter::rfComments), (std::vector<Element>{{ekComment, " c "}}));
  EXPECT_EQ(ReadAll(Doc, THtmlReporter::rfSSIs),
            (std::vector<Element>{{ekSSI, "include file='a'"}}));
}

} // namespace
} // namespace qzhtml::test
