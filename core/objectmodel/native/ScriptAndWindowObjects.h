// Two small native objects of the user-interface and dialog roots: the
// UIScript, whose "Activate" event (an accelerator's) runs its method "run",
// and the window objects (Window, ChildWindow, Dialog), which keep the window
// they stand for: stored once, read at any time, as the dialog root does.
#pragma once

#include "HostWindow.h"
#include "classes/PlainObject.h"

namespace kinovane {

class CUIScriptObject : public CPlainObject {
public:
    HRESULT OnCustomEventDefault(CUserObject* eventObject, const wchar_t* name, VARIANT* params,
                                 LONG count) noexcept override;
};

class CWindowObject : public CComInterfaces<CPlainObject, IHostWindow> {
public:
    STDMETHODIMP GetWindow(HWND* phwnd) noexcept override;
    STDMETHODIMP SetWindow(HWND hwnd) noexcept override;

private:
    HWND window_ = nullptr;
};

CUserObject* NewUIScriptObject();
CUserObject* NewWindowObject();

} // namespace kinovane
