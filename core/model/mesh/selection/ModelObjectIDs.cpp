/*
 * Turns the object pointers that callers pass into the IDs stored in mesh records. The result
 * starts as the "none" value, which a null object keeps; other objects are checked against the
 * mesh before their ID is read.
 */
#include "mesh/selection/ModelObjectIDs.h"

#include "com/ComPtr.h"
#include "mesh/MeshRecords.h"
#include "model/ObjectArguments.h"

namespace kinovane {

namespace {

// Serves both group kinds through their get_ID. A failed check passes its own code on, while a
// failed read becomes E_INVALIDARG.
template <typename Group>
HRESULT GroupObjectIDOf(IUnknown* mesh, Group* group, ULONG& id) noexcept
{
    id = kNoModelID;
    if (!group)
        return S_OK;
    ComPtr<Group> checked;
    if (HRESULT hr = CheckObjectArgument(mesh, group, checked); FAILED(hr))
        return hr;
    return SUCCEEDED(checked->get_ID(&id)) ? S_OK : E_INVALIDARG;
}

} // namespace

HRESULT GroupIDOf(IUnknown* mesh, IGroup* group, ULONG& id) noexcept
{
    return GroupObjectIDOf(mesh, group, id);
}

HRESULT SmoothingGroupIDOf(IUnknown* mesh, ISmoothingGroup* group, ULONG& id) noexcept
{
    return GroupObjectIDOf(mesh, group, id);
}

HRESULT MaterialIDOf(IUnknown* mesh, IMaterial* material, ULONG& id) noexcept
{
    id = kNoModelID;
    if (!material)
        return S_OK;
    ComPtr<IMaterial> checked;
    ComPtr<IUserObject> object;
    // Read into a local, so a failure leaves id at kNoModelID.
    DWORD value = 0;
    if (FAILED(CheckObjectArgument(mesh, material, checked)) ||
        FAILED(checked->QueryInterface(IID_PPV_ARGS(object.put()))) || FAILED(object->GetID(&value)))
        return E_INVALIDARG;
    id = value;
    return S_OK;
}

HRESULT BoneIDOf(IUnknown* mesh, IUnknown* bone, BYTE& id) noexcept
{
    id = 0;
    if (!bone)
        return S_OK;
    ComPtr<IBone> checked;
    if (FAILED(bone->QueryInterface(IID_PPV_ARGS(checked.put()))) || !checked || !SameCharacter(mesh, checked.Get()))
        return E_INVALIDARG;
    ComPtr<IUserObject> object;
    // Checked as a LONG before narrowing: 256 would otherwise become 0, meaning no bone, and 261
    // would become bone 5.
    LONG value = 0;
    if (FAILED(checked->QueryInterface(IID_PPV_ARGS(object.put()))) ||
        FAILED(object->GetValueLongByName(L"ID", &value)) || value < 1 || value > 255)
        return E_INVALIDARG;
    id = BYTE(value);
    return S_OK;
}

} // namespace kinovane
