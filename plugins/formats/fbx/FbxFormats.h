// The FBX plug-in's format object: the character written as a binary FBX
// file through the plug-in's own scene layer (layer/). Nothing is kept
// between calls.
#pragma once

#include "FbxContext.h"
#include "FormatPlugins.h"

#include <array>

namespace kinovane::fbx {

// 0 once the file is written (beside the target, then put in its place), 1
// when the scene cannot be made or saved; an old file then stays. The
// character is only read; the layer's lines go to the host's Output pane.
class CFbxExport : public IExportPlugin {
public:
    virtual ~CFbxExport() = default;
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".fbx"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Alias FBX Files"; }
    int STDMETHODCALLTYPE Export(const char* path, ICharacter* source, IUserObject* settings, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

// The character as a scene: a mesh node from the default mesh with layer
// 0's textures, materials and coordinates, a skeleton node per bone with
// its curves, a link per bone with its weights. False when the character
// lacks its mesh, model or skeleton. Throws std::bad_alloc.
bool BuildFbxScene(ICharacter* source, FbxScene& scene);

// Rotation keys in degrees kept continuous from one key to the next: the
// current angles moved by whole turns (EulerUnwrap, true when every axis
// then lies within 179 degrees of the previous key) or by half turns
// (EulerFlip).
bool EulerUnwrap(const FbxVector3& previous, const FbxVector3& current, FbxVector3& out) noexcept;
bool EulerFlip(const FbxVector3& previous, const FbxVector3& current, FbxVector3& out) noexcept;

} // namespace kinovane::fbx
