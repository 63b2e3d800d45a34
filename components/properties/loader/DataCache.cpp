/*
 * Holds the properties and categories of one source object and hands them out by index. Create
 * makes the cache and has Init fill it: the type information is read first, then write-only
 * members are dropped, categories are assigned and a notification sink is connected for each view
 * that was read. When the source reports a change, OnPropertyChanged refreshes the matching
 * property. The back-pointers to the loader and to the cache are not counted, so DetachLoader and
 * the destructor have to cut them.
 */
#include "DataCache.h"

#include "EnumEntry.h"
#include "ObjectLoader.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"

#include <algorithm>

namespace kinovane::properties {
namespace {

// Casts each item to the interface before comparing, because an interface pointer may differ from
// the object's own address. A null pointer matches no item and gives end(), which makes an
// insertion an append.
template <class Item, class Interface>
auto FindByInterface(std::vector<ComPtr<Item>>& items, Interface* wanted)
{
    return std::find_if(items.begin(), items.end(),
                        [&](const ComPtr<Item>& item) { return static_cast<Interface*>(item.Get()) == wanted; });
}

template <class Item, class Interface>
HRESULT CopyItemOut(const std::vector<ComPtr<Item>>& items, LONG index, Interface** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The sign is tested first: -1 converted to size_t would be a huge number. With three items, 0
    // to 2 are valid and 3 gives E_FAIL.
    if (index < 0 || std::size_t(index) >= items.size())
        return E_FAIL;
    *out = NewReference(static_cast<Interface*>(items[index].Get()));
    return S_OK;
}

} // namespace

CDataCache* CDataCache::Create(CObjectLoader* loader, IUnknown* source) noexcept
{
    auto* made = new (std::nothrow) CDataCache();
    if (!made)
        return nullptr;
    made->loader_ = loader;
    try {
        // Init reports a lack of memory by throwing. It is caught here because Create is noexcept,
        // and releasing the half-filled cache runs the destructor, which disconnects the sinks
        // made so far.
        made->Init(source);
    } catch (const std::bad_alloc&) {
        ReleaseReference(made);
        return nullptr;
    }
    return made;
}

CDataCache::~CDataCache()
{
    for (const ComPtr<CPropertyNotifySink>& sink : sinks_) {
        // The sink's link to this cache is cut before Disconnect calls out, since the cache is
        // already being destroyed.
        sink->DetachOwner();
        sink->Disconnect();
    }
    // Properties someone else still holds outlive the cache: they must not
    // build entries through it any more.
    for (const ComPtr<CProperty>& property : properties_)
        property->DetachCache();
}

void CDataCache::DetachLoader() noexcept
{
    loader_ = nullptr;
    for (const ComPtr<CProperty>& property : properties_)
        property->DetachLoader();
    for (const ComPtr<CCategory>& category : categories_)
        category->DetachLoader();
}

// The source must not be null. The steps depend on each other: naming members needs the ID of
// GetDataType, and categories are assigned after write-only members are gone, so that those create
// none.
void CDataCache::Init(IUnknown* source)
{
    source_ = ComPtr<IUnknown>(source);
    ComPtr<IDispatch> dispatch;
    if (FAILED(source->QueryInterface(__uuidof(IDispatch), dispatch.put_void())) || !dispatch) {
        // Without IDispatch there is no type information to read; the cache stays empty but still
        // gets a sink.
        ConnectSink(nullptr);
        return;
    }
    getDataTypeId_ = -1;
    LPOLESTR name = const_cast<LPOLESTR>(L"GetDataType");
    // A failed lookup may have written to the ID, so it is set back to -1, the value NameMember
    // takes as no such method.
    if (FAILED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &getDataTypeId_)))
        getDataTypeId_ = -1;
    ReadView(dispatch.Get());
    // The map holds uncounted pointers, so it is emptied before MarkReadOnly can release some of
    // the properties.
    readById_.clear();
    MarkReadOnly();
    AssignCategories();
    // Loops over a copy, so the list being walked stays the same whatever a connection leads to.
    for (const ComPtr<IDispatch>& view : std::vector<ComPtr<IDispatch>>(readViews_))
        ConnectSink(view.Get());
}

void CDataCache::ConnectSink(IUnknown* object)
{
    ComPtr<CPropertyNotifySink> sink;
    sink.Attach(CPropertyNotifySink::Create(this, -1));
    if (!sink)
        throw std::bad_alloc();
    sinks_.push_back(sink);
    sink->Connect(object);
}

CProperty* CDataCache::FindById(DISPID id) const noexcept
{
    const auto found = readById_.find(id);
    return found == readById_.end() ? nullptr : found->second;
}

