// The reference counting and interface lookup of every COM object of the
// program, declared once per class as CComObject<Primary, Entries...>. A class
// built on another COM class adds its own entries, again in one list, with
// CComInterfaces<Base, Entries...>.
//
// An entry is an interface the object implements (it becomes a base), or one
// of these, which add no base:
//   Alias<Asked, Through>  answers Asked with the object's Through pointer: a
//                          base interface of a listed one (IDispatch through a
//                          dual interface, IPersist through IPersistStreamInit);
//   Inherited<I>           answers I, an interface the object already has
//                          through an Implementation base;
//   Implementation<Class>  a base that brings method bodies (and maybe
//                          interfaces), answered only where listed;
//   Marker<Iid, Class>     answers a private IID of this program with the C++
//                          object itself (as Class*), so that code that knows
//                          the IID can recognise its own objects.
// Entries are tried in order; IUnknown and Primary come first.
//
// Primary is an interface, or Body<Class, Interface>: a class that brings the
// method bodies and already derives from Interface (and perhaps others), which
// is then the object's identity. Such a class can serve several COM classes
// without declaring any reference count or lookup of its own.
#pragma once

#include <unknwn.h>
#include <atomic>
#include <new>

namespace kinovane {

template <class Asked, class Through>
struct Alias {
};

template <class Interface>
using Inherited = Alias<Interface, Interface>;

template <class Class>
struct Implementation {
};

template <const IID& Iid, class Class>
struct Marker {
};

template <class Class, class Interface>
struct Body {
};

namespace com_detail {

// The base the primary parameter adds, and the interface that is the identity.
template <class Primary>
struct PrimaryBase {
    using Type = Primary;
    using Identity = Primary;
};
template <class Class, class Interface>
struct PrimaryBase<Body<Class, Interface>> {
    using Type = Class;
    using Identity = Interface;
};

// What an entry adds to the bases of the object: the interface, or nothing.
template <class Entry>
struct EntryBase {
    using Type = Entry;
};
template <class Asked, class Through>
struct EntryBase<Alias<Asked, Through>> {
    struct Type {};
};
template <const IID& Iid, class Class>
struct EntryBase<Marker<Iid, Class>> {
    struct Type {};
};
template <class Class>
struct EntryBase<Implementation<Class>> {
    using Type = Class;
};

template <class Entry>
struct EntryLookup {
    template <class Object>
    static void* Find(Object* object, REFIID iid) noexcept
    {
        return iid == __uuidof(Entry) ? static_cast<Entry*>(object) : nullptr;
    }
};
template <class Asked, class Through>
struct EntryLookup<Alias<Asked, Through>> {
    template <class Object>
    static void* Find(Object* object, REFIID iid) noexcept
    {
        return iid == __uuidof(Asked) ? static_cast<Through*>(object) : nullptr;
    }
};
template <class Class>
struct EntryLookup<Implementation<Class>> {
    template <class Object>
    static void* Find(Object*, REFIID) noexcept
    {
        return nullptr;
    }
};
template <const IID& Iid, class Class>
struct EntryLookup<Marker<Iid, Class>> {
    template <class Object>
    static void* Find(Object* object, REFIID iid) noexcept
    {
        return iid == Iid ? static_cast<Class*>(object) : nullptr;
    }
};

// The pointer the first matching entry answers, or null.
template <class... Entries, class Object>
void* FindEntry(Object* object, REFIID iid) noexcept
{
    void* found = nullptr;
    (void)((found = EntryLookup<Entries>::Find(object, iid)) || ...);
    return found;
}

} // namespace com_detail

template <typename Primary, typename... Others>
class CComObject : public com_detail::PrimaryBase<Primary>::Type, public com_detail::EntryBase<Others>::Type... {
    using IdentityInterface = typename com_detail::PrimaryBase<Primary>::Identity;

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

    IUnknown* Identity() noexcept { return static_cast<IdentityInterface*>(this); }

protected:
    virtual ~CComObject() = default;

    // The interface pointer for an IID, or null. Classes add to it through
    // CComInterfaces, not by overriding it.
    virtual void* FindInterface(REFIID iid) noexcept
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IdentityInterface))
            return static_cast<IdentityInterface*>(this);
        return com_detail::FindEntry<Others...>(this, iid);
    }

private:
    std::atomic<ULONG> references_{1};
};

// A COM class built on Base (a class of CComObject) that adds the entries of
// one list, declared as CComObject's are. The entries are tried before the
// base's; the reference count and identity stay the base's.
template <class Base, class... Entries>
class CComInterfaces : public Base, public com_detail::EntryBase<Entries>::Type... {
public:
    using Base::Base;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override { return Base::QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return Base::AddRef(); }
    STDMETHODIMP_(ULONG) Release() noexcept override { return Base::Release(); }

protected:
    void* FindInterface(REFIID iid) noexcept override
    {
        if (void* found = com_detail::FindEntry<Entries...>(this, iid))
            return found;
        return Base::FindInterface(iid);
    }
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
