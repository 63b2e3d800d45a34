// Program entry: the process-wide services of the editor (start tick, COM,
// the log, the icon table, the visual-styles library, the private window
// classes), the main frame, the one message loop, and the ordered take-down.
#include "DialogStandIns.h"
#include "IconTable.h"
#include "MainFrame.h"
#include "PreviewTexture.h"
#include "ProgramServicesSetup.h"
#include "ProgramLog.h"
#include "RendererList.h"
#include "StartupRules.h"
#include "IconCache.h"
#include "tree/ProgramServices.h"

#include <objbase.h>

using namespace kinovane;
using namespace kinovane::shell;

namespace {

void RunEditor(HINSTANCE instance, DWORD startTick)
{
    RegisterProgramWindowClasses(instance);
    ResetLogFile(startTick);
    StartLoadingIconTable(instance);

    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const RECT frameRect = FrameRectForDesktop(desktop);

    CMainFrame* created = nullptr;
    if (SUCCEEDED(CMainFrame::Create(&created))) {
        ComPtr<CMainFrame> frame;
        frame.Attach(created);
        // The stored placement may have shown the window already (maximised, say).
        if (HWND window = frame->CreateFrameWindow(frameRect); window && IsWindow(window)) {
            if (!IsWindowVisible(window))
                ShowWindow(window, SW_SHOWNORMAL);
            // The frame, its bars and its panes are drawn before anything
            // queued runs: the first picture on the screen is the editor, not
            // the blank surfaces of windows whose paint waits behind the queue.
            RedrawWindow(window, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        MSG message;
        for (;;) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0)
                break;
            if (got == -1)
                continue;
            if (frame->PreTranslateMessage(&message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    DestroyIconTable();
    uikit::CIconCache::Instance().Clear();
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    const char* commandLine = GetCommandLineA();
    const DWORD startTick = GetTickCount();
    const bool registration = IsRegistrationSwitch(commandLine);
    // The longest part of a renderer's start needs no window: it runs beside
    // the building of the frame and is ready when the view asks for it.
    if (!registration)
        StartRendererPreparation(ProgramFolderOfMainModule());
    const HRESULT com = CoInitialize(nullptr);
    HandInIconCache();
    HandInToolSettingsReader();
    HandInValueEditors();
    HandInEditorWindows();
    if (registration)
        AttachLogFile(startTick);
    else
        RunEditor(instance, startTick);
    EndRendererPreparation();
    if (SUCCEEDED(com))
        CoUninitialize();
    WriteLog(L"Exited");
    return 0;
}
