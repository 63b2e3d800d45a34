/*
 * Holds the state and default behaviour that property types share: name, format, value type, named
 * values, and lists of drop-down editors and popups. The text format is kept twice, as a string
 * and as parsed tokens, and the two change together. Values become text through the tokens, or by
 * locale conversion when there are none, and typed text goes back the same way. Where a type may
 * behave differently, calls go through self_ and not to the core's own method. Loading fills a
 * separate Loaded first, and Commit then takes it over.
 */
#include "PropertyTypeCore.h"

#include "Collection.h"
#include "EditRequest.h"
#include "EditorInfo.h"
#include "EnumEntry.h"
#include "Module.h"
#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "com/TypeInfo.h"

#include <algorithm>

namespace kinovane::properties {
namespace {

// The types that TextWithTokens formats as numbers. With a format set, Booleans, dates and
// floating-point values are not among them and come out without text.
bool IsIntegerKind(VARTYPE type) noexcept
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// The locale's text of a value (VARIANT_LOCALBOOL), or the conversion's error.
HRESULT LocaleText(const VARIANT& value, CBstr& text) noexcept
{
    CVariant converted;
    const HRESULT hr = VariantChangeTypeEx(converted.put(), const_cast<VARIANT*>(&value), GetThreadLocale(),
                                           VARIANT_LOCALBOOL, VT_BSTR);
    if (SUCCEEDED(hr)) {
        // The string moves to text without a copy. Marking the variant empty keeps its destructor
        // from freeing the string a second time.
        text.Reset(V_BSTR(&converted.Get()));
        V_VT(&converted.Get()) = VT_EMPTY;
    }
    return hr;
}

// The length is passed along, so zeros inside the text survive. Even an empty text gives an
// allocated string; null means that memory ran out.
HRESULT NewText(std::wstring_view text, BSTR* out) noexcept
{
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The string an object's property gives, read by name; false when it has none.
bool ReadObjectText(IDispatch* object, const std::wstring& name, CBstr& text) noexcept
{
    // The value can have any type that converts to text, so a width of 5 is read as "5".
    CVariant read;
    if (FAILED(GetPropertyByDispatch(object, name.c_str(), read.put())))
        return false;
    return SUCCEEDED(LocaleText(read.Get(), text)) && text.Get();
}

template <class Interface>
HRESULT ItemAt(const std::vector<ComPtr<Interface>>& items, LONG index, Interface** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Indexes start at 0: with two items, -1 and 2 give E_FAIL and leave the output null. On
    // success the caller owns a reference.
    if (index < 0 || std::size_t(index) >= items.size())
        return E_FAIL;
    *out = items[index].CopyOut();
    return S_OK;
}

// Finds an item by name without regard to case. With duplicate names the earliest added wins, and
// an item that gives no name is passed over.
template <class Interface>
HRESULT ItemByName(const std::vector<ComPtr<Interface>>& items, BSTR name, Interface** out) noexcept
{
    if (out)
        *out = nullptr;
    if (!name)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    for (const ComPtr<Interface>& item : items) {
        CBstr itemName;
        BestEffort(item->get_Name(itemName.put()));
        if (itemName.Get() && _wcsicmp(itemName.Get(), name) == 0) {
            *out = item.CopyOut();
            return S_OK;
        }
    }
    return E_FAIL;
}

template <class Interface>
HRESULT IndexOf(const std::vector<ComPtr<Interface>>& items, Interface* wanted, LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // One COM object can be reached through different pointers, so identity goes through
        // SameComObject and not through ==.
        if (SameComObject(items[i].Get(), wanted)) {
            *index = LONG(i);
            return S_OK;
        }
    }
    return E_FAIL;
}

template <class Interface>
HRESULT RemoveItem(std::vector<ComPtr<Interface>>& items, Interface* wanted) noexcept
{
    LONG index = -1;
    if (FAILED(IndexOf(items, wanted, &index)))
        return E_FAIL;
    // Held until the function returns: if this was the last reference, the item's destruction
    // starts only after the list has closed the gap, and code it calls sees a consistent list.
    ComPtr<Interface> removed = std::move(items[index]);
    items.erase(items.begin() + index);
    return S_OK;
}

template <class Interface>
HRESULT RemoveItemByName(std::vector<ComPtr<Interface>>& items, BSTR name) noexcept
{
    // Keeps the item alive between the search and the removal.
    ComPtr<Interface> found;
    if (HRESULT hr = ItemByName(items, name, found.put()); FAILED(hr))
        return hr;
    return RemoveItem(items, found.Get());
}

// Writes the number of items and then lets them save themselves. No class identifier goes with
// them, so LoadItems must be told what to create.
template <class Interface>
HRESULT SaveItems(const std::vector<ComPtr<Interface>>& items, IStream* stream, BOOL clearDirty)
{
    if (HRESULT hr = WriteValue(stream, DWORD(items.size())); FAILED(hr))
        return hr;
    for (const ComPtr<Interface>& item : items) {
        ComPtr<IPersistStreamInit> persist;
        if (HRESULT hr = item.As(&persist); FAILED(hr))
            return hr;
        if (HRESULT hr = persist->Save(stream, clearDirty); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Reads what SaveItems wrote: a count, then that many items, made empty by create and filled from
// the stream. After a failure the items read so far stay in the vector, so pass one that can be
// thrown away.
template <class Interface, class Create>
HRESULT LoadItems(std::vector<ComPtr<Interface>>& items, IStream* stream, Create create)
{
    DWORD count = 0;
    if (HRESULT hr = ReadExact(stream, &count, sizeof count); FAILED(hr))
        return hr;
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<Interface> item;
        if (HRESULT hr = create(item.put()); FAILED(hr))
            return hr;
        ComPtr<IPersistStreamInit> persist;
        if (HRESULT hr = item.As(&persist); FAILED(hr))
            return hr;
        if (HRESULT hr = persist->Load(stream); FAILED(hr))
            return hr;
        items.push_back(item);
    }
    return S_OK;
}

} // namespace

// The core lives inside the type object, so the result is good only as long as the caller holds
// the type. Null means that the object is not one of the library's own types.
CPropertyTypeCore* TypeCoreOf(IUnknown* type) noexcept
{
    void* found = nullptr;
    if (!type || FAILED(type->QueryInterface(kTypeCoreMarker, &found)) || !found)
        return nullptr;
    // The marker answers the object itself; the reference it took goes back
    // at once (the caller holds the type).
    ReleaseReference(type);
    return &static_cast<ITypeCoreAccess*>(found)->TypeCore();
}

CPropertyTypeCore::CPropertyTypeCore(const TypeClass& typeClass, IQdPropertyType* self) noexcept
    : class_(typeClass), self_(self), varType_(typeClass.varType), guiType_(typeClass.guiType)
{
    // A constructor cannot return an error, and this one must not throw, so the outcome is noted
    // in complete_ for whoever creates the type.
    try {
        name_.Reset(SysAllocString(typeClass.keyword));
        if (typeClass.textFormat) {
            textFormat_.Reset(SysAllocString(typeClass.textFormat));
            tokens_ = ParseTextFormat(typeClass.textFormat);
        }
        // SysAllocString reports lack of memory with null and not with an exception, so the
        // strings are checked here. A class without a format needs no format string to be
        // complete.
        complete_ =
            name_.Get() && (!typeClass.textFormat || textFormat_.Get()) && SUCCEEDED(CCollection::Create(enums_.put()));
    } catch (const std::bad_alloc&) {
        complete_ = false;
    }
}

CPropertyTypeCore::~CPropertyTypeCore() = default;

void CPropertyTypeCore::AddPoints(CConnectionPoint* events, CConnectionPoint* changes) noexcept
{
    events_ = events;
    changes_ = changes;
    // Keeps an earlier failure: points that are in order do not make an incomplete core complete.
    complete_ = complete_ && events && changes;
}

void CPropertyTypeCore::SetOwners(IQdEditManager* manager, IQdPropertyBrowser* browser) noexcept
{
    manager_ = manager;
    browser_ = browser;
}

void CPropertyTypeCore::Changed(DISPID id) noexcept
{
    ReportChanged(changes_, id);
}

void CPropertyTypeCore::RedrawList() noexcept
{
    // A type can exist without a browser; a change of format then has nothing to redraw.
    if (browser_)
        browser_->RedrawList();
}

HRESULT CPropertyTypeCore::GetName(BSTR* name) noexcept
{
    return CopyBstrOut(name_.Get(), name);
}

HRESULT CPropertyTypeCore::PutName(BSTR name) noexcept
{
    // An empty or null name is passed over with S_OK, so the type keeps the name it has.
    if (SysStringLen(name) == 0)
        return S_OK;
    if (HRESULT hr = AssignBstr(name_, name); FAILED(hr))
        return hr;
    // Listeners and the browser hear of the name only after it is in place, because they may read
    // it back at once.
    Changed(kTypeNameId);
    if (browser_)
        browser_->RefreshPropertyType(self_);
    return S_OK;
}

HRESULT CPropertyTypeCore::GetBaseClass(BSTR* keyword) noexcept
{
    // The keyword is fixed by the class, unlike the name, which starts out equal to it and can be
    // changed.
    if (!keyword)
        return E_POINTER;
    *keyword = SysAllocString(class_.keyword);
    return *keyword ? S_OK : E_OUTOFMEMORY;
}

HRESULT CPropertyTypeCore::GetGuiType(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = guiType_;
    return S_OK;
}

HRESULT CPropertyTypeCore::PutGuiType(LONG value) noexcept
{
    guiType_ = value;
    Changed(kGuiTypeId);
    return S_OK;
}

HRESULT CPropertyTypeCore::GetTextFormat(BSTR* format) noexcept
{
    return CopyBstrOut(textFormat_.Get(), format);
}

HRESULT CPropertyTypeCore::PutTextFormat(BSTR format) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        // Parsed before anything is assigned: if this throws, the old string and the old tokens
        // both stay and still belong together.
        FormatTokens tokens = ParseTextFormat(TextOf(format));
        if (HRESULT hr = AssignBstr(textFormat_, format); FAILED(hr))
            return hr;
        tokens_ = std::move(tokens);
        Changed(kTextFormatId);
        RedrawList();
        return S_OK;
    });
}

