// The frame's menus and tool bar as the program's user interface gives them,
// a menu command reaching the command dispatcher, the command states of the
// frame's own state, and an open menu drawn into a picture.
#include "CommandObjects.h"
#include "DialogStandIns.h"
#include "FrameCommands.h"
#include "FrameFixture.h"
#include "PluginLoader.h"
#include "PopupMenus.h"
#include "com/ComIdentity.h"
#include "tree/Locks.h"

#include <commctrl.h>

#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

class FrameCommands : public FrameFixture {
protected:
    ComPtr<IUserObject> UserInterfaceObject(const wchar_t* path)
    {
        ComPtr<IUserObject> ui;
        EXPECT_EQ(host_->GetUserInterface(ui.put()), S_OK);
        return shell::ObjectAt(ui.Get(), path);
    }
    bool ScriptState(const wchar_t* path, const wchar_t* property)
    {
        return shell::BoolOf(UserInterfaceObject(path).Get(), property, false);
    }
    int BarPosition(const wchar_t* text)
    {
        HMENU bar = GetMenu(window_);
        for (int i = 0; i < GetMenuItemCount(bar); ++i) {
            wchar_t item[64] = {};
            GetMenuStringW(bar, UINT(i), item, 64, MF_BYPOSITION);
            if (std::wstring(item) == text)
                return i;
        }
        return -1;
    }
};

// The buttons a tool bar object gives: its separators and buttons, a group's in its place.
void CountButtons(IUserObject* container, int& count)
{
    for (const ComPtr<IUserObject>& child : shell::ChildrenOf(container)) {
        if (shell::DerivesFrom(child.Get(), L"ToolGroup"))
            CountButtons(child.Get(), count);
        else if (shell::DerivesFrom(child.Get(), L"ToolButton") || shell::DerivesFrom(child.Get(), L"Separator"))
            ++count;
    }
}

TEST_F(FrameCommands, MenuBarAndToolbarShowTheUserInterface)
{
    std::vector<std::wstring> expected;
    for (const ComPtr<IUserObject>& menu : shell::ChildrenOf(UserInterfaceObject(L"./Schema/MainMenu").Get()))
        expected.push_back(shell::TextOf(menu.Get(), L"Caption"));
    ASSERT_FALSE(expected.empty());
    std::vector<std::wstring> shown;
    HMENU bar = GetMenu(window_);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(bar, UINT(i), text, 64, MF_BYPOSITION);
        shown.emplace_back(text);
    }
    EXPECT_EQ(shown, expected);
    int buttons = 0;
    CountButtons(UserInterfaceObject(L"./Schema/MainToolbar").Get(), buttons);
    EXPECT_GT(buttons, 0);
    EXPECT_EQ(SendMessageW(frame_->ToolBar(), TB_BUTTONCOUNT, 0, 0), buttons);
}

// The default menus group their items with separator lines; an item that
// merely reads "-" would be a command of its own.
TEST_F(FrameCommands, TheDefaultMenusShowSeparatorLinesNotDashItems)
{
    const struct {
        const wchar_t* menu;
        int separators;
    } cases[] = {{L"F&ile", 3}, {L"&Edit", 6}};
    for (const auto& c : cases) {
        const int position = BarPosition(c.menu);
        ASSERT_GE(position, 0) << c.menu;
        HMENU popup = GetSubMenu(GetMenu(window_), position);
        SendMessageW(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), position);
        int separators = 0;
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            wchar_t text[64] = {};
            MENUITEMINFOW info{sizeof info};
            info.fMask = MIIM_FTYPE | MIIM_STRING;
            info.dwTypeData = text;
            info.cch = 64;
            ASSERT_TRUE(GetMenuItemInfoW(popup, UINT(i), TRUE, &info));
            EXPECT_NE(std::wstring(text), L"-") << c.menu << " item " << i;
            separators += (info.fType & MFT_SEPARATOR) != 0;
        }
        EXPECT_EQ(separators, c.separators) << c.menu;
    }
}

TEST_F(FrameCommands, AMenuCommandReachesTheDispatcher)
{
    std::vector<UINT> dispatched;
    const shell::CommandDispatcher previous = shell::SetCommandDispatcher([&](UINT id) { dispatched.push_back(id); });
    const int help = BarPosition(L"&Help");
    ASSERT_GE(help, 0);
    HMENU popup = GetSubMenu(GetMenu(window_), help);
    SendMessageW(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), help);
    ASSERT_GT(GetMenuItemCount(popup), 0);
    const UINT about = 33075;
    ASSERT_NE(GetMenuState(popup, about, MF_BYCOMMAND), UINT(-1)) << "the Help menu runs About";
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(about, 0), 0);
    // A tool button runs its command the same way.
    TBBUTTON first{};
    SendMessageW(frame_->ToolBar(), TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(first.idCommand, 0), reinterpret_cast<LPARAM>(frame_->ToolBar()));
    shell::SetCommandDispatcher(previous);
    EXPECT_EQ(dispatched, (std::vector<UINT>{about, 32912})) << "About, then the New button";
}

