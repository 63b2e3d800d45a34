// What every importer and exporter of the format plug-ins does alike: read a
// whole file (FormatFiles.h), make names into BSTRs, and ask an object for its ID.
#pragma once

#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "FormatFiles.h"
#include "FormatPlugins.h"
#include "OleValues.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kinovane::kit {

// The ANSI text as a BSTR. Throws std::bad_alloc when it cannot be made.
CBstr AnsiBstr(std::string_view bytes);

// The object's ID; -1 for no object.
template <class I>
ULONG IdOf(I* object)
{
    ULONG id = ULONG(-1);
    if (object)
        kinovane::BestEffort(object->get_ID(&id));
    return id;
}

// Leaves the work memory a block for the file at `path` when it keeps none
// of the file's size and CFileBytes would view the file for that lack
// alone: mapped, not yet written. The file is then read into it, and the
// block goes back before the character is built, where the build's largest
// array takes it with its pages written (a mesh's face records fall in the
// size class of an MS3D file of that mesh). Viewed, the file costs about as
// much (the mapping's calls and a fault a page), and that array takes fresh
// memory, a fault each 4 KB. Nothing for a missing file, one read anyway or
// one always viewed.
void KeepReadMemoryFor(const char* path) noexcept;

// The values of a material a file gives; one it does not give stays unset
// and the material keeps its own. Colours as 0xFFBBGGRR.
struct MaterialValues {
    bool hasAmbient = false, hasDiffuse = false, hasSpecular = false, hasEmissive = false;
    std::uint32_t ambient = 0, diffuse = 0, specular = 0, emissive = 0;
    bool hasShininess = false, hasTransparency = false;
    float shininess = 0.0f, transparency = 0.0f;
};
void ApplyMaterialValues(IMaterial* material, const MaterialValues& values) noexcept;

// The normal of a face of these corners in face order, (p2 - p0) x (p1 -
// p0) normalised; (0, 0, 1) for a face without area.
tagVertex3d FaceNormalOf(const tagVornVertex& p0, const tagVornVertex& p1, const tagVornVertex& p2) noexcept;

// The target's model, default mesh and skeleton, when it has all three and
// its mesh can take `adding` more vertices without passing `limit`; false
// otherwise, with the target untouched.
bool TargetWithRoom(ICharacter* target, std::size_t adding, std::size_t limit, ComPtr<IModel>& model,
                    ComPtr<IMesh>& mesh, ComPtr<ISkeleton>& skeleton) noexcept;

// A file a document names (an image, a texture) as a local path: a file://
// URI and %-escapes undone, slashes made backslashes, a relative path taken
// from `folder` (ending in a separator). Empty for a network path, which is
// never followed, and for no text.
std::string LocalFilePath(const std::string& folder, const std::string& reference);

} // namespace kinovane::kit
