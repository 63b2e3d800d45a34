// What several components of the library share: the plain window class of
// the panes, the button pictures, the late-bound visual-styles functions, the
// GUI font factory and edge widths.
#pragma once

#include <ocidl.h>
#include <olectl.h>
#include <uxtheme.h>

namespace kinovane {

// A window class with the default window procedure, for plain windows in
// which the panes host controls.
inline constexpr wchar_t kDummyWindowClass[] = L"DUMMYWINDOW";

// Creates what the library shares; called once when the library is loaded,
// and the visual-styles library freed when it is unloaded.
void CreateSharedResources(HINSTANCE library) noexcept;
void ReleaseSharedResources() noexcept;

// The shared button picture of that index (0 close, 1 lock, 2 lock pressed)
// with a reference for the caller; E_FAIL for another index.
HRESULT GetSharedPicture(int index, IPictureDisp** picture) noexcept;

// The visual-styles functions, all null while the library is not loaded;
// every caller checks the one that it needs.
struct ThemeFunctions {
    HMODULE library = nullptr;
    decltype(&::OpenThemeData) OpenThemeData = nullptr;
    decltype(&::CloseThemeData) CloseThemeData = nullptr;
    decltype(&::DrawThemeBackground) DrawThemeBackground = nullptr;
    decltype(&::EnableThemeDialogTexture) EnableThemeDialogTexture = nullptr;
    decltype(&::DrawThemeEdge) DrawThemeEdge = nullptr;
    decltype(&::IsAppThemed) IsAppThemed = nullptr;
};
const ThemeFunctions& Theme() noexcept;
// Loads uxtheme.dll from the system folder (never through the search
// order); S_OK when loaded, E_FAIL otherwise.
HRESULT LoadThemeLibrary() noexcept;
HRESULT UnloadThemeLibrary() noexcept;

// An OLE font of the system's GUI face at the given size.
HRESULT CreateGuiFont(float points, bool bold, IFontDisp** font) noexcept;

// The thickness in pixels of a frame drawn with DrawEdge in that style.
int EdgeWidth(int edgeStyle) noexcept;

// The code editor's initial font.
struct FontDescription {
    const wchar_t* face;
    int points;
    short weight;
    short charset;
};
inline constexpr FontDescription kEditorDefaultFont{L"MS Sans Serif", 10, 400, 1};

} // namespace kinovane
