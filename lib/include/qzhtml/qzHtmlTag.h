/// \file
/// The record of the tag read last: its signed tag number and its recognised attributes,
/// and its rendering back to normalised tag text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <qzhtml/qzExport.h>

namespace qzhtml {

/// Raised by the indexed accessors for an index outside 0 .. AttribCount() - 1, with the
/// message "List index out of bounds (N)".
class QZHTML_EXPORT EListError : public std::out_of_range {
public:
  using std::out_of_range::out_of_range;
};

/// Raised when an element outgrows what the parser can hold: its text past the buffer's
/// 2,147,483,644 bytes ("qzhtml: element larger than 2147483644 bytes"), or one tag's
/// attribute values together past 4 GiB. ReadElement() passes it on, the element unread. A
/// std::length_error, so that a handler written for that still catches it.
class QZHTML_EXPORT EElementTooLarge : public std::length_error {
public:
  using std::length_error::length_error;
};

/// One attribute: its number in the attribute table and its value as read, as a host copies
/// it out of the record (AttribID(), AttribValue()).
struct TAttribItem {
  std::uint8_t ID = 0; ///< attribute ID, 1 to MaxAttribId
  std::string Value;   ///< as read; empty for an attribute without a value
};

/// The tag record. The parser owns one and refills it for every tag it reads, reported or
/// not; the host reads it after a tag, script or style element. Attributes are kept each
/// once, in the order of the source; the first of two with the same name wins. The parser's
/// default reading keeps only the names the tables hold; its HTML5 reading keeps every
/// name, those the tables lack with number 0 and their name as read (TagName(),
/// AttribName()).
class QZHTML_EXPORT THtmlTag {
public:
  THtmlTag() = default;
  virtual ~THtmlTag();
  THtmlTag(const THtmlTag&) = delete;
  THtmlTag& operator=(const THtmlTag&) = delete;

  /// Tag number: n for a start tag, -n for its end tag, 0 for a name the table does not hold.
  std::int8_t TagID = 0;

  /// The tag's name: the table's upper-case name for a tag the table holds, else the name as
  /// read in lower case (empty unless the parser keeps such names: its HTML5 reading). A
  /// view valid until the record changes.
  std::string_view TagName() const noexcept;
  /// The tag's name as TagText() writes it, in upper case; a view valid until the record
  /// changes.
  std::string_view UpperTagName() const noexcept;
  /// True for an end tag, whether or not the table holds its name.
  bool IsEndTag() const noexcept { return TagID < 0 || FEndTag; }
  /// True when the tag ended with "/>" (recorded by the HTML5 reading only).
  bool IsSelfClosing() const noexcept { return FSelfClosing; }
  /// Sets the name of a tag the table does not hold, and whether it is an end tag and ends
  /// with "/>"; the name is copied into storage the record keeps from tag to tag.
  void SetTagName(std::string_view Name, bool EndTag, bool SelfClosing = false);
  /// No name of its own, a start tag, not self-closing (TagID stays).
  void ClearTagName() noexcept {
    FNameLength = 0;
    FEndTag = false;
    FSelfClosing = false;
  }

  /// The number of attributes.
  std::int32_t AttribCount() const noexcept { return FAttribCount; }
  /// AttribCount rounded up to an even number: the items a record growing two at a time
  /// would hold. The record keeps more allocated, from earlier tags.
  std::int32_t AttribCapacity() const noexcept { return FAttribCapacity; }

  /// TagID 0, no name and no attributes.
  void Clear() noexcept {
    TagID = 0;
    ClearTagName();
    ClearAttribs();
  }
  /// No attributes; TagID stays. The items and the store of their values stay allocated for
  /// the next tag: a document's tags then cost no heap call once the record has seen its
  /// longest attribute list.
  void ClearAttribs() noexcept {
    FAttribCount = 0;
    FAttribCapacity = 0;
    FValuesLength = 0;
    FSeen = {};
    FNamedCount = 0;
    FIndexed = false;
  }
  /// The index of the attribute with this ID, or -1.
  std::int32_t IndexOfAttrib(std::uint8_t ID) const noexcept;
  /// Appends unless an item with this ID exists: the first value of an attribute wins.
  /// ID must be 1 to MaxAttribId, as TagText() names it from the table without a check.
  void AddAttrib(std::uint8_t ID, std::string_view Value);
  /// Appends an attribute the table does not hold, with ID 0 and its name as given, unless
  /// one of that name exists. Both are copied. Its time grows with the name's length, not
  /// with the number of attributes already held.
  void AddAttrib(std::string_view Name, std::string_view Value);
  /// @name Attributes by index
  /// Index 0 .. AttribCount() - 1, else EListError. AttribValue() copies the value;
  /// AttribValueView() does not, and is valid until the record changes (the parser reads
  /// its next tag) or is destroyed.
  //@{
  /// The attribute at Index: its ID, its value copied, its value in place.
  std::uint8_t AttribID(std::int32_t Index) const {
    CheckIndex(Index);
    return FAttribs[static_cast<std::size_t>(Index)].ID;
  }
  std::string AttribValue(std::int32_t Index) const { return std::string(AttribValueView(Index)); }
  std::string_view AttribValueView(std::int32_t Index) const {
    CheckIndex(Index);
    const TSlot& Slot = FAttribs[static_cast<std::size_t>(Index)];
    return {FValues.get() + Slot.Offset, Slot.Length};
  }
  /// The attribute's name: the table's lower-case name, or for ID 0 the name as read. A
  /// view valid until the record changes.
  std::string_view AttribName(std::int32_t Index) const;
  //@}
  /// Makes this record a copy of Source.
  virtual void Assign(const THtmlTag& Source);
  /// The record rendered as tag text: "<" or "</", the upper-case tag name, then each
  /// attribute as a space and its lower-case name, followed by ="value" unless the value is
  /// blank (the value as stored, neither escaped nor trimmed), then ">". For example
  /// `<A href="x.htm" title>`. A name the tables lack renders as kept, the tag's in upper
  /// case (`<MY-WIDGET data-x="1">`).
  std::string TagText() const;
  /// Appends the tag text to Out, so that a caller rendering many tags reuses one string.
  void AppendTagText(std::string& Out) const;

private:
  // An item: its ID and where its value lies in the store of values; an item of ID 0 has
  // its name stored just before its value.
  struct TSlot {
    std::uint8_t ID = 0;
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
    std::uint32_t NameLength = 0;
  };

