/*
 * Drives the frame's object trees and Properties pane and reads back what their controls show.
 * Index 0 is the tree of animations, 1 the skeleton and 2 the model. The first test takes one bone
 * through selection, rename, undo, redo and a new document; the second checks when the Skeleton
 * tree picks up a bone made while updates are prevented. Both make their objects through the
 * character's interfaces and pump messages before they look for the new rows.
 */
#include "FrameFixture.h"

#include "ObjectTree.h"
#include "OleValues.h"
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
        // The outer cast is unchecked, so it holds only while the frame's trees are CObjectTree
        // objects. A null pointer stays null through it, hence the test below.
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
        // The size counts the terminating zero, so a row's text is cut after 127 characters. The
        // buffer's address goes through the message as it is, which works because the tree lives
        // in this process.
        data.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        return buffer;
    }
    // The rows as "name(children...)".
    static std::wstring Rows(HWND tree, HTREEITEM parent = nullptr)
    {
        // Recurses once per row that has children and puts one space between siblings: a root
        // "Animations" over "Default Pose" and "Walk" gives "Animations(Default Pose Walk)". A
        // space inside a name looks the same as the one between rows.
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
        // Stays 0 when the count can't be had, so the loop is skipped and the answer is null, as
        // for a name that isn't there.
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
    void SavePicture(const wchar_t* name)
    {
        RECT rect;
        EXPECT_TRUE(CaptureFrame(rect)->SavePng(BuildFolderFile(name)));
    }
};

} // namespace

TEST_F(FramePanes, TheTreesShowTheCharacterAndABonesPropertiesAreEditedUndoneAndRedone)
{
    // Checked first because Control() hands out its pointer untested and the steps below call
    // straight through it.
    for (size_t i = 0; i < 3; ++i)
        ASSERT_NE(TreeView(i), nullptr) << i;
    ICharacter* character = frame_->CurrentCharacter();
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
    // rfind from position 0 can match only at the very start, so this asks whether the text begins
    // with the root and the new bone, whatever rows follow.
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
    // COM promises equal pointers for one object only through IUnknown, so identity is compared
    // instead of the two IBone pointers.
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
    // No messages are pumped between the edit and this check: the row must already carry the new
    // name when put_Value returns.
    EXPECT_EQ(Text(skeletonTree, row), L"Pelvis");
    SavePicture(L"kinovane-panes-edited_.png");
    ASSERT_EQ(host_->Undo(1), S_OK);
    // The row is looked up again instead of reusing the handle, so the check also holds if the
    // undo made new tree items. A bone without a row here would mean that the undo took back more
    // than the rename.
    EXPECT_EQ(Text(skeletonTree, Control(1)->RowOf(boneObject.Get())), L"Hips");
    ASSERT_EQ(host_->Redo(1), S_OK);
    EXPECT_EQ(Text(skeletonTree, Control(1)->RowOf(boneObject.Get())), L"Pelvis");

    // A new character roots the trees anew.
    EXPECT_EQ(host_->New(FALSE), S_OK);
    // The test still holds its reference to the bone, so the pointer is good for a lookup although
    // the bone's character is no longer the current one.
    EXPECT_EQ(Control(1)->RowOf(boneObject.Get()), nullptr);
    EXPECT_EQ(Rows(TreeView(0)), L"Animations(Default Pose)");
}

// While updates are prevented the Skeleton tree hears nothing; when the last
// prevention ends it reads the skeleton again, unless the caller said (flag
// 8) that it brings the tree up to date itself.
TEST_F(FramePanes, TheSkeletonTreeWaitsForPreventedUpdatesToEnd)
{
    ICharacter* character = frame_->CurrentCharacter();
    ASSERT_NE(character, nullptr);
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(character->GetSkeleton(skeleton.put()), S_OK);
    // The calls in "before" run ahead of the bone's creation; those in "after" follow it, the last
    // one apart from the others. The bone's row is looked for after the creation, before that last
    // call and after it. The 9 is flag 1 together with flag 8.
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
        // The cases share one skeleton, so each makes a bone of its own name: Bone1, Bone2, Bone3.
        const std::wstring boneName = L"Bone" + std::to_wstring(++made);
        ComPtr<IBone> bone;
        BSTR name = SysAllocString(boneName.c_str());
        ASSERT_EQ(skeleton->CreateBone(name, 0, nullptr, bone.put()), S_OK);
        SysFreeString(name);
        ComPtr<IUserObject> boneObject;
        ASSERT_EQ(bone.As(&boneObject), S_OK);
        PumpMessages();
        EXPECT_EQ(Control(1)->RowOf(boneObject.Get()) != nullptr, each.shownBeforeAfter) << each.name;
        // Runs all but the last release. With one entry it does nothing; with two it ends the
        // inner prevention only, and the row must still be absent. Every case needs at least one
        // entry, as back() is taken below.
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
