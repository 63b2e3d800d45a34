/*
 * Paints one picture in the middle of the window over the window colour. Setting the picture only
 * stores it and asks for a repaint; DrawContent then works out its size in screen pixels, has
 * PlaceIn fit it into the bounds and renders it.
 */
#include "PicturePreview.h"
#include "com/BestEffort.h"

#include <algorithm>

namespace kinovane::properties {

// The preview only shows what the host gives it, so it offers no sink a
// connection: there is nothing to announce.
CPicturePreview::CPicturePreview() noexcept : CDualDispatch(WithoutConnectionPoints{})
{
    SetControlClass(CLSID_QdPicturePreview, 0);
}

CPicturePreview::~CPicturePreview()
{
    DestroyControlWindow();
}

STDMETHODIMP CPicturePreview::get_Picture(IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    return picture_ ? picture_->QueryInterface(__uuidof(IPictureDisp), reinterpret_cast<void**>(picture)) : S_OK;
}

STDMETHODIMP CPicturePreview::putref_Picture(IPictureDisp* picture) noexcept
{
    // Only the pointer is compared, so the same object set again causes no repaint.
    if (picture == picture_.Get())
        return S_OK;
    picture_ = ComPtr<IPictureDisp>(picture);
    SetDirty(true);
    Repaint();
    return S_OK;
}

RECT CPicturePreview::PlaceIn(const RECT& area, LONG width, LONG height) noexcept
{
    // The smallest ratio wins, and 1 caps it: 200 by 100 in an area of 100 by 100 gives 0.5, so
    // 100 by 50 drawn 25 below the top. Width and height must not be 0, which DrawContent ensures.
    const float scale =
        std::min({float(area.right - area.left) / float(width), 1.0f, float(area.bottom - area.top) / float(height)});
    const auto drawnWidth = LONG(scale * float(width));
    const auto drawnHeight = LONG(scale * float(height));
    const LONG x = area.left + (area.right - drawnWidth - area.left) / 2;
    const LONG y = area.top + (area.bottom - drawnHeight - area.top) / 2;
    return RECT{x, y, x + drawnWidth, y + drawnHeight};
}

void CPicturePreview::DrawContent(HDC dc, const RECT& bounds)
{
    RECT area = bounds;
    FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    ComPtr<IPicture> picture;
    if (!picture_ || FAILED(picture_->QueryInterface(__uuidof(IPicture), picture.put_void())))
        return;
    OLE_XSIZE_HIMETRIC himetricWidth = 0;
    OLE_YSIZE_HIMETRIC himetricHeight = 0;
    BestEffort(picture->get_Width(&himetricWidth));
    BestEffort(picture->get_Height(&himetricHeight));
    const HDC screen = GetDC(nullptr);
    // HIMETRIC counts 2540 units to the inch, and adding 1270, half of that, rounds to the nearest
    // pixel: at 96 dpi, 1000 units give 38.
    const LONG width = (GetDeviceCaps(screen, LOGPIXELSX) * himetricWidth + 1270) / 2540;
    const LONG height = (GetDeviceCaps(screen, LOGPIXELSY) * himetricHeight + 1270) / 2540;
    ReleaseDC(nullptr, screen);
    if (width < 1 || height < 1)
        return;
    const RECT place = PlaceIn(bounds, width, height);
    // The picture's vertical axis points up, so the source starts at the top and runs down by a
    // negative height.
    picture->Render(dc, place.left, place.top, place.right - place.left, place.bottom - place.top, 0,
                    himetricHeight - 1, himetricWidth, -himetricHeight, nullptr);
}

} // namespace kinovane::properties
