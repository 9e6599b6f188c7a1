// Writers.h: an element as tintcat writes it, as listing lines or as one JSON object.
// Both put their bytes straight into the output's buffer: runs that need no escape go
// whole, tag text goes piece by piece from the tag record, and the codes around a line come
// from tables built once. Nothing is allocated or assembled elsewhere per element.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Options.h"

#include <tint/Listing.h>
#include <tint/Runs.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlParser.h>

namespace tintcat {

class TOutput;

// Where an element stands in its file, for --positions.
struct TPosition {
  std::uint64_t Start = 0, End = 0; // byte offsets
  std::uint64_t Line = 1, Column = 1;
};

// Pieces written straight into the output's buffer with its free room at hand, so that a
// piece costs a compare and a copy. For one element at a time: Done() hands what was
// written back to the output before anything else writes to it.
class TOutputCursor {
public:
  explicit TOutputCursor(TOutput& Output);

  void Put(char C) {
    if (FPos == FEnd)
      MakeRoom(1);
    *FPos++ = C;
  }
  void Put(std::string_view S) {
    if (S.size() > Left())
      return PutLong(S);
    std::memcpy(FPos, S.data(), S.size());
    FPos += S.size();
  }
  // Puts S when Class accepts every byte of it (see tint::CopyIfAllIn), and says whether.
  template <class Class>
  bool PutIfAllIn(std::string_view S) {
    if (S.size() > Left()) {
      if (S.size() > MaxRoom)
        return false; // the caller's slower way spills it in parts
      MakeRoom(S.size());
    }
    if (!tint::CopyIfAllIn<Class>(S, FPos))
      return false;
    FPos += S.size();
    return true;
  }
  void Put(const tint::TShortText& T) {
    if (Left() < T.Bytes.size())
      MakeRoom(T.Bytes.size());
    std::memcpy(FPos, T.Bytes.data(), T.Bytes.size());
    FPos += T.Length;
  }
  void Done();

private:
  static constexpr std::size_t MaxRoom = 4096;

  std::size_t Left() const noexcept { return static_cast<std::size_t>(FEnd - FPos); }
  void TakeRoom(std::size_t N);
  void MakeRoom(std::size_t N);
  void PutLong(std::string_view S);

  TOutput& FOut;
  char* FPos;
  char* FEnd;
};

// What the listing writes around the text of a line of one look.
struct TLineFrame {
  tint::TShortText Open;   // the colour's codes, then '|'
  tint::TShortText Close;  // '|', the reset, '\n'
  tint::TShortText Break;  // the reset, '\n': in place of a line break inside the text
  tint::TShortText Resume; // the colour's codes again, after such a break and its margin
};

// The listing: each line framed by '|', coloured by kind as Paint says.
class TListingWriter {
public:
  TListingWriter(TOutput& Output, tint::TDisplayEncoding Encoding, const TPaint& Paint);

  // The listing does not say which file its lines come from.
  void StartFile(std::string_view, bool) {}
  // The line that introduces the elements of a WARC record, in bold when coloured:
  // "== URI (record at offset N, status S)", without the status when Status is 0. It does
  // not start with '|', so that it stands out from every element's lines.
  void StartRecord(std::string_view Uri, std::uint64_t Offset, int Status);

  // The lines of the element the reporter delivered last; with At, its LINE:COL stands
  // before its first line and its other lines are indented to match.
  void Element(const qzhtml::THtmlReporter& Reporter, const TPosition* At = nullptr);
  // One line in any colour and style.
  void Line(const tint::TListingLine& Line);

