// Start-up of Kinovane.exe with the Direct3D 9 renderer beside a plain
// program that loads the same libraries (the ones the started editor holds)
// and creates a Direct3D 9 device on a top-level window: the time from
// starting each process to its main window answering a message, and the
// memory each holds once idle. Both run from private program folders with
// the same files; the runs alternate, and the medians and their ratio are
// what to read. Prints the editor's own log of its last start, whose
// elapsed times show where its start-up goes, and the idle memory of both by
// holder: the Windows regions, or the native libraries beneath them that
// Direct3D runs on (read from the host's memory map under Wine). Built, not
// run by the tests; run it by hand under Wine: startup_bench.exe.
#include "ProcessMemory.h"
#include "ProgramProcess.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr DWORD kIdleMs = 2000;
constexpr wchar_t kEditorClass[] = L"Kinovane";
constexpr wchar_t kPlainClass[] = L"KinovanePlainStart";
constexpr double kGoal = 1.2;

// Measured under Wine 8 on llvmpipe by timing each step of both starts; the
// log below shows the editor's own steps for this run.
constexpr char kWhatStopsTheGoal[] =
    "  what stops it: Direct3DCreate9 alone takes 270-320 ms in either process on a quiet machine and\n"
    "    ~800 ms at a load of 16 on 8 cores (200-240 ms again on a second call in one process: no\n"
    "    one-time cost), most of the plain program's 430-820 ms, so 1.2x leaves the editor 90-160 ms\n"
    "    for all it builds. The editor makes its Direct3D object and adapter table on a thread of its\n"
    "    own from the start of WinMain, and its icons on another; its view holds the renderer's start\n"
    "    until the texture view, animation bar, trees, tool box, panes and bars stand (~180 ms after\n"
    "    WinMain at a load of 8, 300 at a load of 16) and starts it just before the plug-in host,\n"
    "    whose tools make their images on the view's renderer as they are created. So the view still\n"
    "    waits for the Direct3D object: ~500 ms in a traced start at a load of 16, ~100 ms by the\n"
    "    timings of a quiet start. What follows runs one step after another on the user-interface\n"
    "    thread, ~400 ms in a traced start at a load of 8 (ms): plug-in host, ui.xml, tools and main\n"
    "    menu 134, preferences 71, the device 10-30, the first character and the recent files 47, the\n"
    "    first paint of the frame and its panes 136 (the first 3D frame's draw 62-73 of it, which a\n"
    "    frame drawn earlier on the new device does not shorten); the larger program reaches WinMain\n"
    "    ~30 ms later than the plain one.\n"
    "  the idle memory beyond it: one 64 MB block that the OpenGL driver (Mesa's swrast_dri.so)\n"
    "    allocates, all of it resident, when the view first draws from a vertex buffer through Wine's\n"
    "    Direct3D 9 (a plain program grows ~75 MB at its first draw from a 40 KB dynamic vertex buffer,\n"
    "    and 64 MB more at a draw from a managed one); ~10 MB of Windows private memory, ~6 MB of the\n"
    "    program's own image; its other native memory is ~5 MB below the plain program's (it was ~5 MB\n"
    "    above before the renderer was prepared on a thread of its own). The program's 22 MB of debug\n"
    "    sections, which Wine copied into memory with its image, are no longer loaded.\n";

struct Start {
    double ms = 0;
    double privateMb = 0; // committed, by region kind
    double mappedMb = 0;
    double workingMb = 0;
    double imagesMb = 0; // the loaded libraries' images
    std::vector<std::wstring> modules;
    ResidentMemory resident;
};

ProgramCopyOptions CopyOptions()
{
    ProgramCopyOptions options;
    options.renderers = {L"ViewD3D9.dll"};
    options.screenTxt = "ViewD3D9.dll";
    return options;
}

