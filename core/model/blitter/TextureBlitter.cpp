/*
 * Checks the arguments of a copy or stretch and turns two image descriptions into a job for the
 * row drivers. Both operations take the same path: CheckImages stores the descriptions, Prepare
 * fills the job with views, a row converter and, for indexed to colour, a palette. BltRows or
 * StretchRows run only after these succeed, so a refused call touches no pixels. The job may point
 * into the BlitSetup that prepared it, so the two live together on the stack of one call.
 */
#include "TextureBlitter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "com/ComObject.h"
#include "BlitDrivers.h"
#include "PixelFormats.h"

namespace kinovane {

namespace {

bool PositionsValid(LONG x, LONG y, LONG srcX, LONG srcY)
{
    return x >= 0 && y >= 0 && srcX >= 0 && srcY >= 0;
}

bool HasPixels(const tagImageInfo* image)
{
    return image && image->pcolors;
}

bool FormatKnown(const tagImageInfo* image)
{
    return BytesPerPixel(image->format) != 0;
}

// The view of a description whose pointers and layout were checked; false
// when its size, pitch or palette size cannot describe an image.
bool Describe(const tagImageInfo& image, ImageView* view)
{
    const int bytes = BytesPerPixel(image.format);
    if (image.Width < 0 || image.Height < 0 || image.paletteSize < 0 || image.pitch <= 0)
        return false;
    // One size that is not 0 is enough to count as given: 0 x 5 is an empty image, while 0 x 0
    // becomes -1 x -1, the mark for an unknown size.
    const bool sized = image.Width != 0 || image.Height != 0;
    // The product is taken in 64 bits, since a Width of 1,000,000,000 at 4 bytes is 4,000,000,000
    // and would overflow an int.
    if (sized && int64_t(image.pitch) < int64_t(image.Width) * bytes)
        return false;
    *view = {image.pcolors, image.pitch, bytes, sized ? image.Width : -1, sized ? image.Height : -1};
    return true;
}

// Entries past the palette's given size stay zero: black, read with alpha 255.
void CopyPalette(const tagImageInfo& image, PaletteTable* table)
{
    std::memset(table, 0, sizeof(*table));
    // A paletteSize of 0 stands for a full table, so the caller's palette must then hold 256
    // entries. A size of 16 copies 16, and 300 is cut to 256 to fit the table.
    const LONG entries = image.paletteSize == 0 ? 256 : std::min<LONG>(image.paletteSize, 256);
    std::memcpy(table->entries, image.ppalette, size_t(entries) * sizeof(tagPaletteColor));
}

// The checks that both operations share, in the order they are made, and the
// job they lead to. Stretch checks its destination size in between.
class BlitSetup {
public:
    HRESULT CheckImages(const tagImageInfo* dest, LONG x, LONG y, const tagImageInfo* source, LONG srcX, LONG srcY)
    {
        if (!PositionsValid(x, y, srcX, srcY) || !HasPixels(dest) || !HasPixels(source) || !FormatKnown(source) ||
            !FormatKnown(dest))
            return E_INVALIDARG;
        dest_ = dest;
        source_ = source;
        return S_OK;
    }

    // Needs a successful CheckImages first, which sets the two descriptions dereferenced here and
    // makes sure that their formats are known.
    HRESULT Prepare(BlitJob* job)
    {
        if (dest_->format == BGR_8 && !dest_->ppalette)
            return E_INVALIDARG;
        if (IsIndexed(source_->format) && !source_->ppalette)
            return E_INVALIDARG;
        if (!Describe(*dest_, &job->dest) || !Describe(*source_, &job->source))
            return E_INVALIDARG;
        job->converter = ChooseRowConverter(dest_->format, source_->format);
        if (!job->converter.copyRow)
            return E_NOTIMPL;
        job->palette = nullptr;
        // Between two indexed images the palette stays null, although the source's palette was
        // still required above.
        if (IsIndexed(source_->format) && !IsIndexed(dest_->format)) {
            CopyPalette(*source_, &palette_);
            job->palette = &palette_;
        }
        return S_OK;
    }

private:
    const tagImageInfo* dest_ = nullptr;
    const tagImageInfo* source_ = nullptr;
    PaletteTable palette_;
};

class CTextureBlitter final : public CComObject<ITextureBlitter> {
public:
    STDMETHODIMP Blt(tagImageInfo* pdest, LONG x, LONG y, LONG width, LONG height, tagImageInfo* psrc, LONG srcX,
                     LONG srcY) noexcept override
    {
        return ComBoundary([&]() -> HRESULT {
            // Declared outside the checks because job.palette may point to the table inside it,
            // which must last until the rows are done.
            BlitSetup setup;
            BlitJob job;
            HRESULT result = setup.CheckImages(pdest, x, y, psrc, srcX, srcY);
            if (SUCCEEDED(result))
                result = setup.Prepare(&job);
            if (FAILED(result))
                return result;
            BltRows(job, x, y, width, height, srcX, srcY);
            return S_OK;
        });
    }

    STDMETHODIMP Stretch(tagImageInfo* pdest, LONG x, LONG y, LONG width, LONG height, tagImageInfo* psrc, LONG srcX,
                         LONG srcY, LONG srcWidth, LONG srcHeight) noexcept override
    {
        return ComBoundary([&]() -> HRESULT {
            BlitSetup setup;
            BlitJob job;
            HRESULT result = setup.CheckImages(pdest, x, y, psrc, srcX, srcY);
            // Only the destination size is refused when negative; a negative source size mirrors
            // or flips. The check comes before Prepare, so such a call answers E_INVALIDARG even
            // where Prepare would answer E_NOTIMPL.
            if (SUCCEEDED(result) && (width < 0 || height < 0))
                result = E_INVALIDARG;
            if (SUCCEEDED(result))
                result = setup.Prepare(&job);
            if (FAILED(result))
                return result;
            StretchRows(job, x, y, width, height, srcX, srcY, srcWidth, srcHeight);
            return S_OK;
        });
    }
};

} // namespace

// The nothrow form of new returns null on a failed allocation; a thrown exception would end the
// program at this noexcept function.
HRESULT CreateTextureBlitter(ITextureBlitter** blitter) noexcept
{
    if (!blitter)
        return E_POINTER;
    *blitter = new (std::nothrow) CTextureBlitter;
    return *blitter ? S_OK : E_OUTOFMEMORY;
}

} // namespace kinovane
