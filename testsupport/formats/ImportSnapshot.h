// What an import may change in a character, to show that a refused import
// changed nothing: the default mesh's counts and the model's and skeleton's.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

namespace kinovane::testing {

struct ImportSnapshot {
    LONG vertices = -1, faces = -1;
    LONG materials = -1, textures = -1, groups = -1, bones = -1;
    bool operator==(const ImportSnapshot&) const = default;
};

inline ImportSnapshot ImportSnapshotOf(ICharacter* character)
{
    ImportSnapshot snapshot;
    ComPtr<IMesh> mesh;
    if (SUCCEEDED(character->GetDefaultMesh(mesh.put())) && mesh) {
        mesh->GetVertexCount(&snapshot.vertices);
        mesh->GetFaceCount(&snapshot.faces);
    }
    ComPtr<IModel> model;
    if (SUCCEEDED(character->GetModel(model.put())) && model) {
        model->get_MaterialCount(&snapshot.materials);
        model->get_TextureCount(&snapshot.textures);
        model->get_GroupCount(&snapshot.groups);
    }
    ComPtr<ISkeleton> skeleton;
    if (SUCCEEDED(character->GetSkeleton(skeleton.put())) && skeleton)
        skeleton->get_BoneTotal(&snapshot.bones);
    return snapshot;
}

} // namespace kinovane::testing
