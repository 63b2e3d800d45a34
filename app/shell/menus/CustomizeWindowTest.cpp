// The "Customize User Interface" window over a test user interface: what it
// shows when it opens, its commands' states, Show Hidden, Restore Defaults as
// one step of its own history, export of the ticked objects only, import,
// Reset with an empty history, the context menu and the close box; and a
// screenshot of the window.
#include "CustomizeWindow.h"

#include "CommandObjects.h"
#include "DialogStandIns.h"
#include "OleValues.h"
#include "ModalWindow.h"
#include "PluginTestHost.h"
#include "PopupMenus.h"
#include "SchemaTestHelpers.h"
#include "ObjectTree.h"
#include "ShortcutTree.h"
#include "WindowCapture.h"
#include "FileDialogs.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"
#include "undo/UndoHandler.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;
using shell::CCustomizeWindow;
using shell::CheckTreeRequest;
using shell::ICustomizeOwner;
using shell::MenuTracker;
using shell::SetCheckTreeChooser;
using shell::SetMenuTracker;

namespace {

// What the tests add to the user interface: a script the user made, a
// hidden folder, preferences and a mouse configuration.
constexpr const wchar_t* kUserObjects = LR"(<schema>
  <Folder name="Scripts">
    <Command name="Mine" CommandID="33100" Desc="My command" Key="M" Modifiers="Ctrl" Enabled="False"
             _guid="{11111111-2222-3333-4444-555555555555}"/>
  </Folder>
  <Folder name="Secret" objectflags="Hidden"/>
  <PreferenceFolder name="Preferences">
    <ViewPreferences name="View"/>
  </PreferenceFolder>
  <Folder name="MouseConfigurations">
    <MouseConfig name="Default"/>
  </Folder>
</schema>)";

