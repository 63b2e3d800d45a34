// What a texture file must show before any third-party reader sees it: a
// path that names a file on disk (no device), bytes, the signature of the
// importer's format and a header whose picture fits in the file and under the
// size limits. The checks read the bytes through the one checked cursor and
// never allocate by a size the file states.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kinovane {

// The largest picture an importer takes: a side and a count of pixels.
inline constexpr std::uint32_t kMaxTextureSide = 16384;
inline constexpr std::uint64_t kMaxTexturePixels = std::uint64_t(8192) * 8192;
// The largest texture file read at all.
inline constexpr std::size_t kMaxTextureFileBytes = std::size_t(512) << 20;

// True when the path's last part is a device name of the system ("NUL",
// "COM1", "lpt3.bmp", "CON  .txt", ...), or the path is in the device space
// ("\\.\...", "\\?\GLOBALROOT\...") or names a pipe or mailslot.
bool IsDevicePath(std::wstring_view path) noexcept;

// The format the bytes' signature shows; FIF_UNKNOWN for none. The portable
// maps answer FIF_PBM, FIF_PGM or FIF_PPM (ASCII and binary alike).
FREE_IMAGE_FORMAT SignatureFormat(const std::uint8_t* bytes, std::size_t size) noexcept;

// Whether a file whose signature shows `found` may go to the reader of `format`.
bool SignatureFits(FREE_IMAGE_FORMAT format, FREE_IMAGE_FORMAT found) noexcept;

struct TextureFileCheck {
    bool ok = false;
    // Why the file is refused, as a sentence part: "ends early", "is a PNG
    // file, not ...". Empty when ok.
    std::string reason;
    // The picture's size as the header states it (0 where the format has no
    // header size, as raw fax data).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The signature and header checks of a file's bytes for the reader of `format`.
TextureFileCheck CheckTextureFile(FREE_IMAGE_FORMAT format, const std::uint8_t* bytes, std::size_t size);

// The name of a format for messages ("PNG", "Windows Bitmap", ...).
const char* FormatName(FREE_IMAGE_FORMAT format) noexcept;

} // namespace kinovane
