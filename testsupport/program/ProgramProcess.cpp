/*
 * Sets up a private copy of Kinovane.exe in a temporary folder, runs it, and reads its log,
 * windows and common controls from outside. CProgramCopy owns the folder and CRunningProgram the
 * process, so the running program must be destroyed before its copy, whose files it holds open.
 * The tree, list, tool bar and status bar readers put each request into a CRemoteBuffer inside the
 * program, since Windows does not translate the pointers in these messages between processes.
 * Their SendMessageW calls wait until the program answers. Failed copies, writes and starts are
 * reported as test failures while the code goes on.
 */
#include "ProgramProcess.h"

#include "RegistryKey.h"
#include "SettingsKey.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kinovane::testing {

namespace {

void CopyInto(const std::wstring& from, const std::wstring& to)
{
    // FALSE lets the copy replace a file that is already there.
    EXPECT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << "cannot copy " << std::filesystem::path(from).string();
}

// Binary mode keeps the "\r\n" line ends that LogEvents splits on. A file that cannot be opened
// reads as empty.
std::string ReadWhole(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

CProgramCopy::CProgramCopy(const ProgramCopyOptions& options)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW's result already ends in a backslash. The process ID keeps test programs
    // running side by side in separate folders.
    folder_ = std::wstring(temp) + L"kinovane-program-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    // The settings belong to the user's registry, not to this folder, so an earlier run's values
    // would carry over. ShowTips is written after the deletion, which would otherwise remove it.
    RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKeyPath().c_str());
    if (!options.showTips) {
        CRegistryKey settings;
        if (settings.Create(HKEY_CURRENT_USER, SettingsKeyPath().c_str(), KEY_WRITE))
            WriteDword(settings.Handle(), "ShowTips", 0);
    }

    const std::wstring bin = TestProgramFolder();
    CopyInto(bin + L"Kinovane.exe", folder_ + L"Kinovane.exe");
    if (options.components) {
        CopyInto(bin + L"LustranoUI.dll", folder_ + L"lustranoui.dll");
        CopyInto(bin + L"Properties.dll", folder_ + L"properties.dll");
        // The tool bar's pictures.
        CreateDirectoryW((folder_ + L"icons").c_str(), nullptr);
        for (const auto& icon : std::filesystem::directory_iterator(std::filesystem::path(bin + L"icons")))
            CopyInto(icon.path().wstring(), folder_ + L"icons\\" + icon.path().filename().wstring());
    }
    // The picture the view lays on faces seen from behind (Show Backfaces).
    CopyInto(bin + L"backface.bmp", folder_ + L"backface.bmp");
    // The marks Inverse Kinematics draws on locked and anchored bones.
    CopyInto(bin + L"locked.arg", folder_ + L"locked.arg");
    CopyInto(bin + L"anchor.arg", folder_ + L"anchor.arg");
    // The table refers to the option vectors without copying them. Test plug-ins and ordinary
    // plug-ins end up in the same Plugins folder, so a later file of the same name replaces the
    // earlier one.
    const struct {
        const std::vector<std::wstring>& files;
        const wchar_t* from;
        const wchar_t* to;
    } folders[] = {{options.testPlugins, L"testplugins\\", L"Plugins\\"},
                   {options.plugins, L"Plugins\\", L"Plugins\\"},
                   {options.renderers, L"Renderers\\", L"Renderers\\"},
                   {options.fileschema, L"fileschema\\", L"fileschema\\"}};
    for (const auto& group : folders) {
        // A group without files gets no folder at all. For the second Plugins group the call may
        // fail because the folder exists, which does no harm.
        if (!group.files.empty())
            CreateDirectoryW((folder_ + group.to).c_str(), nullptr);
        for (const std::wstring& file : group.files)
            CopyInto(bin + group.from + file, folder_ + group.to + file);
    }
    if (options.screenTxt)
        WriteFile(L"screen.txt", *options.screenTxt);
    // These come last and so can replace a file copied above. A name may contain subfolders, which
    // are made first; an error there is ignored because WriteFile then reports that it cannot
    // write.
    for (const auto& [name, bytes] : options.files) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(folder_ + name).parent_path(), ignored);
        WriteFile(name, bytes);
    }
}

