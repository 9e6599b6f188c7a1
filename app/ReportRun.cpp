#include "ReportRun.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tintwise {

const std::array<TLineAttributes, 2 * tint::ElementKindCount> TReportRun::LineLooks = [] {
  std::array<TLineAttributes, 2 * tint::ElementKindCount> Looks{};
  for (std::size_t Kind = 0; Kind < tint::ElementKindCount; ++Kind)
    for (std::size_t I = 0; I < 2; ++I) {
      const tint::TLineLook& Line = tint::ElementLooks[Kind].Lines[I];
      Looks[2 * Kind + I] = {Line.Color, Line.Style};
    }
  return Looks;
}();

TReportRun::TReportRun(qzhtml::THtmlReporter& Reporter, TFileStream& Stream,
                       std::function<void()> Notify)
    : FReporter(Reporter), FStream(Stream), FNotify(std::move(Notify)) {
  FLines.SetPool(&FChunks);
}

TReportRun::~TReportRun() {
  Stop();
  Join();
}

void TReportRun::Start() {
  FThread = std::thread([this] { Run(); });
}

void TReportRun::Run() noexcept {
  std::exception_ptr Error;
  try {
    FFindEncoding = FReporter.Html5Syntax();
    FReporter.StartParsing();
    std::uint64_t Listed = 0; // where the elements listed so far end
    while (!FStop && FReporter.ReadElement() && !FStop) {
      // The element's lines as the listing gives them (tint::TElementLines), written
      // straight into the view's record form.
      const qzhtml::TElementKind Kind = FReporter.ElementKind();
      const tint::TElementLook& Look = tint::ElementLook(Kind);
      if (Look.Count > 0) {
        FElements.Add(FLines.Lines(), FReporter.ElementStart());
        for (std::size_t I = 0; I < Look.Count; ++I) {
          const auto Attr = static_cast<std::uint8_t>(2 * Kind + I);
          if (Look.Lines[I].Source == tint::TLineSource::TagText)
            FLines.AddFramedTag(FReporter.HtmlTag(), Attr);
          else
            FLines.AddFramed(FReporter.ElementView(), Attr);
        }
      }
      Listed = FReporter.ElementEnd();
    }
    if (FStop)
      FEnding = {TEnding::Stopped, Listed};
    else if (FInputEnded)
      FEnding = {TEnding::ZeroByte, FReporter.Offset()};
  } catch (const qzhtml::EElementTooLarge&) {
    // Not an error of the window's: the listing ends before that element, as at a zero byte.
    FEnding = {TEnding::TooLarge, FReporter.ElementStart()};
  } catch (...) {
    Error = std::current_exception();
  }
  bool Notify = false;
  FLines.Finish();
  FLines.Take(FBatch.Lines);
  FElements.Take(FBatch.Elements);
  {
    const std::lock_guard Lock(FLock);
    // The last lines go whatever the queue holds: a stopped run loses none.
    if (FBatch.Lines.Count() > 0 || !FBatch.Block.View().empty()) {
      FBatch.Looks = LineLooks;
      FQueue.push_back(std::move(FBatch));
    }
    FError = Error;
    FDone = true;
    Notify = !std::exchange(FNotified, true);
  }
  FReady.notify_one();
  if (Notify)
    FNotify();
}

void TReportRun::Send() {
  FLines.Take(FBatch.Lines);
  FElements.Take(FBatch.Elements);
  if (FBatch.Lines.Count() == 0 && FBatch.Block.View().empty())
    return;
  FBatch.Looks = LineLooks;
  bool Notify = false;
  {
    std::unique_lock Lock(FLock);
    FRoom.wait(Lock, [this] { return FQueue.size() < MaxQueued || FStop; });
    FQueue.push_back(std::move(FBatch));
    FBatch = {};
    if (!FSpare.empty()) {
      FBatch = std::move(FSpare.back());
      FSpare.pop_back();
    }
    Notify = !std::exchange(FNotified, true);
  }
  FSent = TClock::now();
  FReady.notify_one();
  if (Notify)
    FNotify();
}

std::span<const std::uint8_t> TReportRun::ReadBlock() {
  if (FBatch.Block.View().size() >= BatchBytes || TClock::now() - FSent >= BatchAge)
    Send();
  if (FStop || FInputEnded)
    return {};
  std::span<const std::uint8_t> Block = NextBlock();
  // The reporter would end at a zero byte too, but could not tell it from the file's end;
  // the HTML5 reading reads it as U+FFFD and goes on.
  const void* Zero = Block.empty() || FReporter.Html5Syntax()
                         ? nullptr
                         : std::memchr(Block.data(), 0, Block.size());
  if (Zero != nullptr) {
    Block = Block.first(
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(Zero) - Block.data()));
    FInputEnded = true;
  }
  // For the elements' lines and columns, on the window's side.
  if (Block.data() == FBatch.Block.View().data() + FBatch.Block.View().size())
    FBatch.Block.Commit(Block.size());
  else
    FBatch.Block.Append(Block);
  FPosition.store(FStream.Position(), std::memory_order_relaxed);
  return Block;
}

