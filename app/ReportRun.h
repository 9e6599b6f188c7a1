// ReportRun.h: a report run on a thread of its own. There the reporter reads the file and
// each element's framed lines go into batches; the window takes the batches from a queue
// of bounded length whenever it is free. So the window never waits on the file or on a
// long element, never re-enters its event loop to keep alive, and a run never gets more
// than a few batches ahead of it. The reporter and the file belong to the run's thread
// from Start until the run is joined: the window touches neither meanwhile.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <qzhtml/qzEncoding.h>
#include <qzhtml/qzHtmlParser.h>
#include <tint/Listing.h>

#include "FileStream.h"
#include "LineStore.h"
#include "PlaceStore.h"

namespace tintwise {

class TReportRun {
public:
  using TClock = std::chrono::steady_clock;

  // The file's bytes that a batch brings, in a buffer of the batch's own that the run reads
  // the file into, so that they come to the window without a copy.
  class TBlock {
  public:
    std::span<const std::uint8_t> View() const noexcept { return {FData.get(), FSize}; }
    // Room for Bytes more at the end, for bytes read (Commit); what is there is kept.
    std::uint8_t* Tail(std::size_t Bytes);
    // Counts the Bytes read into the tail as the block's.
    void Commit(std::size_t Bytes) noexcept { FSize += Bytes; }
    void Append(std::span<const std::uint8_t> Bytes);
    // Empties it, and gives back memory much larger than a batch's.
    void Clear() noexcept;

  private:
    std::unique_ptr<std::uint8_t[]> FData;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
  };

  // The lines of consecutive elements, each framed by '|', as the view's store keeps them,
  // where each element stands, and the bytes read meanwhile.
  struct TBatch {
    TLineStore::TRecords Lines;
    // The looks that the lines' attributes number (the run's own numbering: LineLooks).
    std::span<const TLineAttributes> Looks;
    // Where each element stands, its FirstLine counting the run's lines from 0.
    TPlaceStore::TElements Elements;
    // The bytes read since the batch before, for the lines and columns of the elements
    // (TPlaceStore::Feed).
    TBlock Block;
  };

  // How a run ended, and where.
  struct TEnding {
    enum TKind : std::uint8_t {
      Whole,    // at the end of the file, or by an error
      Stopped,  // by Stop: the listing ends at Offset
      ZeroByte, // a zero byte at Offset ended the input
      TooLarge, // the element at Offset outgrew the parser (qzhtml::EElementTooLarge)
    } Kind = Whole;
    std::uint64_t Offset = 0;
    // Of Offset, both from 1: set by the window, whose place store has the bytes read
    // (TPlaceStore::Locate).
    std::uint64_t Line = 1;
    std::uint64_t Column = 1;
    // The encoding the file was decoded from and listed as UTF-8 (a UTF-16 byte order
    // mark; in the HTML5 reading, also another encoding its head declares), or empty: every
    // offset, line and column is then one of the UTF-8 form.
    std::string_view Transcoded{};
    qzhtml::TDocumentEncoding::TSource TranscodedFrom = qzhtml::TDocumentEncoding::TSource::Bom;
  };

  // The looks of the listing's lines, numbered by element kind and line: 2 Kind + Line.
  static const std::array<TLineAttributes, 2 * tint::ElementKindCount> LineLooks;

  // A batch goes to the window once it holds the elements of BatchBytes read, or once it
  // is BatchAge old: a handover costs the window a wakeup, and on a virtual machine most
  // of its time went to those when every block read was one.
  static constexpr std::size_t BatchBytes = 256 * 1024;
  static constexpr std::chrono::milliseconds BatchAge{10};
  // Batches waiting for the window, at most.
  static constexpr std::size_t MaxQueued = 4;

  // Notify is called on the run's thread when a batch or the end is ready for a window
  // that has found the queue empty since it was last called; it must only post a call.
  TReportRun(qzhtml::THtmlReporter& Reporter, TFileStream& Stream, std::function<void()> Notify);
  // Stops the run and waits for its thread.
  ~TReportRun();
  TReportRun(const TReportRun&) = delete;
  TReportRun& operator=(const TReportRun&) = delete;

