/*
 * Finds a page's encoding, hands the parser UTF-8 and maps its offsets back to the input. A whole
 * page goes through ReadPage, then DecodePage; a stream goes through TStreamDecoder::Head until it
 * returns true, then Next. On both paths UTF-8 input skips the decoder and only its byte order
 * mark is dropped.
 */
#include "Decoding.h"

#include "Source.h"

#include <algorithm>

namespace qzpy {

using namespace qzhtml;

namespace {

std::span<const std::uint8_t> AsBytes(const std::string& S) {
  return {reinterpret_cast<const std::uint8_t*>(S.data()), S.size()};
}

} // namespace

std::uint64_t TOffsets::operator()(std::uint64_t Offset) noexcept {
  if (FUtf8 == nullptr)
    return Offset + FDelta;
  // The count only runs forward, so an earlier offset starts again from zero.
  if (Offset < FByte)
    FByte = FPoint = 0;
  // A code point starts at every byte but a continuation byte (10xxxxxx).
  std::uint64_t Points = FPoint;
  // For the bytes 61 C3 A9 62, offset 3 gives 2: A9 continues the character begun by C3.
  for (std::uint64_t I = FByte; I < Offset; ++I)
    Points += (FUtf8[I] & 0xC0) != 0x80;
  FByte = Offset;
  FPoint = Points;
  return Points + FDelta;
}

TReadEncoding FindEncoding(std::span<const std::uint8_t> Bytes, std::string_view Transport,
                           std::size_t* BomLength) {
  const TDocumentEncoding Found = FindDocumentEncoding(Bytes, Transport);
  if (BomLength != nullptr)
    *BomLength = Found.BomLength;
  return {std::string(Found.Name), EncodingSourceName(Found.Source)};
}

void ReadPage(TSource& Source, TPage& Page) {
  Page.Bytes = Source.ReadAll(Page.Whole);
  Page.FromStr = Source.IsStr();
  Page.Owned = Source.IsFile() || Source.Immutable();
}

void DecodePage(TPage& Page, std::string_view Transport) {
  if (Page.FromStr) {
    Page.Encoding = {};
    Page.Offsets.CountCodePoints(Page.Bytes.data());
    return;
  }
  std::size_t Bom = 0;
  Page.Encoding = FindEncoding(Page.Bytes, Transport, &Bom);
  const std::span<const std::uint8_t> Body = Page.Bytes.subspan(std::min(Bom, Page.Bytes.size()));
  if (Page.Encoding.Name == "UTF-8") {
    // Read as it is: the input's offsets, the mark counted.
    Page.Bytes = Body;
    Page.Offsets.SetDelta(Bom);
    return;
  }
  TDecoder Decoder(Page.Encoding.Name);
  Page.Utf8.clear();
  Page.Utf8.reserve(Body.size() + Body.size() / 2);
  Decoder.Decode(Body, Page.Utf8);
  Decoder.Finish(Page.Utf8);
  // Bytes now views Page.Utf8, so changing or moving that string would leave the view stale.
  Page.Bytes = AsBytes(Page.Utf8);
  Page.Owned = true;
}

bool TStreamDecoder::Head(std::span<const std::uint8_t> Bytes, bool AtEnd, std::string& Out) {
  // A UTF-8 sequence cut by the end of the bytes read so far is not a fault of the page.
  std::span<const std::uint8_t> Judged = Bytes;
  if (!AtEnd) {
    // For 61 E2 82 the walk back stops at E2 and only 61 is judged. Body below still takes all of
    // Bytes.
    std::size_t Keep = Bytes.size();
    for (std::size_t Back = 1; Back <= 3 && Back <= Bytes.size(); ++Back) {
      const std::uint8_t B = Bytes[Bytes.size() - Back];
      if ((B & 0xC0) == 0x80)
        continue;
      if (B >= 0xC0)
        Keep = Bytes.size() - Back;
      break;
    }
    Judged = Bytes.first(Keep);
  }
  const TDocumentEncoding Found = FindDocumentEncoding(Judged, FTransport);
  // Nothing is stored or written yet, so Head can be called again with a longer run from the same
  // start.
  if (!AtEnd && !Found.Settled)
    return false;
  FEncoding = {std::string(Found.Name), EncodingSourceName(Found.Source)};
  const std::span<const std::uint8_t> Body = Bytes.subspan(std::min(Found.BomLength, Bytes.size()));
  if (FEncoding.Name == "UTF-8") {
    FDelta = Found.BomLength;
    Out.append(reinterpret_cast<const char*>(Body.data()), Body.size());
  } else {
    FDecoder.emplace(FEncoding.Name);
    FDecoder->Decode(Body, Out);
  }
  // When the page ends here, what the decoder still holds must be flushed now; otherwise Next does
  // it on an empty block.
  if (AtEnd && FDecoder)
    FDecoder->Finish(Out);
  return true;
}

void TStreamDecoder::Next(std::span<const std::uint8_t> Block, std::string& Out) {
  // Without a decoder bytes pass unchanged, which is right only once Head has settled on UTF-8.
  if (!FDecoder) {
    Out.append(reinterpret_cast<const char*>(Block.data()), Block.size());
  } else if (Block.empty()) {
    FDecoder->Finish(Out);
  } else {
    FDecoder->Decode(Block, Out);
  }
}

} // namespace qzpy
