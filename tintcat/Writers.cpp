#include "Writers.h"

#include "Output.h"

#include <tint/Display.h>
#include <tint/Runs.h>
#include <tint/Themes.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlTags.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace tintcat {

namespace {

// A JSON escape for a character below U+10000: "\u001b", "\u202e".
struct TJsonEscape {
  char Text[6];
  explicit TJsonEscape(char32_t Ch) noexcept {
    static constexpr char Hex[] = "0123456789abcdef";
    const char E[6] = {
        '\\',         'u', Hex[(Ch >> 12) & 0xF], Hex[(Ch >> 8) & 0xF], Hex[(Ch >> 4) & 0xF],
        Hex[Ch & 0xF]};
    std::memcpy(Text, E, sizeof Text);
  }
  std::string_view View() const noexcept { return {Text, sizeof Text}; }
};

void PutJsonEscape(TOutputCursor& Out, char32_t Ch) {
  Out.Put(TJsonEscape(Ch).View());
}

// JSON's own escape of C, or empty when it has none.
constexpr std::string_view ShortJsonEscape(char C) noexcept {
  switch (C) {
  case '"':
    return "\\\"";
  case '\\':
    return "\\\\";
  case '\n':
    return "\\n";
  case '\r':
    return "\\r";
  case '\t':
    return "\\t";
  default:
    return {};
  }
}

// The JSON of each ASCII byte in a string: the byte itself, its short escape, or the escape
// of a character that would act on a display (as in element text).
struct TJsonAscii {
  char Text[7];
  std::uint8_t Length;
};
static_assert(sizeof(TJsonAscii) == 8);

constexpr std::array<TJsonAscii, 128> JsonAscii = [] {
  constexpr char Hex[] = "0123456789abcdef";
  std::array<TJsonAscii, 128> T{};
  for (unsigned B = 0; B < 128; ++B) {
    TJsonAscii& J = T[B];
    const std::string_view Short = ShortJsonEscape(static_cast<char>(B));
    if (!Short.empty()) {
      for (std::size_t I = 0; I < Short.size(); ++I)
        J.Text[I] = Short[I];
      J.Length = static_cast<std::uint8_t>(Short.size());
    } else if (tint::ActsOnDisplay(B)) {
      const char E[6] = {'\\', 'u', '0', '0', Hex[B >> 4], Hex[B & 0xF]};
      for (std::size_t I = 0; I < 6; ++I)
        J.Text[I] = E[I];
      J.Length = 6;
    } else {
      J.Text[0] = static_cast<char>(B);
      J.Length = 1;
    }
  }
  return T;
}();
static_assert(JsonAscii['"'].Length == 2 && JsonAscii[0x1B].Length == 6 &&
              JsonAscii['a'].Length == 1);

// Bytes that a JSON string copies unchanged: printable ASCII but the quote and backslash.
struct TJsonPlain {
  static constexpr bool Word(std::uint64_t W) noexcept {
    return tint::TPrintableBytes::Word(W) && !tint::words::AnyEqual(W, '"') &&
           !tint::words::AnyEqual(W, '\\');
  }
#if defined(__SSE2__)
  static tint::vectors::TBytes Vector(tint::vectors::TBytes V) noexcept {
    namespace v = tint::vectors;
    return _mm_andnot_si128(_mm_or_si128(v::Equal(V, '"'), v::Equal(V, '\\')), v::Printable(V));
  }
#endif
  static constexpr tint::TByteTable Table = [] {
    tint::TByteTable T = tint::TPrintableBytes::Table;
    T['"'] = false;
    T['\\'] = false;
    return T;
  }();
};

constexpr std::string_view Reset = "\x1b[0m";

// Whether the tag table names the tag of number Id.
constexpr bool HasTableName(int Id) noexcept {
  return Id != 0 && Id >= -qzhtml::MaxTagId && Id <= qzhtml::MaxTagId;
}

// The decimal digits of N.
struct TDigits {
  char Text[24];
  std::size_t Length;
  template <class TInteger>
  explicit TDigits(TInteger N) noexcept
      : Length(static_cast<std::size_t>(std::to_chars(Text, Text + sizeof Text, N).ptr - Text)) {}
  std::string_view View() const noexcept { return {Text, Length}; }
};

// The quick way of both writers: an element whose every string goes as it stands, written
// at a place held in a local pointer. A cursor's place lives in memory, and every byte
// stored through a char pointer may alias it, so each piece reloads and stores it again;
// a local pointer stays in a register. The room is asked for once, and each string checked
// against it with Slack bytes to spare, enough for the fixed pieces (at most 32 bytes each)
// that follow it up to the next check. Anything else (a byte to escape or decode, a string
// near the room's size) makes the writer return nullptr and take its slower way, which
// writes the element again from where it started.
constexpr std::size_t QuickRoom = 4096;
constexpr std::size_t Slack = 160;

bool Fits(const char* P, const char* End, std::size_t N) noexcept {
  return static_cast<std::size_t>(End - P) >= N + Slack;
}

char* PutShort(char* P, const tint::TShortText& T) noexcept {
  std::memcpy(P, T.Bytes.data(), T.Bytes.size());
  return P + T.Length;
}

template <std::size_t N>
char* PutLiteral(char* P, const char (&S)[N]) noexcept {
  std::memcpy(P, S, N - 1);
  return P + (N - 1);
}

char* PutView(char* P, std::string_view S) noexcept {
  std::memcpy(P, S.data(), S.size());
  return P + S.size();
}

// PutView of S written earlier in the room, which may end less than 32 bytes before P: one
// that short is moved as 32 bytes, read whole before any is written.
char* PutFromBefore(char* P, std::string_view S) noexcept {
  if (S.size() > 32)
    return PutView(P, S);
  char Bytes[32];
  std::memcpy(Bytes, S.data(), sizeof Bytes);
  std::memcpy(P, Bytes, sizeof Bytes);
  return P + S.size();
}

// Whether the tag text shows the value V, as tint::ForEachTagTextPiece decides: most values
// start with a byte that is not blank, and IsBlank decides the others.
bool InTagString(std::string_view V) noexcept {
  return (!V.empty() && static_cast<std::uint8_t>(V[0]) > 32) || !qzhtml::IsBlank(V);
}

// Walks the tag text as tint::ForEachTagTextPiece does, each name and value going through
// Name(P, N) and Value(P, V), which return the new place or nullptr.
template <class TName, class TValue>
[[gnu::always_inline]] inline char*
QuickTagText(char* P, const char* End, const qzhtml::THtmlTag& Tag, TName&& Name, TValue&& Value) {
  using tint::TagMarkup;
  if (Tag.TagID == 0 && !Tag.TagName().empty()) {
    P = PutShort(P, Tag.IsEndTag() ? TagMarkup.EndOpen : TagMarkup.Start(0));
    if (!(P = Name(P, Tag.UpperTagName())))
      return nullptr;
  } else {
    P = PutShort(P, TagMarkup.Start(Tag.TagID));
  }
  const std::int32_t Count = Tag.AttribCount();
  for (std::int32_t I = 0; I < Count; ++I) {
    const std::uint8_t Id = Tag.AttribID(I);
    const std::string_view V = Tag.AttribValueView(I);
    if (!Fits(P, End, V.size()))
      return nullptr;
    P = PutShort(P, TagMarkup.Attribs[Id]);
    if (Id == 0 && !(P = Name(P, Tag.AttribName(I))))
      return nullptr;
    if (InTagString(V) && !(P = Value(P, V)))
      return nullptr;
  }
  return PutShort(P, TagMarkup.Close);
}

} // namespace

