// The menu manager over a test root: menus and buttons built from their
// objects, the IDs of scripts, the bars following their objects, and a chosen
// item or button reaching the command dispatcher through its script.
#include "CommandObjects.h"
#include "MenuFixture.h"

#include "CustomEventNames.h"
#include "OleValues.h"
#include "PopupMenus.h"
#include "com/ComIdentity.h"

#include <string>

using namespace kinovane;
using namespace kinovane::shell;
using namespace kinovane::testing;

namespace {

using Menus = MenuFixture;

// A null object gives an empty caption, so a button that carries no object can be passed as well.
std::wstring Caption(IUserObject* object)
{
    return object ? shell::TextOf(object, L"Caption") : L"";
}

// A failed merge is recorded but does not stop the helper; the caller gets whatever stands at the
// path.
ComPtr<IUserObject> Merge(IUserClassRoot* root, IUserObject* top, const std::wstring& xml, const wchar_t* path)
{
    EXPECT_EQ(root->MergeSchemaXML(xml.c_str()), S_OK);
    return At(top, path);
}

// Buttons are found by the Caption of the object in their data, not by the object's name. The
// answer is -1 when no button has it, so callers check the index before they use it.
int ButtonIndexOf(HWND toolbar, const wchar_t* caption)
{
    for (int i = 0; i < int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0)); ++i) {
        TBBUTTON button{};
        SendMessageW(toolbar, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button));
        if (Caption(reinterpret_cast<IUserObject*>(button.dwData)) == caption)
            return i;
    }
    return -1;
}

TBBUTTON ButtonAt(HWND toolbar, int index)
{
    TBBUTTON button{};
    SendMessageW(toolbar, TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&button));
    return button;
}

TEST_F(Menus, RecentFilesShowTheNewestFirstWithoutTheImporter)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<std::wstring> texts;
        std::vector<UINT> ids;
        bool enabled;
    };
    // The empty list yields a single disabled entry with ID 0. In the second case the later file
    // comes first but keeps its own index, so the IDs run down from 61001 to 61000, and the part
    // from '$' on is gone.
    const Case cases[] = {
        {{}, {L"(empty)"}, {0}, false},
        {{"C:\\one.ugh", "C:\\two.obj$Import_obj"}, {L"C:\\two.obj", L"C:\\one.ugh"}, {61001, 61000}, true},
    };
    for (const Case& c : cases) {
        owner_.menus.SetRecentFiles(c.files);
        HMENU menu = CreatePopupMenu();
        ASSERT_EQ(owner_.menus.FillMenu(menu, Script(L"./Schema/MainMenu/File/RecentFiles").Get(), true, true), S_OK);
        EXPECT_EQ(Texts(menu), c.texts);
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(IdAt(menu, int(i)), c.ids[i]);
            EXPECT_EQ((StateAt(menu, int(i)) & MFS_DISABLED) == 0, c.enabled);
        }
        // The menu was made by the test and belongs to no window, so the test destroys it.
        CMenuManager::DestroyMenuAndObjects(menu);
    }
}