HRESULT CPropertyTypeCore::Draw(HDC dc, IQdProperty* property, VARIANT* value, RECT* rect) noexcept
{
    if (!rect)
        return E_POINTER;
    CBstr text;
    // Asked through self_, so a type with its own GetTextValue gets its text drawn without
    // overriding Draw.
    self_->GetTextValue(property, value, text.put());
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter; DT_VCENTER
    // works only together with DT_SINGLELINE.
    if (text.Get())
        DrawTextW(dc, text.Get(), -1, rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return S_OK;
}

// Offers the edit to the event sinks as a request object. S_OK means that a sink cancelled it and
// the caller should do nothing more; E_FAIL means that nobody did, or that the request could not
// be made, and the type's own editing may follow.
HRESULT CPropertyTypeCore::EditValue(IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept
{
    ComPtr<CEditRequest> request;
    if (FAILED(CEditRequest::Create(request.put())))
        return E_FAIL;
    // A missing rectangle reaches the sinks as an empty one at 0, 0.
    const RECT area = rect ? *rect : RECT{};
    request->Fill(property, self_, browser_, area, button, delta);
    try {
        FireEach<IQdPropertyTypeEvents>(events_,
                                        [&](IQdPropertyTypeEvents* sink) { sink->OnEditValue(self_, request.Get()); });
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    return request->Cancelled() ? S_OK : E_FAIL;
}

// Builds the text of a value from the format tokens. Objects, and any value while a format object
// is set, go through the first branch; strings and integers have their own, and other types add
// nothing.
HRESULT CPropertyTypeCore::TextWithTokens(const VARIANT& value, std::wstring& text)
{
    const VARTYPE type = V_VT(&value);
    if (type == VT_DISPATCH || type == VT_UNKNOWN || formatObject_) {
        ComPtr<IDispatch> object;
        // The format object goes before the value: it receives the value in its Value property,
        // and the tokens then read the results from its other properties.
        if (formatObject_) {
            object = formatObject_;
            PutPropertyByDispatch(object.Get(), L"Value", value);
        } else if (V_UNKNOWN(&value)) {
            BestEffort(V_UNKNOWN(&value)->QueryInterface(__uuidof(IDispatch), object.put_void()));
        }
        for (const FormatToken& token : tokens_) {
            // With tokens for the literal "W " and a property that reads 5, the text is "W 5". A
            // property that cannot be read adds nothing, and literals are left out when the value
            // is a string.
            if (token.kind == TokenKind::Literal && type != VT_BSTR) {
                text += token.text;
            } else if (token.IsProperty() && object) {
                CBstr part;
                if (ReadObjectText(object.Get(), token.text, part))
                    text += TextOf(part.Get());
            }
        }
        return S_OK;
    }
    // A string shows through its value-text tokens. A literal counts only when it is the entire
    // format, and then it appears whatever the string holds.
    if (type == VT_BSTR) {
        for (const FormatToken& token : tokens_) {
            if (token.kind == TokenKind::ValueText)
                text += TextOf(V_BSTR(&value));
            else if (token.kind == TokenKind::Literal && tokens_.size() == 1)
                text += token.text;
        }
        return S_OK;
    }
    if (IsIntegerKind(type)) {
        CVariant number;
        // IntegerText works on an unsigned 32-bit number. If the conversion fails, only the
        // literals remain.
        if (SUCCEEDED(VariantChangeType(number.put(), const_cast<VARIANT*>(&value), 0, VT_UI4)))
            text = IntegerText(tokens_, V_UI4(&number.Get()));
        else
            for (const FormatToken& token : tokens_)
                if (token.kind == TokenKind::Literal)
                    text += token.text;
    }
    return S_OK;
}

HRESULT CPropertyTypeCore::GetTextValue(IQdProperty*, VARIANT* value, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // A missing value has no text, which is not an error. Conversions that fail below end the same
    // way: S_OK with a null string.
    if (!value)
        return S_OK;
    return ComBoundary([&]() -> HRESULT {
        // Without a format an object shows its Name property, and any other value shows its
        // conversion in the thread's locale.
        if (tokens_.empty()) {
            const VARTYPE type = V_VT(value);
            if (type == VT_DISPATCH || type == VT_UNKNOWN) {
                ComPtr<IDispatch> object;
                if (V_UNKNOWN(value))
                    BestEffort(V_UNKNOWN(value)->QueryInterface(__uuidof(IDispatch), object.put_void()));
                CVariant name;
                if (object && SUCCEEDED(GetPropertyByDispatch(object.Get(), L"Name", name.put())) &&
                    V_VT(&name.Get()) == VT_BSTR) {
                    *text = V_BSTR(&name.Get());
                    // The string belongs to the caller now, so the variant must not free it.
                    V_VT(&name.Get()) = VT_EMPTY;
                }
                return S_OK;
            }
            CBstr converted;
            if (SUCCEEDED(LocaleText(*value, converted)))
                *text = converted.Detach();
            return S_OK;
        }
        std::wstring built;
        TextWithTokens(*value, built);
        // An empty result stays null. Callers such as CPictureType::Draw take that as the sign to
        // show a text of their own.
        if (!built.empty())
            NewText(built, text);
        return S_OK;
    });
}

HRESULT CPropertyTypeCore::ReadValueFromText(IQdProperty* property, BSTR text, VARIANT* value)
{
    // Without a format the text is first stored as a string and then converted to varType_. With
    // VT_I4, "12" becomes the number 12, while "abc" does not convert and stays a string for the
    // caller to judge.
    if (tokens_.empty()) {
        BSTR copy = nullptr;
        if (HRESULT hr = CopyBstr(text, &copy); FAILED(hr))
            return hr;
        V_VT(value) = VT_BSTR;
        V_BSTR(value) = copy;
        CVariant converted;
        if (SUCCEEDED(VariantChangeTypeEx(converted.put(), value, GetThreadLocale(), VARIANT_LOCALBOOL, varType_))) {
            // Frees the string copy before the converted value takes its place.
            VariantClear(value);
            converted.MoveTo(*value);
        }
        return S_OK;
    }
    // Splits the typed text along the tokens, so that the entries hold what stood where each part
    // of the format belongs.
    const FormatTokens entries = ReadAgainstFormat(tokens_, TextOf(text));
    if (varType_ == VT_BSTR || varType_ == VT_DISPATCH) {
        // Editable parts are written straight into the object the property holds now, one property
        // for each entry. Literals and the other tokens are skipped, and a part that the object
        // refuses does not stop the rest.
        if (varType_ == VT_DISPATCH && property) {
            CVariant current;
            BestEffort(property->get_Value(current.put()));
            if (V_VT(&current.Get()) == VT_DISPATCH && V_DISPATCH(&current.Get())) {
                for (const FormatToken& entry : entries) {
                    if (entry.kind != TokenKind::EditableProperty)
                        continue;
                    CVariant part;
                    V_VT(part.put()) = VT_BSTR;
                    V_BSTR(&part.Get()) = SysAllocStringLen(entry.read.data(), UINT(entry.read.size()));
                    PutPropertyByDispatch(V_DISPATCH(&current.Get()), entry.text.c_str(), part.Get());
                }
            }
        }
        // For strings and objects alike the returned value is the whole typed text; for objects
        // the edit itself was done above, on the object.
        BSTR copy = nullptr;
        if (HRESULT hr = CopyBstr(text, &copy); FAILED(hr))
            return hr;
        V_VT(value) = VT_BSTR;
        V_BSTR(value) = copy;
        return S_OK;
    }
    switch (varType_) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4: {
        // The number is read as unsigned 32-bit and then narrowed. With VT_UI1, 200 becomes a
        // byte, but 300 does not fit and stays a VT_UI4.
        V_VT(value) = VT_UI4;
        V_UI4(value) = IntegerFromEntries(entries);
        CVariant converted;
        if (SUCCEEDED(VariantChangeType(converted.put(), value, 0, varType_)))
            converted.MoveTo(*value);
        return S_OK;
    }
    default:
        return S_OK;
    }
}

HRESULT CPropertyTypeCore::SetTextValue(IQdProperty* property, BSTR text, VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    // Done before anything can fail, so a failed read leaves a valid empty variant. The result is
    // S_OK even then, and callers look at the variant's type.
    VariantInit(value);
    ComBoundary([&] { return ReadValueFromText(property, text, value); });
    return S_OK;
}

HRESULT CPropertyTypeCore::GetFormattedValue(IQdProperty* property, VARIANT* value, VARIANT* result) noexcept
{
    if (!value || !result)
        return E_POINTER;
    VariantInit(result);
    // Only string types give their formatted text; for the others the formatted value is a copy of
    // the value.
    if (varType_ != VT_BSTR)
        return VariantCopy(result, value);
    BSTR text = nullptr;
    // A null text is fine here, since a null BSTR in a variant counts as an empty string.
    self_->GetTextValue(property, value, &text);
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = text;
    return S_OK;
}

HRESULT CPropertyTypeCore::GetEnums(IQdCollection** entries) noexcept
{
    if (!entries)
        return E_POINTER;
    *entries = enums_.CopyOut();
    return S_OK;
}

HRESULT CPropertyTypeCore::GetVarType(VARTYPE* type) noexcept
{
    if (!type)
        return E_POINTER;
    *type = varType_;
    return S_OK;
}

HRESULT CPropertyTypeCore::PutVarType(VARTYPE type) noexcept
{
    // Decides what later typed text is converted to. Values that properties already hold are not
    // touched.
    varType_ = type;
    return S_OK;
}

HRESULT CPropertyTypeCore::GetFormatObject(IDispatch** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = formatObject_.CopyOut();
    return S_OK;
}

HRESULT CPropertyTypeCore::PutFormatObject(IDispatch* object) noexcept
{
    // Null takes the format object away, and tokens read from the value itself again.
    formatObject_ = ComPtr<IDispatch>(object);
    return S_OK;
}

HRESULT CPropertyTypeCore::AddEnum(BSTR name, VARIANT* value, IPictureDisp* picture, IQdEnum** entry) noexcept
{
    if (entry)
        *entry = nullptr;
    // Without a collection the call does nothing, and entry stays null despite S_OK.
    if (!enums_)
        return S_OK;
    ComPtr<IQdEnum> made;
    if (HRESULT hr = CEnumEntry::Create(name, value, picture, made.put()); FAILED(hr))
        return hr;
    // Borrows the reference in made, so it is not cleared.
    VARIANT item;
    V_VT(&item) = VT_DISPATCH;
    V_DISPATCH(&item) = made.Get();
    if (HRESULT hr = enums_->Add(&item); FAILED(hr))
        return hr;
    // The entry is handed out only after the collection has accepted it, so a caller never gets
    // one that is missing from the list.
    if (entry)
        *entry = made.Detach();
    return S_OK;
}

HRESULT CPropertyTypeCore::GetDropDownCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = LONG(dropDowns_.size());
    return S_OK;
}

HRESULT CPropertyTypeCore::AddDropDown(BSTR name, BSTR clsid, BSTR eventName, BSTR hideEvent,
                                       IQdDropDownInfo** out) noexcept
{
    if (out)
        *out = nullptr;
    ComPtr<IQdDropDownInfo> made;
    if (FAILED(CDropDownInfo::Create(name, clsid, eventName, hideEvent, made.put())))
        return E_FAIL;
    return ComBoundary([&]() -> HRESULT {
        // The list takes a reference of its own, and the one in made then goes to the caller. If
        // the list cannot grow, out is still null and nothing was added.
        dropDowns_.push_back(made);
        if (out)
            *out = made.Detach();
        return S_OK;
    });
}

HRESULT CPropertyTypeCore::GetDropDown(LONG index, IQdDropDownInfo** out) noexcept
{
    return ItemAt(dropDowns_, index, out);
}
HRESULT CPropertyTypeCore::GetDropDownByName(BSTR name, IQdDropDownInfo** out) noexcept
{
    return ItemByName(dropDowns_, name, out);
}
HRESULT CPropertyTypeCore::FindDropDown(IQdDropDownInfo* dropDown, LONG* index) noexcept
{
    return IndexOf(dropDowns_, dropDown, index);
}
HRESULT CPropertyTypeCore::RemoveDropDown(IQdDropDownInfo* dropDown) noexcept
{
    return RemoveItem(dropDowns_, dropDown);
}
HRESULT CPropertyTypeCore::RemoveDropDownByName(BSTR name) noexcept
{
    return RemoveItemByName(dropDowns_, name);
}
HRESULT CPropertyTypeCore::RemoveAllDropDowns() noexcept
{
    // The list is already empty when the editors are released at the end of the function, so code
    // that runs during a release cannot meet a half-cleared list.
    std::vector<ComPtr<IQdDropDownInfo>> removed;
    removed.swap(dropDowns_);
    return S_OK;
}

HRESULT CPropertyTypeCore::GetPopupCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = LONG(popups_.size());
    return S_OK;
}

