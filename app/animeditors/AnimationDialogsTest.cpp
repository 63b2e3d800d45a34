/*
 * Drives the dialogs as a user would and checks what they leave behind. A fixture opens a dialog
 * through an editor command or AskGroups, RunDialogSteps runs the given steps against its window,
 * and the test then looks at the animations, the undo steps, the registry and the files. File
 * dialogs are replaced by functions that answer at once, so no test waits for a person. The last
 * test calls ChooseTextFile directly and inspects the structure it would pass to the system
 * dialog.
 */
#include <gtest/gtest.h>

#include "FileDialogs.h"
#include "KeyEditorFixture.h"
#include "KeyframeEditor.h"
#include "KeyframeEditorResources.h"
#include "RegistryKey.h"
#include "ScratchFolder.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <commctrl.h>

#include <string>

namespace kinovane::testing {
namespace {

constexpr char kSettings[] = "Software\\Kinovane Tests\\AnimationDialogsTest";
// Where the split dialog keeps its choices when the editor is opened with kSettings.
constexpr char kSplitSettings[] = "Software\\Kinovane Tests\\AnimationDialogsTest\\SplitAnimations";

// The editor over the fixture's Walk; its file dialogs answer with files of a
// scratch folder.
class AnimationDialogs : public KeyEditorFixture {
protected:
    void SetUp() override
    {
        KeyEditorFixture::SetUp();
        // Removed before the editor opens, so values left by an interrupted run cannot stand in
        // for the defaults.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        host_->window = main_.Handle();
        // Frames 12 and 20 fall inside the range 11-20 that the split test cuts; frame 11 has no
        // key, which shows that no end key was added.
        Keys(1, kTranslationKeys, "1 12 20 30");
        editor_ = OpenEditor(main_.Handle(), kSettings);
        ASSERT_TRUE(editor_);
        // file_ is read at each call, so a step can change it between two clicks; while it is
        // empty the function answers as if cancelled. The title is recorded before that, so
        // cancelled requests show up in titles_ too.
        editor_->SetFileChooser([this](HWND, bool save, const wchar_t*, const wchar_t* title, std::wstring& path) {
            titles_ += std::wstring(title) + (save ? L" (save);" : L" (open);");
            if (file_.empty())
                return false;
            path = folder_.Path() + L"\\" + std::wstring(file_.begin(), file_.end());
            return true;
        });
        // Drops what the set-up recorded, so the undo checks see the dialog's own step.
        handler_->Clear();
    }
    void TearDown() override
    {
        // The window may be gone already, and editor_ is null if SetUp stopped at its assertion,
        // since TearDown runs even then.
        if (editor_ && editor_->Window())
            DestroyWindow(editor_->Window());
        editor_ = nullptr;
        PumpMessages();
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        KeyEditorFixture::TearDown();
    }
    void Run(UINT command, const std::vector<std::function<void(HWND)>>& steps)
    {
        const size_t ran = RunDialogSteps(
            main_, [&] { editor_->Execute(command); }, steps);
        // Fewer steps than given would mean the dialog did not open or closed early, and the
        // checks inside the skipped steps would be missed silently.
        EXPECT_EQ(ran, steps.size());
        EXPECT_TRUE(IsWindowEnabled(main_.Handle())) << "the main window is enabled again";
    }
    // Sent, not posted: the dialog has handled the click when this returns, so a step can look at
    // the result on its next line.
    static void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
    ComPtr<IAnimation> Find(const wchar_t* name)
    {
        ComPtr<IAnimation> animation;
        Bstr text(name);
        return SUCCEEDED(character_->GetAnimByName(text.b, animation.put())) ? animation : nullptr;
    }
    std::string Text(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    CRecordingWindow main_{800, 600, false};
    ComPtr<CKeyframeEditor> editor_;
    CScratchFolder folder_;
    // A name inside the scratch folder, widened character by character above, so it must be plain
    // ASCII.
    std::string file_;
    std::wstring titles_;
};

TEST_F(AnimationDialogs, SplitCutsTheTypedRangesAsOneUndoStepAndKeepsItsChoices)
{
    struct Case {
        int syntax;
        const wchar_t* text;
    } cases[] = {
        {0, L"Step 1-10\r\nRun 11-20\r\n'Long Jump' 21-30"},
        {1, L"1-10 Step\r\n11-20 Run\r\n21-30 Long Jump"},
    };
    // Both syntaxes describe the same three ranges, so the same checks serve for each.
    for (const Case& c : cases) {
        handler_->Clear();
        Run(33199, {[&](HWND d) {
                SetDlgItemTextW(d, IDC_SPLIT_TEXT, c.text);
                SendDlgItemMessageW(d, IDC_SPLIT_SYNTAX, CB_SETCURSEL, c.syntax, 0);
                // Unchecked, so the new animations hold just the copied keys; it also makes the
                // stored "Create" 0, which differs from its default of 1.
                CheckDlgButton(d, IDC_FORCE_ENDS, BST_UNCHECKED);
                Click(d, IDOK);
            }});
        for (const wchar_t* name : {L"Step", L"Run", L"Long Jump"}) {
            ComPtr<IAnimation> made = Find(name);
            ASSERT_TRUE(made) << c.syntax;
            EXPECT_EQ(NumFramesOf(made.Get()), 10) << c.syntax;
        }
        ComPtr<IKeyFrameList> run = BoneKeyList(skeleton_.Get(), Find(L"Run").Get(), 1, kTranslationKeys);
        // Range 11-20 starts at frame 1 of the new animation: source key 12 becomes 12 - 11 + 1 =
        // 2, and key 20 becomes 10.
        EXPECT_EQ(KeyFrames(run.Get()), (std::vector<LONG>{2, 10}));
        EXPECT_EQ(LastUndo(), L"Split Animation");
        // One Undo must take away the whole split, which also clears the names for the next case.
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_FALSE(Find(L"Run"));
        CRegistryKey key;
        ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kSplitSettings, KEY_READ));
        // 9 is not a value the dialog writes, so a missing entry fails the comparison.
        EXPECT_EQ(ReadDword(key.Handle(), "Syntax").value_or(9), DWORD(c.syntax));
        EXPECT_EQ(ReadDword(key.Handle(), "Create").value_or(9), 0u);
    }
    // Opened again without touching the controls: they must show what the last case stored.
    Run(33199, {[&](HWND d) {
            EXPECT_EQ(SendDlgItemMessageW(d, IDC_SPLIT_SYNTAX, CB_GETCURSEL, 0, 0), 1) << "the syntax kept";
            EXPECT_EQ(IsDlgButtonChecked(d, IDC_FORCE_ENDS), BST_UNCHECKED);
            Click(d, IDCANCEL);
        }});
}

TEST_F(AnimationDialogs, SplitLoadsLinesOfEitherEndingAndSavesTheTextAsItIs)
{
    // The first line ends in LF alone and the second in CR LF; loading must give both CR LF
    // without doubling the second line's CR.
    folder_.Write("ranges.txt", {'A', ' ', '1', ' ', '2', '\n', 'B', ' ', '3', ' ', '4', '\r', '\n'});
    file_ = "ranges.txt";
    std::wstring loaded;
    Run(33199, {[&](HWND d) {
            Click(d, IDC_SPLIT_LOAD);
            wchar_t text[64] = {};
            GetDlgItemTextW(d, IDC_SPLIT_TEXT, text, 64);
            loaded = text;
            SetDlgItemTextW(d, IDC_SPLIT_TEXT, L"Walk 1-10\r\nRun 11-20");
            // Changed between the clicks, so that Save writes to another file than the one loaded.
            file_ = "saved.txt";
            Click(d, IDC_SPLIT_SAVE);
            Click(d, IDCANCEL);
        }});
    EXPECT_EQ(loaded, L"A 1 2\r\nB 3 4\r\n");
    EXPECT_EQ(Text(folder_.Read("saved.txt")), "Walk 1-10\r\nRun 11-20");
    EXPECT_EQ(titles_, L"Load (open);Save (save);");
    EXPECT_FALSE(Find(L"Run")) << "Cancel splits nothing";
}

TEST_F(AnimationDialogs, AppendJoinsTheCheckedAnimationsInTheListsOrder)
{
    // Walk is cut to 10 frames, so that 10, 20 and 5 tell the three animations apart in the sums
    // below.
    ASSERT_EQ(walk_->put_NumFrames(10), S_OK);
    Keys(1, kTranslationKeys, "1 10");
    ComPtr<IAnimation> run, idle;
    Bstr runName(L"Run"), idleName(L"Idle");
    ASSERT_EQ(character_->CreateAnimation(runName.b, run.put()), S_OK);
    ASSERT_EQ(run->put_NumFrames(20), S_OK);
    ASSERT_EQ(character_->CreateAnimation(idleName.b, idle.put()), S_OK);
    ASSERT_EQ(idle->put_NumFrames(5), S_OK);
    handler_->Clear();
    struct Case {
        bool runFirst;
        const char* info;
    } cases[] = {{false, "Walk;1;10;\r\nRun;11;30;\r\n"}, {true, "Run;1;20;\r\nWalk;21;30;\r\n"}};
    // Walk's 10 frames and then Run's 20 give 1-10 and 11-30; with Run first they give 1-20 and
    // 21-30.
    for (const Case& c : cases) {
        file_ = "info.txt";
        Run(33200, {[&](HWND d) {
                HWND list = GetDlgItem(d, IDC_APPEND_LIST);
                ASSERT_EQ(ListView_GetItemCount(list), 3);
                ListView_SetCheckState(list, 2, FALSE); // Idle
                if (c.runFirst) {
                    ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
                    // The move works from the selection mark, and selecting an item by message
                    // does not set that mark, so the test sets it itself.
                    SendMessageW(list, LVM_SETSELECTIONMARK, 0, 1);
                    Click(d, IDC_APPEND_UP);
                    Click(d, IDC_APPEND_UP); // already first: nothing
                }
                SetDlgItemTextW(d, IDC_APPEND_NAME, L"Joined");
                Click(d, IDOK);
            }});
        EXPECT_EQ(Text(folder_.Read("info.txt")), c.info);
        ComPtr<IAnimation> joined = Find(L"Joined");
        ASSERT_TRUE(joined);
        // 10 + 20 in either order; the 5 frames of the unchecked Idle must not count.
        EXPECT_EQ(NumFramesOf(joined.Get()), 30);
        EXPECT_EQ(LastUndo(), L"Append Animations");
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_FALSE(Find(L"Joined")) << "one Undo removes it";
    }
    // The file is asked for once per OK, with the save form of the dialog.
    EXPECT_EQ(titles_, L"Save animation frame info (save);Save animation frame info (save);");
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

class GroupChoice : public KeyEditorFixture {
protected:
    void SetUp() override
    {
        KeyEditorFixture::SetUp();
        for (const wchar_t* name : {L"Arms", L"Legs"}) {
            ComPtr<IGroup> group;
            Bstr text(name);
            ASSERT_EQ(model_->CreateGroup(text.b, group.put()), S_OK);
            ComPtr<IUserObject> object;
            ASSERT_EQ(group.As(&object), S_OK);
            ULONG id = 0;
            ASSERT_EQ(object->GetID(&id), S_OK);
            // Kept in order of creation, the order in which the list is expected to show the
            // groups.
            ids_.push_back(id);
        }
    }
    bool Ask(const std::vector<std::function<void(HWND)>>& steps)
    {
        bool ok = false;
        RunDialogSteps(
            main_, [&] { ok = AskGroups(main_.Handle(), model_.Get(), groups_); }, steps);
        return ok;
    }
    CRecordingWindow main_{400, 300, false};
    std::vector<ULONG> ids_, groups_;
};

TEST_F(GroupChoice, KeepsTheCheckedGroupsAndCancelChoosesNone)
{
    EXPECT_TRUE(Ask({[](HWND d) {
        wchar_t caption[64] = {};
        GetWindowTextW(d, caption, 64);
        EXPECT_EQ(std::wstring(caption), L"Select Groups");
        HWND list = GetDlgItem(d, IDC_SELECT_LIST);
        ASSERT_EQ(ListView_GetItemCount(list), 2);
        EXPECT_TRUE(ListView_GetCheckState(list, 0) && ListView_GetCheckState(list, 1)) << "all checked at first";
        ListView_SetCheckState(list, 1, FALSE);
        // The same message a press of OK sends: the button's ID in the low word and BN_CLICKED,
        // which is 0, in the high word.
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    }}));
    EXPECT_EQ(groups_, std::vector<ULONG>{ids_[0]});

    // Emptied, so that a Cancel that wrote to the list would be noticed.
    groups_.clear();
    EXPECT_FALSE(Ask({[](HWND d) { SendMessageW(d, WM_COMMAND, IDCANCEL, 0); }}));
    EXPECT_TRUE(groups_.empty()) << "Cancel chooses no group";
}

// The editors' text files are asked for through the program's file
// dialogs: the extension picks the filter list and the extension a name
// typed without one gets.
TEST(TextFileChoice, TheExtensionPicksTheFiltersAndTheDefaultExtension)
{
    struct Case {
        const wchar_t* extension;
        bool save;
        const wchar_t* firstPattern;
        const wchar_t* defaultExtension;
    };
    const Case cases[] = {
        {L"lua", false, L"*.lua", L"lua"},
        {L"lua", true, L"*.lua", L"lua"},
        {L"txt", true, L"*.txt", L"txt"},
        {nullptr, false, L"*.txt", L"txt"},
    };
    for (const Case& c : cases) {
        const std::wstring name = c.extension ? c.extension : L"(none)";
        OPENFILENAMEW asked{};
        // Starts as the opposite of what is expected, so the check holds only if the runner was
        // really called.
        bool saved = !c.save;
        const WideFileDialogRunner previous = SetWideFileDialogRunner([&](OPENFILENAMEW& dialog, bool save) -> BOOL {
            // A flat copy: its string pointers are read after ChooseTextFile has returned, so they
            // must point at text that outlives the call.
            asked = dialog;
            saved = save;
            return wcscpy_s(dialog.lpstrFile, dialog.nMaxFile, L"C:\\chosen") == 0;
        });
        std::wstring path;
        const bool chosen = ChooseTextFile(nullptr, c.save, c.extension, L"Load", path);
        // Put back before the first assertion, which would otherwise leave the replacement in
        // place for later tests.
        SetWideFileDialogRunner(previous);
        ASSERT_TRUE(chosen) << name;
        EXPECT_EQ(saved, c.save) << name;
        ASSERT_TRUE(asked.lpstrFilter) << name;
        // Steps over the first label and its zero to reach the first pattern.
        EXPECT_STREQ(asked.lpstrFilter + wcslen(asked.lpstrFilter) + 1, c.firstPattern) << name;
        EXPECT_STREQ(asked.lpstrDefExt, c.defaultExtension) << name;
        EXPECT_STREQ(asked.lpstrTitle, L"Load") << name;
        EXPECT_EQ(path, L"C:\\chosen") << name;
    }
}

} // namespace
} // namespace kinovane::testing
