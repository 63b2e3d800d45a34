/*
 * Builds a small tool on CToolFrame and questions it through its COM interfaces, as a property
 * browser would, then exercises the functions that create tools from a table of classes. A Tables
 * constant decides what the tool answers, so the same class serves as a tool with value lists and
 * as one without. Tests get a tool from Make, ask Part for the interface under test and compare
 * results, out parameters and ownership. The table tests share the pointer made, which the
 * ToolTable fixture must set before a creator runs, because the creators are plain functions that
 * log their calls through it.
 */
#include <gtest/gtest.h>

#include "OleValues.h"
#include "TestBstr.h"
#include "ToolFrame.h"
#include "ToolHelpers.h"
#include "com/ComPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// What a test tool tells the property browser.
struct Tables {
    const wchar_t* name;
    std::span<const ToolCategory> categories;
    std::span<const ToolDataType> types;
    // When false, the tool answers no IPerPropertyBrowsing at all; this differs from offering it
    // and having no list for one property.
    bool choices;
};

constexpr PROPCAT kMirroring = 31022;
constexpr PROPCAT kUserPoint = 32000;
constexpr DISPID kPoint[] = {4, 5, 6};
// The second entry lists no ids but is the default: 4, 5 and 6 fall into kUserPoint, and another
// id such as 2 or 5000 lands in kMirroring.
constexpr ToolCategory kMirrorMap[] = {{kUserPoint, 102, false, kPoint}, {kMirroring, 101, true, {}}};
// No entry is the default here, so an id outside kPoint has no category and the caller's variable
// keeps its value.
constexpr ToolCategory kNoDefaultMap[] = {{kUserPoint, 102, false, kPoint}};
// The property direction has no entry, so asking for its type gives an empty text.
constexpr ToolDataType kMirrorTypes[] = {{L"Origin", kDropDownType}, {L"Mirror", kInvokeType}};

// Tables need static storage: the tools refer to them, and Create takes them as template
// arguments.
constexpr Tables kMirror{L"Mirror", kMirrorMap, kMirrorTypes, true};
constexpr Tables kPlain{L"Plain", kNoDefaultMap, {}, false};

// A tool over the Mirror interface whose Origin (DISPID 1, a short) offers
// three named values; direction (2) has none.
class CTestTool final : public CToolFrame<CVisualPluginBase, IQdMirror> {
public:
    explicit CTestTool(const Tables& tables) noexcept : tables_(tables) {}

    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyTextOut(tables_.name, pVal); }

    STDMETHODIMP get_Origin(SHORT* pVal) noexcept override { return ValueOut(origin_, pVal); }
    STDMETHODIMP put_Origin(SHORT newVal) noexcept override { return Write(origin_, newVal); }
    STDMETHODIMP get_direction(SHORT* pVal) noexcept override { return ValueOut(direction_, pVal); }
    STDMETHODIMP put_direction(SHORT newVal) noexcept override { return Write(direction_, newVal); }
    STDMETHODIMP get_MirrorAll(VARIANT_BOOL* pVal) noexcept override { return ValueOut(all_, pVal); }
    STDMETHODIMP put_MirrorAll(VARIANT_BOOL newVal) noexcept override { return Write(all_, newVal); }
    STDMETHODIMP get_x(float* pVal) noexcept override { return ValueOut(point_[0], pVal); }
    STDMETHODIMP put_x(float newVal) noexcept override { return Write(point_[0], newVal); }
    STDMETHODIMP get_y(float* pVal) noexcept override { return ValueOut(point_[1], pVal); }
    STDMETHODIMP put_y(float newVal) noexcept override { return Write(point_[1], newVal); }
    STDMETHODIMP get_z(float* pVal) noexcept override { return ValueOut(point_[2], pVal); }
    STDMETHODIMP put_z(float newVal) noexcept override { return Write(point_[2], newVal); }
    STDMETHODIMP get_Mirror(VARIANT_BOOL* pVal) noexcept override
    {
        return ValueOut(VARIANT_BOOL(VARIANT_FALSE), pVal);
    }
    // Mirror holds no state: it reads as false and cannot be written.
    STDMETHODIMP put_Mirror(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }

