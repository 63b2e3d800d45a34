/*
 * Implements three kinds of groups that faces refer to, by ID or by mask bit. The groups hold no
 * list of their faces: FaceCount and VertexCount are worked out on each read by walking the
 * default mesh. When a group or smoothing group is destroyed, its ID is wiped from the faces of
 * every mesh in the model. A change of a smoothing threshold can also make the meshes rebuild
 * their vertex normals.
 */
#include "model/ModelGroups.h"

#include "classes/UserClassRoot.h"
#include "com/ComPtr.h"
#include "mesh/MeshRecords.h"
#include "model/ModelClassIDs.h"
#include "model/ModelFaces.h"
#include "tree/Locks.h"

#include <cmath>
#include <cwchar>

namespace kinovane {

namespace {

// Face flags of the mesh undo units that clear a removed object's ID.
constexpr USHORT kFaceGroupIDs = 1;
// Two bits, 72 together, because this clean-up rebuilds the normals as well as wiping the IDs.
constexpr USHORT kFaceNormalsAndSmoothIDs = 8 | 64;

// Overwrites the variant without clearing it, so `out` must not hold anything that needs freeing.
HRESULT Count(VARIANT* out, LONG value) noexcept
{
    V_VT(out) = VT_I4;
    V_I4(out) = value;
    return S_OK;
}

bool Is(const wchar_t* name, const wchar_t* known) noexcept
{
    return name && _wcsicmp(name, known) == 0;
}

} // namespace

// ---- CGroup ----

HRESULT CGroup::ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (Is(name, L"FaceCount")) {
        const ULONG id = ID();
        return Count(out, CountDefaultMeshFaces(this, [id](const tagVornTriangle& f) { return f.groupID == id; }));
    }
    return CModelObject::ComputedAttribute(name, property, out);
}

// The faces are cleared before the base class runs, as the walk still needs this object's parents.
// The ID is copied into the callback.
HRESULT CGroup::OnDestroying(CUserObject* parent, DWORD flags) noexcept
{
    const ULONG id = ID();
    ClearFromModelFaces(this, kFaceGroupIDs, L"Clear Group ID",
                        [id](tagVornTriangle& face) {
                            if (face.groupID == id)
                                face.groupID = kNoModelID;
                        },
                        {});
    CModelObject::OnDestroying(parent, flags);
    return S_OK;
}

// ---- CSmoothingGroup ----

STDMETHODIMP CSmoothingGroup::get_Threshold(float* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = threshold_;
    return S_OK;
}

// Stores the value unclamped and fires no event; it sets the initial state before the new group is
// announced.
void CSmoothingGroup::InitThreshold(float threshold) noexcept
{
    CLockGuard lock(PropertyLock());
    threshold_ = threshold;
}

STDMETHODIMP CSmoothingGroup::put_Threshold(float newVal) noexcept
{
    float old;
    {
        CLockGuard lock(PropertyLock());
        // Limits the value to 0 to 180: -5 becomes 0 and 200 becomes 180. A NaN fails both
        // comparisons and ends up as 180 too.
        const float clamped = newVal < 0 ? 0.0f : (newVal <= 180 ? newVal : 180.0f);
        // An unchanged value returns early, without an event or new normals. With 180 stored,
        // setting 200 also stops here.
        if (clamped == threshold_)
            return S_OK;
        old = threshold_;
        threshold_ = clamped;
        newVal = clamped;
    }
    // Runs after the property lock is released, with the new threshold already stored for any code
    // that reads it back. If a step on the way to the meshes fails, only the normals are skipped;
    // the event below is still fired.
    if (root_ && root_->GetCacheTextures()) {
        ComPtr<IUserObject> modelObject;
        ComPtr<IModel> model;
        ComPtr<IUserObject> folder;
        ComPtr<IEnumUserObjects> meshes;
        LONG count = 0;
        if (SUCCEEDED(GetParentByClassID(kClassModel, modelObject.put())) && modelObject &&
            SUCCEEDED(modelObject.As(&model)) && SUCCEEDED(model->GetMeshes(folder.put())) && folder &&
            SUCCEEDED(folder->GetChildrenByDerivedClassID(kClassMesh, meshes.put(), &count, 0)))
            for (;;) {
                ComPtr<IUserObject> child;
                ULONG fetched = 0;
                if (meshes->Next(1, child.put(), &fetched) != S_OK || fetched == 0)
                    break;
                ComPtr<IMesh> mesh;
                if (SUCCEEDED(child.As(&mesh)))
                    mesh->CreateVertexNormals(model.Get());
            }
    }
    if (root_) {
        VARIANT newValue, oldValue;
        V_VT(&newValue) = V_VT(&oldValue) = VT_R4;
        // newVal was replaced by the clamped value, so listeners hear what was stored and not what
        // was passed in.
        V_R4(&newValue) = newVal;
        V_R4(&oldValue) = old;
        FirePropertyChangeByName(L"Threshold", &newValue, &oldValue, TRUE);
    }
    return S_OK;
}