TEST_F(Menus, ChoosingARecentFileOpensItAndDropsOneThatFails)
{
    owner_.menus.SetRecentFiles({"a.ugh", "b.ugh", "c.ugh"});
    // 61001 stands for index 1. The file opens, so the list keeps its three entries.
    EXPECT_TRUE(owner_.menus.OnCommand(MAKEWPARAM(61001, 0), 0));
    EXPECT_EQ(owner_.menus.RecentFiles().size(), 3u);
    owner_.openSucceeds = false;
    // 61002 stands for index 2. The owner reports a failure, so "c.ugh" is dropped, yet the
    // command still counts as handled.
    EXPECT_TRUE(owner_.menus.OnCommand(MAKEWPARAM(61002, 0), 0));
    EXPECT_EQ(owner_.opened, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(owner_.menus.RecentFiles(), (std::vector<std::string>{"a.ugh", "b.ugh"}));
}

TEST_F(Menus, APopupShowsItsItemsWithTheirScriptsStateWhenItOpens)
{
    BuildBars();
    HMENU file = GetSubMenu(Bar(), 0);
    EXPECT_EQ(GetMenuItemCount(file), 0) << "pop-ups are built when they open";
    file = OpenPopup(0);
    // The empty text at position 3 is the separator, and "InGroup" at position 4 comes from a
    // group, which has no line of its own.
    EXPECT_EQ(Texts(file),
              (std::vector<std::wstring>{L"New", L"Locked item", L"Ticked", L"", L"InGroup", L"Unlinked", L"Recent"}));
    // The ID is the CommandID of the script behind the item, not one from the item counter.
    EXPECT_EQ(IdAt(file, 0), 32912u);
    EXPECT_EQ(StateAt(file, 0) & (MFS_DISABLED | MFS_CHECKED), 0u);
    EXPECT_EQ(StateAt(file, 1) & MFS_DISABLED, UINT(MFS_DISABLED));
    EXPECT_EQ(StateAt(file, 2) & MFS_CHECKED, UINT(MFS_CHECKED));
    MENUITEMINFOW line{sizeof(line)};
    // The type is asked for because an empty text alone would not prove that the line is a
    // separator.
    line.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(file, 3, TRUE, &line);
    EXPECT_TRUE(line.fType & MFT_SEPARATOR);
    EXPECT_EQ(IdAt(file, 4), 32913u) << "a group's items stand in its place";
    EXPECT_GT(IdAt(file, 5), kFirstItemId) << "an item without a script gets a generated ID";
    EXPECT_EQ(CMenuManager::ItemObject(file, 0, true), Script(L"./Schema/MainMenu/File/New").Get());
    // A change shows the next time the pop-up opens.
    SetLong(Script(L"./Schema/Scripts/FileScripts/Locked").Get(), L"Enabled", 1);
    // The script has changed but the open pop-up still shows the old state, because the items are
    // only built again at the next opening.
    EXPECT_EQ(StateAt(file, 1) & MFS_DISABLED, UINT(MFS_DISABLED));
    OpenPopup(0);
    EXPECT_EQ(StateAt(file, 1) & MFS_DISABLED, 0u);
    // A pop-up that belongs to no menu bar object is left to the system.
    HMENU other = CreatePopupMenu();
    // A menu fresh from CreatePopupMenu has no object in its menu data, which is what the manager
    // goes by.
    EXPECT_FALSE(owner_.menus.OnInitMenuPopup(other));
    DestroyMenu(other);
}

TEST_F(Menus, GeneratedScriptIdsAreTheLowestFreeAndStayWithTheScript)
{
    // 35000 is taken by a command; the counter starts there.
    ComPtr<IUserObject> plain = Script(L"./Schema/Scripts/Plain");
    // The merge adds two objects to the Scripts folder: one that occupies the first ID of the
    // range, and a second script for which an ID is generated later.
    Merge(root_.Get(), top_.Get(),
          L"<schema><Folder name=\"Scripts\"><Command name=\"Taken\" CommandID=\"35000\"/>"
          L"<UIScript name=\"Second\"/></Folder></schema>",
          L"./Schema/Scripts/Taken");
    // The search starts at 35000, finds it taken and gives 35001. The ID is written into the
    // script and GenerateID is switched off, which the next two checks confirm.
    EXPECT_EQ(owner_.menus.GetScriptCommandId(plain.Get()), std::optional<UINT>(35001));
    EXPECT_EQ(LongOf(plain.Get(), L"CommandID"), 35001);
    EXPECT_FALSE(BoolOf(plain.Get(), L"GenerateID", true));
    EXPECT_EQ(owner_.menus.GetScriptCommandId(plain.Get()), std::optional<UINT>(35001)) << "kept";
    // The counter moved on when 35001 was given, so the second script gets 35002.
    EXPECT_EQ(owner_.menus.GetScriptCommandId(Script(L"./Schema/Scripts/Second").Get()), std::optional<UINT>(35002));
    // This script brings its own CommandID, which lies outside the generated range and is returned
    // as it stands.
    EXPECT_EQ(owner_.menus.GetScriptCommandId(Script(L"./Schema/Scripts/FileScripts/New").Get()),
              std::optional<UINT>(32912));
    // A Menu object is no UIScript, so its ID comes from the item counter. The bounds are checked
    // rather than an exact number, which would depend on how many IDs were given before.
    const std::optional<UINT> notAScript = owner_.menus.GetScriptCommandId(Script(L"./Schema/MainMenu/File").Get());
    ASSERT_TRUE(notAScript);
    EXPECT_GT(*notAScript, kFirstItemId);
    EXPECT_LT(*notAScript, kItemIdWrap);
}

TEST_F(Menus, NoScriptIdIsGivenWhenTheWholeRangeIsTaken)
{
    // In folders of a hundred, so that no folder grows long.
    std::wstring xml = L"<schema><Folder name=\"Scripts\">";
    // The loop makes 15000 commands, one for each ID from 35000 to 49999, in 150 folders. A folder
    // opens at 35000 and closes after 35099; the last ID, 49999, closes the last one, so the XML
    // is balanced.
    for (UINT id = kFirstScriptId; id < kScriptIdWrap; ++id) {
        if (id % 100 == 0)
            xml += L"<Folder name=\"f" + std::to_wstring(id) + L"\">";
        xml += L"<Command name=\"c" + std::to_wstring(id) + L"\" CommandID=\"" + std::to_wstring(id) + L"\"/>";
        if (id % 100 == 99)
            xml += L"</Folder>";
    }
    xml += L"</Folder></schema>";
    ASSERT_EQ(root_->MergeSchemaXML(xml.c_str()), S_OK);
    ComPtr<IUserObject> plain = Script(L"./Schema/Scripts/Plain");
    EXPECT_EQ(owner_.menus.GetScriptCommandId(plain.Get()), std::nullopt);
    // The search gives up before anything is written, so the script still asks for an ID and can
    // get one once a number is free.
    EXPECT_TRUE(BoolOf(plain.Get(), L"GenerateID", false)) << "nothing was given";
}

TEST_F(Menus, AChosenItemOrButtonRunsItsCommandThroughItsScript)
{
    BuildBars();
    // The pop-up has to be opened first: until then it holds no items, and a command ID could not
    // be traced to an object.
    HMENU file = OpenPopup(0);
    struct Case {
        const char* what;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<UINT> commands;
        std::vector<std::wstring> reports;
    };
    const int newButton = ButtonIndexOf(owner_.toolbar, L"New file");
    ASSERT_GE(newButton, 0);
    // The cases cover the ways a command arrives: lParam 0 looks in the owner's menu bar, a menu
    // handle looks in that menu, and the tool bar's window looks among the buttons. The button and
    // the first menu item run the same script, so both end in 32912.
    const Case cases[] = {
        {"menu item", MAKEWPARAM(32912, 0), 0, {32912}, {}},
        {"menu item in a group", MAKEWPARAM(32913, 0), reinterpret_cast<LPARAM>(file), {32913}, {}},
        {"tool button",
         MAKEWPARAM(ButtonAt(owner_.toolbar, newButton).idCommand, 0),
         reinterpret_cast<LPARAM>(owner_.toolbar),
         {32912},
         {}},
        {"item without a script",
         MAKEWPARAM(IdAt(file, 5), 0),
         0,
         {},
         {L"Error: Menu item is not linked to a script."}},
    };
    for (const Case& c : cases) {
        // Both records are emptied before each case, so that a command or a report left from the
        // case before cannot pass for this one.
        owner_.commands.clear();
        reports_.clear();
        EXPECT_TRUE(owner_.menus.OnCommand(c.wParam, c.lParam)) << c.what;
        EXPECT_EQ(owner_.commands, c.commands) << c.what;
        EXPECT_EQ(reports_, c.reports) << c.what;
    }
    EXPECT_FALSE(owner_.menus.OnCommand(MAKEWPARAM(12345, 0), 0)) << "an ID of no item is not the manager's";
}

TEST_F(Menus, TheMenuBarFollowsInsertsRemovalsAndCaptions)
{
    BuildBars();
    EXPECT_EQ(Texts(Bar()), (std::vector<std::wstring>{L"&File", L"&Edit"}));
    ComPtr<IUserObject> edit = Script(L"./Schema/MainMenu/Edit");
    ComPtr<IUserObject> help;
    // The third argument is the child to insert before, so "Help" lands between the two menus. The
    // test never calls the manager here: the bar changes because the objects do.
    ASSERT_EQ(owner_.mainMenu->CreateChildByName(L"Help", L"MenuItem", edit.Get(), help.put()), S_OK);
    EXPECT_EQ(Texts(Bar()), (std::vector<std::wstring>{L"&File", L"Help", L"&Edit"}));
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"Changes");
    ASSERT_EQ(edit->SetValueByName(L"Caption", &text), S_OK);
    // The string stays the test's own after the call and is freed here.
    VariantClear(&text);
    EXPECT_EQ(Texts(Bar()), (std::vector<std::wstring>{L"&File", L"Help", L"Changes"}));
    ASSERT_EQ(Script(L"./Schema/MainMenu/File")->RemoveSelf(), S_OK);
    EXPECT_EQ(Texts(Bar()), (std::vector<std::wstring>{L"Help", L"Changes"}));
    // An item moved out of the bar leaves it; one moved in joins it.
    ComPtr<IUserObject> folder = Script(L"./Schema/Scripts");
    ASSERT_EQ(folder->MoveChild(help.Get(), nullptr), S_OK);
    EXPECT_EQ(Texts(Bar()), (std::vector<std::wstring>{L"Changes"}));
    // With no sibling given the child goes to the end, so "Help" now stands behind "Changes" and
    // not where it was before.
    ASSERT_EQ(owner_.mainMenu->MoveChild(help.Get(), nullptr), S_OK);
    EXPECT_EQ(Texts(Bar()), (std::vector<std::wstring>{L"Changes", L"Help"}));
}

