// A named method placeholder (QdMethod): the loader makes none; the class
// exists to be created by its CLSID.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "OleValues.h"
#include "PointContainer.h"
#include "Properties_h.h"

namespace kinovane::properties {

class CMethod
    : public CDualDispatch<CComObject<IQdMethod, Implementation<CPointContainer>, Inherited<IConnectionPointContainer>>,
                           IQdMethod> {
public:
    STDMETHODIMP get_Name(BSTR* name) noexcept override { return CopyBstrOut(name_.Get(), name); }
    STDMETHODIMP put_Name(BSTR name) noexcept override { return AssignBstr(name_, name); }

private:
    CModuleLock moduleLock_;
    CBstr name_;
};

} // namespace kinovane::properties