HRESULT CSmoothingGroup::ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (Is(name, L"FaceCount")) {
        const ULONG id = ID();
        return Count(out, CountDefaultMeshFaces(this, [id](const tagVornTriangle& f) { return f.smoothID == id; }));
    }
    return CModelObject::ComputedAttribute(name, property, out);
}

// Unlike a plain group, this one also has each mesh recompute its vertex normals once its faces
// have lost the ID.
HRESULT CSmoothingGroup::OnDestroying(CUserObject* parent, DWORD flags) noexcept
{
    const ULONG id = ID();
    ClearFromModelFaces(
        this, kFaceNormalsAndSmoothIDs, L"Clear Smoothing Group ID",
        [id](tagVornTriangle& face) {
            if (face.smoothID == id)
                face.smoothID = kNoModelID;
        },
        [](IMesh* mesh, IModel* model) { mesh->CreateVertexNormals(model); });
    CModelObject::OnDestroying(parent, flags);
    return S_OK;
}

// ---- CSelectionGroup ----

STDMETHODIMP CSelectionGroup::get_Desc(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // A description that was never set, or was set to null, comes back as a null BSTR with S_OK;
    // an empty one comes back as an empty string. hasDesc_ keeps the two apart.
    CLockGuard lock(PropertyLock());
    *pVal = hasDesc_ ? SysAllocStringLen(desc_.data(), UINT(desc_.size())) : nullptr;
    return (hasDesc_ && !*pVal) ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CSelectionGroup::put_Desc(BSTR newVal) noexcept
{
    // The string assignment can throw for lack of memory, which must not leave a noexcept method.
    return ComBoundary([&] {
        CLockGuard lock(PropertyLock());
        hasDesc_ = newVal != nullptr;
        desc_.assign(newVal ? newVal : L"");
        return S_OK;
    });
}

STDMETHODIMP CSelectionGroup::get_index(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = index_;
    return S_OK;
}

STDMETHODIMP CSelectionGroup::put_index(LONG newVal) noexcept
{
    // Takes any value; MaskBit brings it into range when it is used.
    index_ = newVal;
    return S_OK;
}

// Only the low five bits of the index count, and the mask has 16 bits: index 3 gives 8, 35 wraps
// to 3 and gives 8 as well, while 20 and -1 (which becomes 31) give 0.
USHORT CSelectionGroup::MaskBit() const noexcept
{
    const LONG index = index_ & 31;
    return index < 16 ? USHORT(1u << index) : 0;
}

HRESULT CSelectionGroup::ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    // A mask of 0 can match nothing, so both counts are then 0 without a walk over the mesh.
    const USHORT bit = MaskBit();
    if (Is(name, L"FaceCount"))
        return Count(
            out, bit ? CountDefaultMeshFaces(this, [bit](const tagVornTriangle& f) { return f.selGroup & bit; }) : 0);
    if (Is(name, L"VertexCount"))
        return Count(
            out, bit ? CountDefaultMeshVertices(this, [bit](const tagVornVertex& v) { return v.selGroup & bit; }) : 0);
    return CModelObject::ComputedAttribute(name, property, out);
}

} // namespace kinovane
