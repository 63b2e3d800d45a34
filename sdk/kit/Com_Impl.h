// The plug-in kit's COM object bases: a reference-counted base that answers
// QueryInterface from a static interface map, the template that makes a class
// a creatable, self-deleting object, an interface smart pointer, and the
// listener base that registers itself with the host for events.
//
// The names stay in the global namespace and keep this exact form because
// plug-ins, including event-handler projects the editor generates, are
// written against them.
//
// Objects of the kit live on the host's user-interface thread only, so the
// reference count is a plain integer.
#pragma once

#include <unknwn.h>

#include "Kinovane_h.h"
#include "com/ComPtr.h"

// One row of a class's interface map: the interface's IID and where the
// interface part sits inside the object. A row with a null IID ends the map.
struct INTERFACE_MAP_ENTRY {
    const IID* piid;
    DWORD offset;
};

namespace kinovane::kit {
// Offset of the Interface part inside a Class object.
template <class Interface, class Class>
DWORD InterfaceOffset() noexcept
{
    // Any aligned non-null address shows the offset; no object is touched.
    constexpr DWORD_PTR kProbe = 0x1000;
    return DWORD(DWORD_PTR(static_cast<Interface*>(reinterpret_cast<Class*>(kProbe))) - kProbe);
}
} // namespace kinovane::kit

// Declares GetInterfaceMap for a class; one INTERFACE_ENTRY line per
// interface, the first being the object's identity, then END_INTERFACE_MAP.
#define INTERFACE_MAP(ClassName)                                                                                       \
public:                                                                                                                \
    const INTERFACE_MAP_ENTRY* GetInterfaceMap() noexcept override                                                     \
    {                                                                                                                  \
        using InterfaceMapClass = ClassName;                                                                           \
        static const INTERFACE_MAP_ENTRY entries[] = {
#define INTERFACE_ENTRY(Interface)                                                                                     \
    {&__uuidof(Interface), ::kinovane::kit::InterfaceOffset<Interface, InterfaceMapClass>()},
#define END_INTERFACE_MAP()                                                                                            \
    {                                                                                                                  \
        nullptr, 0                                                                                                     \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return entries;                                                                                                    \
    }

// The reference count and the map-driven interface lookup. The three IUnknown
// operations are left to CComImpl, which also supplies them to every
// interface part the derived class inherits.
class CComBaseImpl {
public:
    CComBaseImpl() = default;
    CComBaseImpl(const CComBaseImpl&) = delete;
    CComBaseImpl& operator=(const CComBaseImpl&) = delete;

    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

    // The class's static map, ended by a row whose IID is null.
    virtual const INTERFACE_MAP_ENTRY* GetInterfaceMap() noexcept = 0;
    // Both return the new count; InternalRelease never deletes.
    virtual LONG InternalAddRef() noexcept { return ++m_refCount; }
    virtual LONG InternalRelease() noexcept { return --m_refCount; }
    // S_OK with one reference added, or E_NOINTERFACE with *out null.
    virtual HRESULT InternalQueryInterface(REFIID iid, void** out) noexcept;
    virtual ~CComBaseImpl() = default;

    // The object's identity: the part of the map's first row.
    IUnknown* GetUnknown() noexcept;

protected:
    LONG m_refCount = 0;
};

// The final class of every creatable object of the kit.
template <class T>
class CComImpl final : public T {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override
    {
        return this->InternalQueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ULONG(this->InternalAddRef()); }
    ULONG STDMETHODCALLTYPE Release() noexcept override
    {
        const LONG left = this->InternalRelease();
        if (left == 0)
            delete this;
        return ULONG(left);
    }

    // A new object with count 0: the caller takes the first reference.
    static HRESULT CreateInstance(CComImpl<T>** out) noexcept
    {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CComImpl<T>();
        return *out ? S_OK : E_OUTOFMEMORY;
    }
};

// An interface pointer that owns one reference. The reference handling is
// the program's own ComPtr; this is the face plug-ins are written against.
template <class I>
class CSmartPtr {
public:
    CSmartPtr() noexcept = default;
    CSmartPtr(I* pointer) noexcept : ptr_(pointer) {}
    CSmartPtr(const CSmartPtr& other) noexcept : ptr_(other.ptr_) {}
    virtual ~CSmartPtr() = default;

    // Takes a reference on the new pointer, then releases the old one.
    CSmartPtr& operator=(I* pointer) noexcept
    {
        ptr_ = kinovane::ComPtr<I>(pointer);
        return *this;
    }
    CSmartPtr& operator=(const CSmartPtr& other) noexcept
    {
        ptr_ = other.ptr_;
        return *this;
    }

    // Empties the pointer, asks the object for the interface, and releases
    // the old pointer last. S_OK, the object's refusal, or E_POINTER for no
    // object.
    HRESULT Assign(IUnknown* object, REFIID iid) noexcept
    {
        kinovane::ComPtr<I> old = std::move(ptr_);
        if (!object)
            return E_POINTER;
        return object->QueryInterface(iid, ptr_.put_void());
    }

    // For out parameters. Anything still held is released first, so reusing
    // a smart pointer as an out parameter cannot leak.
    I** operator&() noexcept { return ptr_.put(); }

    I* operator->() const noexcept { return ptr_.Get(); }
    operator I*() const noexcept { return ptr_.Get(); }
    I* p() const noexcept { return ptr_.Get(); }
    bool operator!() const noexcept { return !ptr_; }

private:
    kinovane::ComPtr<I> ptr_;
};

// Filter bits of a host listener: events of the source object itself, of its
// children, or both.
enum eListenerFilter : DWORD { lfSource = 1, lfChildren = 2, lfAll = DWORD(-1) };

// A listener that registers with the host. The derived options class says
// what to hear; the handler overrides onEvent.
class CListenerImpl : public CComBaseImpl, public IKinovaneEvents {
public:
    virtual eEventSourceType GetSource() = 0;
    // A mask of tagVornEventType bits.
    virtual DWORD GetEvents() = 0;
    virtual DWORD GetFilter() = 0;
    virtual eListenerType GetType() = 0;
    // Zero-terminated texts the listener owns; the host copies what it keeps.
    virtual LPCWSTR GetSourcePath() = 0;
    virtual LPCWSTR GetFilterPath() = 0;

    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override;

    // Registers with the host and fetches its view. The host's refusal is
    // returned and leaves the listener disconnected; a listener connected
    // again first stops its old registration.
    HRESULT Connect(IEditCharacter* editChar) noexcept;
    // Stops the registration and clears the cookie in every case; returns the
    // host's answer, or S_FALSE when the listener never had a host.
    HRESULT Disconnect() noexcept;

    INTERFACE_MAP(CListenerImpl)
    INTERFACE_ENTRY(IKinovaneEvents)
    END_INTERFACE_MAP()

protected:
    DWORD m_cookie = 0;
    CSmartPtr<ICharacterView> m_spViewer;
    // Declared last so that it is released first.
    CSmartPtr<IEditCharacter> m_spEditChar;
};
