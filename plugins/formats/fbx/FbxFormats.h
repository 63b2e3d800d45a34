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

// 0 with the file's scene in the target character (see FbxImport.cpp), 1
// when the target lacks its parts or the file cannot be read (the target is
// then unchanged), -1 when the file holds more vertices than a mesh takes
// (refused before any change, with a line in Output). No dialog, no prompt.
class CFbxImport : public IImportPlugin {
public:
    virtual ~CFbxImport() = default;
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".fbx"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Alias FBX Files"; }
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

// The layer's lines, each as one line of the host's Output pane.
FbxReporter OutputReporter();

// The scene into the empty target: what CFbxImport::Import does once the
// file is read. The scene is checked whole already (ReadFbxScene).
int ImportFbxScene(const FbxScene& scene, ICharacter* target, const FbxReporter& report);

// Rotation about the axes in the node's order (0 XYZ, 1 XZY, 2 YZX, 3 YXZ,
// 4 ZXY, 5 ZYX, the first applied first), degrees; any other order gives
// the identity.
void Matrix4FromEulerOrdered(float* m, int order, float x, float y, float z) noexcept;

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
