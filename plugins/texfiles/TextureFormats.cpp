/*
 * Holds the fixed tables of picture formats that can be read and written, and the rule that adapts
 * a requested pixel format to what a format is given on export. Both tables are handed out as
 * read-only views. An export row carries a depth rule, and FormatHandedOn turns that rule and the
 * requested format into the format to save with. Nothing here changes at run time, so no order of
 * calls matters.
 */
#include "TextureFormats.h"

namespace kinovane {

namespace {

// Extensions of one row are joined by semicolons. An extension is not a unique key: .pbm, .pgm and
// .ppm each have an ASCII and a binary row, told apart by the FreeImage format.
constexpr TextureImporterRow kImporters[] = {
    {".bmp;.dib", "Windows Bitmap", FIF_BMP},
    {".cut", "Dr. Halo", FIF_CUT},
    {".dds", "DirectDraw Surface", FIF_DDS},
    {".exr", "ILM OpenEXR", FIF_EXR},
    {".gif", "Graphics Interchange Format", FIF_GIF},
    {".g3", "Raw Fax format CCITT G3", FIF_FAXG3},
    {".hdr", "High Dynamic Range", FIF_HDR},
    {".ico", "Windows Icon", FIF_ICO},
    {".j2k;.j2c", "JPEG-2000 codestream", FIF_J2K},
    {".jng", "JPEG Network Graphics", FIF_JNG},
    {".jp2", "JPEG-2000 File Format", FIF_JP2},
    {".jpg;.jpeg;.jpe;.jif", "Independent JPEG Group", FIF_JPEG},
    {".koa", "Commodore 64 Koala format", FIF_KOALA},
    {".iff;.lbm", "Amiga IFF", FIF_LBM},
    {".mng", "Multiple Network Graphics", FIF_MNG},
    {".pbm", "Portable Bitmap (ASCII)", FIF_PBM},
    {".pbm", "Portable Bitmap (BINARY)", FIF_PBMRAW},
    {".pcd", "Kodak PhotoCD", FIF_PCD},
    {".pcx", "ZSoft Paintbrush", FIF_PCX},
    {".pfm", "Portable Floatmap", FIF_PFM},
    {".pgm", "Portable Graymap (ASCII)", FIF_PGM},
    {".pgm", "Portable Graymap (BINARY)", FIF_PGMRAW},
    {".png", "Portable Network Graphics", FIF_PNG},
    {".ppm", "Portable Pixelmap (ASCII)", FIF_PPM},
    {".ppm", "Portable Pixelmap (BINARY)", FIF_PPMRAW},
    {".psd", "Adobe Photoshop", FIF_PSD},
    {".ras", "Sun Rasterfile", FIF_RAS},
    {".sgi", "Silicon Graphics SGI image format", FIF_SGI},
    {".tga;.targa", "Truvision Targa", FIF_TARGA},
    {".tif;.tiff", "Tagged Image File Format", FIF_TIFF},
    {".wbmp", "Wireless Bitmap", FIF_WBMP},
    {".xbm", "X11 Bitmap Format", FIF_XBM},
    {".xpm", "X11 Pixmap Format", FIF_XPM},
};

// The .dds row has FIF_UNKNOWN because DDS is not saved through FreeImage. AsRequested does not
// promise that a saver takes the depth: SaveTextureFile still refuses one that FreeImage does not
// declare.
constexpr TextureExporterRow kExporters[] = {
    {".bmp;.dib", "Windows Bitmap", FIF_BMP, DepthRule::AsRequested},
    {".dds", "DirectDraw Surface", FIF_UNKNOWN, DepthRule::AsRequested},
    {".gif", "Graphics Interchange Format", FIF_GIF, DepthRule::Always8},
    {".j2k;.j2c", "JPEG-2000 codestream", FIF_J2K, DepthRule::Not8},
    {".jp2", "JPEG-2000 File Format", FIF_JP2, DepthRule::Not8},
    {".jpg;.jpeg;.jpe;.jif", "Independent JPEG Group", FIF_JPEG, DepthRule::NoAlphaAnd16To8},
    {".pbm", "Portable Bitmap (ASCII)", FIF_PBM, DepthRule::NoAlphaAnd16To8},
    {".pbm", "Portable Bitmap (BINARY)", FIF_PBMRAW, DepthRule::NoAlphaAnd16To8},
    {".pgm", "Portable Graymap (ASCII)", FIF_PGM, DepthRule::NoAlphaAnd16To8},
    {".pgm", "Portable Graymap (BINARY)", FIF_PGMRAW, DepthRule::NoAlphaAnd16To8},
    {".png", "Portable Network Graphics", FIF_PNG, DepthRule::AsRequested},
    {".ppm", "Portable Pixelmap (ASCII)", FIF_PPM, DepthRule::NoAlphaAnd16To8},
    {".ppm", "Portable Pixelmap (BINARY)", FIF_PPMRAW, DepthRule::NoAlphaAnd16To8},
    {".tga;.targa", "Truvision Targa", FIF_TARGA, DepthRule::AsRequested},
    {".tif;.tiff", "Tagged Image File Format", FIF_TIFF, DepthRule::Not16},
    {".xpm", "X11 Pixmap Format", FIF_XPM, DepthRule::AsRequested},
};

} // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it.
std::span<const TextureImporterRow> TextureImporterRows() noexcept
{
    return kImporters;
}

std::span<const TextureExporterRow> TextureExporterRows() noexcept
{
    return kExporters;
}

eTextureFormat FormatHandedOn(DepthRule rule, eTextureFormat requested) noexcept
{
    switch (rule) {
    case DepthRule::AsRequested:
        return requested;
    case DepthRule::Always8:
        return BGR_8;
    case DepthRule::Not8:
        // An 8-bit request moves up to 5-5-5, not to 24 bits.
        return requested == BGR_8 ? BGR_555 : requested;
    case DepthRule::NoAlphaAnd16To8:
        // The mapping is applied once: BGRA_8888 gives BGR_888, BGR_555 gives BGR_8, and other
        // requests pass unchanged.
        return requested == BGRA_8888 ? BGR_888 : requested == BGR_555 ? BGR_8 : requested;
    case DepthRule::Not16:
        return requested == BGR_555 ? BGR_8 : requested;
    }
    // Reached only by a rule value that no case names.
    return requested;
}

} // namespace kinovane
