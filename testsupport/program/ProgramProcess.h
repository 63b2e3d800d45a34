// Kinovane.exe as a person starts it, for tests that drive the real program:
// a copy of the program with the libraries it needs in a folder of its own
// (so that its log, layout and settings files stay there), the process
// started from it, its windows looked up among the process's own, its log
// read back, and memory in its process for the messages whose parameters
// point at data.
#pragma once

#include "WindowCapture.h" // TestProgramFolder, BuildFolderFile

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kinovane::testing {

struct ProgramCopyOptions {
    bool components = true; // LustranoUI.dll and Properties.dll beside the program
    // Files of the bin folder's "testplugins" copied into "Plugins".
    std::vector<std::wstring> testPlugins;
    // Libraries of the bin folder's "Plugins" copied into "Plugins".
    std::vector<std::wstring> plugins;
    // Libraries of the bin folder's "Renderers" copied into "Renderers".
    std::vector<std::wstring> renderers;
    // Schema extensions of the bin folder's "fileschema" copied into "fileschema".
    std::vector<std::wstring> fileschema;
    // "screen.txt" with exactly these bytes; none when empty.
    std::optional<std::string> screenTxt;
    // Files written into the folder before the program starts (names relative
    // to it, their folders made), such as the preferences' "ui.xml" an earlier
    // run left or a user-interface extension under "Schema\UI".
    std::vector<std::pair<std::wstring, std::string>> files;
    // Tip of the Day at start-up takes the activation from the test: the
    // copy's settings keep it off ("ShowTips" 0) unless a test asks for a
    // first start, which shows it.
    bool showTips = false;
};

// A private program folder, removed with everything in it when the holder
// goes. Each copy starts without the settings an earlier run kept.
class CProgramCopy {
public:
    explicit CProgramCopy(const ProgramCopyOptions& options = {});
    ~CProgramCopy();
    CProgramCopy(const CProgramCopy&) = delete;
    CProgramCopy& operator=(const CProgramCopy&) = delete;

    // The folder, with a trailing backslash.
    const std::wstring& Path() const noexcept { return folder_; }
    std::string Log() const;
    void WriteLog(const std::string& text) const;
    // A file of the folder with exactly these bytes (a test failure when it cannot).
    void WriteFile(const std::wstring& name, const std::string& bytes) const;
    std::string ReadFile(const std::wstring& name) const;

private:
    std::wstring folder_;
};

// The lines of a log without their elapsed times; an entry of several lines
// is one event.
std::vector<std::string> LogEvents(const std::string& log);

// Pumps this thread's messages until `done` answers true, the process ends
// or `limitMs` passes (a limit that only a hang reaches); answers `done`.
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs = 30000);

class CRunningProgram {
public:
    CRunningProgram(const CProgramCopy& copy, const std::wstring& arguments = L"");
    // Ends a process that still runs (a test that failed half-way).
    ~CRunningProgram();
    CRunningProgram(const CRunningProgram&) = delete;
    CRunningProgram& operator=(const CRunningProgram&) = delete;

    bool Started() const noexcept { return started_; }
    HANDLE Process() const noexcept { return process_.hProcess; }
    DWORD Id() const noexcept { return process_.dwProcessId; }
    bool Ended() const;
    // The exit code once the process has ended; -1 when it hangs.
    long WaitForExit(DWORD limitMs = 30000) const;

    // A top-level window of the process of the class (and caption, when
    // given); visible ones only unless `visible` is false; never `besides`.
    HWND FindWindowOf(const wchar_t* className, const wchar_t* caption = nullptr, bool visible = true,
                      HWND besides = nullptr) const;
    // Waits for such a window to appear; null when the process ended first or
    // only a hang would keep it away.
    HWND WaitForWindow(const wchar_t* className, const wchar_t* caption = nullptr, DWORD limitMs = 30000) const;
    // Waits until the window is gone.
    bool WaitForWindowGone(HWND window, DWORD limitMs = 30000) const;
    // Waits until the log holds the line.
    bool WaitForLogLine(const CProgramCopy& copy, const std::string& line, DWORD limitMs = 30000) const;

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// Memory in another process, for messages whose parameters point at data: a
// pointer of this process means nothing there.
class CRemoteBuffer {
public:
    CRemoteBuffer(HANDLE process, size_t size);
    ~CRemoteBuffer();
    CRemoteBuffer(const CRemoteBuffer&) = delete;
    CRemoteBuffer& operator=(const CRemoteBuffer&) = delete;

    LPARAM Address() const noexcept { return reinterpret_cast<LPARAM>(address_); }
    void Write(const void* data, size_t size) const;
    void ReadInto(void* data, size_t size) const;
    template <typename T>
    std::vector<T> Read(size_t count) const
    {
        std::vector<T> items(count);
        ReadInto(items.data(), count * sizeof(T));
        return items;
    }

private:
    HANDLE process_;
    size_t size_;
    void* address_;
};

// The rows of a tree-view control of another process, depth first, each
// indented by two spaces a level: what the tree holds, expanded or not.
std::vector<std::wstring> TreeRows(HANDLE process, HWND tree);
// The first row of such a tree with the text (without indent); null when none.
HTREEITEM TreeItemNamed(HANDLE process, HWND tree, const std::wstring& text);
// The middle of the row's text in the tree's client area; (-1, -1) when it
// does not show.
POINT TreeItemPoint(HANDLE process, HWND tree, HTREEITEM item);
// The rows of a list-view control of another process, in order.
std::vector<std::wstring> ListViewRows(HANDLE process, HWND list);
// The middle of a list-view row of another process in the list's client
// area; (-1, -1) when the list has no such row.
POINT ListViewRowPoint(HANDLE process, HWND list, int row);
// The screen rectangle of a tool bar button of another process by its
// command; empty when the bar has no such button.
RECT ToolbarButtonRect(HANDLE process, HWND toolbar, UINT command);
// The buttons of a tool bar of another process, left to right.
std::vector<TBBUTTON> ToolbarButtons(HANDLE process, HWND toolbar);
// The tool tip that a tool bar of another process shows for the button with
// the command, as its owner gives it; empty when the button has none.
std::wstring ToolbarTip(HANDLE process, HWND toolbar, UINT command);
// The screen rectangle of tab `tab` (counted over all the panes of the
// strip, shown or not) of the splitter's tab pane that holds the window
// `inside`, as the splitter window answers TCM_GETITEMRECT; empty when no
// such tab shows.
RECT TabRectOf(HANDLE process, HWND inside, int tab);
// The text of a status-bar part of another process.
std::wstring StatusPartText(HANDLE process, HWND statusBar, int part);

} // namespace kinovane::testing
