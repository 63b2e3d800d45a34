// What several components of the library share: the plain window class of
// the panes, the button pictures, the GUI font factory and edge widths. (The
// visual-styles functions are bound once, by the toolkit: SystemVisualStyles.)
#pragma once

#include <ocidl.h>
#include <olectl.h>

namespace kinovane {

// A window class with the default window procedure, for plain windows in
// which the panes host controls.
inline constexpr wchar_t kDummyWindowClass[] = L"DUMMYWINDOW";

// Creates what the library shares; called once when the library is loaded.
// It runs under the loader lock and creates OLE picture objects there; the
// pictures and the class live until the process ends (never released).
void CreateSharedResources(HINSTANCE library) noexcept;

// The shared button picture of that index (0 close, 1 lock, 2 lock pressed)
// with a reference for the caller; E_FAIL for another index.
HRESULT GetSharedPicture(int index, IPictureDisp** picture) noexcept;

// An OLE font of the system's GUI face at the given size, one reference for
// the caller; OleCreateFontIndirect's error otherwise.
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
