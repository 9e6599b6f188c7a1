// qzHtmlTag.h: the record of the tag read last: its signed tag number and its recognised
// attributes, and its rendering back to normalised tag text.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qzhtml {

// Raised by the indexed accessors for an index outside 0 .. AttribCount - 1.
class EListError : public std::out_of_range {
public:
  using std::out_of_range::out_of_range;
};

// One attribute: its number in the attribute table and its value as read.
struct TAttribItem {
  std::uint8_t ID = 0;
  std::string Value;
};

class THtmlTag {
public:
  THtmlTag() = default;
  virtual ~THtmlTag();
  THtmlTag(const THtmlTag&) = delete;
  THtmlTag& operator=(const THtmlTag&) = delete;

  // Tag number: n for a start tag, -n for its end tag, 0 for a name the table does not hold.
  std::int8_t TagID = 0;

  std::int32_t AttribCount() const noexcept { return FAttribCount; }
  // AttribCount rounded up to an even number: the items a record growing two at a time
  // would hold. The record keeps more allocated, from earlier tags.
  std::int32_t AttribCapacity() const noexcept { return FAttribCapacity; }

  void Clear() noexcept {
    TagID = 0;
    ClearAttribs();
  }
  // The items and their strings stay allocated for the next tag: a document's tags then
  // cost no heap call once the record has seen its longest attribute list.
  void ClearAttribs() noexcept {
    FAttribCount = 0;
    FAttribCapacity = 0;
  }
  std::int32_t IndexOfAttrib(std::uint8_t ID) const noexcept;
  // Appends unless an item with this ID exists: the first value of an attribute wins.
  void AddAttrib(std::uint8_t ID, std::string_view Value);
  std::uint8_t AttribID(std::int32_t Index) const;
  std::string AttribValue(std::int32_t Index) const;
  // Read-only view of an item's value, range-checked like AttribValue but without a copy.
  std::string_view AttribValueView(std::int32_t Index) const;
  virtual void Assign(const THtmlTag& Source);
  std::string TagText() const;
  // Appends the tag text to Out, so that a caller rendering many tags reuses one string.
  void AppendTagText(std::string& Out) const;

private:
  void CheckIndex(std::int32_t Index) const;

  std::unique_ptr<TAttribItem[]> FAttribs;
  std::int32_t FAttribCount = 0;
  std::int32_t FAttribCapacity = 0;
  std::int32_t FAttribStored = 0; // items allocated in FAttribs, kept from tag to tag
};

} // namespace qzhtml
