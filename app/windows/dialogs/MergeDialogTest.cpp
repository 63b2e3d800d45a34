// The Merge dialog: what takes part at first, the check rules of its tree,
// the hidden objects it leaves out, and the schema extension it hands back.
#include "dialogs/MergeDialog.h"

#include "SchemaTestHelpers.h"
#include "TestTree.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"
#include "tree/ObjectFlags.h"

#include <commctrl.h>

#include <string>

namespace kinovane::testing {
namespace {

// A source of its own:
//   Source: Skeleton (Hip (Knee)), Animations (Walk), Secret [System] (Key [System]),
//   Shell [System] (Inner), Scratch [NoPersist]
class MergeDialogTest : public TreeTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since top_, DefineClass and Create used below are
        // inherited from it. The tree is built anew for every test, so a flag set in one test
        // cannot reach another.
        TreeTest::SetUp();
        node_ = DefineClass(L"Node");
        source_ = Create(top_.Get(), L"Source", node_.Get());
        skeleton_ = Create(source_.Get(), L"Skeleton", node_.Get());
        hip_ = Create(skeleton_.Get(), L"Hip", node_.Get());
        knee_ = Create(hip_.Get(), L"Knee", node_.Get());
        animations_ = Create(source_.Get(), L"Animations", node_.Get());
        walk_ = Create(animations_.Get(), L"Walk", node_.Get());
        secret_ = Create(source_.Get(), L"Secret", node_.Get());
        key_ = Create(secret_.Get(), L"Key", node_.Get());
        shell_ = Create(source_.Get(), L"Shell", node_.Get());
        inner_ = Create(shell_.Get(), L"Inner", node_.Get());
        scratch_ = Create(source_.Get(), L"Scratch", node_.Get());
        // Inner is left out of this list on purpose: without the System flag it is included and
        // takes its System parent Shell along. Key does carry the flag, so nothing below Secret
        // brings Secret in.
        for (IUserObject* system : {secret_.Get(), key_.Get(), shell_.Get()})
            ASSERT_EQ(system->SetFlags(kFlagSystem, kFlagSystem), S_OK);
        // NoPersist keeps Scratch out of the visible rows but not out of the first choice, which
        // looks at the System flag alone.
        ASSERT_EQ(scratch_->SetFlags(kFlagNoPersist, kFlagNoPersist), S_OK);
    }

    static LONG Entry(ICheckTable& table, IUserObject* object)
    {
        // A failed lookup reads as 0, so an object without an entry and one with an explicit 0
        // both count as left out.
        LONG value = 0;
        return SUCCEEDED(table.GetEntry(object, &value)) ? value : 0;
    }
    std::wstring Included(ICheckTable& table)
    {
        std::wstring names;
        // The order is fixed, each parent before its children, and the names are joined by single
        // spaces. The expected strings in the tests must list the names in this same order.
        for (IUserObject* o : {source_.Get(), skeleton_.Get(), hip_.Get(), knee_.Get(), animations_.Get(), walk_.Get(),
                               secret_.Get(), key_.Get(), shell_.Get(), inner_.Get(), scratch_.Get()})
            if (Entry(table, o) == 1)
                names += (names.empty() ? L"" : L" ") + NameOf(o);
        return names;
    }
    static HTREEITEM Row(HWND tree, const wchar_t* name)
    {
        // The search uses its own stack. The child is pushed after the sibling and so is popped
        // first, which visits rows from top to bottom. Missing siblings and children are pushed as
        // null and skipped, and an empty tree ends with nullptr.
        std::vector<HTREEITEM> pending{TreeView_GetRoot(tree)};
        while (!pending.empty()) {
            const HTREEITEM item = pending.back();
            pending.pop_back();
            if (!item)
                continue;
            // A row text is cut at 63 characters plus the terminator, so only shorter names can be
            // found.
            wchar_t text[64] = {};
            TVITEMW data{};
            data.mask = TVIF_TEXT;
            data.hItem = item;
            data.pszText = text;
            data.cchTextMax = 64;
            TreeView_GetItem(tree, &data);
            if (std::wstring(text) == name)
                return item;
            pending.push_back(TreeView_GetNextSibling(tree, item));
            pending.push_back(TreeView_GetChild(tree, item));
        }
        return nullptr;
    }
    // Space on the row, as on its check box.
    static void PressSpace(HWND tree, HTREEITEM row)
    {
        // A failed assertion leaves only this helper: the test is marked as failed, but the
        // calling step goes on.
        ASSERT_NE(row, nullptr);
        // The space key acts on the selected row, so the selection has to come first. The messages
        // go straight to the tree without a message loop to translate them, which is why WM_CHAR
        // is sent by hand.
        TreeView_SelectItem(tree, row);
        SendMessageW(tree, WM_KEYDOWN, VK_SPACE, 0);
        SendMessageW(tree, WM_CHAR, L' ', 0);
        SendMessageW(tree, WM_KEYUP, VK_SPACE, 0);
    }

    CRecordingWindow owner_;
    ComPtr<IUserClass> node_;
    ComPtr<IUserObject> source_, skeleton_, hip_, knee_, animations_, walk_, secret_, key_, shell_, inner_, scratch_;
};

