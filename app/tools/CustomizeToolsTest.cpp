// "Customize Tools" driven by its controls' messages: what it lists, what
// its buttons change in the display list, and that the tool box and the
// dialog show each change at once.
#include "CustomizeTools.h"
#include "ToolBoxFixture.h"

#include <gtest/gtest.h>

using namespace kinovane;
using namespace kinovane::testing;
using namespace kinovane::tools;

namespace {

class CustomizeToolsTest : public ToolBoxFixture {
protected:
    void Open(IUserObject* category)
    {
        ASSERT_EQ(CCustomizeTools::Create(pane_->DisplayList(), category, dialog_.put()), S_OK);
        window_ = dialog_->CreateModeless(parent_);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        dialog_ = nullptr;
        ToolBoxFixture::TearDown();
    }
    std::vector<std::wstring> Items(int list) const
    {
        std::vector<std::wstring> items;
        const int count = int(SendDlgItemMessageW(window_, list, LB_GETCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) {
            wchar_t text[80] = {};
            SendDlgItemMessageW(window_, list, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    void Choose(int list, const std::wstring& text)
    {
        const std::vector<std::wstring> items = Items(list);
        const auto at = std::find(items.begin(), items.end(), text);
        ASSERT_NE(at, items.end()) << "no row " << ::testing::PrintToString(text);
        const WPARAM item = WPARAM(at - items.begin());
        SendDlgItemMessageW(window_, list, LB_SETCURSEL, item, 0);
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(window_, list)));
    }
    void Press(int button)
    {
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window_, button)));
    }
    bool Enabled(int button) const { return IsWindowEnabled(GetDlgItem(window_, button)) != FALSE; }

    ComPtr<CCustomizeTools> dialog_;
    HWND window_ = nullptr;
};

} // namespace