CProgramCopy::~CProgramCopy()
{
    // The error code keeps remove_all from throwing out of a destructor; a file still in use is
    // simply left behind.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder_), ignored);
}

std::string CProgramCopy::Log() const
{
    // Read afresh on each call, so entries the program has added since the last one are seen.
    // Before there is a log the result is empty.
    return ReadFile(L"Kinovane.log");
}

void CProgramCopy::WriteLog(const std::string& text) const
{
    WriteFile(L"Kinovane.log", text);
}

void CProgramCopy::WriteFile(const std::wstring& name, const std::string& bytes) const
{
    // Truncates what was there and writes the bytes without translating line ends. The file's
    // folder must already exist.
    std::ofstream file(std::filesystem::path(folder_ + name), std::ios::binary | std::ios::trunc);
    file << bytes;
    EXPECT_TRUE(file.good()) << "cannot write " << std::filesystem::path(name).string();
}

std::string CProgramCopy::ReadFile(const std::wstring& name) const
{
    return ReadWhole(folder_ + name);
}

// Splits the log into entries without their times: "one\r\ntwo (12:00)\r\n" gives the single entry
// "one\r\ntwo". A line closes an entry when it contains " (" and ends in ")".
std::vector<std::string> LogEvents(const std::string& log)
{
    std::vector<std::string> events;
    size_t at = 0;
    std::string text; // an entry of several lines ends at the line with the time
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The last " (" is taken, so brackets within the message survive: "Loaded a (b) (12:00)"
        // becomes "Loaded a (b)".
        const size_t time = line.rfind(" (");
        if (time != std::string::npos && !line.empty() && line.back() == ')') {
            events.push_back(text + line.substr(0, time));
            text.clear();
        } else {
            text += line + "\r\n";
        }
        // The last line may lack a line end; it has been handled by now, and there is nothing
        // after it.
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    // Lines left over never met a time; they fail the test and are not among the returned entries.
    EXPECT_TRUE(text.empty()) << "not a log line: " << text;
    return events;
}

bool WaitUntil(const std::function<bool()>& done, DWORD limitMs)
{
    return PumpUntil(done, limitMs);
}

CRunningProgram::CRunningProgram(const CProgramCopy& copy, const std::wstring& arguments)
{
    // The quotes keep a path with spaces together. The arguments are appended as they are, so they
    // must begin with a space.
    std::wstring line = L"\"" + copy.Path() + L"Kinovane.exe\"" + arguments;
    STARTUPINFOW startup{sizeof(startup)};
    // CreateProcessW may write into the command line, hence the modifiable string. The copy's
    // folder becomes the working directory, so relative file names resolve there.
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, copy.Path().c_str(), &startup,
                              &process_) != FALSE;
    EXPECT_TRUE(started_) << "Kinovane.exe did not start";
}

