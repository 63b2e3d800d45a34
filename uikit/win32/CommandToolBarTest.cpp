// The tool bar built from a table, and the icon menu built from entries:
// buttons, images and separators; menu structure, states, and where the
// chosen command goes.
#include "CommandToolBar.h"
#include "IconMenu.h"
#include "WindowCapture.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace kinovane::uikit {
namespace {

using testing::CRecordingWindow;
using testing::PumpMessages;

TEST(CommandToolBar, ImagesCountOnlyTheButtonsThatAreNoSeparators)
{
    CRecordingWindow owner;
    const CommandButton table[] = {{0, 1}, {101, 0}, {102, 0}, {0, 1}, {103, 0}};
    HWND toolBar = reinterpret_cast<HWND>(1);
    CreateCommandToolBar(toolBar, owner.Handle(), GetModuleHandleW(nullptr), table, std::size(table), 1,
                         TBSTYLE_WRAPABLE);
    ASSERT_TRUE(toolBar);
    EXPECT_EQ(GetParent(toolBar), owner.Handle());
    const LONG style = GetWindowLongW(toolBar, GWL_STYLE);
    EXPECT_NE(style & TBSTYLE_FLAT, 0);
    EXPECT_NE(style & TBSTYLE_TOOLTIPS, 0);
    EXPECT_NE(style & TBSTYLE_WRAPABLE, 0);
    ASSERT_EQ(SendMessageW(toolBar, TB_BUTTONCOUNT, 0, 0), 5);
    struct Expected {
        int command;
        int image;
        bool separator;
    };
    const Expected expected[] = {{0, -1, true}, {101, 0, false}, {102, 1, false}, {0, -1, true}, {103, 2, false}};
    for (int i = 0; i < 5; ++i) {
        TBBUTTON button{};
        ASSERT_TRUE(SendMessageW(toolBar, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button)));
        EXPECT_EQ((button.fsStyle & BTNS_SEP) != 0, expected[i].separator) << i;
        if (!expected[i].separator) {
            EXPECT_EQ(button.idCommand, expected[i].command) << i;
            EXPECT_EQ(button.iBitmap, expected[i].image) << i;
            EXPECT_TRUE(SendMessageW(toolBar, TB_ISBUTTONENABLED, WPARAM(button.idCommand), 0)) << i;
        }
    }
    // The 18 x 17 asked for is a floor the common control raises to the
    // images' size plus its padding: only that much is checked.
    const LRESULT size = SendMessageW(toolBar, TB_GETBUTTONSIZE, 0, 0);
    EXPECT_GE(LOWORD(size), 18);
    EXPECT_GE(HIWORD(size), 17);
}

// A tracker that looks the menu over and picks a command without a modal loop.
struct Tracked {
    int x = -1, y = -1;
    UINT flags = 0;
    int items = 0, subItems = 0;
    UINT secondState = 0;
    int pick = 0;
} g_tracked;

int RecordingTracker(HMENU menu, UINT flags, int x, int y, HWND)
{
    g_tracked.x = x;
    g_tracked.y = y;
    g_tracked.flags = flags;
    g_tracked.items = GetMenuItemCount(menu);
    if (HMENU sub = GetSubMenu(menu, 0)) {
        g_tracked.subItems = GetMenuItemCount(sub);
        g_tracked.secondState = GetMenuState(sub, 1, MF_BYPOSITION);
    }
    return g_tracked.pick;
}

TEST(IconMenu, BuildsSubmenusAndSendsOrPostsTheChosenCommand)
{
    SetMenuTracker(&RecordingTracker);
    CRecordingWindow owner;
    const IconMenuEntry entries[] = {
        {kIconMenuSubmenu, 0, nullptr, 0, 0},
        {301, 0, nullptr, 0, 0},
        {302, 0, nullptr, 3, 0},
        {kIconMenuEnd, 0, nullptr, 0, 0},
        {kIconMenuSeparator, 0, nullptr, 0, 0},
        {0x10305, 0, nullptr, 0, 0},
        {306, 0, nullptr, 0, 77},
    };
    IconMenuState state;
    g_tracked = {};
    g_tracked.pick = 0x305;
    EXPECT_EQ(TrackIconMenu(state, owner.Handle(), -20, 15, entries, std::size(entries)), 0x305);
    EXPECT_EQ(g_tracked.x, 0);
    EXPECT_EQ(g_tracked.y, 15);
    EXPECT_EQ(g_tracked.flags, UINT(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON));
    EXPECT_EQ(g_tracked.items, 4); // the submenu, a separator and two entries
    EXPECT_EQ(g_tracked.subItems, 2);
    EXPECT_NE(g_tracked.secondState & MF_GRAYED, 0u);
    EXPECT_EQ(state.entries, nullptr); // forgotten once the menu is gone
    auto commands = owner.Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, WPARAM(0x305));
    // An entry with a post value is posted instead.
    g_tracked.pick = 306;
    owner.messages.clear();
    TrackIconMenu(state, owner.Handle(), 5, 5, entries, std::size(entries));
    PumpMessages();
    EXPECT_TRUE(owner.Of(WM_COMMAND).empty());
    const auto posted = owner.Of(kIconMenuPosted);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, WPARAM(306));
    EXPECT_EQ(posted[0].lParam, 77);
    // Nothing chosen: nothing sent.
    g_tracked.pick = 0;
    owner.messages.clear();
    EXPECT_EQ(TrackIconMenu(state, owner.Handle(), 5, 5, entries, std::size(entries)), 0);
    PumpMessages();
    EXPECT_TRUE(owner.Of(WM_COMMAND).empty());
    SetMenuTracker(nullptr);
}

} // namespace
} // namespace kinovane::uikit
