// Kinovane.exe as the user starts it: a copy of the program (with or without
// its component library) in a folder of its own, started as a process whose
// window, log and exit the test watches.
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using kinovane::testing::PumpUntil;

namespace {

std::wstring TestProgramFolder()
{
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder = module;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// A private program folder: the program alone, or with its component library.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withComponents)
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"kinovane-start-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount()) + L"\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
        const std::wstring from = TestProgramFolder();
        EXPECT_TRUE(CopyFileW((from + L"Kinovane.exe").c_str(), (folder_ + L"Kinovane.exe").c_str(), FALSE));
        if (withComponents)
            EXPECT_TRUE(CopyFileW((from + L"LustranoUI.dll").c_str(), (folder_ + L"lustranoui.dll").c_str(), FALSE));
    }
    ~ProgramFolder()
    {
        for (const wchar_t* name : {L"Kinovane.exe", L"lustranoui.dll", L"Kinovane.log"})
            DeleteFileW((folder_ + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    const std::wstring& Path() const noexcept { return folder_; }

    std::string Log() const
    {
        std::ifstream file(std::filesystem::path(folder_ + L"Kinovane.log"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void WriteLog(const std::string& text) const
    {
        std::ofstream file(std::filesystem::path(folder_ + L"Kinovane.log"), std::ios::binary);
        file << text;
    }

private:
    std::wstring folder_;
};

// The lines of the log without their elapsed times.
std::vector<std::string> LogEvents(const std::string& log)
{
    std::vector<std::string> events;
    size_t at = 0;
    std::string text; // an entry of several lines ends at the line with the time
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t time = line.rfind(" (");
        if (time != std::string::npos && !line.empty() && line.back() == ')') {
            events.push_back(text + line.substr(0, time));
            text.clear();
        } else {
            text += line + "\r\n";
        }
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    EXPECT_TRUE(text.empty()) << "not a log line: " << text;
    return events;
}

class RunningProgram {
public:
    RunningProgram(const ProgramFolder& folder, const std::wstring& arguments)
    {
        std::wstring line = L"\"" + folder.Path() + L"Kinovane.exe\"" + arguments;
        STARTUPINFOW startup{sizeof(startup)};
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(),
                                  &startup, &process_);
        EXPECT_TRUE(started_);
    }
    ~RunningProgram()
    {
        if (!started_)
            return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    // A visible top-level window of the process of the class (and caption, when given).
    HWND FindWindowOf(const wchar_t* className, const wchar_t* caption = nullptr) const
    {
        struct Search {
            DWORD process;
            const wchar_t* className;
            const wchar_t* caption;
            HWND found;
        } search{process_.dwProcessId, className, caption, nullptr};
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* s = reinterpret_cast<Search*>(parameter);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                wchar_t text[64] = {};
                GetWindowTextW(window, text, 64);
                if (owner == s->process && wcscmp(name, s->className) == 0 && IsWindowVisible(window) &&
                    (!s->caption || wcscmp(text, s->caption) == 0)) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    HWND WaitForWindow(const wchar_t* className, const wchar_t* caption = nullptr) const
    {
        HWND found = nullptr;
        PumpUntil([&] { return (found = FindWindowOf(className, caption)) != nullptr || Ended(); }, 60000);
        return found;
    }
    bool Ended() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }
    // The exit code once the process has ended; -1 when it hangs.
    long WaitForExit() const
    {
        if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return long(code);
    }

private:
    PROCESS_INFORMATION process_{};
    BOOL started_ = FALSE;
};

std::wstring TextOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

} // namespace

TEST(ProgramStart, ShowsTheFrameAndClosesInOrder)
{
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    ASSERT_EQ(desktop.right - desktop.left, 1280) << "the tests run on a 1280 x 1024 display";
    ASSERT_EQ(desktop.bottom - desktop.top, 1024);

    ProgramFolder folder(true);
    RunningProgram program(folder, L"");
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
    const std::vector<std::string> startup = {
        "Creating splitter window...", "Creating workspace...", "Loading plugins...", "Loading UI...",
        "Creating function commands...", "Loading plugin wrappers...", "Loading importer/exporter wrappers...",
        "Loading texture importer/exporter wrappers...", "Loading ui.xml...", "Loading default UI settings...",
        "Loading default tools...", "Loading UI extensions...", "Creating tools...",
        // The view offers no picking yet, which start-up notes.
        "An older version of Kinovane was installed after this version.  You "
        "will need to\r\nreinstall this version in order for the program to "
        "run correctly.",
        "Startup successful"};
    EXPECT_EQ(LogEvents(folder.Log()), startup);

    // A clean document closes without a question; the log ends with the exit.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    const std::vector<std::string> events = LogEvents(folder.Log());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "Exited");
    EXPECT_EQ(events.size(), startup.size() + 1);
}

TEST(ProgramStart, RegistrationSwitchOnlyAddsExited)
{
    ProgramFolder folder(true);
    folder.WriteLog("Earlier line (12)\r\n");
    for (const wchar_t* arguments : {L" /regserver", L" -UnregServer"}) {
        RunningProgram program(folder, arguments);
        EXPECT_EQ(program.WaitForExit(), 0);
        EXPECT_EQ(program.FindWindowOf(L"Kinovane"), nullptr);
    }
    EXPECT_EQ(LogEvents(folder.Log()), (std::vector<std::string>{"Earlier line", "Exited", "Exited"}));
}

TEST(ProgramStart, MissingComponentLibraryIsReportedAndEndsInOrder)
{
    ProgramFolder folder(false);
    RunningProgram program(folder, L"");
    const HWND message = program.WaitForWindow(L"#32770", L"Error");
    ASSERT_NE(message, nullptr) << folder.Log();
    EXPECT_EQ(program.FindWindowOf(L"Kinovane"), nullptr);
    PostMessageW(message, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(LogEvents(folder.Log()), (std::vector<std::string>{"Creating splitter window...", "Exited"}));
}
