// qzHtmlTag.cpp: the tag record and its tag text.
#include <qzhtml/qzHtmlTag.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlNames.h>
#include <qzhtml/qzHtmlTags.h>

namespace qzhtml {

THtmlTag::~THtmlTag() {
  Clear();
}

std::int32_t THtmlTag::IndexOfAttrib(std::uint8_t ID) const noexcept {
  for (std::int32_t I = 0; I < FAttribCount; ++I)
    if (FAttribs[static_cast<std::size_t>(I)].ID == ID)
      return I;
  return -1;
}

std::string_view THtmlTag::TagName() const noexcept {
  const int Magnitude = std::abs(static_cast<int>(TagID));
  if (Magnitude != 0 && Magnitude <= MaxTagId)
    return TagNames[static_cast<std::size_t>(Magnitude)];
  return {FName.get(), FNameLength};
}

std::string_view THtmlTag::UpperTagName() const noexcept {
  const int Magnitude = std::abs(static_cast<int>(TagID));
  if (Magnitude != 0 && Magnitude <= MaxTagId)
    return TagNames[static_cast<std::size_t>(Magnitude)];
  return {FName.get() + FNameLength, FNameLength};
}

void THtmlTag::SetTagName(std::string_view Name, bool EndTag, bool SelfClosing) {
  if (2 * Name.size() > FNameCapacity) {
    std::size_t Capacity = FNameCapacity < 64 ? 64 : FNameCapacity;
    while (Capacity < 2 * Name.size())
      Capacity *= 2;
    auto Grown = std::make_unique<char[]>(Capacity);
    if (!Name.empty())
      std::memcpy(Grown.get(), Name.data(), Name.size()); // Name may lie in the old store
    FName = std::move(Grown);
    FNameCapacity = Capacity;
  } else if (!Name.empty()) {
    std::memmove(FName.get(), Name.data(), Name.size());
  }
  for (std::size_t I = 0; I < Name.size(); ++I) {
    const char Ch = FName[I];
    FName[Name.size() + I] = Ch >= 'a' && Ch <= 'z' ? static_cast<char>(Ch - 32) : Ch;
  }
  FNameLength = Name.size();
  FEndTag = EndTag;
  FSelfClosing = SelfClosing;
}

std::string_view THtmlTag::AttribName(std::int32_t Index) const {
  CheckIndex(Index);
  const TSlot& Slot = FAttribs[static_cast<std::size_t>(Index)];
  if (Slot.ID != 0)
    return Slot.ID <= MaxAttribId ? AttribNames[Slot.ID] : std::string_view{};
  return {FValues.get() + Slot.Offset - Slot.NameLength, Slot.NameLength};
}

// A failed allocation leaves the record whole: the count and the reported capacity change
// only once the value is stored.
void THtmlTag::AddAttrib(std::uint8_t ID, std::string_view Value) {
  std::uint64_t& Seen = FSeen[ID >> 6];
  const std::uint64_t Bit = std::uint64_t{1} << (ID & 63);
  if ((Seen & Bit) != 0)
    return;
  if (FAttribCount == FAttribStored)
    GrowSlots();
  Store(Value);
  TSlot& Slot = FAttribs[static_cast<std::size_t>(FAttribCount)];
  Slot = {ID, static_cast<std::uint32_t>(FValuesLength), static_cast<std::uint32_t>(Value.size()),
          0};
  FValuesLength += Value.size();
  Seen |= Bit;
  Counted();
}

// Unknown names are rare and few per tag: a search among the items of ID 0 does.
void THtmlTag::AddAttrib(std::string_view Name, std::string_view Value) {
  if (FHasNamed)
    for (std::int32_t I = 0; I < FAttribCount; ++I)
      if (FAttribs[static_cast<std::size_t>(I)].ID == 0 && AttribName(I) == Name)
        return;
  if (FAttribCount == FAttribStored)
    GrowSlots();
  // Name and value side by side, so a slot needs only one offset more. Either may lie in the
  // store itself (a host copying its own items): the name is stored first, and the value
  // read again from where it moved if the store grew.
  const std::size_t Start = FValuesLength;
  const char* const OldStore = FValues.get();
  const bool ValueInStore =
      OldStore != nullptr && Value.data() >= OldStore && Value.data() < OldStore + FValuesCapacity;
  const std::size_t ValueAt = ValueInStore ? static_cast<std::size_t>(Value.data() - OldStore) : 0;
  Store(Name);
  FValuesLength += Name.size();
  if (ValueInStore)
    Value = {FValues.get() + ValueAt, Value.size()};
  try {
    Store(Value);
  } catch (...) {
    FValuesLength = Start;
    throw;
  }
  TSlot& Slot = FAttribs[static_cast<std::size_t>(FAttribCount)];
  Slot = {0, static_cast<std::uint32_t>(FValuesLength), static_cast<std::uint32_t>(Value.size()),
          static_cast<std::uint32_t>(Name.size())};
  FValuesLength += Value.size();
  FHasNamed = true;
  Counted();
}

void THtmlTag::GrowSlots() {
  const std::int32_t NewStored = FAttribStored < 2 ? 2 : FAttribStored * 2;
  auto Grown = std::make_unique<TSlot[]>(static_cast<std::size_t>(NewStored));
  std::copy_n(FAttribs.get(), FAttribStored, Grown.get());
  FAttribs = std::move(Grown);
  FAttribStored = NewStored;
}

// The capacity the record reports grows by two items at a time: 2, 2, 4, 4, 6 ... for 1, 2,
// 3, 4, 5 items, whatever it keeps allocated underneath.
void THtmlTag::Counted() noexcept {
  if (FAttribCount == FAttribCapacity)
    FAttribCapacity += 2;
  ++FAttribCount;
}

// Copies Bytes to the end of the store, growing it first if needed; the length stays.
void THtmlTag::Store(std::string_view Bytes) {
  if (Bytes.size() > FValuesCapacity - FValuesLength)
    GrowValues(Bytes); // copies them too: they may lie in the store it outgrows
  else if (!Bytes.empty())
    std::memcpy(FValues.get() + FValuesLength, Bytes.data(), Bytes.size());
}

// Room for Value after the values stored, and Value copied there. Doubling, so that a tag's
// values cost a handful of allocations in a record's whole life.
// A value is at most the parser's buffer, under 2 GiB, and so are a tag's values together
// as long as they fit 32-bit offsets; past that the record refuses like a full buffer.
void THtmlTag::GrowValues(std::string_view Value) {
  const std::size_t Needed = FValuesLength + Value.size();
  if (Needed > 0xFFFFFFFFu)
    throw std::length_error("qzhtml: attribute values of one tag larger than 4 GiB");
  std::size_t Capacity = FValuesCapacity < 64 ? 64 : FValuesCapacity;
  while (Capacity < Needed)
    Capacity *= 2;
  auto Grown = std::make_unique<char[]>(Capacity);
  if (FValuesLength != 0)
    std::memcpy(Grown.get(), FValues.get(), FValuesLength);
  std::memcpy(Grown.get() + FValuesLength, Value.data(), Value.size());
  FValues = std::move(Grown);
  FValuesCapacity = Capacity;
}

void THtmlTag::ThrowIndexError(std::int32_t Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void THtmlTag::Assign(const THtmlTag& Source) {
  if (&Source == this)
    return; // clearing first would lose what is to be copied
  Clear();
  TagID = Source.TagID;
  SetTagName({Source.FName.get(), Source.FNameLength}, Source.FEndTag, Source.FSelfClosing);
  for (std::int32_t I = 0; I < Source.AttribCount(); ++I) {
    std::string Value = Source.AttribValue(I);
    if (Source.AttribID(I) != 0)
      AddAttrib(Source.AttribID(I), Value);
    else
      AddAttrib(std::string(Source.AttribName(I)), Value);
  }
}

std::string THtmlTag::TagText() const {
  std::string Text;
  AppendTagText(Text);
  return Text;
}

void THtmlTag::AppendTagText(std::string& Out) const {
  // The reader keeps both numbers within the tables; a host that writes TagID or adds
  // attributes itself might not, and an out-of-range number renders as an unknown name.
  const int Magnitude = std::abs(static_cast<int>(TagID));
  Out += IsEndTag() ? "</" : "<";
  if (Magnitude == 0) {
    Out += UpperTagName();
  } else if (Magnitude <= MaxTagId) {
    Out += TagNames[static_cast<std::size_t>(Magnitude)];
  }
  for (std::int32_t I = 0; I < FAttribCount; ++I) {
    const std::uint8_t ID = FAttribs[static_cast<std::size_t>(I)].ID;
    const std::string_view Value = AttribValueView(I);
    Out += ' ';
    if (ID == 0)
      Out += AttribName(I);
    else if (ID <= MaxAttribId)
      Out += AttribNames[ID];
    if (!IsBlank(Value)) {
      Out += "=\"";
      Out += Value;
      Out += '"';
    }
  }
  Out += '>';
}

} // namespace qzhtml