std::span<const std::uint8_t> TReportRun::FirstBlock(std::span<const std::uint8_t> Bytes) {
  using TSource = qzhtml::TDocumentEncoding::TSource;
  if (Bytes.size() >= 2 &&
      ((Bytes[0] == 0xFF && Bytes[1] == 0xFE) || (Bytes[0] == 0xFE && Bytes[1] == 0xFF))) {
    const bool BigEndian = Bytes[0] == 0xFE;
    FDecoder.emplace(BigEndian ? "UTF-16BE" : "UTF-16LE");
    FFound = {BigEndian ? qzhtml::TEncoding::Utf16BE : qzhtml::TEncoding::Utf16LE, FDecoder->Name(),
              2, TSource::Bom};
    FDecoded.reserve(Bytes.size() / 2 * 3 + 8); // three bytes of UTF-8 for two of UTF-16 at most
    return Bytes.subspan(2);
  }
  if (!FFindEncoding)
    return Bytes;
  FHead.assign(Bytes.begin(), Bytes.end());
  qzhtml::TDocumentEncoding Found = qzhtml::FindDocumentEncoding(FHead);
  while (!Found.Settled && FHead.size() < HeadLimit && !FStop) {
    const std::span<const std::uint8_t> More = FStream.ReadBlock();
    if (More.empty())
      break;
    FHead.insert(FHead.end(), More.begin(), More.end());
    Found = qzhtml::FindDocumentEncoding(FHead);
  }
  if (Found.Encoding == qzhtml::TEncoding::Other) {
    FFound = Found;
    FDecoder.emplace(Found.Name);
  }
  return FHead;
}

std::span<const std::uint8_t> TReportRun::NextBlock() {
  if (FStarted && !FHead.empty())
    FHead = {}; // handed over the last time, decoded or not
  if (FStarted && !FDecoder) {
    // Read straight into the batch, which takes the bytes to the window, a batch's worth at
    // a time: a read costs a call into the system.
    std::uint8_t* const Data = FBatch.Block.Tail(BatchBytes);
    return {Data, FStream.Read(Data, BatchBytes)};
  }
  std::span<const std::uint8_t> Bytes = FStream.ReadBlock();
  if (!std::exchange(FStarted, true))
    Bytes = FirstBlock(Bytes);
  if (!FDecoder)
    return Bytes;
  // A block of one byte, or of a sequence cut off, gives no UTF-8 yet, and the reporter
  // takes an empty block for the end: blocks are read until some comes, or the end.
  FDecoded.clear();
  while (true) {
    FDecoder->Decode(Bytes, FDecoded);
    if (!FDecoded.empty())
      break;
    if (Bytes.empty()) {
      FDecoder->Finish(FDecoded); // U+FFFD for a sequence cut off by the end
      break;
    }
    Bytes = FStream.ReadBlock();
  }
  return {reinterpret_cast<const std::uint8_t*>(FDecoded.data()), FDecoded.size()};
}

void TReportRun::Stop() noexcept {
  {
    const std::lock_guard Lock(FLock);
    FStop = true;
  }
  FRoom.notify_all();
}

std::uint8_t* TReportRun::TBlock::Tail(std::size_t Bytes) {
  if (FCapacity - FSize < Bytes) {
    const std::size_t Capacity = std::max(FSize + Bytes, 2 * BatchBytes);
    auto Data = std::make_unique_for_overwrite<std::uint8_t[]>(Capacity);
    if (FSize > 0)
      std::memcpy(Data.get(), FData.get(), FSize);
    FData = std::move(Data);
    FCapacity = Capacity;
  }
  return FData.get() + FSize;
}

void TReportRun::TBlock::Append(std::span<const std::uint8_t> Bytes) {
  if (!Bytes.empty())
    std::memcpy(Tail(Bytes.size()), Bytes.data(), Bytes.size());
  FSize += Bytes.size();
}

void TReportRun::TBlock::Clear() noexcept {
  FSize = 0;
  if (FCapacity > 4 * BatchBytes) {
    FData.reset();
    FCapacity = 0;
  }
}

TReportRun::TEnding TReportRun::Ending() {
  TEnding Ending = FEnding;
  if (FDecoder) {
    Ending.Transcoded = FFound.Name;
    Ending.TranscodedFrom = FFound.Source;
  }
  return Ending;
}

bool TReportRun::Take(TBatch& Batch, TClock::time_point Until) {
  {
    std::unique_lock Lock(FLock);
    FReady.wait_until(Lock, Until, [this] { return !FQueue.empty() || FDone; });
    if (FQueue.empty()) {
      FNotified = false;
      return false;
    }
    if (FSpare.size() < MaxQueued + 2) {
      Batch.Lines.Clear();
      Batch.Elements.Clear();
      Batch.Block.Clear();
      FSpare.push_back(std::move(Batch));
    }
    Batch = std::move(FQueue.front());
    FQueue.pop_front();
  }
  FRoom.notify_one();
  return true;
}

bool TReportRun::Over() {
  const std::lock_guard Lock(FLock);
  return FDone && FQueue.empty();
}

std::exception_ptr TReportRun::Join() {
  if (FThread.joinable())
    FThread.join();
  return FError;
}

} // namespace tintwise
