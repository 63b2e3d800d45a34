// The program's two private window classes: "HeyDummy" (a real class with no
// behaviour of its own) and "PreviewTexture" (the picture box of the texture
// save dialog).
#pragma once

#include <windows.h>

namespace kinovane::shell {

// What a "PreviewTexture" window shows: the picture in a memory device
// context, owned by whoever sends it (message 1027, the lParam).
struct PreviewImage {
    LONG width;
    LONG height;
    HDC memoryDC;
};

inline constexpr UINT kSetPreviewImage = WM_USER + 3;

void RegisterProgramWindowClasses(HINSTANCE instance) noexcept;
// A class of the program's windows: double clicks, the arrow cursor, no icon
// or menu; nothing when it is registered already.
void RegisterShellWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, int backgroundColor) noexcept;
LRESULT CALLBACK PreviewTextureWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace kinovane::shell
