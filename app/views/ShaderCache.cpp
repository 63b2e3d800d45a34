/*
 * Turns a material's "shader" value into a device shader and keeps the two together. Creation
 * reads the value, resolves it against the base directory of the character at the material's root,
 * loads the file as text and passes it to the device. An entry is stored only after all of these
 * steps succeed, so a failure on the way leaves the list as it was. Shader handles are deleted
 * through the device passed in, so removing and clearing need the device that made them.
 */
#include "ShaderCache.h"

#include "com/ComIdentity.h"
#include "TextConversion.h"
#include "com/ComObject.h"

#include <cstdio>
#include <memory>

namespace kinovane {

namespace {

struct FileCloser {
    void operator()(FILE* file) const noexcept { std::fclose(file); }
};

} // namespace

// Leading components are taken one at a time, `at` moving past each separator. With "C:\chars\bob"
// and "..\shaders\skin.txt", the ".." cuts the base to "C:\chars", "shaders" ends the loop, and
// the result is "C:\chars\shaders\skin.txt".
std::string ShaderFilePath(const std::string& base, const std::string& path)
{
    if (path.find(':') != std::string::npos)
        return path;
    std::string folder = base;
    // Trailing separators go first; otherwise a ".." would cut off just the last separator and no
    // folder.
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = path.find_first_of("\\/", at);
        const std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part == "..") {
            const std::size_t cut = folder.find_last_of("\\/");
            folder.erase(cut == std::string::npos ? 0 : cut);
        } else if (part != ".") {
            break;
        }
        if (end == std::string::npos) {
            // The path ended in "." or ".."; this position makes substr give an empty string.
            at = path.size();
            break;
        }
        at = end + 1;
    }
    return folder + "\\" + path.substr(at);
}

HRESULT ReadShaderFile(const std::string& path, std::string& text, std::size_t limit)
{
    text.clear();
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rt"));
    if (!file)
        return E_FAIL;
    char buffer[4096];
    for (;;) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
        if (read == 0)
            break;
        // Checked before appending, so a text of exactly `limit` characters still passes.
        if (text.size() + read > limit) {
            text.clear();
            return E_FAIL;
        }
        text.append(buffer, read);
    }
    // fread gives 0 both at the end and on an error; ferror tells them apart.
    if (std::ferror(file.get()) || text.empty()) {
        text.clear();
        return E_FAIL;
    }
    return S_OK;
}

// The pointer leads into entries_ and holds only until an entry is added or removed.
const CShaderCache::Entry* CShaderCache::Find(IMaterial* material) const noexcept
{
    for (const Entry& entry : entries_)
        if (SameComObject(entry.material.Get(), material))
            return &entry;
    return nullptr;
}

HRESULT CShaderCache::Create(IMaterial* material, IScreenDevice* device, DeviceHandle defaultShader) noexcept
{
    if (!material || !device)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IUserObject> object;
        if (FAILED(material->QueryInterface(IID_PPV_ARGS(object.put()))))
            return E_FAIL;
        BSTR shader = nullptr;
        if (FAILED(object->GetValueStringByName(L"shader", &shader)) || !shader)
            return E_FAIL;
        const std::string path = BstrToAnsi(shader);
        SysFreeString(shader);
        std::string base;
        ComPtr<IUserClassRoot> root;
        ComPtr<ICharacter> character;
        if (SUCCEEDED(object->GetRoot(root.put())) && root &&
            SUCCEEDED(root->QueryInterface(IID_PPV_ARGS(character.put())))) {
            BSTR directory = nullptr;
            if (SUCCEEDED(character->get_BaseDirectory(&directory)))
                base = BstrToAnsi(directory);
            // SysFreeString accepts null, so a failed getter needs no case of its own.
            SysFreeString(directory);
        }
        std::string text;
        if (path.empty() || FAILED(ReadShaderFile(ShaderFilePath(base, path), text)))
            return E_FAIL;
        Entry entry;
        entry.material = ComPtr<IMaterial>(material);
        if (FAILED(device->CreateShader(SHADER_PIXEL, text.c_str(), UINT(text.size()), defaultShader, &entry.shader)))
            return E_FAIL;
        entries_.push_back(std::move(entry));
        return S_OK;
    });
}

HRESULT CShaderCache::Remove(IMaterial* material, IScreenDevice* device) noexcept
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (SameComObject(it->material.Get(), material)) {
            if (device)
                device->DeleteShader(SHADER_PIXEL, it->shader);
            entries_.erase(it);
            return S_OK;
        }
    return E_FAIL;
}

void CShaderCache::Clear(IScreenDevice* device) noexcept
{
    for (const Entry& entry : entries_)
        if (device)
            device->DeleteShader(SHADER_PIXEL, entry.shader);
    entries_.clear();
}

} // namespace kinovane
