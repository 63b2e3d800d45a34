// The kinds of root that differ in their start-up: the user-interface root
// (commands, tools, menus, preferences, importers and exporters) and the
// dialog root (windows and dialogs). The generic root is CUserClassRoot.
#pragma once

#include "DialogValue.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

class CUserInterfaceRoot : public CUserClassRoot {
public:
    STDMETHODIMP Startup() noexcept override;
};

class CDialogRoot : public CComInterfaces<CUserClassRoot, IDialogValue> {
public:
    STDMETHODIMP Startup() noexcept override;
    STDMETHODIMP GetValue(DWORD* pValue) noexcept override;
    STDMETHODIMP StoreValue(DWORD value) noexcept override;

private:
    DWORD value_ = 0;
};

} // namespace kinovane
