// A data type of the schema as an object of the tree ("./Schema/DataTypes"):
// it converts, formats, parses and streams the values of the properties that
// use it. Which conversion it performs is fixed by the built-in class that
// made it (Text, Long, ObjectRef ...), and a schema data type that inherits
// such a class gets the same.
#pragma once

#include "com/TypeInfo.h"
#include "tree/UserObject.h"

#include <cstdint>
#include <vector>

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

    // What SaveValue writes, appended to `out` instead (left as it was on
    // failure): object streams gather their records in memory.
    HRESULT AppendValueRecord(const VARIANT& value, std::vector<uint8_t>& out) noexcept;

    // What LoadValue reads, from bytes in memory through a checked cursor.
    HRESULT ReadValueRecord(CByteCursor& cursor, VARIANT& value) noexcept;
    // Whether CoerceValue of a property with these PropFlags would only copy
    // the value: a value read from a stream is then stored as it was read.
    bool CoercesToItself(const VARIANT& value, DWORD propFlags) const noexcept;

    bool IsDataTypeObject() const noexcept override { return true; }
    // The class ID of the built-in data-type class whose conversion this object performs.
    DWORD Kind() const noexcept { return kind_; }

private:
    DWORD kind_;
};

} // namespace kinovane
