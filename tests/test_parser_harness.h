// Shared by the parser and reporter tests: a strict byte source, a reporter over it, the
// element record that the tables compare, and the one hook into the parser's inside.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlParser.h>

namespace qzhtml {

// The one way the tests reach inside the parser, for what no public operation shows: the
// buffer's growth rule and its limit, one dispatch or one reader alone, and the tag filter,
// which no operation of the library fills. Both parser classes befriend it.
struct TParserTestHook {
  static std::int32_t GrownCapacity(std::int32_t Capacity) {
    return TAbstractHtmlParser::GrownCapacity(Capacity);
  }
  static constexpr std::int32_t MaxBufferCapacity = TAbstractHtmlParser::MaxBufferCapacity;
  static std::int32_t BufferCapacity(const TAbstractHtmlParser& P) { return P.FBufferCapacity; }
  static void AppendChar(TAbstractHtmlParser& P, std::uint8_t Ch) { P.AppendChar(Ch); }
  // Sets the buffer's length and capacity whatever block it really has: only to make an
  // append fail before it touches the buffer, and to undo that afterwards.
  static void SetBufferFill(TAbstractHtmlParser& P, std::int32_t Length, std::int32_t Capacity) {
    P.FBufferLength = Length;
    P.FBufferCapacity = Capacity;
  }

  // Reads or skips the one construct at the look-ahead, which must not be 0, without
  // the element loop around it.
  static void DispatchElement(TAbstractHtmlParser& P) { P.DispatchElement(); }
  // Consumes the rest of a tag whose name has been read, storing nothing.
  static void SkipTag(TAbstractHtmlParser& P) { P.SkipTag(); }

  // Puts tag TagID (signed: negative for end tags) into the reporter's tag filter or takes
  // it out, and re-wires its entry of the filtered table.
  static void SetTagFilter(THtmlReporter& R, std::int8_t TagID, bool Chosen) {
    R.FTagFilter[static_cast<std::size_t>(TagID + MaxTagId)] = Chosen;
    if (TagID < 0)
      R.UpdateEndTagFilter(TagID);
    else
      R.UpdateStartTagFilter(static_cast<std::uint8_t>(TagID));
  }
};

} // namespace qzhtml

namespace qzhtml::test {

// Delivers Input byte by byte, then 0. Asking again after it has returned 0, whether at the
// end or at a 0 inside Input, is a parser fault: it throws, so that a loop that misses
// its 0 test fails at once instead of hanging.
class TStrictSource {
public:
  explicit TStrictSource(std::string_view AInput = {}) : FInput(AInput) {}

  std::uint8_t Read() {
    if (FEnded)
      throw std::logic_error("source read again after it returned 0");
    ++FReads;
    const std::uint8_t Ch = FPos < FInput.size() ? static_cast<std::uint8_t>(FInput[FPos++]) : 0;
    if (Ch == 0)
      FEnded = true;
    return Ch;
  }
  void Rewind() {
    FPos = 0;
    FEnded = false;
  }
  void Reset(std::string_view AInput) {
    FInput = AInput;
    FReads = 0;
    Rewind();
  }
  std::size_t Position() const { return FPos; }
  std::size_t Reads() const { return FReads; }

private:
  std::string FInput;
  std::size_t FPos = 0;
  std::size_t FReads = 0;
  bool FEnded = false;
};

// A reporter reading from its own strict source.
class TTestReporter : public THtmlReporter {
public:
  TTestReporter() { OnReadAnsiChar = Bind<&TStrictSource::Read>(Source); }

  // A new run over Input.
  void Start(std::string_view Input) {
    Source.Reset(Input);
    StartParsing();
  }

  TStrictSource Source;
};

// One reported element as the tables write it. Tag and Attribs are filled for tags,
// scripts and styles only; attributes by their lower-case names.
struct Element {
  TElementKind Kind = ekNone;
  std::string Text;
  int Tag = 0;
  std::vector<std::pair<std::string, std::string>> Attribs = {};

