#include "ClassFactory.h"
#include "Module.h"

namespace kinovane {

STDMETHODIMP CClassFactory::QueryInterface(REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IClassFactory)) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

// Only the step from the library's own reference to the first outside one,
// and back, changes the module's lock count: one lock however many holders.
STDMETHODIMP_(ULONG) CClassFactory::AddRef() noexcept
{
    const ULONG count = ++references_;
    if (count == 2)
        LockModule();
    return count;
}

STDMETHODIMP_(ULONG) CClassFactory::Release() noexcept
{
    const ULONG count = --references_;
    if (count == 1)
        UnlockModule();
    return count;
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept
{
    return create_(outer, iid, out);
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock) noexcept
{
    if (lock)
        LockModule();
    else
        UnlockModule();
    return S_OK;
}

} // namespace kinovane
