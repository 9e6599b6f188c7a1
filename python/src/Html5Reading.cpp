// links() and text() in the HTML5 reading: the page decoded to UTF-8 in its encoding, tags
// read by the HTML5 tokenizer's rules, references decoded to UTF-8, str out.
#include "Decoding.h"
#include "Elements.h"
#include "Links.h"
#include "Readings.h"
#include "Source.h"

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlTags.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qzpy {

using namespace qzhtml;

namespace {

int TagId(std::string_view Upper) {
  return static_cast<int>(std::find(TagNames.begin(), TagNames.end(), Upper) - TagNames.begin());
}

// A part of Store: where a string lies.
struct TPart {
  std::uint32_t Begin = 0, Size = 0;
};

// One link found: its URL, tag, attribute and rel, each a part of the batch's store (a tag
// or attribute the tables hold by its number instead).
struct TFound {
  TPart Url, Tag, Attribute, Rel;
  std::uint64_t Offset;
  std::uint8_t TagId, AttribId;
  bool NoAttribute, HasRel;
  bool IsBase; // the <base href> that the others resolve against: resolved against base_url
};

// The page's links, a batch at a time, with what they need to become Python objects.
class TLinkCollector {
public:
  TLinkCollector(const TPage& Page, const TLinkOptions& Options) : FPage(Page), FOptions(Options) {
    FReporter.SetConvertEntities(true);
    FReporter.SetHtml5Syntax(true);
    FReporter.SetUtf8References(true);
    FReporter.StartParsing(Page.Bytes);
    // URLs are resolved once the page's base is known: links found before a <base> wait,
    // which only a page that has one needs.
    FBaseKnown = !Options.Resolve || !HasBaseTag(Page.Bytes);
    FBase = Options.BaseUrl;
  }

  // Collects the next batch, resolved; false when the page has no more.
  bool Next() {
    constexpr std::size_t BatchLinks = 4096, BatchBytes = 1 << 18;
    Found.clear();
    Store.clear();
    bool More = true;
    while ((More = FReporter.ReadElement())) {
      Collect();
      if (FBaseKnown && (Found.size() >= BatchLinks || Store.size() >= BatchBytes))
        break;
    }
    if (FOptions.Resolve)
      ResolveAll();
    return More;
  }

  std::vector<TFound> Found;
  std::string Store;

private:
  static bool HasBaseTag(std::span<const std::uint8_t> Bytes) {
    const std::string_view Text(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    for (std::size_t At = Text.find('<'); At != std::string_view::npos; At = Text.find('<', At + 1))
      if (EqualsIgnoringCase(Text.substr(At + 1, 4), "base"))
        return true;
    return false;
  }

  TPart Keep(std::string_view S) {
    const TPart P{static_cast<std::uint32_t>(Store.size()), static_cast<std::uint32_t>(S.size())};
    Store += S;
    return P;
  }

  void Add(std::string_view Url, std::int32_t Attrib) {
    const THtmlTag& Tag = FReporter.HtmlTag();
    TFound F{};
    F.Url = Keep(Url);
    F.Offset = FReporter.ElementStart();
    F.TagId = static_cast<std::uint8_t>(Tag.TagID < 0 ? -Tag.TagID : Tag.TagID);
    if (F.TagId == 0)
      F.Tag = Keep(Tag.TagName());
    F.NoAttribute = Attrib < 0;
    if (!F.NoAttribute) {
      F.AttribId = Tag.AttribID(Attrib);
      if (F.AttribId == 0)
        F.Attribute = Keep(Tag.AttribName(Attrib));
    }
    // Most tags link nothing: their rel is looked for once one does.
    if (FRel == RelUnknown)
      FRel = Tag.IndexOfAttrib(FRelId);
    if (FRel >= 0) {
      F.HasRel = true;
      F.Rel = Keep(Tag.AttribValueView(FRel));
    }
    Found.push_back(F);
  }

  // The value of the attribute named Name (lower case) of the tag in hand, if it has one.
  const std::string_view* Attribute(std::string_view Name, std::string_view& Value) const {
    const THtmlTag& Tag = FReporter.HtmlTag();
    for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
      if (Tag.AttribName(I) == Name) {
        Value = Tag.AttribValueView(I);
        return &Value;
      }
    }
    return nullptr;
  }

  void Collect() {
    static const std::array<TUrlKind, MaxAttribId + 1> KindOfId = [] {
      std::array<TUrlKind, MaxAttribId + 1> T{};
      for (std::size_t I = 1; I < AttribNames.size(); ++I)
        T[I] = UrlKindOfName(AttribNames[I]);
      return T;
    }();
    static const int Object = TagId("OBJECT"), Meta = TagId("META"), Param = TagId("PARAM"),
                     Base = TagId("BASE");
    const THtmlTag& Tag = FReporter.HtmlTag();
    if (Tag.IsEndTag())
      return;
    FRel = RelUnknown;
    if (FReporter.ElementKind() == ekStyle) {
      FUrls.clear();
      CssUrls(FReporter.ElementView(), FUrls);
      for (const std::string_view Url : FUrls)
        Add(Url, -1);
    }
    for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
      const std::uint8_t ID = Tag.AttribID(I);
      const TUrlKind Kind = ID != 0 ? KindOfId[ID] : UrlKindOfName(Tag.AttribName(I));
      if (Kind == TUrlKind::None)
        continue;
      const std::string_view Value = Tag.AttribValueView(I);
      std::string_view Other;
      switch (Kind) {
      case TUrlKind::Url:
        if (Tag.TagID == Base && !FBaseKnown && Tag.AttribName(I) == "href") {
          FBase.clear();
          ResolveUrl(FOptions.BaseUrl, Value, FBase);
          FBaseKnown = true;
          Add(Value, I);
          Found.back().IsBase = true;
          break;
        }
        Add(Value, I);
        break;
      case TUrlKind::Data:
        if (Tag.TagID == Object)
          Add(Value, I);
        break;
      case TUrlKind::Archive:
        if (Tag.TagID != Object) {
          Add(Value, I);
          break;
        }
        for (std::size_t At = 0; At < Value.size();) {
          const std::size_t End = std::min(Value.find(' ', At), Value.size());
          if (End > At)
            Add(Value.substr(At, End - At), I);
          At = End + 1;
        }
        break;
      case TUrlKind::Srcset:
        FUrls.clear();
        SrcsetUrls(Value, FUrls);
        for (const std::string_view Url : FUrls)
          Add(Url, I);
        break;
      case TUrlKind::Style:
        FUrls.clear();
        CssUrls(Value, FUrls);
        for (const std::string_view Url : FUrls)
          Add(Url, I);
        break;
      case TUrlKind::Content:
        if (Tag.TagID == Meta && Attribute("http-equiv", Other) &&
            EqualsIgnoringCase(Other, "refresh")) {
          if (const std::string_view Url = RefreshUrl(Value); !Url.empty())
            Add(Url, I);
        }
        break;
      case TUrlKind::Value:
        if (Tag.TagID == Param && Attribute("valuetype", Other) && EqualsIgnoringCase(Other, "ref"))
          Add(Value, I);
        break;
      case TUrlKind::None:
        break;
      }
    }
  }

  // Every URL of the batch resolved against the base, into a store of their own.
  void ResolveAll() {
    FResolved.clear();
    for (TFound& F : Found) {
      const std::string_view Url(Store.data() + F.Url.Begin, F.Url.Size);
      const std::uint32_t Begin = static_cast<std::uint32_t>(Store.size() + FResolved.size());
      ResolveUrl(F.IsBase ? std::string_view(FOptions.BaseUrl) : FBase, Url, FResolved);
      F.Url = {Begin, static_cast<std::uint32_t>(Store.size() + FResolved.size() - Begin)};
    }
    Store += FResolved;
  }

  const TPage& FPage;
  const TLinkOptions& FOptions;
  TLinkReporter FReporter{true};
  bool FBaseKnown;
  std::string FBase, FResolved;
  static constexpr std::int32_t RelUnknown = -2;
  std::int32_t FRel = RelUnknown; // the index of the tag's rel, -1 when it has none
  const std::uint8_t FRelId = static_cast<std::uint8_t>(
      std::find(AttribNames.begin(), AttribNames.end(), "rel") - AttribNames.begin());
  std::vector<std::string_view> FUrls;
};

PyObject* NewStr(std::string_view S) {
  return PyUnicode_DecodeUTF8(S.data(), static_cast<Py_ssize_t>(S.size()), "replace");
}

// A Link from its five fields, which it takes over; null (the fields released) when one of
// them is null or allocation fails. Every field is known before the tuple is made, so it
// needs neither tp_alloc's zeroed memory nor its generic checks: the named tuple type has no
// __dict__ or weak references, only the items.
PyObject* NewLink(PyTypeObject* Type, std::array<PyObject*, 5> Fields) {
  PyObject* Link = nullptr;
  if (std::all_of(Fields.begin(), Fields.end(), [](PyObject* F) { return F != nullptr; }))
    Link = reinterpret_cast<PyObject*>(PyObject_GC_NewVar(PyTupleObject, Type, 5));
  if (Link == nullptr) {
    for (PyObject* F : Fields)
      Py_XDECREF(F);
    return nullptr;
  }
  for (Py_ssize_t I = 0; I < 5; ++I)
    PyTuple_SET_ITEM(Link, I, Fields[static_cast<std::size_t>(I)]);
  // Left untracked by the cycle collector, as Python leaves a tuple of strings, numbers and
  // None: it can hold no cycle, and a page's thousands of links would only lengthen every
  // collection.
  return Link;
}

} // namespace