TOutputCursor::TOutputCursor(TOutput& Output) : FOut(Output) {
  TakeRoom(0);
}

void TOutputCursor::Done() {
  FOut.Commit(FPos);
}

void TOutputCursor::TakeRoom(std::size_t N) {
  const std::span<char> Room = FOut.Room(N);
  FPos = Room.data();
  FEnd = FPos + Room.size();
}

void TOutputCursor::MakeRoom(std::size_t N) {
  FOut.Commit(FPos);
  TakeRoom(N);
}

// A piece larger than the room left goes through the output's own spilling append.
void TOutputCursor::PutLong(std::string_view S) {
  FOut.Commit(FPos);
  FOut.Append(S);
  TakeRoom(0);
}

// The escape sequence that starts a line is empty without colour and for black, which the
// terminal's own foreground shows (black would vanish on a dark background). Colour is
// closed before each break and opened again after it, so that a pager showing any single
// line shows it right. A colour the window does not use keeps its own value in the dark and
// light themes, and has none of the terminal's own.
TLineFrame TListingWriter::MakeFrame(tint::TRgb Color, tint::TFontStyle Style,
                                     const TPaint& Paint) {
  tint::TShortText Sgr; // "\x1b[1;38;2;255;255;255m" at most
  const tint::TThemeColor* Theme = tint::FindThemeColor(Color);
  const bool HasColor = Color != tint::clBlack && (Paint.Theme != TTheme::Ansi || Theme != nullptr);
  if (Paint.Colored && (HasColor || Style != tint::TFontStyle::None)) {
    Sgr.Append("\x1b[");
    if (Style == tint::TFontStyle::Bold)
      Sgr.Append("1;");
    if (Style == tint::TFontStyle::Italic)
      Sgr.Append("3;");
    if (!HasColor) {
      Sgr.Bytes[Sgr.Length - 1] = 'm';
    } else if (Paint.Theme == TTheme::Ansi) {
      Sgr.Append(TDigits(unsigned{Theme->Ansi}).View());
      Sgr.Append("m");
    } else {
      if (Theme != nullptr)
        Color = Theme->Shade[Paint.Theme == TTheme::Light ? 1 : 0];
      if (Paint.TrueColor) {
        Sgr.Append("38;2;");
        Sgr.Append(TDigits(unsigned{Color.R}).View());
        Sgr.Append(";");
        Sgr.Append(TDigits(unsigned{Color.G}).View());
        Sgr.Append(";");
        Sgr.Append(TDigits(unsigned{Color.B}).View());
      } else {
        Sgr.Append("38;5;");
        Sgr.Append(TDigits(unsigned{tint::NearestCubeIndex(Color)}).View());
      }
      Sgr.Append("m");
    }
  }
  const std::string_view Closing = Sgr.Length != 0 ? Reset : "";
  TLineFrame F;
  F.Open = Sgr;
  F.Open.Append("|");
  F.Close.Append("|");
  F.Close.Append(Closing);
  F.Close.Append("\n");
  F.Break.Append(Closing);
  F.Break.Append("\n");
  F.Resume = Sgr;
  return F;
}