TEST_F(MergeDialogTest, SystemObjectsStartExcludedUnlessSomethingBelowThemIsNot)
{
    CCheckTable all;
    // Shell is expected because of Inner, and Scratch because NoPersist does not exclude. Only
    // Secret and Key stay out.
    MarkInitialInclusion(source_.Get(), false, all);
    EXPECT_EQ(Included(all), L"Source Skeleton Hip Knee Animations Walk Shell Inner Scratch");
    // A fresh table keeps entries of the first marking from showing up in the second result.
    // Source is still expected, as the ancestor of both branches.
    CCheckTable animations;
    MarkInitialInclusion(source_.Get(), true, animations);
    EXPECT_EQ(Included(animations), L"Source Skeleton Hip Knee Animations Walk");
}

TEST_F(MergeDialogTest, UncheckingARowExcludesItsSubtreeAndCheckingOneIncludesTheRowsAbove)
{
    CMergeDialog dialog(source_.Get(), L"Merge", false, false);
    std::vector<std::wstring> rows;
    INT_PTR ended = 0;
    // Run is modal and returns only once the dialog has ended, so the step that presses OK has to
    // be the last one.
    RunDialogSteps(
        owner_, [&] { ended = dialog.Run(owner_.Handle()); },
        {
            [&](HWND d) {
                HWND tree = GetDlgItem(d, IDC_MERGE_TREE);
                EXPECT_FALSE(Row(tree, L"Scratch")) << "NoPersist objects are not shown";
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_MERGE_GUID))) << "no schema fields for a merge";
                PressSpace(tree, Row(tree, L"Skeleton")); // off: Hip and Knee too
            },
            [&](HWND d) { PressSpace(GetDlgItem(d, IDC_MERGE_TREE), Row(GetDlgItem(d, IDC_MERGE_TREE), L"Key")); },
            [&](HWND d) { SendMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0); },
        });
    EXPECT_EQ(ended, IDOK);
    EXPECT_EQ(Included(dialog.Inclusion()), L"Source Animations Walk Secret Key Shell Inner Scratch")
        << "Key checked takes Secret along; Scratch keeps its first choice";
}

TEST_F(MergeDialogTest, CheckAllAndHiddenObjectsAndTheSchemaExtension)
{
    // The flag is set before the dialog opens, so that the first filling of the tree already
    // leaves Walk out.
    ASSERT_EQ(walk_->SetFlags(kFlagHidden, kFlagHidden), S_OK);
    CMergeDialog dialog(source_.Get(), L"Export Schema", true, false);
    std::vector<std::wstring> guids;
    INT_PTR ended = 0;
    RunDialogSteps(owner_, [&] { ended = dialog.Run(owner_.Handle()); },
                   {
                       [&](HWND d) {
                           HWND tree = GetDlgItem(d, IDC_MERGE_TREE);
                           EXPECT_FALSE(Row(tree, L"Walk")) << "hidden until shown";
                           SendMessageW(GetDlgItem(d, IDC_MERGE_SHOW_HIDDEN), BM_CLICK, 0, 0);
                           EXPECT_TRUE(Row(tree, L"Walk"));
                           // Secret and Key are the only objects excluded at the start, so the
                           // complete list expected at the end depends on this selection and the
                           // click that follows.
                           TreeView_SelectItem(tree, Row(tree, L"Secret"));
                           SendMessageW(GetDlgItem(d, IDC_MERGE_CHECK_ALL), BM_CLICK, 0, 0);
                           HWND list = GetDlgItem(d, IDC_MERGE_EXTENSIONS);
                           for (int i = 0; i < 2; ++i) {
                               // LB_SETCURSEL does not notify the parent, so LBN_SELCHANGE is sent
                               // by hand. Choosing the same entry twice shows whether a second
                               // GUID is made.
                               SendMessageW(list, LB_SETCURSEL, 0, 0);
                               SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_MERGE_EXTENSIONS, LBN_SELCHANGE),
                                            LPARAM(list));
                               wchar_t guid[64] = {};
                               GetDlgItemTextW(d, IDC_MERGE_GUID, guid, 64);
                               guids.push_back(guid);
                           }
                           SetDlgItemTextW(d, IDC_MERGE_NAME, L"Mine");
                       },
                       [&](HWND d) { SendMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0); },
                   });
    EXPECT_EQ(ended, IDOK);
    EXPECT_EQ(Included(dialog.Inclusion()), L"Source Skeleton Hip Knee Animations Walk Secret Key Shell Inner Scratch");
    // This has to be an assertion, because the lines below index both elements.
    ASSERT_EQ(guids.size(), 2u);
    EXPECT_NE(guids[0], guids[1]) << "a new extension gets a new GUID each time";
    // 38 characters are 32 hex digits, four hyphens and two braces.
    EXPECT_EQ(guids[0].size(), 38u);
    EXPECT_EQ(dialog.Extension().name, "Mine");
    EXPECT_EQ(dialog.Extension().version, "1.0.0");
    // The record must hold the GUID shown last, not the first one. Copying wide characters one by
    // one into a narrow string works here because a GUID is plain ASCII.
    EXPECT_EQ(dialog.Extension().guid, std::string(guids[1].begin(), guids[1].end()));
}

} // namespace
} // namespace kinovane::testing
