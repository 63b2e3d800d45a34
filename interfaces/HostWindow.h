// HostWindow.h - the window that an object stands for: the frame's own
// window, or the one a dialog root or a window object of the user interface
// was given.
#pragma once

#include "Kinovane_h.h"

struct IHostWindow : public IUnknown {
    // The stored window; null until one is stored.
    virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) = 0;
    // Stores the window once; E_FAIL when a window is already stored.
    virtual HRESULT STDMETHODCALLTYPE SetWindow(HWND hwnd) = 0;
};

__CRT_UUID_DECL(IHostWindow, 0x8ce6ee5e, 0x9df9, 0x41c6, 0xa0, 0x61, 0xcb, 0xba, 0xec, 0xba, 0x33, 0x6f)
