// Kinovane.exe's object picker as a person meets it: the "..." of a texture
// layer's "Texture" in Properties opens "Select Texture"; "Clear" empties the
// reference and a texture chosen in the picker's tree puts it back, each
// shown in the row's value when the layer is shown again.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

using namespace kinovane::testing;

namespace {

constexpr int kModelTab = 2;
constexpr int kPickerClear = 282;
constexpr int kPickerTree = 243;

POINT Middle(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

} // namespace

TEST(ProgramPicker, TheDotsOfAnObjectReferenceOpenThePickerAndTheChoiceShowsInProperties)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session.ShowTab(animations, kModelTab);
    HWND model = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (model = session.TreeNamed(L"Model")) != nullptr; }, 10000));
    // The material "Skin" holds its texture layer, named after its texture.
    const HANDLE process = session.Program().Process();
    const HTREEITEM skin = TreeItemNamed(process, model, L"Skin");
    ASSERT_NE(skin, nullptr) << ::testing::PrintToString(TreeRows(process, model));
    const HTREEITEM layer = TreeView_GetChild(model, skin);
    ASSERT_NE(layer, nullptr);
    TreeView_EnsureVisible(model, layer);
    session.Settle();
    const POINT skinAt = TreeItemPoint(process, model, skin);
    const POINT layerAt = TreeItemPoint(process, model, layer);
    ASSERT_GE(layerAt.x, 0) << "the layer's row does not show";
    const HWND list = session.PropertiesList();
    ASSERT_NE(list, nullptr);
    // Shows the layer's properties anew, its "Texture" row selected; answers
    // the row's "..." button.
    const auto showLayer = [&]() -> HWND {
        ClickIn(model, skinAt);
        session.Settle();
        ClickIn(model, layerAt);
        session.Settle();
        session.SelectPropertyRow(list, L"Texture");
        if (CProgramSession::SelectedPropertyRow(list) != L"Texture")
            return nullptr;
        const std::vector<HWND> buttons =
            FindDescendants(list, [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == L"Button"; });
        return buttons.empty() ? nullptr : buttons.front();
    };
    HWND dots = showLayer();
    ASSERT_NE(dots, nullptr) << "no \"...\" on the Texture row: " << ::testing::PrintToString(ControlText(list));
    // The row's value, left of its button: the value column starts before
    // a third of the list's width.
    const RECT button = ScreenRect(dots);
    const RECT listRect = ScreenRect(list);
    const RECT value{listRect.left + (listRect.right - listRect.left) / 3, button.top, button.left - 1, button.bottom};
    session.Settle();
    const auto chosen = CopyScreen(value);
    const auto openPicker = [&] {
        ClickAt(Middle(ScreenRect(dots)));
        const HWND dialog = session.WaitForDialog(L"Select Texture");
        if (dialog)
            session.Settle(dialog);
        return dialog;
    };

    HWND dialog = openPicker();
    ASSERT_NE(dialog, nullptr) << "no \"Select Texture\" picker";
    SaveInBuildFolder(*CopyScreen(ScreenRect(dialog)), L"program-object-picker.png");
    ClickAt(Middle(ScreenRect(GetDlgItem(dialog, kPickerClear))));
    EXPECT_TRUE(session.Program().WaitForWindowGone(dialog));
    dots = showLayer();
    ASSERT_NE(dots, nullptr);
    EXPECT_GT(DifferingShare(*chosen, *CopyScreen(value), 24), 0.005) << "the cleared reference does not show";
    session.Screenshot(L"program-object-picker-cleared.png");

    dialog = openPicker();
    ASSERT_NE(dialog, nullptr) << "no picker the second time";
    const HWND tree = GetDlgItem(dialog, kPickerTree);
    ASSERT_TRUE(session.WaitForTreeRow(tree, L"SkinMap")) << ::testing::PrintToString(TreeRows(process, tree));
    session.ClickTreeRow(tree, L"SkinMap");
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }, 10000));
    ClickAt(Middle(ScreenRect(GetDlgItem(dialog, IDOK))));
    EXPECT_TRUE(session.Program().WaitForWindowGone(dialog));
    ASSERT_NE(showLayer(), nullptr);
    EXPECT_LT(DifferingShare(*chosen, *CopyScreen(value), 24), 0.005) << "the chosen texture does not show";
    session.Screenshot(L"program-object-picker-chosen.png");

    // The character changed: the program asks to save it, and is told no.
    PostMessageW(session.Frame(), WM_CLOSE, 0, 0);
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] { return (question = session.Program().FindWindowOf(kDialogClass, L"Kinovane", true)) != nullptr; },
        15000));
    BringToFront(question);
    Keys({'N'});
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}

// The Tools pane's "Select Tool List..." opens the picker over the tool
// display lists, the pane's own list chosen first; the list chosen there is
// the one the pane shows.
TEST(ProgramPicker, SelectToolListPicksTheListTheToolsPaneShows)
{
    constexpr UINT kSelectToolList = 577;
    constexpr int kCombo = 212;
    constexpr int kPickerList = 202;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    const HWND pane = FindDescendant(session.Frame(), L"ToolBoxPane");
    ASSERT_NE(pane, nullptr);
    const HWND combo = GetDlgItem(pane, kCombo);
    const HWND toolBar = FindDescendant(pane, TOOLBARCLASSNAMEW);
    ASSERT_NE(toolBar, nullptr);
    const LRESULT categories = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    ASSERT_GT(categories, 0);
    const HANDLE process = session.Program().Process();
    const RECT button = ToolbarButtonRect(process, toolBar, kSelectToolList);
    ASSERT_FALSE(IsRectEmpty(&button));
    ClickAt(Middle(button));
    const HWND dialog = session.WaitForDialog(L"Select Tool List");
    ASSERT_NE(dialog, nullptr) << "no picker";
    session.Settle(dialog);
    SaveInBuildFolder(*CopyScreen(ScreenRect(dialog)), L"program-select-tool-list.png");
    // The display lists are the candidates; the pane's list comes chosen
    // in the tree, and OK waits for a choice.
    const HWND list = GetDlgItem(dialog, kPickerList);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    // A row on the way to the list chooses nothing; the list's row does.
    const HWND tree = GetDlgItem(dialog, kPickerTree);
    const std::vector<std::wstring> rows = TreeRows(process, tree);
    ASSERT_GE(rows.size(), 2u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows.back(), L"      Default") << ::testing::PrintToString(rows);
    session.ClickTreeRow(tree, rows.front());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    session.ClickTreeRow(tree, L"Default");
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }, 10000));
    ClickAt(Middle(ScreenRect(GetDlgItem(dialog, IDOK))));
    EXPECT_TRUE(session.Program().WaitForWindowGone(dialog));
    session.Settle();
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), categories) << "the pane shows the chosen list's categories";
    session.Screenshot(L"program-tool-list-chosen.png");

    PostMessageW(session.Frame(), WM_CLOSE, 0, 0);
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}
