// A COM object that can also live inside an outer object (COM aggregation).
//
// CComAggregatable<Object> wraps a class built on CComObject. Every interface
// of the object sends QueryInterface, AddRef and Release to the controlling
// unknown: the outer object when there is one, else the object's own inner
// unknown. The inner unknown keeps the object's reference count and answers
// IID_IUnknown with itself, so that an outer object can hold the inner one
// without counting itself.
#pragma once

#include "com/ComObject.h"

namespace kinovane {

template <class Object>
class CComAggregatable final : public Object {
public:
    // outer may be null: the object then is its own identity.
    explicit CComAggregatable(IUnknown* outer) noexcept : inner_(this), controlling_(outer ? outer : &inner_) {}

    // The non-delegating unknown; the caller's reference is the object's first.
    IUnknown* Inner() noexcept { return &inner_; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
    {
        return controlling_->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return controlling_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() noexcept override { return controlling_->Release(); }

private:
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(CComAggregatable* owner) noexcept : owner_(owner) {}

        STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
        {
            if (!out)
                return E_POINTER;
            if (iid == __uuidof(IUnknown)) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            // Interfaces found here count on the controlling unknown, as
            // aggregation requires.
            return owner_->Object::QueryInterface(iid, out);
        }
        STDMETHODIMP_(ULONG) AddRef() noexcept override { return owner_->Object::AddRef(); }
        STDMETHODIMP_(ULONG) Release() noexcept override { return owner_->Object::Release(); }

    private:
        CComAggregatable* owner_;
    };

    InnerUnknown inner_;
    IUnknown* controlling_;
};

// Creates an Object for a class factory, aggregated when outer is given. An
// outer object may only ask for the inner unknown: any other interface would
// count on the outer object while the new object itself had no reference
// left, and would die at once.
template <class Object>
HRESULT CreateAggregatable(IUnknown* outer, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer && iid != __uuidof(IUnknown))
        return CLASS_E_NOAGGREGATION;
    auto* made = new (std::nothrow) CComAggregatable<Object>(outer);
    if (!made)
        return E_OUTOFMEMORY;
    IUnknown* inner = made->Inner();
    const HRESULT result = inner->QueryInterface(iid, out);
    inner->Release(); // destroys the object when the query failed
    return result;
}

} // namespace kinovane
