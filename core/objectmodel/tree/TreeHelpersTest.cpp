// The shared helpers: bone names and IDs over a skeleton, key-binding texts,
// preferences of the user-interface tree and tree-view check states.
#include "SchemaTestHelpers.h"

#include "classes/RootKinds.h"
#include "TestHost.h"
#include "tree/TreeHelpers.h"

#include <map>

namespace kinovane::testing {
namespace {

// A skeleton of bones (objects of a tree) under chosen IDs.
class CFakeSkeleton final : public IBoneTable {
public:
    // Follows the contract of IBoneTable: the result is null on a miss, and QueryInterface
    // supplies the reference that the caller releases.
    HRESULT GetBoneByID(ULONG id, IUnknown** bone) noexcept override
    {
        *bone = nullptr;
        auto found = bones.find(id);
        if (found == bones.end())
            return E_FAIL;
        return found->second->QueryInterface(IID_PPV_ARGS(bone));
    }
    // Public so that tests can fill it directly; one object may stand under several IDs.
    std::map<ULONG, ComPtr<IUserObject>> bones;
};

// Each test gets a fresh fixture, and with it an empty skeleton.
class TreeHelpers : public TreeTest {
protected:
    // A bone named `name` under `id`.
    ComPtr<IUserObject> AddBone(ULONG id, const wchar_t* name)
    {
        ComPtr<IUserObject> bone;
        EXPECT_EQ(top_->CreateChildByID(name, kClassInstance, nullptr, bone.put()), S_OK);
        // Replaces whatever bone had this ID. The map keeps its own reference beside the one
        // returned.
        skeleton_.bones[id] = bone;
        return bone;
    }

    CFakeSkeleton skeleton_;
};

// IDs 1, 2 and 4 are taken, so the first free ID is a gap below a used one and not simply the
// count or the highest ID plus one.
TEST_F(TreeHelpers, BoneIDs)
{
    ComPtr<IUserObject> two = AddBone(2, L"Two");
    AddBone(1, L"One");
    AddBone(4, L"Four");
    // A sibling of the bones in the tree, but under no ID in the skeleton yet.
    ComPtr<IUserObject> stranger;
    ASSERT_EQ(top_->CreateChildByID(L"Stranger", kClassInstance, nullptr, stranger.put()), S_OK);
    EXPECT_EQ(FirstFreeID(&skeleton_), 3);
    EXPECT_EQ(FirstFreeID(nullptr), 0);

    struct Case {
        IUserObject* object;
        BYTE wanted;
        BYTE id;
    };
    const Case cases[] = {
        {two.Get(), 2, 2},      // its own ID is kept
        {stranger.Get(), 2, 3}, // another bone's ID gives the first free one
        {stranger.Get(), 0, 3}, // 0 asks for the first free one
        {stranger.Get(), 9, 9}, // a free ID is kept
    };
    for (const Case& c : cases) {
        // A value that no case expects, so an output left unwritten fails the check.
        BYTE id = 0xEE;
        EXPECT_EQ(ValidateOrAllocateID(&skeleton_, c.object, c.wanted, &id), S_OK);
        EXPECT_EQ(id, c.id) << int(c.wanted);
    }
    BYTE id = 0xEE;
    EXPECT_EQ(ValidateOrAllocateID(nullptr, stranger.Get(), 2, &id), E_INVALIDARG);
    // The output is zeroed before the skeleton is checked, so the 0xEE is gone even on this error.
    EXPECT_EQ(id, 0);

    // The stranger now stands under all IDs, which leaves `two` without one; asking for a free ID
    // then succeeds with 0.
    for (ULONG i = 1; i <= 255; ++i)
        skeleton_.bones[i] = stranger;
    EXPECT_EQ(FirstFreeID(&skeleton_), 0) << "all 255 taken";
    EXPECT_EQ(ValidateOrAllocateID(&skeleton_, two.Get(), 0, &id), S_OK);
    EXPECT_EQ(id, 0);
}

TEST_F(TreeHelpers, BoneNamesAreUniqueAmongTheOtherBones)
{
    ComPtr<IUserObject> seven = AddBone(7, L"Bone7");
    AddBone(8, L"Bone");
    ComPtr<IUserObject> fresh;
    ASSERT_EQ(top_->CreateChildByID(L"Fresh", kClassInstance, nullptr, fresh.put()), S_OK);
    struct Case {
        IUserObject* object;
        const wchar_t* wanted;
        const wchar_t* name;
    };
    // "Bone7" is taken for the fresh object, and so is its base "Bone" (ID 8), so the lowest free
    // number gives "Bone1". For bone 7 itself only "Bone" counts, and the wanted name stays.
    const Case cases[] = {
        {fresh.Get(), L"Bone7", L"Bone1"},
        {seven.Get(), L"Bone7", L"Bone7"}, // the bone itself does not count
        {fresh.Get(), L"Arm", L"Arm"},
    };
    for (const Case& c : cases) {
        BSTR name = nullptr;
        EXPECT_EQ(MakeUniqueNameByIndex(&skeleton_, c.object, c.wanted, &name), S_OK);
        EXPECT_STREQ(name, c.name) << c.wanted;
        // The caller owns the returned string.
        SysFreeString(name);
    }
    BSTR name = nullptr;
    EXPECT_EQ(MakeUniqueNameByIndex(nullptr, fresh.Get(), L"Bone7", &name), E_INVALIDARG);
    EXPECT_EQ(name, nullptr);
}

TEST_F(TreeHelpers, BindingTexts)
{
    // The three bindings cover a key with two modifiers, a key alone, and modifiers without a key,
    // which must give no text at all.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><Folder name="Keys">
      <Binding name="both" Key="A" Modifiers="Ctrl|Shift"/>
      <Binding name="plain" Key="F1"/>
      <Binding name="unbound" Modifiers="Ctrl"/>
    </Folder></schema>)"),
              S_OK);
    struct Case {
        const wchar_t* binding;
        const char* text;
    };
    const Case cases[] = {
        {L"both", "Ctrl+Shift+A"}, {L"plain", "F1"}, {L"unbound", ""}, // the key "(none)" is -1
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBinding(At(top_.Get(), (std::wstring(L"./Schema/Keys/") + c.binding).c_str()).Get()), c.text)
            << c.binding;
    EXPECT_EQ(FormatBinding(nullptr), "");
}

