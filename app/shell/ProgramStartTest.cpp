// Kinovane.exe as the user starts it: a copy of the program (with or without
// its component library) in a folder of its own, started as a process whose
// window, log and exit the test watches.
#include "SettingsKey.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using kinovane::testing::PumpUntil;

namespace {

// Starts the real program in a throwaway folder and checks it from outside through its windows,
// its log file, its exit code and its memory. A ProgramFolder must be declared before the
// RunningProgram that uses it, because destruction runs in reverse and the process has to go
// before its files are deleted. RunningProgram finds the windows and hands out the process handle
// that RemoteBuffer needs for messages carrying pointers. LogEvents turns the log into a list
// without times, so that tests can compare whole startup and exit sequences exactly.
std::wstring TestProgramFolder()
{
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder = module;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// A private program folder: the program alone, or with its component
// library, and the test plug-ins named.
class ProgramFolder {
public:
    // Builds the folder in the temp directory from files beside the test executable, so a test
    // never writes its log next to the built program. A failed copy is reported by EXPECT_TRUE but
    // does not stop the constructor.
    explicit ProgramFolder(bool withComponents, std::vector<std::wstring> plugins = {}) : plugins_(std::move(plugins))
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test processes running at once apart, and the tick count tells
        // apart the folders one process makes over time. The path ends in a backslash, so file
        // names are appended to it directly.
        folder_ = std::wstring(temp) + L"kinovane-start-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount()) + L"\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
        // Each run starts without what an earlier run kept.
        RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKeyPath().c_str());
        const std::wstring from = TestProgramFolder();
        EXPECT_TRUE(CopyFileW((from + L"Kinovane.exe").c_str(), (folder_ + L"Kinovane.exe").c_str(), FALSE));
        if (withComponents) {
            EXPECT_TRUE(CopyFileW((from + L"LustranoUI.dll").c_str(), (folder_ + L"lustranoui.dll").c_str(), FALSE));
        }
        // The Plugins folder exists only when a test names plug-ins; with an empty list the
        // program starts without one.
        if (!plugins_.empty())
            CreateDirectoryW((folder_ + L"Plugins").c_str(), nullptr);
        for (const std::wstring& plugin : plugins_) {
            EXPECT_TRUE(CopyFileW((from + L"testplugins\\" + plugin).c_str(), (folder_ + L"Plugins\\" + plugin).c_str(),
                                  FALSE));
        }
    }
    // RemoveDirectoryW removes only empty directories, so the files go first, then Plugins, then
    // the folder itself. Deleting a name that was never created just fails, which is why one list
    // serves every variant. A new file that the program starts leaving behind must be added here,
    // or the folder stays in the temp directory.
    ~ProgramFolder()
    {
        for (const std::wstring& plugin : plugins_)
            DeleteFileW((folder_ + L"Plugins\\" + plugin).c_str());
        RemoveDirectoryW((folder_ + L"Plugins").c_str());
        for (const wchar_t* name : {L"Kinovane.exe", L"lustranoui.dll", L"Kinovane.log", L"layout.bin"})
            DeleteFileW((folder_ + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    const std::wstring& Path() const noexcept { return folder_; }

    // Reads the file anew on each call, so it can be polled while the program is still writing. A
    // log that does not exist yet gives an empty string. Binary mode keeps the "\r\n" pairs that
    // LogEvents splits on.
    std::string Log() const
    {
        std::ifstream file(std::filesystem::path(folder_ + L"Kinovane.log"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Replaces the whole log, so it is meant for seeding one before the program starts. Text must
    // carry its own "\r\n", as binary mode adds none.
    void WriteLog(const std::string& text) const
    {
        std::ofstream file(std::filesystem::path(folder_ + L"Kinovane.log"), std::ios::binary);
        file << text;
    }

private:
    std::wstring folder_;
    std::vector<std::wstring> plugins_;
};

// The lines of the log without their elapsed times.
std::vector<std::string> LogEvents(const std::string& log)
{
    std::vector<std::string> events;
    size_t at = 0;
    std::string text; // an entry of several lines ends at the line with the time
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        // The last line may lack its "\r\n"; it is then taken up to the end of the text and the
        // loop stops after it.
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The last " (" is searched for, so parentheses earlier in a message stay part of it. For
        // example, "Earlier line (12)" becomes "Earlier line".
        const size_t time = line.rfind(" (");
        if (time != std::string::npos && !line.empty() && line.back() == ')') {
            events.push_back(text + line.substr(0, time));
            text.clear();
        } else {
            // A line without a time is kept as the start of an entry: "a" followed by "b (3)"
            // yields the single event "a\r\nb".
            text += line + "\r\n";
        }
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    // Text still held here never met a line ending in a time, so the log broke off or has a line
    // of another form.
    EXPECT_TRUE(text.empty()) << "not a log line: " << text;
    return events;
}

class RunningProgram {
public:
    // Arguments are appended to the quoted path as they stand, so they must begin with a space, as
    // in " /regserver". The folder is also the working directory of the process.
    RunningProgram(const ProgramFolder& folder, const std::wstring& arguments)
    {
        std::wstring line = L"\"" + folder.Path() + L"Kinovane.exe\"" + arguments;
        STARTUPINFOW startup{sizeof(startup)};
        // CreateProcessW may modify the command line in place, so it gets the string's writable
        // buffer and not a constant.
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(),
                                  &startup, &process_);
        EXPECT_TRUE(started_);
    }
    ~RunningProgram()
    {
        if (!started_)
            return;
        // A test that stopped at a failed ASSERT leaves the program running; it is ended here so
        // that it does not outlive the test.
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    // A visible top-level window of the process of the class (and caption, when given).
    HWND FindWindowOf(const wchar_t* className, const wchar_t* caption = nullptr, bool visible = true) const
    {
        struct Search {
            DWORD process;
            const wchar_t* className;
            const wchar_t* caption;
            bool visible;
            HWND found;
        } search{process_.dwProcessId, className, caption, visible, nullptr};
        // The callback has to be a plain function pointer, so the lambda captures nothing and gets
        // the search through its LPARAM. Returning FALSE stops the enumeration at the first match.
        // Class names and captions are read into 64 characters, so one longer than 63 is cut and
        // cannot match in full.
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* s = reinterpret_cast<Search*>(parameter);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                wchar_t text[64] = {};
                GetWindowTextW(window, text, 64);
                if (owner == s->process && wcscmp(name, s->className) == 0 &&
                    (!s->visible || IsWindowVisible(window)) && (!s->caption || wcscmp(text, s->caption) == 0)) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // Also gives up as soon as the process ends, so a program that dies at startup fails the test
    // at once and not after 60 seconds. The result is null in both cases.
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

    HANDLE Process() const noexcept { return process_.hProcess; }

private:
    PROCESS_INFORMATION process_{};
    BOOL started_ = FALSE;
};

// Memory in the program's process, for the messages whose parameters point
// at data: a pointer of this process means nothing there.
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, size_t size)
        : process_(process), size_(size),
          address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
    {
        EXPECT_NE(address_, nullptr);
    }
    ~RemoteBuffer()
    {
        if (address_)
            VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    LPARAM Address() const noexcept { return reinterpret_cast<LPARAM>(address_); }
    // ASSERT_LE returns from the function on failure, which gtest allows only in functions
    // returning void; it keeps an oversized write from happening. Read returns a value and
    // therefore has to use EXPECT.
    void Write(const void* data, size_t size) const
    {
        ASSERT_LE(size, size_);
        EXPECT_TRUE(WriteProcessMemory(process_, address_, data, size, nullptr));
    }
    template <typename T>
    std::vector<T> Read(size_t count) const
    {
        std::vector<T> items(count);
        EXPECT_LE(count * sizeof(T), size_);
        EXPECT_TRUE(ReadProcessMemory(process_, address_, items.data(), count * sizeof(T), nullptr));
        return items;
    }

private:
    HANDLE process_;
    size_t size_;
    void* address_;
};

// The text of a status-bar part, read through the program's memory.
std::wstring StatusPartText(HANDLE process, HWND statusBar, int part)
{
    RemoteBuffer buffer(process, 256 * sizeof(wchar_t));
    // The system does not carry pointers across processes for control messages above WM_USER, so
    // the status bar must be given an address valid in its own process.
    const LRESULT length = SendMessageW(statusBar, SB_GETTEXTW, part, buffer.Address());
    // The low word of the result is the length in characters, the high word the drawing style. For
    // "first" it is 5, so 10 bytes are read and no terminator is needed.
    const std::vector<wchar_t> text = buffer.Read<wchar_t>(std::min<size_t>(LOWORD(length), 255));
    return std::wstring(text.begin(), text.end());
}

// Sets a status text as the program's message 1278 does: ANSI text in the
// program's memory.
void SendStatusText(HANDLE process, HWND frame, WPARAM slot, const std::string& text)
{
    RemoteBuffer buffer(process, text.size() + 1);
    // The size counts the terminating zero: "first" takes 6 bytes.
    buffer.Write(text.c_str(), text.size() + 1);
    // WM_USER is 1024, so this is message 1278. SendMessageW returns only after the frame has
    // handled it, so the buffer can be freed right afterwards.
    SendMessageW(frame, WM_USER + 254, slot, buffer.Address());
}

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
    // The window position expected below depends on the display size, so any other size stops the
    // test here.
    ASSERT_EQ(desktop.right - desktop.left, 1280) << "the tests run on a 1280 x 1024 display";
    ASSERT_EQ(desktop.bottom - desktop.top, 1024);

    ProgramFolder folder(true);
    RunningProgram program(folder, L"");
    const HWND frame = program.WaitForWindow(L"Kinovane");
    ASSERT_NE(frame, nullptr) << folder.Log();
    PumpUntil([&] { return folder.Log().find("Startup successful") != std::string::npos; }, 30000);

    RECT rect;
    GetWindowRect(frame, &rect);
    // The frame is centred: (1280 - 900) / 2 = 190 and (1024 - 700) / 2 = 162.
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
        RemoteBuffer edges(program.Process(), 4 * sizeof(int));
        ASSERT_EQ(SendMessageW(statusBar, SB_GETPARTS, 4, edges.Address()), 4);
        // SB_GETPARTS gives the right edge of each part, and -1 means the part reaches the
        // window's border. The second and third parts are thus 150 and 125 wide at both frame
        // widths, while the first takes up the change.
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
    // Closing adds exactly two entries to the 15 of startup: "Saving preferences..." at index 15
    // and "Exited" at index 16. Asserting the size first keeps the index below in range.
    ASSERT_EQ(events.size(), startup.size() + 2);
    EXPECT_EQ(events[startup.size()], "Saving preferences...");
}

TEST(ProgramStart, RegistrationSwitchOnlyAddsExited)
{
    ProgramFolder folder(true);
    // An entry from before shows that the program appends to an existing log; both runs share the
    // folder, so each adds one "Exited" after it.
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
    // "#32770" is the window class of standard Windows dialogs, message boxes included, so the
    // caption is what singles this one out.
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
    ProgramFolder folder(true, {L"TestPluginRemote.dll"});
    RunningProgram program(folder, L"");
    const HWND frame = program.WaitForWindow(L"Kinovane");
    ASSERT_NE(frame, nullptr) << folder.Log();
    PumpUntil([&] { return folder.Log().find("Startup successful") != std::string::npos; }, 30000);
    HWND remote = nullptr;
    // The plug-in's window is accepted whether visible or not, hence the false; the default search
    // would skip a hidden one.
    PumpUntil([&] { return (remote = program.FindWindowOf(L"KinovaneTestRemote", nullptr, false)) != nullptr; }, 30000);
    ASSERT_NE(remote, nullptr) << folder.Log();
    ASSERT_EQ(SendMessageW(remote, WM_APP, TRUE, 0), S_OK);

    const size_t linesBefore = LogEvents(folder.Log()).size();
    // Posted and not sent: the save question is modal, and a sent WM_CLOSE would hold the test
    // until someone answered it.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    HWND question = program.WaitForWindow(L"#32770", L"Kinovane");
    ASSERT_NE(question, nullptr);
    PostMessageW(question, WM_COMMAND, IDCANCEL, 0);
    // The first question must be gone before the next close, or the second WaitForWindow could
    // find the old dialog and answer that one.
    PumpUntil([&] { return !IsWindow(question); });
    EXPECT_FALSE(program.Ended());
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_EQ(TextOf(frame), L"Kinovane - Untitled");
    // A cancelled close leaves no trace in the log, so preferences are not reported as saved until
    // the program really exits.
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
    // Loading as a data file maps the executable for its resources without running any of its
    // code.
    const HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(445), RT_DIALOG), nullptr);
    FreeLibrary(image);
}
