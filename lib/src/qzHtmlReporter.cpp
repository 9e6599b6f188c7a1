// qzHtmlReporter.cpp: the reporter's wiring. Each switch re-wires the one slot or tag table
// entry it governs when it is written, so nothing is tested per element; the delivering
// handlers run a reader and mark the element ready.
#include <qzhtml/qzHtmlParser.h>

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "qzCursor.h"
#include "qzHtml5TagReader.h"
#include "qzReaderBodies.h"

namespace qzhtml {

// The virtual calls here reach this class's own operations: a descendant that changes the
// wiring re-wires in its own constructor (UpdateAllHandlers), or later.
THtmlReporter::THtmlReporter(TComponent* AOwner) : TAbstractHtmlParser(AOwner) {
  SetConvertEntities(true);
  InitTagHandlers();
  SetDefaults();
}

// Each switch's field and update operation, by its published name; the rows of Switches()
// follow the table's order, whatever the order here, and a row of the table with no wiring
// here, or wiring for a name the table lacks, does not compile.
std::span<const THtmlReporter::TSwitch> THtmlReporter::Switches() noexcept {
  using R = THtmlReporter;
  struct TWiring {
    std::string_view Property;
    bool R::*Field;
    void (R::*Update)();
  };
  static constexpr TWiring Wiring[] = {
      {"ReportASPs", &R::FReportASPs, &R::UpdateASPHandler},
      {"ReportComments", &R::FReportComments, &R::UpdateCommentHandler},
      {"ReportDTDs", &R::FReportDTDs, &R::UpdateDTDHandler},
      {"ReportPHPs", &R::FReportPHPs, &R::UpdatePHPHandler},
      {"ReportScripts", &R::FReportScripts, &R::UpdateScriptHandler},
      {"ReportSSIs", &R::FReportSSIs, &R::UpdateSSIHandler},
      {"ReportStyles", &R::FReportStyles, &R::UpdateStyleHandler},
      {"ReportTags", &R::FReportTags, &R::UpdateTagHandlers},
      {"ReportText", &R::FReportText, &R::UpdateTextHandlers},
      {"ReportTagsFiltered", &R::FReportTagsFiltered, &R::UpdateTagHandlers},
  };
  static_assert(std::size(Wiring) == ReportSwitchTable.size(), "one wiring per switch");
  static constexpr auto Table = [] {
    std::array<TSwitch, ReportSwitchTable.size()> T{};
    for (std::size_t I = 0; I < T.size(); ++I) {
      const TWiring* W =
          std::find_if(std::begin(Wiring), std::end(Wiring), [I](const TWiring& Row) {
            return Row.Property == ReportSwitchTable[I].Property;
          });
      if (W == std::end(Wiring))
        throw "a report switch without a field in Switches()";
      T[I] = {&ReportSwitchTable[I], W->Field, W->Update};
    }
    return T;
  }();
  return Table;
}

// The published switches in their published order, ConvertEntities first; each write goes
// through the property writer, so it re-wires.
std::span<const TComponent::TPublishedBool> THtmlReporter::PublishedBools() const noexcept {
  static const auto Published = [] {
    std::array<TPublishedBool, 1 + ReportSwitchTable.size()> P{};
    P[0] = {"ConvertEntities",
            [](const TComponent& C, std::uint32_t) {
              return static_cast<const THtmlReporter&>(C).ConvertEntities();
            },
            [](TComponent& C, std::uint32_t, bool V) {
              static_cast<THtmlReporter&>(C).SetConvertEntities(V);
            }};
    std::size_t I = 1;
    for (const TSwitch& S : Switches())
      P[I++] = {S.Info->Property,
                [](const TComponent& C, std::uint32_t Flag) {
                  return static_cast<const THtmlReporter&>(C).ReportSwitch(Flag);
                },
                [](TComponent& C, std::uint32_t Flag, bool V) {
                  static_cast<THtmlReporter&>(C).SetReportSwitch(Flag, V);
                },
                S.Info->Flag};
    return P;
  }();
  return Published;
}

void THtmlReporter::SetConvertEntities(bool Value) {
  FConvertEntities = Value;
  UpdateReferenceHandling();
}

// The entity slot and the decoding of values follow three switches together.
void THtmlReporter::UpdateReferenceHandling() {
  if (!FConvertEntities)
    FEntityHandler = Bind<&THtmlReporter::CopyEntity>(*this);
  else if (FUtf8References)
    FEntityHandler = Bind<&THtmlReporter::DecodeReference>(*this);
  else
    FEntityHandler = Bind<&THtmlReporter::DecodeEntity>(*this);
  FValueReferences = FHtml5Syntax && FUtf8References && FConvertEntities;
}

void THtmlReporter::SetUtf8References(bool Value) {
  FUtf8References = Value;
  UpdateReferenceHandling();
}

// The tag slot and the full table's entry for unknown names: the HTML5 reading reports
// every tag, the default one only those the table holds.
void THtmlReporter::SetHtml5Syntax(bool Value) {
  FHtml5Syntax = Value;
  FTagHandler =
      Value ? Bind<&THtmlReporter::HandleHtml5Tag>(*this) : Bind<&THtmlReporter::HandleTag>(*this);
  Entry(FFullTagTable, 0) =
      Value ? Bind<&THtmlReporter::DeliverTag>(*this) : Bind<&THtmlReporter::SkipTag>(*this);
  if (!Value)
    FHtmlTag.ClearTagName();
  UpdateReferenceHandling();
}

bool THtmlReporter::ReportSwitch(std::uint32_t Flag) const noexcept {
  for (const TSwitch& S : Switches())
    if (S.Info->Flag == Flag)
      return this->*S.Field;
  return false;
}

void THtmlReporter::SetReportSwitch(std::uint32_t Flag, bool Value) {
  for (const TSwitch& S : Switches())
    if (S.Info->Flag == Flag) {
      this->*S.Field = Value;
      (this->*S.Update)();
      return;
    }
}

void THtmlReporter::InitTagHandlers() {
  FTagHandler = Bind<&THtmlReporter::HandleTag>(*this);
  const THandler Skip = Bind<&THtmlReporter::SkipTag>(*this);
  FSkipTagTable.fill(Skip);
  FFilteredTagTable.fill(Skip);
  FFullTagTable.fill(Bind<&THtmlReporter::DeliverTag>(*this));
  // A name the tag table does not hold is skipped in every mode.
  Entry(FFullTagTable, 0) = Skip;
}

void THtmlReporter::SetTagHandler(std::int8_t TagID, THandler Handler) {
  Entry(FSkipTagTable, TagID) = Handler;
  Entry(FFilteredTagTable, TagID) = Handler;
  Entry(FFullTagTable, TagID) = Handler;
}

void THtmlReporter::UpdateASPHandler() {
  FAspHandler =
      FReportASPs ? Bind<&THtmlReporter::DeliverASP>(*this) : Bind<&THtmlReporter::SkipASP>(*this);
}
void THtmlReporter::UpdateCommentHandler() {
  FCommentHandler = FReportComments ? Bind<&THtmlReporter::DeliverComment>(*this)
                                    : Bind<&THtmlReporter::SkipComment>(*this);
}
void THtmlReporter::UpdateDTDHandler() {
  FDtdHandler =
      FReportDTDs ? Bind<&THtmlReporter::DeliverDTD>(*this) : Bind<&THtmlReporter::SkipDTD>(*this);
}
void THtmlReporter::UpdatePHPHandler() {
  FPhpHandler =
      FReportPHPs ? Bind<&THtmlReporter::DeliverPHP>(*this) : Bind<&THtmlReporter::SkipPHP>(*this);
}
void THtmlReporter::UpdateScriptHandler() {
  SetTagHandler(TagIdSCRIPT, FReportScripts ? Bind<&THtmlReporter::DeliverScript>(*this)
                                            : Bind<&THtmlReporter::SkipScript>(*this));
}
// Includes have no skipper of their own: the comment skipper consumes them.
void THtmlReporter::UpdateSSIHandler() {
  FSsiHandler = FReportSSIs ? Bind<&THtmlReporter::DeliverSSI>(*this)
                            : Bind<&THtmlReporter::SkipComment>(*this);
}
void THtmlReporter::UpdateStyleHandler() {
  SetTagHandler(TagIdSTYLE, FReportStyles ? Bind<&THtmlReporter::DeliverStyle>(*this)
                                          : Bind<&THtmlReporter::SkipStyle>(*this));
}
void THtmlReporter::UpdateTagHandlers() {
  FTagHandlers = !FReportTags          ? &FSkipTagTable
                 : FReportTagsFiltered ? &FFilteredTagTable
                                       : &FFullTagTable;
}
void THtmlReporter::UpdateTextHandlers() {
  if (FReportText) {
    FNormalTextHandler = Bind<&THtmlReporter::DeliverText>(*this);
    FPreTextHandler = Bind<&THtmlReporter::DeliverPreText>(*this);
  } else {
    FNormalTextHandler = Bind<&THtmlReporter::SkipText>(*this);
    FPreTextHandler = FNormalTextHandler;
  }
  UpdateTextHandler();
}

// A filtered end tag is delivered without reading its attributes.
void THtmlReporter::UpdateEndTagFilter(std::int8_t TagID) {
  Entry(FFilteredTagTable, TagID) = Entry(FTagFilter, TagID)
                                        ? Bind<&THtmlReporter::DeliverTagNoAttribs>(*this)
                                        : Bind<&THtmlReporter::SkipTag>(*this);
}
void THtmlReporter::UpdateStartTagFilter(std::uint8_t TagID) {
  Entry(FFilteredTagTable, TagID) = Entry(FTagFilter, TagID)
                                        ? Bind<&THtmlReporter::DeliverTag>(*this)
                                        : Bind<&THtmlReporter::SkipTag>(*this);
}

// The element loop keeps the position in one cursor from element to element, and runs the
// handlers that text and tags meet most (the reporter's own readers and skippers) inline on
// it; every other handler, a host's own among them, is called through its slot, the position
// handed over before and taken back after. What it reads, and where, is exactly what
// DispatchElement() and the slots would.
[[gnu::flatten]] bool THtmlReporter::ReadElement() {
  // The reporter's own handlers as Bind makes them: a slot holds one when it holds its
  // function for this reporter.
  using TCall = decltype(THandler::Call);
  struct TOwn {
    TCall DeliverText, SkipText, HandleTag, HandleHtml5Tag, DeliverTag, SkipTag;
  };
  static const TOwn Own = {Bind<&THtmlReporter::DeliverText>(*this).Call,
                           Bind<&THtmlReporter::SkipText>(*this).Call,
                           Bind<&THtmlReporter::HandleTag>(*this).Call,
                           Bind<&THtmlReporter::HandleHtml5Tag>(*this).Call,
                           Bind<&THtmlReporter::DeliverTag>(*this).Call,
                           Bind<&THtmlReporter::SkipTag>(*this).Call};
  const auto Holds = [this](const THandler& Slot, TCall Call) {
    return Slot.Call == Call && Slot.Self == this;
  };
  FElementReady = false;
  return detail::WithCursor(*this, [this, Holds](auto& C) -> bool {
    const auto CallSlot = [this, &C](const THandler& Slot) {
      C.Save();
      Slot();
      C.Load();
      return FElementReady;
    };
    while (C.Ch != 0) {
      FElementStart = C.Offset();
      if (C.Ch != '<') {
        if (Holds(FTextHandler, Own.DeliverText)) {
          FElementKind = ekText;
          C.BeginText();
          detail::NormalText(C, FEntityHandler, false);
          FElementReady = true;
          return true;
        }
        if (Holds(FTextHandler, Own.SkipText)) {
          C.template Run<false, scan::TToLt>();
          continue;
        }
        if (CallSlot(FTextHandler))
          return true;
        continue;
      }
      C.Step();
      const THandler* Slot = &FTagHandler;
      switch (C.Ch) {
      case '!':
        C.Step();
        if (C.Ch != '-') {
          Slot = &FDtdHandler;
          break;
        }
        C.Step();
        // "<!-" and anything but a second '-' yields nothing: the three bytes are dropped.
        if (C.Ch != '-') {
          Slot = nullptr;
          break;
        }
        C.Step();
        if (C.Ch == '#') {
          C.Step();
          Slot = &FSsiHandler;
        } else {
          Slot = &FCommentHandler;
        }
        break;
      case '%':
        C.Advance();
        Slot = &FAspHandler;
        break;
      case '?':
        C.Advance();
        Slot = &FPhpHandler;
        break;
      default:
        break;
      }
      if (Slot == nullptr)
        continue;
      // (The character path leaves this to the slot: its time goes to the source's calls.)
      if (std::remove_reference_t<decltype(C)>::ReadsBlocks && Slot == &FTagHandler &&
          FHtml5Syntax && Holds(FTagHandler, Own.HandleHtml5Tag)) {
        // As HandleHtml5Tag(): the whole tag, then the handler of its number, which finds
        // it consumed.
        C.Save();
        const detail::THtml5Found Found =
            FValueReferences ? detail::ReadHtml5TagOn<true, true>(*this, FHtmlTag, FPreLevel)
                             : detail::ReadHtml5TagOn<false, true>(*this, FHtmlTag, FPreLevel);
        C.Load();
        if (Found == detail::THtml5Found::Nothing)
          continue;
        if (Found == detail::THtml5Found::Text) {
          if (!FReportText) {
            C.template Run<false, scan::TToLt>();
            continue;
          }
          C.Save();
          ReadTextAfterLt();
          C.Load();
          FElementReady = true;
          return true;
        }
        FElementKind = ekTag;
        if (Found == detail::THtml5Found::PreTag)
          UpdateTextHandler();
        const THandler& Handler = Entry(*FTagHandlers, FHtmlTag.TagID);
        if (Holds(Handler, Own.DeliverTag)) {
          FElementReady = true;
          return true;
        }
        if (Holds(Handler, Own.SkipTag)) {
          FHtmlTag.ClearAttribs();
          continue;
        }
        if (CallSlot(Handler))
          return true;
        continue;
      }
      if (Slot != &FTagHandler || !Holds(FTagHandler, Own.HandleTag) || FHtml5Syntax) {
        if (CallSlot(*Slot))
          return true;
        continue;
      }
      // A tag, as HandleTag() reads it: the name, then the handler of its number.
      FElementKind = ekTag;
      FHtmlTag.ClearAttribs();
      int Sign = 1;
      const int Id = detail::TagName(C, Sign);
      if (detail::StepPreLevel(FPreLevel, Id, Sign))
        UpdateTextHandler();
      FHtmlTag.TagID = static_cast<std::int8_t>(Sign * Id);
      const THandler& Handler = Entry(*FTagHandlers, FHtmlTag.TagID);
      if (Holds(Handler, Own.DeliverTag)) {
        detail::Attributes(C, FHtmlTag);
        FElementReady = true;
        return true;
      }
      if (Holds(Handler, Own.SkipTag)) {
        detail::SkipTagBody(C);
        continue;
      }
      if (CallSlot(Handler))
        return true;
    }
    return false;
  });
}

void THtmlReporter::GetReportFlags(std::uint32_t& Flags) const {
  Flags = 0;
  for (const TSwitch& S : Switches())
    if (this->*S.Field)
      Flags |= S.Info->Flag;
}

// Bypasses the property writers and leaves ConvertEntities alone.
void THtmlReporter::SetReportFlags(std::uint32_t Flags) {
  for (const TSwitch& S : Switches())
    this->*S.Field = (Flags & S.Info->Flag) != 0;
  UpdateAllHandlers();
}

// Each update operation once, in table order; two switches that share one (tags and
// filtered tags) re-wire it once.
void THtmlReporter::UpdateAllHandlers() {
  const std::span<const TSwitch> All = Switches();
  for (auto S = All.begin(); S != All.end(); ++S)
    if (std::none_of(All.begin(), S, [S](const TSwitch& E) { return E.Update == S->Update; }))
      (this->*S->Update)();
}

void THtmlReporter::SetDefaults() {
  for (const TSwitch& S : Switches())
    if (S.Info->Default != TSwitchDefault::Kept)
      this->*S.Field = S.Info->Default == TSwitchDefault::On;
  UpdateAllHandlers();
}

// Reads the name for every tag, so the PRE depth is kept whatever is reported, then hands
// the rest of the tag to the handler of its signed number in the active table.
[[gnu::flatten]] void THtmlReporter::HandleTag() {
  ReadTagName();
  Entry(*FTagHandlers, FHtmlTag.TagID)();
}

// The whole tag first; the table's handlers then find it consumed (ReadAttributes() and
// SkipTag() read nothing in this reading), so filters and the script and style readers work
// as in the default one.
void THtmlReporter::HandleHtml5Tag() {
  switch (ReadHtml5Tag()) {
  case TTagReading::Tag:
    Entry(*FTagHandlers, FHtmlTag.TagID)();
    return;
  case TTagReading::Text:
    if (FReportText) {
      ReadTextAfterLt();
      FElementReady = true;
    } else {
      SkipText();
    }
    return;
  case TTagReading::Nothing:
    return;
  }
}

void THtmlReporter::DeliverASP() {
  ReadASP();
  FElementReady = true;
}
void THtmlReporter::DeliverComment() {
  ReadComment();
  FElementReady = true;
}
void THtmlReporter::DeliverDTD() {
  ReadDTD();
  FElementReady = true;
}
void THtmlReporter::DeliverPHP() {
  ReadPHP();
  FElementReady = true;
}
void THtmlReporter::DeliverSSI() {
  ReadSSI();
  FElementReady = true;
}
void THtmlReporter::DeliverScript() {
  ReadScript();
  FElementReady = true;
}
void THtmlReporter::DeliverStyle() {
  ReadStyle();
  FElementReady = true;
}
[[gnu::flatten]] void THtmlReporter::DeliverTag() {
  ReadAttributes();
  FElementReady = true;
}
void THtmlReporter::DeliverTagNoAttribs() {
  SkipTag();
  FElementReady = true;
}
[[gnu::flatten]] void THtmlReporter::DeliverText() {
  ReadText();
  FElementReady = true;
}
void THtmlReporter::DeliverPreText() {
  ReadPreText();
  FElementReady = true;
}

} // namespace qzhtml