TListingWriter::TListingWriter(TOutput& Output, tint::TDisplayEncoding Encoding,
                               const TPaint& Paint)
    : FOut(Output), FEncoding(Encoding), FColor(Paint.Colored), FPaint(Paint) {
  for (std::size_t Kind = 0; Kind < tint::ElementKindCount; ++Kind) {
    const tint::TElementLook& Look = tint::ElementLooks[Kind];
    for (std::size_t I = 0; I < Look.Count; ++I)
      FFrames[Kind][I] = MakeFrame(Look.Lines[I].Color, Look.Lines[I].Style, Paint);
  }
}

char* TListingWriter::QuickElement(char* P, const char* End,
                                   const qzhtml::THtmlReporter& Reporter) const {
  const qzhtml::TElementKind Kind = Reporter.ElementKind();
  const tint::TElementLook& Look = tint::ElementLook(Kind);
  for (std::size_t I = 0; I < Look.Count; ++I) {
    const TLineFrame& Frame = FFrames[Kind][I];
    const auto Shown = [this, End, &Frame](char* At, std::string_view S) {
      if (!Fits(At, End, S.size()))
        return static_cast<char*>(nullptr);
      if (tint::CopyIfAllIn<tint::TShownAscii>(S, At))
        return At + S.size();
      return QuickWalk(At, End, S, Frame);
    };
    const auto Value = [&Shown](char* At, std::string_view V) -> char* {
      At = PutLiteral(At, "=\"");
      if (!(At = Shown(At, V)))
        return nullptr;
      *At = '"';
      return At + 1;
    };
    if (!Fits(P, End, 0))
      return nullptr;
    P = PutShort(P, Frame.Open);
    P = Look.Lines[I].Source == tint::TLineSource::TagText
            ? QuickTagText(P, End, Reporter.HtmlTag(), Shown, Value)
            : Shown(P, Reporter.ElementView());
    if (!P)
      return nullptr;
    P = PutShort(P, Frame.Close);
  }
  return P;
}

