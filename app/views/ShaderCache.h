// Material shaders: the shader a device makes from the text file that a
// material's "shader" value names, kept by material. Shader files are read
// whole, up to a size limit, and handed to the device the view draws
// through; the view's own device refuses shaders, so no material shader
// ever reaches a renderer there.
#pragma once

#include "Kinovane_h.h"
#include "ScreenDevice.h"
#include "com/ComPtr.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kinovane {

// Shader files larger than this are refused unread.
inline constexpr std::size_t kShaderFileLimit = 1024 * 1024;

// The file a material's shader path names: a path with a ':' as it is;
// otherwise joined to `base` after a '\', its leading "." components
// skipped and each leading ".." taking the last folder off `base`.
std::string ShaderFilePath(const std::string& base, const std::string& path);

// The whole text of a shader file; E_FAIL when it cannot be opened or read,
// is empty or is larger than `limit`.
HRESULT ReadShaderFile(const std::string& path, std::string& text, std::size_t limit = kShaderFileLimit);

class CShaderCache {
public:
    struct Entry {
        DeviceHandle shader = 0;
        ComPtr<IMaterial> material;
    };

    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    // The entry of the material (by COM identity), or null.
    const Entry* Find(IMaterial* material) const noexcept;
    // A shader of kind 2 for the material's file through `device`, with the
    // default shader beside it; E_FAIL (no entry) when the file cannot be
    // read or the device refuses.
    HRESULT Create(IMaterial* material, IScreenDevice* device, DeviceHandle defaultShader) noexcept;
    // E_FAIL without an entry; else its shader deleted and the entry gone.
    HRESULT Remove(IMaterial* material, IScreenDevice* device) noexcept;
    void Clear(IScreenDevice* device) noexcept;

private:
    std::vector<Entry> entries_;
};

} // namespace kinovane
