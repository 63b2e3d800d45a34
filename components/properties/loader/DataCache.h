// The properties and categories of one source object (QdDataCache), read from
// its type information when the loader adds it, or made by hand.
#pragma once

#include "Category.h"
#include "Property.h"
#include "PropertyNotifySink.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <oaidl.h>
#include <unordered_map>
#include <vector>

namespace kinovane::properties {

class CObjectLoader;

class CDataCache : public CComObject<IQdDataCache>, private IPropertyChangeOwner {
public:
    // A cache of the source, read at once. Null when memory runs out.
    static CDataCache* Create(CObjectLoader* loader, IUnknown* source) noexcept;

    STDMETHODIMP get_Source(IUnknown** source) noexcept override;
    STDMETHODIMP GetPropertyCount(LONG* count) noexcept override;
    STDMETHODIMP GetProperty(LONG index, IQdProperty** property) noexcept override;
    STDMETHODIMP CreateProperty(BSTR name, BSTR type, LONG propId, LONG catId, VARIANT* value,
                                IQdProperty* insertBefore, IQdProperty** property) noexcept override;
    STDMETHODIMP RemoveProperty(IQdProperty* property) noexcept override;
    STDMETHODIMP RemoveAllProperties() noexcept override;
    STDMETHODIMP GetCategoryCount(LONG* count) noexcept override;
    STDMETHODIMP GetCategory(LONG index, IQdCategory** category) noexcept override;
    STDMETHODIMP CreateCategory(BSTR name, LONG catId, IQdCategory* insertBefore,
                                IQdCategory** category) noexcept override;
    STDMETHODIMP RemoveCategory(IQdCategory* category) noexcept override;
    STDMETHODIMP RemoveAllCategories() noexcept override;

    IQdDataCache* AsCache() noexcept { return this; }
    IUnknown* SourceUnknown() const noexcept { return source_.Get(); }
    // The loader is going away: its back-pointer is dropped everywhere.
    void DetachLoader() noexcept;

private:
    ~CDataCache() override;

    void Init(IUnknown* source);
    // Reading the type information (DataCacheRead.cpp).
    void ReadView(IDispatch* view);
    void ReadMember(ITypeInfo* info, const FUNCDESC& desc, UINT index, IDispatch* view);
    CProperty* NewMember(ITypeInfo* info, const FUNCDESC& desc, UINT index, IDispatch* view);
    void ResolveUserDefined(ITypeInfo* info, HREFTYPE reference, CProperty& property, IDispatch* view);
    void NameMember(ITypeInfo* info, CProperty& property);
    void MarkReadOnly();
    void AssignCategories();
    CProperty* FindById(DISPID id) const noexcept;
    void ConnectSink(IUnknown* object);

    void OnPropertyChanged(CPropertyNotifySink* sink, IDispatch* object, DISPID id) noexcept override;

    CObjectLoader* loader_ = nullptr; // not counted: the loader owns this cache
    ComPtr<IUnknown> source_;
    std::vector<ComPtr<CProperty>> properties_;
    std::vector<ComPtr<CCategory>> categories_;
    std::vector<ComPtr<IDispatch>> readViews_;
    std::vector<ComPtr<CPropertyNotifySink>> sinks_;
    // The properties read so far by member ID, while the type information is
    // read: members come as a get and a put of one ID.
    std::unordered_map<DISPID, CProperty*> readById_;
    DISPID getDataTypeId_ = -1;
};

} // namespace kinovane::properties
