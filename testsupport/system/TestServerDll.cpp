// A minimal in-process COM server: one class whose objects only answer
// IPersist, and one class whose factory cannot create anything.
#include "TestServerIds.h"
#include <objbase.h>
#include <new>

namespace {

// Counts its own references and deletes itself at zero, so it must be made with new, as
// Factory::CreateInstance does.
class ServedObject final : public IPersist {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IPersist)
            return E_NOINTERFACE;
        *object = static_cast<IPersist*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() noexcept override
    {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself.
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) noexcept override
    {
        if (clsid == nullptr)
            return E_POINTER;
        *clsid = kServedClass;
        return S_OK;
    }

private:
    // Starts at one for the creator, which gives that reference back with Release after its
    // QueryInterface.
    ULONG references_ = 1;
};

// Static factories: they live as long as the library.
class Factory final : public IClassFactory {
public:
    explicit Factory(bool broken) : broken_(broken) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // The counts are constants: the factories are globals, so no Release may destroy them and
    // QueryInterface has nothing to add.
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // Checked before broken_, so an aggregating call gets CLASS_E_NOAGGREGATION from both
        // factories.
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        if (broken_)
            return E_OUTOFMEMORY;
        auto* created = new (std::nothrow) ServedObject;
        if (created == nullptr)
            return E_OUTOFMEMORY;
        // On success the count goes 1, 2, 1 and the caller holds the last reference. For an
        // interface the object lacks, it goes from 1 to 0: Release deletes the object, and the
        // caller gets E_NOINTERFACE and a null pointer.
        HRESULT result = created->QueryInterface(iid, object);
        created->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) noexcept override { return S_OK; }

private:
    bool broken_;
};

Factory g_servedFactory(false);
Factory g_brokenFactory(true);

} // namespace

// The class is matched before the interface: an unknown class gives CLASS_E_CLASSNOTAVAILABLE, a
// known one with a wrong interface E_NOINTERFACE from its factory.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (clsid == kServedClass)
        return g_servedFactory.QueryInterface(iid, object);
    if (clsid == kBrokenClass)
        return g_brokenFactory.QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}
