/*
 * Runs a child process with a hidden window and copies what it writes into an edit control on the
 * calling thread. Standard output and standard error share one pipe; Run polls it, TakeOutput
 * moves each waiting chunk into the control, and PumpMessages dispatches window messages between
 * chunks and idle polls. Handlers dispatched there can call back into the same object, so running_
 * turns away a nested Run, and Cancel only sets a flag that the loop acts on once it finds the
 * pipe empty.
 */
#include "ProcessRunner.h"

#include <cstdio>
#include <cstring>

namespace {

// TakeOutput reads at most 65535 bytes at a time and keeps the last byte for the terminating zero.
constexpr DWORD kOutputBuffer = 65536;
constexpr char kPrompt[] = "Press any key to continue . . .";

// Closes and forgets a handle; false when the system refused.
bool CloseOwned(HANDLE& handle) noexcept
{
    if (!handle)
        return true;
    const bool closed = CloseHandle(handle) != FALSE;
    handle = nullptr;
    return closed;
}

} // namespace

void CProcessRunner::AppendOutput(HWND output, const char* text) noexcept
{
    if (!output || !text)
        return;
    // Setting both ends of the selection to the text length leaves an empty selection at the end,
    // so EM_REPLACESEL inserts there instead of replacing what the user has selected.
    const LRESULT length = SendMessageA(output, WM_GETTEXTLENGTH, 0, 0);
    SendMessageA(output, EM_SETSEL, WPARAM(length), LPARAM(length));
    SendMessageA(output, EM_REPLACESEL, FALSE, LPARAM(text));
    SendMessageA(output, EM_LINESCROLL, 0, SendMessageA(output, EM_GETLINECOUNT, 0, 0));
}

void CProcessRunner::ShowFailure(HWND output, const char* what) noexcept
{
    // Fetched before anything else, because later system calls may overwrite the thread's last
    // error.
    const DWORD error = GetLastError();
    char system[512] = {};
    // IGNORE_INSERTS is needed because some system messages contain placeholders and no arguments
    // are passed for them.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, system, sizeof system,
                   nullptr);
    char line[700];
    if (system[0])
        std::snprintf(line, sizeof line, "%s: %s", what, system);
    else
        std::snprintf(line, sizeof line, "%s: error %lu\r\n", what, error);
    AppendOutput(output, line);
}

void CProcessRunner::PumpMessages() noexcept
{
    MSG message;
    // Looked at without removal first, so that a WM_QUIT can be left in the queue.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (message.message == WM_QUIT) {
            Cancel();
            return;
        }
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool CProcessRunner::TakeOutput(HWND output, HANDLE pipe) noexcept
{
    static thread_local char buffer[kOutputBuffer];
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, kOutputBuffer - 1, &read, nullptr))
        return false;
    // strstr and the edit control both need a zero-terminated text, and ReadFile does not supply
    // the zero.
    buffer[read] = 0;
    // Backspaces (progress spinners) would eat the text before them.
    for (DWORD i = 0; i < read; ++i)
        if (buffer[i] == 8)
            buffer[i] = ' ';
    // A program waiting for a key shows nothing after its prompt.
    if (char* prompt = std::strstr(buffer, kPrompt))
        *prompt = 0;
    AppendOutput(output, buffer);
    return true;
}

int CProcessRunner::Run(HWND output, char* commandLine, const char* workingDirectory) noexcept
{
    if (running_)
        return -1;
    running_ = true;
    cancelled_ = false;

    // TRUE makes both pipe handles inheritable; the child needs the write end as its output and
    // error handle.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &security, 0)) {
        ShowFailure(output, "Error creating pipe");
        running_ = false;
        return 1;
    }
    // Only the program's end is inherited.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, workingDirectory, &startup,
                        &process)) {
        ShowFailure(output, "Error creating process");
        CloseOwned(readEnd);
        CloseOwned(writeEnd);
        running_ = false;
        return 1;
    }

    // Our copy of the write end stays open, so the end of the output is
    // known by the end of the program, not of the pipe.
    for (;;) {
        // ReadFile on an empty pipe would block while a write end is open, and this process holds
        // one, so the loop peeks first and reads only when bytes are waiting.
        DWORD waiting = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr)) {
            ShowFailure(output, "PeekNamedPipe failed");
            break;
        }
        if (waiting) {
            if (!TakeOutput(output, readEnd)) {
                ShowFailure(output, "ReadFile failed");
                break;
            }
            PumpMessages();
            continue;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            // What it wrote just before it ended.
            while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr) && waiting)
                if (!TakeOutput(output, readEnd))
                    break;
            break;
        }
        PumpMessages();
        if (cancelled_) {
            if (TerminateProcess(process.hProcess, 0)) {
                // TerminateProcess only starts the termination, so the wait gives the process up
                // to five seconds to be gone before the text is shown.
                WaitForSingleObject(process.hProcess, 5000);
                AppendOutput(output, "\r\nCancelled.\r\n\r\nProcess terminated successfully.\r\n");
            } else {
                ShowFailure(output, "Error terminating process.");
            }
            break;
        }
        Sleep(pollInterval_);
    }

    // Each way out of the loop comes through here, so a pipe failure or a cancel also closes the
    // four handles and returns 0: the program did start.
    if (!CloseOwned(process.hThread))
        ShowFailure(output, "Error closing thread handle.");
    if (!CloseOwned(process.hProcess))
        ShowFailure(output, "Error closing process handle.");
    if (!CloseOwned(readEnd))
        ShowFailure(output, "Error closing pipe read handle.");
    if (!CloseOwned(writeEnd))
        ShowFailure(output, "Error closing pipe write handle.");
    running_ = false;
    return 0;
}