// Each wide character is cut down to one char, so the text handed in must be plain ASCII, as the
// object paths, value names and labels of these tests are.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Read as binary, so the text is compared byte for byte as it was written. A file that cannot be
// opened gives an empty string, which then fails the search for an expected element.
std::string ReadFile(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A failed read is recorded as a test failure under the value's name and gives false, so a
// misspelled name cannot pass as a value that is off.
bool BoolOf(IUserObject* object, const wchar_t* name)
{
    BOOL value = FALSE;
    EXPECT_EQ(object->GetValueBoolByName(name, &value), S_OK) << Narrow(name);
    return value != FALSE;
}

// Stands in for the main frame. Its root is whatever the test host holds at the moment of the
// call, so the window and the tests see the same root before and after a reset.
class CTestCustomizeOwner final : public ICustomizeOwner {
public:
    HWND OwnerWindow() noexcept override { return window.Handle(); }
    ComPtr<IUserClassRoot> UserInterfaceRoot() noexcept override { return host->userInterface; }
    HRESULT SaveUserInterfaceFile() noexcept override
    {
        ++saves;
        return S_OK;
    }
    HRESULT ResetUserInterface() noexcept override
    {
        // Counted before the new root is made, so the number tells how often the window asked, not
        // how often it worked.
        ++resets;
        ComPtr<IUserClassRoot> fresh;
        // On failure the function leaves before anything is swapped, and the old root stays the
        // current one.
        if (FAILED(host->CreateUserInterface(L"UserInterface", L"UserInterface", nullptr, fresh.put())))
            return E_FAIL;
        // The old root must be put aside before the host's pointer is overwritten: TearDown
        // destroys roots through this list, and a window may still be bound to the old one at this
        // point.
        retired.push_back(host->userInterface);
        host->userInterface = fresh;
        return S_OK;
    }

    CRecordingWindow window{640, 480, true};
    // Not owned. The fixture sets it in SetUp and declares its own host_ ahead of the owner, so
    // the host outlives this pointer.
    CPluginTestHost* host = nullptr;
    // Roots replaced by a reset, kept until TearDown hands them to DestroyRoot.
    std::vector<ComPtr<IUserClassRoot>> retired;
    int saves = 0;
    int resets = 0;
};

class CustomizeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Message boxes are answered here instead of being shown, so no test waits for a user.
        // What was asked is kept as "caption: text", for example "Warning: This will reset ...".
        previousReporter_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
            reports_.push_back(std::wstring(caption ? caption : L"") + L": " + (text ? text : L""));
            // With no answer queued the reply is No, so a question the test did not foresee does
            // not get its consent.
            if (answers_.empty())
                return IDNO;
            const int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
        host_.Attach(new CPluginTestHost());
        owner_.host = host_.Get();
        ComPtr<IUserClassRoot> root;
        ASSERT_EQ(host_->CreateUserInterface(L"UserInterface", L"UserInterface", nullptr, root.put()), S_OK);
        // The test objects are merged before the root becomes the host's user interface, so a
        // window opened later finds them there from the start.
        ASSERT_EQ(root->MergeSchemaXML(kUserObjects), S_OK);
        host_->userInterface = root;
    }
    void TearDown() override
    {
        // The window goes first because it is bound to the root that is destroyed below. The
        // message reporter is put back last, so whatever is reported on the way down still lands
        // in reports_.
        Close();
        SetCheckTreeChooser(nullptr);
        SetFileDialogRunner(nullptr);
        // The current root joins the replaced ones, so one loop takes them all down: one root
        // after an ordinary test, two after a single reset.
        owner_.retired.push_back(host_->userInterface);
        // The check for null matters when SetUp stopped early: TearDown runs all the same, and the
        // host may then have no root.
        for (const ComPtr<IUserClassRoot>& root : owner_.retired)
            if (root)
                host_->DestroyRoot(root.Get());
        owner_.retired.clear();
        host_->userInterface = nullptr;
        SetMessageReporter(previousReporter_);
    }

    // Opens a window as the frame does, but without its modal loop: the
    // test sends the messages.
    void Open(const wchar_t* start = nullptr, bool showHidden = false)
    {
        // A failed ASSERT here leaves only this helper, not the test that called it; the failure
        // is recorded and the test goes on with its next line.
        ASSERT_EQ(CCustomizeWindow::Create(owner_, static_cast<IEditCharacter2*>(host_.Get()), window_), S_OK);
        if (start)
            window_->SetStartObject(UserAt(start).Get());
        window_->SetInitialShowHidden(showHidden);
        ASSERT_TRUE(window_->CreateCustomizeWindow());
        // The window is made hidden, and no modal loop runs here, so the test has to show it
        // itself.
        ShowWindow(window_->Window(), SW_SHOWNORMAL);
        ASSERT_TRUE(window_->CustomizeRoot()) << "the window's own root";
    }
    void Close()
    {
        // Does nothing when no window was opened or when it has already ended by itself, so
        // TearDown can call it after a test that closed its window. The handle is destroyed while
        // the object still has a reference, because the window's messages on the way out go to
        // that object.
        if (window_ && window_->Window())
            DestroyWindow(window_->Window());
        window_ = nullptr;
    }

    ComPtr<IUserObject> UserTop()
    {
        // Asked anew at each call instead of being kept, because a reset replaces the root; after
        // it the same path leads to the object of the new user interface.
        ComPtr<IUserObject> top;
        host_->userInterface->QueryInterface(IID_PPV_ARGS(top.put()));
        return top;
    }
    ComPtr<IUserObject> UserAt(const wchar_t* path) { return At(UserTop().Get(), path); }
    // Enabled and Checked of a script of the window's own root.
    bool Enabled(const wchar_t* name)
    {
        const ComPtr<IUserObject> script =
            At(window_->CustomizeRoot(), (std::wstring(L"./Schema/Scripts/") + name).c_str());
        // The value starts as FALSE, so a missing script would look like a disabled one. The
        // EXPECT turns that case into a failure; without it, a check that Undo is disabled would
        // pass for a wrong name too.
        BOOL value = FALSE;
        EXPECT_TRUE(script && SUCCEEDED(script->GetValueBoolByName(L"Enabled", &value))) << Narrow(name);
        return value != FALSE;
    }
    bool ShowHiddenChecked()
    {
        // Stays FALSE when the value cannot be read. The Show Hidden test expects both states in
        // turn, so a read that fails shows up where the check mark should be set.
        BOOL value = FALSE;
        At(window_->CustomizeRoot(), L"./Schema/Scripts/ShowHidden")->GetValueBoolByName(L"Checked", &value);
        return value != FALSE;
    }
    // A tool button pressed, as the tool bar reports it.
    void PressButton(UINT id)
    {
        // The low word carries the command and lParam the tool bar's handle, which tells this from
        // a menu choice, where lParam is 0. The message is sent, not posted, so it has been
        // handled when the helper returns.
        SendMessageW(window_->Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(window_->Menus().Toolbar()));
    }
    // The item of the menu bar's pop-up at `position` with that text, chosen
    // after the pop-up opened.
    bool ChooseMenuItem(int position, const wchar_t* text)
    {
        HMENU popup = GetSubMenu(GetMenu(window_->Window()), position);
        // Windows sends this message before it shows a pop-up, and the window may fill or change
        // the menu in answer. The items are therefore counted and read after it.
        SendMessageW(window_->Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(position, 0));
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            wchar_t item[256] = {};
            GetMenuStringW(popup, UINT(i), item, 256, MF_BYPOSITION);
            // Only the beginning has to match, so an item whose text goes on with a shortcut after
            // a tab is found by its plain name.
            if (std::wstring(item).rfind(text, 0) == 0) {
                SendMessageW(window_->Window(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(popup, i), 0), 0);
                return true;
            }
        }
        return false;
    }
    std::wstring LastUndo()
    {
        // No history, a failed call and a missing description all give an empty string. The tests
        // read that as "nothing to undo".
        BSTR text = nullptr;
        std::wstring result;
        if (window_->UndoHandler() && SUCCEEDED(window_->UndoHandler()->GetLastUndoDescription(&text)) && text)
            result = text;
        // The text was copied into the result above, so the BSTR can be freed here. SysFreeString
        // accepts null, which covers the paths without a description.
        SysFreeString(text);
        return result;
    }
    // Answers every file dialog with `path` (none: cancelled).
    void AnswerFileDialogs(const std::wstring& path)
    {
        // The path is captured by value because the runner stays in place after this helper
        // returns, until it is replaced or TearDown removes it.
        SetFileDialogRunner([path](OPENFILENAMEA& dialog, bool) -> BOOL {
            if (path.empty())
                return FALSE;
            // The dialog structure is the ANSI one, hence the narrow copy, bounded by the size of
            // the caller's buffer.
            strcpy_s(dialog.lpstrFile, dialog.nMaxFile, Narrow(path).c_str());
            return TRUE;
        });
    }
    static std::wstring TempFile(const wchar_t* name)
    {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        // The process id keeps test runs that go on side by side apart: in process 1234,
        // "export.xml" becomes "kinovane-customize-1234-export.xml" in the temporary folder.
        return std::wstring(folder) + L"kinovane-customize-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    }

    MessageReporter previousReporter_;
    std::vector<std::wstring> reports_;
    // Replies for the message boxes, used from the front, one for each question.
    std::deque<int> answers_;
    // Declared ahead of the owner and the window. Members are destroyed in reverse order, so the
    // host goes after both of them.
    ComPtr<CPluginTestHost> host_;
    CTestCustomizeOwner owner_;
    ComPtr<CCustomizeWindow> window_;
};

