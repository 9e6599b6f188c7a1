/*
 * Keeps components in an ownership tree, reads and sets their boolean properties by name, and
 * fills both from a line-based text description. LoadComponentDescription() walks the text once
 * with a stack of open objects: the outermost takes its name from the text, nested ones are looked
 * up with FindComponent(), and property lines go through SetPublishedBool(). Names compare without
 * regard to case throughout, and unknown properties and malformed text end in EPropertyError.
 */
#include <qzhtml/qzComponent.h>

#include <algorithm>
#include <cctype>

namespace qzhtml {

namespace {

// The sizes are compared first because std::equal takes its length from A alone and would
// otherwise read past a shorter B.
bool SameText(std::string_view A, std::string_view B) noexcept {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

} // namespace

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner != nullptr)
    FOwner->FComponents.push_back(this);
}

// Owned components go last added first. They are released with delete, so a component given an
// owner must come from new.
TComponent::~TComponent() {
  // Each owned component is detached before it is destroyed, so its destructor does not
  // search this list.
  while (!FComponents.empty()) {
    TComponent* Owned = FComponents.back();
    FComponents.pop_back();
    Owned->FOwner = nullptr;
    delete Owned;
  }
  // A component destroyed before its owner leaves the owner's list here; otherwise the owner would
  // delete it a second time.
  if (FOwner != nullptr)
    std::erase(FOwner->FComponents, this);
}

// Searches direct children only, and the first added wins among equal names. An empty name finds
// nothing, though unnamed components would match it.
TComponent* TComponent::FindComponent(std::string_view AName) const noexcept {
  if (AName.empty())
    return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName))
      return C;
  return nullptr;
}

// The reference outlives the loop, so PublishedBools() must expose lasting storage rather than a
// temporary container.
const TComponent::TPublishedBool& TComponent::FindPublishedBool(std::string_view PropName) const {
  for (const TPublishedBool& P : PublishedBools())
    if (SameText(P.Name, PropName))
      return P;
  throw EPropertyError("property " + std::string(PropName) + " does not exist");
}

bool TComponent::GetPublishedBool(std::string_view PropName) const {
  const TPublishedBool& P = FindPublishedBool(PropName);
  return P.Get(*this, P.Key);
}

void TComponent::SetPublishedBool(std::string_view PropName, bool Value) {
  const TPublishedBool& P = FindPublishedBool(PropName);
  P.Set(*this, P.Key, Value);
}

// ---------------------------------------------------------------------------------------
// Stored descriptions

namespace {

std::string_view Trim(std::string_view S) noexcept {
  // Counting CR as blank lets descriptions with CR LF line ends parse like those with LF.
  const auto Blank = [](char C) { return C == ' ' || C == '\t' || C == '\r'; };
  while (!S.empty() && Blank(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && Blank(S.back()))
    S.remove_suffix(1);
  return S;
}

bool IsIdentifier(std::string_view S) noexcept {
  if (S.empty())
    return false;
  const auto Start = [](char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_'; };
  if (!Start(S.front()))
    return false;
  return std::all_of(S.begin(), S.end(), [&](char C) {
    return Start(C) || std::isdigit(static_cast<unsigned char>(C));
  });
}

[[noreturn]] void Fail(std::size_t Line, const std::string& Message) {
  throw EPropertyError("line " + std::to_string(Line) + ": " + Message);
}

// "object Name: Class" gives Name; Class is not checked against anything.
std::string_view ObjectName(std::string_view Line, std::size_t LineNo) {
  // StartsObject() has already ensured more than six characters. "object Form1: TForm" leaves
  // "Form1: TForm", with the colon at 5, giving "Form1" and "TForm".
  std::string_view Rest = Trim(Line.substr(6));
  const std::size_t Colon = Rest.find(':');
  if (Colon == std::string_view::npos)
    Fail(LineNo, "expected \"object Name: Class\", found \"" + std::string(Line) + "\"");
  const std::string_view Name = Trim(Rest.substr(0, Colon));
  const std::string_view Class = Trim(Rest.substr(Colon + 1));
  if (!IsIdentifier(Name) || !IsIdentifier(Class))
    Fail(LineNo, "expected \"object Name: Class\", found \"" + std::string(Line) + "\"");
  return Name;
}

// The blank after the word keeps a property line such as "objects = True" from being taken for an
// object.
bool StartsObject(std::string_view Line) noexcept {
  return Line.size() > 6 && SameText(Line.substr(0, 6), "object") &&
         (Line[6] == ' ' || Line[6] == '\t');
}

} // namespace

// Changes are applied as lines are read, so an error leaves the name and properties set by earlier
// lines in place.
void LoadComponentDescription(TComponent& Component, std::string_view Description) {
  // The stack of objects open at the current line; the outermost is Component itself, and
  // a nested object names one of the components owned by the object around it.
  std::vector<TComponent*> Open;
  bool Done = false;
  std::size_t LineNo = 0;
  while (!Description.empty() || LineNo == 0) {
    ++LineNo;
    const std::size_t Eol = Description.find('\n');
    const std::string_view Raw = Description.substr(0, Eol);
    Description.remove_prefix(Eol == std::string_view::npos ? Description.size() : Eol + 1);
    const std::string_view Line = Trim(Raw);
    if (Line.empty() || Line.front() == '#' || Line.starts_with("//"))
      continue;
    // Checked after blank and comment lines are skipped, so those may follow the final "end" but a
    // second outermost object may not.
    if (Done)
      Fail(LineNo, "text after the final \"end\"");

    if (StartsObject(Line)) {
      const std::string_view Name = ObjectName(Line, LineNo);
      if (Open.empty()) {
        Component.SetName(Name);
        Open.push_back(&Component);
      } else {
        TComponent* Child = Open.back()->FindComponent(Name);
        if (Child == nullptr)
          Fail(LineNo, "component " + std::string(Name) + " does not exist");
        Open.push_back(Child);
      }
      continue;
    }
    if (SameText(Line, "end")) {
      if (Open.empty())
        Fail(LineNo, "\"end\" without \"object\"");
      Open.pop_back();
      Done = Open.empty();
      continue;
    }
    if (Open.empty())
      Fail(LineNo, "expected \"object Name: Class\", found \"" + std::string(Line) + "\"");

    // Splits at the first "=", so "A = B = True" yields the value "B = True" and is refused.
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string_view::npos)
      Fail(LineNo, "expected \"Property = True\" or \"Property = False\", found \"" +
                       std::string(Line) + "\"");
    const std::string_view Prop = Trim(Line.substr(0, Eq));
    const std::string_view Value = Trim(Line.substr(Eq + 1));
    bool B = false;
    if (SameText(Value, "True"))
      B = true;
    else if (!SameText(Value, "False"))
      Fail(LineNo, "property " + std::string(Prop) + ": \"" + std::string(Value) +
                       "\" is not True or False");
    // Rethrown to put the line number before the message; other exception types pass through
    // unchanged.
    try {
      Open.back()->SetPublishedBool(Prop, B);
    } catch (const EPropertyError& E) {
      Fail(LineNo, E.what());
    }
  }
  if (!Open.empty())
    Fail(LineNo, "missing \"end\"");
  if (!Done)
    Fail(LineNo, "no \"object\" in the description");
}

} // namespace qzhtml
