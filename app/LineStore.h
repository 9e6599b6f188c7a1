// LineStore.h: the lines of a listing, compact enough for millions of them. Every line is
// one record in a chain of large blocks: an attribute byte, its length as a variable-length
// number and its bytes, so a short line costs its text plus two bytes. Every 64th line is
// indexed, and reaching any line walks at most 63 records from there. Lines are kept as raw
// bytes; how wide they show is reckoned by the listing's display rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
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
public:
  struct TLine {
    std::string_view Text;
    std::uint8_t Attr = 0;
  };

  TLineStore() = default;
  ~TLineStore();
  TLineStore(const TLineStore&) = delete;
  TLineStore& operator=(const TLineStore&) = delete;

  // Lines in the store's own record form, made elsewhere (on a report run's thread) and then
  // appended whole with one copy, so that the thread that owns the store does no work per
  // line. Clearing keeps the memory, to be filled again.
  class TRecords {
  public:
    TRecords() = default;
    ~TRecords();
    TRecords(TRecords&& Other) noexcept;
    TRecords& operator=(TRecords&& Other) noexcept;

    // As TLineStore::Add.
    void Add(std::string_view Text, std::uint8_t Attr);
    // Adds '|' Text '|', the listing's frame, without a copy of its own when it is one line.
    void AddFramed(std::string_view Text, std::uint8_t Attr);
    // Adds the tag text of Tag, framed, written in place.
    void AddFramedTag(const qzhtml::THtmlTag& Tag, std::uint8_t Attr);
    void Clear() noexcept;
    std::size_t Count() const noexcept { return FStarts.size(); }
    TLine Line(std::size_t Index) const noexcept;
    // Gives every line with attribute A the attribute Map[A] instead.
    void MapAttributes(const std::uint8_t* Map) noexcept;

  private:
    friend class TLineStore;
    // Room for Bytes more, where the next record goes.
    char* Room(std::size_t Bytes) {
      return FCapacity - FSize >= Bytes ? FData + FSize : Grow(Bytes);
    }
    char* Grow(std::size_t Bytes);
    void Put(std::string_view Piece, std::uint8_t Attr, std::size_t AutoWidth,
             std::size_t Cp1252Width);

    char* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
    std::vector<std::uint32_t> FStarts; // where each line's record starts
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
  static constexpr std::size_t BlockSize = 1 << 20;

  struct TBlock {
    char* Data;
    std::size_t Size; // allocated
    std::size_t Used;
  };
  struct TMark {
    std::uint32_t Block;
    std::uint32_t Offset; // blocks never exceed 4 GiB
  };

  // Room for Bytes more bytes of records in the last block.
  void Reserve(std::size_t Bytes);

  std::vector<TBlock> FBlocks;
  std::vector<TMark> FIndex;
  std::size_t FCount = 0;
  std::size_t FMaxColumns[2] = {0, 0}; // as shown in Auto, in Windows-1252
  TRecords FAdding;                    // Add's, used again
};

} // namespace tintwise