TEST_F(CustomizeWindow, OpensWithItsOwnMenuBarAndToolBar)
{
    Open();
    HMENU bar = GetMenu(window_->Window());
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    wchar_t text[64] = {};
    GetMenuStringW(bar, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"File");
    GetMenuStringW(bar, 1, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Edit");
    HWND toolbar = window_->Menus().Toolbar();
    std::vector<int> ids;
    for (int i = 0; i < int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0)); ++i) {
        TBBUTTON button{};
        SendMessageW(toolbar, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button));
        // Separators are noted as 0, whatever command they carry, so that the list below shows the
        // grouping as well as the order.
        ids.push_back((button.fsStyle & BTNS_SEP) ? 0 : button.idCommand);
    }
    // Undo and Redo, then Cut, Copy, Paste and Delete, then Restore Defaults (411), with a
    // separator between the groups.
    EXPECT_EQ(ids, (std::vector<int>{32917, 32918, 0, 32919, 32920, 32921, 32922, 0, 411}));
    // The window has bound itself to the program's root while it was made; the test made no call
    // for it.
    EXPECT_TRUE(SUCCEEDED(window_->BoundRoot() ? S_OK : E_FAIL));
    EXPECT_EQ(SendMessageW(window_->Window(), uikit::kMsgModalKeyQuery, 0, 0), 1)
        << "keys go to the focused control: no binding fires in the window";
    HWND before = GetFocus();
    SendMessageW(toolbar, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(GetFocus(), before) << "the tool bar never takes the focus";
}

