/*
 * Runs the helper against a real tree-view control and checks both the visible rows and the
 * references behind them. The fixture builds A(A1 A2(A21)) and B under a common top object, with
 * A, A1 and A21 of one class and A2 and B of another, so that a class filter cuts the tree at a
 * known place. A parent window passes the control's delete and expand notifications to the helper;
 * without that route the reference counts and the stored expanded state would not follow the tree.
 * Most tests compare the rows with a one-line text form of the tree.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "tree/TreeHelpers.h"
#include "com/ComIdentity.h"
#include "ObjectTreeHelper.h"
#include "tree/ProgramServices.h"
#include "TestIcons.h"
#include "TreeItem.h"
#include "WindowCapture.h"

#include <commctrl.h>

#include <string>

using namespace kinovane;
using namespace kinovane::testing;
using kinovane::uikit::CObjectTreeHelper;

namespace {

// Keeps objects of one class out of the tree below the root level.
class CFilteringHelper : public CObjectTreeHelper {
public:
    IUserClass* rejected = nullptr;
    bool Accept(IUserObject* object) override
    {
        ComPtr<IUserClass> cls;
        object->GetClass(cls.put());
        // With no class set the filter lets everything through. Classes are compared by COM
        // identity, because two pointers to one class need not be equal.
        return !rejected || !SameComObject(cls.Get(), rejected);
    }
};

// A tree-view control in a parent that hands its deletions and expansions to
// the helper, as the owners of object trees do.
class ObjectTreeTest : public EventTest {
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&init);
        parent_ = std::make_unique<CRecordingWindow>(300, 400);
        parent_->onMessage = [this](UINT message, WPARAM, LPARAM lParam, LRESULT*) {
            if (message != WM_NOTIFY)
                return false;
            auto* notify = reinterpret_cast<NMTREEVIEWW*>(lParam);
            // Both the ANSI and the wide codes are taken. The two structures have the same layout,
            // so lParam and action are read correctly from either.
            if (notify->hdr.code == TVN_DELETEITEMW || notify->hdr.code == TVN_DELETEITEMA)
                CObjectTreeHelper::TreeReleaseItem(notify);
            else if (notify->hdr.code == TVN_ITEMEXPANDEDW || notify->hdr.code == TVN_ITEMEXPANDEDA)
                CObjectTreeHelper::TreeForwardItemState(notify);
            return false;
        };
        tree_ = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_CHECKBOXES, 0, 0,
                                280, 380, parent_->Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(tree_, nullptr);
        // The tree-view sends ANSI or wide notifications as its parent asks.
        SendMessageW(tree_, CCM_SETUNICODEFORMAT, TRUE, 0);
        thing_ = DefineClass(L"Thing");
        other_ = DefineClass(L"Other");
        // Renames are announced as changes of the class's "name" property.
        AddProperty(thing_.Get(), L"name", L"Text");
        a_ = Create(top_.Get(), L"A", thing_.Get());
        a1_ = Create(a_.Get(), L"A1", thing_.Get());
        a2_ = Create(a_.Get(), L"A2", other_.Get());
        a21_ = Create(a2_.Get(), L"A21", thing_.Get());
        b_ = Create(top_.Get(), L"B", other_.Get());
    }
    void TearDown() override
    {
        // The tree goes before its parent, so that the delete notifications still find a handler
        // and the items give up their references. A test that destroyed the tree itself has set
        // the handle to null.
        if (tree_)
            DestroyWindow(tree_);
        parent_.reset();
        EventTest::TearDown();
    }

    std::wstring Text(HTREEITEM item)
    {
        // The zeroed buffer makes a failed query read as an empty text.
        wchar_t buffer[128] = {};
        TVITEMW data{};
        data.mask = TVIF_TEXT | TVIF_HANDLE;
        data.hItem = item;
        data.pszText = buffer;
        data.cchTextMax = 128;
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        return buffer;
    }
    // The tree as "text(children...)" in order.
    std::wstring Shape(HTREEITEM item = nullptr)
    {
        std::wstring shape;
        HTREEITEM child = item ? TreeView_GetChild(tree_, item) : TreeView_GetRoot(tree_);
        for (; child; child = TreeView_GetNextSibling(tree_, child)) {
            // Siblings are joined by one space and children follow in brackets, so A with A1 and
            // A2, where A2 holds A21, gives "A(A1 A2(A21))". An empty tree gives an empty string.
            shape += (shape.empty() ? L"" : L" ") + Text(child);
            if (TreeView_GetChild(tree_, child))
                shape += L"(" + Shape(child) + L")";
        }
        return shape;
    }
    UINT State(HTREEITEM item, UINT mask) { return TreeView_GetItemState(tree_, item, mask); }
    int Image(HTREEITEM item)
    {
        TVITEMW data{};
        data.mask = TVIF_IMAGE | TVIF_HANDLE;
        data.hItem = item;
        TreeView_GetItem(tree_, &data);
        return data.iImage;
    }

    std::unique_ptr<CRecordingWindow> parent_;
    HWND tree_ = nullptr;
    ComPtr<IUserClass> thing_, other_;
    ComPtr<IUserObject> a_, a1_, a2_, a21_, b_;
};

} // namespace

TEST_F(ObjectTreeTest, InsertsAnObjectWithItsDescendants)
{
    CObjectTreeHelper helper;
    HTREEITEM item = helper.TreeInsertObjectTree(tree_, nullptr, a_.Get(), nullptr, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Shape(), L"A(A1 A2(A21))");
    // Plain pointer equality holds here because the item stores the very pointer that was passed
    // in.
    EXPECT_EQ(CObjectTreeHelper::TreeGetItemData(tree_, item), a_.Get());
    EXPECT_EQ(CObjectTreeHelper::TreeGetItemData(tree_, nullptr), nullptr);
    // New items show the unchecked state image.
    EXPECT_EQ(State(item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // Starts from state image 1 and moves to 2, so the change cannot be mistaken for the initial
    // state.
    CObjectTreeHelper::TreeSetCheck(tree_, item, true);
    EXPECT_EQ(State(item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_TRUE(IsTreeItemChecked(tree_, item));
}

TEST_F(ObjectTreeTest, RejectedChildrenAreLeftOutWithTheirSubtreesButNotAtTheRoot)
{
    CFilteringHelper helper;
    helper.rejected = other_.Get();
    // A2 is rejected under A. A21 is of the accepted class, yet it is missing too, because the
    // children of a rejected object are not visited.
    helper.TreeInsertObjectTree(tree_, nullptr, a_.Get(), nullptr, true);
    EXPECT_EQ(Shape(), L"A(A1)");
    // The same class at the root level is inserted.
    EXPECT_NE(helper.TreeInsertObjectTree(tree_, nullptr, b_.Get(), nullptr, false), nullptr);
    EXPECT_EQ(Shape(), L"A(A1) B");
    // Frozen and rejected: the tree redraws afterwards all the same.
    HTREEITEM a = CObjectTreeHelper::TreeFindItemByObjectFromRoot(tree_, a_.Get());
    // A2 now has a parent item, so the filter is asked even though A2 is the top of this
    // insertion; B above had none and passed.
    EXPECT_EQ(helper.TreeInsertObjectTree(tree_, a, a2_.Get(), nullptr, true), nullptr);
    // Switching redraw off clears WS_VISIBLE on the control and switching it on sets it again, so
    // the style bit shows whether the freeze was undone.
    EXPECT_TRUE(GetWindowLongW(tree_, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(ObjectTreeTest, InsertsBeforeTheItemOfAnObject)
{
    CObjectTreeHelper helper;
    helper.TreeInsertObjectAfter(tree_, nullptr, a_.Get(), nullptr);
    helper.TreeInsertObjectAfter(tree_, nullptr, b_.Get(), nullptr);
    HTREEITEM a = CObjectTreeHelper::TreeFindItemByObjectFromRoot(tree_, a_.Get());
    helper.TreeInsertObjectAfter(tree_, a, a2_.Get(), nullptr);
    // A2 is the first child at this point, so A1 goes in as TVI_FIRST. A21 then goes before A1 the
    // same way, which gives A21 A1 A2.
    helper.TreeInsertObjectAfter(tree_, a, a1_.Get(), a2_.Get());
    // A21 is placed directly under A although its object sits under A2: the position comes from
    // the arguments, not from the object tree.
    helper.TreeInsertObjectAfter(tree_, a, a21_.Get(), a1_.Get());
    EXPECT_EQ(Shape(), L"A(A21 A1 A2) B");
}

TEST_F(ObjectTreeTest, FindsItemsByComIdentity)
{
    CObjectTreeHelper helper;
    helper.TreeInsertObjectTree(tree_, nullptr, a_.Get(), nullptr, false);
    helper.TreeInsertObjectTree(tree_, nullptr, b_.Get(), nullptr, false);
    // Asked through another interface of the same object.
    ComPtr<IUnknown> asUnknown;
    ASSERT_EQ(a21_.As(&asUnknown), S_OK);
    // A21 is the last item reached below A, after A1 and A2, so the search has to step to a
    // sibling and then down a level.
    HTREEITEM found = CObjectTreeHelper::TreeFindItemByObjectFromRoot(tree_, asUnknown.Get());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Text(found), L"A21");
    // B is the second root, found only if the search goes on after A's subtree.
    EXPECT_NE(CObjectTreeHelper::TreeFindItemByObjectFromRoot(tree_, b_.Get()), nullptr);
    // An object that exists but was not inserted: the search and the text update answer null,
    // while deletion still answers 1.
    ComPtr<IUserObject> stranger = Create(top_.Get(), L"C", thing_.Get());
    EXPECT_EQ(CObjectTreeHelper::TreeFindItemByObjectFromRoot(tree_, stranger.Get()), nullptr);
    EXPECT_EQ(CObjectTreeHelper::TreeDeleteObjectItem(tree_, stranger.Get()), 1);
    EXPECT_EQ(CObjectTreeHelper::TreeUpdateObjectText(tree_, stranger.Get()), nullptr);
}

TEST_F(ObjectTreeTest, ItemsHoldTheirObjectsUntilTheTreeDeletesThem)
{
    CObjectTreeHelper helper;
    const ULONG before = RefCount(a21_.Get());
    helper.TreeInsertObjectTree(tree_, nullptr, a_.Get(), nullptr, false);
    // Exactly one more: the item's own reference, with the temporary ones of the filling already
    // given back.
    EXPECT_EQ(RefCount(a21_.Get()), before + 1);
    // Deleting the parent item deletes the child's item too.
    EXPECT_EQ(CObjectTreeHelper::TreeDeleteObjectItem(tree_, a_.Get()), 1);
    EXPECT_EQ(Shape(), L"");
    EXPECT_EQ(RefCount(a21_.Get()), before);

    helper.TreeInsertObjectTree(tree_, nullptr, a_.Get(), nullptr, false);
    // Destroying the control deletes its items as well, and the parent is still there to receive
    // the notifications.
    DestroyWindow(tree_);
    // Keeps TearDown from destroying the same window again.
    tree_ = nullptr;
    EXPECT_EQ(RefCount(a21_.Get()), before);
}

TEST_F(ObjectTreeTest, ObjectsSharingAnIconShareOneImage)
{
    HICON red = MakeIcon(RGB(255, 0, 0));
    HICON blue = MakeIcon(RGB(0, 0, 255));
    HICON table[kIconTableSize] = {};
    table[kDefaultClassIcon] = red;
    table[7] = blue;
    // A and B have no icon index of their own and get the default entry, red; the class of C is
    // pointed at entry 7, blue.
    SetIconTable(table, kIconTableSize);
    ComPtr<IUserClass> blueClass = DefineClass(L"Blue");
    AsClass(rootRecord_->FindObject(blueClass.Get()))->SetIconIndex(7);
    ComPtr<IUserObject> c = Create(top_.Get(), L"C", blueClass.Get());

    CObjectTreeHelper helper;
    helper.TreeCreateImageList(tree_);
    HTREEITEM a = helper.TreeInsertObject(tree_, nullptr, a_.Get(), TVI_LAST);
    HTREEITEM b = helper.TreeInsertObject(tree_, nullptr, b_.Get(), TVI_LAST);
    HTREEITEM cItem = helper.TreeInsertObject(tree_, nullptr, c.Get(), TVI_LAST);
    EXPECT_EQ(Image(a), 0);
    EXPECT_EQ(Image(b), 0);
    EXPECT_EQ(Image(cItem), 1);
    // Image 0 is also the answer when no icon can be had, so the count matters: two images show
    // that red was really added once and blue once.
    EXPECT_EQ(ImageList_GetImageCount(helper.ImageList()), 2);
    helper.TreeDestroyImageList(tree_);
    EXPECT_EQ(helper.ImageList(), nullptr);
    // The table is reset before the icons are destroyed, so that it does not refer to dead
    // handles.
    SetIconTable(nullptr, 0);
    DestroyIcon(red);
    DestroyIcon(blue);
}

TEST_F(ObjectTreeTest, ExpandedStateComesFromAndGoesBackToTheObject)
{
    // Set before the insertion, since the helper reads the flag while making the item. A2 is left
    // without it for contrast.
    ASSERT_EQ(a_->SetFlags(0x200, 0x200), S_OK);
    CObjectTreeHelper helper;
    HTREEITEM a = helper.TreeInsertObjectTree(tree_, nullptr, a_.Get(), nullptr, false);
    EXPECT_TRUE(State(a, TVIS_EXPANDED) & TVIS_EXPANDED);
    HTREEITEM a2 = CObjectTreeHelper::TreeFindItemByObjectFromRoot(tree_, a2_.Get());
    EXPECT_FALSE(State(a2, TVIS_EXPANDED) & TVIS_EXPANDED);
    // The unchecked state image comes in with the expanded state, on every row.
    for (HTREEITEM row : {a, a2})
        EXPECT_EQ(State(row, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));

    // As the user does it (a program's TVM_EXPAND sends no notification).
    TreeView_SelectItem(tree_, a);
    // The left arrow collapses the selected item, and the notification passes through the parent
    // to the helper, which stores 0 in the object.
    SendMessageW(tree_, WM_KEYDOWN, VK_LEFT, 0);
    // Starts nonzero, so that the zero expected below has to come from the object.
    DWORD flags = 1;
    a_->GetFlags(0x200, &flags);
    EXPECT_EQ(flags, 0u);
    SendMessageW(tree_, WM_KEYDOWN, VK_RIGHT, 0);
    TreeView_SelectItem(tree_, a2);
    // A2 has a child and is collapsed, so the right arrow expands it; its flag goes from clear to
    // 0x200.
    SendMessageW(tree_, WM_KEYDOWN, VK_RIGHT, 0);
    a2_->GetFlags(0x200, &flags);
    EXPECT_EQ(flags, 0x200u);
}

TEST_F(ObjectTreeTest, ItemsFollowRenamesInsertsAndRemovalsOfTheirObjects)
{
    CObjectTreeHelper helper;
    helper.TreeInsertObjectTree(tree_, nullptr, a_.Get(), nullptr, false);
    helper.TreeInsertObjectTree(tree_, nullptr, b_.Get(), nullptr, false);
    // The owner keeps its tree in step with the object tree's events.
    // Events of the objects below reach the top in their bubble phase.
    Listen(top_.Get(), L"tree", eventInsert | eventRemove | eventProperty, BUBBLE_PHASE, ltInstance, nullptr,
           [&](tagVornEvent& event) {
               if (event.type == eventInsert) {
                   // An object whose parent has no item here is skipped. Otherwise the event's
                   // next sibling serves as the `before` object, which puts New ahead of A2 and
                   // not at the end.
                   HTREEITEM parent = CObjectTreeHelper::TreeFindItemByObjectFromRoot(tree_, event.insert.parent);
                   if (parent)
                       helper.TreeInsertObjectTree(tree_, parent, event.obj, event.insert.Next, true);
               } else if (event.type == eventRemove) {
                   CObjectTreeHelper::TreeDeleteObjectItem(tree_, event.obj);
               } else if (event.type == eventProperty && event.prop.Name && _wcsicmp(event.prop.Name, L"name") == 0) {
                   CObjectTreeHelper::TreeUpdateObjectText(tree_, event.obj);
               }
           });
    ASSERT_EQ(a1_->SetName(L"First"), S_OK);
    EXPECT_EQ(Shape(), L"A(First A2(A21)) B");

    ComPtr<IUserObject> inserted = Create(a_.Get(), L"New", thing_.Get(), a2_.Get());
    // Inner arrives in an event of its own, and its parent item is the one just made for New.
    Create(inserted.Get(), L"Inner", thing_.Get());
    EXPECT_EQ(Shape(), L"A(First New(Inner) A2(A21)) B");

    const ULONG held = RefCount(a21_.Get());
    ASSERT_EQ(a2_->RemoveSelf(), S_OK);
    EXPECT_EQ(Shape(), L"A(First New(Inner)) B");
    // Only A2 was removed, but its item took A21's along. The count falls by exactly one, the
    // reference that item held.
    EXPECT_EQ(RefCount(a21_.Get()), held - 1);
}