// Starts the program of the copy, waits for its top-level window of the
// class to answer, lets it idle and reads its memory; then closes it.
bool Measure(const CProgramCopy& copy, const wchar_t* windowClass, const std::wstring& arguments, Start& out)
{
    const auto begin = Clock::now();
    CRunningProgram program(copy, arguments);
    if (!program.Started())
        return false;
    HWND window = nullptr;
    const bool answered = WaitUntil(
        [&] {
            window = program.FindWindowOf(windowClass);
            DWORD_PTR result = 0;
            return window && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
        },
        60000);
    out.ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    if (!answered)
        return false;
    Sleep(kIdleMs);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(program.Process(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof(counters)))
        out.workingMb = double(counters.WorkingSetSize) / 1048576.0;
    const CommittedMemory committed = CommittedMemoryOf(program.Process());
    out.privateMb = committed.privateMb;
    out.mappedMb = committed.mappedMb;
    out.resident = ResidentMemoryOf(program.Process(), copy.Path() + L"Kinovane.exe");
    HMODULE modules[1024];
    DWORD needed = 0;
    out.modules.clear();
    out.imagesMb = 0;
    if (EnumProcessModules(program.Process(), modules, sizeof(modules), &needed)) {
        const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), DWORD(std::size(modules)));
        for (DWORD i = 1; i < count; ++i) { // 0 is the program itself
            wchar_t path[MAX_PATH] = {};
            if (GetModuleFileNameExW(program.Process(), modules[i], path, MAX_PATH))
                out.modules.emplace_back(path);
            MODULEINFO info{};
            if (GetModuleInformation(program.Process(), modules[i], &info, sizeof(info)))
                out.imagesMb += double(info.SizeOfImage) / 1048576.0;
        }
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    program.WaitForExit(10000);
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Where the idle editor's resident memory goes beside the plain program's,
// by holder (the last start of each).
void PrintResident(const ResidentMemory& editor, const ResidentMemory& plain)
{
    if (!editor.read || !plain.read) {
        std::printf("  (the host's memory maps could not be read: not under Wine)\n");
        return;
    }
    std::printf("  resident memory by holder, last starts (MB)  %12s %12s %12s\n", "editor", "plain", "difference");
    const auto row = [](const char* name, double a, double b) {
        std::printf("    %-42s %12.1f %12.1f %12.1f\n", name, a, b, a - b);
    };
    row("Windows private (heaps, stacks)", editor.windowsPrivateMb, plain.windowsPrivateMb);
    row("Windows images (program and libraries)", editor.windowsImageMb, plain.windowsImageMb);
    row("Windows mapped views", editor.windowsMappedMb, plain.windowsMappedMb);
    row("native libraries (OpenGL driver, LLVM, X)", editor.nativeLibrariesMb, plain.nativeLibrariesMb);
    row("native blocks of 32 MB or more", editor.nativeLargeBlocksMb, plain.nativeLargeBlocksMb);
    row("other native memory", editor.nativeOtherMb, plain.nativeOtherMb);
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    CProgramCopy editor(CopyOptions());
    // The plain program runs from a folder with the same files, under the
    // editor's file name, so that the same libraries resolve alike.
    CProgramCopy plain(CopyOptions());
    if (!CopyFileW((TestProgramFolder() + L"startup_plain.exe").c_str(), (plain.Path() + L"Kinovane.exe").c_str(),
                   FALSE)) {
        std::printf("startup_plain.exe is missing beside the benchmark\n");
        return 1;
    }
    // A first start of each warms the file cache; the editor's names the libraries.
    Start first;
    if (!Measure(editor, kEditorClass, L"", first)) {
        std::printf("Kinovane.exe did not show an answering window\n");
        return 1;
    }
    std::wstring list;
    for (const std::wstring& module : first.modules)
        list += module + L"\n";
    plain.WriteFile(L"libraries.txt",
                    std::string(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t)));
    const std::wstring arguments = L" " + plain.Path() + L"libraries.txt";
    Start warm;
    Measure(plain, kPlainClass, arguments, warm);

    std::vector<double> editorMs, plainMs, editorPrivate, plainPrivate, editorMapped, plainMapped, editorWorking,
        plainWorking;
    Start lastEditor, lastPlain;
    for (int run = 0; run < kRuns; ++run) {
        if (!Measure(editor, kEditorClass, L"", lastEditor) || !Measure(plain, kPlainClass, arguments, lastPlain)) {
            std::printf("a start failed\n");
            return 1;
        }
        editorMs.push_back(lastEditor.ms);
        plainMs.push_back(lastPlain.ms);
        editorPrivate.push_back(lastEditor.privateMb);
        plainPrivate.push_back(lastPlain.privateMb);
        editorMapped.push_back(lastEditor.mappedMb);
        plainMapped.push_back(lastPlain.mappedMb);
        editorWorking.push_back(lastEditor.workingMb);
        plainWorking.push_back(lastPlain.workingMb);
    }
    std::printf("Start-up to an answering main window, medians of %d alternating starts (Direct3D 9)\n", kRuns);
    std::printf("  %-44s %9s %12s %12s %12s %12s\n", "", "ms", "private MB", "mapped MB", "working MB", "images MB");
    std::printf("  %-44s %9.0f %12.1f %12.1f %12.1f %12.1f\n", "Kinovane.exe", Median(editorMs), Median(editorPrivate),
                Median(editorMapped), Median(editorWorking), lastEditor.imagesMb);
    std::printf("  %-44s %9.0f %12.1f %12.1f %12.1f %12.1f\n", "plain program, same libraries, Direct3D 9 device",
                Median(plainMs), Median(plainPrivate), Median(plainMapped), Median(plainWorking), lastPlain.imagesMb);
    std::printf("  libraries loaded: %zu by the editor, %zu by the plain program\n", lastEditor.modules.size(),
                lastPlain.modules.size());
    std::printf("  idle memory the editor holds beyond the plain program: %.1f MB private, %.1f MB mapped, %.1f MB "
                "working set\n",
                Median(editorPrivate) - Median(plainPrivate), Median(editorMapped) - Median(plainMapped),
                Median(editorWorking) - Median(plainWorking));
    PrintResident(lastEditor.resident, lastPlain.resident);
    const double ratio = Median(editorMs) / Median(plainMs);
    std::printf("  start-up against the plain program: %.2fx (goal <= %gx) %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT met");
    if (ratio > kGoal)
        std::printf("%s", kWhatStopsTheGoal);
    std::printf("\nThe editor's log of its last start (elapsed ms):\n%s\n", editor.Log().c_str());
    CoUninitialize();
    return 0;
}
