// ProgressTask.h - long tasks that the host runs on its worker thread under a
// modal progress display. The caller sends WM_RUNTASK to the host window with
// a request that it owns; SendMessage returns once the task has ended.
#pragma once

#include <windows.h>

// Private message of the host window: LPARAM is a ProgressTaskRequest*,
// WPARAM is not read, the answer is 0.
inline constexpr UINT WM_RUNTASK = WM_USER + 255;

// A plain table of three operations (no IUnknown, no reference count). Each is
// called with the request's result pointer; GetProgress and Cancel may ignore it.
struct IProgressTask {
    // Fraction done, 0 to 1; polled by the user-interface thread.
    virtual float STDMETHODCALLTYPE GetProgress(int* result) = 0;
    // Does the work on the worker thread and stores its outcome through result.
    virtual void STDMETHODCALLTYPE Run(int* result) = 0;
    // Asks the work to stop; the work polls a flag.
    virtual void STDMETHODCALLTYPE Cancel(int* result) = 0;

protected:
    ~IProgressTask() = default;
};

// Bit of ProgressTaskRequest::flags: the progress display offers no Cancel.
inline constexpr int kProgressTaskNoCancel = 1;

struct ProgressTaskRequest {
    int flags;
    int* result;
    const char* caption;
    IProgressTask* task;
};