PyObject* Html5Links(PyObject* Data, const TLinkOptions& Options) {
  TSource Source(Data);
  TPage Page;
  ReadPage(Source, Page);
  std::optional<TLinkCollector> Collector;
  PyObject* Result = nullptr;
  // The rel of the last link that had one: the links of one element share it.
  PyObject* Rel = nullptr;
  std::string LastRel;
  try {
    PyTypeObject* Type = LinkType();
    bool More = true;
    while (More) {
      // The GIL is let go once for the page's decoding and its first batch, which for most
      // pages is the only one.
      WithoutGil(Page.Owned, [&] {
        if (!Collector) {
          DecodePage(Page, Options.Encoding);
          Collector.emplace(Page, Options);
        }
        More = Collector->Next();
      });
      const std::string& Store = Collector->Store;
      const auto Part = [&Store](TPart P) {
        return std::string_view(Store).substr(P.Begin, P.Size);
      };
      // Most pages come in one batch: the list is made at its size and filled in place;
      // the links of any later batch are appended.
      const bool First = Result == nullptr;
      Py_ssize_t At = 0;
      if (First &&
          (Result = PyList_New(static_cast<Py_ssize_t>(Collector->Found.size()))) == nullptr)
        throw TPythonError{};
      for (const TFound& F : Collector->Found) {
        PyObject* RelStr = Py_None;
        if (F.HasRel) {
          const std::string_view Text = Part(F.Rel);
          if (Rel == nullptr || Text != LastRel) {
            Py_XDECREF(Rel);
            LastRel = Text;
            if ((Rel = NewStr(Text)) == nullptr)
              throw TPythonError{};
          }
          RelStr = Rel;
        }
        PyObject* Link =
            NewLink(Type, {NewStr(Part(F.Url)), PyLong_FromUnsignedLongLong(Page.Offsets(F.Offset)),
                           F.TagId ? Py_NewRef(LowerTagName(F.TagId)) : NewStr(Part(F.Tag)),
                           F.NoAttribute ? Py_NewRef(Py_None)
                           : F.AttribId  ? Py_NewRef(AttribName(F.AttribId))
                                         : NewStr(Part(F.Attribute)),
                           Py_NewRef(RelStr)});
        if (Link == nullptr)
          throw TPythonError{};
        if (First) {
          PyList_SET_ITEM(Result, At++, Link);
          continue;
        }
        const int Appended = PyList_Append(Result, Link);
        Py_DECREF(Link);
        if (Appended != 0)
          throw TPythonError{};
      }
    }
  } catch (...) {
    Py_XDECREF(Rel);
    Py_XDECREF(Result);
    throw;
  }
  Py_XDECREF(Rel);
  return Result;
}

