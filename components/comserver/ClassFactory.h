// The class object of every creatable class of the library: one static
// instance per class, living as long as the library.
#pragma once

#include <unknwn.h>
#include <atomic>

namespace kinovane {

class CClassFactory final : public IClassFactory {
public:
    // Makes an instance, aggregated when outer is given.
    using Creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** out) noexcept;

    constexpr explicit CClassFactory(Creator create) noexcept : create_(create) {}
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override;
    STDMETHODIMP_(ULONG) AddRef() noexcept override;
    STDMETHODIMP_(ULONG) Release() noexcept override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override;
    STDMETHODIMP LockServer(BOOL lock) noexcept override;

private:
    Creator create_;
    // The library's own reference is the first; outside references keep the
    // library loaded.
    std::atomic<ULONG> references_{1};
};

} // namespace kinovane
