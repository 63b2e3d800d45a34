// HelpText.h - a help-text pop-up that scripts and plug-ins drive through the
// host (CreateHelpText gives one; DisplayHelpText drives the frame's own).
// A vtable interface outside the type library: it is never marshalled.
#pragma once

#include <unknwn.h>

// Flags of Init and Show (HelpTextFlags for scripts).
enum HelpTextFlags : DWORD {
    HELP_USE_DEFAULTS = 1, // Init: system tool-tip colours; Show: near the cursor
    HELP_CENTER = 2,       // Show: centred over the owner
    HELP_CLOSE = 4,        // no effect in the tip itself
    HELP_TIMER_FLASH = 8,  // Show: swap the colours every period
    HELP_TIMER_CLOSE = 16, // Show: hide after one period (wins over flashing)
};

struct IVornHelpText : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTextColor(COLORREF* color) = 0;
    // Stored for the next paint; nothing is repainted.
    virtual HRESULT STDMETHODCALLTYPE SetTextColor(COLORREF color) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackColor(COLORREF* color) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBackColor(COLORREF color) = 0;
    // The text, with the tip sized to it; flags are not used.
    virtual HRESULT STDMETHODCALLTYPE SetText(LPCWSTR text, DWORD flags) = 0;
    // The text, cut to maxLen characters with its terminator.
    virtual HRESULT STDMETHODCALLTYPE GetText(LPWSTR buffer, LONG maxLen) = 0;
    // Colours, text and size at once; a width or height of 0 or less sizes the
    // tip to its text, else the text is wrapped at `width` characters and the
    // tip takes width x height pixels.
    virtual HRESULT STDMETHODCALLTYPE Init(LPCWSTR text, COLORREF textColor, COLORREF backColor, LONG width,
                                           LONG height, DWORD flags) = 0;
    // Shows the tip at (x, y) (or as the flags place it) or hides it; E_FAIL
    // when the tip has no window.
    virtual HRESULT STDMETHODCALLTYPE Show(LONG x, LONG y, BOOL show, LONG timer, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
};

__CRT_UUID_DECL(IVornHelpText, 0x10722097, 0xde08, 0x4065, 0xb9, 0x19, 0xd2, 0x6a, 0xb8, 0x1b, 0x4e, 0x09)
