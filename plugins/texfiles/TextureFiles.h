// Reading and writing texture files through FreeImage: the bodies of every
// importer and of every exporter but DDS. Both answer 0 on success and 1 on
// failure.
#pragma once

#include "Kinovane_h.h"

#include "FreeImageHandles.h"

#include <functional>
#include <string>

namespace kinovane {

// What a line handed to a load's report tells of the file.
enum class TextureFileNote {
    Missing, // nothing by that name: a caller that looks in several folders expects it
    Refused, // the file is there and was not taken
    Warned,  // the file was taken, with a doubt a person should hear of
};
using TextureFileReport = std::function<void(const std::string& line, TextureFileNote note)>;

// Loads `path` as `format` and gives the texture its pixels as BGRA, the
// picture's top row first. A failure leaves the texture as it was. Before any
// reader runs, a device name, an empty file, a file whose signature is not
// the format's and a header whose picture does not fit in the file or the
// size limits are refused; the decode itself runs in the reader process
// (TextureDecoding.h). Each refusal, and a load that must warn, hands
// `report` one line that names the file and says why. The short form, the
// importers' body, sends a refusal's or a warning's line to the Output of
// the registered host (TextureReports.h) and a missing file's line to the
// debugger only: the host looks for a texture in several folders and says
// itself when none holds it.
int LoadTextureFile(const char* path, ITexture* texture, FREE_IMAGE_FORMAT format) noexcept;
int LoadTextureFile(const char* path, ITexture* texture, FREE_IMAGE_FORMAT format,
                    const TextureFileReport& report) noexcept;

// Saves the texture as `format` at the depth of `requested`: 8-bit requests
// are quantised to a palette, 16-bit ones are 5-5-5, 24-bit ones drop alpha,
// 32-bit ones keep the texture's pixels. A depth that FreeImage's saver of
// the format does not support is refused. The file is written beside `path`
// and replaces it only when FreeImage saved it whole, so a refused depth
// leaves an existing file as it was. The texture is unlocked on every path.
int SaveTextureFile(const char* path, ITexture* texture, eTextureFormat requested, FREE_IMAGE_FORMAT format) noexcept;

// The frame of every save: converts the path, locks the texture, copies it
// into a FreeImage bitmap of its depth and hands both to `save`; the texture
// is unlocked when `save` returns. 0 when `save` succeeded, else 1.
int SaveTextureBitmap(const char* path, ITexture* texture,
                      const std::function<HRESULT(const std::wstring& path, FreeImagePtr& image)>& save) noexcept;

// The ANSI path as a wide path (the active code page); empty for none.
std::wstring WidePath(const char* path);

} // namespace kinovane
