// The built-in listener that supplies the emulated "Accelerator" of every
// Binding object of the user interface: the text of its key and modifiers
// ("Ctrl+N"), or "(none)" for an object without a key.
#pragma once

#include "Com_Impl.h"

class Binding_Accelerator_impl : public CListenerImpl {
public:
    eEventSourceType GetSource() override { return esUserInterface; }
    DWORD GetEvents() override { return eventGetValue; }
    DWORD GetFilter() override { return lfSource; }
    eListenerType GetType() override { return ltClass; }
    LPCWSTR GetSourcePath() override { return L"class:Binding"; }
    LPCWSTR GetFilterPath() override { return L"class:Binding/Accelerator"; }
    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override;
};
