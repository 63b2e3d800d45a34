// The object loader over sources described by a type library of the test
// (LoaderTestSource.idl): which members become properties, their type names,
// flags, values, entries and categories, and what the listeners are told.
#include "CategorizeProperties.h"
#include "DualDispatch.h"
#include "LoaderTestSource_h.h"
#include "PointContainer.h"
#include "PropertiesTestSupport.h"
#include "SelectionContainer.h"

#include <olectl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// A source with a member of every kind; its values change through its
// interface and are reported through IPropertyNotifySink.
class CTestSource
    : public CDualDispatch<
          CComObject<ILoaderTestSource, Implementation<CPointContainer>, Inherited<IConnectionPointContainer>>,
          ILoaderTestSource> {
public:
    // The connection point must exist before the loader reads the source, because the cache
    // connects its sinks while it is loading.
    CTestSource() { changes_ = AddPoint(__uuidof(IPropertyNotifySink)); }

    // Tests read and change this directly, past the interface, to see what the loader wrote or to
    // prepare a change of the source's own.
    std::wstring caption = L"hello";
    double ratio = 0.5;

    // The accessor is spelled with a small letter; the loader is expected to show the member as
    // Caption.
    STDMETHODIMP get_caption(BSTR* value) noexcept override { return (*value = SysAllocString(caption.c_str())), S_OK; }
    STDMETHODIMP put_caption(BSTR value) noexcept override
    {
        caption = value ? value : L"";
        return S_OK;
    }
    // Has no setter, so the property is expected to be read-only.
    STDMETHODIMP get_Count(LONG* value) noexcept override { return (*value = 5), S_OK; }
    // With a setter alone the member is read and then dropped again, since it has no value to
    // show.
    STDMETHODIMP put_WriteOnly(LONG) noexcept override { return S_OK; }
    // A method, which the loader passes over because of its invoke kind.
    STDMETHODIMP Recompute() noexcept override { return S_OK; }
    // This member and the next two have getters like Count, so it is their flags in the type
    // library that must keep them out.
    STDMETHODIMP get_Hidden(LONG* value) noexcept override { return (*value = 1), S_OK; }
    STDMETHODIMP get_Restricted(LONG* value) noexcept override { return (*value = 1), S_OK; }
    STDMETHODIMP get_Unbrowsable(LONG* value) noexcept override { return (*value = 1), S_OK; }
    // Declared as OLE_COLOR, so the expected type name is Color and not Number.
    STDMETHODIMP get_Tint(OLE_COLOR* value) noexcept override { return (*value = 0x112233), S_OK; }
    STDMETHODIMP put_Tint(OLE_COLOR) noexcept override { return S_OK; }
    // An enumeration whose constants have the values 0, 2 and 7; the gap shows that values are
    // taken from the constants and not from their positions.
    STDMETHODIMP get_Alignment(eAlignment* value) noexcept override { return (*value = alignCenter), S_OK; }
    STDMETHODIMP put_Alignment(eAlignment) noexcept override { return S_OK; }
    // A double that is expected as Angle rather than Real. GetDataType below has no answer for it,
    // so the name has to come from the type library.
    STDMETHODIMP get_Turn(double* value) noexcept override { return (*value = 90.0), S_OK; }
    STDMETHODIMP put_Turn(double) noexcept override { return S_OK; }
    STDMETHODIMP get_When(DATE* value) noexcept override { return (*value = 0.0), S_OK; }
    // Answers with a null object: the declared type alone has to make the property an ObjectRef.
    STDMETHODIMP get_Child(IDispatch** value) noexcept override { return (*value = nullptr), S_OK; }
    STDMETHODIMP get_Ratio(double* value) noexcept override { return (*value = ratio), S_OK; }
    // Stores the value without reporting it, so a change event seen after a write does not come
    // from the source.
    STDMETHODIMP put_Ratio(double value) noexcept override
    {
        ratio = value;
        return S_OK;
    }
    // An empty VARIANT is a valid value here; the property is typed Variant from its declaration.
    STDMETHODIMP get_Anything(VARIANT* value) noexcept override
    {
        VariantInit(value);
        return S_OK;
    }
    // Ratio is shown as a percentage; the others keep their types, whether
    // the answer is nothing, a null text (Caption) or an empty one (Count),
    // as an automation call may turn a null answer into.
    STDMETHODIMP GetDataType(BSTR name, VARIANT* type) noexcept override
    {
        // Set to empty first, so a name not handled below gives an answer without a type.
        VariantInit(type);
        if (!name)
            return S_OK;
        // The names are compared with a capital first letter, as the loader passes them after
        // changing caption to Caption.
        if (wcscmp(name, L"Ratio") == 0 || wcscmp(name, L"Caption") == 0 || wcscmp(name, L"Count") == 0) {
            V_VT(type) = VT_BSTR;
            V_BSTR(type) = wcscmp(name, L"Ratio") == 0   ? SysAllocString(L"Percent")
                           : wcscmp(name, L"Count") == 0 ? SysAllocString(L"")
                                                         : nullptr;
        }
        return S_OK;
    }

    // Reports a change to the connected sinks, as a control does when a value changes from within.
    void Changed(DISPID id) { NotifyChanged(changes_, id); }

private:
    // Set once in the constructor and not released here.
    CConnectionPoint* changes_ = nullptr;
};

