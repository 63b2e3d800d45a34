// The collections of tools and of tool groups: made only through the
// library's classes, accepting only their own item kind, silent (no
// connection points), and persisted as class IDs read back through the
// library's class table.
#include "ControlHostSupport.h"

#include <gtest/gtest.h>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// An [in] string stays the caller's under COM rules, so it is freed here once the name is set.
ComPtr<IQdToolInfo> NewTool(const wchar_t* name)
{
    ComPtr<IQdToolInfo> tool = Make<IQdToolInfo>(CLSID_QdToolInfo);
    BSTR text = SysAllocString(name);
    EXPECT_EQ(tool->put_Name(text), S_OK);
    SysFreeString(text);
    return tool;
}

// Appends the 16 bytes as they lie in memory, the same form in which the expected and the damaged
// streams below need a class ID.
void PutClsid(std::vector<BYTE>& bytes, const CLSID& clsid)
{
    const BYTE* raw = reinterpret_cast<const BYTE*>(&clsid);
    bytes.insert(bytes.end(), raw, raw + sizeof clsid);
}

} // namespace

TEST(ToolCollections, AnswerTheirInterfacesButNoConnectionPoints)
{
    struct Case {
        const char* name;
        CLSID clsid;
        IID collection;
    } cases[] = {{"tools", CLSID_QdToolInfoCollection, IID_IQdToolInfoCollection},
                 {"groups", CLSID_QdToolGroupCollection, IID_IQdToolGroupCollection}};
    for (const Case& c : cases) {
        ComPtr<IUnknown> made = Make<IUnknown>(c.clsid);
        ASSERT_TRUE(made) << c.name;
        // IPersist is asked for by itself because a COM object must answer for a base interface
        // explicitly; answering IPersistStreamInit does not imply it.
        for (const IID& iid : {c.collection, IID_IDispatch, IID_IPersistStreamInit, IID_IPersist}) {
            ComPtr<IUnknown> answer;
            EXPECT_EQ(made->QueryInterface(iid, answer.put_void()), S_OK) << c.name;
        }
        ComPtr<IUnknown> container;
        // A refusal at QueryInterface is what silent means here. CToolGroup itself differs: it
        // answers this interface and then refuses each connection point.
        EXPECT_EQ(made->QueryInterface(IID_IConnectionPointContainer, container.put_void()), E_NOINTERFACE) << c.name;
        ComPtr<IPersistStreamInit> persist;
        ASSERT_EQ(made.As(&persist), S_OK);
        CLSID clsid{};
        EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid) << c.name;
    }
}