void CDataCache::OnPropertyChanged(CPropertyNotifySink*, IDispatch* object, DISPID id) noexcept
{
    ComPtr<IQdDataCache> keepAlive(this);
    for (const ComPtr<CProperty>& property : properties_) {
        // Several views may use the same member ID, so the object that reported the change has to
        // match as well.
        if (property->Id() == id && SameComObject(property->SourceUnknown(), object)) {
            // Refreshing can reach listeners that remove properties. The extra reference keeps
            // this one alive, and returning at once avoids going on with a loop whose vector may
            // have changed.
            ComPtr<CProperty> refreshed = property;
            refreshed->Refresh();
            return;
        }
    }
}

STDMETHODIMP CDataCache::get_Source(IUnknown** source) noexcept
{
    if (!source)
        return E_POINTER;
    *source = source_.CopyOut();
    return *source ? S_OK : E_FAIL;
}

STDMETHODIMP CDataCache::GetPropertyCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = LONG(properties_.size());
    return S_OK;
}

STDMETHODIMP CDataCache::GetProperty(LONG index, IQdProperty** property) noexcept
{
    return CopyItemOut(properties_, index, property);
}

STDMETHODIMP CDataCache::CreateProperty(BSTR name, BSTR type, LONG propId, LONG catId, VARIANT* value,
                                        IQdProperty* insertBefore, IQdProperty** property) noexcept
{
    if (property)
        *property = nullptr;
    // The insertion can throw while the method is noexcept, so the work runs inside ComBoundary.
    return ComBoundary([&]() -> HRESULT {
        ComPtr<CProperty> made;
        made.Attach(CProperty::Create(loader_, true));
        if (!made || FAILED(made->SetTexts(name, nullptr)) || FAILED(made->SetTypeName(type)))
            return E_OUTOFMEMORY;
        made->SetId(propId);
        made->SetCategoryId(catId);
        made->SetSources(nullptr, source_.Get());
        if (value)
            made->SetValueCopy(*value);
        // A null or unknown insertBefore yields the end of the list. With Caption and Count
        // present, passing Count puts the new property at index 1.
        auto at = FindByInterface(properties_, insertBefore);
        properties_.insert(at, made);
        // The list took its own reference in the insertion; the one held here passes to the
        // caller.
        if (property)
            *property = made.Detach();
        return S_OK;
    });
}

STDMETHODIMP CDataCache::RemoveProperty(IQdProperty* property) noexcept
{
    if (!property)
        return E_POINTER;
    auto found = FindByInterface(properties_, property);
    if (found != properties_.end()) {
        // The reference is moved out first, so the property is released after the list is whole
        // again. A property that is not in the list is no error.
        ComPtr<CProperty> removed = std::move(*found);
        properties_.erase(found);
    }
    return S_OK;
}

STDMETHODIMP CDataCache::RemoveAllProperties() noexcept
{
    std::vector<ComPtr<CProperty>> removed;
    // The list is already empty when the properties are released at the end of the scope.
    removed.swap(properties_);
    return S_OK;
}

STDMETHODIMP CDataCache::GetCategoryCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = LONG(categories_.size());
    return S_OK;
}

STDMETHODIMP CDataCache::GetCategory(LONG index, IQdCategory** category) noexcept
{
    return CopyItemOut(categories_, index, category);
}

STDMETHODIMP CDataCache::CreateCategory(BSTR name, LONG catId, IQdCategory* insertBefore,
                                        IQdCategory** category) noexcept
{
    if (category)
        *category = nullptr;
    return ComBoundary([&]() -> HRESULT {
        ComPtr<CCategory> made;
        made.Attach(CCategory::Create(loader_, name, catId));
        if (!made)
            return S_OK;
        categories_.insert(FindByInterface(categories_, insertBefore), made);
        // As with properties, the caller gets a reference of its own and may pass null if it wants
        // none.
        if (category)
            *category = made.Detach();
        return S_OK;
    });
}

STDMETHODIMP CDataCache::RemoveCategory(IQdCategory* category) noexcept
{
    if (!category)
        return E_POINTER;
    auto found = FindByInterface(categories_, category);
    if (found != categories_.end()) {
        ComPtr<CCategory> removed = std::move(*found);
        categories_.erase(found);
    }
    return S_OK;
}

STDMETHODIMP CDataCache::RemoveAllCategories() noexcept
{
    std::vector<ComPtr<CCategory>> removed;
    removed.swap(categories_);
    return S_OK;
}

} // namespace kinovane::properties
