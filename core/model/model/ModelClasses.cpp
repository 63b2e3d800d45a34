/*
 * Turns a general class root into the root of a character. Startup first lets the base class set
 * up its schema, then InsertModelClasses walks a fixed table and adds a class per row, with a base
 * class where the row names one. Only then can the root itself become a "Character", since that
 * class comes from the table. NewEditScope ties an edit transaction to this root.
 */
#include "model/ModelClasses.h"

#include "anim/AnimEvent.h"
#include "anim/AnimKeyList.h"
#include "anim/Animation.h"
#include "anim/AnimationLink.h"
#include "anim/KeyFrameList.h"
#include "classes/BuiltinClassIDs.h"
#include "classes/BuiltinClasses.h"
#include "edit/ModelEditScope.h"
#include "mesh/MeshObject.h"
#include "meshkeys/MeshKeyList.h"
#include "model/Model.h"
#include "model/ModelClassIDs.h"
#include "model/ModelGroups.h"
#include "skeleton/Attachment.h"
#include "skeleton/Bone.h"
#include "skeleton/Joint.h"
#include "skeleton/MatrixObject.h"
#include "skeleton/Skeleton.h"
#include "texture/Material.h"
#include "texture/Texture.h"
#include "texture/TextureLayer.h"
#include "tree/Locks.h"

