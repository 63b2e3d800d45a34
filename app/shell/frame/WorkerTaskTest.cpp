// Long tasks sent to the frame window: finishing, ending early, cancelled,
// not cancellable, and sending to the window from the worker.
#include "FrameFixture.h"
#include "WorkerTask.h"

#include <commctrl.h>

#include <atomic>
#include <functional>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// The progress dialog of this thread (other test processes share the display).
HWND ProgressDialogWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) -> BOOL {
            // The caption must match the one RunTask puts in its request.
            wchar_t caption[32] = {};
            GetWindowTextW(window, caption, 32);
            if (wcscmp(caption, L"Working...") != 0)
                return TRUE;
            *reinterpret_cast<HWND*>(parameter) = window;
            // Stops at the first match. Without a match found stays null, which the tests read as
            // no dialog standing.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A task whose work and answers the test scripts. Run ends when `finish` is
// set or, with `untilCancelled`, when the dialog cancelled it; the limits only
// catch a hang.
class CScriptedTask final : public IProgressTask {
public:
    float STDMETHODCALLTYPE GetProgress(int*) override
    {
        // Runs on the dialog's thread, so onPoll can look for the dialog among the windows of the
        // current thread.
        ++polls;
        if (onPoll)
            onPoll(*this);
        return progress.load();
    }
    void STDMETHODCALLTYPE Run(int* result) override
    {
        ranOnThread = GetCurrentThreadId();
        const DWORD start = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 milliseconds.
        while (!finish.load() && !(untilCancelled && cancelled.load()) && GetTickCount() - start < 20000)
            Sleep(1);
        // SendMessageW blocks until the window's thread handles the message, so this hangs if that
        // thread waits for the worker without serving sent messages.
        if (sendOnEnd)
            SendMessageW(sendTo, shell::kMsgSetStatusText, 0, reinterpret_cast<LPARAM>("from the worker"));
        // Full progress is visible before Run has returned, so the dialog may close first.
        // runEnded is set last and shows whether the caller really waited.
        progress = endProgress;
        *result = cancelled.load() ? 2 : 1;
        runEnded = true;
    }
    void STDMETHODCALLTYPE Cancel(int*) override { cancelled = true; }

    // The atomics are shared between Run and the dialog's thread. Of the plain fields, the
    // settings are filled in before the task starts, polls and onPoll are used by the polling
    // thread, and ranOnThread is read after the worker has ended.
    std::atomic<float> progress{0.0f};
    std::atomic<bool> finish{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> runEnded{false};
    bool untilCancelled = false;
    bool sendOnEnd = false;
    HWND sendTo = nullptr;
    float endProgress = 1.0f;
    DWORD ranOnThread = 0;
    int polls = 0;
    std::function<void(CScriptedTask&)> onPoll;
};

// Gives 1 for a finished run, 2 for a cancelled one and 0 when Run never wrote a result. The
// request can live on the stack because SendMessageW returns only after the handler does.
int RunTask(HWND window, CScriptedTask& task, int flags)
{
    int result = 0;
    ProgressTaskRequest request{flags, &result, "Working...", &task};
    EXPECT_EQ(SendMessageW(window, WM_RUNTASK, 0, reinterpret_cast<LPARAM>(&request)), 0);
    return result;
}

} // namespace

using WorkerTask = FrameFixture;

TEST_F(WorkerTask, FinishingTaskRunsOnAWorkerAndReturnsWhenDone)
{
    CScriptedTask task;
    // Only a poll lets the task finish, so the dialog is certain to have polled before a normal
    // end.
    task.onPoll = [](CScriptedTask& t) { t.finish = true; };
    EXPECT_EQ(RunTask(window_, task, 0), 1);
    EXPECT_TRUE(task.runEnded);
    EXPECT_NE(task.ranOnThread, GetCurrentThreadId());
    EXPECT_GE(task.polls, 1);
    EXPECT_EQ(ProgressDialogWindow(), nullptr);
}

TEST_F(WorkerTask, TaskEndingBelowFullProgressClosesTheDialog)
{
    CScriptedTask task;
    // Progress never reaches 1 here, so the dialog can close only because the worker ended. With
    // finish already set, that may happen before the dialog has opened.
    task.endProgress = 0.5f;
    task.finish = true;
    EXPECT_EQ(RunTask(window_, task, 0), 1);
    EXPECT_TRUE(task.runEnded);
}

TEST_F(WorkerTask, CancelStopsTheTaskAndWaitsForIt)
{
    CScriptedTask task;
    task.untilCancelled = true;
    task.onPoll = [](CScriptedTask&) {
        // Posted, not sent, so the command is handled after the current poll returns and not
        // inside it.
        if (HWND dialog = ProgressDialogWindow())
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_EQ(RunTask(window_, task, 0), 2);
    EXPECT_TRUE(task.cancelled);
    // The call returned only once Run had returned.
    EXPECT_TRUE(task.runEnded);
}

TEST_F(WorkerTask, TaskThatCannotBeCancelledOffersNoCancel)
{
    CScriptedTask task;
    // Both start as true, so the test fails if the dialog is never found.
    bool cancelVisible = true, closeBox = true;
    int checks = 0;
    task.onPoll = [&](CScriptedTask& t) {
        HWND dialog = ProgressDialogWindow();
        if (!dialog)
            return;
        cancelVisible = IsWindowVisible(GetDlgItem(dialog, IDCANCEL));
        closeBox = (GetWindowLongPtrW(dialog, GWL_STYLE) & WS_SYSMENU) != 0;
        // Escape or a stray Cancel command does nothing.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        // Posted messages are taken before WM_TIMER, so by the third poll the Cancel commands of
        // the first two have been handled without effect.
        if (++checks == 3)
            t.finish = true;
    };
    EXPECT_EQ(RunTask(window_, task, kProgressTaskNoCancel), 1);
    EXPECT_FALSE(task.cancelled);
    EXPECT_FALSE(cancelVisible);
    EXPECT_FALSE(closeBox);
}

TEST_F(WorkerTask, WorkerMaySendToTheWindowEvenAfterCancel)
{
    // The first round sends after a normal finish, while the dialog may still be open. The second
    // sends after a cancel, when the caller may already be waiting for the worker.
    for (bool cancel : {false, true}) {
        CScriptedTask task;
        task.sendOnEnd = true;
        task.sendTo = window_;
        task.untilCancelled = cancel;
        task.onPoll = [cancel](CScriptedTask& t) {
            if (!cancel)
                t.finish = true;
            else if (HWND dialog = ProgressDialogWindow())
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        };
        // Clears the text so that the second round cannot pass on what the first one left.
        SendMessageW(window_, shell::kMsgSetStatusText, 0, reinterpret_cast<LPARAM>(""));
        RunTask(window_, task, 0);
        EXPECT_TRUE(task.runEnded);
        wchar_t text[64] = {};
        SendMessageW(frame_->StatusBar(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, L"from the worker") << (cancel ? "cancelled" : "finished");
    }
}
