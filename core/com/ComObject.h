// The reference counting and interface lookup of every COM object of the
// program, declared once per class as CComObject<Primary, Others...>.
#pragma once

#include <unknwn.h>
#include <atomic>
#include <new>

namespace kinovane {

template <typename Primary, typename... Others>
class CComObject : public Primary, public Others... {
public:
    CComObject() = default;
    CComObject(const CComObject&) = delete;
    CComObject& operator=(const CComObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = FindInterface(iid);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Interlocked: the worker thread of long tasks uses the same objects.
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() noexcept override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    IUnknown* Identity() noexcept { return static_cast<Primary*>(this); }

protected:
    virtual ~CComObject() = default;

    // The interface pointer for an IID, or null. Derived classes that add
    // interfaces extend it and fall back on their base.
    virtual void* FindInterface(REFIID iid) noexcept
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Primary))
            return static_cast<Primary*>(this);
        void* found = nullptr;
        ((found || iid != __uuidof(Others) ? void() : void(found = static_cast<Others*>(this))), ...);
        return found;
    }

private:
    std::atomic<ULONG> references_{1};
};

// Runs a body at a vtable boundary: exceptions never cross it.
template <typename Body>
HRESULT ComBoundary(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace kinovane
