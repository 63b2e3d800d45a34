// The optional visual-styles library, loaded from the system folder: null
// pointers mean classic drawing.
#pragma once

#include <windows.h>
#include <uxtheme.h>

namespace kinovane::shell {

class CThemeLibrary {
public:
    using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
    using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);
    using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
    using EnableThemeDialogTextureFn = HRESULT(WINAPI*)(HWND, DWORD);
    using DrawThemeEdgeFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, UINT, UINT, RECT*);
    using IsAppThemedFn = BOOL(WINAPI*)();

    ~CThemeLibrary() { Unload(); }

    // S_OK when the library is (or already was) loaded, E_FAIL otherwise.
    HRESULT Load() noexcept;
    void Unload() noexcept;
    bool Loaded() const noexcept { return module_ != nullptr; }

    OpenThemeDataFn openThemeData = nullptr;
    CloseThemeDataFn closeThemeData = nullptr;
    DrawThemeBackgroundFn drawThemeBackground = nullptr;
    EnableThemeDialogTextureFn enableThemeDialogTexture = nullptr;
    DrawThemeEdgeFn drawThemeEdge = nullptr;
    IsAppThemedFn isAppThemed = nullptr;

private:
    HMODULE module_ = nullptr;
};

// The program's one instance.
CThemeLibrary& ThemeLibrary() noexcept;

} // namespace kinovane::shell
