// A tear-off part: one interface of a COM object answered from a vtable of
// its own (an interface whose method names clash with the object's, or a
// sink the object hands out), with no count or identity of its own. The part
// answers its interface with itself and every other question through the
// object, whose reference count it shares. The object answers the interface
// with the part in its FindInterface, or hands the part out where it is
// wanted. Owner need only be complete where the part's methods are used.
#pragma once

#include <unknwn.h>

namespace kinovane {

template <class Interface, class Owner>
class CComPart : public Interface {
public:
    explicit CComPart(Owner& owner) noexcept : owner_(owner) {}
    CComPart(const CComPart&) = delete;
    CComPart& operator=(const CComPart&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        if (iid != __uuidof(Interface))
            return owner_.QueryInterface(iid, out);
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return owner_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() noexcept override { return owner_.Release(); }

protected:
    ~CComPart() = default;

    Owner& owner_;
};

} // namespace kinovane