// WalkText at P, every piece checked against the room; nullptr when one does not fit.
[[gnu::flatten]] char* TListingWriter::QuickWalk(char* P, const char* End, std::string_view Bytes,
                                                 const TLineFrame& Frame) const {
  struct TSink {
    char* P;
    const char* End;
    const TLineFrame& Frame;
    void Text(std::string_view Utf8) {
      if (P && !Fits(P, End, Utf8.size()))
        P = nullptr;
      if (P)
        P = PutView(P, Utf8);
    }
    void Break() {
      if (P && !Fits(P, End, 0))
        P = nullptr;
      if (P)
        P = PutShort(PutShort(P, Frame.Break), Frame.Resume);
    }
  } Sink{P, End, Frame};
  tint::ForEachDisplayPiece(Bytes, FEncoding, Sink);
  return Sink.P;
}

void TListingWriter::Element(const qzhtml::THtmlReporter& Reporter, const TPosition* At) {
  FPlaceLength = 0;
  if (!At) {
    const std::span<char> Room = FOut.Room(QuickRoom);
    if (char* const End = QuickElement(Room.data(), Room.data() + Room.size(), Reporter)) {
      FOut.Commit(End);
      return;
    }
  }
  if (At) {
    char* const Begin = FPlace.data();
    char* const End = Begin + FPlace.size();
    char* P = std::to_chars(Begin, End, At->Line).ptr;
    *P++ = ':';
    P = std::to_chars(P, End, At->Column).ptr;
    FPlaceLength = static_cast<std::size_t>(P - Begin);
    FPlaceShown = false;
  }
  TOutputCursor Out(FOut);
  const qzhtml::TElementKind Kind = Reporter.ElementKind();
  const tint::TElementLook& Look = tint::ElementLook(Kind);
  for (std::size_t I = 0; I < Look.Count; ++I) {
    const TLineFrame& Frame = FFrames[Kind][I];
    Margin(Out);
    Out.Put(Frame.Open);
    if (Look.Lines[I].Source == tint::TLineSource::TagText)
      TagText(Out, Reporter.HtmlTag(), Frame);
    else
      Text(Out, Reporter.ElementView(), Frame);
    Out.Put(Frame.Close);
  }
  Out.Done();
}

void TListingWriter::Line(const tint::TListingLine& Line) {
  const TLineFrame Frame = MakeFrame(Line.Color, Line.Style, FPaint);
  TOutputCursor Out(FOut);
  Margin(Out);
  Out.Put(Frame.Open);
  Text(Out, Line.Text, Frame);
  Out.Put(Frame.Close);
  Out.Done();
}

void TListingWriter::StartRecord(std::string_view Uri, std::uint64_t Offset, int Status) {
  const TLineFrame Frame = MakeFrame(tint::clBlack, tint::TFontStyle::Bold, FPaint);
  FPlaceLength = 0; // a break in the URI gets no margin
  TOutputCursor Out(FOut);
  Out.Put(Frame.Resume);
  Out.Put("== ");
  Text(Out, Uri.empty() ? std::string_view("(no URI)") : Uri, Frame);
  Out.Put(" (record at offset ");
  Out.Put(TDigits(Offset).View());
  if (Status != 0) {
    Out.Put(", status ");
    Out.Put(TDigits(Status).View());
  }
  Out.Put(')');
  Out.Put(Frame.Break);
  Out.Done();
}

// Before each line of an element: its place, dimmed when coloured, or as many blanks.
void TListingWriter::Place(TOutputCursor& Out) {
  if (FPlaceShown) {
    for (std::size_t I = 0; I <= FPlaceLength; ++I)
      Out.Put(' ');
    return;
  }
  FPlaceShown = true;
  if (FColor)
    Out.Put("\x1b[2m");
  Out.Put(std::string_view(FPlace.data(), FPlaceLength));
  if (FColor)
    Out.Put(Reset);
  Out.Put(' ');
}