HRESULT CPropertyTypeCore::AddPopup(BSTR name, BSTR clsid, IQdPopupInfo** out) noexcept
{
    if (out)
        *out = nullptr;
    ComPtr<IQdPopupInfo> made;
    if (FAILED(CPopupInfo::Create(name, clsid, made.put())))
        return E_FAIL;
    // As in AddDropDown, the popup is in the list before the caller gets it, and out is optional.
    return ComBoundary([&]() -> HRESULT {
        popups_.push_back(made);
        if (out)
            *out = made.Detach();
        return S_OK;
    });
}

HRESULT CPropertyTypeCore::GetPopup(LONG index, IQdPopupInfo** out) noexcept
{
    return ItemAt(popups_, index, out);
}
HRESULT CPropertyTypeCore::GetPopupByName(BSTR name, IQdPopupInfo** out) noexcept
{
    return ItemByName(popups_, name, out);
}
HRESULT CPropertyTypeCore::FindPopup(IQdPopupInfo* popup, LONG* index) noexcept
{
    return IndexOf(popups_, popup, index);
}
HRESULT CPropertyTypeCore::RemovePopup(IQdPopupInfo* popup) noexcept
{
    return RemoveItem(popups_, popup);
}
HRESULT CPropertyTypeCore::RemovePopupByName(BSTR name) noexcept
{
    return RemoveItemByName(popups_, name);
}
HRESULT CPropertyTypeCore::RemoveAllPopups() noexcept
{
    // Swapped out first, for the same reason as in RemoveAllDropDowns.
    std::vector<ComPtr<IQdPopupInfo>> removed;
    removed.swap(popups_);
    return S_OK;
}