// Groups some members under categories of its own.
class CCategorizedSource : public CComInterfaces<CTestSource, ICategorizeProperties> {
public:
    // Sends Caption (1) and Tint (8) to the predefined category -5, Alignment (9) to 100, Count
    // (2) to 101 and the remaining members to -2.
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override
    {
        *category = id == 1 || id == 8 ? -5 : id == 9 ? 100 : id == 2 ? 101 : -2;
        return S_OK;
    }
    // Names 100 but not 101, which covers a category without a name. The loader has names of its
    // own for -5 and -2.
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override
    {
        *name = category == 100 ? SysAllocString(L"Layout") : nullptr;
        return S_OK;
    }
};

// Offers named values of its own for Alignment.
class CBrowsingSource : public CComInterfaces<CTestSource, IPerPropertyBrowsing> {
public:
    STDMETHODIMP GetDisplayString(DISPID, BSTR*) noexcept override { return E_NOTIMPL; }
    // Only Alignment (9) has a page; the class ID serves as a recognisable value for the test to
    // compare.
    STDMETHODIMP MapPropertyToPage(DISPID id, CLSID* page) noexcept override
    {
        if (id != 9)
            return E_NOTIMPL;
        *page = CLSID_StdFont;
        return S_OK;
    }
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept override
    {
        if (id != 9)
            return E_NOTIMPL;
        // The first text has a number in front, which is expected to be missing from the entry's
        // name.
        const wchar_t* texts[] = {L"0 - Left Justify", L"Right"};
        strings->cElems = cookies->cElems = 2;
        // The arrays and each string come from the COM task allocator because the caller of
        // GetPredefinedStrings frees them.
        strings->pElems = static_cast<LPOLESTR*>(CoTaskMemAlloc(2 * sizeof(LPOLESTR)));
        cookies->pElems = static_cast<DWORD*>(CoTaskMemAlloc(2 * sizeof(DWORD)));
        for (int i = 0; i < 2; ++i) {
            // Counts the terminating null as well: Right needs six characters, not five.
            const std::size_t bytes = (wcslen(texts[i]) + 1) * sizeof(wchar_t);
            strings->pElems[i] = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
            memcpy(strings->pElems[i], texts[i], bytes);
            // The cookies 0 and 7 differ from the positions 0 and 1, so mixing up the two would
            // show in the test.
            cookies->pElems[i] = i == 0 ? 0 : 7;
        }
        return S_OK;
    }
    STDMETHODIMP GetPredefinedValue(DISPID, DWORD cookie, VARIANT* value) noexcept override
    {
        // The cookie is the value itself, so the entries are expected to hold 0 and 7.
        V_VT(value) = VT_I4;
        V_I4(value) = LONG(cookie);
        return S_OK;
    }
};

// A source that has no IDispatch.
class CPlainSource : public CComObject<IPersist> {
public:
    // Never needed for loading; the class exists so that asking for IDispatch fails and the cache
    // stays empty.
    STDMETHODIMP GetClassID(CLSID*) noexcept override { return E_NOTIMPL; }
};