// Most lines are shown as they stand, in one copy.
void TListingWriter::Text(TOutputCursor& Out, std::string_view Bytes, const TLineFrame& Frame) {
  if (!Out.PutIfAllIn<tint::TShownAscii>(Bytes))
    WalkText(Out, Bytes, Frame);
}

// Flattened: the walk, its run finder and the sink then share one loop, as fast as a loop
// written here by hand.
[[gnu::flatten]] void TListingWriter::WalkText(TOutputCursor& Out, std::string_view Bytes,
                                               const TLineFrame& Frame) {
  struct TSink {
    TListingWriter& Writer;
    TOutputCursor& Out;
    const TLineFrame& Frame;
    void Text(std::string_view Utf8) { Out.Put(Utf8); }
    void Break() {
      Out.Put(Frame.Break);
      Writer.Margin(Out);
      Out.Put(Frame.Resume);
    }
  } Sink{*this, Out, Frame};
  tint::ForEachDisplayPiece(Bytes, FEncoding, Sink);
}

// The same bytes as the display text of Tag.TagText(): the markup is shown ASCII as it
// stands, so only the values need the walk.
void TListingWriter::TagText(TOutputCursor& Out, const qzhtml::THtmlTag& Tag,
                             const TLineFrame& Frame) {
  struct TSink {
    TListingWriter& Writer;
    TOutputCursor& Out;
    const TLineFrame& Frame;
    void Markup(const tint::TShortText& S) { Out.Put(S); }
    void Name(std::string_view N) { Writer.Text(Out, N, Frame); }
    void Value(std::string_view V) {
      Out.Put("=\"");
      Writer.Text(Out, V, Frame);
      Out.Put('"');
    }
  } Sink{*this, Out, Frame};
  tint::ForEachTagTextPiece(Tag, Sink);
}

TJsonWriter::TJsonWriter(TOutput& Output, tint::TDisplayEncoding Encoding, bool TagNames)
    : FOut(Output), FEncoding(Encoding), FTagNames(TagNames) {
  for (std::size_t Kind = 0; Kind < tint::ElementKindCount; ++Kind) {
    FKindFields[Kind].Append("{\"kind\":\"");
    FKindFields[Kind].Append(qzhtml::ElementKindName(static_cast<qzhtml::TElementKind>(Kind)));
    FKindFields[Kind].Append("\"");
  }
  for (std::size_t Kind = 0; Kind < tint::ElementKindCount; ++Kind) {
    FTextFields[Kind] = FKindFields[Kind];
    FTextFields[Kind].Append(",\"text\":\"");
  }
  for (int Id = -128; Id < 128; ++Id) {
    tint::TShortText& Field = FTagFields[static_cast<std::uint8_t>(Id)];
    Field = FKindFields[qzhtml::ekTag];
    Field.Append(",\"id\":");
    Field.Append(TDigits(Id).View());
    Field.Append(",\"tag\":\"");
  }
  for (std::size_t Id = 0; Id < FAttribFields.size(); ++Id) {
    FAttribFields[Id].Append(",[\"");
    if (Id != 0) {
      FAttribFields[Id].Append(qzhtml::AttribNames[Id]);
      FAttribFields[Id].Append("\",\"");
    }
  }
  for (int Id = -128; Id < 128; ++Id) {
    tint::TShortText& Field = FIdFields[static_cast<std::uint8_t>(Id)];
    Field.Append(",\"id\":");
    Field.Append(TDigits(Id).View());
    if (TagNames && HasTableName(Id)) {
      // The table's names are upper-case ASCII letters and digits.
      std::string Lower(qzhtml::TagNames[static_cast<std::size_t>(std::abs(Id))]);
      std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                     [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; });
      Field.Append(",\"name\":\"");
      Field.Append(Lower);
      Field.Append("\"");
    }
  }
}

void TJsonWriter::StartFile(std::string_view Name, bool Named) {
  FFileField.clear();
  FRecordFields.clear();
  if (!Named)
    return;
  FFileField = ",\"file\":";
  AppendJsonFileName(FFileField, Name);
}

