// The object made for a class whose hierarchy has no native implementation:
// the object base with a one-property automation interface for its name.
#pragma once

#include "com/TypeInfo.h"
#include "tree/UserObject.h"

#include <typeinfo>

namespace kinovane {

class CPlainObject
    : public CComInterfaces<CUserObject, Implementation<IUserObjectName>, Alias<IDispatch, IUserObjectName>> {
public:
    KINOVANE_IMPLEMENT_DISPATCH(IUserObjectName)
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyName(pVal); }

protected:
    // The name is reached by name through IDispatch only: no caller needs
    // the interface's own IID, and the object does not claim it.
};

// Whether the object is exactly a plain object (not a class derived from it):
// its values live only in its value list, as the object base keeps them.
inline bool IsPlainObject(const CUserObject& object) noexcept
{
    return typeid(object) == typeid(CPlainObject);
}

// A new plain object with one reference, or null when memory runs out.
inline CUserObject* NewPlainObject() noexcept
{
    return new (std::nothrow) CPlainObject();
}

} // namespace kinovane
