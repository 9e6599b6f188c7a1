// qz_drive.h: qzhtml read the way the comparison measures it, shared by the timing driver
// and the allocation counter so that both see the very same loop.
#pragma once

#include <qzhtml/qzHtmlParser.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace qzbench {

enum class TQzMode {
  BlockAll,    // StartParsing(span); every kind reported, entities decoded
  CallbackAll, // the same through OnReadAnsiChar, one byte a call
  BlockSkip,   // StartParsing(span); nothing reported, every element skipped
  BlockHtml5,  // BlockAll with the HTML5 reading of tags and UTF-8 references
};

// The character source of the callback path: 0 at the end, and ever after.
class TMemorySource {
public:
  explicit TMemorySource(std::span<const std::uint8_t> Data)
      : FPos(Data.data()), FEnd(Data.data() + Data.size()) {}
  std::uint8_t Next() { return FPos != FEnd ? *FPos++ : 0; }

private:
  const std::uint8_t* FPos;
  const std::uint8_t* FEnd;
};

struct TQzResult {
  std::uint64_t Elements = 0;
  std::uint64_t Checksum = 0;
};

// Everything a host would look at: the kind, the text in place and, for tags, scripts and
// styles, the tag number and each attribute's number and value. The checksum keeps the
// compiler from dropping any of it.
inline void ReadLikeAHost(const qzhtml::THtmlReporter& Reporter, TQzResult& Result) {
  ++Result.Elements;
  const qzhtml::TElementKind Kind = Reporter.ElementKind();
  const std::string_view View = Reporter.ElementView();
  std::uint64_t Sum = Kind + View.size();
  if (!View.empty())
    Sum += static_cast<std::uint8_t>(View.front()) * 3u + static_cast<std::uint8_t>(View.back());
  if (Kind == qzhtml::ekTag || Kind == qzhtml::ekScript || Kind == qzhtml::ekStyle) {
    const qzhtml::THtmlTag& Tag = Reporter.HtmlTag();
    Sum += static_cast<std::uint64_t>(Tag.TagID + 128);
    for (std::int32_t I = 0, N = Tag.AttribCount(); I < N; ++I) {
      const std::string_view Value = Tag.AttribValueView(I);
      Sum += Tag.AttribID(I) + Value.size();
      if (!Value.empty())
        Sum += static_cast<std::uint8_t>(Value.front());
    }
  }
  Result.Checksum = Result.Checksum * 31 + Sum;
}

// Parses Data in Mode. The reporter lives only for this call, as it would in a host that
// parses one document.
inline TQzResult RunQzhtml(TQzMode Mode, std::span<const std::uint8_t> Data) {
  using qzhtml::THtmlReporter;
  THtmlReporter Reporter;
  if (Mode == TQzMode::BlockSkip) {
    Reporter.SetReportFlags(0);
    Reporter.SetConvertEntities(false);
  } else {
    // The filter bit would hold back every plain tag; "all" means every element.
    Reporter.SetReportFlags(THtmlReporter::rfAll & ~THtmlReporter::rfTagsFiltered);
    Reporter.SetConvertEntities(true);
  }
  if (Mode == TQzMode::BlockHtml5) {
    Reporter.SetHtml5Syntax(true);
    Reporter.SetUtf8References(true);
  }
  TMemorySource Source(Data);
  if (Mode == TQzMode::CallbackAll) {
    Reporter.OnReadAnsiChar = qzhtml::Bind<&TMemorySource::Next>(Source);
    Reporter.StartParsing();
  } else {
    Reporter.StartParsing(Data);
  }
  TQzResult Result;
  while (Reporter.ReadElement())
    ReadLikeAHost(Reporter, Result);
  return Result;
}

} // namespace qzbench