TEST(ToolCollections, AcceptOnlyTheirOwnKindOfItem)
{
    auto tools = Make<IQdToolInfoCollection>(CLSID_QdToolInfoCollection);
    auto groups = Make<IQdToolGroupCollection>(CLSID_QdToolGroupCollection);
    ComPtr<IQdToolGroup> group = Make<IQdToolGroup>(CLSID_QdToolGroup);
    ComPtr<IQdToolInfo> tool = NewTool(L"Brush");
    // A real library object with IDispatch but of neither item kind, so its refusal shows that
    // being an automation object is not enough.
    ComPtr<IDispatch> word = Make<IDispatch>(CLSID_QdColoredText);

    // The item pointers are borrowed; the ComPtrs above keep the objects alive while the cases
    // run.
    struct Case {
        const char* name;
        IDispatch* item;
        HRESULT toTools;
        HRESULT toGroups;
    } cases[] = {
        {"tool", tool.Get(), S_OK, E_FAIL},
        {"group", group.Get(), E_FAIL, S_OK},
        {"editor item", word.Get(), E_FAIL, E_FAIL},
        {"null", nullptr, E_FAIL, E_FAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools->Add(c.item), c.toTools) << c.name;
        EXPECT_EQ(groups->Add(c.item), c.toGroups) << c.name;
    }
    // Each collection was offered four items and accepted one, so a count of 1 also shows that a
    // refused Add leaves nothing behind.
    LONG count = 0;
    EXPECT_EQ(tools->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(groups->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
}

TEST(ToolCollections, InsertFindAndRemoveByNameAndObject)
{
    auto tools = Make<IQdToolInfoCollection>(CLSID_QdToolInfoCollection);
    ComPtr<IQdToolInfo> a = NewTool(L"A"), b = NewTool(L"B"), c = NewTool(L"C");
    ASSERT_EQ(tools->Add(a.Get()), S_OK);
    ASSERT_EQ(tools->Insert(0, b.Get()), S_OK); // before A
    ASSERT_EQ(tools->Insert(2, c.Get()), S_OK); // index == count appends
    // Joins the names in index order, so one comparison checks order, count and content together.
    auto names = [&] {
        std::wstring joined;
        LONG count = 0;
        tools->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdToolInfo> item;
            tools->Item(i, item.put());
            joined += NameOf(item.Get());
        }
        return joined;
    };
    // A alone, then B put before it gives BA, and C inserted at index 2, equal to the count, gives
    // BAC.
    EXPECT_EQ(names(), L"BAC");

    // Owns its string and serves twice, as the value to find and as the argument Remove ignores,
    // so it is cleared only at the end.
    VARIANT name;
    V_VT(&name) = VT_BSTR;
    V_BSTR(&name) = SysAllocString(L"C");
    BSTR property = SysAllocString(L"Name");
    LONG at = 0;
    EXPECT_EQ(tools->FindByValue(property, &name, &at), S_OK);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(tools->Find(a.Get(), &at), S_OK);
    EXPECT_EQ(at, 1);

    // A string names no index: nothing goes.
    EXPECT_EQ(tools->Remove(name), S_OK);
    EXPECT_EQ(names(), L"BAC");
    // Borrows the pointer held by a without adding a reference, so it must not be cleared:
    // VariantClear would release a reference this variant never took.
    VARIANT object;
    V_VT(&object) = VT_DISPATCH;
    V_DISPATCH(&object) = a.Get();
    EXPECT_EQ(tools->Remove(object), S_OK);
    EXPECT_EQ(names(), L"BC");
    // A 16-bit index is accepted as well. With A gone the list is BC, so index 0 takes B and
    // leaves C.
    VARIANT index;
    V_VT(&index) = VT_I2;
    V_I2(&index) = 0;
    EXPECT_EQ(tools->Remove(index), S_OK);
    EXPECT_EQ(names(), L"C");
    EXPECT_EQ(tools->RemoveAll(), S_OK);
    EXPECT_EQ(names(), L"");
    VariantClear(&name);
    SysFreeString(property);
}

TEST(ToolCollections, SaveAndLoadThroughTheLibraryClasses)
{
    auto groups = Make<IQdToolGroupCollection>(CLSID_QdToolGroupCollection);
    // The temporary pointer lets go of its group at the end of each statement, so the groups live
    // on only through the references the collection holds.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(groups->Add(Make<IQdToolGroup>(CLSID_QdToolGroup).Get()), S_OK);
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(groups.As(&persist), S_OK);
    ComPtr<IStream> stream = StreamOf({});
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);

    // The item count follows the first value, and each item is its class ID followed by what the
    // group saves for itself, a single DWORD. Three groups make 8 + 3 * (16 + 4) = 68 bytes.
    std::vector<BYTE> expected;
    Put32(expected, 100);
    Put32(expected, 3);
    for (int i = 0; i < 3; ++i) {
        PutClsid(expected, CLSID_QdToolGroup);
        Put32(expected, 768);
    }
    const std::vector<BYTE> saved = BytesOf(stream.Get());
    EXPECT_EQ(saved, expected);

    // Loads into a second collection, so the count of 3 can come only from the stream.
    auto copy = Make<IQdToolGroupCollection>(CLSID_QdToolGroupCollection);
    ComPtr<IPersistStreamInit> copyPersist;
    ASSERT_EQ(copy.As(&copyPersist), S_OK);
    ASSERT_EQ(copyPersist->Load(StreamOf(saved).Get()), S_OK);
    LONG count = 0;
    EXPECT_EQ(copy->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);

    // Streams naming a class the collection cannot hold, or none of the
    // library's, in the second item.
    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* name;
        CLSID clsid;
        HRESULT result;
    } cases[] = {
        {"tool in a group collection", CLSID_QdToolInfo, E_NOINTERFACE},
        {"class outside the library", unknown, CLASS_E_CLASSNOTAVAILABLE},
    };
    // The first item in each stream is a valid group, so loading fails only after one item could
    // be read. The count must still be 3, neither 1 from the partial stream nor 4 from adding to
    // the old contents.
    for (const Case& c : cases) {
        std::vector<BYTE> bytes;
        Put32(bytes, 100);
        Put32(bytes, 2);
        PutClsid(bytes, CLSID_QdToolGroup);
        Put32(bytes, 768);
        PutClsid(bytes, c.clsid);
        Put32(bytes, 768);
        EXPECT_EQ(copyPersist->Load(StreamOf(bytes).Get()), c.result) << c.name;
        EXPECT_EQ(copy->get_Count(&count), S_OK);
        EXPECT_EQ(count, 3) << c.name; // a refused stream keeps the loaded groups
    }
}

TEST(ToolCollections, CountAndItemThroughAutomation)
{
    auto tools = Make<IQdToolInfoCollection>(CLSID_QdToolInfoCollection);
    ASSERT_EQ(tools->Add(NewTool(L"Pen").Get()), S_OK);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(tools.As(&dispatch), S_OK);
    DISPPARAMS none = {};
    VARIANT result;
    VariantInit(&result);
    // Calls by dispatch ID as a scripting host does, so the numbers 5 for the count and 3 for the
    // item are part of what is tested and must not change.
    ASSERT_EQ(
        dispatch->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(V_VT(&result), VT_I4);
    EXPECT_EQ(V_I4(&result), 1);

    VARIANT index;
    V_VT(&index) = VT_I4;
    V_I4(&index) = 0;
    // One positional argument and no named ones. The result can be initialised again without
    // clearing because the integer from the first call owns nothing.
    DISPPARAMS one = {&index, nullptr, 1, 0};
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, &result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(V_VT(&result), VT_DISPATCH);
    EXPECT_EQ(NameOf(V_DISPATCH(&result)), L"Pen");
    // Releases the reference to the tool that the result carries.
    VariantClear(&result);
}
