// A user-interface root of the test's own with a small menu bar, tool bar
// and scripts, a hidden owner window with a menu bar and a tool bar, and a
// menu manager and user-interface listener over them. The owner records the
// commands that reach the dispatcher and the refreshes asked for.
#pragma once

#include "AcceleratorTable.h"
#include "LogCapture.h"
#include "MenuManager.h"
#include "PluginTestHost.h"
#include "SchemaTestHelpers.h"
#include "tree/ProgramServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane::testing {

// The objects every menu test starts from, merged after the built-in schema
// (which brings Undo, Redo, Cut, Copy, Paste, Delete and Rename).
inline constexpr const wchar_t* kMenuFixtureXml = LR"(<schema>
  <Folder name="Scripts">
    <Folder name="FileScripts">
      <Command name="New" CommandID="32912" Desc="New" Key="N" Modifiers="Ctrl"/>
      <Command name="Open" CommandID="32913" Key="O" Modifiers="Ctrl|Shift"/>
      <Command name="Locked" CommandID="33001" Enabled="False"/>
      <Command name="Ticked" CommandID="33002" Checked="True"/>
    </Folder>
    <UIScript name="Plain"/>
    <ToggleBoolScript name="Toggle"/>
    <Command name="Target" CommandID="33003"/>
  </Folder>
  <Menu name="MainMenu">
    <Menu name="File" Caption="&amp;File">
      <MenuItem name="New" Script="./Schema/Scripts/FileScripts/New"/>
      <MenuItem name="Locked" Caption="Locked item" Script="./Schema/Scripts/FileScripts/Locked"/>
      <MenuCheck name="Ticked" Script="./Schema/Scripts/FileScripts/Ticked"/>
      <Separator name="Line"/>
      <MenuGroup name="Group">
        <MenuItem name="InGroup" Script="./Schema/Scripts/FileScripts/Open"/>
      </MenuGroup>
      <MenuItem name="Unlinked"/>
      <Menu name="RecentFiles" Caption="Recent"/>
    </Menu>
    <Menu name="Edit" Caption="&amp;Edit">
      <MenuItem name="Undo" Script="./Schema/Scripts/Undo"/>
    </Menu>
  </Menu>
  <ToolBar name="MainToolbar">
    <ToolButton name="New" Caption="New file" Script="./Schema/Scripts/FileScripts/New"/>
    <Separator name="Gap"/>
    <ToolGroup name="Modes">
      <ToolCheck name="First" Caption="First" Script="./Schema/Scripts/FileScripts/Ticked"/>
      <ToolCheck name="Second" Caption="Second" Script="./Schema/Scripts/Toggle"/>
    </ToolGroup>
    <ToolButton name="Open" Caption="Open" Script="./Schema/Scripts/FileScripts/Open"/>
  </ToolBar>
</schema>)";

// Stands in for the frame on both interfaces: requests are written into the public members for a
// test to compare, and the answers come from openSucceeds and debugResult, which a test sets
// beforehand. The menu manager is a member built over this same object, so its requests come back
// here.
class CMenuTestOwner final : public shell::IMenuOwner, public shell::IUserInterfaceOwner {
public:
    CMenuTestOwner()
    {
        // STATIC is a system class, so nothing has to be registered. Without WS_VISIBLE the window
        // stays hidden, and its tool bar with it.
        window = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                 nullptr);
        SetMenu(window, CreateMenu());
        toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT, 0,
                                  0, 400, 30, window, nullptr, nullptr, nullptr);
        menus.AttachToolbar(toolbar);
    }
    ~CMenuTestOwner()
    {
        // The manager lets go of the tool bar and the menu while both still exist; DestroyWindow
        // then takes the child tool bar and the menu bar along with the window.
        menus.DetachToolbar();
        shell::CMenuManager::ClearMenu(GetMenu(window));
        DestroyWindow(window);
    }

    // Counts into the same number as the overload without an argument, so a test sees how many
    // refreshes were asked for but not which form was used.
    void RequestCommandStateUpdate(bool) noexcept override { ++updateRequests; }
    HWND OwnerWindow() noexcept override { return window; }
    ComPtr<IUserObject> OwnerMainMenu() noexcept override { return mainMenu; }
    bool OpenRecentFile(size_t index) noexcept override
    {
        // The index is noted even when the answer is a failure, so a test can set openSucceeds to
        // false and still see which file was tried.
        opened.push_back(index);
        return openSucceeds;
    }
    shell::CMenuManager* MenuManager() noexcept override { return &menus; }
    // The command ends here: its number is noted and nothing is run.
    void RunCommand(UINT id) noexcept override { commands.push_back(id); }
    void ToolbarChanged() noexcept override { ++toolbarChanges; }
    void RequestCommandStateUpdate() noexcept override { ++updateRequests; }
    void ShowObjectContextMenu(IUserObject* object, int x, int y, bool showDefault) noexcept override
    {
        contextMenus.push_back({object, x, y, showDefault});
    }

    int DebugScript(IUserObject* script, IUserObject* debugInfo) noexcept override
    {
        debugged.push_back({script, debugInfo});
        return debugResult;
    }

    // The pointers here and in debugged hold no reference. They are good for comparing identity,
    // and may be followed only while something else keeps the object alive.
    struct ContextRequest {
        IUserObject* object;
        int x, y;
        bool showDefault;
    };
    HWND window = nullptr;
    HWND toolbar = nullptr;
    ComPtr<IUserObject> mainMenu;
    // Built before the constructor's body runs, which is why the body can already attach the tool
    // bar to it.
    shell::CMenuManager menus{*this};
    std::vector<UINT> commands;
    std::vector<size_t> opened;
    std::vector<ContextRequest> contextMenus;
    std::vector<std::pair<IUserObject*, IUserObject*>> debugged;
    int debugResult = 0;
    bool openSucceeds = true;
    int updateRequests = 0;
    int toolbarChanges = 0;
};

