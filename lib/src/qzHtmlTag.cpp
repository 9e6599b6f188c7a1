// qzHtmlTag.cpp: the tag record and its tag text.
#include <qzhtml/qzHtmlTag.h>

#include <cstdlib>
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

// A failed allocation leaves the record whole: the count and the reported capacity change
// only once the value is stored.
void THtmlTag::AddAttrib(std::uint8_t ID, std::string_view Value) {
  if (IndexOfAttrib(ID) >= 0)
    return;
  if (FAttribCount == FAttribStored) {
    const std::int32_t NewStored = FAttribStored < 2 ? 2 : FAttribStored * 2;
    auto Grown = std::make_unique<TAttribItem[]>(static_cast<std::size_t>(NewStored));
    for (std::int32_t I = 0; I < FAttribStored; ++I)
      Grown[static_cast<std::size_t>(I)] = std::move(FAttribs[static_cast<std::size_t>(I)]);
    FAttribs = std::move(Grown);
    FAttribStored = NewStored;
  }
  TAttribItem& Item = FAttribs[static_cast<std::size_t>(FAttribCount)];
  Item.Value.assign(Value);
  Item.ID = ID;
  // The capacity the record reports grows by two items at a time: 2, 2, 4, 4, 6 ... for
  // 1, 2, 3, 4, 5 items, whatever it keeps allocated underneath.
  if (FAttribCount == FAttribCapacity)
    FAttribCapacity += 2;
  ++FAttribCount;
}

void THtmlTag::CheckIndex(std::int32_t Index) const {
  if (Index < 0 || Index >= FAttribCount)
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

std::uint8_t THtmlTag::AttribID(std::int32_t Index) const {
  CheckIndex(Index);
  return FAttribs[static_cast<std::size_t>(Index)].ID;
}

std::string THtmlTag::AttribValue(std::int32_t Index) const {
  return std::string(AttribValueView(Index));
}

std::string_view THtmlTag::AttribValueView(std::int32_t Index) const {
  CheckIndex(Index);
  return FAttribs[static_cast<std::size_t>(Index)].Value;
}

void THtmlTag::Assign(const THtmlTag& Source) {
  if (&Source == this)
    return; // clearing first would lose what is to be copied
  Clear();
  TagID = Source.TagID;
  for (std::int32_t I = 0; I < Source.AttribCount(); ++I) {
    std::string Value = Source.AttribValue(I);
    AddAttrib(Source.AttribID(I), Value);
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
  Out += TagID < 0 ? "</" : "<";
  if (Magnitude <= MaxTagId)
    Out += TagNames[static_cast<std::size_t>(Magnitude)];
  for (std::int32_t I = 0; I < FAttribCount; ++I) {
    const TAttribItem& Item = FAttribs[static_cast<std::size_t>(I)];
    Out += ' ';
    if (Item.ID <= MaxAttribId)
      Out += AttribNames[Item.ID];
    if (!IsBlank(Item.Value)) {
      Out += "=\"";
      Out += Item.Value;
      Out += '"';
    }
  }
  Out += '>';
}

} // namespace qzhtml
