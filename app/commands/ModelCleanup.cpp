/*
 * Removes children of a model folder that nothing uses, and merges later copies of a texture or
 * material into the first one. The four folder functions share one course: list the children,
 * gather the objects to go in a vector that holds references to them, then let RemoveAll take them
 * out inside an undo group on the folder. The merges first move the users over to the kept copy,
 * which means texture layers for textures and face material IDs for materials. An exception on the
 * way ends in a result of 0.
 */
#include "ModelCleanup.h"

#include "MeshChange.h"

#include "OleValues.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"
#include "commands/BoneWalk.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <vector>

namespace kinovane::commands {

namespace {

using Collected = std::vector<ComPtr<IUserObject>>;

// Adds the object unless it is collected already: an object that equals
// several earlier ones is found once for each of them.
void CollectOnce(Collected& collected, IUnknown* object)
{
    // Identity is compared through the same IUserObject that RemoveSelf is called on later. An
    // object that does not answer it is left out and so stays in its folder.
    ComPtr<IUserObject> user;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))) || !user)
        return;
    for (const ComPtr<IUserObject>& known : collected)
        if (SameComObject(known.Get(), user.Get()))
            return;
    collected.push_back(user);
}

// Searches by COM identity rather than by pointer value, because two interface pointers to one
// object may differ.
bool IsCollected(const Collected& collected, IUnknown* object) noexcept
{
    return std::any_of(collected.begin(), collected.end(),
                       [object](const ComPtr<IUserObject>& known) { return SameComObject(known.Get(), object); });
}

// Walks the gathered list and not the folder itself, so taking an object out cannot disturb the
// enumeration of its siblings. A failed RemoveSelf is passed over and not counted: three objects
// with one failure give 2.
LONG RemoveAll(const Collected& collected) noexcept
{
    LONG removed = 0;
    for (const ComPtr<IUserObject>& object : collected)
        if (SUCCEEDED(object->RemoveSelf()))
            ++removed;
    return removed;
}

// Flattens the layers into one list, so that the callers can compare many textures without walking
// the materials again for each.
std::vector<ComPtr<ITextureLayer>> LayersOfMaterials(IModel* model)
{
    std::vector<ComPtr<ITextureLayer>> layers;
    ComPtr<IUserObject> materials;
    if (!model || FAILED(model->GetMaterials(materials.put())) || !materials)
        return layers;
    for (const ComPtr<IMaterial>& material : ChildrenAnswering<IMaterial>(materials.Get()))
        for (const ComPtr<ITextureLayer>& layer : ChildrenAnswering<ITextureLayer>(material.Get()))
            layers.push_back(layer);
    return layers;
}

// A null result stands both for a layer without a texture and for a read that failed.
ComPtr<ITexture> TextureOf(ITextureLayer* layer) noexcept
{
    ComPtr<ITexture> texture;
    BestEffort(layer->get_Texture(texture.put()));
    return texture;
}

} // namespace

// A null texture, a failed read and an empty string count alike as having no path. Only the text
// is compared, so a relative and an absolute spelling of one file are different paths.
bool TexturesSamePath(ITexture* a, ITexture* b) noexcept
{
    CBstr first, second;
    const bool hasFirst = a && SUCCEEDED(a->get_path(first.put())) && SysStringLen(first.Get()) > 0;
    const bool hasSecond = b && SUCCEEDED(b->get_path(second.put())) && SysStringLen(second.Get()) > 0;
    if (!hasFirst || !hasSecond)
        return hasFirst == hasSecond;
    return _wcsicmp(first.Get(), second.Get()) == 0;
}

