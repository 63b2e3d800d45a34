#include "mesh/selection/ModelObjectIDs.h"

#include "com/ComPtr.h"
#include "mesh/MeshRecords.h"

namespace kinovane {

HRESULT GroupIDOf(IGroup* group, ULONG& id) noexcept
{
    id = kNoModelID;
    if (!group)
        return S_OK;
    return SUCCEEDED(group->get_ID(&id)) ? S_OK : E_INVALIDARG;
}

HRESULT SmoothingGroupIDOf(ISmoothingGroup* group, ULONG& id) noexcept
{
    id = kNoModelID;
    if (!group)
        return S_OK;
    return SUCCEEDED(group->get_ID(&id)) ? S_OK : E_INVALIDARG;
}

HRESULT MaterialIDOf(IMaterial* material, ULONG& id) noexcept
{
    id = kNoModelID;
    if (!material)
        return S_OK;
    ComPtr<IUserObject> object;
    DWORD value = 0;
    if (FAILED(material->QueryInterface(IID_PPV_ARGS(object.put()))) || FAILED(object->GetID(&value)))
        return E_INVALIDARG;
    id = value;
    return S_OK;
}

HRESULT BoneIDOf(IUnknown* bone, BYTE& id) noexcept
{
    id = 0;
    if (!bone)
        return S_OK;
    ComPtr<IUserObject> object;
    LONG value = 0;
    if (FAILED(bone->QueryInterface(IID_PPV_ARGS(object.put()))) || FAILED(object->GetValueLongByName(L"ID", &value)) ||
        value < 1 || value > 255)
        return E_INVALIDARG;
    id = BYTE(value);
    return S_OK;
}

} // namespace kinovane