void CollectLinks(TPage& Page, const TLinkOptions& Options, TLinkRun& Out) {
  DecodePage(Page, Options.Encoding);
  TLinkCollector Collector(Page, Options);
  for (bool More = true; More;) {
    More = Collector.Next();
    const std::string_view Store = Collector.Store;
    const auto Keep = [&](TPart P) { return Out.Keep(Store.substr(P.Begin, P.Size)); };
    for (const TFound& F : Collector.Found) {
      TLinkRun::TLink& L = Out.Links.emplace_back();
      L.Url = Keep(F.Url);
      L.Offset = Page.Offsets(F.Offset);
      L.TagId = F.TagId;
      if (F.TagId == 0)
        L.Tag = Keep(F.Tag);
      L.NoAttribute = F.NoAttribute;
      L.AttribId = F.NoAttribute ? 0 : F.AttribId;
      if (!F.NoAttribute && F.AttribId == 0)
        L.Attribute = Keep(F.Attribute);
      L.HasRel = F.HasRel;
      if (F.HasRel)
        L.Rel = Keep(F.Rel);
    }
  }
}

PyObject* Html5Text(PyObject* Data, const std::string& Encoding, PyObject* Errors) {
  std::string Out;
  bool AsWritten = false; // the page's own bytes, taken for UTF-8: errors applies to them
  {
    TSource Source(Data);
    TPage Page;
    ReadPage(Source, Page);
    WithoutGil(Page.Owned, [&] {
      DecodePage(Page, Encoding);
      AsWritten = !Page.FromStr && Page.Utf8.empty() && Page.Encoding.Name == "UTF-8";
      TTextReporter Reporter(true);
      Reporter.StartParsing(Page.Bytes);
      Out = ReadText(Reporter);
    });
  }
  // A page decoded by the library holds U+FFFD for its bad bytes already; the caller's
  // errors handler applies to a page read as UTF-8 because the caller said so.
  const char* Handler = "replace";
  if (AsWritten && !Encoding.empty() && (Handler = PyUnicode_AsUTF8(Errors)) == nullptr)
    throw TPythonError{};
  PyObject* Text = PyUnicode_DecodeUTF8(Out.data(), static_cast<Py_ssize_t>(Out.size()), Handler);
  if (Text == nullptr)
    throw TPythonError{};
  return Text;
}

} // namespace qzpy