TEST_F(FrameCommands, StatesFollowTheFrameAndWaitWhileTheTreeIsHeld)
{
    frame_->UpdateCommandStates();
    // The Schema pane starts hidden, the Output pane shown.
    EXPECT_FALSE(ScriptState(L"./Schema/Scripts/WindowScripts/ShowSchemaPane", L"Checked"));
    EXPECT_TRUE(ScriptState(L"./Schema/Scripts/WindowScripts/HideSchemaPane", L"Checked"));
    EXPECT_TRUE(ScriptState(L"./Schema/Scripts/WindowScripts/ShowOutputPane", L"Checked"));
    EXPECT_FALSE(ScriptState(L"./Schema/Scripts/Undo", L"Enabled")) << "nothing done yet";
    EXPECT_TRUE(ScriptState(L"./Schema/Scripts/MeshScripts/SelectAllMeshes", L"Enabled"));

    // A state set by hand stays while another operation holds the tree, and the refresh comes later.
    ComPtr<IUserObject> undo = UserInterfaceObject(L"./Schema/Scripts/Undo");
    shell::SetLong(undo.Get(), L"Enabled", 1);
    TreeLock().Enter();
    frame_->UpdateCommandStates();
    TreeLock().Leave();
    EXPECT_TRUE(ScriptState(L"./Schema/Scripts/Undo", L"Enabled"));
    const size_t before = frame_->CommandStateUpdates();
    ASSERT_TRUE(PumpTimersUntil([&] { return frame_->CommandStateUpdates() > before; }));
    EXPECT_FALSE(ScriptState(L"./Schema/Scripts/Undo", L"Enabled"));
}

TEST_F(FrameCommands, ScreenshotOfAnOpenMenu)
{
    const int edit = BarPosition(L"&Edit");
    ASSERT_GE(edit, 0);
    HMENU popup = GetSubMenu(GetMenu(window_), edit);
    SendMessageW(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), edit);
    const int count = GetMenuItemCount(popup);
    ASSERT_GT(count, 2);
    // Each item is measured and drawn as the system asks the frame, one under the other.
    std::vector<MEASUREITEMSTRUCT> sizes(static_cast<size_t>(count));
    int width = 0, height = 0;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_DATA | MIIM_ID;
        GetMenuItemInfoW(popup, UINT(i), TRUE, &info);
        sizes[size_t(i)] = {ODT_MENU, 0, info.wID, 0, 0, info.dwItemData};
        SendMessageW(window_, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&sizes[size_t(i)]));
        width = std::max(width, int(sizes[size_t(i)].itemWidth));
        height += int(sizes[size_t(i)].itemHeight);
    }
    CMemoryBitmap picture(width + 4, height + 4);
    picture.Fill(RGB(255, 0, 255));
    int top = 2;
    for (int i = 0; i < count; ++i) {
        DRAWITEMSTRUCT draw{ODT_MENU,
                            0,
                            sizes[size_t(i)].itemID,
                            ODA_DRAWENTIRE,
                            UINT(i == 0 ? ODS_SELECTED : 0) |
                                (GetMenuState(popup, UINT(i), MF_BYPOSITION) & MF_GRAYED ? ODS_GRAYED : 0),
                            reinterpret_cast<HWND>(popup),
                            picture.Dc(),
                            RECT{2, top, 2 + width, top + int(sizes[size_t(i)].itemHeight)},
                            sizes[size_t(i)].itemData};
        SendMessageW(window_, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
        top += int(sizes[size_t(i)].itemHeight);
    }
    EXPECT_EQ(picture.Pixel(3, 3), GetSysColor(COLOR_HIGHLIGHT)) << "the first item is selected";
    EXPECT_EQ(picture.Pixel(3, 2 + int(sizes[0].itemHeight) + 2), GetSysColor(COLOR_MENU));
    EXPECT_NE(picture.Pixel(width, height), RGB(255, 0, 255)) << "every item fills its row";
    EXPECT_TRUE(picture.SavePng(BuildFolderFile(L"menu-edit.png")));

    // Redo, with nothing undone, stays grey when the keys choose it: no text
    // of it in the highlight's text colour.
    ASSERT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED);
    const int rowHeight = int(sizes[1].itemHeight);
    CMemoryBitmap chosen(width, rowHeight);
    DRAWITEMSTRUCT draw{ODT_MENU,
                        0,
                        sizes[1].itemID,
                        ODA_DRAWENTIRE,
                        ODS_SELECTED | ODS_GRAYED | ODS_DISABLED,
                        reinterpret_cast<HWND>(popup),
                        chosen.Dc(),
                        RECT{0, 0, width, rowHeight},
                        sizes[1].itemData};
    SendMessageW(window_, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    int enabledText = 0, greyText = 0;
    // Right of the icon, where only the caption and the key are drawn.
    for (int y = 0; y < rowHeight; ++y) {
        for (int x = 20; x < width; ++x) {
            enabledText += chosen.Pixel(x, y) == GetSysColor(COLOR_HIGHLIGHTTEXT);
            greyText += chosen.Pixel(x, y) == GetSysColor(COLOR_GRAYTEXT);
        }
    }
    EXPECT_EQ(enabledText, 0);
    EXPECT_GT(greyText, 0);
}