// Null means that the setting has no list of named values; the three browsing methods below answer
// that with E_INVALIDARG.
const SettingValues* CPropertyTypeCore::FindSettingValues(DISPID id) const noexcept
{
    for (const SettingValues& list : class_.settingValues)
        if (list.id == id)
            return &list;
    return nullptr;
}

// Gives a nested browser two parallel arrays, the texts and their cookies. The caller frees the
// arrays and the strings with CoTaskMemFree.
HRESULT CPropertyTypeCore::GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept
{
    if (!strings || !cookies)
        return E_POINTER;
    const SettingValues* list = FindSettingValues(id);
    if (!list)
        return E_INVALIDARG;
    const ULONG count = ULONG(list->values.size());
    strings->pElems = static_cast<LPOLESTR*>(CoTaskMemAlloc(count * sizeof(LPOLESTR)));
    cookies->pElems = static_cast<DWORD*>(CoTaskMemAlloc(count * sizeof(DWORD)));
    // The counts stay 0 until everything is filled in, so a caller never sees a count without its
    // entries.
    strings->cElems = cookies->cElems = 0;
    if (!strings->pElems || !cookies->pElems) {
        // CoTaskMemFree accepts null, so it does not matter which of the two allocations failed.
        CoTaskMemFree(strings->pElems);
        CoTaskMemFree(cookies->pElems);
        strings->pElems = nullptr;
        cookies->pElems = nullptr;
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < count; ++i) {
        // The closing zero is copied too: a text of 3 letters takes (3 + 1) * 2 = 8 bytes.
        const std::size_t bytes = (wcslen(list->values[i].text) + 1) * sizeof(wchar_t);
        strings->pElems[i] = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (strings->pElems[i])
            memcpy(strings->pElems[i], list->values[i].text, bytes);
        // The cookie is the position in the list, which GetPredefinedValue uses as its index.
        cookies->pElems[i] = i;
    }
    strings->cElems = cookies->cElems = count;
    return S_OK;
}