CRunningProgram::~CRunningProgram()
{
    if (!started_)
        return;
    // A wait of 0 only asks whether the process still runs. After termination the wait gives the
    // system time to let go of the files, so that the copy's folder can be deleted.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool CRunningProgram::Ended() const
{
    // A program that never started counts as ended, so the waits that check this stop at once
    // instead of running to their limit.
    return !started_ || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
}

// Returns -1 both when the program did not start and when it is still running at the limit. A
// crash shows as another negative number: 0xC0000005 becomes -1073741819.
long CRunningProgram::WaitForExit(DWORD limitMs) const
{
    if (!started_ || !PumpUntil([&] { return Ended(); }, limitMs))
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return long(code);
}

// Looks at top-level windows only and returns the first that fits. A null caption accepts any
// caption, and `besides` leaves out one window, such as one already known.
HWND CRunningProgram::FindWindowOf(const wchar_t* className, const wchar_t* caption, bool visible, HWND besides) const
{
    struct Search {
        DWORD process;
        const wchar_t* className;
        const wchar_t* caption;
        bool visible;
        HWND besides;
        HWND found;
    } search{process_.dwProcessId, className, caption, visible, besides, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            wchar_t text[256] = {};
            GetWindowTextW(window, text, 256);
            // The window's process is compared as well, since another program may have windows of
            // the same class and caption.
            if (window != s->besides && owner == s->process && wcscmp(name, s->className) == 0 &&
                (!s->visible || IsWindowVisible(window)) && (!s->caption || wcscmp(text, s->caption) == 0)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND CRunningProgram::WaitForWindow(const wchar_t* className, const wchar_t* caption, DWORD limitMs) const
{
    HWND found = nullptr;
    // The search runs before the check for the end, and its result is kept in `found`. If the
    // program ends without showing the window, the wait stops early with null.
    PumpUntil([&] { return (found = FindWindowOf(className, caption)) != nullptr || Ended(); }, limitMs);
    return found;
}

bool CRunningProgram::WaitForWindowGone(HWND window, DWORD limitMs) const
{
    // A window that is merely hidden counts as gone, since a program may keep it for later use.
    return PumpUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, limitMs);
}

bool CRunningProgram::WaitForLogLine(const CProgramCopy& copy, const std::string& line, DWORD limitMs) const
{
    // The line must equal a whole entry, without its time; a part of an entry does not match.
    const auto logged = [&] {
        for (const std::string& event : LogEvents(copy.Log()))
            if (event == line)
                return true;
        return false;
    };
    bool found = false;
    // A process that ended has written all it will.
    PumpUntil([&] { return (found = logged()) || Ended(); }, limitMs);
    // The program may write the line and end between the log check and the check for its end, so
    // the log is read once more.
    return found || logged();
}

// Memory inside the other process, for messages whose structures hold pointers. The process handle
// is borrowed: it must stay open until the destructor has freed the memory.
CRemoteBuffer::CRemoteBuffer(HANDLE process, size_t size)
    : process_(process), size_(size),
      address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
{
    EXPECT_NE(address_, nullptr);
}

CRemoteBuffer::~CRemoteBuffer()
{
    // MEM_RELEASE demands a size of 0 and frees the whole allocation.
    if (address_)
        VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
}

void CRemoteBuffer::Write(const void* data, size_t size) const
{
    // A failed ASSERT returns from the function, so nothing is written past the buffer's end.
    ASSERT_LE(size, size_);
    EXPECT_TRUE(WriteProcessMemory(process_, address_, data, size, nullptr));
}

void CRemoteBuffer::ReadInto(void* data, size_t size) const
{
    // On a size that is too large the function returns here and leaves the caller's data as it
    // was.
    ASSERT_LE(size, size_);
    EXPECT_TRUE(ReadProcessMemory(process_, address_, data, size, nullptr));
}

namespace {

std::wstring RemoteItemText(HANDLE process, HWND tree, HTREEITEM item)
{
    constexpr size_t kTextSize = 260;
    // One allocation holds the request with the text's room right behind it. The control reads the
    // structure with its own layout, so the test and the program must have the same bitness.
    CRemoteBuffer buffer(process, sizeof(TVITEMW) + kTextSize * sizeof(wchar_t));
    TVITEMW request{};
    request.mask = TVIF_TEXT | TVIF_HANDLE;
    request.hItem = item;
    // This address is valid in the program's process only; here the text can be reached just by
    // reading the buffer back.
    request.pszText = reinterpret_cast<wchar_t*>(buffer.Address() + sizeof(TVITEMW));
    request.cchTextMax = int(kTextSize);
    buffer.Write(&request, sizeof request);
    if (!SendMessageW(tree, TVM_GETITEMW, 0, buffer.Address()))
        return L"(unreadable)";
    std::vector<wchar_t> text(kTextSize);
    std::vector<BYTE> all = buffer.Read<BYTE>(sizeof(TVITEMW) + kTextSize * sizeof(wchar_t));
    std::copy_n(reinterpret_cast<const wchar_t*>(all.data() + sizeof(TVITEMW)), kTextSize, text.begin());
    // Ends the text even if the control filled the whole room, so at most 259 characters come
    // back.
    text.back() = 0;
    return text.data();
}

} // namespace

namespace {

// Visits the tree's rows depth first (without recursion): the item and its depth.
void VisitTree(HWND tree, const std::function<bool(HTREEITEM, int)>& visit)
{
    // This message takes and returns plain item handles, so it needs no remote buffer.
    const auto next = [&](HTREEITEM item, UINT relation) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    };
    std::vector<std::pair<HTREEITEM, int>> roots;
    for (HTREEITEM root = next(nullptr, TVGN_ROOT); root; root = next(root, TVGN_NEXT))
        roots.push_back({root, 0});
    // The items still to visit, the next last.
    std::vector<std::pair<HTREEITEM, int>> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        // A visitor ends the whole walk by returning false, not just this branch.
        if (!visit(item, depth))
            return;
        std::vector<std::pair<HTREEITEM, int>> children;
        for (HTREEITEM child = next(item, TVGN_CHILD); child; child = next(child, TVGN_NEXT))
            children.push_back({child, depth + 1});
        // Children go on in reverse, so the first is visited next. With roots A and D and A's
        // children B and C, the stack goes from D, A to D, C, B, and the order is A, B, C, D.
        // Collapsed items are included.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

} // namespace

std::vector<std::wstring> TreeRows(HANDLE process, HWND tree)
{
    std::vector<std::wstring> rows;
    VisitTree(tree, [&](HTREEITEM item, int depth) {
        // Two spaces for each level: an item at depth 2 is indented by four.
        rows.push_back(std::wstring(size_t(depth) * 2, L' ') + RemoteItemText(process, tree, item));
        return true;
    });
    return rows;
}

std::vector<std::wstring> ListViewRows(HANDLE process, HWND list)
{
    std::vector<std::wstring> rows;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    constexpr size_t kTextChars = 128;
    CRemoteBuffer buffer(process, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
    for (int row = 0; row < count; ++row) {
        // The subitem stays 0, so only the first column is read.
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = reinterpret_cast<LPWSTR>(buffer.Address() + LPARAM(sizeof(LVITEMW)));
        item.cchTextMax = int(kTextChars);
        // The one buffer serves all rows, so the request is written anew before each message.
        buffer.Write(&item, sizeof item);
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), buffer.Address());
        const std::vector<wchar_t> all =
            buffer.Read<wchar_t>((sizeof(LVITEMW) + kTextChars * sizeof(wchar_t)) / sizeof(wchar_t));
        const wchar_t* text = all.data() + sizeof(LVITEMW) / sizeof(wchar_t);
        // The length is bounded by the room, so a text without a terminating null cannot run past
        // the end.
        rows.emplace_back(text, wcsnlen(text, kTextChars));
    }
    return rows;
}

POINT ListViewRowPoint(HANDLE process, HWND list, int row)
{
    CRemoteBuffer buffer(process, sizeof(RECT));
    // The message takes the wanted part in `left` and overwrites it with the answer; LVIR_LABEL
    // asks for the label's rectangle.
    RECT rect{LVIR_LABEL, 0, 0, 0};
    buffer.Write(&rect, sizeof rect);
    // A row the list does not have gives {-1, -1}. Otherwise the point is in the list's client
    // coordinates, not the screen's.
    if (!SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), buffer.Address()))
        return {-1, -1};
    buffer.ReadInto(&rect, sizeof rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Compares the bare text without indent. Where several items share it, the first from the top in
// depth-first order is returned; null means none.
HTREEITEM TreeItemNamed(HANDLE process, HWND tree, const std::wstring& text)
{
    HTREEITEM found = nullptr;
    VisitTree(tree, [&](HTREEITEM item, int) {
        if (RemoteItemText(process, tree, item) == text)
            found = item;
        return found == nullptr;
    });
    return found;
}

POINT TreeItemPoint(HANDLE process, HWND tree, HTREEITEM item)
{
    CRemoteBuffer buffer(process, sizeof(RECT));
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle that receives
    // the answer.
    RECT rect{};
    *reinterpret_cast<HTREEITEM*>(&rect) = item;
    buffer.Write(&rect, sizeof rect);
    // TRUE asks for the text's rectangle instead of the whole row. An item under a collapsed
    // parent has none and gives {-1, -1}; a found point is in the tree's client coordinates.
    if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, buffer.Address()))
        return {-1, -1};
    buffer.ReadInto(&rect, sizeof rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

RECT ToolbarButtonRect(HANDLE process, HWND toolbar, UINT command)
{
    CRemoteBuffer buffer(process, sizeof(RECT));
    RECT rect{};
    // TB_GETRECT goes by command ID, not by position. A command the bar lacks leaves the rectangle
    // empty, which PressToolbarButton tests for.
    if (!SendMessageW(toolbar, TB_GETRECT, command, buffer.Address()))
        return rect;
    buffer.ReadInto(&rect, sizeof rect);
    // Unlike the list and tree points, this result is in screen coordinates, ready for ClickAt.
    MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::vector<TBBUTTON> ToolbarButtons(HANDLE process, HWND toolbar)
{
    const size_t count = size_t(std::max<LRESULT>(0, SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0)));
    std::vector<TBBUTTON> buttons(count);
    CRemoteBuffer buffer(process, sizeof(TBBUTTON));
    for (size_t index = 0; index < count; ++index) {
        // A button that cannot be read stays zeroed, so positions in the result still match those
        // on the bar. Pointers within the entries belong to the program's process and must not be
        // followed here.
        if (SendMessageW(toolbar, TB_GETBUTTON, index, buffer.Address()))
            buffer.ReadInto(&buttons[index], sizeof(TBBUTTON));
    }
    return buttons;
}

std::wstring ToolbarTip(HANDLE process, HWND toolbar, UINT command)
{
    const auto tips = reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0));
    if (!tips)
        return {};
    // The tool tip control copies up to INFOTIPSIZE characters, whatever
    // size the request names.
    constexpr size_t kTextSize = INFOTIPSIZE;
    CRemoteBuffer buffer(process, sizeof(TTTOOLINFOW) + kTextSize * sizeof(wchar_t));
    TTTOOLINFOW tool{sizeof tool};
    // The tip control knows a tool by its window together with its ID; for a tool bar button the
    // ID is the command.
    tool.hwnd = toolbar;
    tool.uId = command;
    tool.lpszText = reinterpret_cast<wchar_t*>(buffer.Address() + sizeof(TTTOOLINFOW));
    // Fresh remote memory is zeroed: the text starts empty.
    buffer.Write(&tool, sizeof tool);
    SendMessageW(tips, TTM_GETTEXTW, kTextSize, buffer.Address());
    std::vector<BYTE> all = buffer.Read<BYTE>(sizeof(TTTOOLINFOW) + kTextSize * sizeof(wchar_t));
    const auto* text = reinterpret_cast<const wchar_t*>(all.data() + sizeof(TTTOOLINFOW));
    // Stops at the first null or at the end of the room, whichever comes first.
    return std::wstring(text, std::find(text, text + kTextSize, L'\0'));
}