// Writes down what the loader reports, one word each.
class CLoaderLog : public CComObject<IQdComObjectLoaderEvents> {
public:
    // The words since the last Take, separated by single spaces, so that a comparison checks the
    // order of events as well as their number.
    std::wstring log;
    CVariant storedValue; // what SetPropertyValue stored, given back by GetPropertyValue

    STDMETHODIMP DataCacheAdded(IQdDataCache*) noexcept override { return Note(L"added"); }
    STDMETHODIMP DataCacheRemoved(IQdDataCache*) noexcept override { return Note(L"removed"); }
    // Plays the part of a listener that stores values: it gives back what SetPropertyValue kept,
    // whichever property is asked for.
    STDMETHODIMP GetPropertyValue(IQdProperty* property, VARIANT* value) noexcept override
    {
        VariantCopy(value, &storedValue.Get());
        return Note(L"get:" + NameOf(property));
    }
    STDMETHODIMP SetPropertyValue(IQdProperty* property, VARIANT* value) noexcept override
    {
        VariantCopy(storedValue.put(), value);
        return Note(L"set:" + NameOf(property));
    }
    STDMETHODIMP PropertyChanged(IQdProperty* property) noexcept override
    {
        return Note(L"changed:" + NameOf(property));
    }
    STDMETHODIMP CategoryChanged(IQdCategory*) noexcept override { return Note(L"category"); }
    STDMETHODIMP BeginUpdate() noexcept override { return Note(L"begin"); }
    STDMETHODIMP EndUpdate() noexcept override { return Note(L"end"); }

    // Returns the log and empties it, so that each check sees only what happened since the
    // previous one.
    std::wstring Take() { return std::exchange(log, L""); }

private:
    static std::wstring NameOf(IQdProperty* property)
    {
        CBstr name;
        property->get_Name(name.put());
        return TextOfBstr(name.Get());
    }
    // Returns S_OK so that a handler can write its word and answer in one statement.
    HRESULT Note(const std::wstring& word)
    {
        log += (log.empty() ? L"" : L" ") + word;
        return S_OK;
    }
};

template <class Source>
ComPtr<Source> NewSource()
{
    ComPtr<Source> source;
    // Takes over the reference the new object starts with; counting it again would leak the
    // source.
    source.Attach(new Source());
    return source;
}

// What a test needs to hold on to: the loader, the listener connected to it and, after Load, the
// cache of the source.
struct Loaded {
    ComPtr<IQdComObjectLoader> loader;
    ComPtr<CLoaderLog> log;
    ComPtr<IQdDataCache> cache;
    DWORD cookie = 0;
};

// Connects the log before a source is added, so the events of loading are recorded as well.
Loaded LoaderWithLog()
{
    Loaded loaded;
    loaded.loader = MakeProperties<IQdComObjectLoader>(CLSID_QdComObjectLoader);
    loaded.log.Attach(new CLoaderLog());
    ComPtr<IConnectionPointContainer> container;
    loaded.loader.As(&container);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(__uuidof(IQdComObjectLoaderEvents), point.put()), S_OK);
    // The cast picks the interface the connection point expects from an object that has its own
    // class type.
    EXPECT_EQ(point->Advise(static_cast<IQdComObjectLoaderEvents*>(loaded.log.Get()), &loaded.cookie), S_OK);
    return loaded;
}

// Adds one source and fetches its cache. The log still holds the words of this load, so a test
// that compares the log has to call Take first.
Loaded Load(IUnknown* source)
{
    Loaded loaded = LoaderWithLog();
    EXPECT_EQ(loaded.loader->AddDataSource(source), S_OK);
    EXPECT_EQ(loaded.loader->GetDataCache(0, loaded.cache.put()), S_OK);
    return loaded;
}

// The names of the cache's properties in order.
std::vector<std::wstring> PropertyNames(IQdDataCache* cache)
{
    std::vector<std::wstring> names;
    LONG count = 0;
    cache->GetPropertyCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdProperty> property;
        cache->GetProperty(i, property.put());
        CBstr name;
        // A property that could not be fetched still adds an empty name, so positions in the
        // result match the indexes of the cache.
        if (property)
            property->get_Name(name.put());
        names.push_back(TextOfBstr(name.Get()));
    }
    return names;
}

