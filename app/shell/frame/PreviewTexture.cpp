/*
 * Registers the program's window classes and paints the preview picture box. The image pointer
 * arrives by message and is shared by all windows of the class without being copied, so the sender
 * must keep the PreviewImage and its device context alive while it is set. Setting it does not
 * repaint: the picture appears at the next WM_PAINT.
 */
#include "PreviewTexture.h"

namespace kinovane::shell {

namespace {

// Every "PreviewTexture" window shows the one image of the dialog that is open.
const PreviewImage* g_previewImage = nullptr;

} // namespace

void RegisterShellWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, int backgroundColor) noexcept
{
    WNDCLASSW existing{};
    // A class that exists keeps its procedure and background, whatever is passed here.
    if (GetClassInfoW(instance, name, &existing))
        return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    // Windows expects a system colour index plus one here, so that index 0 differs from a null
    // brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(INT_PTR(backgroundColor + 1));
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

void RegisterProgramWindowClasses(HINSTANCE instance) noexcept
{
    RegisterShellWindowClass(instance, L"HeyDummy", DefWindowProcW, COLOR_WINDOW);
    RegisterShellWindowClass(instance, L"PreviewTexture", PreviewTextureWndProc, COLOR_WINDOW);
}

LRESULT CALLBACK PreviewTextureWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kSetPreviewImage:
        g_previewImage = reinterpret_cast<const PreviewImage*>(lParam);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (!dc)
            return 1;
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        // Centres the picture: 100 pixels in a client width of 200 start at 50, while 300 pixels
        // start at -50 and lose both edges to clipping.
        if (g_previewImage && g_previewImage->memoryDC)
            BitBlt(dc, (client.right - g_previewImage->width) / 2, (client.bottom - g_previewImage->height) / 2,
                   g_previewImage->width, g_previewImage->height, g_previewImage->memoryDC, 0, 0, SRCCOPY);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        g_previewImage = nullptr;
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace kinovane::shell
