// The plain program beside which Kinovane's start-up is measured: it loads
// the libraries named in the list file given on its command line (the ones
// the running editor had loaded), opens a top-level window, creates a
// Direct3D 9 device on it, clears and presents once, and answers messages
// until it is closed. Started by startup_bench, not by the tests.
#include <windows.h>

#include <d3d9.h>

#include <string>

#include "com/ComPtr.h"

using kinovane::ComPtr;

namespace {

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    // One library path a line (UTF-16), in the order the editor had them.
    std::wstring list;
    HANDLE file = CreateFileW(commandLine, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD size = GetFileSize(file, nullptr);
        list.resize(size / sizeof(wchar_t));
        DWORD read = 0;
        ReadFile(file, list.data(), DWORD(list.size() * sizeof(wchar_t)), &read, nullptr);
        CloseHandle(file);
    }
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(L'\n', at);
        if (end == std::wstring::npos)
            end = list.size();
        if (end > at)
            LoadLibraryW(list.substr(at, end - at).c_str());
        at = end + 1;
    }

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = L"KinovanePlainStart";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Plain start", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 760,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    ComPtr<IDirect3D9> d3d;
    d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ComPtr<IDirect3DDevice9> device;
    if (d3d) {
        D3DPRESENT_PARAMETERS present{};
        present.Windowed = TRUE;
        present.SwapEffect = D3DSWAPEFFECT_DISCARD;
        present.BackBufferFormat = D3DFMT_UNKNOWN;
        present.EnableAutoDepthStencil = TRUE;
        present.AutoDepthStencilFormat = D3DFMT_D24S8;
        present.hDeviceWindow = window;
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &present,
                          device.put());
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (device) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(180, 196, 196), 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