// Opened on a category: the categories sorted, the root's tools without
// "(selected tool)", the category's tools in child order; the buttons
// follow the selections.
TEST_F(CustomizeToolsTest, ListsCategoriesToolsAndTheCategorysShortcuts)
{
    Open(Category(L"Hide").Get());
    std::vector<std::wstring> sorted = {L"Select",           L"Hide",    L"Create 3D", L"Create 2D",
                                        L"Transform",        L"Mesh",    L"Bone",      L"Skeletal Animation",
                                        L"Vertex Animation", L"Texture", L"Camera"};
    std::sort(sorted.begin(), sorted.end(),
              [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(Items(kCategoriesList), sorted);
    const std::vector<std::wstring> available = Items(kAvailableToolsList);
    EXPECT_NE(std::find(available.begin(), available.end(), L"Hide Face"), available.end());
    EXPECT_EQ(std::find(available.begin(), available.end(), L"(selected tool)"), available.end());
    EXPECT_EQ(Items(kCurrentToolsList), (std::vector<std::wstring>{L"Hide Vertex", L"Hide Face"}));
    EXPECT_TRUE(Enabled(kRemoveCategory));
    EXPECT_TRUE(Enabled(kRenameCategory));
    EXPECT_FALSE(Enabled(kAddShortcut));
    EXPECT_FALSE(Enabled(kMoveShortcutUp));
    Choose(kCurrentToolsList, L"Hide Face");
    EXPECT_TRUE(Enabled(kMoveShortcutUp));
    EXPECT_TRUE(Enabled(kRemoveShortcut));
}

// Opened while the tool box shows no category, "Available Tools" stays empty.
TEST_F(CustomizeToolsTest, WithoutACategoryNoToolsAreAvailable)
{
    Open(nullptr);
    EXPECT_TRUE(Items(kAvailableToolsList).empty());
    EXPECT_TRUE(Items(kCurrentToolsList).empty());
    EXPECT_FALSE(Enabled(kRemoveCategory));
}

// Create "Mine", give it Hide Face: the tool box shows the category and,
// once it is chosen, the tool, at once.
TEST_F(CustomizeToolsTest, ANewCategoryWithAToolShowsInTheToolBoxAtOnce)
{
    Open(Category(L"Hide").Get());
    SetDlgItemTextW(window_, kCategoryNameEdit, L"Mine");
    Press(kCreateCategory);
    EXPECT_EQ(Name(dialog_->SelectedCategory()), L"Mine");
    EXPECT_TRUE(Items(kCurrentToolsList).empty());
    Choose(kAvailableToolsList, L"Hide Face");
    ASSERT_TRUE(Enabled(kAddShortcut));
    Press(kAddShortcut);
    EXPECT_EQ(Items(kCurrentToolsList), std::vector<std::wstring>{L"Hide Face"});
    EXPECT_EQ(ComboCategories().back(), L"Mine");
    ChooseCategory(L"Mine");
    EXPECT_EQ(Listed(), std::vector<std::wstring>{L"Hide Face"});
}

// Renaming re-sorts the category; afterwards none is selected and "Current
// Tools" is empty. Removing it takes it out of the dialog and the tool box.
TEST_F(CustomizeToolsTest, RenamingResortsAndRemovingRemoves)
{
    Open(Category(L"Hide").Get());
    Choose(kCategoriesList, L"Hide");
    SetDlgItemTextW(window_, kCategoryNameEdit, L"Zz Hide");
    Press(kRenameCategory);
    EXPECT_EQ(Items(kCategoriesList).back(), L"Zz Hide");
    EXPECT_EQ(dialog_->SelectedCategory(), nullptr);
    EXPECT_TRUE(Items(kCurrentToolsList).empty());
    EXPECT_EQ(SendDlgItemMessageW(window_, kCategoriesList, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(ComboCategories()[1], L"Zz Hide") << "the tool box keeps the list's order";

    Choose(kCategoriesList, L"Zz Hide");
    Press(kRemoveCategory);
    const std::vector<std::wstring> left = Items(kCategoriesList);
    EXPECT_EQ(std::find(left.begin(), left.end(), L"Zz Hide"), left.end());
    EXPECT_EQ(ComboCategories().size(), 10u);
}

// Move Up and Move Down reorder the shortcuts, in the dialog and in the
// tool box; at the ends they change nothing.
TEST_F(CustomizeToolsTest, MovingShortcutsReordersThemAndStopsAtTheEnds)
{
    ChooseCategory(L"Skeletal Animation");
    Open(Category(L"Skeletal Animation").Get());
    const std::vector<std::wstring> order = Items(kCurrentToolsList);
    ASSERT_GE(order.size(), 3u);
    Choose(kCurrentToolsList, order.front());
    Press(kMoveShortcutUp);
    EXPECT_EQ(Items(kCurrentToolsList), order) << "Move Up on the first";
    Choose(kCurrentToolsList, order.back());
    Press(kMoveShortcutDown);
    EXPECT_EQ(Items(kCurrentToolsList), order) << "Move Down on the last";

    Choose(kCurrentToolsList, order[1]);
    Press(kMoveShortcutUp);
    std::vector<std::wstring> moved = order;
    std::swap(moved[0], moved[1]);
    EXPECT_EQ(Items(kCurrentToolsList), moved);
    EXPECT_EQ(Listed(), moved);
    EXPECT_EQ(SendDlgItemMessageW(window_, kCurrentToolsList, LB_GETCURSEL, 0, 0), 0) << "the moved row stays selected";
    Press(kMoveShortcutDown);
    EXPECT_EQ(Items(kCurrentToolsList), order);
}

// A shortcut whose "Target" is cleared leaves "Current Tools" at once.
TEST_F(CustomizeToolsTest, AClearedTargetLeavesAtOnce)
{
    Open(Category(L"Hide").Get());
    ComPtr<IUserObject> shortcut;
    ASSERT_EQ(Category(L"Hide")->GetFirstChild(shortcut.put()), S_OK);
    VARIANT none;
    V_VT(&none) = VT_UNKNOWN;
    V_UNKNOWN(&none) = nullptr;
    ASSERT_EQ(shortcut->SetValueByName(L"Target", &none), S_OK);
    EXPECT_EQ(Items(kCurrentToolsList), std::vector<std::wstring>{L"Hide Face"});
    Choose(kCurrentToolsList, L"Hide Face");
    Press(kRemoveShortcut);
    EXPECT_TRUE(Items(kCurrentToolsList).empty());
}