protected:
    std::span<const ToolCategory> Categories() const noexcept override { return tables_.categories; }
    std::span<const ToolDataType> DataTypes() const noexcept override { return tables_.types; }
    // Returning false means that the property has no list, which the browsing calls turn into
    // E_INVALIDARG.
    bool EnumList(DISPID id, std::vector<ToolChoice>& list) override
    {
        if (id != 1)
            return false;
        // The values carry VT_I2, the type of Origin itself, so a value picked from the list can
        // go straight to put_Origin.
        list = {{L"Origin", 0, VT_I2}, {L"Selection", 1, VT_I2}, {L"User Point", 2, VT_I2}};
        return true;
    }
    bool OffersChoices() const noexcept override { return tables_.choices; }

private:
    // Stores without a range check; the browsing test needs this to give Origin the value -1,
    // which no choice names.
    template <class T>
    static HRESULT Write(T& member, T value) noexcept
    {
        member = value;
        return S_OK;
    }

    // A reference, not a copy: the tables must outlive the tool.
    const Tables& tables_;
    SHORT origin_ = 0;
    SHORT direction_ = 0;
    VARIANT_BOOL all_ = VARIANT_FALSE;
    float point_[3] = {};
};

// Null when the object does not answer the interface, so callers can test for a refusal. The
// object itself must not be null. The result holds its own reference and keeps the tool alive
// after a temporary from Make is gone.
template <class Interface>
ComPtr<Interface> Part(IUnknown* object)
{
    ComPtr<Interface> part;
    if (FAILED(object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(part.put()))))
        part = nullptr;
    return part;
}

ComPtr<IVisualPlugin> Make(const Tables& tables)
{
    ComPtr<IVisualPlugin> tool;
    // Attach takes over the reference the new object starts with; adding another would leak the
    // tool.
    tool.Attach(new CTestTool(tables));
    return tool;
}

std::wstring Shown(const CBstr& text)
{
    // A copy as wstring makes the expectations compare characters rather than pointers.
    return std::wstring(TextOf(text.Get()));
}

TEST(ToolFrame, EachPropertyFallsIntoItsCategoryWithTheCategorysName)
{
    struct Case {
        const Tables* tables;
        DISPID id;
        PROPCAT category; // 0: left as it was
        const wchar_t* name;
    };
    // Id 5 is in kPoint and maps directly. Ids 2 and 5000 are in no list, so they take the default
    // of kMirrorMap, while id 2 finds nothing in kNoDefaultMap.
    const Case cases[] = {
        {&kMirror, 5, kUserPoint, L"User Point"},
        {&kMirror, 2, kMirroring, L"Mirroring"},
        {&kMirror, 5000, kMirroring, L"Mirroring"},
        {&kPlain, 6, kUserPoint, L"User Point"},
        {&kPlain, 2, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " of " << (c.tables == &kMirror ? "Mirror" : "Plain"));
        const ComPtr<ICategorizeProperties> categories = Part<ICategorizeProperties>(Make(*c.tables).Get());
        ASSERT_TRUE(categories);
        // Starts at 0 so that the last case can tell an untouched variable from a written one: the
        // call succeeds there without storing a category.
        PROPCAT category = 0;
        ASSERT_EQ(categories->MapPropertyToCategory(c.id, &category), S_OK);
        EXPECT_EQ(category, c.category);
        CBstr name;
        // Asks with the expected category, not the mapped one, so a wrong mapping does not also
        // spoil the name check. Category 0 of the plain tool succeeds with a null name.
        ASSERT_EQ(categories->GetCategoryName(c.category, 0x409, name.put()), S_OK);
        // A wstring cannot be compared with a null pointer, so the case without a name looks at
        // the BSTR itself.
        if (c.name)
            EXPECT_EQ(Shown(name), c.name);
        else
            EXPECT_EQ(name.Get(), nullptr) << "no category, no name";
    }
    const ComPtr<ICategorizeProperties> mirror = Part<ICategorizeProperties>(Make(kMirror).Get());
    CBstr name;
    ASSERT_EQ(mirror->GetCategoryName(12345, 0, name.put()), S_OK);
    EXPECT_EQ(Shown(name), L"Mirroring") << "an unknown category has the default's name";
    // Both methods accept a null out pointer and still answer S_OK, unlike GetDataType, which
    // answers E_POINTER.
    EXPECT_EQ(mirror->MapPropertyToCategory(5, nullptr), S_OK);
    EXPECT_EQ(mirror->GetCategoryName(kUserPoint, 0, nullptr), S_OK);
}