TEST_F(CustomizeWindow, TheStartObjectDecidesTheTreeAndTheCommandStates)
{
    struct Case {
        const wchar_t* start;
        const wchar_t* shortcut; // the list's choice
        bool copy, cut, del, rename, restore;
    };
    // With nothing selected the commands on an object are off, yet Restore Defaults stays on. A
    // script the user made allows everything, a System object only Copy, and the root's top
    // everything but Restore Defaults.
    const Case cases[] = {
        {nullptr, L"Root", false, false, false, false, true},
        {L"./Schema/Scripts/Mine", L"Scripts", true, true, true, true, true},
        // A System object: its defaults are the schema's, not to be restored.
        {L"./Schema/MainToolbar", L"Main Toolbar", true, false, false, false, false},
        // The root's top has no parent: it counts as System.
        {L".", L"Root", true, true, true, true, false},
    };
    // A new window for each case, because the start object has to be set before the window is
    // made. Close at the end of the turn ends one window before Open replaces it.
    for (const Case& c : cases) {
        const std::string label = c.start ? Narrow(c.start) : "nothing";
        Open(c.start);
        EXPECT_TRUE(c.start ? window_->Selected() != nullptr : window_->Selected() == nullptr) << label;
        HWND combo = window_->ShortcutBar()->Combo();
        wchar_t chosen[64] = {};
        // The combo box reports its choice as an index, so the text is fetched in a second step.
        SendMessageW(combo, CB_GETLBTEXT, SendMessageW(combo, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(chosen));
        EXPECT_STREQ(chosen, c.shortcut) << label;
        EXPECT_EQ(Enabled(L"Copy"), c.copy) << label;
        EXPECT_EQ(Enabled(L"Cut"), c.cut) << label;
        EXPECT_EQ(Enabled(L"Delete"), c.del) << label;
        EXPECT_EQ(Enabled(L"Rename"), c.rename) << label;
        EXPECT_EQ(Enabled(L"RestoreDefaults"), c.restore) << label;
        EXPECT_FALSE(Enabled(L"Undo")) << label << ": nothing done in the window yet";
        EXPECT_FALSE(Enabled(L"Redo")) << label;
        // The tool bar shows the same states.
        EXPECT_EQ((SendMessageW(window_->Menus().Toolbar(), TB_GETSTATE, shell::kCommandCopyObject, 0) &
                   TBSTATE_ENABLED) != 0,
                  c.copy)
            << label;
        Close();
    }
}

TEST_F(CustomizeWindow, ShowHiddenTogglesTheCheckMarkAndTheHiddenObjects)
{
    // Both starting states are run, so the same menu item is seen to switch hidden objects on in
    // one turn and off in the other.
    for (const bool initially : {false, true}) {
        Open(nullptr, initially);
        // The cast reaches RowOf, which gives null for an object that has no row in the tree; that
        // is how a hidden object is told from a shown one.
        auto* tree = static_cast<panes::CObjectTree*>(window_->ShortcutBar()->InnerTree());
        const ComPtr<IUserObject> secret = UserAt(L"./Schema/Secret");
        EXPECT_EQ(ShowHiddenChecked(), initially);
        EXPECT_EQ(tree->RowOf(secret.Get()) != nullptr, initially);
        // Position 1 is the Edit menu. Starting from false, the choice must leave the window's
        // flag, the check mark and the folder's row all on.
        ASSERT_TRUE(ChooseMenuItem(1, L"Show Hidden Objects"));
        EXPECT_EQ(window_->ShowHidden(), !initially);
        EXPECT_EQ(ShowHiddenChecked(), !initially);
        EXPECT_EQ(tree->RowOf(secret.Get()) != nullptr, !initially);
        Close();
    }
}

TEST_F(CustomizeWindow, RestoreDefaultsIsOneStepOfTheWindowsHistory)
{
    Open(L"./Schema/Scripts/Mine");
    const ComPtr<IUserObject> mine = UserAt(L"./Schema/Scripts/Mine");
    PressButton(shell::kCommandRestoreDefaults);
    // The script was merged with a description, the key M, Ctrl and Enabled="False". After the
    // restore these read as empty, -1, 0 and true.
    EXPECT_EQ(TextOf(mine.Get(), L"Desc"), L"");
    EXPECT_EQ(LongOf(mine.Get(), L"Key"), -1);
    EXPECT_EQ(LongOf(mine.Get(), L"Modifiers"), 0);
    EXPECT_TRUE(BoolOf(mine.Get(), L"Enabled"));
    EXPECT_TRUE(Exists(UserTop().Get(), L"./Schema/Scripts/Mine")) << "the name is no value to restore";
    EXPECT_EQ(TextOf(mine.Get(), L"_guid"), L"{11111111-2222-3333-4444-555555555555}") << "the identity stays";
    EXPECT_EQ(LastUndo(), L"Restore Defaults");
    // State updates are gathered behind a timer, and this test runs no message loop, so the timer
    // would not fire. The direct call brings the states up to date before they are read.
    window_->UpdateCustomizeStates();
    EXPECT_TRUE(Enabled(L"Undo"));

    PressButton(shell::kCommandUndo);
    EXPECT_EQ(TextOf(mine.Get(), L"Desc"), L"My command");
    // 1 is what "Ctrl" in the test schema reads as, so the value from before the restore is back.
    EXPECT_EQ(LongOf(mine.Get(), L"Modifiers"), 1);
    EXPECT_FALSE(BoolOf(mine.Get(), L"Enabled"));
    EXPECT_EQ(LastUndo(), L"") << "one undo took the whole restore back";
}

TEST_F(CustomizeWindow, ResetBindsTheNewUserInterfaceWithAnEmptyHistory)
{
    Open(L"./Schema/Scripts/Mine");
    // The reference keeps the old root alive over the reset. Its address cannot be reused
    // meanwhile, so the comparison with the new root is meaningful.
    const ComPtr<IUserClassRoot> before = host_->userInterface;
    PressButton(shell::kCommandRestoreDefaults);
    // The history must hold a step first, otherwise finding it empty after the reset would prove
    // nothing.
    ASSERT_FALSE(LastUndo().empty());

    // First the refusal: the owner is not asked, the window stays bound to the same root and the
    // step recorded above remains.
    answers_ = {IDNO};
    window_->ExecuteCommand(shell::kCommandResetUI);
    EXPECT_EQ(owner_.resets, 0);
    EXPECT_EQ(window_->BoundRoot(), before.Get());
    EXPECT_FALSE(LastUndo().empty()) << "No keeps the history";
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].rfind(L"Warning: This will reset all user interface elements", 0), 0u);

    answers_ = {IDYES};
    window_->ExecuteCommand(shell::kCommandResetUI);
    EXPECT_EQ(owner_.resets, 1);
    EXPECT_EQ(window_->BoundRoot(), host_->userInterface.Get());
    EXPECT_NE(window_->BoundRoot(), before.Get());
    EXPECT_EQ(LastUndo(), L"");
    // The selected script belonged to the old root, so the selection is dropped and not carried
    // over to the new one.
    EXPECT_FALSE(window_->Selected());
    // Compared as COM objects and not as pointers, since two interfaces of one object may have
    // different addresses.
    EXPECT_TRUE(SameComObject(window_->ShortcutBar()->TreeRoot().Get(), UserTop().Get()));
    // Changes of the new user interface are steps of the window's new history.
    VARIANT caption;
    V_VT(&caption) = VT_BSTR;
    V_BSTR(&caption) = SysAllocString(L"Renamed");
    // The change is made straight on the object, not by a command of the window, and must still
    // turn up in its history. This shows that the recording has moved to the new root.
    ASSERT_EQ(UserAt(L"./Schema/Shortcuts/Classes")->SetValueByName(L"Caption", &caption), S_OK);
    // Frees the string allocated above.
    VariantClear(&caption);
    EXPECT_FALSE(LastUndo().empty());
}

