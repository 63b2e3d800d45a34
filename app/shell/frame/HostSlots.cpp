/*
 * Turns animation frames into millisecond times and refreshes meshes, where one given mesh and all
 * those of a character's model go through the same per-mesh step.
 */
#include "HostSlots.h"

#include "com/ComPtr.h"
#include "model/ModelClassIDs.h"

#include <cmath>
#include <vector>

namespace kinovane::shell {

namespace {

void UpdateOne(IMesh* mesh, ULONG meshFlags) noexcept
{
    // Flag 2 wins over 0x40, so flags 0x42 rebuild only the vertex normals. The model stays null
    // when no parent of the model class is found.
    if (meshFlags & 2) {
        ComPtr<IUserObject> object;
        ComPtr<IUserObject> modelObject;
        ComPtr<IModel> model;
        if (SUCCEEDED(mesh->QueryInterface(__uuidof(IUserObject), object.put_void())) &&
            SUCCEEDED(object->GetParentByClassID(kClassModel, modelObject.put())) && modelObject)
            modelObject.As(&model);
        mesh->CreateVertexNormals(model.Get());
    } else if (meshFlags & 0x40) {
        mesh->CreateNormalInfo();
    }
    // The event comes last, so that listeners meet the rebuilt normals.
    if (meshFlags & 1)
        mesh->FireChangeEvent();
}

} // namespace

ULONG FrameToMilliseconds(LONG frame, float framesPerSecond) noexcept
{
    // The negated comparison also rejects NaN.
    if (!(framesPerSecond > 0.0f) || !std::isfinite(framesPerSecond) || frame <= 0)
        return 0;
    // Frame 10 at 30 per second gives 333.33, cut to 333. The clamp below keeps the cast within
    // ULONG's range, beyond which its result would be undefined.
    const double time = double(frame) * 1000.0 / double(framesPerSecond);
    return time >= 4294967295.0 ? 0xFFFFFFFFu : ULONG(time);
}

HRESULT UpdateMeshes(ICharacter* character, IMesh* mesh, ULONG meshFlags) noexcept
{
    if (mesh) {
        UpdateOne(mesh, meshFlags);
        return S_OK;
    }
    ComPtr<IModel> model;
    ComPtr<IUserObject> folder;
    if (!character || FAILED(character->GetModel(model.put())) || !model || FAILED(model->GetMeshes(folder.put())) ||
        !folder)
        return S_OK;
    // The meshes are taken first: an update may make or remove children.
    std::vector<ComPtr<IMesh>> meshes;
    ComPtr<IUserObject> child;
    for (folder->GetFirstChild(child.put()); child;) {
        ComPtr<IMesh> found;
        if (SUCCEEDED(child.As(&found)))
            meshes.push_back(found);
        ComPtr<IUserObject> next;
        child->GetNextSibling(next.put());
        child = std::move(next);
    }
    for (const ComPtr<IMesh>& each : meshes)
        UpdateOne(each.Get(), meshFlags);
    return S_OK;
}

} // namespace kinovane::shell