// Compares the plain properties first and the child lists last. Floats are compared exactly, so a
// shininess of 10 and one of 10.5 differ. An object that is no material, or an exception, gives
// false, which in a merge means that both objects are kept.
bool MaterialsEqual(IUnknown* a, IUnknown* b) noexcept
{
    ComPtr<IMaterial> m[2];
    if (!a || !b || FAILED(a->QueryInterface(IID_PPV_ARGS(m[0].put()))) ||
        FAILED(b->QueryInterface(IID_PPV_ARGS(m[1].put()))))
        return false;
    OLE_COLOR colors[2][4] = {};
    float shininess[2] = {}, transparency[2] = {};
    // A property that cannot be read makes the materials differ: merging
    // them on a default could lose what one of them holds.
    for (int i = 0; i < 2; ++i)
        if (FAILED(m[i]->get_diffuse(&colors[i][0])) || FAILED(m[i]->get_Ambient(&colors[i][1])) ||
            FAILED(m[i]->get_specular(&colors[i][2])) || FAILED(m[i]->get_Emissive(&colors[i][3])) ||
            FAILED(m[i]->get_Shininess(&shininess[i])) || FAILED(m[i]->get_Transparency(&transparency[i])))
            return false;
    if (!std::equal(colors[0], colors[0] + 4, colors[1]) || shininess[0] != shininess[1] ||
        transparency[0] != transparency[1])
        return false;
    try {
        const std::vector<ComPtr<IUnknown>> first = ChildObjects(a), second = ChildObjects(b);
        // Equal sizes are what allows the loop below to use one index for both lists.
        if (first.size() != second.size())
            return false;
        for (size_t i = 0; i < first.size(); ++i) {
            ComPtr<ITextureLayer> layers[2];
            if (FAILED(first[i].As(&layers[0])) || FAILED(second[i].As(&layers[1])))
                return false;
            LONG types[2] = {-1, -1};
            // Textures are compared as objects, not by path. Two materials whose layers hold
            // separate textures of the same file stay different until MergeDuplicateTextures has
            // pointed both layers at one of them.
            if (FAILED(layers[0]->get_type(&types[0])) || FAILED(layers[1]->get_type(&types[1])) ||
                types[0] != types[1] ||
                !SameComObject(TextureOf(layers[0].Get()).Get(), TextureOf(layers[1].Get()).Get()))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

LONG DeleteUnusedByFaceCount(IUserObject* folder, DWORD classId, const wchar_t* name) noexcept
{
    if (!folder)
        return 0;
    try {
        Collected unused;
        unused.reserve(256);
        for (const ComPtr<IUnknown>& child : ChildObjects(folder)) {
            ComPtr<IUserObject> object;
            LONG faces = -1;
            // Only a count that was read and is exactly 0 marks the child; one whose count cannot
            // be read is kept. The test for S_OK matters because S_FALSE is a success code too.
            if (SUCCEEDED(child.As(&object)) && object->DerivesFromID(classId) == S_OK &&
                SUCCEEDED(object->GetValueLongByName(L"FaceCount", &faces)) && faces == 0)
                unused.push_back(object);
        }
        // Opened after the collecting, so an exception before this point opens no group.
        CObjectUndoGroup group(folder, name);
        return RemoveAll(unused);
    } catch (...) {
        return 0;
    }
}

LONG DeleteUnusedTextures(IUserObject* folder, IModel* model) noexcept
{
    if (!folder)
        return 0;
    try {
        const std::vector<ComPtr<ITextureLayer>> layers = LayersOfMaterials(model);
        Collected unused;
        unused.reserve(256);
        for (const ComPtr<ITexture>& texture : ChildrenAnswering<ITexture>(folder)) {
            // A layer is enough to keep a texture, whether or not its material has faces.
            const bool used = std::any_of(layers.begin(), layers.end(), [&](const ComPtr<ITextureLayer>& layer) {
                return SameComObject(TextureOf(layer.Get()).Get(), texture.Get());
            });
            if (!used)
                CollectOnce(unused, texture.Get());
        }
        CObjectUndoGroup group(folder, L"Delete Unused Textures");
        return RemoveAll(unused);
    } catch (...) {
        return 0;
    }
}

LONG MergeDuplicateTextures(IUserObject* folder, IModel* model, IMesh* mesh) noexcept
{
    if (!folder)
        return 0;
    try {
        // Declared before the lock: locals are destroyed in reverse order, so after an exception
        // the mesh is unlocked first and the group closes last.
        CObjectUndoGroup group(folder, L"Merge Duplicated Textures");
        CMeshLock lock(mesh);
        const std::vector<ComPtr<ITexture>> textures = ChildrenAnswering<ITexture>(folder);
        const std::vector<ComPtr<ITextureLayer>> layers = LayersOfMaterials(model);
        Collected duplicates;
        duplicates.reserve(256);
        // With the paths a, A, b, none, none, index 0 takes in 1, index 1 is skipped, index 2
        // finds nothing and index 3 takes in 4, so two textures go.
        for (size_t t = 0; t < textures.size(); ++t) {
            if (IsCollected(duplicates, textures[t].Get()))
                continue; // merged into an earlier one already
            for (size_t s = t + 1; s < textures.size(); ++s) {
                if (!TexturesSamePath(textures[t].Get(), textures[s].Get()))
                    continue;
                CollectOnce(duplicates, textures[s].Get());
                // The layers have to leave the duplicate before RemoveAll takes it out. Each
                // layer's texture is read afresh, since an earlier round may have replaced it.
                for (const ComPtr<ITextureLayer>& layer : layers)
                    if (SameComObject(TextureOf(layer.Get()).Get(), textures[s].Get()))
                        BestEffort(layer->putref_Texture(textures[t].Get()));
            }
        }
        const LONG removed = RemoveAll(duplicates);
        lock.Unlock();
        return removed;
    } catch (...) {
        return 0;
    }
}

LONG MergeDuplicateMaterials(IUserObject* folder, IMesh* mesh) noexcept
{
    if (!folder)
        return 0;
    try {
        CObjectUndoGroup group(folder, L"Merge Duplicated Materials");
        // Requested before a face is changed, so that undo can bring back the old material IDs.
        if (mesh)
            mesh->CreateMeshUndoUnitEx(0, 2, 13, L"");
        const std::vector<ComPtr<IUnknown>> materials = ChildObjects(folder);
        Collected duplicates;
        duplicates.reserve(256);
        {
            // The inner scope unlocks the mesh before the materials are removed.
            CMeshLock lock(mesh);
            for (size_t i = 0; i < materials.size(); ++i) {
                if (IsCollected(duplicates, materials[i].Get()))
                    continue;
                ComPtr<IUserObject> kept;
                DWORD keptId = 0;
                // Without an ID there is nothing to write into the faces, so this material takes
                // in no others.
                if (FAILED(materials[i].As(&kept)) || FAILED(kept->GetID(&keptId)))
                    continue;
                for (size_t j = i + 1; j < materials.size(); ++j) {
                    ComPtr<IUserObject> later;
                    DWORD laterId = 0;
                    // The ID is read before the material is collected. If that fails the material
                    // stays, because the faces that use it could not be found.
                    if (!MaterialsEqual(materials[i].Get(), materials[j].Get()) || FAILED(materials[j].As(&later)) ||
                        FAILED(later->GetID(&laterId)))
                        continue;
                    CollectOnce(duplicates, later.Get());
                    // With a kept ID of 7 and a later ID of 12, each face holding 12 now holds 7
                    // and the rest are untouched.
                    for (LONG f = 0; f < lock.faceCount; ++f)
                        if (lock.faces[f].matID == laterId)
                            lock.faces[f].matID = keptId;
                }
            }
        }
        return RemoveAll(duplicates);
    } catch (...) {
        return 0;
    }
}

} // namespace kinovane::commands