// Asks the ancestors of `inside` in turn, nearest first, and returns the tab's rectangle on the
// screen from the first that answers. The result is empty when none does.
RECT TabRectOf(HANDLE process, HWND inside, int tab)
{
    RECT within{};
    GetWindowRect(inside, &within);
    // The splitter's window is one of the window's ancestors; the others
    // leave the message unanswered.
    for (HWND up = GetParent(inside); up; up = GetParent(up)) {
        // The request carries the middle of `inside` in left and top: a window from (100, 50) to
        // (300, 150) gives (200, 100). ScreenToClient then changes just these two fields, as each
        // ancestor has its own client origin.
        RECT rect{(within.left + within.right) / 2, (within.top + within.bottom) / 2, 0, 0};
        ScreenToClient(up, reinterpret_cast<POINT*>(&rect));
        CRemoteBuffer buffer(process, sizeof(RECT));
        buffer.Write(&rect, sizeof rect);
        if (!SendMessageW(up, TCM_GETITEMRECT, WPARAM(tab), buffer.Address()))
            continue;
        buffer.ReadInto(&rect, sizeof rect);
        MapWindowPoints(up, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    return RECT{};
}

std::wstring StatusPartText(HANDLE process, HWND statusBar, int part)
{
    CRemoteBuffer buffer(process, 256 * sizeof(wchar_t));
    const LRESULT length = SendMessageW(statusBar, SB_GETTEXTW, part, buffer.Address());
    // The low word of the answer is the text's length and the high word tells how it is drawn, so
    // only the low word may set the size of the read.
    const std::vector<wchar_t> text = buffer.Read<wchar_t>(std::min<size_t>(LOWORD(length), 255));
    return std::wstring(text.begin(), text.end());
}

} // namespace kinovane::testing