// The status is left to the listing's line: the objects are elements, and "record" finds
// the rest of the record.
void TJsonWriter::StartRecord(std::string_view Uri, std::uint64_t Offset, int) {
  FRecordFields = ",\"uri\":";
  AppendJsonFileName(FRecordFields, Uri);
  FRecordFields += ",\"record\":";
  FRecordFields += TDigits(Offset).View();
}

void AppendJsonFileName(std::string& Out, std::string_view Name) {
  Out += '"';
  for (std::size_t Pos = 0; Pos < Name.size();) {
    const auto Byte = static_cast<std::uint8_t>(Name[Pos]);
    if (Byte >= 0x80 && qzhtml::Utf8SequenceLength(Name.substr(Pos, 4)) == 0) {
      Out += TJsonEscape(0xDC00 + Byte).View();
      ++Pos;
      continue;
    }
    if (const std::string_view Escape = ShortJsonEscape(Name[Pos]); !Escape.empty()) {
      Out += Escape;
      ++Pos;
      continue;
    }
    const std::size_t Start = Pos;
    const char32_t Ch = tint::DecodeNext(Name, Pos, tint::TDisplayEncoding::Auto);
    if (tint::ActsOnDisplay(Ch))
      Out += TJsonEscape(Ch).View();
    else
      Out += Name.substr(Start, Pos - Start);
  }
  Out += '"';
}

char* TJsonWriter::QuickElement(char* P, const char* End,
                                const qzhtml::THtmlReporter& Reporter) const {
  using namespace qzhtml;
  const auto Plain = [this, End](char* At, std::string_view S) {
    if (!Fits(At, End, S.size()))
      return static_cast<char*>(nullptr);
    if (tint::CopyIfAllIn<TJsonPlain>(S, At))
      return At + S.size();
    return QuickEscaped(At, End, S);
  };
  const TElementKind Kind = Reporter.ElementKind();
  if (Kind == ekTag || Kind == ekScript || Kind == ekStyle) {
    const THtmlTag& Tag = Reporter.HtmlTag();
    if (Kind == ekTag && !FTagNames) {
      P = PutShort(P, FTagFields[static_cast<std::uint8_t>(Tag.TagID)]);
    } else {
      P = PutShort(P, FKindFields[Kind]);
      P = PutShort(P, FIdFields[static_cast<std::uint8_t>(Tag.TagID)]);
      if (FTagNames && !HasTableName(Tag.TagID)) {
        P = PutLiteral(P, ",\"name\":\"");
        if (!(P = Plain(P, Tag.TagName())))
          return nullptr;
        *P++ = '"';
      }
      P = PutLiteral(P, ",\"tag\":\"");
    }
    // Each value written in the tag string is written in the list of attributes again: the
    // same JSON, copied from where the tag string has it, instead of looked at twice.
    // Left uninitialized: only what the tag string wrote is read.
    struct TWritten {
      const char* At;
      std::size_t Size;
    } Written[16];
    constexpr std::size_t MaxWritten = std::size(Written);
    std::size_t WrittenCount = 0;
    const auto Value = [&Plain, &Written, &WrittenCount](char* At, std::string_view V) -> char* {
      At = PutLiteral(At, "=\\\"");
      char* const Begin = At;
      if (!(At = Plain(At, V)))
        return nullptr;
      if (WrittenCount < MaxWritten)
        Written[WrittenCount] = {Begin, static_cast<std::size_t>(At - Begin)};
      ++WrittenCount;
      return PutLiteral(At, "\\\"");
    };
    if (!(P = QuickTagText(P, End, Tag, Plain, Value)))
      return nullptr;
    P = PutLiteral(P, "\",\"attributes\":");
    const std::int32_t Count = Tag.AttribCount();
    if (Count == 0)
      *P++ = '[';
    std::size_t Next = 0; // of Written
    for (std::int32_t I = 0; I < Count; ++I) {
      const std::uint8_t Id = Tag.AttribID(I);
      const std::string_view V = Tag.AttribValueView(I);
      const bool InTagText = InTagString(V);
      const std::string_view Json = InTagText && Next < MaxWritten
                                        ? std::string_view(Written[Next].At, Written[Next].Size)
                                        : std::string_view();
      Next += InTagText;
      if (Id > MaxAttribId || !Fits(P, End, std::max(V.size(), Json.size())))
        return nullptr;
      // The first opens the list as well: "[[".
      char* const Item = P;
      P = PutShort(P, FAttribFields[Id]);
      *Item = I == 0 ? '[' : ',';
      if (Id == 0) {
        if (!(P = Plain(P, Tag.AttribName(I))))
          return nullptr;
        P = PutLiteral(P, "\",\"");
      }
      if (Json.data() != nullptr)
        P = PutFromBefore(P, Json);
      else if (!(P = Plain(P, V))) // a blank value is not in the tag string
        return nullptr;
      P = PutLiteral(P, "\"]");
    }
    *P++ = ']';
  }
  if (Kind != ekTag) {
    P = Kind == ekScript || Kind == ekStyle ? PutLiteral(P, ",\"text\":\"")
                                            : PutShort(P, FTextFields[Kind]);
    if (!(P = Plain(P, Reporter.ElementView())))
      return nullptr;
    *P++ = '"';
  }
  return PutLiteral(P, "}\n");
}