TEST_F(CustomizeWindow, ExportWritesOnlyTheTickedObjects)
{
    Open();
    const std::wstring path = TempFile(L"export.xml");
    // A file left from an earlier run under the same process id would spoil the checks that
    // nothing was written.
    DeleteFileW(path.c_str());
    struct Case {
        const char* name;
        bool confirm;
        std::wstring file;
    };
    // The two cancelled cases come first because they must find no file at the path. The confirmed
    // one is last, since its file is read after the loop. The empty path in the second case makes
    // the file dialog answer with Cancel.
    const Case cases[] = {{"cancelled in the check tree", false, path},
                          {"cancelled in the file dialog", true, L""},
                          {"confirmed", true, path}};
    for (const Case& c : cases) {
        SetCheckTreeChooser([&](CheckTreeRequest& request) {
            EXPECT_EQ(request.title, L"Export Schema");
            EXPECT_EQ(request.mode, 1);
            // The folder is ticked together with the one script in it, while its other scripts,
            // such as Undo, are left alone. The checks after the loop rely on exactly this choice.
            for (const wchar_t* ticked : {L"./Schema/Scripts", L"./Schema/Scripts/Mine"})
                request.checks->SetEntry(UserAt(ticked).Get(), 1);
            return c.confirm;
        });
        AnswerFileDialogs(c.file);
        window_->ExecuteCommand(shell::kCommandExportUI);
        if (c.file.empty() || !c.confirm) {
            EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << c.name << ": nothing written";
        }
    }
    const std::string text = ReadFile(path);
    DeleteFileW(path.c_str());
    // The search minds upper and lower case: the schema merged in SetUp spells the attribute
    // "name", the exported file is expected to spell it "Name".
    EXPECT_NE(text.find("Name=\"Mine\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Name=\"Undo\""), std::string::npos) << "an unticked sibling stays out";
    EXPECT_EQ(text.find("Name=\"MainMenu\""), std::string::npos) << "an unticked folder stays out";
    // The marks are gone once the file is written.
    DWORD flags = 0;
    // The mask asks for all flag bits; the one for saving is picked out below.
    ASSERT_EQ(UserAt(L"./Schema/Scripts/Mine")->GetFlags(0xFFFFFFFF, &flags), S_OK);
    EXPECT_EQ(flags & kFlagSaving, 0u);
}