// The window of this thread captioned "Customize User Interface", or null.
HWND FindCustomizeWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t caption[64] = {};
            GetWindowTextW(window, caption, 64);
            if (std::wstring(caption) != L"Customize User Interface")
                return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// What the timer inside the window's loop saw and did.
struct CustomizeVisit {
    bool toggle = false;
    bool found = false;
    bool checkedAtOpening = false;
};
CustomizeVisit* g_visit = nullptr;

void CALLBACK VisitCustomizeWindow(HWND, UINT, UINT_PTR timer, DWORD)
{
    // On a busy machine the timer can come while the window is still being
    // made: it keeps coming until the window is there.
    HWND window = FindCustomizeWindow();
    if (!window)
        return;
    KillTimer(nullptr, timer);
    g_visit->found = true;
    HMENU edit = GetSubMenu(GetMenu(window), 1);
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
    for (int i = 0; i < GetMenuItemCount(edit); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(edit, UINT(i), text, 128, MF_BYPOSITION);
        if (std::wstring(text).rfind(L"Show Hidden Objects", 0) != 0)
            continue;
        g_visit->checkedAtOpening = (GetMenuState(edit, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0;
        if (g_visit->toggle)
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(edit, i), 0), 0);
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST_F(FrameCommands, TheCustomizeWindowRunsOverTheFrameAndKeepsShowHidden)
{
    struct Opening {
        bool toggle;
        bool shownAtOpening;
        bool keptAfter;
    };
    const Opening openings[] = {{true, false, true}, {false, true, true}, {true, true, false}};
    for (const Opening& opening : openings) {
        CustomizeVisit visit;
        visit.toggle = opening.toggle;
        g_visit = &visit;
        ASSERT_TRUE(SetTimer(nullptr, 0, 10, &VisitCustomizeWindow));
        EXPECT_EQ(frame_->OpenCustomizeWindow(UserInterfaceObject(L"./Schema/MainToolbar").Get()), 0)
            << "the close box ends it with 0";
        g_visit = nullptr;
        ASSERT_TRUE(visit.found);
        EXPECT_EQ(visit.checkedAtOpening, opening.shownAtOpening);
        EXPECT_EQ(frame_->ShowHiddenObjects(), opening.keptAfter);
        EXPECT_FALSE(FindCustomizeWindow());
        EXPECT_TRUE(IsWindowEnabled(window_)) << "the frame takes input again";
    }
}

// A right click on the tool bar, answered by choosing `choice`: the texts
// the menu offered (separators as empty texts).
std::vector<std::wstring> RightClickToolbar(HWND toolbar, POINT point, UINT choice)
{
    std::vector<std::wstring> texts;
    const shell::MenuTracker previous = shell::SetMenuTracker([&](HMENU menu, POINT, HWND) {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
            texts.emplace_back(text);
        }
        return choice;
    });
    SendMessageW(toolbar, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(point.x, point.y));
    shell::SetMenuTracker(previous);
    return texts;
}

TEST_F(FrameCommands, TheToolbarsOwnMenuEditsTheBarRemovesAButtonOrOpensItsScript)
{
    ComPtr<IUserClassRoot> ui;
    ASSERT_EQ(UserInterfaceObject(L".")->QueryInterface(IID_PPV_ARGS(ui.put())), S_OK);
    ASSERT_EQ(ui->MergeSchemaXML(LR"(<schema>
  <ClassFolder name="Classes"><Class name="CodedScript"><Inherit Target="class:UIScript"/>
    <Property name="ScriptCode" DataType="datatype:ScriptCode"/></Class></ClassFolder>
  <Folder name="Scripts"><CodedScript name="Coded"/></Folder>
  <ToolBar name="MainToolbar"><ToolButton name="CodedButton" Caption="Coded" Script="./Schema/Scripts/Coded"/></ToolBar>
</schema>)"),
              S_OK);
    HWND toolbar = frame_->ToolBar();
    const int count = int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    ASSERT_GT(count, 1);
    auto centre = [&](int index) {
        RECT item{};
        SendMessageW(toolbar, TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item));
        return POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    };
    RECT last{};
    SendMessageW(toolbar, TB_GETITEMRECT, WPARAM(count - 1), reinterpret_cast<LPARAM>(&last));
    RECT bar{};
    GetClientRect(toolbar, &bar);
    ASSERT_LT(last.right + 10, bar.right) << "room beside the last button";
    const POINT empty{last.right + 5, (last.top + last.bottom) / 2};

    std::vector<UINT> dispatched;
    const shell::CommandDispatcher previousDispatcher =
        shell::SetCommandDispatcher([&](UINT id) { dispatched.push_back(id); });
    std::vector<std::pair<IUserObject*, std::wstring>> edited;
    const shell::ScriptEditorRunner previousEditor =
        shell::SetScriptEditorRunner([&](IEditCharacter*, IUserObject* object, const wchar_t* property, IUserObject*) {
            edited.emplace_back(object, property);
            return 0;
        });
    const ComPtr<IUserObject> coded = UserInterfaceObject(L"./Schema/Scripts/Coded");
    const std::vector<std::wstring> withScript = {L"Remove Button", L"", L"Edit Toolbar...", L"Edit Script..."};
    struct Case {
        const char* what;
        POINT point;
        UINT choice;
        std::vector<std::wstring> offered;
        std::vector<UINT> dispatched;
        size_t scriptsEdited;
    };
    const Case cases[] = {
        {"beside the buttons", empty, 597, {L"Edit Toolbar..."}, {597}, 0},
        {"a Command's button", centre(0), 597, {L"Remove Button", L"", L"Edit Toolbar..."}, {597}, 0},
        {"a coded script's button", centre(count - 1), 599, withScript, {}, 1},
        {"closed without a choice", centre(count - 1), 0, withScript, {}, 0},
    };
    for (const Case& c : cases) {
        dispatched.clear();
        edited.clear();
        EXPECT_EQ(RightClickToolbar(toolbar, c.point, c.choice), c.offered) << c.what;
        EXPECT_EQ(dispatched, c.dispatched) << c.what;
        ASSERT_EQ(edited.size(), c.scriptsEdited) << c.what;
        if (!edited.empty()) {
            EXPECT_TRUE(SameComObject(edited[0].first, coded.Get())) << c.what;
            EXPECT_EQ(edited[0].second, L"ScriptCode") << c.what;
        }
    }
    // "Remove Button" takes the object out of the schema; the button goes with it.
    RightClickToolbar(toolbar, centre(count - 1), shell::kCommandRemoveButton);
    EXPECT_FALSE(UserInterfaceObject(L"./Schema/MainToolbar/CodedButton"));
    EXPECT_EQ(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), count - 1);
    shell::SetScriptEditorRunner(previousEditor);
    shell::SetCommandDispatcher(previousDispatcher);
}

