/*
 * Asks a font object for its GDI handle and falls back to the stock GUI font when that yields
 * none.
 */
#include "ControlFont.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"

#include <olectl.h>

namespace kinovane {

HFONT FontHandleOf(IUnknown* font) noexcept
{
    HFONT handle = nullptr;
    ComPtr<IFont> oleFont;
    if (font && SUCCEEDED(font->QueryInterface(IID_IFont, oleFont.put_void())))
        BestEffort(oleFont->get_hFont(&handle));
    return handle ? handle : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace kinovane