HRESULT CPropertyTypeCore::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    const SettingValues* list = FindSettingValues(id);
    // Cookies come from outside, so the range is checked: for a list of 3 values, 0 to 2 are
    // valid.
    if (!list || cookie >= list->values.size())
        return E_INVALIDARG;
    VariantInit(value);
    V_VT(value) = VT_I2;
    V_I2(value) = list->values[cookie].value;
    return S_OK;
}

HRESULT CPropertyTypeCore::GetDisplayString(DISPID id, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    const SettingValues* list = FindSettingValues(id);
    if (!list)
        return E_INVALIDARG;
    CVariant current;
    DISPPARAMS none{};
    // The current setting is read through the type's own dispatch interface, so settings that only
    // a derived class knows are found as well.
    if (FAILED(self_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, current.put(), nullptr,
                             nullptr)))
        return E_FAIL;
    CVariant number;
    if (FAILED(VariantChangeType(number.put(), &current.Get(), 0, VT_UI4)))
        return E_INVALIDARG;
    for (const SettingValue& entry : list->values) {
        // A negative value can arrive widened in two ways: -1 is 65535 when its 16 bits are taken
        // as unsigned, and 4294967295 when the sign was extended. Either matches the entry.
        if (ULONG(USHORT(entry.value)) == V_UI4(&number.Get()) || ULONG(LONG(entry.value)) == V_UI4(&number.Get())) {
            *text = SysAllocString(entry.text);
            return *text ? S_OK : E_OUTOFMEMORY;
        }
    }
    return E_INVALIDARG;
}

