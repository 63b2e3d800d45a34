// A stand-in for the host window that runs long tasks: it answers WM_RUNTASK
// by running the task on a worker thread (COM initialised there) while it
// polls the progress and handles the messages the worker sends, and returns
// when the worker has ended. It records what it was asked, and can cancel the
// task before the worker starts or while it runs.
#pragma once

#include "ProgressTask.h"

#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

namespace kinovane::testing {

class CTaskHostWindow {
public:
    CTaskHostWindow()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &CTaskHostWindow::WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KinovaneTestTaskHost";
        RegisterClassW(&wc); // a second registration fails harmlessly
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, this);
    }
    ~CTaskHostWindow()
    {
        if (hwnd_)
            DestroyWindow(hwnd_);
    }
    CTaskHostWindow(const CTaskHostWindow&) = delete;
    CTaskHostWindow& operator=(const CTaskHostWindow&) = delete;

    HWND Window() const noexcept { return hwnd_; }
    // Cancels the running task, as the progress dialog's Cancel does.
    void CancelRunning() const
    {
        if (running_)
            running_->task->Cancel(running_->result);
    }

    bool cancelFirst = false; // Cancel before the worker starts
    int requests = 0;
    int lastFlags = -1;
    std::string lastCaption;
    std::vector<float> progress; // every value polled, the last after the worker ended

private:
    static DWORD WINAPI Worker(LPVOID parameter)
    {
        auto* request = static_cast<ProgressTaskRequest*>(parameter);
        CoInitialize(nullptr);
        request->task->Run(request->result);
        CoUninitialize();
        return 0;
    }

    void RunTask(ProgressTaskRequest* request)
    {
        ++requests;
        lastFlags = request->flags;
        lastCaption = request->caption ? request->caption : "";
        if (cancelFirst)
            request->task->Cancel(request->result);
        HANDLE thread = CreateThread(nullptr, 0, &CTaskHostWindow::Worker, request, 0, nullptr);
        if (!thread)
            return;
        running_ = request;
        // Messages the worker sends to this thread are handled while it waits,
        // as the host's progress dialog does.
        while (MsgWaitForMultipleObjects(1, &thread, FALSE, 1, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            progress.push_back(request->task->GetProgress(request->result));
        }
        running_ = nullptr;
        progress.push_back(request->task->GetProgress(request->result));
        CloseHandle(thread);
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<CTaskHostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_RUNTASK && self) {
            self->RunTask(reinterpret_cast<ProgressTaskRequest*>(lParam));
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    HWND hwnd_ = nullptr;
    ProgressTaskRequest* running_ = nullptr;
};

} // namespace kinovane::testing
