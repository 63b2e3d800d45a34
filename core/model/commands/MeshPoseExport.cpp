/*
 * Saves a posed snapshot of the current character by working on a duplicate the host makes.
 * ExportMeshPose asks for a path first, so a cancel costs nothing, then duplicates, poses the
 * default mesh, optionally moves the bones, strips the animations and saves. That order matters:
 * the bone pose is read from the duplicate's animations, so they can go only after it. From the
 * duplication on, CCopyGuard covers each return.
 */
#include "commands/MeshPoseExport.h"

#include "EditCharacter2.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "commands/BoneWalk.h"
#include "commands/TransformList.h"
#include "model/ModelClassIDs.h"
#include "TextConversion.h"

#include <memory>
#include <string>

namespace kinovane {

namespace {

// Destroys the host's copy of the character on every path out.
class CCopyGuard {
public:
    // Both pointers are borrowed without a reference, so the host and the copy must outlive the
    // guard.
    CCopyGuard(IEditCharacter* host, ICharacter* copy) noexcept : host_(host), copy_(copy) {}
    ~CCopyGuard()
    {
        if (copy_)
            host_->DestroyCharacter(copy_);
    }
    // A second guard on the same pointer would destroy the copy twice.
    CCopyGuard(const CCopyGuard&) = delete;
    CCopyGuard& operator=(const CCopyGuard&) = delete;

private:
    IEditCharacter* host_;
    ICharacter* copy_;
};

// The copy's own animation of the same ID: the bones of the copy keep key
// lists of the copy's animations, not of the original's.
ComPtr<IAnimation> MatchingAnimation(ICharacter* copy, IAnimation* animation) noexcept
{
    // When the copy has no animation of that ID, the caller's animation is used instead; null
    // stays null.
    ComPtr<IAnimation> own;
    ULONG id = 0;
    if (animation && SUCCEEDED(animation->get_ID(&id)) && SUCCEEDED(copy->GetAnimByID(id, own.put())) && own)
        return own;
    return ComPtr<IAnimation>(animation);
}

// Every bone stands at its posed place, without rotation.
HRESULT MoveBonesToPose(ISkeleton* skeleton, IAnimation* animation, LONG frame)
{
    auto rest = std::make_unique<CTransformList>();
    auto posed = std::make_unique<CTransformList>();
    // One shared array of marks, as both lists cover the same bones.
    if (HRESULT hr = skeleton->BuildLocalTransformList(rest->entries, rest->used, CTransformList::kSize); FAILED(hr))
        return hr;
    if (HRESULT hr =
            skeleton->BuildTransformListFrame(frame, animation, posed->entries, rest->used, CTransformList::kSize);
        FAILED(hr))
        return hr;
    // Both lists are complete before the first bone moves, so a changed parent cannot shift the
    // places computed for its children.
    for (int id = 1; id < CTransformList::kSize; ++id) {
        if (!rest->used[id])
            continue;
        ComPtr<IBone> bone;
        if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
            continue;
        // Only the offset from the posed parent is kept. With a hip at (0, 1, 0) and its knee at
        // (2, 1, 0), the knee's local translation becomes (2, 0, 0).
        const CVec3 at = TranslationOf((*posed)[BYTE(id)]);
        const CVec3 parentAt = TranslationOf((*posed)[ParentBoneIdOf(bone.Get())]);
        CMat4 local;
        local.Translation(at.x - parentAt.x, at.y - parentAt.y, at.z - parentAt.z);
        BestEffort(bone->put_LocalMatrix(&local));
    }
    return S_OK;
}

void RemoveAnimations(ICharacter* copy) noexcept
{
    ComPtr<IUserObject> folder;
    ComPtr<IUserClass> animationClass;
    if (SUCCEEDED(copy->GetAnimations(folder.put())) && folder &&
        SUCCEEDED(folder->GetClassByID(kClassAnimation, animationClass.put())) && animationClass)
        folder->RemoveAllByDerivedClass(animationClass.Get());
}

} // namespace

HRESULT ExportMeshPose(IEditCharacter* host, HWND owner, IAnimation* animation, LONG frame, bool moveBones,
                       const SaveFileBrowser& browse) noexcept
{
    if (!host || !browse)
        return E_INVALIDARG;
    ComPtr<ICharacter> character;
    ComPtr<IModel> model;
    if (FAILED(host->GetCharacter(character.put())) || !character || FAILED(character->GetModel(model.put())) || !model)
        return S_FALSE;
    // Strings and transform lists can throw on allocation, which must not leave a noexcept
    // function, so the work runs inside ComBoundary.
    return ComBoundary([&]() -> HRESULT {
        BSTR list = nullptr;
        // Starts null so that a failed call still leaves a value that can be converted and freed.
        host->GetExportFilterList(&list);
        const std::string filters = AnsiFilterList(list);
        SysFreeString(list);
        char path[kSavePathSize] = {};
        LONG filterIndex = -1;
        if (!browse(owner, filters.data(), "ugh", "Export Mesh Pose", path, &filterIndex))
            return S_FALSE;
        path[kSavePathSize - 1] = '\0';
        const std::wstring widePath = AnsiToWide(path);
        // An empty result from a non-empty path means the conversion failed, so it stops before
        // anything is duplicated.
        if (widePath.empty() && path[0])
            return E_INVALIDARG;

        ComPtr<ICharacter> copy;
        if (HRESULT hr = host->DuplicateCharacter(character.Get(), copy.put()); FAILED(hr) || !copy)
            return FAILED(hr) ? hr : E_FAIL;
        // Declared after copy and before the mesh and skeleton pointers, so those are released
        // first, then the copy is destroyed, and the last reference to it is dropped after that.
        CCopyGuard guard(host, copy.Get());

        ComPtr<IMesh> mesh;
        // A copy without a default mesh skips the posing and is still saved; IEditCharacter2 is
        // required only when there is a mesh to pose.
        if (SUCCEEDED(copy->GetDefaultMesh(mesh.put())) && mesh) {
            ComPtr<IEditCharacter2> poser;
            if (HRESULT hr = host->QueryInterface(IID_PPV_ARGS(poser.put())); FAILED(hr))
                return hr;
            if (HRESULT hr = poser->GetMeshPoseByFrame(frame, animation, mesh.Get()); FAILED(hr))
                return hr;
        }
        ComPtr<ISkeleton> skeleton;
        if (moveBones && SUCCEEDED(copy->GetSkeleton(skeleton.put())) && skeleton)
            if (HRESULT hr = MoveBonesToPose(skeleton.Get(), MatchingAnimation(copy.Get(), animation).Get(), frame);
                FAILED(hr))
                return hr;
        RemoveAnimations(copy.Get());
        return host->SaveCharacter(widePath.c_str(), filterIndex, copy.Get());
    });
}

} // namespace kinovane
