/*
 * Renders a control as a picture in either the old or the enhanced metafile format.
 * QueryControlPicture checks a request against the format table, and RenderControlPicture runs
 * that check before it picks a renderer. Both renderers open a metafile DC, have RecordInto paint
 * the control and copy the bitmap in, then close the DC and hand the result over in the medium.
 */
#include "ControlPicture.h"

#include "com/EnumSnapshot.h"
#include "GdiObjects.h"
#include "GlobalMemory.h"

namespace kinovane {

namespace {

// A new row also needs a branch in RenderControlPicture, which renders everything but
// CF_METAFILEPICT as an enhanced metafile.
const FORMATETC kFormats[] = {
    {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT},
    {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF},
};

// The control is drawn into a screen bitmap first and the bitmap recorded:
// its painting may copy through a bitmap compatible with its target, which a
// metafile cannot give.
bool RecordInto(HDC metafile, SIZE pixels, const ControlPainter& paint) noexcept
{
    const CWindowDc screen(nullptr);
    const CMemoryDc memory(screen.Dc());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = pixels.cx;
    // A negative height makes the bitmap top-down, so its first row is the top of the picture.
    info.bmiHeader.biHeight = -pixels.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const CGdiObject<HBITMAP> bitmap(CreateDIBSection(screen.Dc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bool done = false;
    if (memory && bitmap) {
        {
            const CSelectObject selected(memory.Dc(), bitmap.Get());
            // An exception must not leave this noexcept function; it becomes a false result, and
            // the caller still closes and deletes its metafile.
            try {
                paint(memory.Dc(), RECT{0, 0, pixels.cx, pixels.cy});
                done = true;
            } catch (...) {
            }
            // GDI may batch drawing calls; they must reach the bitmap before its bits are read
            // directly below.
            GdiFlush();
        }
        if (done)
            done = StretchDIBits(metafile, 0, 0, pixels.cx, pixels.cy, 0, 0, pixels.cx, pixels.cy, bits, &info,
                                 DIB_RGB_COLORS, SRCCOPY) != 0;
    }
    return done;
}

HRESULT RenderMetafilePicture(SIZE pixels, SIZEL extent, const ControlPainter& paint, STGMEDIUM* medium) noexcept
{
    HDC dc = CreateMetaFileW(nullptr);
    if (!dc)
        return E_OUTOFMEMORY;
    SetWindowOrgEx(dc, 0, 0, nullptr);
    // The window extent lets a player scale the picture by its viewport alone: at 200 by 100
    // pixels, point (200, 100) lands on the viewport's far corner.
    SetWindowExtEx(dc, pixels.cx, pixels.cy, nullptr);
    const bool drawn = RecordInto(dc, pixels, paint);
    HMETAFILE metafile = CloseMetaFile(dc);
    if (!drawn || !metafile) {
        if (metafile)
            DeleteMetaFile(metafile);
        return E_FAIL;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    bool filled = false;
    {
        CGlobalLock lock(block);
        if (auto* picture = reinterpret_cast<METAFILEPICT*>(lock.Data())) {
            picture->mm = MM_ANISOTROPIC;
            picture->xExt = extent.cx;
            picture->yExt = extent.cy;
            picture->hMF = metafile;
            filled = true;
        }
    }
    // No medium owns the metafile yet, so a block that could not be allocated or locked means
    // deleting both here.
    if (!filled) {
        if (block)
            GlobalFree(block);
        DeleteMetaFile(metafile);
        return E_OUTOFMEMORY;
    }
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = block;
    return S_OK;
}

HRESULT RenderEnhancedMetafile(SIZE pixels, SIZEL extent, const ControlPainter& paint, STGMEDIUM* medium) noexcept
{
    // The frame is measured in hundredths of a millimetre, so an extent of 2540 is one inch.
    const RECT frame{0, 0, extent.cx, extent.cy};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    if (!dc)
        return E_OUTOFMEMORY;
    const bool drawn = RecordInto(dc, pixels, paint);
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    if (!drawn || !metafile) {
        if (metafile)
            DeleteEnhMetaFile(metafile);
        return E_FAIL;
    }
    medium->tymed = TYMED_ENHMF;
    medium->hEnhMetaFile = metafile;
    return S_OK;
}

} // namespace

HRESULT QueryControlPicture(const FORMATETC* format) noexcept
{
    if (!format)
        return E_POINTER;
    if (format->dwAspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (format->lindex != -1)
        return DV_E_LINDEX;
    for (const FORMATETC& offered : kFormats) {
        // The requested tymed is a mask: TYMED_MFPICT | TYMED_ENHMF (32 | 64 = 96) accepts either
        // row, while TYMED_HGLOBAL (1) matches neither.
        if (offered.cfFormat == format->cfFormat)
            return (format->tymed & offered.tymed) ? S_OK : DV_E_TYMED;
    }
    return DV_E_FORMATETC;
}

HRESULT RenderControlPicture(const FORMATETC* format, SIZE pixels, SIZEL extent, const ControlPainter& paint,
                             STGMEDIUM* medium) noexcept
{
    if (!format || !medium)
        return E_POINTER;
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    // With no release object, ReleaseStgMedium frees the picture itself, so ownership passes to
    // the receiver.
    medium->pUnkForRelease = nullptr;
    if (HRESULT hr = QueryControlPicture(format); hr != S_OK)
        return hr;
    if (pixels.cx <= 0 || pixels.cy <= 0)
        return E_FAIL;
    if (format->cfFormat == CF_METAFILEPICT)
        return RenderMetafilePicture(pixels, extent, paint, medium);
    return RenderEnhancedMetafile(pixels, extent, paint, medium);
}

HRESULT EnumControlPictureFormats(IUnknown* owner, IEnumFORMATETC** formats) noexcept
{
    return CEnumSnapshot<IEnumFORMATETC, FORMATETC>::Create(kFormats, std::size(kFormats), owner, formats);
}

} // namespace kinovane
