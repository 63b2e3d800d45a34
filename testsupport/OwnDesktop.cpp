#include "OwnDesktop.h"

#include "DisplayTurn.h"

#include <windows.h>

#include <FileHandle.h>
#include <RegistryKey.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace kinovane::testing {
namespace {

// Set in the environment of the program started on its own desktop, which
// then runs the tests.
constexpr wchar_t kDesktopVariable[] = L"KINOVANE_TEST_DESKTOP";
// Wine's explorer shows a desktop as a window of this size when the desktop's
// name has a value here; without one it would share the display's root
// window, and with it the activation the desktops are made to keep apart.
constexpr char kDesktopSizes[] = "Software\\Wine\\Explorer\\Desktops";
// A limit that only a hang reaches.
constexpr DWORD kDesktopStartLimitMs = 120000;

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool OnlyLists(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

// The size value of a desktop's name, removed when the desktop is no longer
// needed so that the key does not grow with every test run.
class CDesktopSize {
public:
    explicit CDesktopSize(const std::string& name) : name_(name)
    {
        if (!key_.Create(HKEY_CURRENT_USER, kDesktopSizes, KEY_SET_VALUE))
            return;
        const std::string size =
            std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN));
        set_ = WriteText(key_.Handle(), name_.c_str(), size);
    }
    ~CDesktopSize()
    {
        if (set_)
            RegDeleteValueA(key_.Handle(), name_.c_str());
    }
    CDesktopSize(const CDesktopSize&) = delete;
    CDesktopSize& operator=(const CDesktopSize&) = delete;
    bool Set() const noexcept { return set_; }

private:
    std::string name_;
    CRegistryKey key_;
    bool set_ = false;
};

class CDesktop {
public:
    explicit CDesktop(const std::wstring& name)
        : desktop_(CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr))
    {
    }
    ~CDesktop()
    {
        if (desktop_)
            CloseDesktop(desktop_);
    }
    CDesktop(const CDesktop&) = delete;
    CDesktop& operator=(const CDesktop&) = delete;
    bool Made() const noexcept { return desktop_ != nullptr; }

private:
    HDESK desktop_;
};

// Set by the program started on a desktop once the desktop is there.
std::wstring DesktopStartedName(const std::wstring& desktop)
{
    return L"KinovaneTestDesktopStarted-" + desktop;
}

// Wine starts a desktop's explorer when a process on it first loads the
// user interface's libraries, before the process's own code runs: the
// process that starts this one holds the display's turn until it is told.
void SayDesktopStarted(const std::wstring& desktop)
{
    GetDesktopWindow();
    const CFileHandle started(OpenEventW(EVENT_MODIFY_STATE, FALSE, DesktopStartedName(desktop).c_str()));
    if (started.Valid())
        SetEvent(started.Get());
}

} // namespace

std::optional<int> RunOnOwnDesktop(int argc, char** argv)
{
    if (!UnderWine() || OnlyLists(argc, argv))
        return std::nullopt;
    wchar_t given[64] = L"";
    if (GetEnvironmentVariableW(kDesktopVariable, given, DWORD(std::size(given))) != 0) {
        // The process started on a desktop of its own starts that desktop.
        if (std::wstring_view(given) != L"Default")
            SayDesktopStarted(given);
        return std::nullopt;
    }
    // A name of plain ASCII, written as the registry's value name and as the desktop's.
    const std::string asciiName = "kinovane-test-" + std::to_string(GetCurrentProcessId());
    std::wstring name(asciiName.begin(), asciiName.end());
    const CDesktopSize size(asciiName);
    const CDesktop desktop(name);
    // Without its own desktop the program still runs its tests, here, as it
    // did before desktops were kept apart.
    if (!size.Set() || !desktop.Made() || !SetEnvironmentVariableW(kDesktopVariable, name.c_str()))
        return std::nullopt;

    // Ending this process (a test run's time limit) ends the one it started.
    CFileHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.Valid() || !SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
        return std::nullopt;

    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return std::nullopt;
    std::wstring commandLine = GetCommandLineW();
    STARTUPINFOW startup{sizeof(startup)};
    startup.lpDesktop = name.data();
    PROCESS_INFORMATION started{};
    const CFileHandle desktopStarted(CreateEventW(nullptr, TRUE, FALSE, DesktopStartedName(name).c_str()));
    std::optional<CDisplayTurn> turn;
    turn.emplace();
    // The standard handles are inherited, so the tests' report reaches the
    // same output as this process's.
    if (!CreateProcessW(path, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &started))
        return std::nullopt;
    const CFileHandle process(started.hProcess);
    const CFileHandle thread(started.hThread);
    if (!AssignProcessToJobObject(job.Get(), process.Get())) {
        TerminateProcess(process.Get(), 1);
        return std::nullopt;
    }
    ResumeThread(thread.Get());
    // Until the desktop is there, or the program ended without saying so.
    if (desktopStarted.Valid()) {
        const HANDLE either[] = {desktopStarted.Get(), process.Get()};
        WaitForMultipleObjects(2, either, FALSE, kDesktopStartLimitMs);
    }
    turn.reset();
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.Get(), &code);
    return int(code);
}

} // namespace kinovane::testing
