/*
 * Exercises the runner against a real edit control and a stub program kept beside the tests, whose
 * first argument selects what it prints. The tests compare the control's final text and Run's
 * result for normal endings, cancelling, a quit request and a program that cannot be started. The
 * cancel test works through a timer callback that reaches its objects through globals and runs
 * inside Run's own message pump.
 */
#include "ProcessRunner.h"

#include "CreateFromDll.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window is not visible and has no parent; ES_MULTILINE is what makes the line count
        // and scroll messages meaningful.
        edit_ = CreateWindowExA(0, "EDIT", "", WS_POPUP | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 0, 0, 400, 200,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(edit_);
        runner_.SetPollInterval(10);
    }
    void TearDown() override { DestroyWindow(edit_); }

    // The stub's command line, its path quoted as the system wants it.
    std::string Command(const std::string& arguments) const
    {
        return "\"" + kinovane::WideToAnsi(ProgramFolder()) + "kit_runner_stub.exe\" " + arguments;
    }
    int Run(const std::string& arguments)
    {
        // A named string keeps the characters alive and writable for the whole run, as the system
        // may modify the command line.
        std::string command = Command(arguments);
        return runner_.Run(edit_, command.data(), nullptr);
    }
    std::string Text() const
    {
        // One character more than the length, for the zero that GetWindowTextA writes; the resize
        // then drops it.
        std::string text(size_t(GetWindowTextLengthA(edit_)) + 1, '\0');
        text.resize(size_t(GetWindowTextA(edit_, text.data(), int(text.size()))));
        return text;
    }

    HWND edit_ = nullptr;
    CProcessRunner runner_;
};

TEST_F(ProcessRunnerTest, ShowsEverythingAProgramWroteBeforeItEnded)
{
    struct Case {
        const char* arguments;
        std::string shown;
    } cases[] = {
        {"quick", "quick\r\n"},
        {"backspace", "1 2 3\r\n"},
        {"lines 3", "line 0\r\nline 1\r\nline 2\r\n"},
    };
    for (const Case& c : cases) {
        // Run appends, so the text of the previous case has to go first.
        SetWindowTextA(edit_, "");
        EXPECT_EQ(Run(c.arguments), 0) << c.arguments;
        EXPECT_EQ(Text(), c.shown) << c.arguments;
    }
}

TEST_F(ProcessRunnerTest, ALongOutputArrivesWholeAndScrollsToItsEnd)
{
    EXPECT_EQ(Run("lines 2000"), 0);
    const std::string text = Text();
    EXPECT_EQ(text.rfind("line 1999\r\n"), text.size() - 11);
    EXPECT_NE(text.find("line 1000\r\nline 1001\r\n"), std::string::npos);
    const LRESULT first = SendMessageA(edit_, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 1900) << "the last lines are in view";
}

// Cancels the run once the program's text is shown; tries a second run first.
CProcessRunner* g_runner = nullptr;
HWND g_edit = nullptr;
int g_secondRun = 0;

// Called from DispatchMessageA while Run is still on the stack, which makes the Run below a nested
// one.
void CALLBACK CancelWhenShown(HWND, UINT, UINT_PTR timer, DWORD)
{
    // Nothing shown yet: the timer stays on and tries again at its next tick.
    if (GetWindowTextLengthA(g_edit) == 0)
        return;
    char command[] = "cmd /c echo again";
    g_secondRun = g_runner->Run(g_edit, command, nullptr);
    g_runner->Cancel();
    KillTimer(nullptr, timer);
}

TEST_F(ProcessRunnerTest, AWaitingProgramShowsTheTextBeforeItsPromptUntilCancelled)
{
    g_runner = &runner_;
    g_edit = edit_;
    // With no window the timer's messages go to the thread's queue, where PumpMessages finds them.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, CancelWhenShown);
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(Run("prompt"), 0);
    EXPECT_EQ(Text(), "working\r\n\r\nCancelled.\r\n\r\nProcess terminated successfully.\r\n");
    EXPECT_EQ(g_secondRun, -1) << "a handler dispatched during a run starts no second one";
    EXPECT_FALSE(runner_.Running());
}

TEST_F(ProcessRunnerTest, AQuitRequestCancelsTheRunAndStaysQueued)
{
    // Queued before the run starts, so the runner's own pump has to come across it.
    PostQuitMessage(3);
    EXPECT_EQ(Run("prompt"), 0);
    EXPECT_NE(Text().find("Cancelled."), std::string::npos);
    MSG message;
    // Taking the message out also keeps the quit request from reaching the tests that follow.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(ProcessRunnerTest, AMissingProgramIsShownWithTheSystemsReason)
{
    char command[] = "\"C:\\no such folder\\nothing.exe\"";
    EXPECT_EQ(runner_.Run(edit_, command, nullptr), 1);
    const std::string text = Text();
    // Searching backwards from position 0 can match only at the very start of the text.
    EXPECT_EQ(text.rfind("Error creating process: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Error creating process: ").size() + 2) << "the system's text follows";
    EXPECT_FALSE(runner_.Running());
    EXPECT_EQ(Run("quick"), 0) << "the runner is free for the next command";
}

} // namespace