// Finds a property by its shown name and returns null if there is none. The position in the list
// of names serves as the index into the cache.
ComPtr<IQdProperty> PropertyNamed(IQdDataCache* cache, const wchar_t* name)
{
    const std::vector<std::wstring> names = PropertyNames(cache);
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return nullptr;
    ComPtr<IQdProperty> property;
    cache->GetProperty(LONG(found - names.begin()), property.put());
    return property;
}

// Lists the entries in order and, if asked, adds their values to the given vector. The values are
// read as VT_I4, so this suits entries with integer values only.
std::vector<std::wstring> EntryNames(IQdProperty* property, std::vector<LONG>* values = nullptr)
{
    std::vector<std::wstring> names;
    LONG count = 0;
    property->GetEnumCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdEnum> entry;
        if (FAILED(property->GetEnum(i, entry.put())))
            continue;
        CBstr name;
        entry->get_Name(name.put());
        names.push_back(TextOfBstr(name.Get()));
        CVariant value;
        entry->get_Value(value.put());
        if (values)
            values->push_back(V_I4(&value.Get()));
    }
    return names;
}

// One expected row: the shown name, the type name, the flags and the member ID of a property.
struct Member {
    const wchar_t* name;
    const wchar_t* typeName;
    LONG flags;
    DISPID id;
};

TEST(ObjectLoader, ReadsTheBrowsableGettableMembersWithTheirTypes)
{
    auto source = NewSource<CTestSource>();
    Loaded loaded = Load(static_cast<ILoaderTestSource*>(source.Get()));
    // In the order of the type information; write-only members, methods and
    // hidden, restricted and non-browsable members are absent.
    const Member expected[] = {
        {L"Caption", L"Text", 0, 1},     {L"Count", L"Number", 2, 2},   {L"Tint", L"Color", 0, 8},
        {L"Alignment", L"Enum", 0, 9},   {L"Turn", L"Angle", 0, 10},    {L"When", L"Date", 2, 11},
        {L"Child", L"ObjectRef", 3, 12}, {L"Ratio", L"Percent", 0, 13}, {L"Anything", L"Variant", 2, 14},
    };
    LONG count = 0;
    ASSERT_EQ(loaded.cache->GetPropertyCount(&count), S_OK);
    // Stops the test on a different count, since the loop uses the same index for the expected
    // rows.
    ASSERT_EQ(count, LONG(std::size(expected)));
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdProperty> property;
        ASSERT_EQ(loaded.cache->GetProperty(i, property.put()), S_OK);
        CBstr name, typeName;
        // The starting values differ from every expected row, so a getter that leaves its result
        // untouched makes the test fail.
        LONG flags = -1, id = -1, category = 0;
        property->get_Name(name.put());
        property->get_TypeName(typeName.put());
        property->get_Flags(&flags);
        property->get_ID(&id);
        property->get_CategoryID(&category);
        EXPECT_EQ(TextOfBstr(name.Get()), expected[i].name) << i;
        EXPECT_EQ(TextOfBstr(typeName.Get()), expected[i].typeName) << expected[i].name;
        // Bit 2 marks a read-only property and bit 1 an object reference: Count has 2, while
        // Child, an object without a setter, has 3.
        EXPECT_EQ(flags, expected[i].flags) << expected[i].name;
        EXPECT_EQ(id, expected[i].id) << expected[i].name;
        // The source does not categorize its members, so each property keeps -1 and, as checked at
        // the end, no category is made.
        EXPECT_EQ(category, -1) << expected[i].name;
    }
    ComPtr<IQdProperty> caption = PropertyNamed(loaded.cache.Get(), L"Caption");
    // No refresh is asked for: the value was fetched through the getter while the source was
    // loaded.
    CVariant value;
    caption->get_Value(value.put());
    ASSERT_EQ(V_VT(&value.Get()), VT_BSTR);
    EXPECT_STREQ(V_BSTR(&value.Get()), L"hello");
    CBstr description;
    caption->get_Description(description.put());
    EXPECT_EQ(TextOfBstr(description.Get()), L"The text shown");
    LONG categories = -1;
    loaded.cache->GetCategoryCount(&categories);
    EXPECT_EQ(categories, 0);
}

