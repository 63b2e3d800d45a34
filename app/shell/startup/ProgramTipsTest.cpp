// Kinovane.exe's Tip of the Day: Help > Tip of the Day... pages through the
// tips and remembers the next one; on a first start the tips come by
// themselves, and closing them with the box unchecked stores "ShowTips" 0.
#include "ProgramSession.h"

#include "RegistryKey.h"
#include "SettingsKey.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr UINT kNextTip = 276;
constexpr UINT kShowAtStartup = 278;

std::optional<DWORD> StoredSetting(const char* name)
{
    CRegistryKey key;
    if (!key.Open(HKEY_CURRENT_USER, SettingsKeyPath().c_str(), KEY_READ))
        return std::nullopt;
    return ReadDword(key.Handle(), name);
}

// The tips' panel as it shows on the screen: a white header over the tip's
// body in the window colour, something written on it.
bool PanelShowsATip(HWND dialog)
{
    const HWND panel = FindDescendant(dialog, L"HeyDummy");
    if (!panel)
        return false;
    const RECT area = ClientScreenRect(panel);
    const std::unique_ptr<CMemoryBitmap> picture = CopyScreen(area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    const RECT body{5, 58, width - 5, height - 5};
    return picture->Pixel(width - 2, 2) == RGB(255, 255, 255) &&
           !InkRows(*picture, body, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)).empty();
}

} // namespace

TEST(ProgramTips, HelpTipOfTheDayPagesTheTipsAndRemembersTheNextOne)
{
    CProgramSession session("ViewD3D9.dll");
    ASSERT_TRUE(session.WaitForStart());
    EXPECT_EQ(session.Program().FindWindowOf(kDialogClass, L"Tip of the Day"), nullptr)
        << "the test's settings keep the tips from showing at start-up";

    // Tip of the Day... is the item above About.
    BringToFront(session.Frame());
    Keys({VK_MENU, 'H'});
    ASSERT_NE(session.WaitForPopupMenu(), nullptr) << "Alt+H opened no menu";
    ASSERT_TRUE(WaitUntil([&] { return session.InMenuMode(); }, 10000));
    Keys({VK_END});
    Keys({VK_UP});
    Keys({VK_RETURN});
    const HWND tips = session.WaitForDialog(L"Tip of the Day");
    ASSERT_NE(tips, nullptr) << "Help > Tip of the Day... showed no tips";
    EXPECT_NE(IsDlgButtonChecked(tips, kShowAtStartup), BST_CHECKED) << "ShowTips 0 leaves the box unchecked";
    SendMessageW(GetDlgItem(tips, kNextTip), BM_CLICK, 0, 0);
    BringToFront(tips);
    EXPECT_TRUE(WaitUntil([&] { return PanelShowsATip(tips); }, 10000));
    session.Screenshot(L"program-tips.png");
    BringToFront(tips);
    Keys({VK_ESCAPE});
    ASSERT_TRUE(session.Program().WaitForWindowGone(tips, 10000)) << "Escape closes the tips";
    EXPECT_EQ(StoredSetting("CurrentTip"), 2u) << "the first tip and the next were shown";
    EXPECT_EQ(StoredSetting("ShowTips"), 0u);
    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}

TEST(ProgramTips, AFirstStartShowsTheTipsAndClosingThemUncheckedSwitchesThemOff)
{
    ProgramCopyOptions options;
    options.renderers = {L"ViewD3D9.dll"};
    options.screenTxt = "ViewD3D9.dll";
    options.showTips = true;
    CProgramCopy copy(options);
    CRunningProgram program(copy);
    ASSERT_NE(program.WaitForWindow(kFrameClass), nullptr);
    const HWND tips = program.WaitForWindow(kDialogClass, L"Tip of the Day");
    ASSERT_NE(tips, nullptr) << "a first start shows no tips";
    EXPECT_NE(IsDlgButtonChecked(tips, kShowAtStartup), BST_CHECKED) << "a first start leaves the box unchecked";
    PostMessageW(tips, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(program.WaitForWindowGone(tips, 10000));
    EXPECT_EQ(StoredSetting("ShowTips"), 0u);
    EXPECT_EQ(StoredSetting("CurrentTip"), 1u);
    PostMessageW(program.WaitForWindow(kFrameClass), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
}