TEST(ToolFrame, GetDataTypeIsServedThroughTheTypeLibraryAndNamesTheEditorInAnyCase)
{
    struct Case {
        const wchar_t* property;
        const wchar_t* type; // null: none
    };
    const Case cases[] = {
        {L"Origin", L"DropDownEnums"}, {L"mirror", L"Invoke"}, {L"ORIGIN", L"DropDownEnums"},
        {L"direction", nullptr},       {L"", nullptr},
    };
    const ComPtr<IDispatch> dispatch = Part<IDispatch>(Make(kMirror).Get());
    ASSERT_TRUE(dispatch);
    Bstr method(L"GetDataType");
    // GetIDsOfNames takes names as non-const pointers, hence the BSTR instead of a literal.
    LPOLESTR names[] = {method.b};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 5000);
    for (const Case& c : cases) {
        // Narrows character by character for the failure messages, which works because the names
        // are plain ASCII.
        const std::string shown(c.property, c.property + wcslen(c.property));
        CVariant argument;
        V_VT(argument.put()) = VT_BSTR;
        V_BSTR(&argument.Get()) = SysAllocString(c.property);
        // One positional argument and no named ones. The method's second parameter, the out
        // pointer, is not passed here: Invoke delivers it in result.
        DISPPARAMS params{&argument.Get(), nullptr, 1, 0};
        CVariant result;
        ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.put(), nullptr, nullptr), S_OK)
            << shown;
        // A property without a type still yields a BSTR with no characters, not an empty variant.
        ASSERT_EQ(V_VT(&result.Get()), VT_BSTR) << shown;
        EXPECT_EQ(std::wstring(TextOf(V_BSTR(&result.Get()))), c.type ? c.type : L"") << shown;
    }
    const ComPtr<IQdMirror> mirror = Part<IQdMirror>(dispatch.Get());
    BSTR type = SysAllocString(L"before");
    // The call overwrites the out pointer without freeing what it held, so a second pointer is
    // needed to free the old string.
    BSTR before = type;
    EXPECT_EQ(mirror->GetDataType(nullptr, &type), S_OK);
    EXPECT_EQ(type, nullptr) << "no property, no type";
    SysFreeString(before);
    EXPECT_EQ(mirror->GetDataType(nullptr, nullptr), E_POINTER);
}