// Escaped at P, every piece checked against the room; nullptr when one does not fit.
char* TJsonWriter::QuickEscaped(char* P, const char* End, std::string_view Bytes) const {
  const std::size_t Size = Bytes.size();
  // No byte gives more than six (the escape of a control, or of a character of two bytes or
  // more): a string that surely fits is written byte by byte, a long one run by run.
  if (Fits(P, End, 6 * Size))
    return QuickEscapedBytes(P, Bytes);
  std::size_t Pos = 0;
  while (Pos < Size) {
    const std::size_t Run = tint::PlainRunEnd<TJsonPlain>(Bytes, Pos, FEncoding);
    if (!Fits(P, End, Run - Pos))
      return nullptr;
    P = PutView(P, Bytes.substr(Pos, Run - Pos));
    if ((Pos = Run) == Size)
      break;
    if (const std::string_view Escape = ShortJsonEscape(Bytes[Pos]); !Escape.empty()) {
      P = PutView(P, Escape);
      ++Pos;
      continue;
    }
    char32_t Ch;
    const std::string_view Utf8 = tint::NextChar(Bytes, Pos, FEncoding, Ch);
    P = tint::ActsOnDisplay(Ch) ? PutView(P, TJsonEscape(Ch).View()) : PutView(P, Utf8);
  }
  return P;
}

// The same at P with room for six bytes a byte and the slack. Most strings that come here
// are short blanks around line breaks: an ASCII byte is one step, its JSON from a table;
// runs of sixteen plain bytes and more go whole.
char* TJsonWriter::QuickEscapedBytes(char* P, std::string_view Bytes) const {
  const char* const S = Bytes.data();
  const std::size_t Size = Bytes.size();
  std::size_t Pos = 0;
  while (Pos < Size) {
    const auto B = static_cast<std::uint8_t>(S[Pos]);
    if (B >= 0x80) {
      char32_t Ch;
      const std::string_view Utf8 = tint::NextChar(Bytes, Pos, FEncoding, Ch);
      P = tint::ActsOnDisplay(Ch) ? PutView(P, TJsonEscape(Ch).View()) : PutView(P, Utf8);
      continue;
    }
    const TJsonAscii& Json = JsonAscii[B];
    if (Json.Length == 1 && Size - Pos >= 16) {
      const std::size_t Run = tint::RunEnd<TJsonPlain>(Bytes, Pos);
      P = PutView(P, Bytes.substr(Pos, Run - Pos));
      Pos = Run;
      continue;
    }
    std::memcpy(P, &Json, sizeof Json); // whole: one move
    P += Json.Length;
    ++Pos;
  }
  return P;
}