TEST_F(Menus, TheToolbarShowsItsButtonsAndFollowsItsObjects)
{
    BuildBars();
    HWND bar = owner_.toolbar;
    // The five are the "New file" button, a separator, the two buttons of the group and "Open".
    // The positions used below rest on this order.
    ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 5);
    EXPECT_TRUE(ButtonAt(bar, 1).fsStyle & TBSTYLE_SEP);
    for (int i : {2, 3}) {
        EXPECT_TRUE(ButtonAt(bar, i).fsStyle & TBSTYLE_CHECK) << i;
        EXPECT_TRUE(ButtonAt(bar, i).fsStyle & TBSTYLE_GROUP) << i;
    }
    EXPECT_TRUE(ButtonAt(bar, 2).fsState & TBSTATE_CHECKED) << "its script is checked";
    EXPECT_EQ(ButtonAt(bar, 0).idCommand, 32912);

    // A button added to the group goes after the group's last one, before "Open".
    ComPtr<IUserObject> group = Script(L"./Schema/MainToolbar/Modes");
    ComPtr<IUserObject> third;
    // The new button is given no sibling to stand before. It takes position 4, right behind the
    // group's buttons at 2 and 3, and "Open" moves on to 5.
    ASSERT_EQ(group->CreateChildByName(L"Third", L"ToolButton", nullptr, third.put()), S_OK);
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 6);
    EXPECT_EQ(reinterpret_cast<IUserObject*>(ButtonAt(bar, 4).dwData), third.Get());
    EXPECT_GE(owner_.toolbarChanges, 1);
    // A script's state shows on its buttons at once.
    SetLong(Script(L"./Schema/Scripts/FileScripts/New").Get(), L"Enabled", 0);
    EXPECT_FALSE(ButtonAt(bar, 0).fsState & TBSTATE_ENABLED);
    // The group goes with its buttons.
    ASSERT_EQ(group->RemoveSelf(), S_OK);
    // Of the six buttons three belonged to the group. The first button, the separator and "Open"
    // remain, which puts "Open" at position 2.
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_EQ(ButtonIndexOf(bar, L"Open"), 2);
}

