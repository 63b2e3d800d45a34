/*
 * Makes an OLE font object from the system's GUI face and fetches the GDI handle behind such an
 * object.
 */
#include "DefaultFont.h"

#include "com/ComPtr.h"

namespace kinovane::properties {

HRESULT CreateDefaultFont(bool bold, IFontDisp** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    LOGFONTW logFont{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logFont, &logFont);
    FONTDESC desc{};
    desc.cbSizeofstruct = sizeof(FONTDESC);
    // Points into logFont, which must therefore outlive the OleCreateFontIndirect call.
    desc.lpstrName = logFont.lfFaceName;
    // CY counts in ten-thousandths, so 95000 is 9.5 points.
    desc.cySize.int64 = 95000;
    desc.sWeight = bold ? FW_BOLD : FW_NORMAL;
    desc.sCharset = DEFAULT_CHARSET;
    return OleCreateFontIndirect(&desc, __uuidof(IFontDisp), reinterpret_cast<void**>(out));
}

HFONT FontHandleOf(IFontDisp* font) noexcept
{
    ComPtr<IFont> plain;
    HFONT handle = nullptr;
    // A null font, a missing IFont and a failing get_hFont all end in null.
    if (font && SUCCEEDED(font->QueryInterface(__uuidof(IFont), plain.put_void())) && plain &&
        FAILED(plain->get_hFont(&handle)))
        handle = nullptr;
    return handle;
}

} // namespace kinovane::properties
