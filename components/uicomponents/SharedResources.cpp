/*
 * Sets up a window class and three icon pictures for the library, then hands out the pictures and
 * makes fonts on request. CreateSharedResources fills the picture array, so GetSharedPicture fails
 * until it has run. Setup reports no errors: a picture that couldn't be made stays null and shows
 * up later as E_FAIL. The font and edge functions use none of this state.
 */
#include "SharedResources.h"
#include "com/ComPtr.h"

#include <string>

namespace kinovane {
namespace {

// The position is the index callers pass, not the numeric order: index 0 is icon 215, index 1 is
// 213.
constexpr int kPictureIcons[] = {215, 213, 214};
IPicture* g_pictures[3] = {};

void CreatePictures(HINSTANCE library) noexcept
{
    for (int i = 0; i < 3; ++i) {
        // The icon's own size: the buttons draw it at its natural size.
        HICON icon = static_cast<HICON>(LoadImageW(library, MAKEINTRESOURCEW(kPictureIcons[i]), IMAGE_ICON, 0, 0, 0));
        if (!icon)
            continue;
        PICTDESC description{};
        description.cbSizeofstruct = sizeof(description);
        description.picType = PICTYPE_ICON;
        description.icon.hicon = icon;
        // TRUE makes the picture own the icon and destroy it. If creation fails, the icon is still
        // ours to destroy.
        if (FAILED(
                OleCreatePictureIndirect(&description, IID_IPicture, TRUE, reinterpret_cast<void**>(&g_pictures[i]))))
            DestroyIcon(icon);
    }
}

} // namespace

void CreateSharedResources(HINSTANCE library) noexcept
{
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = library;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    windowClass.lpszClassName = kDummyWindowClass;
    RegisterClassW(&windowClass); // a class left from an earlier load serves as well
    CreatePictures(library);
}

HRESULT GetSharedPicture(int index, IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (index < 0 || index > 2 || !g_pictures[index])
        return E_FAIL;
    return g_pictures[index]->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(picture));
}

HRESULT CreateGuiFont(float points, bool bold, IFontDisp** font) noexcept
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    LOGFONTW logFont{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
    FONTDESC description{};
    description.cbSizeofstruct = sizeof(description);
    // Points into the local logFont, which is enough because the description is needed only during
    // the call.
    description.lpstrName = logFont.lfFaceName;
    // OLE font sizes are in ten-thousandths of a point, rounded here to the nearest: 8.25 becomes
    // 82500.
    description.cySize.int64 = static_cast<LONGLONG>(points * 10000.0f + 0.5f);
    description.sWeight = bold ? 700 : 400;
    description.sCharset = DEFAULT_CHARSET;
    return OleCreateFontIndirect(&description, IID_IFontDisp, reinterpret_cast<void**>(font));
}

int EdgeWidth(int edgeStyle) noexcept
{
    switch (edgeStyle) {
    case BDR_RAISEDOUTER:
    case BDR_SUNKENOUTER:
    case BDR_RAISEDINNER:
    case BDR_SUNKENINNER:
        return 1;
    // These styles combine an outer and an inner edge of one pixel each.
    case EDGE_RAISED:
    case EDGE_ETCHED:
    case EDGE_BUMP:
    case EDGE_SUNKEN:
        return 2;
    default:
        return 0;
    }
}

} // namespace kinovane
