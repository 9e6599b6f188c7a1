// qzHtmlTag.cpp: the tag record and its tag text.
#include <qzhtml/qzHtmlTag.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlNames.h>
#include <qzhtml/qzHtmlTags.h>

#include "qzCopyBytes.h"

#if defined(__GNUC__)
#define QZHTML_COLD __attribute__((noinline, cold))
#else
#define QZHTML_COLD
#endif

namespace qzhtml {

THtmlTag::~THtmlTag() {
  Clear();
}

std::int32_t THtmlTag::IndexOfAttrib(std::uint8_t ID) const noexcept {
  if (ID != 0 && (FSeen[ID >> 6] & (std::uint64_t{1} << (ID & 63))) == 0)
    return -1;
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
  const std::int32_t Count = FAttribCount;
  const std::size_t Length = FValuesLength;
  if (Count < FAttribStored && Value.size() <= FValuesCapacity - Length) [[likely]] {
    // With room for it, the item is written whether its ID is there or not, and counted only
    // if not: where repeated attributes come at random, a branch on it would go wrong half
    // the time. The fields are read once and the bytes copied last: a store through a char
    // pointer could change any field, which would then be read again.
    std::uint64_t& SeenWord = FSeen[ID >> 6];
    const std::uint64_t Seen = SeenWord;
    const std::uint64_t Bit = std::uint64_t{1} << (ID & 63);
    const auto New = static_cast<std::int32_t>((Seen & Bit) == 0);
    char* const Out = FValues.get() + Length;
    FAttribs[static_cast<std::size_t>(Count)] = {ID, static_cast<std::uint32_t>(Length),
                                                 static_cast<std::uint32_t>(Value.size()), 0};
    SeenWord = Seen | Bit;
    FValuesLength = Length + (Value.size() & (std::size_t{0} - static_cast<std::size_t>(New)));
    FAttribCount = Count + New;
    FAttribCapacity = (Count + New + 1) & ~std::int32_t{1};
    detail::CopyBytes(Out, Value.data(), Value.size());
    return;
  }
  // A call of its own, last: the path above then saves no registers.
  AddAttribSlow(ID, Value);
}

QZHTML_COLD void THtmlTag::AddAttribSlow(std::uint8_t ID, std::string_view Value) {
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

namespace {

// FSeen has a bit for each value of a byte, but IDs end at MaxAttribId: its last word, no
// ID's, is a filter of the names of ID 0 in the tag, a bit each from their length and end
// bytes, so that a name is most often known to be new without a search. (A host that calls
// IndexOfAttrib() with a number past the table searches and finds nothing, as before.)
static_assert(MaxAttribId < 192, "the last word of FSeen holds no ID");
constexpr std::size_t NameFilterWord = 3;

std::uint64_t NameBit(std::string_view Name) noexcept {
  if (Name.empty())
    return 0;
  const std::uint32_t Key = static_cast<std::uint32_t>(static_cast<unsigned char>(Name.front())) |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(Name.back()))
                                << 8 |
                            static_cast<std::uint32_t>(Name.size()) << 16;
  return std::uint64_t{1} << ((Key * 0x9E3779B1u) >> 26);
}

// Below this many items of ID 0 in a tag a search among them is cheaper than an index.
constexpr std::int32_t LinearNamed = 8;

// The key of the names' hash, drawn once per process: names written to collide under a
// hash known in advance would bring back the search the index is there to avoid.
struct THashKey {
  std::uint64_t K0 = 0, K1 = 0;
  THashKey() {
    try {
      std::random_device Device;
      K0 = (std::uint64_t{Device()} << 32) ^ Device();
      K1 = (std::uint64_t{Device()} << 32) ^ Device();
    } catch (...) {
      // No source of randomness: the clock and where the program lies in memory.
      K0 = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      K1 = reinterpret_cast<std::uintptr_t>(this) * 0x9E3779B97F4A7C15u;
    }
  }
};

constexpr std::uint64_t Rotl(std::uint64_t X, int B) noexcept {
  return (X << B) | (X >> (64 - B));
}

// SipHash-1-3 of Name under the process's key.
std::uint32_t HashName(std::string_view Name) noexcept {
  static const THashKey Key;
  std::uint64_t V0 = Key.K0 ^ 0x736f6d6570736575u, V1 = Key.K1 ^ 0x646f72616e646f6du;
  std::uint64_t V2 = Key.K0 ^ 0x6c7967656e657261u, V3 = Key.K1 ^ 0x7465646279746573u;
  const auto Round = [&] {
    V0 += V1;
    V1 = Rotl(V1, 13) ^ V0;
    V0 = Rotl(V0, 32);
    V2 += V3;
    V3 = Rotl(V3, 16) ^ V2;
    V0 += V3;
    V3 = Rotl(V3, 21) ^ V0;
    V2 += V1;
    V1 = Rotl(V1, 17) ^ V2;
    V2 = Rotl(V2, 32);
  };
  const char* P = Name.data();
  const std::size_t N = Name.size();
  const char* const WholeEnd = P + (N & ~std::size_t{7});
  for (; P != WholeEnd; P += 8) {
    std::uint64_t M;
    std::memcpy(&M, P, 8); // byte order makes no difference to how well it spreads
    V3 ^= M;
    Round();
    V0 ^= M;
  }
  std::uint64_t Last = static_cast<std::uint64_t>(N) << 56;
  for (std::size_t I = 0; I < (N & 7); ++I)
    Last |= std::uint64_t{static_cast<std::uint8_t>(P[I])} << (8 * I);
  V3 ^= Last;
  Round();
  V0 ^= Last;
  V2 ^= 0xFF;
  Round();
  Round();
  Round();
  const std::uint64_t H = V0 ^ V1 ^ V2 ^ V3;
  return static_cast<std::uint32_t>(H ^ (H >> 32));
}

} // namespace

// While a tag has few unknown names, a search among its items finds a repeated one; past
// LinearNamed they go into the index, so that a tag of any number of distinct names takes
// time in step with its length.
void THtmlTag::AddAttrib(std::string_view Name, std::string_view Value) {
  const std::int32_t Count = FAttribCount;
  const std::size_t Length = FValuesLength;
  if (!FIndexed && FNamedCount < LinearNamed && Count < FAttribStored &&
      Name.size() + Value.size() <= FValuesCapacity - Length) [[likely]] {
    // The usual item: few names in the tag and room for it. Nothing moves, so either part
    // may lie in the store. A name whose bit the filter lacks is new without a search.
    const std::uint64_t Bit = NameBit(Name);
    std::uint64_t& FilterWord = FSeen[NameFilterWord];
    const std::uint64_t Filter = FilterWord;
    if ((Name.empty() || (Filter & Bit) != 0) && HasNamedLinear(Name))
      return;
    // The fields first and the bytes last, as in the other AddAttrib.
    char* const Out = FValues.get() + Length;
    FilterWord = Filter | Bit;
    FAttribs[static_cast<std::size_t>(Count)] = {
        0, static_cast<std::uint32_t>(Length + Name.size()),
        static_cast<std::uint32_t>(Value.size()), static_cast<std::uint32_t>(Name.size())};
    FValuesLength = Length + Name.size() + Value.size();
    ++FNamedCount;
    Counted();
    // A reader hands both over from one buffer, the value right after the name: one copy.
    if (Value.data() == Name.data() + Name.size()) {
      detail::CopyBytes(Out, Name.data(), Name.size() + Value.size());
    } else {
      detail::CopyBytes(Out, Name.data(), Name.size());
      detail::CopyBytes(Out + Name.size(), Value.data(), Value.size());
    }
    return;
  }
  AddNamedSlow(Name, Value);
}

QZHTML_COLD void THtmlTag::AddNamedSlow(std::string_view Name, std::string_view Value) {
  if (!FIndexed && FNamedCount >= LinearNamed)
    StartIndex();
  std::uint32_t Hash = 0;
  std::uint32_t At = 0;
  if (FIndexed) {
    ReserveIndex(FNamedCount + 1);
    Hash = HashName(Name);
    bool Found = false;
    At = Probe(Name, Hash, Found);
    if (Found)
      return;
  } else if (FNamedCount != 0 && HasNamedLinear(Name)) {
    return;
  }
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
  if (FIndexed)
    FIndex[At] = {FGeneration, Hash, FAttribCount};
  FSeen[NameFilterWord] |= NameBit(Name);
  ++FNamedCount;
  Counted();
}

bool THtmlTag::HasNamedLinear(std::string_view Name) const noexcept {
  // Most items differ in their ID or their name's length: both tested with one branch per
  // item, which nearly always goes the same way.
  for (std::int32_t I = 0; I < FAttribCount; ++I) {
    const TSlot& Slot = FAttribs[static_cast<std::size_t>(I)];
    if ((Slot.ID == 0) & (Slot.NameLength == Name.size()) &&
        std::memcmp(FValues.get() + Slot.Offset - Slot.NameLength, Name.data(), Name.size()) == 0)
      return true;
  }
  return false;
}

// The entry of Name, or the free entry where it would go. The index is at most half full, so
// every probe ends.
std::uint32_t THtmlTag::Probe(std::string_view Name, std::uint32_t Hash,
                              bool& Found) const noexcept {
  const std::uint32_t Mask = FIndexSize - 1;
  for (std::uint32_t I = Hash & Mask;; I = (I + 1) & Mask) {
    const TIndexEntry& E = FIndex[I];
    if (E.Generation != FGeneration)
      return I;
    if (E.Hash != Hash)
      continue;
    const TSlot& Slot = FAttribs[static_cast<std::size_t>(E.Slot)];
    if (Slot.NameLength == Name.size() &&
        std::memcmp(FValues.get() + Slot.Offset - Slot.NameLength, Name.data(), Name.size()) == 0) {
      Found = true;
      return I;
    }
  }
}

void THtmlTag::InsertIndexed(std::int32_t Slot, std::uint32_t Hash) noexcept {
  const std::uint32_t Mask = FIndexSize - 1;
  std::uint32_t I = Hash & Mask;
  while (FIndex[I].Generation == FGeneration)
    I = (I + 1) & Mask;
  FIndex[I] = {FGeneration, Hash, Slot};
}

// The items of ID 0 so far into the index, under a new generation. A failure leaves the
// record searching as before.
void THtmlTag::StartIndex() {
  if (++FGeneration == 0) {
    // Once in 2^32 indexed tags, the entries of every generation go for good.
    std::fill_n(FIndex.get(), FIndexSize, TIndexEntry{});
    FGeneration = 1;
  }
  ReserveIndex(FNamedCount + 1);
  for (std::int32_t I = 0; I < FAttribCount; ++I) {
    const TSlot& Slot = FAttribs[static_cast<std::size_t>(I)];
    if (Slot.ID == 0)
      InsertIndexed(I, HashName({FValues.get() + Slot.Offset - Slot.NameLength, Slot.NameLength}));
  }
  FIndexed = true;
}

// Room for Named items with at most half the entries in use. A larger index starts empty
// (generation 0 is never current) and takes the current tag's entries with their hashes.
void THtmlTag::ReserveIndex(std::int32_t Named) {
  const auto Needed = 2 * static_cast<std::uint64_t>(Named);
  if (Needed <= FIndexSize)
    return;
  std::uint32_t Size = FIndexSize < 64 ? 64 : FIndexSize;
  while (Size < Needed)
    Size *= 2;
  void* Block = std::calloc(Size, sizeof(TIndexEntry));
  if (Block == nullptr)
    throw std::bad_alloc();
  std::unique_ptr<TIndexEntry[], TFree> Grown(static_cast<TIndexEntry*>(Block));
  std::swap(FIndex, Grown);
  const std::uint32_t OldSize = FIndexSize;
  FIndexSize = Size;
  if (FIndexed)
    for (std::uint32_t I = 0; I < OldSize; ++I)
      if (Grown[I].Generation == FGeneration)
        InsertIndexed(Grown[I].Slot, Grown[I].Hash);
}

void THtmlTag::TFree::operator()(void* Block) const noexcept {
  std::free(Block);
}

void THtmlTag::GrowSlots() {
  const std::int32_t NewStored = FAttribStored < 2 ? 2 : FAttribStored * 2;
  void* Grown = std::realloc(FAttribs.get(), static_cast<std::size_t>(NewStored) * sizeof(TSlot));
  if (Grown == nullptr)
    throw std::bad_alloc();
  (void)FAttribs.release(); // realloc has moved or freed it
  FAttribs.reset(static_cast<TSlot*>(Grown));
  FAttribStored = NewStored;
}

// The capacity the record reports grows by two items at a time: 2, 2, 4, 4, 6 ... for 1, 2,
// 3, 4, 5 items, whatever it keeps allocated underneath.
void THtmlTag::Counted() noexcept {
  ++FAttribCount;
  // The count rounded up to even, without a branch that goes one way and the other on
  // alternate items.
  FAttribCapacity = (FAttribCount + 1) & ~std::int32_t{1};
}

// Copies Bytes to the end of the store, growing it first if needed; the length stays.
void THtmlTag::Store(std::string_view Bytes) {
  if (Bytes.size() > FValuesCapacity - FValuesLength)
    GrowValues(Bytes); // copies them too: they may lie in the store it outgrows
  else
    detail::CopyBytes(FValues.get() + FValuesLength, Bytes.data(), Bytes.size());
}

// Room for Value after the values stored, and Value copied there. Doubling, so that a tag's
// values cost a handful of allocations in a record's whole life.
// A value is at most the parser's buffer, under 2 GiB, and so are a tag's values together
// as long as they fit 32-bit offsets; past that the record refuses like a full buffer.
void THtmlTag::GrowValues(std::string_view Value) {
  const std::size_t Needed = FValuesLength + Value.size();
  if (Needed > 0xFFFFFFFFu)
    throw EElementTooLarge("qzhtml: attribute values of one tag larger than 4 GiB");
  std::size_t Capacity = FValuesCapacity < 64 ? 64 : FValuesCapacity;
  while (Capacity < Needed)
    Capacity *= 2;
  // Value may lie in the store that realloc moves: where it lies is kept as an offset.
  const char* const Old = FValues.get();
  const bool InStore =
      Old != nullptr && Value.data() >= Old && Value.data() < Old + FValuesCapacity;
  const std::size_t At = InStore ? static_cast<std::size_t>(Value.data() - Old) : 0;
  void* Grown = std::realloc(FValues.get(), Capacity);
  if (Grown == nullptr)
    throw std::bad_alloc();
  (void)FValues.release();
  FValues.reset(static_cast<char*>(Grown));
  FValuesCapacity = Capacity;
  if (!Value.empty())
    std::memcpy(FValues.get() + FValuesLength, InStore ? FValues.get() + At : Value.data(),
                Value.size());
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