TEST(ObjectLoader, SourcesOfATypeReadAgainGetTheSameNamesDescriptionsAndEntries)
{
    // The loader keeps each type's member texts once read: a source read
    // again, and another of the same type, must show them as the first did.
    Loaded loaded = LoaderWithLog();
    auto first = NewSource<CTestSource>();
    auto second = NewSource<CTestSource>();
    ASSERT_EQ(loaded.loader->AddDataSource(static_cast<ILoaderTestSource*>(first.Get())), S_OK);
    // Removes the cache but keeps the loader, so the next load of this type can use the texts kept
    // from the first.
    ASSERT_EQ(loaded.loader->RemoveAll(), S_OK);
    ASSERT_EQ(loaded.loader->AddDataSource(static_cast<ILoaderTestSource*>(first.Get())), S_OK);
    ASSERT_EQ(loaded.loader->AddDataSource(static_cast<ILoaderTestSource*>(second.Get())), S_OK);
    const std::vector<std::wstring> names = {L"Caption", L"Count", L"Tint",  L"Alignment", L"Turn",
                                             L"When",    L"Child", L"Ratio", L"Anything"};
    // Index 0 is the source that was read again, index 1 the second object of the same type.
    for (LONG index : {0, 1}) {
        ComPtr<IQdDataCache> cache;
        ASSERT_EQ(loaded.loader->GetDataCache(index, cache.put()), S_OK);
        EXPECT_EQ(PropertyNames(cache.Get()), names) << index;
        CBstr description;
        PropertyNamed(cache.Get(), L"Caption")->get_Description(description.put());
        EXPECT_EQ(TextOfBstr(description.Get()), L"The text shown") << index;
        EXPECT_EQ(EntryNames(PropertyNamed(cache.Get(), L"Alignment").Get()),
                  (std::vector<std::wstring>{L"alignLeft", L"alignCenter", L"alignRight"}))
            << index;
    }
}

TEST(ObjectLoader, EnumMembersListTheirConstantsUnlessTheSourceNamesTheValues)
{
    auto source = NewSource<CTestSource>();
    Loaded loaded = Load(static_cast<ILoaderTestSource*>(source.Get()));
    std::vector<LONG> values;
    EXPECT_EQ(EntryNames(PropertyNamed(loaded.cache.Get(), L"Alignment").Get(), &values),
              (std::vector<std::wstring>{L"alignLeft", L"alignCenter", L"alignRight"}));
    // The values come from the constants, so the third entry is 7 and not 2.
    EXPECT_EQ(values, (std::vector<LONG>{0, 2, 7}));

    auto browsing = NewSource<CBrowsingSource>();
    Loaded named = Load(static_cast<ILoaderTestSource*>(browsing.Get()));
    ComPtr<IQdProperty> alignment = PropertyNamed(named.cache.Get(), L"Alignment");
    ASSERT_TRUE(alignment);
    // EntryNames appends to the vector, so the values of the first source have to go.
    values.clear();
    // The source's two strings replace the three constants, and the leading number is gone from
    // the first.
    EXPECT_EQ(EntryNames(alignment.Get(), &values), (std::vector<std::wstring>{L"Left Justify", L"Right"}));
    EXPECT_EQ(values, (std::vector<LONG>{0, 7}));
    CBstr typeName, page;
    alignment->get_TypeName(typeName.put());
    alignment->get_PropertyPage(page.put());
    EXPECT_EQ(TextOfBstr(typeName.Get()), L"Enum");
    // The page's class ID is handed out as text in braces.
    EXPECT_EQ(TextOfBstr(page.Get()), L"{0BE35203-8F91-11CE-9DE3-00AA004BB851}");
    // The entries are built anew from the source on every call.
    ComPtr<IQdCollection> first, second;
    // Both calls answer S_FALSE, which is a success code, and each still returns a collection.
    EXPECT_EQ(alignment->get_Enums(first.put()), S_FALSE);
    EXPECT_EQ(alignment->get_Enums(second.put()), S_FALSE);
    EXPECT_NE(first.Get(), second.Get());
}