  friend bool operator==(const Element&, const Element&) = default;
};

inline const char* KindName(TElementKind K) {
  static const char* const Names[] = {"none",   "asp", "comment", "dtd", "php",
                                      "script", "ssi", "style",   "tag", "text"};
  return K <= ekText ? Names[K] : "?";
}

inline std::string Printable(std::string_view S) {
  std::string R;
  for (const char C : S) {
    const auto B = static_cast<unsigned char>(C);
    if (B < 32 || B >= 127 || C == '\\') {
      static const char Hex[] = "0123456789abcdef";
      R += "\\x";
      R += Hex[B >> 4];
      R += Hex[B & 15];
    } else {
      R += C;
    }
  }
  return R;
}

inline void PrintTo(const Element& E, std::ostream* Os) {
  *Os << "{" << KindName(E.Kind) << " \"" << Printable(E.Text) << "\"";
  if (E.Kind == ekTag || E.Kind == ekScript || E.Kind == ekStyle) {
    *Os << " " << E.Tag;
    for (const auto& [N, V] : E.Attribs)
      *Os << " " << N << "=\"" << Printable(V) << "\"";
  }
  *Os << "}";
}

// The element the reporter holds now.
inline Element Current(const THtmlReporter& R) {
  Element E{R.ElementKind(), R.ElementText()};
  if (E.Kind == ekTag || E.Kind == ekScript || E.Kind == ekStyle) {
    const THtmlTag& T = R.HtmlTag();
    E.Tag = T.TagID;
    for (std::int32_t I = 0; I < T.AttribCount(); ++I)
      E.Attribs.emplace_back(std::string(T.AttribName(I)), T.AttribValue(I));
  }
  return E;
}

// Every element one run over Input reports.
inline std::vector<Element> ReadAll(TTestReporter& R, std::string_view Input) {
  std::vector<Element> All;
  R.Start(Input);
  while (R.ReadElement())
    All.push_back(Current(R));
  EXPECT_FALSE(R.ReadElement()) << "a finished run stays finished";
  return All;
}

// Every kind reported, tags unfiltered (the filter reports no plain tag at all).
inline constexpr std::uint32_t kEvery = THtmlReporter::rfAll & ~THtmlReporter::rfTagsFiltered;

inline std::vector<Element> ReadAll(std::string_view Input, std::uint32_t Flags = kEvery,
                                    bool ConvertEntities = true) {
  TTestReporter R;
  R.SetReportFlags(Flags);
  R.SetConvertEntities(ConvertEntities);
  return ReadAll(R, Input);
}

// The look-ahead byte at Offset of a run over Input: 0 past its end.
inline std::uint8_t ByteAt(std::string_view Input, std::uint64_t Offset) {
  return Offset < Input.size() ? static_cast<std::uint8_t>(Input[Offset]) : 0;
}

// The first element a run over Input delivers, and the byte it stopped in front of.
struct TFirst {
  bool Delivered = false;
  Element E;
  std::uint8_t Next = 0;
  std::uint64_t End = 0;
};

inline TFirst ReadFirst(TTestReporter& R, std::string_view Input) {
  R.Start(Input);
  const bool Delivered = R.ReadElement();
  return {Delivered, Current(R), ByteAt(Input, R.ElementEnd()), R.ElementEnd()};
}

// A run over Lead + Input that delivers Lead's one element, if Lead is not empty, then
// dispatches once at the start of Input: where that dispatch stopped, counted in Input.
// The reporter then still shows what it showed after Lead, unless the dispatch changed it.
inline std::uint64_t DispatchAfter(TTestReporter& R, std::string_view Lead,
                                   std::string_view Input) {
  std::string Doc(Lead);
  Doc.append(Input);
  R.Start(Doc);
  if (!Lead.empty()) {
    EXPECT_TRUE(R.ReadElement());
  }
  TParserTestHook::DispatchElement(R);
  return R.Offset() - Lead.size();
}

// Shorthands for the tables.
inline Element Tag(int Id, std::vector<std::pair<std::string, std::string>> Attribs = {},
                   std::string Text = {}) {
  return {ekTag, std::move(Text), Id, std::move(Attribs)};
}
inline Element Text(std::string S) {
  return {ekText, std::move(S)};
}

} // namespace qzhtml::test
