// Operations of the object base whose machinery (merging, object streams and
// copies) is not built yet: they answer E_NOTIMPL and clear what they would
// hand out.
#include "UserObject.h"

namespace kinovane {

STDMETHODIMP CUserObject::MergeChildren(IUserObject*, IMappingTable** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CopyAttributesFromStream(IStream*, DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CopyAttributes(IUserObject*, DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CreateChildFromStream(LPCWSTR, IStream*, IUserObject*, IUserObject** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CopyChild(LPCWSTR, IUserObject*, IUserObject*, DWORD, IUserObject** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CopyToStream(IStream*, DWORD) noexcept
{
    return E_NOTIMPL;
}

} // namespace kinovane