TEST_F(FrameCommands, AToolObjectStartsWhenMadeRestartsWhenMovedAndStopsWhenRemoved)
{
    ComPtr<IUserClassRoot> ui;
    ASSERT_EQ(UserInterfaceObject(L".")->QueryInterface(IID_PPV_ARGS(ui.put())), S_OK);
    ASSERT_EQ(ui->MergeSchemaXML(L"<schema><Folder name=\"Tools\"/></schema>"), S_OK);
    const ComPtr<IUserObject> tools = UserInterfaceObject(L"./Schema/Tools");
    ASSERT_TRUE(tools);
    const std::vector<ComPtr<IVisualPlugin>>& started = frame_->Plugins()->Tools();
    auto startedCount = [&](IUserObject* object) {
        size_t count = 0;
        for (const ComPtr<IVisualPlugin>& tool : started)
            count += SameComObject(tool.Get(), object);
        return count;
    };
    ComPtr<IUserObject> hammer;
    ASSERT_EQ(tools->CreateChildByName(L"Hammer", L"Tool", nullptr, hammer.put()), S_OK);
    EXPECT_EQ(startedCount(hammer.Get()), 1u);
    ComPtr<IUserObject> folder;
    ASSERT_EQ(tools->CreateChildByName(L"Box", L"ToolCategory", nullptr, folder.put()), S_OK);
    ASSERT_EQ(folder->MoveChild(hammer.Get(), nullptr), S_OK);
    EXPECT_EQ(startedCount(hammer.Get()), 1u) << "stopped and started again in its new place";
    EXPECT_EQ(hammer->RemoveSelf(), S_OK);
    EXPECT_EQ(startedCount(hammer.Get()), 0u);
}

} // namespace