TEST_F(CustomizeWindow, ImportIsOneStepAndABadFileChangesNothing)
{
    Open();
    const std::wstring good = TempFile(L"import.xml");
    const std::wstring bad = TempFile(L"broken.xml");
    {
        // The stream is a temporary, so it is closed and its text written out at the end of the
        // statement, before the import opens the file.
        std::ofstream(std::filesystem::path(good))
            << "<schema><Folder name=\"Scripts\"><Command name=\"Imported\" CommandID=\"33200\"/>"
               "<Command name=\"Second\" CommandID=\"33201\"/></Folder></schema>";
        // Cut off in the middle of a tag, so it is not well-formed XML. The part before the break
        // names a real folder and a script, which must not get in.
        std::ofstream(std::filesystem::path(bad)) << "<schema><Folder name=\"Scripts\"><Command name=\"Broken\"";
    }
    // The bad file comes first, while the report list is still empty, so the single report counted
    // below can only stem from it.
    AnswerFileDialogs(bad);
    window_->ExecuteCommand(shell::kCommandImportUI);
    EXPECT_FALSE(Exists(UserTop().Get(), L"./Schema/Scripts/Broken"));
    EXPECT_EQ(reports_.size(), 1u) << "the user hears why";

    AnswerFileDialogs(good);
    window_->ExecuteCommand(shell::kCommandImportUI);
    EXPECT_TRUE(Exists(UserTop().Get(), L"./Schema/Scripts/Imported"));
    EXPECT_TRUE(Exists(UserTop().Get(), L"./Schema/Scripts/Second"));
    EXPECT_EQ(LastUndo(), L"Import Schema");
    // The good file brought in two scripts, and this one undo has to remove both.
    window_->ExecuteCommand(shell::kCommandUndo);
    EXPECT_FALSE(Exists(UserTop().Get(), L"./Schema/Scripts/Imported"));
    EXPECT_FALSE(Exists(UserTop().Get(), L"./Schema/Scripts/Second"));
    DeleteFileW(good.c_str());
    DeleteFileW(bad.c_str());
}

TEST_F(CustomizeWindow, TheContextMenuOffersTheWindowsOwnItemsFirst)
{
    Open(L"./Schema/MouseConfigurations/Default");
    std::vector<std::wstring> texts;
    UINT apply = 0;
    // Takes the place of the pop-up on the screen: it notes the texts of the top level and returns
    // the command of the wanted item, as if the user had picked it. When the item is missing it
    // returns 0, the value for no choice.
    const MenuTracker previous = SetMenuTracker([&](HMENU menu, POINT, HWND) -> UINT {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[256] = {};
            GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
            texts.emplace_back(text);
            if (std::wstring(text) == L"Apply Mouse Configuration")
                apply = GetMenuItemID(menu, i);
        }
        return apply;
    });
    const ComPtr<IUserObject> config = UserAt(L"./Schema/MouseConfigurations/Default");
    EXPECT_EQ(window_->OnContextMenu(20, 30, config.Get()), S_OK);
    // Put back before the ASSERT below, which may leave the test: the tracker refers to local
    // variables and must not outlive them.
    SetMenuTracker(previous);
    ASSERT_NE(apply, 0u);
    // Positions in the list of texts stand for positions in the menu, so the order of the two
    // iterators is the order on the screen.
    const auto cut = std::find(texts.begin(), texts.end(), L"Cut");
    const auto applyText = std::find(texts.begin(), texts.end(), L"Apply Mouse Configuration");
    EXPECT_NE(cut, texts.end());
    EXPECT_LT(cut, applyText) << "the Class menu first, then the MouseConfig menu";
    // The proof that the command ran lies in its effect: the view preferences now refer to the
    // configuration the menu was opened on.
    const ComPtr<IUserObject> chosen = shell::ObjectRefOf(UserAt(L"./Schema/Preferences/View").Get(), L"MouseConfig");
    EXPECT_TRUE(SameComObject(chosen.Get(), config.Get())) << "the chosen item ran in the window";
    // Without an object there is nothing to build a menu for, and the call says so with E_FAIL.
    EXPECT_EQ(window_->OnContextMenu(0, 0, nullptr), E_FAIL);
}

TEST_F(CustomizeWindow, ADoubleClickedScriptOpensItsCodeInTheScriptEditor)
{
    // The test scripts have no code of their own, so a class is added that inherits from UIScript
    // and has a property of the script code type, with one object of it in the Scripts folder.
    ASSERT_EQ(host_->userInterface->MergeSchemaXML(LR"(<schema>
  <ClassFolder name="Classes"><Class name="CodedScript"><Inherit Target="class:UIScript"/>
    <Property name="ScriptCode" DataType="datatype:ScriptCode"/></Class></ClassFolder>
  <Folder name="Scripts"><CodedScript name="Coded"/></Folder>
</schema>)"),
              S_OK);
    // Returns the editor that was in place, which is put back at the end of the test, so that
    // later tests find the value editors as they were.
    const ValueEditor previousValueEditor = shell::HandInValueEditors();
    std::vector<std::pair<IUserObject*, std::wstring>> opened;
    // Notes what would be opened and returns at once, so no editor window appears.
    const shell::ScriptEditorRunner previousRunner = shell::SetScriptEditorRunner(
        [&](IEditCharacter*, IUserObject* object, const wchar_t* property, IUserObject* debugInfo) {
            EXPECT_FALSE(debugInfo);
            opened.emplace_back(object, property);
            return 0;
        });
    Open();
    struct Case {
        const wchar_t* path;
        size_t opened;
    };
    const Case cases[] = {
        {L"./Schema/Scripts/Coded", 1},
        {L"./Schema/Scripts/Mine", 0}, // a script without code
        {L"./Schema/Preferences", 0},  // not a script
    };
    for (const Case& c : cases) {
        opened.clear();
        const ComPtr<IUserObject> object = UserAt(c.path);
        // S_OK is expected in all three cases; whether an editor opened shows only in the list.
        EXPECT_EQ(window_->OnActivateObject(object.Get()), S_OK) << Narrow(c.path);
        // An ASSERT, because the lines below read the first entry and need it to be there.
        ASSERT_EQ(opened.size(), c.opened) << Narrow(c.path);
        if (c.opened) {
            EXPECT_TRUE(SameComObject(opened[0].first, object.Get()));
            EXPECT_EQ(opened[0].second, L"ScriptCode");
        }
    }
    shell::SetScriptEditorRunner(previousRunner);
    SetValueEditor(previousValueEditor);
}