namespace kinovane {

namespace {

// Gives the table a plain function pointer for each native class. When memory runs out it returns
// null and throws nothing, so whoever calls it must test the result.
template <typename Object>
CUserObject* New()
{
    return new (std::nothrow) Object();
}

constexpr DWORD kFolderFlags = 558;

// Pairs the data that InsertBuiltinClass takes with the base class, which is added in a separate
// step once the class exists.
struct ModelClassRow {
    BuiltinClassRow row;
    DWORD base; // a class ID, or kNoBase
};
constexpr DWORD kNoBase = 0xFFFFFFFF;

// The rows are inserted from top to bottom, and a base is looked up when its derived class is
// inserted, so a base has to stand above the classes that name it: TextureLayer comes before the
// four maps. Folder is not in this table and must already exist from the base start-up. Rows with
// a null factory, such as Character and the folders, have no native type of their own here.
const ModelClassRow kModelClasses[] = {
    {{kClassCharacter, L"Character", 160, 0, nullptr, nullptr}, kNoBase},
    {{kClassAnimation, L"Animation", 14, 1, &New<CAnimation>, nullptr}, kNoBase},
    {{kClassSkeleton, L"Skeleton", 672, 2, &New<CSkeleton>, nullptr}, kNoBase},
    {{kClassBone, L"Bone", 686, 3, &New<CBone>, nullptr}, kNoBase},
    {{kClassJoint, L"Joint", 672, 84, &New<CJoint>, nullptr}, kNoBase},
    {{kClassMatrix4x4, L"Matrix4x4", 33, -1, &New<CMatrix4x4>, nullptr}, kNoBase},
    {{kClassEvent, L"Event", 14, 7, &New<CEvent>, nullptr}, kNoBase},
    {{kClassMesh, L"Mesh", 174, 25, &New<CMeshObject>, nullptr}, kNoBase},
    {{kClassModel, L"Model", 46, 6, &New<CModel>, nullptr}, kNoBase},
    {{kClassGroup, L"Group", 14, 8, &New<CGroup>, nullptr}, kNoBase},
    {{kClassSmoothingGroup, L"SmoothingGroup", 14, 19, &New<CSmoothingGroup>, nullptr}, kNoBase},
    {{kClassSelectionGroup, L"SelectionGroup", 8, 85, &New<CSelectionGroup>, nullptr}, kNoBase},
    {{kClassTexture, L"Texture", 14, 27, &New<CTexture>, nullptr}, kNoBase},
    {{kClassMaterial, L"Material", 14, 9, &New<CMaterial>, nullptr}, kNoBase},
    {{kClassTextureLayer, L"TextureLayer", 6, 29, &NewTextureLayer<0>, nullptr}, kNoBase},
    {{kClassColorMap, L"ColorMap", 6, 29, &NewTextureLayer<0>, nullptr}, kClassTextureLayer},
    {{kClassDetailMap, L"DetailMap", 6, 33, &NewTextureLayer<1>, nullptr}, kClassTextureLayer},
    {{kClassAlphaMap, L"AlphaMap", 6, 30, &NewTextureLayer<2>, nullptr}, kClassTextureLayer},
    {{kClassBumpMap, L"BumpMap", 6, 31, &NewTextureLayer<3>, nullptr}, kClassTextureLayer},
    {{kClassAttachment, L"Attachment", 142, 26, &New<CAttachment>, nullptr}, kNoBase},
    {{kClassAnimKeyList, L"AnimKeyList", 289, 4, &New<CAnimKeyList>, nullptr}, kNoBase},
    {{kClassRotateKeyList, L"RotateKeyList", 33, 4, &New<CRotateKeyList>, nullptr}, kNoBase},
    {{kClassScaleKeyList, L"ScaleKeyList", 33, 4, &New<CScaleKeyList>, nullptr}, kNoBase},
    {{kClassTranslateKeyList, L"TranslateKeyList", 33, 4, &New<CTranslateKeyList>, nullptr}, kNoBase},
    {{kClassMeshKeyList, L"MeshKeyList", 33, 4, &New<CMeshKeyList>, nullptr}, kNoBase},
    {{kClassAnimationLink, L"AnimationLink", 46, 86, &New<CAnimationLink>, nullptr}, kNoBase},
    {{kClassTextureFolder, L"TextureFolder", kFolderFlags, 28, nullptr, nullptr}, kClassFolder},
    {{kClassMeshFolder, L"MeshFolder", kFolderFlags, 21, nullptr, nullptr}, kClassFolder},
    {{kClassGroupFolder, L"GroupFolder", kFolderFlags, 22, nullptr, nullptr}, kClassFolder},
    {{kClassSmoothingGroupFolder, L"SmoothingGroupFolder", kFolderFlags, 79, nullptr, nullptr}, kClassFolder},
    {{kClassMaterialFolder, L"MaterialFolder", kFolderFlags, 23, nullptr, nullptr}, kClassFolder},
    {{kClassAnimationFolder, L"AnimationFolder", kFolderFlags, 20, nullptr, nullptr}, kClassFolder},
};

} // namespace

// A failure in either of the first two steps ends the start-up with that error.
STDMETHODIMP CModelRoot::Startup() noexcept
{
    if (HRESULT hr = CUserClassRoot::Startup(); FAILED(hr))
        return hr;
    if (HRESULT hr = InsertModelClasses(); FAILED(hr))
        return hr;
    CTreeLockGuard lock;
    // If the Character row could not be inserted, the root keeps the class it had and the start-up
    // still succeeds. Code that tests for kClassCharacter, such as ModelOfRoot, then finds no
    // model under this root.
    if (CUserObject* character = LookupID(kClassCharacter))
        SetRootAndClass(this, character);
    return S_OK;
}

STDMETHODIMP CModelRoot::NewEditScope(IEditCharacter* host, IEditScope** scope) noexcept
{
    return CEditScope::Create(host, static_cast<IUserObject*>(this), scope);
}

HRESULT CModelRoot::InsertModelClasses() noexcept
{
    // One lock spans the whole table, so other threads that take it never see only part of the
    // classes.
    CTreeLockGuard lock;
    CUserObject* classes = ClassFolder();
    if (!classes)
        return E_FAIL;
    // A row that fails is left out along with its base, and the loop goes on; the method returns
    // E_FAIL only when there is no class folder at all.
    for (const ModelClassRow& entry : kModelClasses) {
        if (FAILED(InsertBuiltinClass(entry.row, classes, true)))
            continue;
        if (entry.base == kNoBase)
            continue;
        // The new class is fetched by its ID because the insertion call gives back only a result
        // code.
        if (CUserClass* cls = AsClass(LookupID(entry.row.id)))
            cls->AddBase(LookupID(entry.base));
    }
    return S_OK;
}

} // namespace kinovane
