/// \file
/// A minimal component base. A component may have an owner, which destroys it; it has a
/// name; and it publishes properties that a stored description sets by name.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <qzhtml/qzExport.h>

namespace qzhtml {

/// A stored description named a property the component does not publish, or gave a value
/// the property cannot take.
class QZHTML_EXPORT EPropertyError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The base of the parser: an owner, a name, published Boolean properties. Not thread-safe:
/// a component, its owner and what it owns belong to one thread.
class QZHTML_EXPORT TComponent {
public:
  /// A published Boolean property: its name and how to read and write it. Writing goes
  /// through the property's own writer, so whatever the writer does (re-wiring) happens.
  /// Key is handed to Get and Set, so that one pair of functions can serve a family of
  /// properties (the reporter's switches, by flag bit).
  struct TPublishedBool {
    std::string_view Name;                             ///< the property's name
    bool (*Get)(const TComponent&, std::uint32_t Key); ///< reads it
    void (*Set)(TComponent&, std::uint32_t Key, bool); ///< writes it
    std::uint32_t Key = 0;                             ///< handed to Get and Set
  };

  /// With an owner, the component is owned: create it with new, and the owner deletes it.
  explicit TComponent(TComponent* AOwner = nullptr);
  /// Destroys the components this one owns, last inserted first, then leaves its owner.
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  /// The owner, or null.
  TComponent* Owner() const noexcept { return FOwner; }
  /// @name Name
  //@{
  /// The component's name, by which its owner's FindComponent() finds it.
  const std::string& Name() const noexcept { return FName; }
  void SetName(std::string_view AName) { FName = AName; }
  //@}
  /// @name Owned components
  /// In the order they were created; Components() throws std::out_of_range for an index
  /// past the end. FindComponent() matches names in any ASCII letter case and returns null
  /// when none matches (or the name is empty).
  //@{
  /// The components this one owns.
  std::size_t ComponentCount() const noexcept { return FComponents.size(); }
  TComponent* Components(std::size_t Index) const { return FComponents.at(Index); }
  TComponent* FindComponent(std::string_view AName) const noexcept;
  //@}

  /// The Boolean properties this class publishes; none in the base.
  virtual std::span<const TPublishedBool> PublishedBools() const noexcept { return {}; }
  /// @name Published properties by name
  /// Names match in any ASCII letter case. Both throw EPropertyError for a name that is not
  /// published.
  //@{
  /// A published property, read or written by its name.
  bool GetPublishedBool(std::string_view PropName) const;
  void SetPublishedBool(std::string_view PropName, bool Value);
  //@}

private:
  QZHTML_NO_EXPORT const TPublishedBool& FindPublishedBool(std::string_view PropName) const;

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
};

/// Applies a stored description of a component's published values, in the order stored:
///
///     object HtmlReporter: THtmlReporter
///       ConvertEntities = True
///       ReportASPs = True
///     end
///
/// The outer object is Component, which takes the object's name; the class name is not
/// checked. An object nested inside names a component owned by the one around it. Blank
/// lines and lines starting with '#' or "//" are ignored; names and True/False match in any
/// letter case. Throws EPropertyError, naming the line, for anything else; the values
/// before that line have been applied.
QZHTML_EXPORT void LoadComponentDescription(TComponent& Component, std::string_view Description);

} // namespace qzhtml
