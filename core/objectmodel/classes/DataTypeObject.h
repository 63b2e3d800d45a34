// A data type of the schema as an object of the tree ("./Schema/DataTypes"):
// it converts, formats, parses and streams the values of the properties that
// use it. Which conversion it performs is fixed by the built-in class that
// made it (Text, Long, ObjectRef ...), and a schema data type that inherits
// such a class gets the same.
#pragma once

#include "com/TypeInfo.h"
#include "tree/UserObject.h"

namespace kinovane {

class CDataTypeObject : public CComInterfaces<CUserObject, IUserDataType, Alias<IDispatch, IUserDataType>> {
public:
    explicit CDataTypeObject(DWORD kind) noexcept : kind_(kind) {}
    KINOVANE_IMPLEMENT_DISPATCH(IUserDataType)

    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyName(pVal); }
    STDMETHODIMP CoerceValue(IUserObject* pobj, IUserProperty* pprop, VARIANT* psrc, VARIANT* pdest) noexcept override;
    STDMETHODIMP StringToValue(IUserObject* pobj, IUserProperty* pprop, BSTR text, VARIANT* pVal) noexcept override;
    STDMETHODIMP ValueToString(IUserObject* pobj, IUserProperty* pprop, VARIANT* pVal, BSTR* pbstr) noexcept override;
    STDMETHODIMP LoadValue(IStream* pstm, VARIANT* pVal) noexcept override;
    STDMETHODIMP SaveValue(IStream* pstm, VARIANT* pVal) noexcept override;

    bool IsDataTypeObject() const noexcept override { return true; }
    // The class ID of the built-in data-type class whose conversion this object performs.
    DWORD Kind() const noexcept { return kind_; }

private:
    DWORD kind_;
};

} // namespace kinovane