TEST(ToolFrame, AListedPropertyOffersItsNamedValuesAndShowsTheCurrentOne)
{
    const ComPtr<IVisualPlugin> tool = Make(kMirror);
    const ComPtr<IPerPropertyBrowsing> browsing = Part<IPerPropertyBrowsing>(tool.Get());
    ASSERT_TRUE(browsing);
    CALPOLESTR strings{};
    CADWORD cookies{};
    ASSERT_EQ(browsing->GetPredefinedStrings(1, &strings, &cookies), S_OK);
    std::vector<std::wstring> texts;
    // The caller owns each string as well as the array, so a string is copied, then freed, and the
    // array goes last.
    for (ULONG i = 0; i < strings.cElems; ++i) {
        texts.emplace_back(strings.pElems[i]);
        CoTaskMemFree(strings.pElems[i]);
    }
    CoTaskMemFree(strings.pElems);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Origin", L"Selection", L"User Point"}));
    ASSERT_EQ(cookies.cElems, 3u);
    // The cookie must be read before its array is freed. It belongs to the third choice, User
    // Point, whose value is 2.
    const DWORD last = cookies.pElems[2];
    CoTaskMemFree(cookies.pElems);

    CVariant value;
    ASSERT_EQ(browsing->GetPredefinedValue(1, last, value.put()), S_OK);
    EXPECT_EQ(V_VT(&value.Get()), VT_I2);
    EXPECT_EQ(V_I2(&value.Get()), 2);

    // The shown text follows the property; a value without a name shows none.
    const ComPtr<IQdMirror> mirror = Part<IQdMirror>(tool.Get());
    ASSERT_EQ(mirror->put_Origin(V_I2(&value.Get())), S_OK);
    CBstr text;
    ASSERT_EQ(browsing->GetDisplayString(1, text.put()), S_OK);
    EXPECT_EQ(Shown(text), L"User Point");
    // Origin stays at -1 from here on, so the refusals below run with a value that has no name.
    ASSERT_EQ(mirror->put_Origin(-1), S_OK);
    EXPECT_EQ(browsing->GetDisplayString(1, text.put()), E_INVALIDARG) << "-1 has no name";

    struct Refusal {
        const char* what;
        HRESULT result;
        HRESULT expected;
    };
    CBstr none;
    // Starts as a real id so that the check for CLSID_NULL at the end proves that
    // MapPropertyToPage wrote to it.
    CLSID page = __uuidof(IQdMirror);
    // The calls run while this array is being initialised, in the order written; the loop only
    // compares. The list has cookies 0 to 2, so 3 is the first one past it.
    const Refusal refusals[] = {
        {"a property without a list shows no name", browsing->GetDisplayString(2, none.put()), E_INVALIDARG},
        {"a property the tool lacks cannot be read", browsing->GetDisplayString(4242, none.put()), E_FAIL},
        {"a property without a list has no strings", browsing->GetPredefinedStrings(2, &strings, &cookies),
         E_INVALIDARG},
        {"a cookie past the list", browsing->GetPredefinedValue(1, 3, value.put()), E_INVALIDARG},
        {"a property without a list has no values", browsing->GetPredefinedValue(2, 0, value.put()), E_INVALIDARG},
        {"no place for the text", browsing->GetDisplayString(1, nullptr), E_POINTER},
        {"no place for the strings", browsing->GetPredefinedStrings(1, nullptr, &cookies), E_POINTER},
        {"no place for the value", browsing->GetPredefinedValue(1, 0, nullptr), E_POINTER},
        {"no property has a page", browsing->MapPropertyToPage(1, &page), E_INVALIDARG},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(r.result, r.expected) << r.what;
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_EQ(V_VT(&value.Get()), VT_EMPTY) << "a refused value is cleared";
    EXPECT_TRUE(IsEqualCLSID(page, CLSID_NULL));
}

TEST(ToolFrame, ATextListNamesTheCurrentTextAndHandsItOut)
{
    // Both text entries carry the number 0, so only their text tells them apart.
    const std::vector<ToolChoice> list = {{L"Front", 0, VT_BSTR}, {L"Back", 0, VT_BSTR}, {L"Seven", 7, VT_I4}};
    struct Case {
        VARTYPE type;
        const wchar_t* text;
        LONG number;
        const wchar_t* shown; // null: no entry
    };
    // Side is not found although its number is 0 like that of the text entries. A 7 held as VT_I2
    // or VT_UI4 still finds the VT_I4 entry, so integers match by value across types. The number 0
    // finds nothing, because the zeros in the list belong to texts.
    const Case cases[] = {
        {VT_BSTR, L"Back", 0, L"Back"}, {VT_BSTR, L"Side", 0, nullptr}, {VT_I2, nullptr, 7, L"Seven"},
        {VT_UI4, nullptr, 7, L"Seven"}, {VT_I4, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        CVariant current;
        V_VT(current.put()) = c.type;
        if (c.type == VT_BSTR)
            V_BSTR(&current.Get()) = SysAllocString(c.text);
        else if (c.type == VT_I2)
            V_I2(&current.Get()) = SHORT(c.number);
        else
            V_I4(&current.Get()) = c.number;
        const ToolChoice* found = toolframe::FindCurrentChoice(list, current.Get());
        if (c.shown) {
            ASSERT_NE(found, nullptr) << c.number;
            EXPECT_EQ(found->text, c.shown);
        } else {
            EXPECT_EQ(found, nullptr) << c.number;
        }
    }
    CVariant value;
    // Index 1 is Back, and the value handed out is its text, not its number 0.
    ASSERT_EQ(toolframe::PredefinedValue(list, 1, value.put()), S_OK);
    ASSERT_EQ(V_VT(&value.Get()), VT_BSTR);
    EXPECT_EQ(std::wstring(TextOf(V_BSTR(&value.Get()))), L"Back");
}

TEST(ToolFrame, AToolWithoutListsAnswersNoBrowsingButTheRestWithOneIdentity)
{
    const ComPtr<IVisualPlugin> tool = Make(kPlain);
    EXPECT_FALSE(Part<IPerPropertyBrowsing>(tool.Get()));
    EXPECT_TRUE(Part<IPerPropertyBrowsing>(Make(kMirror).Get()));
    // COM requires that asking any interface of an object for IUnknown gives the same pointer,
    // which is how clients tell whether two interfaces are one object.
    const ComPtr<IUnknown> identity = Part<IUnknown>(tool.Get());
    // These raw pointers hold no reference; tool keeps the object alive through the loop.
    for (IUnknown* part : {static_cast<IUnknown*>(Part<IDispatch>(tool.Get()).Get()),
                           static_cast<IUnknown*>(Part<IQdMirror>(tool.Get()).Get()),
                           static_cast<IUnknown*>(Part<ICategorizeProperties>(tool.Get()).Get())}) {
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(Part<IUnknown>(part).Get(), identity.Get());
    }
}

// ---- the table of a library's tool classes ----

std::vector<std::wstring>* made = nullptr;

// Taking the tables as a template argument gives each its own plain function, which a ToolClass
// can point to. The fixture must have set made.
template <const Tables& tables>
HRESULT Create(IVisualPlugin** tool) noexcept
{
    // Logged before the tool is made, so the list shows attempts in order.
    made->push_back(tables.name);
    return MakeTool<CTestTool, tables>(tool);
}

HRESULT Refuse(IVisualPlugin** tool) noexcept
{
    made->push_back(L"refused");
    *tool = nullptr;
    return E_OUTOFMEMORY;
}

// The first class has no identifier: filling an array makes it, but a lookup by name passes over
// it, even when the name asked for is null.
constexpr ToolClass kTwo[] = {{nullptr, &Create<kMirror>}, {"{Plain-Tool}", &Create<kPlain>}};
// The third creator must not run, as the failure before it ends the fill.
constexpr ToolClass kSecondFails[] = {{"first", &Create<kMirror>}, {"second", &Refuse}, {"third", &Create<kPlain>}};
// The identifiers differ only in case, so a lookup matches both and has to take the first, Plain.
constexpr ToolClass kTwiceNamed[] = {{"same", &Create<kPlain>}, {"SAME", &Create<kMirror>}};

std::wstring NameOf(IVisualPlugin* tool)
{
    CBstr name;
    // EXPECT rather than ASSERT, which can only be used in functions that return void.
    EXPECT_EQ(tool->get_Name(name.put()), S_OK);
    return std::wstring(TextOf(name.Get()));
}

class ToolTable : public ::testing::Test {
protected:
    void SetUp() override { made = &made_; }
    // The vector dies with the fixture, so the shared pointer must not keep its address.
    void TearDown() override { made = nullptr; }
    std::vector<std::wstring> made_;
};

TEST_F(ToolTable, CountsWithoutAnArrayThenFillsItInOrder)
{
    // A value the table cannot produce, to show that counting overwrites it.
    ULONG count = 99;
    EXPECT_EQ(CreateToolsFrom(kTwo, nullptr, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(made_.empty()) << "counting makes no tool";

    IVisualPlugin* tools[2] = {};
    count = 0;
    ASSERT_EQ(CreateToolsFrom(kTwo, tools, &count), 0);
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(tools[0] && tools[1]);
    EXPECT_EQ(NameOf(tools[0]), L"Mirror");
    EXPECT_EQ(NameOf(tools[1]), L"Plain");
    ComPtr<IVisualPlugin> owned[2];
    // The array holds raw pointers whose references belong to the caller; Attach takes them over
    // so that they are released.
    owned[0].Attach(tools[0]);
    owned[1].Attach(tools[1]);
}

TEST_F(ToolTable, AFailedCreationEndsTheFillLeavingTheToolsBeforeItToTheCaller)
{
    // A non-null address that is only compared, never used as an object; finding it again proves
    // that the element was not written.
    IVisualPlugin* marker = reinterpret_cast<IVisualPlugin*>(uintptr_t(1));
    IVisualPlugin* tools[3] = {nullptr, nullptr, marker};
    ULONG count = 0;
    EXPECT_EQ(CreateToolsFrom(kSecondFails, tools, &count), 1);
    // The count is the size of the table, not the number of tools made, even when the fill fails.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(made_, (std::vector<std::wstring>{L"Mirror", L"refused"}));
    ComPtr<IVisualPlugin> first;
    // The tool made before the failure is still the caller's to release.
    first.Attach(tools[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(tools[1], nullptr);
    EXPECT_EQ(tools[2], marker) << "the elements after the failure are not written";
}

TEST_F(ToolTable, MakesByIdentifierInAnyCaseTheFirstClassThatMatches)
{
    struct Case {
        std::span<const ToolClass> table;
        const char* identifier;
        HRESULT result;
        const wchar_t* name; // null: none made
    };
    // Case is ignored, but a trailing space is not, and empty or null identifiers match nothing.
    // For second the class is found and its creator's own error comes back instead of E_FAIL.
    const Case cases[] = {
        {kTwo, "{plain-TOOL}", S_OK, L"Plain"},   {kTwiceNamed, "Same", S_OK, L"Plain"},
        {kTwo, "{Plain-Tool} ", E_FAIL, nullptr}, {kTwo, "", E_FAIL, nullptr},
        {kTwo, nullptr, E_FAIL, nullptr},         {kSecondFails, "second", E_OUTOFMEMORY, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier ? c.identifier : "(null)");
        IVisualPlugin* marker = reinterpret_cast<IVisualPlugin*>(uintptr_t(1));
        // Starts as the marker so that a null afterwards shows the function cleared it on failure.
        IVisualPlugin* out = marker;
        EXPECT_EQ(CreateToolByNameFrom(c.table, c.identifier, &out), c.result);
        if (c.name) {
            ASSERT_NE(out, nullptr);
            ASSERT_NE(out, marker);
            ComPtr<IVisualPlugin> tool;
            tool.Attach(out);
            EXPECT_EQ(NameOf(tool.Get()), c.name);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(CreateToolByNameFrom(kTwo, "{Plain-Tool}", nullptr), E_POINTER);
}

} // namespace
} // namespace kinovane::testing
