// The shortcut bar over a user-interface root: its list of shortcuts, the
// tree rooted at the chosen target, the innermost target chosen for a
// selected object, the list following shortcuts made, changed and removed,
// and the inner tree's commands and layout.
#include <gtest/gtest.h>

#include "ObjectTree.h"
#include "ShortcutTree.h"
#include "WindowCapture.h"
#include "classes/BuiltinClassIDs.h"
#include "classes/RootKinds.h"
#include "com/ComIdentity.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;
using kinovane::panes::CShortcutTree;

namespace {

// Turns each wide character into one char, which is enough for the ASCII paths that the failure
// messages print. A path with other letters would not come out as written.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A started user-interface root of the test's own.
ComPtr<IUserObject> NewUserInterface()
{
    // record stays a plain pointer for the InitRoot call, while Attach hands the new object to
    // root without adding a reference. As then asks the same object for IUserObject, and that
    // pointer keeps it alive once the local ones are gone.
    auto* record = new CUserInterfaceRoot();
    ComPtr<IUserClassRoot> root;
    root.Attach(static_cast<IUserClassRoot*>(record));
    EXPECT_EQ(record->InitRoot(nullptr, L"UserInterface"), S_OK);
    EXPECT_EQ(root->Startup(), S_OK);
    ComPtr<IUserObject> top;
    EXPECT_EQ(root.As(&top), S_OK);
    return top;
}

// A null pointer, or an object that is no class root, is passed over silently, so TearDown may
// call this after a SetUp that stopped early.
void ShutDown(IUserObject* top)
{
    ComPtr<IUserClassRoot> root;
    if (top && SUCCEEDED(top->QueryInterface(IID_PPV_ARGS(root.put()))))
        root->Shutdown();
}

// Records the edits the inner tree hands to its clipboard.
class CCopyLog final : public CComObject<IObjectClipboard> {
public:
    // Plain pointers with no reference taken. They can be compared while something else holds the
    // objects, as undo does in the edit-command test.
    std::vector<IUnknown*> copied;
    STDMETHODIMP Cut(IUnknown*) noexcept override { return S_OK; }
    STDMETHODIMP Copy(IUnknown* object) noexcept override
    {
        copied.push_back(object);
        return S_OK;
    }
    STDMETHODIMP Paste(IUnknown*, IUnknown*, UINT) noexcept override { return S_OK; }
    STDMETHODIMP Delete(IUnknown*) noexcept override { return S_OK; }
    STDMETHODIMP GetDropEffect(IUnknown*, IUnknown*, DWORD, DWORD, DWORD* effect) noexcept override
    {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    STDMETHODIMP Drop(IUnknown*, IUnknown*, IUserObject*, DWORD, DWORD, DWORD) noexcept override { return S_OK; }
    STDMETHODIMP Move(IUserObject*, IUserObject*, IUserObject*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DropTexture(IUnknown*, IUnknown*) noexcept override { return E_NOTIMPL; }
};

// Gives each test a started root of its own and a visible bar of 300 by 400 pixels already showing
// it. A fatal failure in SetUp skips the test body but still runs TearDown, so TearDown copes with
// members that were not set.
class ShortcutBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        top_ = NewUserInterface();
        CShortcutTree* made = nullptr;
        ASSERT_EQ(CShortcutTree::Create(&made), S_OK);
        bar_.Attach(made);
        window_ = bar_->CreateBarWindow(owner_.Handle(), RECT{0, 0, 300, 400}, WS_VISIBLE);
        ASSERT_TRUE(window_);
        ASSERT_TRUE(bar_->Combo());
        ASSERT_TRUE(bar_->InnerTree());
        // The root comes last, because the list and the inner tree that it fills are made with the
        // window.
        ASSERT_EQ(bar_->SetRoot(top_.Get()), S_OK);
    }
    void TearDown() override
    {
        // The window goes before bar_ lets go of the object, and the root shuts down last, when
        // this fixture no longer holds the bar.
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        bar_ = nullptr;
        ShutDown(top_.Get());
        top_ = nullptr;
    }

