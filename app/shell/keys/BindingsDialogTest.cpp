// The "Bindings" dialog over a test root: its rows and classes, the list
// following a changed binding, and Reset asking first.
#include "BindingsDialog.h"
#include "CommandObjects.h"
#include "ListViewText.h"
#include "MenuFixture.h"
#include "ThreadDialog.h"
#include "classes/BuiltinClassIDs.h"

#include <commctrl.h>

#include <functional>

using namespace kinovane;
using namespace kinovane::shell;
using namespace kinovane::testing;

namespace {

using BindingsWindow = MenuFixture;

// Column 3 holds the object's path, compared exactly and with case; -1 means no row shows it.
int RowOf(HWND list, const wchar_t* path)
{
    const int rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row)
        if (ListViewCell(list, row, 3) == path)
            return row;
    return -1;
}

// RunBindingsDialog blocks until the dialog ends, so everything done to the open dialog sits in
// act, run by a timer. The results are copied into locals and checked once the call has returned.
TEST_F(BindingsWindow, ListsEveryBindingFollowsChangesAndAsksBeforeReset)
{
    BuildBars();
    size_t rows = 0, resets = 0;
    std::vector<std::wstring> classes;
    std::wstring before, after;
    // Answers the Reset question with Yes, so that the reset callback runs and can be counted.
    const MessageReporter previous = SetMessageReporter([&](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
        reports_.push_back(std::wstring(caption) + L": " + text);
        return IDYES;
    });
    // Static because the timer callback must be a plain function pointer: its lambda cannot
    // capture, yet may name a static.
    static std::function<void(HWND)> act;
    act = [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, kBindingsList);
        rows = size_t(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        HWND combo = GetDlgItem(dialog, kBindingsClassCombo);
        for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i) {
            wchar_t text[64] = {};
            SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            classes.emplace_back(text);
        }
        const int row = RowOf(list, L"./Schema/Scripts/FileScripts/Open");
        before = ListViewCell(list, row, 1);
        ComPtr<IUserObject> open = Script(L"./Schema/Scripts/FileScripts/Open");
        // The mask goes from Ctrl and Shift (1 + 4 = 5) to Ctrl alone (1), so the text should lose
        // "Shift+".
        SetLong(open.Get(), L"Modifiers", 1);
        VARIANT empty{};
        open->FirePropertyChangeByName(L"Accelerator", &empty, &empty, FALSE);
        // Read from the same row with no message loop in between: the list has to update during
        // the notification and keep the row in place.
        after = ListViewCell(list, row, 1);
        // Sent, so Reset and its question are finished before the posted IDCANCEL closes the
        // dialog.
        SendMessageW(dialog, WM_COMMAND, kBindingsReset, 0);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        if (HWND dialog = FindThreadDialog()) {
            // Stopped before act runs, so a message loop inside act cannot start it a second time.
            KillTimer(nullptr, id);
            act(dialog);
        }
    });
    EXPECT_EQ(RunBindingsDialog(owner_.window, host_.Get(),
                                [&](IUserObject* root) {
                                    EXPECT_EQ(root, top_.Get());
                                    ++resets;
                                    return S_OK;
                                }),
              IDCANCEL);
    // Covers a dialog that never appeared: act refers to this test's locals and must not run after
    // they are gone.
    KillTimer(nullptr, timer);
    SetMessageReporter(previous);
    EXPECT_EQ(rows, DescendantsOf(top_.Get(), kClassBinding).size());
    ASSERT_FALSE(classes.empty());
    EXPECT_EQ(classes.front(), L"< all bindable objects >");
    EXPECT_NE(std::find(classes.begin(), classes.end(), L"UIScript"), classes.end());
    EXPECT_EQ(std::find(classes.begin(), classes.end(), L"Command"), classes.end()) << "only direct heirs";
    EXPECT_EQ(before, L"Ctrl+Shift+O");
    EXPECT_EQ(after, L"Ctrl+O");
    EXPECT_EQ(resets, 1u);
    EXPECT_EQ(reports_, (std::vector<std::wstring>{L"Reset Bindings: This will reset the key bindings on all objects.  "
                                                   L"Do you want to continue?"}));
}

} // namespace