TEST_F(Menus, AButtonKeepsItsObjectWhileRemovalEventsAreHeld)
{
    BuildBars();
    const int index = ButtonIndexOf(owner_.toolbar, L"Open");
    ASSERT_GE(index, 0);
    // The ID is read before the removal, since it is the way back to the button afterwards.
    const UINT id = UINT(ButtonAt(owner_.toolbar, index).idCommand);
    ASSERT_EQ(root_->BlockEvents(TRUE), S_OK);
    {
        // The inner scope drops the test's own reference to the object, so that the reads below do
        // not lean on it but on the reference held by the button.
        ComPtr<IUserObject> open = Script(L"./Schema/MainToolbar/Open");
        ASSERT_EQ(open->RemoveSelf(), S_OK);
    }
    // The button outlived the removal it never heard of: its object is still there to read.
    IUserObject* object = owner_.menus.GetToolButtonObject(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(shell::NameOf(object), L"Open");
    root_->BlockEvents(FALSE);
}

TEST_F(Menus, AToggleButtonFlipsItsBoolAndShowsTheNewState)
{
    // Both scripts are fetched before the merge below, which names the toggle again and so sets
    // properties on the existing object.
    ComPtr<IUserObject> toggle = Script(L"./Schema/Scripts/Toggle");
    ComPtr<IUserObject> target = Script(L"./Schema/Scripts/Target");
    // The toggle flips the Enabled of another script.
    ASSERT_EQ(root_->MergeSchemaXML(L"<schema><Folder name=\"Scripts\"><ToggleBoolScript name=\"Toggle\" "
                                    L"Instance=\"./Schema/Scripts/Target\" "
                                    L"Property=\"./Schema/Classes/Script/Enabled\"/></Folder></schema>"),
              S_OK);
    // If either path did not resolve, the toggle would have nothing to flip and the checks below
    // would fail for a misleading reason.
    ASSERT_TRUE(ObjectRefOf(toggle.Get(), L"Instance"));
    ASSERT_TRUE(ObjectRefOf(toggle.Get(), L"Property"));
    BuildBars();
    const int index = ButtonIndexOf(owner_.toolbar, L"Second");
    ASSERT_GE(index, 0);
    const WPARAM click = MAKEWPARAM(ButtonAt(owner_.toolbar, index).idCommand, 0);
    // Three clicks go off, on and off again, so both directions are seen and the first one is
    // repeated. The bool therefore has to start as True.
    for (bool expected : {false, true, false}) {
        ASSERT_TRUE(owner_.menus.OnCommand(click, reinterpret_cast<LPARAM>(owner_.toolbar)));
        // The fallback is the opposite of the expected value, so a property that cannot be read
        // fails the check instead of passing by accident.
        EXPECT_EQ(BoolOf(target.Get(), L"Enabled", !expected), expected);
        // The button is read right after the click, without a refresh in between, so the state
        // must have reached it during the command.
        EXPECT_EQ((ButtonAt(owner_.toolbar, index).fsState & TBSTATE_CHECKED) != 0, expected);
    }
    EXPECT_TRUE(owner_.commands.empty()) << "a toggle is no command";
}

TEST_F(Menus, ToolTipsAddTheKeyAndAreCutToTheirBuffer)
{
    BuildBars();
    // The lambda asks for the tip the way the tool bar does, by the button's command ID. The text
    // is copied into a string before `info`, which may hold the characters, goes out of scope.
    const auto tip = [&](const wchar_t* caption) {
        NMTTDISPINFOA info{};
        info.hdr.idFrom = UINT_PTR(ButtonAt(owner_.toolbar, ButtonIndexOf(owner_.toolbar, caption)).idCommand);
        EXPECT_TRUE(owner_.menus.OnToolTipText(&info));
        return std::string(info.lpszText);
    };
    EXPECT_EQ(tip(L"New file"), "New file (Ctrl+N)");
    ComPtr<IUserObject> button = Script(L"./Schema/MainToolbar/Open");
    const std::wstring longCaption(100, L'x');
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(longCaption.c_str());
    ASSERT_EQ(button->SetValueByName(L"Caption", &text), S_OK);
    VariantClear(&text);
    // The structure's text buffer holds 80 characters, so 79 and the terminator fit and the other
    // 21 of the 100 are cut.
    EXPECT_EQ(tip(longCaption.c_str()), std::string(79, 'x'));
}

TEST_F(Menus, AContextMenuShowsTheMenusOfTheObjectsClassAndActsOnTheChoice)
{
    // One context menu names UIScript as its target class and the other names none. The lists
    // below show that only the first contributes an item for a script.
    ASSERT_EQ(root_->MergeSchemaXML(L"<schema><Folder name=\"ContextMenus\"><ContextMenu name=\"Scripts\" "
                                    L"TargetClass=\"UIScript\"><MenuItem name=\"RunIt\" "
                                    L"Script=\"./Schema/Scripts/FileScripts/New\"/></ContextMenu>"
                                    L"<ContextMenu name=\"Nothing\"/></Folder></schema>"),
              S_OK);
    std::vector<std::vector<std::wstring>> shown;
    UINT answer = 0;
    // The replacement records the texts and answers at once, so no menu waits for a user. It reads
    // `answer` by reference, so setting the variable before a call decides what that call chooses.
    // The former tracker is put back at the end.
    const MenuTracker previous = SetMenuTracker([&](HMENU menu, POINT, HWND) {
        shown.push_back(Texts(menu));
        return answer;
    });
    IUserObject* folders[] = {top_.Get()};
    ComPtr<IUserObject> script = Script(L"./Schema/Scripts/FileScripts/New");
    // A script's class can hold nothing: the "New" pop-up and its separator go.
    answer = 32920;
    // The call answers the ID that was chosen, here the one the tracker returned.
    EXPECT_EQ(owner_.menus.ShowContextMenu(owner_.window, 10, 20, script.Get(), folders, 1, true), 32920u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::vector<std::wstring>{L"Cut", L"Copy", L"Paste", L"Delete", L"Rename", L"RunIt"}));
    // Without the default object menu only the class's own menus show.
    answer = 0;
    owner_.menus.ShowContextMenu(owner_.window, 10, 20, script.Get(), folders, 1, false);
    EXPECT_EQ(shown[1], (std::vector<std::wstring>{L"RunIt"}));
    // A holder's "New" lists the class it may hold; without an undo handler none is made.
    ASSERT_EQ(root_->MergeSchemaXML(L"<schema><ClassFolder name=\"Classes\"><Class name=\"Holder\">"
                                    L"<Create Target=\"class:Command\" FilterType=\"Specific\"/></Class>"
                                    L"</ClassFolder><Holder name=\"holder\"/></schema>"),
              S_OK);
    ComPtr<IUserObject> folder = Script(L"./Schema/holder");
    ASSERT_TRUE(folder);
    LONG before = 0;
    folder->GetChildCount(&before, 0);
    // The first ID of the "Create" range picks the first entry under "New", which is the one class
    // that Holder may create.
    answer = kFirstCreateId;
    owner_.menus.ShowContextMenu(owner_.window, 10, 20, folder.Get(), folders, 1, true);
    ASSERT_EQ(shown.size(), 3u);
    // The record holds the top level only, so "New" appears without its entries; the empty text
    // behind it is the separator.
    EXPECT_EQ(shown[2], (std::vector<std::wstring>{L"New", L"", L"Cut", L"Copy", L"Paste", L"Delete", L"Rename"}));
    LONG after = 0;
    folder->GetChildCount(&after, 0);
    // The entry was chosen, but the manager has no undo handler in this test, so the number of
    // children must stay as it was.
    EXPECT_EQ(after, before);
    SetMenuTracker(previous);
}

