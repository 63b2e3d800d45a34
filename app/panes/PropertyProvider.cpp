/*
 * Shows the schema's properties of tree objects in a property browser and writes edited values
 * back to those objects. When the loader adds a source, Fill makes a browser row for each
 * definition that is to be seen and records it in items_. Later reads and writes find their
 * objects there by the row's id, so several loaded objects that share a definition are handled
 * together. Before a write, the new value is converted to the kind the first object holds now, or
 * refused. The classes of loaded objects are watched with a use count, so that a change of a
 * definition's flags reaches its rows. Advise makes the connection to the loader, and Disconnect
 * drops it with all items and watches.
 */
#include "PropertyProvider.h"

#include "OleValues.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kinovane::panes {

namespace {

// The browser's read-only bit of a property.
constexpr LONG kBrowserReadOnly = 2;
// Category names are cut to this length both when they are created and when they are compared, so
// two names that differ only after 127 characters share one category.
constexpr size_t kCategoryNameMax = 127;

// A new BSTR of a text; throws when memory runs out.
CBstr MakeBstr(const std::wstring& text)
{
    // The length is passed along, so characters after an embedded null are kept.
    CBstr made(SysAllocStringLen(text.data(), UINT(text.size())));
    if (!made.Get())
        throw std::bad_alloc();
    return made;
}

std::wstring TextOfBstr(const CBstr& text)
{
    return std::wstring(TextOf(text.Get()));
}

// A missing object, a failed read and an empty text all give an empty string, which callers take
// as the sign to use their fallback, such as the class name in place of a caption.
std::wstring StringValue(IUserObject* object, const wchar_t* name)
{
    CBstr text;
    if (!object || FAILED(object->GetValueStringByName(name, text.put())))
        return {};
    return TextOfBstr(text);
}

ComPtr<IUserObject> AsObject(IUnknown* unknown) noexcept
{
    ComPtr<IUserObject> object;
    if (unknown)
        BestEffort(unknown->QueryInterface(__uuidof(IUserObject), object.put_void()));
    return object;
}

// Gives 0 for a missing object.
DWORD IdOf(IUserObject* object) noexcept
{
    DWORD id = 0;
    if (object)
        object->GetID(&id);
    return id;
}

// The objects of an enumerator, in order.
std::vector<ComPtr<IUserObject>> Listed(IEnumUserObjects* list)
{
    std::vector<ComPtr<IUserObject>> objects;
    if (!list)
        return objects;
    // Takes one object at a time and adopts the reference Next hands out. Anything but a full S_OK
    // ends the list, so a failure midway gives a shorter list and no error. The callers loop over
    // the returned copy, not over the live enumerator.
    for (;;) {
        IUserObject* item = nullptr;
        ULONG fetched = 0;
        if (list->Next(1, &item, &fetched) != S_OK || fetched != 1 || !item)
            break;
        ComPtr<IUserObject> held;
        held.Attach(item);
        objects.push_back(std::move(held));
    }
    return objects;
}

// What the object says of a refused value, or a plain line.
std::wstring RefusalText(const std::wstring& property, HRESULT hr)
{
    // GetErrorInfo takes the error object off the thread, so the description can be fetched just
    // once per failure. Without one the code is shown in hexadecimal, for example 0x80070057,
    // whose ten characters fit the buffer.
    ComPtr<IErrorInfo> info;
    CBstr description;
    if (GetErrorInfo(0, info.put()) == S_OK && info && SUCCEEDED(info->GetDescription(description.put())) &&
        description.Get() && *description.Get())
        return TextOfBstr(description);
    wchar_t code[16] = {};
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return L"The value of \"" + property + L"\" cannot be set (" + code + L").";
}

// Whether the object takes text for a value of the kind it holds as it is
// (text, objects, nothing read), rather than reading a number, a truth value
// or a date from it.
bool TakesTextAsItIs(VARTYPE type) noexcept
{
    // VT_EMPTY counts here, so a property that holds no value yet accepts whatever is typed. The
    // last test is true for an array or a reference of any element kind.
    return type == VT_BSTR || type == VT_DISPATCH || type == VT_UNKNOWN || type == VT_EMPTY || type == VT_NULL ||
           (type & (VT_ARRAY | VT_BYREF)) != 0;
}

// Text for a value that the object holds as a number, a truth value or a
// date: the browser's number types pass on what they could not read as
// text, and the object would read "abc" or "4x" as some number. Such text is
// refused unless it reads wholly as the object's kind of value, which then
// goes to the object in place of the text.
HRESULT ReadTypedText(IUserObject* object, const std::wstring& name, const VARIANT& text, CVariant& typed)
{
    // The kind comes from the value held at the moment, not from the property's data type. S_FALSE
    // means the text goes to the object unchanged, which is also the answer when the current value
    // cannot be read.
    CVariant current;
    if (V_VT(&text) != VT_BSTR || FAILED(object->GetValueByName(name.c_str(), current.put())) ||
        TakesTextAsItIs(V_VT(&current.Get())))
        return S_FALSE;
    // The whole text must convert: for a VT_I4 "42" gives 42 and "4x" fails, and for a VT_UI1
    // "256" overflows. The thread's locale decides which decimal separator is understood.
    return VariantChangeTypeEx(typed.put(), const_cast<VARIANT*>(&text), GetThreadLocale(), 0, V_VT(&current.Get()));
}

// A number of any width (dates and currency among them) or a truth value.
bool IsNumberKind(VARTYPE type) noexcept
{
    // Compares the exact type, so a kind with the VT_BYREF or VT_ARRAY bit is no number here;
    // callers strip the reference bit first where it may be present.
    switch (type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// A value a property can be given at all: a plain value of a known kind, an
// object, or one level of reference to one that is there. Arrays, records,
// error codes and kinds no converter knows are no property value.
bool IsPropertyValueKind(const VARIANT& value) noexcept
{
    VARTYPE type = V_VT(&value);
    if (type & VT_ARRAY)
        return false;
    if (type & VT_BYREF) {
        // IsNonFinite reads through this pointer later, so a null reference has to be refused
        // here.
        if (!V_BYREF(&value))
            return false;
        // Only one level is taken off: VT_BYREF with VT_R8 becomes VT_R8 and passes, while
        // VT_BYREF with VT_VARIANT becomes VT_VARIANT, which is not listed below and is refused.
        type = VARTYPE(type & ~VT_BYREF);
    }
    if (IsNumberKind(type))
        return true;
    switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// Whether a number (of any float kind, by reference or not) is NaN or infinite.
bool IsNonFinite(const VARIANT& value) noexcept
{
    // Integers, currency and decimals cannot hold a NaN or an infinity, so just the three floating
    // kinds are looked at.
    const bool byReference = (V_VT(&value) & VT_BYREF) != 0;
    switch (V_VT(&value) & ~VT_BYREF) {
    case VT_R4:
        return !std::isfinite(byReference ? *V_R4REF(&value) : V_R4(&value));
    case VT_R8:
        return !std::isfinite(byReference ? *V_R8REF(&value) : V_R8(&value));
    case VT_DATE:
        return !std::isfinite(byReference ? *V_DATEREF(&value) : V_DATE(&value));
    default:
        return false;
    }
}

// The value as the object holds its property (a number, a truth value or a
// date): S_OK with `typed` filled, S_FALSE when the object takes the value as
// it is, or the refusal: a value of no property kind, a NaN or an infinity,
// an object or a text that does not convert, or a number out of the kind's range.
HRESULT ReadTypedValue(IUserObject* object, const std::wstring& name, const VARIANT& value, CVariant& typed)
{
    // Must stay the first test: it rules out the null references that IsNonFinite would follow.
    if (!IsPropertyValueKind(value))
        return DISP_E_TYPEMISMATCH;
    CVariant current;
    if (FAILED(object->GetValueByName(name.c_str(), current.put())) || !IsNumberKind(V_VT(&current.Get())))
        return S_FALSE;
    // Tested before the conversion, because a result of a kind such as VT_BOOL no longer shows
    // that the source was a NaN.
    if (IsNonFinite(value))
        return DISP_E_OVERFLOW;
    // Numbers that do not fit fail here: 300 for a property holding a VT_UI1 gives
    // DISP_E_OVERFLOW.
    if (HRESULT hr =
            VariantChangeTypeEx(typed.put(), const_cast<VARIANT*>(&value), GetThreadLocale(), 0, V_VT(&current.Get()));
        FAILED(hr))
        return hr;
    // Text such as "1e39" reads as an infinite float.
    return IsNonFinite(typed.Get()) ? DISP_E_OVERFLOW : S_OK;
}

} // namespace

HRESULT CPropertyProvider::Create(CPropertyProvider** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CPropertyProvider();
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Hands out a provider only once it is connected. `out` is null on any failure after the pointer
// check, and `made` then releases the new object.
HRESULT CPropertyProvider::CreateAdvised(IUnknown* loader, CPropertyProvider** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<CPropertyProvider> made;
    if (const HRESULT hr = Create(made.put()); FAILED(hr))
        return hr;
    if (FAILED(made->Advise(loader)))
        return E_FAIL;
    *out = made.Detach();
    return S_OK;
}

// While connected, the loader's connection keeps the provider alive, so an owner has to call
// Disconnect itself; letting go of its pointer is not enough to get here.
CPropertyProvider::~CPropertyProvider()
{
    Disconnect();
}

HRESULT CPropertyProvider::Advise(IUnknown* loader) noexcept
{
    if (!loader)
        return E_FAIL;
    // The new connection is made before the old one is touched, so a failed Advise leaves the
    // provider connected as it was, with its items.
    auto advise = std::unique_ptr<CSinkAdvise>(new (std::nothrow) CSinkAdvise(
        loader, static_cast<IQdComObjectLoaderEvents*>(this), __uuidof(IQdComObjectLoaderEvents)));
    if (!advise || !advise->IsAdvised())
        return E_FAIL;
    // Items and watches of the previous loader go with its connection. The new connection already
    // holds the provider, so dropping the old one cannot free it here.
    Disconnect();
    advise_ = std::move(advise);
    return S_OK;
}

void CPropertyProvider::Disconnect() noexcept
{
    // The connection holds the provider: it goes last, after which this
    // object may be gone.
    std::unique_ptr<CSinkAdvise> advise = std::move(advise_);
    // Locals are destroyed in reverse order, so the items go first, then the watched classes, and
    // `advise` last; these declarations must keep their order. The members are already empty by
    // then, so a call that comes back in during the release finds nothing half removed.
    std::vector<WatchedClass> classes = std::move(classes_);
    std::vector<Item> items = std::move(items_);
    classes_.clear();
    items_.clear();
    categories_.clear();
}

// ---- Loading ----

std::vector<ComPtr<IUserClass>> CPropertyProvider::ClassAndAncestors(IUserClass* cls)
{
    // The result starts with the class itself, which Fill counts on when it begins its loop over
    // the bases at index 1. If the inherited classes cannot be listed, the class stands alone.
    std::vector<ComPtr<IUserClass>> classes;
    if (!cls)
        return classes;
    classes.emplace_back(cls);
    ComPtr<IEnumUserObjects> inherited;
    if (FAILED(cls->GetInheritedClasses(inherited.put(), nullptr)))
        return classes;
    for (const ComPtr<IUserObject>& object : Listed(inherited.Get())) {
        ComPtr<IUserClass> base;
        if (FAILED(object.As(&base)))
            continue;
        // A base reached by two paths is listed once: if A inherits from B and C, and both inherit
        // from D, D appears a single time. This keeps its rows from doubling and its use count
        // right.
        const bool known = std::any_of(classes.begin(), classes.end(), [&](const ComPtr<IUserClass>& held) {
            return SameComObject(held.Get(), base.Get());
        });
        if (!known)
            classes.push_back(std::move(base));
    }
    return classes;
}

// Adds one use to the class and to each of its ancestors. Two loaded objects of one class share a
// single connection with a count of 2.
void CPropertyProvider::Watch(IUserClass* cls)
{
    for (const ComPtr<IUserClass>& each : ClassAndAncestors(cls)) {
        ComPtr<IUserObject> classObject = AsObject(each.Get());
        if (!classObject)
            continue;
        auto found = std::find_if(classes_.begin(), classes_.end(), [&](const WatchedClass& watched) {
            return SameComObject(watched.classObject.Get(), classObject.Get());
        });
        if (found != classes_.end()) {
            ++found->uses;
            continue;
        }
        WatchedClass watched;
        watched.classObject = classObject;
        // The bubble phase is needed because the flags change on a definition, which is a child of
        // the class object listened to here.
        watched.connection =
            std::make_unique<CEventConnection>(classObject.Get(), static_cast<IKinovaneEvents*>(this), eventProperty,
                                               SOURCE_PHASE | BUBBLE_PHASE, nullptr, ltInstance);
        watched.uses = 1;
        classes_.push_back(std::move(watched));
    }
}

// Takes back what one Watch of the same class added, so the two must be called in pairs.
void CPropertyProvider::Unwatch(IUserClass* cls)
{
    for (const ComPtr<IUserClass>& each : ClassAndAncestors(cls)) {
        ComPtr<IUserObject> classObject = AsObject(each.Get());
        auto found = std::find_if(classes_.begin(), classes_.end(), [&](const WatchedClass& watched) {
            return classObject && SameComObject(watched.classObject.Get(), classObject.Get());
        });
        // With two objects of a class loaded, the first removal takes the count from 2 to 1 and
        // keeps the connection; the second erases the entry and its connection with it.
        if (found != classes_.end() && --found->uses <= 0)
            classes_.erase(found);
    }
}

STDMETHODIMP CPropertyProvider::DataCacheAdded(IQdDataCache* cache) noexcept
{
    if (!cache)
        return S_OK;
    return ComBoundary([&] {
        Fill(cache);
        return S_OK;
    });
}

// Makes the rows in a fixed order: the name, the object's own class, the instance class, then the
// remaining bases, with a category per class. A source that is no tree object, or has no class,
// keeps just what the loader read.
void CPropertyProvider::Fill(IQdDataCache* cache)
{
    // Named categories belong to one cache, so each load starts its list and its numbering afresh.
    categories_.clear();
    ComPtr<IUnknown> source;
    BestEffort(cache->get_Source(source.put()));
    ComPtr<IUserObject> object = AsObject(source.Get());
    ComPtr<IUserClass> cls;
    if (!object || FAILED(object->GetClass(cls.put())) || !cls)
        return;
    ComPtr<IUserClassRoot> root;
    object->GetRoot(root.put());
    ComPtr<IUserObject> top = AsObject(root.Get());

    // Comes after the check for a class, because DataCacheRemoved calls Unwatch under the same
    // condition and the counts have to match.
    Watch(cls.Get());
    const std::vector<ComPtr<IUserClass>> classes = ClassAndAncestors(cls.Get());

    if (object->DerivesFromID(kClassToolWrapper) == S_OK) {
        CTreeLockGuard lock;
        DescribeToolProperties(cache, object.Get());
    }

    // The loader reads what an object's automation face offers before the
    // provider is asked; a row the provider makes again goes, so that each
    // property shows once, through the schema and the undo history.
    LONG readBefore = 0;
    // These two marks separate old from new: rows below readBefore came from the loader, and items
    // from firstItem on are made by this load.
    cache->GetPropertyCount(&readBefore);
    const size_t firstItem = items_.size();

    Load load{cache, object.Get(), 0};
    BOOL editSystem = FALSE;
    DWORD flags = 0;
    object->GetFlags(kFlagSystem, &flags);
    // A system object's rows are all read-only unless EditSystemObjects is true at the root. A
    // missing root or a failed read counts as not allowed.
    if ((flags & kFlagSystem) &&
        (!top || FAILED(top->GetValueBoolByName(L"EditSystemObjects", &editSystem)) || !editSystem))
        load.extraFlags = kPropReadOnly;

    const LONG ownCategory = MakeClassCategory(load, cls.Get());
    ComPtr<IUserProperty> nameDefinition;
    if (SUCCEEDED(object->GetPropertyByName(L"Name", nameDefinition.put())) && nameDefinition)
        MakeItem(load, nameDefinition.Get(), ownCategory, true);
    MakeClassItems(load, cls.Get(), ownCategory);

    ComPtr<IUserClass> instance;
    // The instance class is placed directly after the object's own class, wherever it stands among
    // the ancestors. The loop below then skips it, or its rows would appear twice.
    if (SUCCEEDED(object->GetClassByID(kClassInstance, instance.put())) && instance &&
        !SameComObject(instance.Get(), cls.Get()))
        MakeClassItems(load, instance.Get(), MakeClassCategory(load, instance.Get()));

    for (size_t i = 1; i < classes.size(); ++i) {
        IUserClass* base = classes[i].Get();
        if (instance && SameComObject(base, instance.Get()))
            continue;
        MakeClassItems(load, base, MakeClassCategory(load, base));
    }
    // Has to come last, since it compares the loader's rows with the items made above. It reads
    // the loader's rows at indexes 0 to readBefore - 1, so it relies on new rows being added
    // behind them.
    RemoveReadAgain(cache, readBefore, firstItem);
}

void CPropertyProvider::RemoveReadAgain(IQdDataCache* cache, LONG readBefore, size_t firstItem)
{
    // The doubles are collected first and removed afterwards, because removing one inside the loop
    // would shift the indexes still to be read.
    std::vector<ComPtr<IQdProperty>> doubles;
    for (LONG i = 0; i < readBefore; ++i) {
        ComPtr<IQdProperty> property;
        CBstr name;
        if (FAILED(cache->GetProperty(i, property.put())) || !property || FAILED(property->get_Name(name.put())))
            continue;
        const std::wstring text = TextOfBstr(name);
        const bool made = std::any_of(items_.begin() + std::ptrdiff_t(firstItem), items_.end(), [&](const Item& item) {
            // An item whose browser row could not be made does not count, so the loader's row
            // stays as the one to show. The plain name is compared, not the displayed one, which
            // may end in an asterisk.
            return item.browserProperty && _wcsicmp(item.name.c_str(), text.c_str()) == 0;
        });
        if (made)
            doubles.push_back(std::move(property));
    }
    for (const ComPtr<IQdProperty>& property : doubles)
        cache->RemoveProperty(property.Get());
}

// Looks up a class with the same name as the object and copies the descriptions of its definitions
// to the loader's rows of the same names. Rows without a matching definition stay as they are.
void CPropertyProvider::DescribeToolProperties(IQdDataCache* cache, IUserObject* object)
{
    wchar_t name[256] = {};
    object->GetName(name, 256);
    ComPtr<IUserClass> described;
    if (FAILED(object->GetClassByName(name, described.put())) || !described)
        return;
    LONG count = 0;
    cache->GetPropertyCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdProperty> property;
        CBstr propertyName;
        if (FAILED(cache->GetProperty(i, property.put())) || !property ||
            FAILED(property->get_Name(propertyName.put())) || !propertyName.Get())
            continue;
        ComPtr<IUserProperty> definition;
        CBstr description;
        if (SUCCEEDED(described->ClassGetPropertyByName(propertyName.Get(), definition.put())) && definition &&
            SUCCEEDED(definition->get_Desc(description.put())))
            BestEffort(property->put_Description(description.Get()));
    }
}

LONG CPropertyProvider::MakeClassCategory(const Load& load, IUserClass* cls)
{
    ComPtr<IUserObject> classObject = AsObject(cls);
    std::wstring caption = StringValue(classObject.Get(), L"Caption");
    if (caption.empty()) {
        CBstr name;
        if (SUCCEEDED(cls->get_Name(name.put())))
            caption = TextOfBstr(name);
    }
    // The class object's id serves as the category's id, so these ids must stay apart from those
    // counted up from kNamedCategoryBase.
    const LONG id = LONG(IdOf(classObject.Get()));
    CBstr text = MakeBstr(caption.substr(0, kCategoryNameMax));
    load.cache->CreateCategory(text.Get(), id, nullptr, nullptr);
    return id;
}

void CPropertyProvider::MakeClassItems(const Load& load, IUserClass* cls, LONG category)
{
    ComPtr<IEnumUserObjects> definitions;
    if (FAILED(cls->GetProperties(definitions.put(), nullptr)))
        return;
    for (const ComPtr<IUserObject>& object : Listed(definitions.Get())) {
        ComPtr<IUserProperty> definition;
        if (SUCCEEDED(object.As(&definition)))
            MakeItem(load, definition.Get(), category, false);
    }
}

// Finds or makes the category a definition names. Case does not matter, so "Size" and "SIZE" share
// one.
LONG CPropertyProvider::CategoryFor(const Load& load, const std::wstring& name)
{
    const std::wstring cut = name.substr(0, kCategoryNameMax);
    for (const NamedCategory& category : categories_)
        if (_wcsicmp(category.name.c_str(), cut.c_str()) == 0)
            return category.id;
    // Numbers follow the count of recorded categories: the first gets the base, the second the
    // base plus 1. A category that could not be created is not recorded, so its number is used
    // again.
    const LONG id = kNamedCategoryBase + LONG(categories_.size());
    CBstr text = MakeBstr(cut);
    if (FAILED(load.cache->CreateCategory(text.Get(), id, nullptr, nullptr)))
        return id;
    categories_.push_back(NamedCategory{id, cut});
    return id;
}

// Turns one definition into a browser row and an item. Hidden definitions return before any
// category is looked up, so they leave no empty category behind.
void CPropertyProvider::MakeItem(const Load& load, IUserProperty* definition, LONG defaultCategory, bool nameItem)
{
    DWORD flags = 0;
    BestEffort(definition->get_PropFlags(&flags));
    flags |= load.extraFlags;
    if (flags & kPropHidden)
        return;
    CBstr nameText;
    if (FAILED(definition->get_Name(nameText.put())) || !nameText.Get())
        return;
    const std::wstring name = TextOfBstr(nameText);
    // The name has its own row from Fill; definitions called Name in the class or its bases would
    // show it again.
    if (!nameItem && _wcsicmp(name.c_str(), L"Name") == 0)
        return;
    ComPtr<IUserObject> definitionObject = AsObject(definition);
    const std::wstring categoryName = StringValue(definitionObject.Get(), L"Category");

    Item item;
    // The id is what ties a row to its objects in GetPropertyValue and SetPropertyValue. It is the
    // definition's, so objects with the same definition share it, and the name has one id for all
    // objects.
    item.id = nameItem ? kNamePropertyId : LONG(IdOf(definitionObject.Get()));
    item.name = name;
    item.object = ComPtr<IUserObject>(load.object);
    item.definition = ComPtr<IUserProperty>(definition);

    // Text is the type when the definition has none or it is nameless.
    std::wstring typeName = L"Text";
    ComPtr<IUserDataType> type;
    CBstr typeText;
    if (SUCCEEDED(definition->get_DataType(type.put())) && type && SUCCEEDED(type->get_Name(typeText.put())) &&
        typeText.Get() && *typeText.Get())
        typeName = TextOfBstr(typeText).substr(0, 63);

    // A value that cannot be read gives an empty row, not a missing one.
    CVariant value;
    if (FAILED(load.object->GetValue(definition, &value.Get())))
        VariantClear(&value.Get());
    const LONG category = categoryName.empty() ? defaultCategory : CategoryFor(load, categoryName);

    // The asterisk is for display: a required Length shows as "Length*", while item.name stays
    // "Length" for reading and writing by name.
    CBstr display = MakeBstr(name + ((flags & kPropRequired) ? L"*" : L""));
    CBstr typeBstr = MakeBstr(typeName);
    if (SUCCEEDED(load.cache->CreateProperty(display.Get(), typeBstr.Get(), item.id, category, &value.Get(), nullptr,
                                             item.browserProperty.put())) &&
        item.browserProperty) {
        IQdProperty* shown = item.browserProperty.Get();
        CBstr description;
        if (SUCCEEDED(definition->get_Desc(description.put())))
            BestEffort(shown->put_Description(description.Get()));
        // The required bit goes to the browser as it is, while the read-only bit has a different
        // value there and is translated.
        BestEffort(shown->put_Flags(LONG(flags & kPropRequired) | ((flags & kPropReadOnly) ? kBrowserReadOnly : 0)));
        ComPtr<IUserObject> entries;
        // Each child of the enumeration object is one choice: its name is the text shown and its
        // "Value" property the value set. A child where either cannot be read is left out and the
        // walk goes on.
        if (SUCCEEDED(definition->get_EnumValues(entries.put())) && entries) {
            ComPtr<IUserObject> entry;
            entries->GetFirstChild(entry.put());
            while (entry) {
                CVariant entryValue;
                wchar_t entryName[256] = {};
                if (SUCCEEDED(entry->GetValueByName(L"Value", &entryValue.Get())) &&
                    SUCCEEDED(entry->GetName(entryName, 256))) {
                    BSTR text = SysAllocString(entryName);
                    shown->CreateEnum(text, &entryValue.Get(), nullptr);
                    SysFreeString(text);
                }
                ComPtr<IUserObject> next;
                entry->GetNextSibling(next.put());
                entry = std::move(next);
            }
        }
    } else {
        // Null marks an item without a row, which onEvent and RemoveReadAgain test for. The item
        // is still recorded, so it takes part in reads and writes by id.
        item.browserProperty = nullptr;
    }
    items_.push_back(std::move(item));
}

STDMETHODIMP CPropertyProvider::DataCacheRemoved(IQdDataCache* cache) noexcept
{
    if (!cache)
        return S_OK;
    return ComBoundary([&] {
        ComPtr<IUnknown> source;
        BestEffort(cache->get_Source(source.put()));
        ComPtr<IUserObject> object = AsObject(source.Get());
        if (!object)
            return S_OK;
        ComPtr<IUserClass> cls;
        if (SUCCEEDED(object->GetClass(cls.put())) && cls)
            Unwatch(cls.Get());
        // Goes backwards, because an erase shifts just the entries behind it, which have been
        // looked at already.
        for (size_t i = items_.size(); i-- > 0;)
            if (SameComObject(items_[i].object.Get(), object.Get()))
                items_.erase(items_.begin() + std::ptrdiff_t(i));
        return S_OK;
    });
}

// ---- Values ----

STDMETHODIMP CPropertyProvider::GetPropertyValue(IQdProperty* property, VARIANT* value) noexcept
{
    LONG id = 0;
    if (!property || !value || FAILED(property->get_ID(&id)))
        return E_INVALIDARG;
    // Items may go while a value is read (a listener of the read): a copy.
    return ComBoundary([&] {
        std::vector<Item> reading;
        for (const Item& item : items_)
            if (item.id == id)
                reading.push_back(item);
        for (const Item& item : reading) {
            // The variant is reused from turn to turn, so what it held is freed before the next
            // read. The result is that of the last matching item, and without a match the value
            // stays untouched.
            VariantClear(value);
            if (FAILED(item.object->GetValueByName(item.name.c_str(), value)))
                VariantClear(value);
        }
        return S_OK;
    });
}

// Checks the value against the first matching object, then writes it to all of them. A refusal
// before the writing leaves every object as it was and is reported to the user.
STDMETHODIMP CPropertyProvider::SetPropertyValue(IQdProperty* property, VARIANT* value) noexcept
{
    LONG id = 0;
    if (!property || !value || FAILED(property->get_ID(&id)))
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        std::vector<Item> writing;
        // Works on a copy, since setting a value can run listeners that add or remove items.
        for (const Item& item : items_)
            if (item.id == id)
                writing.push_back(item);
        if (writing.empty())
            return S_OK;
        CVariant typed;
        const HRESULT read = V_VT(value) == VT_BSTR
                                 ? ReadTypedText(writing.front().object.Get(), writing.front().name, *value, typed)
                                 : S_FALSE;
        // `typed` holds a value only after S_OK, so it is not looked at otherwise. For a property
        // holding a VT_UI1, "256" ends here with DISP_E_OVERFLOW.
        if (FAILED(read) || (read == S_OK && IsNonFinite(typed.Get()))) {
            const std::wstring text = L"\"" + std::wstring(TextOf(V_BSTR(value))) + L"\" is not a valid value of \"" +
                                      writing.front().name + L"\"; it stays as it was.";
            ReportMessage(GetActiveWindow(), text.c_str(), L"Error", MB_OK | MB_ICONERROR);
            return FAILED(read) ? read : DISP_E_OVERFLOW;
        }
        // A value that cannot be the property's (of no property kind, NaN or
        // infinite, out of range) is refused before any object sees it.
        const HRESULT converted =
            read == S_OK ? S_OK : ReadTypedValue(writing.front().object.Get(), writing.front().name, *value, typed);
        if (FAILED(converted)) {
            const std::wstring text =
                L"The value given is no valid value of \"" + writing.front().name + L"\"; it stays as it was.";
            ReportMessage(GetActiveWindow(), text.c_str(), L"Error", MB_OK | MB_ICONERROR);
            return converted;
        }
        // Points at the converted copy, so the caller's variant is not changed. After S_FALSE the
        // value goes to the objects as it came.
        if (converted == S_OK)
            value = &typed.Get();
        // One change of several objects is one step of the undo history.
        const bool grouped = writing.size() > 1;
        IUserObject* first = writing.front().object.Get();
        if (grouped)
            first->BeginUndoGroup(writing.front().name.c_str());
        // Keeps the first failure and goes on: if the second of three objects refuses, the first
        // and third still change, and the second's code is returned.
        HRESULT refused = S_OK;
        bool changed = false;
        for (const Item& item : writing) {
            const HRESULT hr = item.object->SetValueByName(item.name.c_str(), value);
            if (SUCCEEDED(hr))
                changed = true;
            else if (SUCCEEDED(refused))
                refused = hr;
        }
        // The group is closed even when every object refused, and FALSE then tells that nothing
        // was changed.
        if (grouped)
            first->EndUndoGroup(changed ? TRUE : FALSE);
        if (FAILED(refused)) {
            const std::wstring text = RefusalText(writing.front().name, refused);
            ReportMessage(GetActiveWindow(), text.c_str(), L"Error", MB_OK | MB_ICONERROR);
        }
        return refused;
    });
}

// ---- Schema changes ----

STDMETHODIMP CPropertyProvider::onEvent(tagVornEvent* event) noexcept
{
    // Only a new value of a definition's PropFlags matters here; other property changes under the
    // watched classes are passed over.
    if (!event || event->type != eventProperty || !event->obj || !event->prop.Name ||
        _wcsicmp(event->prop.Name, L"PropFlags") != 0 || !event->prop.newValue)
        return S_OK;
    CVariant flags;
    if (FAILED(VariantChangeType(&flags.Get(), event->prop.newValue, 0, VT_UI4)))
        return S_OK;
    const bool readOnly = (V_UI4(&flags.Get()) & kPropReadOnly) != 0;
    // No early exit: one definition has a row for each loaded object that uses it.
    for (const Item& item : items_) {
        if (!item.browserProperty || !SameComObject(item.definition.Get(), event->obj))
            continue;
        LONG shown = 0;
        BestEffort(item.browserProperty->get_Flags(&shown));
        // Changes the read-only bit alone and keeps the rest: flags of 1 become 3 when set, and 3
        // become 1 when cleared.
        BestEffort(
            item.browserProperty->put_Flags(readOnly ? (shown | kBrowserReadOnly) : (shown & ~kBrowserReadOnly)));
    }
    return S_OK;
}

// Sets up a browser and connects a provider to its loader. It goes on past failures, so the caller
// must be ready for a null editManager or provider.
void PrepareBrowser(IQdPropertyBrowser* browser, short appearance, long labelWidth, ComPtr<IQdEditManager>& editManager,
                    ComPtr<CPropertyProvider>& provider) noexcept
{
    if (!browser)
        return;
    BestEffort(browser->put_Appearance(appearance));
    BestEffort(browser->put_LabelWidth(labelWidth));
    // With sorting off, rows and categories keep the order in which Fill makes them.
    BestEffort(browser->put_SortProperties(0));
    BestEffort(browser->put_SortCategories(0));
    if (FAILED(browser->get_EditManager(editManager.put())))
        editManager = nullptr;
    ComPtr<IQdComObjectLoader> loader;
    if (SUCCEEDED(browser->get_DataLoader(loader.put())) && loader)
        BestEffort(CPropertyProvider::CreateAdvised(loader.Get(), provider.put()));
}

} // namespace kinovane::panes
