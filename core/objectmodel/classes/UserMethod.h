// A schema method: its "Parameter" and "ReturnValue" members convert the
// arguments and results of a call, listeners of the call implement or
// override it, and the target's built-in body runs unless they prevent it.
#pragma once

#include "com/TypeInfo.h"
#include "tree/UserObject.h"

namespace kinovane {

class CUserMethod : public CComInterfaces<CUserObject, IUserMethod, Alias<IDispatch, IUserMethod>> {
public:
    KINOVANE_IMPLEMENT_DISPATCH(IUserMethod)

    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyName(pVal); }
    STDMETHODIMP GetParameterCount(LONG* pCount) noexcept override;
    STDMETHODIMP GetReturnValueCount(LONG* pCount) noexcept override;
    STDMETHODIMP Invoke(IUserObject* pobj, IUserClass* pclass, VARIANT* pparams, LONG numParams, VARIANT* pretVals,
                        LONG numRetVals) noexcept override;
    using IUserMethod::Invoke;
};

} // namespace kinovane