HRESULT CPropertyTypeCore::MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept
{
    if (!category)
        return E_POINTER;
    // The listed settings go to category 300, all others to 301. GetCategoryName relies on the
    // same two numbers.
    static constexpr DISPID kDataType[] = {kTypeNameId, kGuiTypeId, kTextFormatId, 1003, 1014, kVarTypeId};
    *category = std::find(std::begin(kDataType), std::end(kDataType), id) != std::end(kDataType) ? 300 : 301;
    return S_OK;
}

HRESULT CPropertyTypeCore::GetCategoryName(PROPCAT category, BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    const UINT id = category == 300 ? kDataTypeCategoryTitle : class_.categoryTitle;
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW copies nothing and points text at the resource itself.
    // That text has no closing zero, so the returned length must be used.
    const int length = LoadStringW(ModuleInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    *name = SysAllocStringLen(length > 0 ? text : L"", UINT(std::max(length, 0)));
    return *name ? S_OK : E_OUTOFMEMORY;
}

// Reads the settings in the order in which SaveBase and SaveClassVersion write them, without
// touching the object. The first failure ends it, and the caller drops loaded with whatever it
// holds.
HRESULT CPropertyTypeCore::LoadBase(IStream* stream, Loaded& loaded)
{
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &loaded.guiType, sizeof loaded.guiType); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadStringRecord(loaded.name.put(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadStringRecord(loaded.textFormat.put(), stream); FAILED(hr))
        return hr;
    // The editors are made without names or classes, because these come from the stream when the
    // item loads itself.
    if (HRESULT hr = LoadItems(
            loaded.dropDowns, stream,
            [](IQdDropDownInfo** out) { return CDropDownInfo::Create(nullptr, nullptr, nullptr, nullptr, out); });
        FAILED(hr))
        return hr;
    if (HRESULT hr = LoadItems(loaded.popups, stream,
                               [](IQdPopupInfo** out) { return CPopupInfo::Create(nullptr, nullptr, out); });
        FAILED(hr))
        return hr;
    // Kept for LoadExtra, which receives it as the version of the class's own settings.
    return ReadExact(stream, &loaded.classVersion, sizeof loaded.classVersion);
}

void CPropertyTypeCore::Commit(Loaded& loaded)
{
    // The only step here that can run out of memory comes first; the rest moves and swaps. A
    // failure therefore leaves the old settings complete.
    FormatTokens tokens = ParseTextFormat(TextOf(loaded.textFormat.Get()));
    guiType_ = loaded.guiType;
    name_ = std::move(loaded.name);
    textFormat_ = std::move(loaded.textFormat);
    tokens_ = std::move(tokens);
    // The old editors end up in loaded and are released with it. The value type and the named
    // values are not in the stream and stay as they are.
    dropDowns_.swap(loaded.dropDowns);
    popups_.swap(loaded.popups);
}

// The order and sizes written here are what LoadBase expects; a change in one needs the same
// change in the other.
HRESULT CPropertyTypeCore::SaveBase(IStream* stream, BOOL clearDirty)
{
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, guiType_); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStringRecord(name_.Get(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStringRecord(textFormat_.Get(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = SaveItems(dropDowns_, stream, clearDirty); FAILED(hr))
        return hr;
    return SaveItems(popups_, stream, clearDirty);
}

// Kept apart from SaveBase so that this word stands directly before the class's own settings.
HRESULT CPropertyTypeCore::SaveClassVersion(IStream* stream)
{
    return WriteVersion(stream);
}

} // namespace kinovane::properties
