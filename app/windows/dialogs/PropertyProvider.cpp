// The stand-in provider: rows for the properties an object's class declares.
#include "dialogs/PropertyProvider.h"

#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"

#include <new>

namespace kinovane {

namespace {

// The browser property's flag that makes its row read-only.
constexpr LONG kBrowserReadOnly = 2;

// Answers null when there is no cache, when the cache has no source, or when the source is not an
// object of the object model. The event handlers take null as a cache that is none of their
// business.
ComPtr<IUserObject> SourceOf(IQdDataCache* cache) noexcept
{
    ComPtr<IUnknown> source;
    ComPtr<IUserObject> object;
    if (cache && SUCCEEDED(cache->get_Source(source.put())) && source)
        source.As(&object);
    return object;
}

// The id starts at 0, so an object that fails to report one counts as 0. The caller must pass an
// object, as the pointer is not checked.
LONG IdOf(IUserObject* object) noexcept
{
    DWORD id = 0;
    object->GetID(&id);
    return LONG(id);
}

} // namespace

HRESULT CPropertyProvider::Advise(IUnknown* loader) noexcept
{
    if (!loader)
        return E_FAIL;
    // The new connection is made and tested in a local first. If it fails, an earlier connection
    // in advise_ stays as it was; if it succeeds, the move below ends the earlier one.
    auto advise = std::unique_ptr<CSinkAdvise>(new (std::nothrow) CSinkAdvise(
        loader, static_cast<IQdComObjectLoaderEvents*>(this), __uuidof(IQdComObjectLoaderEvents)));
    if (!advise || !advise->IsAdvised())
        return E_FAIL;
    advise_ = std::move(advise);
    return S_OK;
}

void CPropertyProvider::Disconnect() noexcept
{
    // The connection goes first, so that no event arrives for rows that are being cleared.
    advise_.reset();
    items_.clear();
}

// Builds the rows for an object that entered the browser: a category for its class, then one
// AddItem call for each property definition. Anything that keeps the class from being read leaves
// the browser without rows but still answers S_OK.
STDMETHODIMP CPropertyProvider::DataCacheAdded(IQdDataCache* cache) noexcept
{
    const ComPtr<IUserObject> object = SourceOf(cache);
    ComPtr<IUserClass> cls;
    ComPtr<IUserObject> classObject;
    ComPtr<IEnumUserObjects> definitions;
    LONG count = 0;
    // The order matters, since each test uses what the one before it fetched.
    if (!object || FAILED(object->GetClass(cls.put())) || !cls || FAILED(cls.As(&classObject)) ||
        FAILED(cls->GetPropertiesAll(definitions.put(), &count)) || !definitions)
        return S_OK;
    // Zeroed, so a name that cannot be read leaves an empty caption.
    wchar_t className[128] = {};
    classObject->GetName(className, 128);
    // The class object's id serves as the category's id, and AddItem passes the same number so
    // that the rows land in that category.
    const LONG category = IdOf(classObject.Get());
    ComPtr<IQdCategory> made;
    cache->CreateCategory(CBstr(SysAllocString(className)).Get(), category, nullptr, made.put());
    definitions->Reset();
    for (;;) {
        ComPtr<IUserObject> item;
        ULONG fetched = 0;
        // Anything but exactly one fetched item ends the loop, an error as well as the normal end.
        if (definitions->Next(1, item.put(), &fetched) != S_OK || fetched != 1 || !item)
            break;
        ComPtr<IUserProperty> definition;
        if (SUCCEEDED(item.As(&definition)))
            AddItem(cache, object.Get(), definition.Get(), category);
    }
    return S_OK;
}

// Makes one browser row and remembers it in items_, where the value events look it up by id. Each
// early return comes before the entry is added, so items_ holds no entry for a row that was
// refused.
void CPropertyProvider::AddItem(IQdDataCache* cache, IUserObject* object, IUserProperty* definition,
                                LONG category) noexcept
{
    DWORD flags = 0;
    CBstr name;
    // If the flags cannot be read they stay 0, and the property is shown as optional and writable.
    BestEffort(definition->get_PropFlags(&flags));
    if ((flags & kPropHidden) || FAILED(definition->get_Name(name.put())) || !name.Get())
        return;
    ComPtr<IUserDataType> type;
    CBstr typeName;
    if (SUCCEEDED(definition->get_DataType(type.put())) && type)
        BestEffort(type->get_Name(typeName.put()));
    // A property without a named data type is shown as plain text.
    if (!typeName.Get() || !*typeName.Get())
        typeName = CBstr(SysAllocString(L"Text"));
    // The star goes on this copy only. The item keeps the bare name, because values are read and
    // written by it: "Label" is shown as "Label*" but still looked up as "Label".
    std::wstring shown = name.Get();
    if (flags & kPropRequired)
        shown += L"*";
    CVariant value;
    object->GetValue(definition, value.put());
    ComPtr<IUserObject> definitionObject;
    if (FAILED(ComPtr<IUserProperty>(definition).As(&definitionObject)))
        return;
    const LONG id = IdOf(definitionObject.Get());
    ComPtr<IQdProperty> property;
    if (FAILED(cache->CreateProperty(CBstr(SysAllocString(shown.c_str())).Get(), typeName.Get(), id, category,
                                     &value.Get(), nullptr, property.put())))
        return;
    // The required bit is passed on unchanged, while read-only is translated into the browser's
    // own bit: a property with both flags gets kPropRequired | 2.
    if (property)
        BestEffort(property->put_Flags(LONG(flags & kPropRequired) | ((flags & kPropReadOnly) ? kBrowserReadOnly : 0)));
    items_.push_back(Item{id, std::move(name), ComPtr<IUserObject>(object)});
}

STDMETHODIMP CPropertyProvider::DataCacheRemoved(IQdDataCache* cache) noexcept
{
    const ComPtr<IUserObject> object = SourceOf(cache);
    ComPtr<IUnknown> identity;
    if (!object || FAILED(object.As(&identity)))
        return S_OK;
    // COM promises equal pointers for one object only through IUnknown, so both sides are asked
    // for it before they are compared. All rows of the object go at once.
    std::erase_if(items_, [&](const Item& item) {
        ComPtr<IUnknown> other;
        return SUCCEEDED(item.object.As(&other)) && other.Get() == identity.Get();
    });
    return S_OK;
}

STDMETHODIMP CPropertyProvider::GetPropertyValue(IQdProperty* property, VARIANT* value) noexcept
{
    LONG id = 0;
    if (!property || !value || FAILED(property->get_ID(&id)))
        return S_OK;
    // The id belongs to the property and not to the object, so several selected objects of one
    // class match the same row. The loop has no break, and the value of the last match is the one
    // that stays.
    for (const Item& item : items_)
        if (item.id == id) {
            // Frees what the variant holds before it is filled again, be it the caller's content
            // or an earlier match's value.
            VariantClear(value);
            item.object->GetValueByName(item.name.Get(), value);
        }
    return S_OK;
}

STDMETHODIMP CPropertyProvider::SetPropertyValue(IQdProperty* property, VARIANT* value) noexcept
{
    LONG id = 0;
    if (!property || !value || FAILED(property->get_ID(&id)))
        return S_OK;
    // Writes to every object that has this property in the browser, so one edit changes the whole
    // selection.
    for (const Item& item : items_)
        if (item.id == id)
            item.object->SetValueByName(item.name.Get(), value);
    return S_OK;
}

} // namespace kinovane