  // The frame of a line of the window's Color and Style, in Paint's theme; without colour,
  // '|' and "|\n" alone.
  static TLineFrame MakeFrame(tint::TRgb Color, tint::TFontStyle Style, const TPaint& Paint);

private:
  char* QuickElement(char* P, const char* End, const qzhtml::THtmlReporter& Reporter) const;
  char* QuickWalk(char* P, const char* End, std::string_view Bytes, const TLineFrame& Frame) const;
  void Margin(TOutputCursor& Out) {
    if (FPlaceLength != 0)
      Place(Out);
  }
  void Place(TOutputCursor& Out);
  void Text(TOutputCursor& Out, std::string_view Bytes, const TLineFrame& Frame);
  void WalkText(TOutputCursor& Out, std::string_view Bytes, const TLineFrame& Frame);
  void TagText(TOutputCursor& Out, const qzhtml::THtmlTag& Tag, const TLineFrame& Frame);

  TOutput& FOut;
  tint::TDisplayEncoding FEncoding;
  bool FColor;
  TPaint FPaint;
  std::array<std::array<TLineFrame, 2>, tint::ElementKindCount> FFrames; // per kind and line
  std::array<char, 48> FPlace{}; // "LINE:COL", both up to 20 digits
  std::size_t FPlaceLength = 0;  // 0 without positions
  bool FPlaceShown = false;      // the element's first line has had it
};

// JSON lines: one object per element,
// {"kind":...,"file":...,"uri":...,"record":...,"id":...,"name":...,"tag":...,
// "attributes":[...],"text":...}, the file when more than one is listed, the record in a
// WARC file, the tag fields for
// tags, scripts and styles, the text for all but tags. The name, in lower case, only with
// TagNames: a tag the tables lack has id 0, and only its name then tells what it is.
class TJsonWriter {
public:
  TJsonWriter(TOutput& Output, tint::TDisplayEncoding Encoding, bool TagNames = false);

  // The elements that follow come from the file Name ("-" for standard input); they say so
  // when Named.
  void StartFile(std::string_view Name, bool Named);
  // The elements that follow, up to the next StartFile, come from the WARC record of
  // target Uri at Offset in the file: each then has "uri" and "record" after "kind" and
  // "file".
  void StartRecord(std::string_view Uri, std::uint64_t Offset, int Status);

  void Element(const qzhtml::THtmlReporter& Reporter, const TPosition* At = nullptr);

private:
  char* QuickElement(char* P, const char* End, const qzhtml::THtmlReporter& Reporter) const;
  char* QuickEscaped(char* P, const char* End, std::string_view Bytes) const;
  char* QuickEscapedBytes(char* P, std::string_view Bytes) const;
  void String(TOutputCursor& Out, std::string_view Bytes);
  void Escaped(TOutputCursor& Out, std::string_view Bytes);
  void TagString(TOutputCursor& Out, const qzhtml::THtmlTag& Tag);

  TOutput& FOut;
  tint::TDisplayEncoding FEncoding;
  std::array<tint::TShortText, tint::ElementKindCount> FKindFields; // {"kind":"tag"
  std::string FFileField;                                           // ,"file":"a.html" or empty
  std::string FRecordFields; // ,"uri":"http://a/","record":0 or empty
  bool FTagNames;
  // ,"id":-1 and with TagNames ,"name":"a" after it when the table names the tag, by the tag
  // number's byte.
  std::array<tint::TShortText, 256> FIdFields;
  // ,["name"," for each attribute the table names; ,[" alone for 0, whose name comes from
  // the page.
  std::array<tint::TShortText, qzhtml::MaxAttribId + 1> FAttribFields;
  // Without TagNames, {"kind":"tag","id":-1,"tag":" by the tag number's byte: the most
  // frequent start of an object in one piece.
  std::array<tint::TShortText, 256> FTagFields;
  // {"kind":"text","text":" and so on, for the kinds without tag fields.
  std::array<tint::TShortText, tint::ElementKindCount> FTextFields;
};

// Appends Name as a JSON string, quotes included, for any bytes: well-formed UTF-8 as it
// stands but what JSON must escape and what would act on a display (as in element text),
// and every other byte B as the escape of the lone surrogate U+DC00 + B ("\udce9" for a
// Latin-1 "é"), so that the original bytes can be recovered (Python: os.fsencode).
void AppendJsonFileName(std::string& Out, std::string_view Name);

} // namespace tintcat
