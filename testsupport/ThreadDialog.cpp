/*
 * Searches the calling thread's windows for a dialog and drives it from inside its modal loop.
 * RunDialogSteps posts a message to the owner before calling open, so the dialog's own loop
 * delivers it to the onMessage hook, which looks the dialog up and runs one step. The hook stays
 * on the owner until open returns.
 */
#include "ThreadDialog.h"

#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace kinovane::testing {

HWND FindThreadDialog(const wchar_t* caption)
{
    struct Search {
        const wchar_t* caption;
        HWND found;
    } search{caption, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            // Windows gives its standard dialogs this class name. A longer name, cut to 15
            // characters by the buffer, still compares unequal.
            if (std::wstring(name) != L"#32770")
                return TRUE;
            if (search.caption) {
                wchar_t text[128] = {};
                GetWindowTextW(window, text, 128);
                if (std::wstring(text) != search.caption)
                    return TRUE;
            }
            search.found = window;
            return FALSE;
        },
        LPARAM(&search));
    return search.found;
}

std::size_t RunDialogSteps(CRecordingWindow& owner, const std::function<void()>& open,
                           const std::vector<std::function<void(HWND)>>& steps, HWND* dialog, const wchar_t* caption)
{
    // Posted to the owner before the dialog opens; its modal loop delivers it.
    constexpr UINT kDrive = WM_USER + 60;
    std::size_t run = 0;
    // kDrive lies in the WM_USER to WM_USER + 99 range that the owner offers to this hook; false
    // leaves other messages to its usual handling.
    owner.onMessage = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != kDrive)
            return false;
        const HWND found = FindThreadDialog(caption);
        EXPECT_TRUE(found);
        if (!found)
            return true;
        if (dialog)
            *dialog = found;
        steps[run++](found);
        // With two steps, the first leaves run at 1 and posts again; the second leaves 2 and posts
        // nothing.
        if (run < steps.size())
            PostMessageW(owner.Handle(), kDrive, 0, 0);
        return true;
    };
    if (!steps.empty())
        PostMessageW(owner.Handle(), kDrive, 0, 0);
    open();
    // The hook refers to locals of this call, so it must not outlive it.
    owner.onMessage = nullptr;
    return run;
}

} // namespace kinovane::testing