  // Starts the thread: StartParsing, then ReadElement until it returns false or the run is
  // stopped, each element's lines listed. The reporter's block source must call ReadBlock.
  void Start();

  // On the run's thread, the reporter's block source: hands the lines so far to the window
  // once they make a batch (BatchBytes read, or BatchAge), waiting while the queue is full,
  // then reads the next block; the end of the input once the run is stopped.
  std::span<const std::uint8_t> ReadBlock();

  // The window's side.
  // Ends the run soon: at the next block it would read or after the element being read,
  // which is not listed, since the stop may have cut it short.
  void Stop() noexcept;
  // Moves the next batch into Batch, waiting for one until Until; false when there is none.
  // The batch Batch held before is given back to the run, to be filled again: the window and
  // the run pass the same few buffers back and forth instead of allocating new ones.
  bool Take(TBatch& Batch, TClock::time_point Until);
  // Whether the thread is done and every batch taken.
  bool Over();
  // Waits for the thread to end; then the error that ended the run, if any.
  std::exception_ptr Join();
  // How the run ended, its line and column not set; valid once joined.
  TEnding Ending();
  // Whether the file's blocks are listed as UTF-8 decoded from another encoding (Transcoded
  // in TEnding): known to the window once it has taken a batch (Take), and for good once
  // the run is joined.
  bool Transcoded() const noexcept { return FDecoder.has_value(); }
  // The most of a head read, in the HTML5 reading, to find a meta element that declares the
  // encoding: past the first 1,024 bytes a browser takes one as late as the head goes, but
  // a head of megabytes of scripts is rare, and what is read is held until it is decided.
  static constexpr std::size_t HeadLimit = 4 * 1024 * 1024;
  // Bytes read from the start of the file so far.
  std::int64_t Position() const noexcept { return FPosition.load(std::memory_order_relaxed); }

private:
  void Run() noexcept;
  // Hands the batch being filled to the window.
  void Send();
  // The file's next block as the reporter gets it: the first one looked at for a UTF-16
  // byte order mark, which is dropped and makes every block after it go through FDecoder,
  // and in the HTML5 reading, with as many more as it takes, for an encoding the head
  // declares, which does the same.
  std::span<const std::uint8_t> NextBlock();
  std::span<const std::uint8_t> FirstBlock(std::span<const std::uint8_t> Bytes);

  qzhtml::THtmlReporter& FReporter;
  TFileStream& FStream;
  std::function<void()> FNotify;
  TLineStore::TChunkPool FChunks; // for FLines
  TLineStore::TWriter FLines;     // the run's thread's, as what follows
  TPlaceStore::TWriter FElements;
  TBatch FBatch;                      // being filled
  bool FInputEnded = false;           // a zero byte ended the input, the run's thread's
  bool FStarted = false;              // the first block was looked at for a byte order mark
  bool FFindEncoding = false;         // the HTML5 reading: the head is looked at for its encoding
  std::vector<std::uint8_t> FHead;    // the head, while it is looked at
  qzhtml::TDocumentEncoding FFound{}; // what FDecoder decodes, and where it was found
  std::optional<qzhtml::TDecoder> FDecoder; // for input in another encoding than UTF-8
  std::string FDecoded;                     // the UTF-8 of the block in hand
  TEnding FEnding;                          // the run's thread's until joined
  TClock::time_point FSent{};               // when the last batch went
  std::atomic<std::int64_t> FPosition{0};
  std::atomic<bool> FStop{false};

  std::mutex FLock;               // guards what follows
  std::condition_variable FRoom;  // the window took a batch, or the run was stopped
  std::condition_variable FReady; // a batch came, or the end
  std::deque<TBatch> FQueue;
  std::vector<TBatch> FSpare; // taken and given back, emptied, to be filled again
  bool FDone = false;
  // A call to Notify is on its way, or the window will look again on its own: no further
  // call is needed until the window finds the queue empty.
  bool FNotified = true;
  std::exception_ptr FError;

  std::thread FThread;
};

} // namespace tintwise