void TJsonWriter::Element(const qzhtml::THtmlReporter& Reporter, const TPosition* At) {
  using namespace qzhtml;
  if (!At && FFileField.empty() && FRecordFields.empty()) {
    const std::span<char> Room = FOut.Room(QuickRoom);
    if (char* const End = QuickElement(Room.data(), Room.data() + Room.size(), Reporter)) {
      FOut.Commit(End);
      return;
    }
  }
  TOutputCursor Out(FOut);
  const TElementKind Kind = Reporter.ElementKind();
  Out.Put(FKindFields[Kind]);
  if (!FFileField.empty())
    Out.Put(FFileField);
  if (!FRecordFields.empty())
    Out.Put(FRecordFields);
  if (At) {
    const auto Number = [&Out](std::string_view Field, std::uint64_t Value) {
      Out.Put(Field);
      Out.Put(TDigits(Value).View());
    };
    Number(",\"start\":", At->Start);
    Number(",\"end\":", At->End);
    Number(",\"line\":", At->Line);
    Number(",\"column\":", At->Column);
  }
  if (Kind == ekTag || Kind == ekScript || Kind == ekStyle) {
    const THtmlTag& Tag = Reporter.HtmlTag();
    Out.Put(FIdFields[static_cast<std::uint8_t>(Tag.TagID)]);
    if (FTagNames && !HasTableName(Tag.TagID)) {
      // A name read from the page may hold any byte but those that end a name.
      Out.Put(",\"name\":\"");
      Escaped(Out, Tag.TagName());
      Out.Put('"');
    }
    Out.Put(",\"tag\":");
    TagString(Out, Tag);
    Out.Put(",\"attributes\":[");
    for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
      // Names the table holds are plain ASCII; a name read from the page is escaped.
      Out.Put(I == 0 ? std::string_view("[\"") : std::string_view(",[\""));
      if (const std::uint8_t Id = Tag.AttribID(I); Id != 0)
        Out.Put(AttribNames[Id]);
      else
        Escaped(Out, Tag.AttribName(I));
      Out.Put("\",");
      String(Out, Tag.AttribValueView(I));
      Out.Put(']');
    }
    Out.Put(']');
  }
  if (Kind != ekTag) {
    Out.Put(",\"text\":");
    String(Out, Reporter.ElementView());
  }
  Out.Put("}\n");
  Out.Done();
}

// The tag text as a JSON string: its markup needs no escape, its values' quotes do.
void TJsonWriter::TagString(TOutputCursor& Out, const qzhtml::THtmlTag& Tag) {
  struct TSink {
    TJsonWriter& Writer;
    TOutputCursor& Out;
    void Markup(const tint::TShortText& S) { Out.Put(S); }
    void Name(std::string_view N) { Writer.Escaped(Out, N); }
    void Value(std::string_view V) {
      Out.Put("=\\\"");
      Writer.Escaped(Out, V);
      Out.Put("\\\"");
    }
  } Sink{*this, Out};
  Out.Put('"');
  tint::ForEachTagTextPiece(Tag, Sink);
  Out.Put('"');
}

void TJsonWriter::String(TOutputCursor& Out, std::string_view Bytes) {
  Out.Put('"');
  Escaped(Out, Bytes);
  Out.Put('"');
}

// Runs that need no escape go whole: printable ASCII but the quote and backslash and, read
// as UTF-8, characters that do not act on a display.
void TJsonWriter::Escaped(TOutputCursor& Out, std::string_view Bytes) {
  if (Out.PutIfAllIn<TJsonPlain>(Bytes))
    return;
  const std::size_t Size = Bytes.size();
  std::size_t Pos = 0;
  while (Pos < Size) {
    const std::size_t End = tint::PlainRunEnd<TJsonPlain>(Bytes, Pos, FEncoding);
    if (End > Pos) {
      Out.Put(Bytes.substr(Pos, End - Pos));
      Pos = End;
      if (Pos == Size)
        break;
    }
    if (const std::string_view Escape = ShortJsonEscape(Bytes[Pos]); !Escape.empty()) {
      Out.Put(Escape);
      ++Pos;
      continue;
    }
    // What would act on a display is escaped here too, so that a JSON viewer or a terminal
    // showing the raw line is as safe as the listing.
    char32_t Ch;
    const std::string_view Utf8 = tint::NextChar(Bytes, Pos, FEncoding, Ch);
    if (tint::ActsOnDisplay(Ch))
      PutJsonEscape(Out, Ch);
    else
      Out.Put(Utf8);
  }
}

} // namespace tintcat
