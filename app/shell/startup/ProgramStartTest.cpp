// Kinovane.exe as the user starts it: a copy of the program (with or without
// its component library) in a folder of its own, started as a process whose
// window, log and exit the test watches.
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

using namespace kinovane::testing;

namespace {

// Sets a status text as the program's message 1278 does: ANSI text in the
// program's memory.
void SendStatusText(HANDLE process, HWND frame, WPARAM slot, const std::string& text)
{
    CRemoteBuffer buffer(process, text.size() + 1);
    buffer.Write(text.c_str(), text.size() + 1);
    SendMessageW(frame, WM_USER + 254, slot, buffer.Address());
}

} // namespace

TEST(ProgramStart, ShowsTheFrameAndClosesInOrder)
{
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    ASSERT_EQ(desktop.right - desktop.left, 1280) << "the tests run on a 1280 x 1024 display";
    ASSERT_EQ(desktop.bottom - desktop.top, 1024);

    CProgramCopy folder;
    CRunningProgram program(folder, L"");
    const HWND frame = program.WaitForWindow(L"Kinovane");
    ASSERT_NE(frame, nullptr) << folder.Log();
    PumpUntil([&] { return folder.Log().find("Startup successful") != std::string::npos; }, 30000);

    RECT rect;
    GetWindowRect(frame, &rect);
    EXPECT_EQ(rect.left, 190);
    EXPECT_EQ(rect.top, 162);
    EXPECT_EQ(rect.right - rect.left, 900);
    EXPECT_EQ(rect.bottom - rect.top, 700);
    EXPECT_EQ(TextOf(frame), L"Kinovane - Untitled");
    // No plug-ins and no "ui.xml" beside the program: the user interface comes from the defaults.
    const std::vector<std::string> startup = {"Creating splitter window...",
                                              "Creating workspace...",
                                              "Loading plugins...",
                                              "Loading UI...",
                                              "Creating function commands...",
                                              "Loading plugin wrappers...",
                                              "Loading importer/exporter wrappers...",
                                              "Loading texture importer/exporter wrappers...",
                                              "Loading ui.xml...",
                                              "Loading default UI settings...",
                                              "Loading default tools...",
                                              "Loading UI extensions...",
                                              "Creating tools...",
                                              "Creating accelerator table...",
                                              "Creating toolbar...",
                                              "Creating main menu...",
                                              "Loading preferences...",
                                              "Startup successful"};
    EXPECT_EQ(LogEvents(folder.Log()), startup);

    // The status bar's parts keep their widths from the right edge.
    const HWND statusBar = FindWindowExW(frame, nullptr, STATUSCLASSNAMEW, nullptr);
    ASSERT_NE(statusBar, nullptr);
    for (int frameWidth : {900, 700}) {
        SetWindowPos(frame, nullptr, 0, 0, frameWidth, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client;
        GetClientRect(frame, &client);
        CRemoteBuffer edges(program.Process(), 4 * sizeof(int));
        ASSERT_EQ(SendMessageW(statusBar, SB_GETPARTS, 4, edges.Address()), 4);
        EXPECT_EQ(edges.Read<int>(4),
                  (std::vector<int>{client.right - 475, client.right - 325, client.right - 200, -1}))
            << "frame width " << frameWidth;
    }
    SetWindowPos(frame, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Message 1278 fills the first two parts and leaves the others alone.
    const std::wstring thirdBefore = StatusPartText(program.Process(), statusBar, 2);
    SendStatusText(program.Process(), frame, 0, "first");
    SendStatusText(program.Process(), frame, 1, "second");
    SendStatusText(program.Process(), frame, 2, "ignored");
    EXPECT_EQ(StatusPartText(program.Process(), statusBar, 0), L"first");
    EXPECT_EQ(StatusPartText(program.Process(), statusBar, 1), L"second");
    EXPECT_EQ(StatusPartText(program.Process(), statusBar, 2), thirdBefore);

    // A clean document closes without a question; the log ends with the exit.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    const std::vector<std::string> events = LogEvents(folder.Log());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "Exited");
    ASSERT_EQ(events.size(), startup.size() + 2);
    EXPECT_EQ(events[startup.size()], "Saving preferences...");
}

TEST(ProgramStart, RegistrationSwitchOnlyAddsExited)
{
    CProgramCopy folder;
    folder.WriteLog("Earlier line (12)\r\n");
    for (const wchar_t* arguments : {L" /regserver", L" -UnregServer"}) {
        CRunningProgram program(folder, arguments);
        EXPECT_EQ(program.WaitForExit(), 0);
        EXPECT_EQ(program.FindWindowOf(L"Kinovane"), nullptr);
    }
    EXPECT_EQ(LogEvents(folder.Log()), (std::vector<std::string>{"Earlier line", "Exited", "Exited"}));
}

TEST(ProgramStart, MissingComponentLibraryIsReportedAndEndsInOrder)
{
    CProgramCopy folder({.components = false});
    CRunningProgram program(folder, L"");
    const HWND message = program.WaitForWindow(L"#32770", L"Error");
    ASSERT_NE(message, nullptr) << folder.Log();
    EXPECT_EQ(program.FindWindowOf(L"Kinovane"), nullptr);
    PostMessageW(message, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(LogEvents(folder.Log()), (std::vector<std::string>{"Creating splitter window...", "Exited"}));
}

// A changed document asks before closing: Cancel keeps the program, its
// window and the question for the next close; No closes in order. The test
// plug-in marks the document changed from inside the program.
TEST(ProgramStart, CancelledSaveQuestionKeepsTheProgramRunning)
{
    CProgramCopy folder({.testPlugins = {L"TestPluginRemote.dll"}});
    CRunningProgram program(folder, L"");
    const HWND frame = program.WaitForWindow(L"Kinovane");
    ASSERT_NE(frame, nullptr) << folder.Log();
    PumpUntil([&] { return folder.Log().find("Startup successful") != std::string::npos; }, 30000);
    HWND remote = nullptr;
    PumpUntil([&] { return (remote = program.FindWindowOf(L"KinovaneTestRemote", nullptr, false)) != nullptr; }, 30000);
    ASSERT_NE(remote, nullptr) << folder.Log();
    ASSERT_EQ(SendMessageW(remote, WM_APP, TRUE, 0), S_OK);

    const size_t linesBefore = LogEvents(folder.Log()).size();
    PostMessageW(frame, WM_CLOSE, 0, 0);
    HWND question = program.WaitForWindow(L"#32770", L"Kinovane");
    ASSERT_NE(question, nullptr);
    PostMessageW(question, WM_COMMAND, IDCANCEL, 0);
    PumpUntil([&] { return !IsWindow(question); });
    EXPECT_FALSE(program.Ended());
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_EQ(TextOf(frame), L"Kinovane - Untitled");
    EXPECT_EQ(LogEvents(folder.Log()).size(), linesBefore);

    // Still changed: the next close asks again.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    question = program.WaitForWindow(L"#32770", L"Kinovane");
    ASSERT_NE(question, nullptr);
    PostMessageW(question, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    const std::vector<std::string> events = LogEvents(folder.Log());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "Exited");
}

// "EditObject" opens its dialog from the program's own template: without it
// every edit would end at once as refused.
TEST(ProgramStart, TheProgramCarriesTheObjectEditorsTemplate)
{
    const std::wstring program = TestProgramFolder() + L"Kinovane.exe";
    const HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(445), RT_DIALOG), nullptr);
    FreeLibrary(image);
}