// The "..." of an object reference or path: the picker offers the objects of
// the data type's filter class from the root and stores the choice; "Clear"
// stores an empty reference or path; Cancel changes nothing; a reference
// type without a filter class opens nothing and is left to others.
TEST_F(CustomizeWindow, AnObjectReferenceIsEditedInTheObjectPicker)
{
    // Pick holds a reference and Where a path, both limited to Gadget objects, while the type of
    // Bare names no filter class. No Customize window is opened here: the test calls the value
    // editing directly.
    ASSERT_EQ(host_->userInterface->MergeSchemaXML(LR"(<schema>
  <ClassFolder name="Classes">
    <Class name="Gadget"/>
    <Class name="Holder"><Property name="Pick" DataType="datatype:GadgetRef"/>
      <Property name="Where" DataType="datatype:GadgetPath"/>
      <Property name="Bare" DataType="datatype:BareRef"/></Class>
  </ClassFolder>
  <DataTypeFolder name="DataTypes">
    <ObjectRef name="GadgetRef" Filter="class:Gadget"/>
    <ObjectPath name="GadgetPath" Filter="class:Gadget"/>
    <ObjectRef name="BareRef"/>
  </DataTypeFolder>
  <Folder name="Gadgets"><Gadget name="One"/><Gadget name="Two"/></Folder>
  <Holder name="Holder"/>
</schema>)"),
              S_OK);
    const ValueEditor previousValueEditor = shell::HandInValueEditors();
    const ComPtr<IUserObject> holder = UserAt(L"./Schema/Holder");
    const ComPtr<IUserObject> two = UserAt(L"./Schema/Gadgets/Two");
    // Goes from the property's name to its property object, from there to the data type, and
    // returns that as an object, the form in which the editor call takes it.
    const auto dataTypeOf = [&](const wchar_t* property) {
        ComPtr<IUserProperty> found;
        ComPtr<IUserDataType> type;
        ComPtr<IUserObject> object;
        EXPECT_EQ(holder->GetPropertyByName(property, found.put()), S_OK);
        EXPECT_EQ(found->get_DataType(type.put()), S_OK);
        EXPECT_EQ(type.As(&object), S_OK);
        return object;
    };
    const auto pathOf = [](IUserObject* object) {
        kinovane::CBstr path;
        EXPECT_EQ(object->GetPath(path.put()), S_OK);
        return std::wstring(path.Get() ? path.Get() : L"");
    };
    // Makes both kinds comparable: the target of the reference is turned into its path, the path
    // property is read as text. An empty reference gives an empty string like an empty path.
    const auto shown = [&](const wchar_t* property) -> std::wstring {
        if (std::wstring(property) == L"Pick") {
            const ComPtr<IUserObject> target = shell::ObjectRefOf(holder.Get(), property);
            return target ? pathOf(target.Get()) : L"";
        }
        return TextOf(holder.Get(), property);
    };
    enum class Answer { Choose, Clear, Cancel };
    struct Case {
        const wchar_t* property;
        Answer answer;
        std::wstring stored; // the path of the reference, or the path stored
    };
    const std::wstring twoPath = pathOf(two.Get());
    // The order counts, because the holder is shared by all cases. Choose stores the path of Two,
    // Cancel must leave it there, and Clear then empties it, once for each property.
    const Case cases[] = {
        {L"Pick", Answer::Choose, twoPath},  {L"Pick", Answer::Cancel, twoPath},  {L"Pick", Answer::Clear, L""},
        {L"Where", Answer::Choose, twoPath}, {L"Where", Answer::Cancel, twoPath}, {L"Where", Answer::Clear, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.property) + " answer " + std::to_string(int(c.answer)));
        std::vector<shell::ObjectPickRequest> asked;
        const shell::ObjectPicker previousPicker = shell::SetObjectPicker([&](shell::ObjectPickRequest& request) {
            // Copies the request but not its result, since the request belongs to the caller and
            // the checks below run after the call has returned.
            asked.push_back({request.owner, request.root, request.current, request.filter, request.selectionType,
                             request.showEmbedded, request.multiple});
            // The picker has three outcomes: true with an object means chosen, true without one
            // means Clear, and false means Cancel.
            if (c.answer == Answer::Choose)
                two.As(&request.chosen);
            return c.answer != Answer::Cancel;
        });
        // True for Cancel as well: it says that the editor took care of this type, not that a
        // value changed.
        EXPECT_TRUE(EditValueInProgram(host_.Get(), dataTypeOf(c.property).Get(), holder.Get(), c.property, nullptr));
        shell::SetObjectPicker(previousPicker);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(SameComObject(asked[0].filter, UserAt(L"./Schema/Classes/Gadget").Get()));
        EXPECT_TRUE(SameComObject(asked[0].root, UserTop().Get())) << "the search starts at the root";
        // The path type shows embedded objects unless told otherwise.
        EXPECT_EQ(asked[0].showEmbedded, std::wstring(c.property) == L"Where");
        EXPECT_FALSE(asked[0].multiple);
        // A second edit starts at the value the first one stored.
        if (c.answer == Answer::Cancel) {
            EXPECT_TRUE(SameComObject(asked[0].current, two.Get()));
        }
        EXPECT_EQ(shown(c.property), c.stored);
    }

    bool opened = false;
    const shell::ObjectPicker previousPicker = shell::SetObjectPicker([&](shell::ObjectPickRequest&) {
        opened = true;
        return true;
    });
    // Without a filter class the call returns false, and the picker set above must not have been
    // asked.
    EXPECT_FALSE(EditValueInProgram(host_.Get(), dataTypeOf(L"Bare").Get(), holder.Get(), L"Bare", nullptr));
    EXPECT_FALSE(opened);
    shell::SetObjectPicker(previousPicker);
    SetValueEditor(previousValueEditor);
}

