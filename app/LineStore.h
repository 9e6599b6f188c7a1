// LineStore.h: the lines of a listing, compact enough for millions of them. Every line is
// one record in a chain of large chunks of memory: an attribute byte, its length as a
// variable-length number and its bytes, so a short line costs its text plus two bytes. Every 64th
// line is indexed, and reaching any line walks at most 63 records from there. Lines are kept as raw
// bytes; how wide they show is reckoned by the listing's display rules.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <qzhtml/qzHtmlTag.h>
#include <tint/Listing.h>

#include "CellWidth.h"

namespace tintwise {

// A line's colour and font style.
struct TLineAttributes {
  tint::TRgb Color;
  tint::TFontStyle Style = tint::TFontStyle::None;
  friend bool operator==(const TLineAttributes&, const TLineAttributes&) = default;
};

class TLineStore {
  class TChunk;

  // A share in a chunk: the chunk is unmapped when its last share goes.
  class TChunkRef {
  public:
    TChunkRef() = default;
    explicit TChunkRef(TChunk* Chunk) noexcept : FChunk(Chunk) {}
    TChunkRef(const TChunkRef& Other) noexcept;
    TChunkRef(TChunkRef&& Other) noexcept : FChunk(std::exchange(Other.FChunk, nullptr)) {}
    TChunkRef& operator=(TChunkRef Other) noexcept {
      std::swap(FChunk, Other.FChunk);
      return *this;
    }
    ~TChunkRef();
    TChunk* Get() const noexcept { return FChunk; }

  private:
    TChunk* FChunk = nullptr;
  };

public:
  struct TLine {
    std::string_view Text;
    std::uint8_t Attr = 0;
  };

  TLineStore() = default;
  ~TLineStore();
  TLineStore(const TLineStore&) = delete;
  TLineStore& operator=(const TLineStore&) = delete;

  // Lines written by a TWriter and handed over (TWriter::Take): pieces of the writer's chunks,
  // which a store appends by taking a share in them, without a copy.
  class TRecords {
  public:
    std::size_t Count() const noexcept { return FCount; }
    // Gives every line with attribute A the attribute Map[A] instead.
    void MapAttributes(const std::uint8_t* Map) noexcept;
    // Calls F(TLine) for each line, in order.
    template <class F>
    void ForEach(F&& Each) const {
      for (const TSegment& S : FSegments)
        for (std::size_t Pos = 0; Pos < S.Size;)
          Each(RecordAt(S.Data, Pos));
    }
    void Clear() noexcept;

  private:
    friend class TLineStore;
    struct TSegment {
      TChunkRef Chunk;
      char* Data; // in the chunk
      std::size_t Size;
    };
    struct TMark {
      std::uint32_t Segment;
      std::uint32_t Offset; // in the segment
    };

    std::vector<TSegment> FSegments;
    std::vector<TMark> FMarks; // of the lines whose number from the writer's start is a
                               // multiple of IndexStep
    std::size_t FFirst = 0;    // the writer's number of the first line
    std::size_t FCount = 0;
    std::size_t FMaxColumns[2] = {0, 0}; // of the writer's lines so far
  };

  class TWriter;

  // Chunks made ready ahead, pages and all, on a thread of the pool's own, for a writer to
  // take: making a chunk's pages is the largest part of a writer's work that is not writing
  // lines, and another core can do it meanwhile. The thread starts once the writer has
  // taken a chunk (TWriter::SetPool), so that a short listing costs none, and makes the
  // next chunk each time the writer takes one.
  class TChunkPool {
  public:
    TChunkPool() = default;
    ~TChunkPool();
    TChunkPool(const TChunkPool&) = delete;
    TChunkPool& operator=(const TChunkPool&) = delete;

  private:
    friend class TWriter;
    // The chunk ready, or none; the next one is made.
    TChunkRef Take();
    void Make() noexcept;

    std::mutex FLock;
    std::condition_variable FWake; // a chunk was taken, or the pool goes
    TChunkRef FReady;
    bool FStop = false;
    std::thread FThread;
  };

  // Writes lines in the store's record form straight into large chunks of memory, on a
  // report run's thread, and hands them over a batch at a time; the store that appends
  // them shares the chunks, so that the thread that owns the store does no work per line
  // and no copy. A chunk is mapped once for many batches.
  class TWriter {
  public:
    TWriter() = default;
    TWriter(TWriter&&) = default;
    TWriter& operator=(TWriter&&) = default;

