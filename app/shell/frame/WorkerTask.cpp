#include "WorkerTask.h"

#include "ThemedScrollBarPainter.h"
#include "WindowRouting.h"

#include <commctrl.h>
#include <objbase.h>

#include <string>

namespace kinovane::shell {

namespace {

struct ProgressDialog {
    ProgressTaskRequest* request;
    HANDLE thread;
    std::string caption;
};

DWORD WINAPI TaskThreadProc(LPVOID parameter)
{
    auto* request = static_cast<ProgressTaskRequest*>(parameter);
    const HRESULT com = CoInitialize(nullptr);
    request->task->Run(request->result);
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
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
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    SendDlgItemMessageW(dialog, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SetTimer(dialog, kProgressTimer, kProgressPeriod, nullptr);
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = DialogObject<ProgressDialog>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog, *state);
        return TRUE;
    case WM_TIMER: {
        if (!state || wParam != kProgressTimer)
            return FALSE;
        const bool ended = WaitForSingleObject(state->thread, 0) == WAIT_OBJECT_0;
        const float progress = state->request->task->GetProgress(state->request->result);
        const float clamped = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
        SendDlgItemMessageW(dialog, kProgressBar, PBM_SETPOS, WPARAM(int(clamped * 100.0f)), 0);
        if (progress >= 1.0f || ended)
            EndDialog(dialog, IDOK);
        return TRUE;
    }
    case WM_COMMAND:
        if (state && LOWORD(wParam) == IDCANCEL) {
            // A task that cannot be cancelled has no Cancel: Escape and the close box do nothing.
            if (state->request->flags & kProgressTaskNoCancel)
                return TRUE;
            state->request->task->Cancel(state->request->result);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        KillTimer(dialog, kProgressTimer);
        return FALSE;
    }
    return FALSE;
}

// Waits for the worker while handling only messages sent to this thread.
void JoinWorker(HANDLE thread) noexcept
{
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + 1)
            return;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

void RunTaskWithProgress(HWND owner, ProgressTaskRequest* request) noexcept
{
    if (!request || !request->task)
        return;
    HANDLE thread = CreateThread(nullptr, 0, TaskThreadProc, request, 0, nullptr);
    if (!thread)
        return;
    ProgressDialog state{request, thread, std::string(request->caption ? request->caption : "").substr(0, 255)};
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgressDialog), owner, ProgressDialogProc,
                    reinterpret_cast<LPARAM>(&state));
    JoinWorker(thread);
    CloseHandle(thread);
}

} // namespace kinovane::shell
