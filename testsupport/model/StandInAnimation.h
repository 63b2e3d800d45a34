// A stand-in animation for mesh key lists.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"

#include <cwchar>

namespace kinovane::testing {

// An animation as mesh key lists see it: an identity to compare and a frame
// count read by name through automation. The lists call nothing else on it.
class CStandInAnimation final : public CComObject<IDispatch> {
public:
    explicit CStandInAnimation(LONG frames) : frames_(frames) {}
    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) noexcept override
    {
        if (_wcsicmp(names[0], L"NumFrames") != 0)
            return DISP_E_UNKNOWNNAME;
        ids[0] = 1;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) noexcept override
    {
        if (id != 1 || !result)
            return DISP_E_MEMBERNOTFOUND;
        V_VT(result) = VT_I4;
        V_I4(result) = frames_;
        return S_OK;
    }
    IAnimation* AsAnimation() { return reinterpret_cast<IAnimation*>(static_cast<IDispatch*>(this)); }

protected:
    void* FindInterface(REFIID iid) noexcept override
    {
        if (iid == __uuidof(IAnimation))
            return static_cast<IDispatch*>(this);
        return CComObject<IDispatch>::FindInterface(iid);
    }

private:
    LONG frames_;
};

} // namespace kinovane::testing
