// The main frame a benchmark works in, made as the program makes it: the
// program's window classes and icons, the frame's window shown. The run
// keeps its preferences apart from the program's (a key of its own under
// "Software\Kinovane benchmarks", its layout and user interface in the
// temporary folder) and answers every question with No, so that no dialog
// waits for a user; all of it goes with the holder.
#pragma once

#include "IconTable.h"
#include "MainFrame.h"
#include "PreferenceStore.h"
#include "PreviewTexture.h"
#include "ProgramServicesSetup.h"
#include "com/ComPtr.h"
#include "tree/ProgramServices.h"

#include <cstdio>
#include <string>

namespace kinovane::testing {

// A file of the temporary folder.
inline std::string BenchmarkTempPath(const std::string& name)
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

// Lets the frame handle what it posted (redraws, state timers).
inline void PumpFrameMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

class CBenchmarkFrame {
public:
    // `name` names the run's key and files ("file roads": the key
    // "...\file roads", the files "file roads-layout.bin" and "file roads-ui.xml").
    explicit CBenchmarkFrame(const std::string& name)
        : key_("Software\\Kinovane benchmarks\\" + name), layoutFile_(BenchmarkTempPath(name + "-layout.bin")),
          uiFile_(BenchmarkTempPath(name + "-ui.xml"))
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        shell::RegisterProgramWindowClasses(instance);
        shell::LoadIconTable(instance);
        shell::SetPreferencePlaces([this] {
            return shell::PreferencePlaces{key_, std::wstring(layoutFile_.begin(), layoutFile_.end()),
                                           std::wstring(uiFile_.begin(), uiFile_.end())};
        });
        SetMessageReporter([](HWND, const wchar_t*, const wchar_t*, UINT) { return IDNO; });
        shell::CMainFrame* created = nullptr;
        if (FAILED(shell::CMainFrame::Create(&created)))
            return;
        frame_.Attach(created);
        window_ = frame_->CreateFrameWindow(RECT{0, 0, 1000, 760});
        if (!window_) {
            std::printf("the frame did not open (LustranoUI.dll beside the program?)\n");
            return;
        }
        ShowWindow(window_, SW_SHOWNORMAL);
        PumpFrameMessages();
    }
    ~CBenchmarkFrame()
    {
        if (window_) {
            frame_->Document().Character()->SetDirty(FALSE);
            DestroyWindow(window_);
        }
        frame_ = nullptr;
        shell::DestroyIconTable();
        DeleteFileA(layoutFile_.c_str());
        DeleteFileA(uiFile_.c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kinovane benchmarks");
    }
    CBenchmarkFrame(const CBenchmarkFrame&) = delete;
    CBenchmarkFrame& operator=(const CBenchmarkFrame&) = delete;

    // Whether the frame's window stands.
    bool Opened() const noexcept { return window_ != nullptr; }
    shell::CMainFrame* operator->() const noexcept { return frame_.Get(); }
    shell::CMainFrame* Get() const noexcept { return frame_.Get(); }
    HWND Window() const noexcept { return window_; }

private:
    std::string key_, layoutFile_, uiFile_;
    ComPtr<shell::CMainFrame> frame_;
    HWND window_ = nullptr;
};

// The body of a benchmark's main over the frame: COM on this thread and the
// program's icon cache and tool settings reader handed in, as the program
// starts; then `run`, whose answer is the program's.
inline int RunFrameBenchmark(int (*run)())
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    HandInIconCache();
    HandInToolSettingsReader();
    const int result = run();
    CoUninitialize();
    return result;
}

} // namespace kinovane::testing