  void CheckIndex(std::int32_t Index) const {
    if (static_cast<std::uint32_t>(Index) >= static_cast<std::uint32_t>(FAttribCount))
      ThrowIndexError(Index);
  }
  [[noreturn]] static void ThrowIndexError(std::int32_t Index);
  QZHTML_NO_EXPORT void GrowValues(std::string_view Value);
  QZHTML_NO_EXPORT void Store(std::string_view Bytes);
  QZHTML_NO_EXPORT void GrowSlots();
  // The rare paths of the AddAttrib overloads: no room, a repeat, many unknown names.
  QZHTML_NO_EXPORT void AddAttribSlow(std::uint8_t ID, std::string_view Value);
  QZHTML_NO_EXPORT void AddNamedSlow(std::string_view Name, std::string_view Value);
  QZHTML_NO_EXPORT void Counted() noexcept; // one more item stored
  // Finding a name among the items of ID 0: a search while they are few, then an index.
  QZHTML_NO_EXPORT bool HasNamedLinear(std::string_view Name) const noexcept;
  QZHTML_NO_EXPORT std::uint32_t Probe(std::string_view Name, std::uint32_t Hash,
                                       bool& Found) const noexcept;
  QZHTML_NO_EXPORT void StartIndex();
  QZHTML_NO_EXPORT void ReserveIndex(std::int32_t Named);
  QZHTML_NO_EXPORT void InsertIndexed(std::int32_t Slot, std::uint32_t Hash) noexcept;

  // The growing stores come from malloc: realloc extends them in place where it can, and
  // calloc hands fresh pages over as they are, zero already, without writing them.
  struct TFree {
    void operator()(void* Block) const noexcept;
  };
  std::unique_ptr<TSlot[], TFree> FAttribs;
  std::int32_t FAttribCount = 0;
  std::int32_t FAttribCapacity = 0;
  std::int32_t FAttribStored = 0; // items allocated in FAttribs, kept from tag to tag
  // The values one after another, so that adding one is a copy, not a string of its own.
  std::unique_ptr<char[], TFree> FValues;
  std::size_t FValuesLength = 0;
  std::size_t FValuesCapacity = 0;
  // The IDs in use, a bit each: the first value of an attribute wins without a search.
  std::array<std::uint64_t, 4> FSeen{};
  // The name of a tag the table does not hold, as read and then in upper case; kept
  // allocated between tags.
  std::unique_ptr<char[]> FName;
  std::size_t FNameLength = 0;
  std::size_t FNameCapacity = 0;
  // The index of the items of ID 0 by name, once a tag has more than a few: open
  // addressing over item numbers, kept allocated from tag to tag. An entry belongs to the
  // current tag only when it carries the current generation, so a new tag empties it by
  // counting up, not by clearing it. The name's hash is kept with it, so that most other
  // names are passed over without a look at them, and a larger index is filled without
  // hashing again.
  struct TIndexEntry {
    std::uint32_t Generation = 0;
    std::uint32_t Hash = 0;
    std::int32_t Slot = 0;
  };
  std::unique_ptr<TIndexEntry[], TFree> FIndex;
  std::uint32_t FIndexSize = 0; // entries, a power of two, or 0
  std::uint32_t FGeneration = 0;
  std::int32_t FNamedCount = 0; // items of ID 0 in this tag
  bool FIndexed = false;        // they are in the index, under FGeneration
  bool FEndTag = false;
  bool FSelfClosing = false;
};

} // namespace qzhtml
