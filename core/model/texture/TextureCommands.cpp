/*
 * Edits a texture's pixels in place, each command as one undoable step. A command hands its
 * description and a lambda to ChangeTexture, which records the undo unit, runs the lambda on the
 * locked pixels, then unlocks, announces the change and redraws. The pixel pointer is valid for
 * the lambda only during that call.
 */
#include "texture/TextureCommands.h"

#include "com/ComPtr.h"

namespace kinovane {

namespace {

constexpr LONG kPixelBytes = 4;
constexpr int kAlphaByte = 3;

// The common frame: one undo unit of the whole texture, the change on the
// locked pixels, the dirty rectangle and the redraw.
template <typename Change>
void ChangeTexture(const TextureCommandHost& context, ITexture* texture, const wchar_t* description, Change change)
{
    LONG width = 0, height = 0, bytesPerPixel = 0;
    if (!texture || FAILED(texture->get_Width(&width)) || FAILED(texture->get_Height(&height)) ||
        FAILED(texture->get_BytesPerPixel(&bytesPerPixel)) || bytesPerPixel != kPixelBytes)
        return;
    // The unit has to come before the change, while the old pixels are still there to keep. Its
    // result is not checked, so a texture without a root is changed as well.
    texture->CreateTextureUndoUnitEx(0, 0, width, height, description);
    LONG lockedWidth = 0, lockedHeight = 0, pitch = 0;
    BYTE* pixels = nullptr;
    if (FAILED(texture->LockTexture(&lockedWidth, &lockedHeight, &pitch, &pixels)))
        return;
    if (pixels && lockedWidth > 0 && lockedHeight > 0)
        change(lockedWidth, lockedHeight, pitch, pixels);
    // Unlocking first lets handlers of the change event run without this lock held.
    texture->UnlockTexture();
    texture->AddDirtyRect(0, 0, lockedWidth, lockedHeight);
    if (context.redraw)
        context.redraw();
}

template <typename PerPixel>
void ForEachPixel(LONG width, LONG height, LONG pitch, BYTE* pixels, PerPixel perPixel)
{
    for (LONG y = 0; y < height; ++y) {
        // Both factors are widened because the product can pass the LONG range: row 30000 at a
        // pitch of 80000 starts at byte 2400000000.
        BYTE* row = pixels + size_t(y) * size_t(pitch);
        for (LONG x = 0; x < width; ++x)
            perPixel(row + size_t(x) * kPixelBytes);
    }
}

} // namespace

LONG FlipTexture(const TextureCommandHost& context, ITexture* texture, bool flipX, bool flipY)
{
    // The blitter is fetched before ChangeTexture, so a failure here leaves no undo unit and no
    // redraw.
    ComPtr<ITextureBlitter> blitter;
    if (!texture || !context.host || FAILED(context.host->CreateTextureBlitter(blitter.put())) || !blitter)
        return 0;
    ChangeTexture(context, texture, L"Flip Texture", [&](LONG width, LONG height, LONG pitch, BYTE* pixels) {
        // A negative destination size mirrors that axis: at width 3, -3 sends column 0 to column 2
        // and leaves column 1 in place.
        tagImageInfo image{width, height, BGRA_8888, pitch, pixels, 0, nullptr};
        // One description is source and destination: the blitter copies
        // through a temporary when the two share memory.
        blitter->Blt(&image, 0, 0, flipX ? -width : width, flipY ? -height : height, &image, 0, 0);
    });
    return 0;
}

LONG RemoveAlphaChannel(const TextureCommandHost& context, ITexture* texture)
{
    ChangeTexture(context, texture, L"Remove Alpha Channel", [](LONG width, LONG height, LONG pitch, BYTE* pixels) {
        ForEachPixel(width, height, pitch, pixels, [](BYTE* pixel) { pixel[kAlphaByte] = 255; });
    });
    return 0;
}

LONG ApplyAlphaToColor(const TextureCommandHost& context, ITexture* texture, const AlphaColorChoice& choice)
{
    // A COLORREF holds red in its low byte while the pixel starts with blue, so the channels are
    // split once here and compared by name. The top byte of the colour is ignored.
    const BYTE red = GetRValue(choice.color), green = GetGValue(choice.color), blue = GetBValue(choice.color);
    ChangeTexture(context, texture, L"Set Alpha Values", [&](LONG width, LONG height, LONG pitch, BYTE* pixels) {
        ForEachPixel(width, height, pitch, pixels, [&](BYTE* pixel) {
            if (pixel[0] == blue && pixel[1] == green && pixel[2] == red)
                pixel[kAlphaByte] = choice.alpha;
        });
    });
    return 0;
}

} // namespace kinovane
