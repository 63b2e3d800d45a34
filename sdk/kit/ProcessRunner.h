// Runs a command-line program chosen by the user and shows what it writes
// to its standard output and standard error in a multi-line edit control
// while it runs. The caller's window stays responsive: the runner dispatches
// the thread's messages between polls, and a Cancel (or a quit request)
// ends the program at the next poll.
#pragma once

#include <windows.h>

class CProcessRunner {
public:
    CProcessRunner() noexcept = default;
    CProcessRunner(const CProcessRunner&) = delete;
    CProcessRunner& operator=(const CProcessRunner&) = delete;
    virtual ~CProcessRunner() = default;

    // Runs `commandLine` (which the system may modify; a program path with
    // spaces must be quoted) in `workingDirectory` (null: the caller's) and
    // returns when it has ended or was cancelled. 0 when it ran, 1 when it
    // could not be started (the reason, with the system's text, is shown in
    // the output control), -1 while a run is already going on: a handler
    // dispatched during a run cannot start a second one.
    virtual int Run(HWND output, char* commandLine, const char* workingDirectory) noexcept;
    virtual void SetPollInterval(DWORD milliseconds) noexcept { pollInterval_ = milliseconds; }
    // The running program is terminated at the next poll.
    virtual void Cancel() noexcept { cancelled_ = true; }

    // Appends at the end of the edit control and scrolls to its last line.
    static void AppendOutput(HWND output, const char* text) noexcept;
    // Dispatches the waiting messages; a WM_QUIT cancels the run and stays
    // queued for the caller's loop.
    void PumpMessages() noexcept;

    bool Running() const noexcept { return running_; }

private:
    // Reads what is waiting, cleans it and appends it; false when the read fails.
    bool TakeOutput(HWND output, HANDLE pipe) noexcept;
    // "<what>: <the system's text for the last error>" in the output control.
    static void ShowFailure(HWND output, const char* what) noexcept;

    bool cancelled_ = false;
    bool running_ = false;
    DWORD pollInterval_ = 100;
};