// Caption (-5) makes Appearance, Count (101) makes nothing, Tint finds -5 already there, Alignment
// (100) makes Layout and Turn (-2) makes Misc. The later members add no more.
TEST(ObjectLoader, CategoriesComeFromTheSourceInTheOrderOfTheProperties)
{
    auto source = NewSource<CCategorizedSource>();
    Loaded loaded = Load(static_cast<ILoaderTestSource*>(source.Get()));
    std::vector<std::pair<std::wstring, LONG>> categories;
    LONG count = 0;
    loaded.cache->GetCategoryCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdCategory> category;
        loaded.cache->GetCategory(i, category.put());
        CBstr name;
        LONG id = 0;
        category->get_Name(name.put());
        category->get_CategoryID(&id);
        categories.emplace_back(TextOfBstr(name.Get()), id);
    }
    // Count's category has no name and makes none.
    EXPECT_EQ(categories,
              (std::vector<std::pair<std::wstring, LONG>>{{L"Appearance", -5}, {L"Layout", 100}, {L"Misc", -2}}));
    LONG countCategory = 0;
    PropertyNamed(loaded.cache.Get(), L"Count")->get_CategoryID(&countCategory);
    // The property keeps the number its source gave, even though no category of that number
    // exists.
    EXPECT_EQ(countCategory, 101);
}

TEST(ObjectLoader, ListenersHearOfCachesInOrder)
{
    Loaded loaded = LoaderWithLog();
    auto first = NewSource<CTestSource>();
    auto second = NewSource<CPlainSource>();
    // A refused source and an emptying of a loader without caches must both pass without an event,
    // as the empty log shows.
    EXPECT_EQ(loaded.loader->AddDataSource(nullptr), E_INVALIDARG);
    EXPECT_EQ(loaded.loader->RemoveAll(), S_OK);
    EXPECT_EQ(loaded.log->Take(), L"");
    EXPECT_EQ(loaded.loader->AddDataSource(static_cast<ILoaderTestSource*>(first.Get())), S_OK);
    // The same source may be added twice; each time it gets a cache of its own.
    EXPECT_EQ(loaded.loader->AddDataSource(static_cast<ILoaderTestSource*>(first.Get())), S_OK);
    EXPECT_EQ(loaded.log->Take(), L"begin added end begin added end");
    LONG caches = 0;
    loaded.loader->GetDataCacheCount(&caches);
    EXPECT_EQ(caches, 2);

    ComPtr<ISelectionContainer> selection;
    ASSERT_EQ(loaded.loader.As(&selection), S_OK);
    // The null in the middle is skipped: three objects are passed and two caches are added.
    IUnknown* objects[] = {static_cast<IPersist*>(second.Get()), nullptr, static_cast<ILoaderTestSource*>(first.Get())};
    EXPECT_EQ(selection->SelectObjects(3, objects, 0), S_OK);
    // Selecting replaces the earlier caches, and one begin and end pair encloses the whole
    // exchange.
    EXPECT_EQ(loaded.log->Take(), L"begin removed removed added added end");

    ComPtr<IQdDataCache> plain;
    // The plain source was first in the selection, so its cache has index 0.
    ASSERT_EQ(loaded.loader->GetDataCache(0, plain.put()), S_OK);
    LONG properties = -1, categories = -1;
    plain->GetPropertyCount(&properties);
    plain->GetCategoryCount(&categories);
    EXPECT_EQ(properties, 0);
    EXPECT_EQ(categories, 0);
    ComPtr<IQdDataCache> outside;
    // Two caches make 2 the first index out of range; the output pointer stays null.
    EXPECT_EQ(loaded.loader->GetDataCache(2, outside.put()), E_FAIL);
    EXPECT_EQ(outside.Get(), nullptr);

    EXPECT_EQ(loaded.loader->RemoveDataCache(plain.Get()), S_OK);
    // The local reference keeps the cache alive after its removal, so the second attempt passes a
    // valid object that the loader no longer has.
    EXPECT_EQ(loaded.loader->RemoveDataCache(plain.Get()), E_FAIL);
    EXPECT_EQ(loaded.log->Take(), L"begin removed end");
    // An empty selection removes the one cache left. Repeated, it finds nothing to do and raises
    // no events, not even begin and end.
    EXPECT_EQ(selection->SelectObjects(0, nullptr, 0), S_OK);
    EXPECT_EQ(loaded.log->Take(), L"begin removed end");
    EXPECT_EQ(selection->SelectObjects(0, nullptr, 0), S_OK);
    EXPECT_EQ(loaded.log->Take(), L"");
}

