// qzHtmlTag.cpp: the tag record and its tag text.
#include <qzhtml/qzHtmlTag.h>

#include <cstdlib>
#include <string>
#include <utility>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlNames.h>
#include <qzhtml/qzHtmlTags.h>

namespace qzhtml {

THtmlTag::~THtmlTag() { Clear(); }

void THtmlTag::Clear() noexcept {
  TagID = 0;
  ClearAttribs();
}

void THtmlTag::ClearAttribs() noexcept {
  FAttribs.reset();
  FAttribCount = 0;
  FAttribCapacity = 0;
}

std::int32_t THtmlTag::IndexOfAttrib(std::uint8_t ID) const noexcept {
  for (std::int32_t I = 0; I < FAttribCount; ++I)
    if (FAttribs[static_cast<std::size_t>(I)].ID == ID) return I;
  return -1;
}

void THtmlTag::AddAttrib(std::uint8_t ID, std::string_view Value) {
  if (IndexOfAttrib(ID) >= 0) return;
  std::string Copy(Value); // before any change, so a failed allocation leaves the record whole
  if (FAttribCount == FAttribCapacity) {
    // Grows by two items at a time: 2, 2, 4, 4, 6 ... for 1, 2, 3, 4, 5 items.
    const std::int32_t NewCapacity = FAttribCount + 2;
    auto Grown = std::make_unique<TAttribItem[]>(static_cast<std::size_t>(NewCapacity));
    for (std::int32_t I = 0; I < FAttribCount; ++I)
      Grown[static_cast<std::size_t>(I)] = std::move(FAttribs[static_cast<std::size_t>(I)]);
    FAttribs = std::move(Grown);
    FAttribCapacity = NewCapacity;
  }
  TAttribItem& Item = FAttribs[static_cast<std::size_t>(FAttribCount)];
  Item.ID = ID;
  Item.Value = std::move(Copy);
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
  if (&Source == this) return; // clearing first would lose what is to be copied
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
  if (Magnitude <= MaxTagId) Out += TagNames[static_cast<std::size_t>(Magnitude)];
  for (std::int32_t I = 0; I < FAttribCount; ++I) {
    const TAttribItem& Item = FAttribs[static_cast<std::size_t>(I)];
    Out += ' ';
    if (Item.ID <= MaxAttribId) Out += AttribNames[Item.ID];
    if (!IsBlank(Item.Value)) {
      Out += "=\"";
      Out += Item.Value;
      Out += '"';
    }
  }
  Out += '>';
}

} // namespace qzhtml