TEST_F(CustomizeWindow, TheCloseBoxEndsTheLoopAndTakesTheWindowsRootAlong)
{
    // Not opened through Open, because this test runs the real modal loop, starting from the
    // hidden window.
    ASSERT_EQ(CCustomizeWindow::Create(owner_, static_cast<IEditCharacter2*>(host_.Get()), window_), S_OK);
    ASSERT_TRUE(window_->CreateCustomizeWindow());
    // Held beyond the end of the window, so that the test can still ask the root afterwards
    // whether it was taken down.
    const ComPtr<IUserObject> customRoot(window_->CustomizeRoot());
    ASSERT_TRUE(customRoot);
    // Posted, not sent: the message has to wait in the queue until RunModal starts to read it.
    // Sent, it would be handled before the loop began.
    PostMessageW(window_->Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window_->RunModal(), 0);
    EXPECT_FALSE(window_->Window());
    EXPECT_FALSE(window_->CustomizeRoot());
    EXPECT_TRUE(IsWindowEnabled(owner_.window.Handle()));
    ComPtr<IUserObject> schema;
    // The reference keeps the root object itself alive, so a path that no longer leads to a script
    // means its contents are gone.
    EXPECT_NE(customRoot->GetObjectByPath(L"./Schema/Scripts/SaveUI", schema.put()), S_OK)
        << "the window's root was taken down";
}

TEST_F(CustomizeWindow, Screenshot)
{
    Open(L"./Schema/Scripts/Mine");
    // A fixed size keeps the picture comparable from run to run, and the size message lets the
    // window lay out its two panes.
    SetWindowPos(window_->Window(), nullptr, 0, 0, 700, 520, SWP_NOMOVE | SWP_NOZORDER);
    // The messages waiting after the change of size are handled first, so the picture is taken of
    // a window that has been drawn.
    PumpMessages();
    RECT frame{};
    GetWindowRect(window_->Window(), &frame);
    CMemoryBitmap picture(frame.right - frame.left, frame.bottom - frame.top);
    CopyWindowSurface(window_->Window(), picture);
    EXPECT_TRUE(picture.SavePng(BuildFolderFile(L"customize-window.png")));
    // The two panes are drawn: the tree and the browser are not the dialog's plain face.
    RECT tree{}, browser{};
    // Both rectangles are in screen coordinates, so the right edge of the tree can be compared
    // directly with the left edge of the browser.
    GetWindowRect(window_->ShortcutBar()->InnerTreeWindow(), &tree);
    GetWindowRect(window_->BrowserWindow(), &browser);
    EXPECT_GT(tree.right - tree.left, 100);
    EXPECT_GT(browser.right - browser.left, 100);
    EXPECT_LT(tree.right, browser.left) << "side by side";
}

} // namespace
