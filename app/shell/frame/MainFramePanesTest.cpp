#include "CharacterFixture.h"
#include "FrameFixture.h"
#include "AcceleratorTable.h"
#include "KeyRouting.h"

#include "ObjectTree.h"
#include "OleValues.h"
#include "TestTree.h"
#include "UghFile.h"
#include "com/ComIdentity.h"

#include <commctrl.h>

#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

class FramePanes : public FrameFixture {
protected:
    HWND TreeView(size_t index)
    {
        auto* tree = static_cast<panes::CObjectTree*>(static_cast<IQdObjectTreeControl*>(frame_->Tree(index)));
        return tree ? tree->TreeView() : nullptr;
    }
    panes::CObjectTree* Control(size_t index)
    {
        return static_cast<panes::CObjectTree*>(static_cast<IQdObjectTreeControl*>(frame_->Tree(index)));
    }
    static std::wstring Text(HWND tree, HTREEITEM row)
    {
        wchar_t buffer[128] = {};
        TVITEMW data{};
        data.mask = TVIF_TEXT | TVIF_HANDLE;
        data.hItem = row;
        data.pszText = buffer;
        data.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        return buffer;
    }
    // The rows as "name(children...)".
    static std::wstring Rows(HWND tree, HTREEITEM parent = nullptr)
    {
        std::wstring rows;
        HTREEITEM row = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
        for (; row; row = TreeView_GetNextSibling(tree, row)) {
            rows += (rows.empty() ? L"" : L" ") + Text(tree, row);
            if (TreeView_GetChild(tree, row))
                rows += L"(" + Rows(tree, row) + L")";
        }
        return rows;
    }
    // The Properties pane's first cache, and its property of a name.
    ComPtr<IQdProperty> Shown(const std::wstring& name)
    {
        ComPtr<IQdComObjectLoader> loader;
        ComPtr<IQdDataCache> cache;
        if (!frame_->PropertyBrowser() || FAILED(frame_->PropertyBrowser()->get_DataLoader(loader.put())) ||
            FAILED(loader->GetDataCache(0, cache.put())))
            return nullptr;
        LONG count = 0;
        cache->GetPropertyCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdProperty> property;
            CBstr text;
            cache->GetProperty(i, property.put());
            if (property && SUCCEEDED(property->get_Name(text.put())) && TextOf(text.Get()) == name)
                return property;
        }
        return nullptr;
    }
    // The first visible descendant of the class.
    static HWND FindDescendant(HWND parent, const wchar_t* className)
    {
        struct Search {
            const wchar_t* className;
            HWND found;
        } search{className, nullptr};
        EnumChildWindows(
            parent,
            [](HWND child, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                wchar_t name[64] = {};
                GetClassNameW(child, name, 64);
                if (IsWindowVisible(child) && _wcsicmp(name, s->className) == 0) {
                    s->found = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    static std::wstring WindowText(HWND window)
    {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return text;
    }
    // The Edit menu's commands, and whether the menu, filled as it opens,
    // offers one (not grayed).
    static constexpr UINT kUndo = 32917;
    static constexpr UINT kRedo = 32918;
    bool EditMenuOffers(UINT command)
    {
        HMENU bar = GetMenu(window_);
        for (int i = 0; i < GetMenuItemCount(bar); ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(bar, UINT(i), text, 64, MF_BYPOSITION);
            if (std::wstring(text) != L"&Edit")
                continue;
            HMENU popup = GetSubMenu(bar, i);
            SendMessageW(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), i);
            const UINT state = GetMenuState(popup, command, MF_BYCOMMAND);
            return state != UINT(-1) && !(state & (MF_GRAYED | MF_DISABLED));
        }
        return false;
    }
    // The middle of the Name row, the first under the class's heading.
    static constexpr int kNameRowMiddle = 22;
    void SavePicture(const wchar_t* name)
    {
        RECT rect;
        EXPECT_TRUE(CaptureFrame(rect)->SavePng(BuildFolderFile(name)));
    }
};

} // namespace

TEST_F(FramePanes, TheTreesShowTheCharacterAndABonesPropertiesAreEditedUndoneAndRedone)
{
    for (size_t i = 0; i < 3; ++i)
        ASSERT_NE(TreeView(i), nullptr) << i;
    ICharacter* character = frame_->Document().Character();
    ASSERT_NE(character, nullptr);
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(character->GetSkeleton(skeleton.put()), S_OK);
    ComPtr<IBone> bone;
    BSTR name = SysAllocString(L"Hips");
    ASSERT_EQ(skeleton->CreateBone(name, 0, nullptr, bone.put()), S_OK);
    SysFreeString(name);
    ComPtr<IAnimation> walk;
    name = SysAllocString(L"Walk");
    ASSERT_EQ(character->CreateAnimation(name, walk.put()), S_OK);
    SysFreeString(name);

    // Whatever the creations asked of the trees is done.
    PumpMessages();
    EXPECT_EQ(Rows(TreeView(0)), L"Animations(Default Pose Walk)");
    EXPECT_EQ(Rows(TreeView(1)).rfind(L"Skeleton(Hips", 0), 0u) << Rows(TreeView(1));
    EXPECT_EQ(Rows(TreeView(2)).rfind(L"Model(", 0), 0u) << Rows(TreeView(2));

    // The bone chosen in the Skeleton tree: the frame selects it and the
    // Properties pane shows it.
    HWND skeletonTree = TreeView(1);
    ComPtr<IUserObject> boneObject;
    ASSERT_EQ(bone.As(&boneObject), S_OK);
    HTREEITEM row = Control(1)->RowOf(boneObject.Get());
    ASSERT_NE(row, nullptr);
    TreeView_SelectItem(skeletonTree, row);
    PumpMessages();
    ComPtr<IBone> selected;
    ASSERT_EQ(host_->GetSelBone(selected.put()), S_OK);
    EXPECT_TRUE(SameComObject(selected.Get(), bone.Get()));
    ComPtr<IQdProperty> shownName = Shown(L"Name");
    ASSERT_TRUE(shownName);
    CVariant value;
    ASSERT_EQ(shownName->get_Value(value.put()), S_OK);
    EXPECT_EQ(TextOf(V_BSTR(&value.Get())), L"Hips");

    // An edit in the pane: one step of the history, the row follows.
    VARIANT renamed;
    V_VT(&renamed) = VT_BSTR;
    V_BSTR(&renamed) = SysAllocString(L"Pelvis");
    EXPECT_EQ(shownName->put_Value(renamed), S_OK);
    VariantClear(&renamed);
    EXPECT_EQ(Text(skeletonTree, row), L"Pelvis");
    SavePicture(L"kinovane-panes-edited_.png");
    ASSERT_EQ(host_->Undo(1), S_OK);
    EXPECT_EQ(Text(skeletonTree, Control(1)->RowOf(boneObject.Get())), L"Hips");
    ASSERT_EQ(host_->Redo(1), S_OK);
    EXPECT_EQ(Text(skeletonTree, Control(1)->RowOf(boneObject.Get())), L"Pelvis");

    // A new character roots the trees anew.
    EXPECT_EQ(host_->New(FALSE), S_OK);
    EXPECT_EQ(Control(1)->RowOf(boneObject.Get()), nullptr);
    EXPECT_EQ(Rows(TreeView(0)), L"Animations(Default Pose)");
}

// While updates are prevented the Skeleton tree hears nothing; when the last
// prevention ends it reads the skeleton again, unless the caller said (flag
// 8) that it brings the tree up to date itself.
TEST_F(FramePanes, TheSkeletonTreeWaitsForPreventedUpdatesToEnd)
{
    ICharacter* character = frame_->Document().Character();
    ASSERT_NE(character, nullptr);
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(character->GetSkeleton(skeleton.put()), S_OK);
    const struct {
        const char* name;
        std::vector<std::pair<ULONG, BOOL>> before, after;
        bool shownBeforeAfter;
        bool shownAtEnd;
    } cases[] = {
        {"one prevention", {{1, TRUE}}, {{1, FALSE}}, false, true},
        {"nested preventions", {{1, TRUE}, {1, TRUE}}, {{1, FALSE}, {1, FALSE}}, false, true},
        {"the caller refreshes", {{9, TRUE}}, {{9, FALSE}}, false, false},
    };
    int made = 0;
    for (const auto& each : cases) {
        for (const auto& [flags, prevent] : each.before)
            ASSERT_EQ(host_->PreventUpdates(flags, prevent), S_OK) << each.name;
        const std::wstring boneName = L"Bone" + std::to_wstring(++made);
        ComPtr<IBone> bone;
        BSTR name = SysAllocString(boneName.c_str());
        ASSERT_EQ(skeleton->CreateBone(name, 0, nullptr, bone.put()), S_OK);
        SysFreeString(name);
        ComPtr<IUserObject> boneObject;
        ASSERT_EQ(bone.As(&boneObject), S_OK);
        PumpMessages();
        EXPECT_EQ(Control(1)->RowOf(boneObject.Get()) != nullptr, each.shownBeforeAfter) << each.name;
        for (size_t i = 0; i + 1 < each.after.size(); ++i)
            ASSERT_EQ(host_->PreventUpdates(each.after[i].first, each.after[i].second), S_OK) << each.name;
        PumpMessages();
        EXPECT_EQ(Control(1)->RowOf(boneObject.Get()) != nullptr, each.shownBeforeAfter)
            << each.name << ": still prevented";
        ASSERT_EQ(host_->PreventUpdates(each.after.back().first, each.after.back().second), S_OK) << each.name;
        PumpMessages();
        EXPECT_EQ(Control(1)->RowOf(boneObject.Get()) != nullptr, each.shownAtEnd) << each.name << ": at the end";
        // Whatever a case left out, the next starts from a tree that shows it all.
        frame_->Tree(1)->put_Sort(VARIANT_FALSE);
    }
}

// A name typed into the Properties pane's edit box and committed with Enter
// is one step of the history: the Edit menu offers to undo it, and Undo and
// Redo from the menu and from the keys (the focus in the Skeleton tree) take
// the bone, its tree row and the pane's box back and forth.
TEST_F(FramePanes, ANameTypedInPropertiesIsUndoneAndRedoneFromTheMenuAndTheKeys)
{
    // The character as a person opens it: from a file.
    TempFile file("panes-undo.ugh");
    {
        OwnedCharacter written;
        Fill(written.Get());
        ASSERT_EQ(WriteUghFile(file.Path(), written.Get(), nullptr, nullptr), kUghOk);
    }
    ASSERT_EQ(frame_->OpenFile(file.Path(), 0, true), 0);
    ComPtr<IUserObject> bone;
    ASSERT_EQ(UserObjectOf(frame_->Document().Character())->GetObjectByPath(L"./Skeleton/Hips/Spine", bone.put()),
              S_OK);
    PumpMessages();
    const HWND skeletonTree = TreeView(1);
    TreeView_SelectItem(skeletonTree, Control(1)->RowOf(bone.Get()));
    PumpMessages();

    const HWND list = FindDescendant(frame_->PropertiesWindow(), L"KinovanePropertyList");
    ASSERT_NE(list, nullptr);
    RECT area{};
    GetClientRect(list, &area);
    const LPARAM nameRow = MAKELPARAM(area.right * 2 / 3, kNameRowMiddle);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, nameRow);
    SendMessageW(list, WM_LBUTTONUP, 0, nameRow);
    PumpMessages();
    const HWND edit = FindDescendant(list, L"Edit");
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(WindowText(edit), L"Spine");
    SetFocus(edit);
    SetWindowTextW(edit, L"Back");
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(NameOf(bone.Get()), L"Back");
    EXPECT_EQ(Text(skeletonTree, Control(1)->RowOf(bone.Get())), L"Back");
    // The recorded change offers Undo in the Edit menu opened at once, before
    // the timed update of the command states has come.
    KillTimer(window_, shell::kTimerCommandStates);
    EXPECT_TRUE(EditMenuOffers(kUndo));
    EXPECT_FALSE(EditMenuOffers(kRedo));

    const shell::ModifierReader previous = shell::SetModifierReader([] { return shell::kModifierCtrl; });
    const struct {
        const char* step;
        UINT command;
        bool byKeys;
        const wchar_t* name;
        bool undo, redo; // offered afterwards
    } steps[] = {
        {"Edit > Undo", kUndo, false, L"Spine", false, true},
        {"Edit > Redo", kRedo, false, L"Back", true, false},
        {"Ctrl+Z", kUndo, true, L"Spine", false, true},
        {"Ctrl+Y", kRedo, true, L"Back", true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (step.byKeys) {
            SetFocus(skeletonTree);
            MSG key{skeletonTree, WM_KEYDOWN, step.command == kUndo ? WPARAM('Z') : WPARAM('Y'), 0};
            EXPECT_EQ(frame_->PreTranslateMessage(&key), FALSE) << "the binding takes the key";
        } else {
            // A grayed item is never chosen.
            ASSERT_TRUE(EditMenuOffers(step.command));
            SendMessageW(window_, WM_COMMAND, MAKEWPARAM(step.command, 0), 0);
        }
        PumpMessages();
        EXPECT_EQ(NameOf(bone.Get()), step.name);
        EXPECT_EQ(Text(skeletonTree, Control(1)->RowOf(bone.Get())), step.name);
        EXPECT_TRUE(PumpTimersUntil([&] { return EditMenuOffers(kUndo) == step.undo; }));
        EXPECT_TRUE(PumpTimersUntil([&] { return EditMenuOffers(kRedo) == step.redo; }));
        // The pane shows the selection again after a step of the history.
        SendMessageW(window_, WM_TIMER, shell::kTimerSelectionRefresh, 0);
        PumpMessages();
        const HWND box = FindDescendant(list, L"Edit");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(WindowText(box), step.name);
    }
    shell::SetModifierReader(previous);
    // Every step changed the document.
    EXPECT_EQ(host_->IsDirty(), S_OK);
}
