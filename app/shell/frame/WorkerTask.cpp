/*
 * Runs a task on a worker thread while the calling thread shows a modal progress dialog. Both
 * threads share one ProgressDialog on the caller's stack: the worker takes the request and the
 * window handle from it, and the dialog polls the task on a timer. The worker also posts a message
 * when the task has run, to close the dialog sooner. The worker is always joined before the state
 * goes out of scope.
 */
#include "WorkerTask.h"

#include "ThemedScrollBarPainter.h"
#include "WindowRouting.h"

#include <commctrl.h>
#include <objbase.h>

#include <atomic>
#include <string>

namespace kinovane::shell {

namespace {

// Posted by the worker when the task has run: the dialog ends at once
// instead of at its next tick.
constexpr UINT kMsgTaskEnded = WM_APP + 1;

// Must outlive both the dialog and the worker. Only the window handle changes while both threads
// run, hence the atomic.
struct ProgressDialog {
    ProgressTaskRequest* request = nullptr;
    HANDLE thread = nullptr;
    std::string caption;
    std::atomic<HWND> window{nullptr}; // while the dialog stands
};

DWORD WINAPI TaskThreadProc(LPVOID parameter)
{
    auto* state = static_cast<ProgressDialog*>(parameter);
    ProgressTaskRequest* request = state->request;
    const HRESULT com = CoInitialize(nullptr);
    request->task->Run(request->result);
    // Only a successful CoInitialize may be balanced; S_FALSE counts as success.
    if (SUCCEEDED(com))
        CoUninitialize();
    // Null when the dialog has not opened yet or is already destroyed; then there is nobody to
    // tell.
    if (const HWND window = state->window.load())
        PostMessageW(window, kMsgTaskEnded, 0, 0);
    return 0;
}

// Shows the progress; ends the dialog once the task is done or the worker has ended.
void CheckProgress(HWND dialog, ProgressDialog& state) noexcept
{
    // The worker posts its message just before its thread exits, so this can still be false at
    // that moment. If progress is below 1 too, a later timer tick closes the dialog.
    const bool ended = WaitForSingleObject(state.thread, 0) == WAIT_OBJECT_0;
    const float progress = state.request->task->GetProgress(state.request->result);
    // Clamped for the bar only: 0.375 shows as 37 and 1.7 as 100.
    const float clamped = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
    SendDlgItemMessageW(dialog, kProgressBar, PBM_SETPOS, WPARAM(int(clamped * 100.0f)), 0);
    if (progress >= 1.0f || ended)
        EndDialog(dialog, IDOK);
}

void InitDialog(HWND dialog, ProgressDialog& state) noexcept
{
    if (const UiVisualStyles& styles = SystemVisualStyles(); styles.EnableThemeDialogTexture)
        styles.EnableThemeDialogTexture(dialog, ETDT_ENABLETAB);
    SetWindowTextA(dialog, state.caption.c_str());
    if (state.request->flags & kProgressTaskNoCancel) {
        ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
        RECT rect;
        GetWindowRect(dialog, &rect);
        SetWindowPos(dialog, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top - 20,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowLongPtrW(dialog, GWL_STYLE, GetWindowLongPtrW(dialog, GWL_STYLE) & ~LONG_PTR(WS_SYSMENU));
        // Windows caches the frame, so the removed system menu takes effect only with
        // SWP_FRAMECHANGED.
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    SendDlgItemMessageW(dialog, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SetTimer(dialog, kProgressTimer, kProgressPeriod, nullptr);
    // A worker that ended before the dialog stood posted nothing.
    state.window = dialog;
    // Tested after the handle is published: a worker that finishes later finds the handle, one
    // that is already gone is noticed here, and one in between is left to the timer.
    if (WaitForSingleObject(state.thread, 0) == WAIT_OBJECT_0)
        PostMessageW(dialog, kMsgTaskEnded, 0, 0);
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = DialogObject<ProgressDialog>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog, *state);
        return TRUE;
    case WM_TIMER:
        if (!state || wParam != kProgressTimer)
            return FALSE;
        CheckProgress(dialog, *state);
        return TRUE;
    case kMsgTaskEnded:
        if (state)
            CheckProgress(dialog, *state);
        return TRUE;
    case WM_COMMAND:
        if (state && LOWORD(wParam) == IDCANCEL) {
            // A task that cannot be cancelled has no Cancel: Escape and the close box do nothing.
            if (state->request->flags & kProgressTaskNoCancel)
                return TRUE;
            // Called on the dialog's thread while Run may still be working on the other one. The
            // dialog closes at once, and JoinWorker waits for Run to return.
            state->request->task->Cancel(state->request->result);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (state)
            state->window = nullptr;
        KillTimer(dialog, kProgressTimer);
        return FALSE;
    }
    return FALSE;
}

// Waits for the worker while handling only messages sent to this thread.
void JoinWorker(HANDLE thread) noexcept
{
    for (;;) {
        // WAIT_OBJECT_0 is the thread ending and the next value a pending sent message; anything
        // else, including a failed wait, ends the loop.
        const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + 1)
            return;
        MSG message;
        // Peeking makes Windows deliver the pending sent messages as a side effect. Posted
        // messages stay in the queue for the normal message loop.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

void RunTaskWithProgress(HWND owner, ProgressTaskRequest* request) noexcept
{
    if (!request || !request->task)
        return;
    ProgressDialog state;
    state.request = request;
    state.caption = std::string(request->caption ? request->caption : "").substr(0, 255);
    // Created suspended so that the state, including the thread handle, is complete before the
    // task begins.
    HANDLE thread = CreateThread(nullptr, 0, TaskThreadProc, &state, CREATE_SUSPENDED, nullptr);
    if (!thread)
        return;
    state.thread = thread;
    ResumeThread(thread);
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgressDialog), owner, ProgressDialogProc,
                    reinterpret_cast<LPARAM>(&state));
    // Also reached when the dialog could not be created: the task then runs to its end without
    // one.
    JoinWorker(thread);
    CloseHandle(thread);
}

} // namespace kinovane::shell
