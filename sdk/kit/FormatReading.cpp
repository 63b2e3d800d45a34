/*
 * Covers the work around a format's parsing: readying memory for the file, checking that the
 * target can take the new vertices, and turning names, corners, material values and file
 * references into what the character's objects accept. The functions hold no state and do not call
 * one another. Only the block left in the work memory outlasts a call, so that step must come
 * before the file is opened.
 */
#include "FormatReading.h"
#include "HexText.h"
#include "math/Math3d.h"
#include "TextConversion.h"
#include "WorkMemory.h"

#include <algorithm>
#include <new>

namespace kinovane::kit {

CBstr AnsiBstr(std::string_view bytes)
{
    CBstr text(AnsiToBstr(bytes));
    if (!text.Get())
        throw std::bad_alloc();
    return text;
}

void KeepReadMemoryFor(const char* path) noexcept
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    const ULONGLONG size = ULONGLONG(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    if (size < CFileBytes::kViewFrom || size >= CFileBytes::kAlwaysViewFrom || WorkMemoryKeeps(std::size_t(size)))
        return;
    try {
        // Freeing the block at once is the point: the work memory can then hand it to the read
        // that follows.
        FreeWorkMemory(AllocateWorkMemory(std::size_t(size)), std::size_t(size));
    } catch (const std::bad_alloc&) {
        // The file is viewed instead.
    }
}

void ApplyMaterialValues(IMaterial* material, const MaterialValues& values) noexcept
{
    if (values.hasAmbient)
        kinovane::BestEffort(material->put_Ambient(values.ambient));
    if (values.hasDiffuse)
        kinovane::BestEffort(material->put_diffuse(values.diffuse));
    if (values.hasSpecular)
        kinovane::BestEffort(material->put_specular(values.specular));
    if (values.hasEmissive)
        kinovane::BestEffort(material->put_Emissive(values.emissive));
    if (values.hasShininess)
        kinovane::BestEffort(material->put_Shininess(values.shininess));
    if (values.hasTransparency)
        kinovane::BestEffort(material->put_Transparency(values.transparency));
}

tagVertex3d FaceNormalOf(const tagVornVertex& p0, const tagVornVertex& p1, const tagVornVertex& p2) noexcept
{
    // For corners (0,0,0), (1,0,0) and (0,1,0), a is (0,1,0) and b is (1,0,0), which gives
    // (0,0,-1). Swapping the operands would flip every normal.
    CVec3 a(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z), b(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), n;
    a.Cross(b, n);
    return n.LengthSquared() > 0.0f ? n.Normalized() : CVec3(0.0f, 0.0f, 1.0f);
}

bool TargetWithRoom(ICharacter* target, std::size_t adding, std::size_t limit, ComPtr<IModel>& model,
                    ComPtr<IMesh>& mesh, ComPtr<ISkeleton>& skeleton) noexcept
{
    // A failure part way can leave some of the three pointers filled, so they count only when the
    // result is true.
    if (!target || FAILED(target->GetModel(model.put())) || !model || FAILED(target->GetDefaultMesh(mesh.put())) ||
        !mesh || FAILED(target->GetSkeleton(skeleton.put())) || !skeleton)
        return false;
    LONG existing = 0;
    // Testing `existing` against the limit first keeps the unsigned subtraction from wrapping.
    // With a limit of 100 and 90 vertices present, 10 more fit and 11 do not.
    return SUCCEEDED(mesh->GetVertexCount(&existing)) && existing >= 0 && std::size_t(existing) <= limit &&
           adding <= limit - std::size_t(existing);
}

std::string LocalFilePath(const std::string& folder, const std::string& reference)
{
    std::string path;
    std::string_view text = reference;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    bool uri = false;
    std::string scheme(text.substr(0, 7));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (scheme == "file://") {
        text.remove_prefix(7);
        uri = true;
        // "file:///C:/x" names a local drive; "file://host/x" a network share.
        if (!text.empty() && text[0] == '/')
            text.remove_prefix(1);
        else if (!text.empty())
            return std::string();
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%20" becomes a space, while a "%" without two hex digits after it, as in "100%", is
        // copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(wchar_t(text[i + 1])) &&
            IsHexDigit(wchar_t(text[i + 2]))) {
            path.push_back(char(HexDigitValue(wchar_t(text[i + 1])) * 16 + HexDigitValue(wchar_t(text[i + 2]))));
            i += 2;
        } else {
            path.push_back(text[i]);
        }
    }
    std::replace(path.begin(), path.end(), '/', '\\');
    // Tested after the escapes are undone and the slashes turned, so "//host/x" and "%5C%5Chost"
    // are both recognised as network paths.
    if (path.empty() || path.compare(0, 2, "\\\\") == 0)
        return std::string();
    if ((path.size() >= 2 && path[1] == ':') || path[0] == '\\')
        return path;
    // A URI's path without a drive starts at the top of the current one.
    if (uri)
        return "\\" + path;
    // Takes off one leading ".\" only; "..\x" does not match and keeps its dots.
    if (path.compare(0, 2, ".\\") == 0)
        path.erase(0, 2);
    return folder + path;
}

} // namespace kinovane::kit