TEST_F(Menus, AScriptLanguagesDebuggerOpensTheEditorAndResumesOrStopsTheRun)
{
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><ClassFolder name="Classes">
  <Class name="ScriptLanguage"><CustomEvent name="StartDebugger">
    <Parameter name="Script" DataType="datatype:InstanceRef"/><Parameter name="Info" DataType="datatype:InstanceRef"/>
  </CustomEvent><CustomEvent name="Other"/></Class>
  <Class name="DebugRun"><CustomEvent name="Resume"/><CustomEvent name="Stop"/></Class>
</ClassFolder>
<ScriptLanguage name="Lua"/><DebugRun name="Run"/></schema>)"),
              S_OK);
    BuildBars();
    ComPtr<IUserObject> language = Script(L"./Schema/Lua");
    ComPtr<IUserObject> run = Script(L"./Schema/Run");
    ComPtr<IUserObject> script = Script(L"./Schema/Scripts/Plain");
    ASSERT_TRUE(language && run && script);
    ComPtr<CCustomEventNames> heard;
    // A new object starts with one reference, and Attach takes it over without adding another.
    heard.Attach(new CCustomEventNames());
    // The connection listens to the run object alone, so the recorded names show what was fired on
    // the run and not on the language.
    CEventConnection listening(run.Get(), heard.Get(), eventCustom, DWORD(-1), nullptr, ltInstance);
    // The variant borrows the pointer without adding a reference and must not be cleared. That
    // holds because the test keeps `script` and `run` alive until the end.
    auto objectValue = [](IUserObject* object) {
        VARIANT value;
        V_VT(&value) = VT_UNKNOWN;
        V_UNKNOWN(&value) = object;
        return value;
    };
    struct Case {
        const char* what;
        IUserObject* source;
        const wchar_t* event;
        int parameters;
        int editorResult;
        size_t opened;
        std::vector<std::wstring> heardByRun;
    };
    // The editor's answer decides what the run hears: 1 gives "Resume", 2 gives "Stop" and 0 gives
    // nothing. The last two cases must not open the editor: one fires another event on a language,
    // the other an event on an object that is no language, whose "Resume" is heard simply because
    // the test fired it.
    const Case cases[] = {
        {"resumed", language.Get(), L"StartDebugger", 2, 1, 1, {L"Resume"}},
        {"stopped", language.Get(), L"StartDebugger", 2, 2, 1, {L"Stop"}},
        {"closed", language.Get(), L"StartDebugger", 2, 0, 1, {}},
        {"another event", language.Get(), L"Other", 0, 1, 0, {}},
        {"not a language", run.Get(), L"Resume", 0, 1, 0, {L"Resume"}},
    };
    for (const Case& c : cases) {
        owner_.debugged.clear();
        heard->names.clear();
        owner_.debugResult = c.editorResult;
        VARIANT parameters[2] = {objectValue(script.Get()), objectValue(run.Get())};
        ASSERT_EQ(c.source->FireCustomEventByName(c.event, c.parameters ? parameters : nullptr, c.parameters), S_OK)
            << c.what;
        // This check stops the test when the count is wrong, because the lines below read the
        // first entry.
        ASSERT_EQ(owner_.debugged.size(), c.opened) << c.what;
        if (c.opened) {
            // The objects travelled through variants as IUnknown, so they are compared by COM
            // identity and not by pointer.
            EXPECT_TRUE(SameComObject(owner_.debugged[0].first, script.Get())) << c.what;
            EXPECT_TRUE(SameComObject(owner_.debugged[0].second, run.Get())) << c.what;
        }
        EXPECT_EQ(heard->names, c.heardByRun) << c.what;
    }
}

} // namespace
