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
    static const std::uint8_t RelId = static_cast<std::uint8_t>(
        std::find(AttribNames.begin(), AttribNames.end(), "rel") - AttribNames.begin());
    const THtmlTag& Tag = FReporter.HtmlTag();
    if (Tag.IsEndTag())
      return;
    FRel = Tag.IndexOfAttrib(RelId);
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
  std::int32_t FRel = -1;
  std::vector<std::string_view> FUrls;
};

PyObject* NewStr(std::string_view S) {
  return PyUnicode_DecodeUTF8(S.data(), static_cast<Py_ssize_t>(S.size()), "replace");
}

} // namespace

PyObject* Html5Links(PyObject* Data, const TLinkOptions& Options) {
  TSource Source(Data);
  TPage Page;
  ReadPage(Source, Page);
  WithoutGil(Page.Owned, [&] { DecodePage(Page, Options.Encoding); });
  std::optional<TLinkCollector> Collector;
  PyObject* Result = PyList_New(0);
  if (Result == nullptr)
    throw TPythonError{};
  try {
    WithoutGil(Page.Owned, [&] { Collector.emplace(Page, Options); });
    PyTypeObject* Type = LinkType();
    bool More = true;
    while (More) {
      WithoutGil(Page.Owned, [&] { More = Collector->Next(); });
      const std::string& Store = Collector->Store;
      const auto Part = [&Store](TPart P) {
        return std::string_view(Store).substr(P.Begin, P.Size);
      };
      for (const TFound& F : Collector->Found) {
        PyObject* Link = Type->tp_alloc(Type, 5);
        if (Link == nullptr)
          throw TPythonError{};
        PyTuple_SET_ITEM(Link, 0, NewStr(Part(F.Url)));
        PyTuple_SET_ITEM(Link, 1, PyLong_FromUnsignedLongLong(Page.Offsets(F.Offset)));
        PyTuple_SET_ITEM(Link, 2, F.TagId ? Py_NewRef(LowerTagName(F.TagId)) : NewStr(Part(F.Tag)));
        PyTuple_SET_ITEM(Link, 3,
                         F.NoAttribute ? Py_NewRef(Py_None)
                         : F.AttribId  ? Py_NewRef(AttribName(F.AttribId))
                                       : NewStr(Part(F.Attribute)));
        PyTuple_SET_ITEM(Link, 4, F.HasRel ? NewStr(Part(F.Rel)) : Py_NewRef(Py_None));
        bool Made = true;
        for (Py_ssize_t I = 0; I < 5; ++I)
          Made = Made && PyTuple_GET_ITEM(Link, I) != nullptr;
        const int Appended = Made ? PyList_Append(Result, Link) : -1;
        Py_DECREF(Link);
        if (Appended != 0)
          throw TPythonError{};
      }
    }
  } catch (...) {
    Py_DECREF(Result);
    throw;
  }
  return Result;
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
      THtmlReporter Reporter;
      SetUpForText(Reporter, true);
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