    // As TLineStore::Add.
    void Add(std::string_view Text, std::uint8_t Attr);
    // Adds '|' Text '|', the listing's frame, without a copy of its own when it is one line.
    void AddFramed(std::string_view Text, std::uint8_t Attr);
    // Adds the tag text of Tag, framed, written in place.
    void AddFramedTag(const qzhtml::THtmlTag& Tag, std::uint8_t Attr);
    // Lines written since the start.
    std::size_t Lines() const noexcept { return FLines; }
    // Moves the lines written since the last Take into Into, which is cleared first.
    void Take(TRecords& Into);
    // Gives back the part of the chunk in hand that no line will take: for the end of a run.
    void Finish() noexcept;
    // Takes its largest chunks from Pool when it has one ready.
    void SetPool(TChunkPool* Pool) noexcept { FPool = Pool; }

  private:
    // Room for Bytes more, where the next record goes.
    char* Room(std::size_t Bytes) { return FReady - FSize >= Bytes ? FData + FSize : Grow(Bytes); }
    // Makes the room: pages of the chunk in hand, or a new chunk.
    char* Grow(std::size_t Bytes);
    // Closes the segment of the chunk in hand.
    void EndSegment();
    // Notes a record at FSize, which its line is about to be.
    void NewLine() {
      // The chunk's memory is not in the cache: asked for ahead of the lines written, so
      // that a line does not wait for it.
      __builtin_prefetch(FData + FSize + PrefetchAhead, 1);
      if (FLines++ % IndexStep == 0)
        FOut.FMarks.push_back({static_cast<std::uint32_t>(FOut.FSegments.size()),
                               static_cast<std::uint32_t>(FSize - FBegin)});
    }
    void Put(std::string_view Piece, std::uint8_t Attr);
    void PutPlain(std::size_t Length) noexcept;

    static constexpr std::size_t PrefetchAhead = 1024;

    TChunkRef FChunk;
    char* FData = nullptr;
    std::size_t FSize = 0;     // used in the chunk in hand
    std::size_t FCapacity = 0; // its size
    std::size_t FReady = 0;    // the part of it whose pages are made
    std::size_t FBegin = 0;    // where its lines not yet taken start
    std::size_t FNextChunk = 64 << 10;
    TChunkPool* FPool = nullptr;
    TRecords FOut; // the segments closed, the marks and the widths since the last Take
    std::size_t FLines = 0;
    std::size_t FTaken = 0; // lines taken
    std::size_t FMaxColumns[2] = {0, 0};
    std::string FFrame; // a framed text of more than one line, put together
  };

  // Releases every line and its memory.
  void Clear() noexcept;
  // Appends Text as one line per line break it holds ("\r\n", "\r" or "\n"), every piece
  // with Attr. Either the whole text is added or, when memory runs out, nothing is.
  void Add(std::string_view Text, std::uint8_t Attr);
  // Appends the lines of Records, all or, when memory runs out, none.
  void Append(const TRecords& Records);

  std::size_t Count() const noexcept { return FCount; }
  // The line at Index < Count(); its text stays valid until Clear.
  TLine Line(std::size_t Index) const noexcept;
  // The widest any line shows in Encoding, in character cells.
  std::size_t MaxColumns(tint::TDisplayEncoding Encoding) const noexcept {
    return FMaxColumns[Encoding == tint::TDisplayEncoding::Auto ? 0 : 1];
  }
  // Bytes allocated for lines and index.
  std::size_t Allocated() const noexcept;

  // Reads the lines from Index on one after another, each in a step, where Line(I) for every I
  // would walk up to 63 records each time.
  class TCursor {
  public:
    TCursor(const TLineStore& Store, std::size_t Index) noexcept;
    std::size_t Index() const noexcept { return FIndex; }
    // The line at Index() < Count(), then moves on to the next.
    TLine Next() noexcept;

  private:
    const TLineStore& FStore;
    std::size_t FIndex;
    std::size_t FBlock = 0;
    std::size_t FPos = 0;
  };

  // Every IndexStep-th line is indexed.
  static constexpr std::size_t IndexStep = 64;

private:
  // The record at Data[Pos], and Pos moved past it.
  static TLine RecordAt(const char* Data, std::size_t& Pos) noexcept;

  struct TBlock {
    TChunkRef Chunk;
    const char* Data; // in the chunk
    std::size_t Used;
  };
  struct TMark {
    std::uint32_t Block;
    std::uint32_t Offset; // blocks never exceed 4 GiB
  };

  std::vector<TBlock> FBlocks;
  std::vector<TMark> FIndex;
  std::size_t FCount = 0;
  std::size_t FMaxColumns[2] = {0, 0}; // as shown in Auto, in Windows-1252
  TWriter FAdding;                     // Add's
  TRecords FAdded;
};

} // namespace tintwise
