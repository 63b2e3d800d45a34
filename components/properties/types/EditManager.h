// The edit manager (QdEditManager): the browser's property types by name,
// made from the eighteen classes by keyword, restored to the default set,
// saved and loaded whole, and announced to listeners as they come and go.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "PersistStreamInit.h"
#include "PointContainer.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane::properties {

class CEditManager
    : public CDualDispatch<
          CComObject<IQdEditManager, Implementation<CPointContainer>, Inherited<IConnectionPointContainer>,
                     Implementation<CPersistStreamInit<CEditManager>>, Inherited<IPersistStreamInit>,
                     Alias<IPersistStream, IPersistStreamInit>, Alias<IPersist, IPersistStreamInit>>,
          IQdEditManager> {
public:
    CEditManager() noexcept;
    ~CEditManager() override;

    STDMETHODIMP AddType(BSTR name, BSTR sourceType, IQdPropertyType** added) noexcept override;
    STDMETHODIMP GetTypeCount(LONG* count) noexcept override;
    STDMETHODIMP GetType(LONG index, IQdPropertyType** type) noexcept override;
    STDMETHODIMP GetTypeByName(BSTR name, IQdPropertyType** type) noexcept override;
    STDMETHODIMP Find(IQdPropertyType* type, LONG* index) noexcept override;
    STDMETHODIMP RemoveType(IQdPropertyType* type) noexcept override;
    STDMETHODIMP RemoveTypeByName(BSTR name) noexcept override;
    STDMETHODIMP RemoveAllTypes() noexcept override;
    STDMETHODIMP RestoreDefaultTypes() noexcept override;

    // The browser that owns the manager; every type added gets it.
    void SetOwner(IQdPropertyBrowser* owner) noexcept { owner_ = owner; }

    // UI4 version, UI4 count, then per type its class keyword as a string
    // record and its own stream. A load replaces the types only when the
    // whole stream was read.
    static const CLSID& ClassId() noexcept { return CLSID_QdEditManager; }
    bool IsModified() const noexcept { return modified_; }
    void ClearModified() noexcept { modified_ = false; }
    HRESULT LoadState(IStream* stream);
    HRESULT SaveState(IStream* stream, BOOL clearDirty);

private:
    // A type of the class, named, with its back-pointers: not yet listed.
    HRESULT MakeType(BSTR name, const wchar_t* keyword, ComPtr<IQdPropertyType>& made) noexcept;
    void Append(const ComPtr<IQdPropertyType>& type);
    void RaiseAdded(IQdPropertyType* type) noexcept;
    void RaiseRemoved(IQdPropertyType* type) noexcept;
    void AppendDefaultTypes();

    CModuleLock moduleLock_;
    CConnectionPoint* events_ = nullptr;
    std::vector<ComPtr<IQdPropertyType>> types_;
    IQdPropertyBrowser* owner_ = nullptr; // not counted: the browser owns the manager
    bool modified_ = false;
};

} // namespace kinovane::properties