TEST(ObjectLoader, ValuesGoToTheSourceOrToTheListeners)
{
    auto source = NewSource<CTestSource>();
    Loaded loaded = Load(static_cast<ILoaderTestSource*>(source.Get()));
    // Throws away the words of the load, so that the checks below see only the effects of changing
    // values.
    loaded.log->Take();

    // A property of the type information writes through the source.
    ComPtr<IQdProperty> ratio = PropertyNamed(loaded.cache.Get(), L"Ratio");
    VARIANT quarter;
    V_VT(&quarter) = VT_R8;
    V_R8(&quarter) = 0.25;
    EXPECT_EQ(ratio->put_Value(quarter), S_OK);
    EXPECT_EQ(source->ratio, 0.25);
    // One event, which comes from the property, because the source's setter reports nothing
    // itself.
    EXPECT_EQ(loaded.log->Take(), L"changed:Ratio");
    // A read-only one changes nothing and tells nobody.
    ComPtr<IQdProperty> count = PropertyNamed(loaded.cache.Get(), L"Count");
    // The write is ignored but still answers S_OK.
    EXPECT_EQ(count->put_Value(quarter), S_OK);
    EXPECT_EQ(loaded.log->Take(), L"");
    // The source reports a change of its own: the property reads it again.
    source->ratio = 0.75;
    // 13 is the member ID of Ratio. The cache finds the property by this ID and its source object
    // and has it read the value again.
    source->Changed(13);
    EXPECT_EQ(loaded.log->Take(), L"changed:Ratio");
    CVariant value;
    ratio->get_Value(value.put());
    EXPECT_EQ(V_R8(&value.Get()), 0.75);

    // A property made by hand has its value stored by the listeners.
    CBstr name = Bstr(L"Made"), type = Bstr(L"Number");
    ComPtr<IQdProperty> made;
    // Uses an ID that no member of the source has, and passes Count as the property to insert
    // before.
    ASSERT_EQ(loaded.cache->CreateProperty(name.Get(), type.Get(), 77, -1, nullptr, count.Get(), made.put()), S_OK);
    // Making a property is not reported to the listeners.
    EXPECT_EQ(loaded.log->Take(), L"");
    ComPtr<IQdProperty> second;
    loaded.cache->GetProperty(1, second.put());
    EXPECT_EQ(second.Get(), made.Get()) << "inserted before Count";
    VARIANT seven;
    V_VT(&seven) = VT_I4;
    V_I4(&seven) = 7;
    EXPECT_EQ(made->put_Value(seven), S_OK);
    // The value is handed to the listener, read back from it and only then announced as changed.
    EXPECT_EQ(loaded.log->Take(), L"set:Made get:Made changed:Made");
    made->get_Value(value.put());
    EXPECT_EQ(V_I4(&value.Get()), 7);

    // Removing nothing is a missing argument; the cache keeps what it has.
    LONG properties = 0, categories = 0;
    // Counted before the refused calls, so that the comparison below shows nothing was removed.
    loaded.cache->GetPropertyCount(&properties);
    loaded.cache->GetCategoryCount(&categories);
    EXPECT_EQ(loaded.cache->RemoveProperty(nullptr), E_POINTER);
    EXPECT_EQ(loaded.cache->RemoveCategory(nullptr), E_POINTER);
    LONG propertiesAfter = 0, categoriesAfter = 0;
    loaded.cache->GetPropertyCount(&propertiesAfter);
    loaded.cache->GetCategoryCount(&categoriesAfter);
    EXPECT_EQ(propertiesAfter, properties);
    EXPECT_EQ(categoriesAfter, categories);
}

} // namespace
} // namespace kinovane::testing
