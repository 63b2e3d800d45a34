// What the two list editors (the flag picker and the colour list) share: the
// font they draw with, watched for changes, and their owner-drawn list box.
#pragma once

#include "PropertyNotifySink.h"
#include "com/ComPtr.h"

#include <ocidl.h>
#include <olectl.h>

namespace kinovane::properties {

class CEditorFont {
public:
    // The default font, not bold, watched for the owner.
    explicit CEditorFont(IPropertyChangeOwner* owner) noexcept;
    ~CEditorFont();
    CEditorFont(const CEditorFont&) = delete;
    CEditorFont& operator=(const CEditorFont&) = delete;

    IFontDisp* Get() const noexcept { return font_.Get(); }
    // The font's IFontDisp for a getter (null without a font).
    HRESULT CopyOut(IFontDisp** font) const noexcept;
    // Holds and watches another font.
    void Replace(IFontDisp* font) noexcept;
    // The GDI font and its character height (0 without a GDI font); false
    // when the font has no GDI font.
    bool Describe(HFONT& handle, LONG& height) const noexcept;

private:
    ComPtr<IFontDisp> font_;
    CPropertyNotifySink* sink_ = nullptr; // one reference
};

// An owner-drawn list box with fixed item height over the parent's client
// area, with the font; `extra` adds styles (multiple selection, strings).
HWND CreateEditorList(HWND parent, DWORD extra, HFONT font) noexcept;

// The colours of a list line by its state: highlight when selected (button
// face without the list's focus where `focusAware`), window otherwise.
struct LineColors {
    int text;
    int back;
};
LineColors LineColorsFor(UINT state, HWND list, bool focusAware) noexcept;

} // namespace kinovane::properties
