// The IDispatch half of a dual interface of the library: names and calls are
// resolved by the interface's description in the library's type library, and
// calls reach the object through the interface's own table.
//
// Used between CComObject and the component class:
//   class CThing : public CDualDispatch<CComObject<IQdThing, ...>, IQdThing>
#pragma once

#include "Module.h"
#include "../../core/com/ComPtr.h"

namespace kinovane {

template <class Base, class Dual>
class CDualDispatch : public Base {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        return GetModuleTypeInfo(__uuidof(Dual), out);
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        ComPtr<ITypeInfo> info;
        if (HRESULT result = GetModuleTypeInfo(__uuidof(Dual), info.put()); FAILED(result))
            return result;
        return DispGetIDsOfNames(info.Get(), names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* badArgument) noexcept override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        ComPtr<ITypeInfo> info;
        if (HRESULT loaded = GetModuleTypeInfo(__uuidof(Dual), info.put()); FAILED(loaded))
            return loaded;
        return DispInvoke(static_cast<Dual*>(this), info.Get(), id, flags, params, result, exception, badArgument);
    }

protected:
    void* FindInterface(REFIID iid) noexcept override
    {
        if (iid == __uuidof(IDispatch))
            return static_cast<Dual*>(this);
        return Base::FindInterface(iid);
    }
};

} // namespace kinovane
