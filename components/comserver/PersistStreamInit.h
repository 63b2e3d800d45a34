// IPersistStreamInit of an object that saves its own layout into a stream:
// the class's CLSID, its modified flag, and Load and Save of the layout.
//
// Derived provides ClassId(), IsModified(), ClearModified(), LoadState(stream)
// and SaveState(stream, clearDirty). It lists the mix-in as
//   Implementation<CPersistStreamInit<Derived>>, Inherited<IPersistStreamInit>,
//   Alias<IPersistStream, IPersistStreamInit>, Alias<IPersist, IPersistStreamInit>
// (IPersistStream's slots are the first of IPersistStreamInit's).
#pragma once

#include "com/ComObject.h"

#include <objidl.h>
#include <ocidl.h>

namespace kinovane {

template <class Derived>
class CPersistStreamInit : public IPersistStreamInit {
public:
    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = Derived::ClassId();
        return S_OK;
    }
    STDMETHODIMP IsDirty() noexcept override { return Self()->IsModified() ? S_OK : S_FALSE; }
    STDMETHODIMP Load(IStream* stream) noexcept override
    {
        if (!stream)
            return E_POINTER;
        return ComBoundary([&] { return Self()->LoadState(stream); });
    }
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override
    {
        if (!stream)
            return E_POINTER;
        return ComBoundary([&] {
            const HRESULT hr = Self()->SaveState(stream, clearDirty);
            if (SUCCEEDED(hr) && clearDirty)
                Self()->ClearModified();
            return hr;
        });
    }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() noexcept override { return S_OK; }

private:
    Derived* Self() noexcept { return static_cast<Derived*>(this); }
};

} // namespace kinovane
