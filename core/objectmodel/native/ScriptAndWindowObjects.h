// Two small native objects of the user-interface and dialog roots: the
// UIScript, whose "Activate" event (an accelerator's) runs its method "run",
// and the window objects (Window, ChildWindow, Dialog), which keep one value
// for the host that can be set once.
#pragma once

#include "DialogValue.h"
#include "classes/PlainObject.h"

namespace kinovane {

class CUIScriptObject : public CPlainObject {
public:
    HRESULT OnCustomEventDefault(CUserObject* eventObject, const wchar_t* name, VARIANT* params,
                                 LONG count) noexcept override;
};

class CWindowObject : public CComInterfaces<CPlainObject, IDialogValue> {
public:
    STDMETHODIMP GetValue(DWORD* pValue) noexcept override;
    STDMETHODIMP StoreValue(DWORD value) noexcept override;

private:
    DWORD value_ = 0;
};

CUserObject* NewUIScriptObject();
CUserObject* NewWindowObject();

} // namespace kinovane
