// The "Set Accelerator Key" dialog and the clash question behind its OK.
#include "AcceleratorDialog.h"
#include "CommandObjects.h"
#include "MenuFixture.h"
#include "ThreadDialog.h"

#include <functional>

using namespace kinovane;
using namespace kinovane::shell;
using namespace kinovane::testing;

namespace {

// Checks taking a key from another object and the dialog around it, against the objects of the
// menu fixture. The first test calls AssignAccelerator with a message reporter in place of the
// real box, so that each case scripts the user's answer and records the question. The second runs
// the modal dialog through RunDialog, whose timer acts on the window from inside the dialog's own
// message loop. Both read the outcome back from the objects through Keys.
class AcceleratorDialog : public MenuFixture {
protected:
    std::wstring Keys(const wchar_t* path)
    {
        ComPtr<IUserObject> object = Script(path);
        return std::to_wstring(LongOf(object.Get(), L"Key")) + L"/" +
               std::to_wstring(LongOf(object.Get(), L"Modifiers"));
    }
};

TEST_F(AcceleratorDialog, AKeyHeldElsewhereIsTakenOnlyWhenTheUserAgrees)
{
    struct Case {
        const char* what;
        LONG key;
        DWORD modifiers;
        int answer;
        bool assigned;
        std::wstring plain, undo;
        size_t questions;
    };
    // Results are compared as key code and modifier mask in decimal: 'Z' is 90 and Ctrl is 1, so
    // Undo with Ctrl+Z reads "90/1", and an object without a key "-1/0".
    const std::wstring ctrlZ = std::to_wstring('Z') + L"/1";
    const Case cases[] = {
        {"a free key", 'K', 1, IDYES, true, std::to_wstring('K') + L"/1", ctrlZ, 0},
        {"Ctrl+Shift+Z is not Ctrl+Z", 'Z', 5, IDYES, true, std::to_wstring('Z') + L"/5", ctrlZ, 0},
        {"Ctrl+Z, kept by Undo", 'Z', 1, IDNO, false, L"-1/0", ctrlZ, 1},
        {"Ctrl+Z, taken from Undo", 'Z', 1, IDYES, true, ctrlZ, L"-1/0", 1},
        {"no key is never a clash", -1, 2, IDYES, true, L"-1/2", ctrlZ, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from Plain without a key and Undo on Ctrl+Z.
        SetLong(Script(L"./Schema/Scripts/Plain").Get(), L"Key", -1);
        SetLong(Script(L"./Schema/Scripts/Plain").Get(), L"Modifiers", 0);
        SetLong(Script(L"./Schema/Scripts/Undo").Get(), L"Key", 'Z');
        SetLong(Script(L"./Schema/Scripts/Undo").Get(), L"Modifiers", 1);
        reports_.clear();
        const int answer = c.answer;
        const MessageReporter previous =
            SetMessageReporter([&](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
                reports_.push_back(std::wstring(caption) + L": " + text);
                return answer;
            });
        EXPECT_EQ(AssignAccelerator(owner_.window, Script(L"./Schema/Scripts/Plain").Get(), c.key, c.modifiers),
                  c.assigned)
            << c.what;
        // The reporter captures locals of this pass by reference, and the ASSERT below can leave
        // the test early, so it is taken out before the results are checked.
        SetMessageReporter(previous);
        EXPECT_EQ(Keys(L"./Schema/Scripts/Plain"), c.plain) << c.what;
        EXPECT_EQ(Keys(L"./Schema/Scripts/Undo"), c.undo) << c.what;
        ASSERT_EQ(reports_.size(), c.questions) << c.what;
        if (c.questions) {
            EXPECT_EQ(reports_[0], L"Duplicate Accelerator: Accelerator is already in use: ./Schema/Scripts/Undo\n"
                                   L"Would you like to replace it?");
        }
    }
}

// Runs the dialog on Plain and, once it stands, `act` on its window.
INT_PTR RunDialog(HWND owner, IUserObject* object, const std::function<void(HWND)>& act)
{
    // A timer callback is a plain function pointer and cannot capture, so the action reaches it
    // through this static pointer; `act` outlives the modal call below.
    static const std::function<void(HWND)>* pending = nullptr;
    pending = &act;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        if (HWND dialog = FindThreadDialog()) {
            // Stopped before the action runs, so that messages pumped by the action cannot start
            // it a second time.
            KillTimer(nullptr, id);
            (*pending)(dialog);
        }
    });
    const INT_PTR result = RunSetAcceleratorDialog(owner, object);
    // Covers a dialog that ended before the timer found it; stopping a timer that is already gone
    // does no harm.
    KillTimer(nullptr, timer);
    return result;
}

TEST_F(AcceleratorDialog, TheDialogShowsTheKeyAndWritesOnlyOnOk)
{
    ComPtr<IUserObject> open = Script(L"./Schema/Scripts/FileScripts/Open");
    wchar_t shown[64] = {};
    UINT ctrl = 0, shift = 0, alt = 0;
    EXPECT_EQ(RunDialog(owner_.window, open.Get(),
                        [&](HWND dialog) {
                            GetDlgItemTextW(dialog, kAcceleratorKeyCombo, shown, 64);
                            ctrl = IsDlgButtonChecked(dialog, kAcceleratorCtrl);
                            alt = IsDlgButtonChecked(dialog, kAcceleratorAlt);
                            shift = IsDlgButtonChecked(dialog, kAcceleratorShift);
                            SendMessageW(dialog, WM_COMMAND, kAcceleratorClear, 0);
                            // Clear is sent and so has been handled by now; the closing command is
                            // posted, so that the timer callback returns before the dialog ends.
                            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                        }),
              IDCANCEL);
    EXPECT_STREQ(shown, L"O");
    // Modifiers 5 is Ctrl (1) plus Shift (4), so Alt stays unchecked.
    EXPECT_EQ(std::vector<UINT>({ctrl, alt, shift}), std::vector<UINT>({BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
    EXPECT_EQ(Keys(L"./Schema/Scripts/FileScripts/Open"), std::to_wstring('O') + L"/5") << "Cancel changes nothing";
    EXPECT_EQ(RunDialog(owner_.window, open.Get(),
                        [](HWND dialog) {
                            SendMessageW(dialog, WM_COMMAND, kAcceleratorClear, 0);
                            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                        }),
              IDOK);
    EXPECT_EQ(Keys(L"./Schema/Scripts/FileScripts/Open"), L"-1/0");
}

} // namespace