    ComPtr<IUserObject> At(const wchar_t* path)
    {
        ComPtr<IUserObject> found;
        EXPECT_EQ(top_->GetObjectByPath(path, found.put()), S_OK) << Narrow(path);
        return found;
    }
    // Reads the combo box directly, in item order, so an index into the result is also the item's
    // index in the list. SelectedCaption and the tests that send CB_SETCURSEL rely on that.
    std::vector<std::wstring> Captions()
    {
        std::vector<std::wstring> captions;
        const int count = int(SendMessageW(bar_->Combo(), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[300] = {};
            SendMessageW(bar_->Combo(), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            captions.push_back(text);
        }
        return captions;
    }
    std::wstring SelectedCaption()
    {
        // CB_GETCURSEL answers CB_ERR, which is -1, when no item is chosen.
        const int item = int(SendMessageW(bar_->Combo(), CB_GETCURSEL, 0, 0));
        if (item < 0)
            return L"(none)";
        return Captions()[size_t(item)];
    }
    HRESULT Select(IUnknown* object)
    {
        IUnknown* objects[1] = {object};
        return bar_->SelectObjects(1, objects, kTreeSelected);
    }
    // The shortcut exists before its target and caption are set, so the bar has to pick these up
    // from the later property changes.
    ComPtr<IUserObject> NewShortcut(const wchar_t* name, const wchar_t* target, const wchar_t* caption)
    {
        ComPtr<IUserObject> shortcut;
        EXPECT_EQ(At(L"./Schema/Shortcuts")->CreateChildByID(name, kClassShortcut, nullptr, shortcut.put()), S_OK);
        VARIANT value;
        // The VARIANT borrows the target's pointer. Clearing it before the switch to VT_BSTR would
        // release a reference that it does not own; the BSTR below is its own and is cleared.
        V_VT(&value) = VT_UNKNOWN;
        V_UNKNOWN(&value) = At(target).Get();
        EXPECT_EQ(shortcut->SetValueByName(L"Target", &value), S_OK);
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = SysAllocString(caption);
        EXPECT_EQ(shortcut->SetValueByName(L"Caption", &value), S_OK);
        VariantClear(&value);
        return shortcut;
    }

    // Declared first and therefore destroyed last, so the parent window outlives the bar.
    CRecordingWindow owner_{400, 500, true};
    ComPtr<IUserObject> top_;
    ComPtr<CShortcutTree> bar_;
    HWND window_ = nullptr;
};

TEST_F(ShortcutBar, ListsTheShortcutsInOrderAndShowsTheFirstTarget)
{
    const std::vector<std::wstring> captions = Captions();
    const std::vector<std::wstring> first = {L"Root",      L"Classes",     L"DataTypes",         L"EnumLists",
                                             L"Globals",   L"Shortcuts",   L"Schema Extensions", L"Scripts",
                                             L"Main Menu", L"Main Toolbar"};
    // Stops here if fewer than ten captions came back, since the slice below would run past the
    // end. Shortcuts after the tenth are allowed and not compared.
    ASSERT_GE(captions.size(), first.size());
    EXPECT_EQ(std::vector<std::wstring>(captions.begin(), captions.begin() + ptrdiff_t(first.size())), first);
    EXPECT_EQ(SelectedCaption(), L"Root");
    EXPECT_TRUE(SameComObject(bar_->TreeRoot().Get(), top_.Get())) << "the whole root shows";

    // Without a root both halves have to empty: no captions in the list and no root in the tree.
    ASSERT_EQ(bar_->SetRoot(nullptr), S_OK);
    EXPECT_TRUE(Captions().empty());
    EXPECT_FALSE(bar_->TreeRoot());
}

// Undo lies below the whole root, which Root targets, and below Scripts; the nearer one, Scripts,
// has to win. Schema lies in no narrower target, so it falls back to Root, while MainToolbar is
// itself a target.
TEST_F(ShortcutBar, ASelectedObjectRootsTheTreeAtTheInnermostShortcutThatHoldsIt)
{
    struct Case {
        const wchar_t* selected;
        const wchar_t* caption;
        const wchar_t* treeRoot;
    };
    const Case cases[] = {
        {L"./Schema/MainToolbar", L"Main Toolbar", L"./Schema/MainToolbar"},
        {L"./Schema/Scripts/Undo", L"Scripts", L"./Schema/Scripts"},
        {L"./Schema/ContextMenus/Class/Cut", L"Context Menus", L"./Schema/ContextMenus"},
        {L"./Schema", L"Root", L"."},
    };
    for (const Case& c : cases) {
        const ComPtr<IUserObject> object = At(c.selected);
        EXPECT_EQ(Select(object.Get()), S_OK) << Narrow(c.selected);
        EXPECT_EQ(SelectedCaption(), c.caption) << Narrow(c.selected);
        EXPECT_TRUE(SameComObject(bar_->TreeRoot().Get(), At(c.treeRoot).Get())) << Narrow(c.selected);
        IUnknown* selected[1] = {};
        ASSERT_EQ(bar_->GetObjects(kTreeSelected, 1, selected), S_OK);
        EXPECT_TRUE(SameComObject(selected[0], object.Get())) << "the selection reaches the inner tree";
        // GetObjects hands out a reference that the caller releases. The pointer may still be null
        // here, as the check above does not stop the test.
        if (selected[0])
            selected[0]->Release();
    }
}

// The foreign object has a counterpart with the same path in top_, so the bar has to judge by the
// object and not by its path. Starting from Scripts makes a wrong jump to Root or Main Menu
// visible.
TEST_F(ShortcutBar, AnObjectOutsideEveryTargetChangesNeitherListNorTree)
{
    ASSERT_EQ(Select(At(L"./Schema/Scripts").Get()), S_OK);
    const ComPtr<IUserObject> other = NewUserInterface();
    ComPtr<IUserObject> foreign;
    ASSERT_EQ(other->GetObjectByPath(L"./Schema/MainMenu", foreign.put()), S_OK);
    // The result is ignored; what counts is that the list and the tree stay as they were.
    Select(foreign.Get());
    EXPECT_EQ(SelectedCaption(), L"Scripts");
    EXPECT_TRUE(SameComObject(bar_->TreeRoot().Get(), At(L"./Schema/Scripts").Get()));
    foreign = nullptr;
    ShutDown(other.Get());
}

TEST_F(ShortcutBar, ChoosingAnItemRootsTheTreeAtItsTarget)
{
    const std::vector<std::wstring> captions = Captions();
    const auto menu = std::find(captions.begin(), captions.end(), L"Main Menu");
    ASSERT_NE(menu, captions.end());
    // CB_SETCURSEL moves the selection without a CBN_SELCHANGE, so the message that a user's
    // choice would cause is sent by hand.
    SendMessageW(bar_->Combo(), CB_SETCURSEL, WPARAM(menu - captions.begin()), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(panes::kShortcutCombo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(bar_->Combo()));
    EXPECT_TRUE(SameComObject(bar_->TreeRoot().Get(), At(L"./Schema/MainMenu").Get()));
}

TEST_F(ShortcutBar, TheListFollowsShortcutsMadeChangedAndRemoved)
{
    const ComPtr<IUserObject> mine = NewShortcut(L"Mine", L"./Schema/Scripts/Undo", L"My Undo");
    EXPECT_EQ(Captions().back(), L"My Undo") << "a new shortcut joins at the end";

    // A changed shortcut moves to the end.
    ComPtr<IUserObject> classes = At(L"./Schema/Shortcuts/Classes");
    VARIANT caption;
    V_VT(&caption) = VT_BSTR;
    V_BSTR(&caption) = SysAllocString(L"All Classes");
    ASSERT_EQ(classes->SetValueByName(L"Caption", &caption), S_OK);
    VariantClear(&caption);
    std::vector<std::wstring> captions = Captions();
    EXPECT_EQ(captions.back(), L"All Classes");
    // The old caption has to be gone, so the entry was moved and not doubled.
    EXPECT_EQ(std::count(captions.begin(), captions.end(), L"Classes"), 0);

    // Removing the current shortcut leaves the tree on its old target.
    ASSERT_EQ(Select(At(L"./Schema/Scripts/Undo").Get()), S_OK);
    // My Undo targets Undo itself and so lies deeper than Scripts, which also holds it.
    ASSERT_EQ(SelectedCaption(), L"My Undo");
    ASSERT_EQ(mine->RemoveSelf(), S_OK);
    captions = Captions();
    EXPECT_EQ(std::count(captions.begin(), captions.end(), L"My Undo"), 0);
    EXPECT_TRUE(SameComObject(bar_->TreeRoot().Get(), At(L"./Schema/Scripts/Undo").Get()));

    // A shortcut made after a removal reuses the free entry and still shows its target.
    NewShortcut(L"Again", L"./Schema/MainMenu", L"Menus Again");
    captions = Captions();
    SendMessageW(bar_->Combo(), CB_SETCURSEL, WPARAM(captions.size() - 1), 0);
    // lParam is 0 this time, so the control ID and the code in wParam have to be enough.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(panes::kShortcutCombo, CBN_SELCHANGE), 0);
    EXPECT_TRUE(SameComObject(bar_->TreeRoot().Get(), At(L"./Schema/MainMenu").Get()));
}

TEST_F(ShortcutBar, EditCommandsAndHiddenFlagsReachTheInnerTree)
{
    ComPtr<CCopyLog> log;
    log.Attach(new CCopyLog());
    ASSERT_EQ(bar_->putref_Clipboard(static_cast<IObjectClipboard*>(log.Get())), S_OK);
    ComPtr<IUnknown> clipboard;
    ASSERT_EQ(bar_->get_Clipboard(clipboard.put()), S_OK);
    EXPECT_TRUE(SameComObject(clipboard.Get(), static_cast<IObjectClipboard*>(log.Get())));
    const ComPtr<IUserObject> undo = At(L"./Schema/Scripts/Undo");
    ASSERT_EQ(Select(undo.Get()), S_OK);
    bar_->Exec(nullptr, OLECMDID_COPY, 0, nullptr, nullptr);
    // Fatal, because copied[0] is read next. Exec's own result is not checked: the logged copy
    // proves that both the selection and the command arrived.
    ASSERT_EQ(log->copied.size(), 1u);
    EXPECT_TRUE(SameComObject(log->copied[0], undo.Get()));

    ASSERT_EQ(bar_->SetHiddenFlags(1, 0), S_OK);
    // Starts at 7 so that a call which writes nothing cannot pass for the expected 0.
    ULONG flags = 7;
    ASSERT_EQ(bar_->GetHiddenFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, 0u);
    ComPtr<IQdObjectTree> inner;
    ASSERT_EQ(bar_->get_TreeControl(inner.put()), S_OK);
    EXPECT_TRUE(SameComObject(inner.Get(), bar_->InnerTree()));
    ASSERT_EQ(bar_->putref_Clipboard(nullptr), S_OK);
}

// Creation used 300 by 400, so a width of 260 proves that the move laid the children out again.
// GetWindowRect gives screen coordinates for all three windows, which makes their edges
// comparable.
TEST_F(ShortcutBar, TheListSitsOnTopAndTheTreeFillsTheRest)
{
    MoveWindow(window_, 0, 0, 260, 380, TRUE);
    RECT combo{}, tree{}, bar{};
    GetWindowRect(bar_->Combo(), &combo);
    GetWindowRect(bar_->InnerTreeWindow(), &tree);
    GetWindowRect(window_, &bar);
    EXPECT_EQ(combo.left, bar.left);
    EXPECT_EQ(combo.top, bar.top);
    EXPECT_EQ(combo.right - combo.left, 260);
    EXPECT_EQ(tree.top, combo.bottom + 5) << "5 pixels below the closed list";
    EXPECT_EQ(tree.bottom, bar.bottom);
    EXPECT_EQ(tree.right - tree.left, 260);
}

} // namespace