// SetUp builds the root and merges the objects but leaves the bars empty; a test that needs them
// calls BuildBars. Tests can thus also fill a single menu or tool bar themselves.
class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything else, so that a message during the set-up is collected as "caption:
        // text" instead of waiting for a user. Each one is answered with OK.
        previousReporter_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
            reports_.push_back(std::wstring(caption ? caption : L"") + L": " + (text ? text : L""));
            return IDOK;
        });
        host_.Attach(new CPluginTestHost());
        ASSERT_EQ(host_->CreateUserInterface(L"UserInterface", L"UserInterface", nullptr, root_.put()), S_OK);
        // The same root through its object interface, from which paths are looked up.
        ASSERT_EQ(root_->QueryInterface(IID_PPV_ARGS(top_.put())), S_OK);
        host_->userInterface = root_;
        ASSERT_EQ(root_->MergeSchemaXML(kMenuFixtureXml), S_OK);
        // Looked up only after the merge, since MainMenu comes from the merged XML.
        owner_.mainMenu = At(top_.Get(), L"./Schema/MainMenu");
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT ended SetUp early, so the table and the
        // root may both be null here. The table goes first, as it was made over the root and the
        // owner.
        if (table_)
            table_->Term();
        table_.Reset();
        // The bars let go of the objects before the root is destroyed. The owner's destructor
        // makes the same two calls again later, so both have to bear being repeated.
        owner_.menus.DetachToolbar();
        shell::CMenuManager::ClearMenu(GetMenu(owner_.window));
        owner_.mainMenu.Reset();
        top_.Reset();
        // DestroyRoot needs the pointer, so the test's own reference is given up only afterwards.
        if (root_)
            host_->DestroyRoot(root_.Get());
        host_->userInterface.Reset();
        root_.Reset();
        // Put back last, so that messages during the teardown are still collected. It must be put
        // back, because the test's reporter holds a pointer to this fixture.
        SetMessageReporter(previousReporter_);
    }

    // The menu bar and the tool bar as the frame builds them, and the listener on the root.
    void BuildBars()
    {
        // A failed ASSERT leaves only this method; the calling test runs on unless it checks for
        // the failure itself. The listener comes last, over bars that are already filled.
        ASSERT_EQ(owner_.menus.FillMenu(Bar(), owner_.mainMenu.Get(), true, false), S_OK);
        ASSERT_EQ(owner_.menus.AddToolbarItems(At(top_.Get(), L"./Schema/MainToolbar").Get(), true), S_OK);
        ASSERT_EQ(shell::CAcceleratorTable::Create(owner_, top_.Get(), table_), S_OK);
    }
    HMENU Bar() const { return GetMenu(owner_.window); }
    // The pop-up of the bar's item at `position`, filled as it is when it opens.
    HMENU OpenPopup(int position)
    {
        // Null when the item at that position has no pop-up.
        HMENU popup = GetSubMenu(Bar(), position);
        EXPECT_TRUE(owner_.menus.OnInitMenuPopup(popup));
        return popup;
    }
    std::vector<std::wstring> Texts(HMENU menu) const
    {
        // One entry per position, so indexes match the menu's. A separator gives an empty text,
        // and a text over 255 characters is cut.
        std::vector<std::wstring> texts;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[256] = {};
            GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
            texts.emplace_back(text);
        }
        return texts;
    }
    // Windows answers UINT(-1) for an item that opens a pop-up and for a position that does not
    // exist.
    UINT IdAt(HMENU menu, int position) const { return GetMenuItemID(menu, position); }
    UINT StateAt(HMENU menu, int position) const
    {
        // Everything but the size starts at zero, so a position that does not exist reads as state
        // 0. The result is a set of MFS_ bits, to be tested with a mask.
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_STATE | MIIM_FTYPE;
        GetMenuItemInfoW(menu, UINT(position), TRUE, &info);
        return info.fState;
    }
    ComPtr<IUserObject> Script(const wchar_t* path) { return At(top_.Get(), path); }

    MessageReporter previousReporter_;
    std::vector<std::wstring> reports_;
    ComPtr<CPluginTestHost> host_;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_;
    CMenuTestOwner owner_;
    // Declared after the owner it is created over, so it is also destroyed before it.
    ComPtr<shell::CAcceleratorTable> table_;
};

} // namespace kinovane::testing
