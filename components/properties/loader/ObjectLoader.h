// The object loader (QdComObjectLoader): one data cache per source object it
// is given, and the notifications of everything that happens to the caches,
// their properties and categories, sent to its listeners in connection order.
#pragma once

#include "DataCache.h"
#include "DualDispatch.h"
#include "MemberNames.h"
#include "Module.h"
#include "PointContainer.h"
#include "Properties_h.h"
#include "SelectionContainer.h"

#include <vector>

namespace kinovane::properties {

class CObjectLoader : public CDualDispatch<CComObject<IQdComObjectLoader, Implementation<CPointContainer>,
                                                      Inherited<IConnectionPointContainer>, ISelectionContainer>,
                                           IQdComObjectLoader> {
public:
    CObjectLoader() noexcept;
    ~CObjectLoader() override;

    STDMETHODIMP AddDataSource(IUnknown* source) noexcept override;
    STDMETHODIMP GetDataCacheCount(LONG* count) noexcept override;
    STDMETHODIMP GetDataCache(LONG index, IQdDataCache** cache) noexcept override;
    STDMETHODIMP RemoveDataCache(IQdDataCache* cache) noexcept override;
    STDMETHODIMP RemoveAll() noexcept override;

    STDMETHODIMP CountObjects(DWORD flags, ULONG* count) noexcept override;
    STDMETHODIMP GetObjects(DWORD flags, ULONG count, IUnknown** objects) noexcept override;
    STDMETHODIMP SelectObjects(ULONG count, IUnknown** objects, DWORD flags) noexcept override;

    // The custom type-library attribute through which a member names its
    // property type: the IID of IQdPropertyType.
    const GUID& CustomDataGuid() const noexcept { return customDataGuid_; }
    // The member texts of every type this loader's caches have read.
    CMemberNames& MemberNames() noexcept { return memberNames_; }

    // What the properties and categories report.
    void RaisePropertyChanged(IQdProperty* property) noexcept;
    void RaiseCategoryChanged(IQdCategory* category) noexcept;
    void RaiseGetPropertyValue(IQdProperty* property, VARIANT* value) noexcept;
    // The first refusal of a sink that stores the value, or S_OK.
    HRESULT RaiseSetPropertyValue(IQdProperty* property, VARIANT* value) noexcept;

private:
    template <class Call>
    void Raise(Call call) noexcept;
    HRESULT AddSource(IUnknown* source, bool announce) noexcept;
    void RemoveAllCaches() noexcept;

    CModuleLock moduleLock_;
    CConnectionPoint* events_ = nullptr;
    std::vector<ComPtr<CDataCache>> caches_;
    GUID customDataGuid_{};
    CMemberNames memberNames_;
};

} // namespace kinovane::properties