// A host whose user interface is a given root (or none).
class CPreferenceHost final : public CTestHost {
public:
    // Hands out an added reference, as COM output parameters require; with no root set it fails
    // and leaves null.
    STDMETHODIMP GetUserInterface(IUserObject** ppUI) noexcept override
    {
        *ppUI = userInterface.Get();
        if (!*ppUI)
            return E_FAIL;
        (*ppUI)->AddRef();
        return S_OK;
    }
    // Public so that a test can set the root and later take it away.
    ComPtr<IUserObject> userInterface;
};

TEST(UserInterfaceValues, PreferencesAreReadAndWrittenByPath)
{
    CUserInterfaceRoot* record = nullptr;
    ComPtr<IUserClassRoot> root = StartRootOf(record);
    // The Navigation object sets no values of its own, so the reads below return the defaults of
    // its class.
    ASSERT_EQ(root->MergeSchemaXML(LR"(<schema>
      <ClassFolder name="Classes"><Class name="NavigationPreferences">
        <Property name="ReverseWheel" DataType="datatype:Bool" DefaultValue="True"/>
        <Property name="Steps" DataType="datatype:Long" DefaultValue="-3"/>
      </Class></ClassFolder>
      <PreferenceFolder name="Preferences"><NavigationPreferences name="Navigation"/></PreferenceFolder>
    </schema>)"),
              S_OK);
    ComPtr<CPreferenceHost> host;
    // Attach adopts the pointer without adding a reference.
    host.Attach(new CPreferenceHost());
    ASSERT_EQ(root.As(&host->userInterface), S_OK);
    // Written in lower case although the schema uses capitals, so the path lookup has to ignore
    // case.
    const wchar_t* path = L"./schema/preferences/navigation";

    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        HRESULT result;
        LONG asBool;
        LONG asInt;
    };
    // True is -1 as a number too, and any nonzero number such as -3 converts to true. A missing
    // object gives E_FAIL, whereas a missing property gives E_INVALIDARG from the object itself.
    const Case cases[] = {
        {path, L"ReverseWheel", S_OK, -1, -1},
        {path, L"Steps", S_OK, -1, -3},
        {L"./schema/preferences/missing", L"Steps", E_FAIL, 0, 0},
        {path, L"Missing", E_INVALIDARG, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at 7, so that the failing cases show the output being set to 0.
        LONG value = 7;
        EXPECT_EQ(GetUIValueBool(host.Get(), c.path, c.name, &value), c.result) << c.name;
        EXPECT_EQ(value, c.asBool) << c.name;
        value = 7;
        EXPECT_EQ(GetUIValueInt(host.Get(), c.path, c.name, &value), c.result) << c.name;
        EXPECT_EQ(value, c.asInt) << c.name;
    }
    ULONG unsignedValue = 0;
    EXPECT_EQ(GetUIValueUInt(host.Get(), path, L"Steps", &unsignedValue), S_OK);
    // The bits of -3 read as unsigned: 2^32 - 3.
    EXPECT_EQ(unsignedValue, 0xFFFFFFFDu);

    // A string written to a Bool property: reading back 0 shows that it was stored as false.
    Var off(L"False");
    EXPECT_EQ(SetUIValue(host.Get(), path, L"ReverseWheel", &off), S_OK);
    LONG reverse = 7;
    EXPECT_EQ(GetUIValueBool(host.Get(), path, L"ReverseWheel", &reverse), S_OK);
    EXPECT_EQ(reverse, 0);

    // Only the host's pointer is dropped; `root` still holds the tree, which the Shutdown below
    // needs.
    host->userInterface.Reset();
    EXPECT_EQ(SetUIValue(host.Get(), path, L"ReverseWheel", &off), E_FAIL) << "no user-interface root";
    EXPECT_EQ(GetUIValueBool(nullptr, path, L"ReverseWheel", &reverse), E_FAIL);
    root->Shutdown();
}

TEST(TreeViewItems, CheckedMeansTheSecondStateImage)
{
    // Registers the tree-view window class, without which CreateWindowExW would fail.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TREEVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
    // A popup without WS_VISIBLE needs no parent and never appears on screen.
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_POPUP | TVS_CHECKBOXES, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(tree, nullptr);
    TVINSERTSTRUCTW insert{};
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(L"item");
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    ASSERT_NE(item, nullptr);
    // Image 1 is the unchecked box. Image 3 shows that only the value 2 counts as checked, not any
    // image above 1.
    for (UINT image : {2u, 1u, 3u}) {
        TVITEMW state{};
        state.mask = TVIF_HANDLE | TVIF_STATE;
        state.hItem = item;
        state.stateMask = TVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(image);
        // Set with the wide message but read with the ANSI one in IsTreeItemChecked; only text
        // differs between the two, and none is transferred here.
        SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&state));
        EXPECT_EQ(IsTreeItemChecked(tree, item), image == 2) << image;
    }
    DestroyWindow(tree);
}

} // namespace
} // namespace kinovane::testing
