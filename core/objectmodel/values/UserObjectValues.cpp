// Property values of objects: the read chain (emulated, stored, class default,
// property default), writing with coercion and announcement, the typed
// getters, and the referrer lists that keep ObjectRef values consistent.
#include "tree/UserObject.h"

#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "classes/DataTypeObject.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"
#include "streams/StreamPropertyCache.h"

#include <utility>

namespace kinovane {

namespace {

// A VARIANT cleared when it goes out of scope. An empty one needs no call:
// a value read from a stream passes through two that end up empty.
struct CVariant {
    VARIANT v;
    CVariant() noexcept { V_VT(&v) = VT_EMPTY; }
    ~CVariant()
    {
        if (V_VT(&v) != VT_EMPTY)
            VariantClear(&v);
    }
    // A member-wise copy would leave two destructors freeing the same string or releasing the same
    // object.
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
};

// A copy of a value; a value that cannot be copied is kept as the error.
void CopyOrError(VARIANT* to, const VARIANT* from) noexcept
{
    VariantInit(to);
    if (HRESULT hr = VariantCopy(to, const_cast<VARIANT*>(from)); FAILED(hr)) {
        // The failure stays visible as a VT_ERROR value that carries the HRESULT, and clearing
        // such a value frees nothing.
        V_VT(to) = VT_ERROR;
        V_ERROR(to) = hr;
    }
}

std::wstring PropertyName(CUserObject* propertyObject)
{
    // The result is a copy of its own, so callers can hand its characters to event handlers after
    // they let go of the tree lock.
    return std::wstring(CutName(propertyObject->Name()));
}

bool DataTypeDerivesFrom(IUserDataType* dataType, DWORD classID) noexcept
{
    // The class test needs the type's IUserObject face. A null type, or one without that face,
    // counts as not derived.
    ComPtr<IUserObject> object;
    if (!dataType || FAILED(dataType->QueryInterface(IID_PPV_ARGS(object.put()))))
        return false;
    return object->DerivesFromID(classID) == S_OK;
}

// The object an ObjectRef value points to, as IUnknown identity; null for none.
IUnknown* ReferencedObject(const VARIANT& value) noexcept
{
    // The pointer is borrowed from the value: no reference is added, so it is good only while the
    // value keeps its content.
    return (V_VT(&value) == VT_DISPATCH) ? V_DISPATCH(&value) : nullptr;
}

} // namespace

CUserObject* CUserObject::ResolveProperty(IUserProperty* property) const noexcept
{
    return Resolve(property);
}

CValueNode* CUserObject::FindValueNode(const CUserObject* propertyObject) const noexcept
{
    // Nodes match by the address of the property object, not by name. StoreValue and
    // SetStoredValue search here before they add a node, which keeps one node per property.
    for (CValueNode* node = values_; node; node = node->next)
        if (node->propertyObject == propertyObject)
            return node;
    return nullptr;
}

void CUserObject::RemoveValueNode(CValueNode* node) noexcept
{
    // Walking the links instead of the nodes lets the head and an inner node be unlinked in the
    // same way. Referrer lists are not touched here; StoreValue reports the old value before it
    // calls this.
    for (CValueNode** link = &values_; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            ReleaseValueNode(node);
            return;
        }
    }
}

void CUserObject::FreeValues() noexcept
{
    // The next node is read before the current one is released. ReleaseObjectRefs finds its
    // targets through these nodes, so it has to run before this does.
    while (CValueNode* node = values_) {
        values_ = node->next;
        ReleaseValueNode(node);
    }
}

// ---- Defaults and built-in attributes ----

HRESULT CUserObject::GetDefaultValue(IUserProperty* property, VARIANT* out) noexcept
{
    if (!property || !out)
        return E_INVALIDARG;
    VariantInit(out);
    // A default set by the class wins over the property's own default, which is kept as text and
    // coerced for this object on each call.
    if (class_ && SUCCEEDED(class_->GetClassDefault(property, out)))
        return S_OK;
    BSTR text = nullptr;
    if (HRESULT hr = property->get_DefaultValue(&text); FAILED(hr))
        return hr;
    // This VARIANT only borrows the string. The string is freed once below, whether or not the
    // coercion succeeds, so the VARIANT itself must not be cleared.
    VARIANT source;
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = text;
    HRESULT hr = property->CoerceValue(AsUserObject(), &source, out);
    SysFreeString(text);
    return hr;
}

HRESULT CUserObject::FindPropertyFace(const wchar_t* name, ComPtr<IUserProperty>& out) noexcept
{
    // A null name is treated like an unknown one. Callers choose their own error: E_FAIL for the
    // default, E_INVALIDARG for reading and writing a value by name.
    CUserObject* property = name ? FindProperty(name) : nullptr;
    if (!property)
        return E_FAIL;
    return property->QueryInterface(IID_PPV_ARGS(out.put()));
}

HRESULT CUserObject::GetDefaultValueByName(const wchar_t* name, VARIANT* out) noexcept
{
    // The lock covers both the lookup and the read, so the property found by name is still the one
    // whose default is read.
    CTreeLockGuard lock;
    ComPtr<IUserProperty> face;
    if (FAILED(FindPropertyFace(name, face)))
        return E_FAIL;
    return GetDefaultValue(face.Get(), out);
}

HRESULT CUserObject::GetSystemAttribute(const wchar_t* name, IUserProperty*, VARIANT* out) noexcept
{
    if (!name || !out)
        return E_FAIL;
    // Just two attributes are answered from the object itself. E_FAIL for other names makes
    // GetValueInternal go on to the stored value and the defaults. An object without a GUID yields
    // an empty string, not a failure.
    const std::wstring* text = nullptr;
    if (NamesEqual(name, L"name"))
        text = &name_;
    else if (NamesEqual(name, L"_guid"))
        text = &Guid();
    else
        return E_FAIL;
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = SysAllocStringLen(text->data(), UINT(text->size()));
    return V_BSTR(out) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CUserObject::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    // The result 1 means not handled here. It is neither S_OK nor a negative error, and
    // SetValueInternal relies on that to tell such a write from a finished or failed one.
    if (!name || !value || V_VT(value) != VT_BSTR || !V_BSTR(value))
        return 1;
    if (NamesEqual(name, L"name"))
        return Rename(V_BSTR(value), property, 2);
    if (NamesEqual(name, L"_guid")) {
        // SetGuid can throw std::bad_alloc, which must not leave this noexcept method.
        return ComBoundary([&] {
            SetGuid(std::wstring_view(V_BSTR(value), SysStringLen(V_BSTR(value))));
            return S_OK;
        });
    }
    return 1;
}

// ---- Reading ----

HRESULT CUserObject::GetValueInternal(IUserProperty* property, DWORD, VARIANT* out) noexcept
{
    if (!property || !out)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    CUserObject* propertyObject = ResolveProperty(property);
    if (!propertyObject)
        return E_FAIL;
    V_VT(out) = VT_EMPTY;
    DWORD propFlags = 0;
    BestEffort(property->get_PropFlags(&propFlags));
    if (propFlags & kPropEmulated) {
        const std::wstring name = PropertyName(propertyObject);
        CVariant local;
        bool prevented = false;
        // Handlers run without the tree lock. What they need was taken before: the name is a copy,
        // and the value goes into a local.
        if (root_) {
            CLockRelease unlocked(TreeLock());
            root_->FireGetValue(this, propertyObject, name.c_str(), &local.v, &prevented);
        }
        // A handler that sets prevented supplies the value itself. Otherwise the built-in
        // attribute is tried, and if there is none the read goes on as for an ordinary property.
        if (prevented || SUCCEEDED(GetSystemAttribute(name.c_str(), property, &local.v)))
            return property->CoerceValue(AsUserObject(), &local.v, out);
    }
    // The node is looked up after the event, so a value that a handler has just stored or removed
    // is taken into account.
    if (CValueNode* node = FindValueNode(propertyObject))
        return VariantCopy(out, &node->value);
    return GetDefaultValue(property, out);
}

STDMETHODIMP CUserObject::GetValueByName(LPCWSTR Name, VARIANT* pVal) noexcept
{
    if (!Name || !pVal)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    ComPtr<IUserProperty> face;
    if (FAILED(FindPropertyFace(Name, face)))
        return E_INVALIDARG;
    // The 2 changes nothing for a read: GetValueInternal leaves that parameter unnamed.
    return GetValueInternal(face.Get(), 2, pVal);
}

STDMETHODIMP CUserObject::GetValue(IUserProperty* pprop, VARIANT* pVal) noexcept
{
    return GetValueInternal(pprop, 2, pVal);
}

// ---- Writing ----

HRESULT CUserObject::SetValueInternal(IUserProperty* property, DWORD flags, const VARIANT* value) noexcept
{
    // A write passes through up to three stages after coercion: an emulated property is offered to
    // handlers and built-in attributes, an Invoke property only raises an event, and the others
    // reach StoreValue.
    if (!property || !value)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    CUserObject* propertyObject = ResolveProperty(property);
    if (!propertyObject)
        return E_FAIL;
    ComPtr<IUserDataType> dataType;
    if (FAILED(property->get_DataType(dataType.put())) || !dataType)
        return E_FAIL;
    // Coercion comes before any event or change, so a value the type refuses leaves the object as
    // it was. An empty value skips it, because empty asks for a reset to the default.
    CVariant converted;
    if (V_VT(value) != VT_EMPTY &&
        FAILED(dataType->CoerceValue(AsUserObject(), property, const_cast<VARIANT*>(value), &converted.v)))
        return E_FAIL;
    // Bit 2 asks for events: flags 2 gives true, flags 0 gives a silent write.
    const bool announce = (flags & 2) != 0;
    DWORD propFlags = 0;
    BestEffort(property->get_PropFlags(&propFlags));

    if (propFlags & kPropEmulated) {
        const std::wstring name = PropertyName(propertyObject);
        // For a reset, handlers are shown the default that will apply instead of an empty value.
        if (V_VT(&converted.v) == VT_EMPTY)
            GetDefaultValue(property, &converted.v);
        // The calls that end the recording or blocking go through this local pointer, so they
        // reach the root it was begun on even if handlers change root_ meanwhile.
        ComPtr<IUserClassRoot> root(root_);
        if (root_)
            announce ? root_->RecordEvents(TRUE) : root_->BlockEvents(TRUE);
        bool prevented = false;
        if (parent_ && root_) {
            CLockRelease unlocked(TreeLock());
            root_->FireSetValue(this, propertyObject, name.c_str(), &converted.v, &prevented);
        }
        // A write that a handler prevented counts as done: S_OK ends the method below and nothing
        // is stored here.
        const HRESULT result = prevented ? S_OK : SetSystemAttribute(name.c_str(), property, &converted.v);
        if (root) {
            if (!announce) {
                root->BlockEvents(FALSE);
            } else if (result == S_OK) {
                // Ending the recording can run handlers, so the tree lock is let go first.
                CLockRelease unlocked(TreeLock());
                root->RecordEvents(FALSE);
            } else {
                // A refused or unhandled write drops what was raised during the attempt.
                root->BlockEvents(TRUE);
                // The order matters: the recording has to end while events are still blocked, and
                // only then is the block lifted. Unblocking first would let the dropped events
                // out.
                root->RecordEvents(FALSE);
                root->BlockEvents(FALSE);
            }
        }
        // S_OK (0) and errors (negative) end the write. The 1 from SetSystemAttribute passes this
        // test, and the value is then stored like that of an ordinary property.
        if (result <= 0)
            return result;
    }

    // Writing to an Invoke property is a trigger: nothing is stored, and a silent write does
    // nothing. The event reports TRUE after FALSE whatever was written, so writing FALSE fires
    // just the same.
    if (DataTypeDerivesFrom(dataType.Get(), kClassInvoke)) {
        if (!announce)
            return S_OK;
        if (V_VT(value) == VT_EMPTY)
            return E_FAIL;
        VARIANT on, off;
        V_VT(&on) = V_VT(&off) = VT_BOOL;
        V_BOOL(&on) = VARIANT_TRUE;
        V_BOOL(&off) = VARIANT_FALSE;
        const DWORD propID = propertyObject->ID();
        if (root_) {
            const std::wstring name = PropertyName(propertyObject);
            CLockRelease unlocked(TreeLock());
            root_->FirePropertyChange(this, propertyObject, LONG(propID), name.c_str(), &on, &off, FALSE);
        }
        return S_OK;
    }

    CVariant old;
    // S_FALSE means a reset found no stored value. Nothing changed, so the caller gets S_OK and no
    // event is raised.
    if (HRESULT stored = StoreValue(property, propertyObject, dataType.Get(), converted.v, old.v, announce);
        stored != S_OK)
        return stored == S_FALSE ? S_OK : stored;
    if (announce && root_) {
        // ID and name are read while the lock is still held. The event gets the local copies of
        // both values, so handlers may change the node without affecting what is reported.
        const DWORD propID = propertyObject->ID();
        const std::wstring name = PropertyName(propertyObject);
        CLockRelease unlocked(TreeLock());
        root_->FirePropertyChange(this, propertyObject, LONG(propID), name.c_str(), &converted.v, &old.v, TRUE);
    }
    return S_OK;
}

// Changes the node and leaves in converted and old what the event should show, with the default in
// place of an empty side. With default 5 and no node, an announced write of 7 gives old 5 and
// converted 7; a later reset gives old 7 and converted 5. A silent write skips these defaults.
HRESULT CUserObject::StoreValue(IUserProperty* property, CUserObject* propertyObject, IUserDataType* dataType,
                                VARIANT& converted, VARIANT& old, bool announce) noexcept
{
    // The converted value is handed to the node unless the announcement still needs it.
    auto store = [&](VARIANT* to) {
        // The silent branch moves the bits and then resets the source, so that a string or object
        // has one owner and is freed once.
        if (announce) {
            CopyOrError(to, &converted);
        } else {
            *to = converted;
            VariantInit(&converted);
        }
    };
    if (CValueNode* node = FindValueNode(propertyObject)) {
        // A silent write moves the old value out instead of copying it. The node is then empty,
        // and the VariantClear below has nothing to free.
        if (announce)
            CopyOrError(&old, &node->value);
        else
            old = std::exchange(node->value, VARIANT{});
        // Referrers are updated while both values are still whole: a silent store empties
        // converted, and a reset replaces it with the default.
        OnValueChanged(dataType, converted, old);
        if (V_VT(&converted) == VT_EMPTY) {
            RemoveValueNode(node);
            if (announce)
                GetDefaultValue(property, &converted);
        } else {
            VariantClear(&node->value);
            store(&node->value);
        }
        return S_OK;
    }
    if (V_VT(&converted) == VT_EMPTY)
        return S_FALSE;
    // The node comes from the root's pool, so without a root the write ends in E_OUTOFMEMORY.
    CValueNode* fresh = root_ ? root_->ValuePool().Allocate() : nullptr;
    if (!fresh)
        return E_OUTOFMEMORY;
    fresh->property = property;
    fresh->propertyObject = propertyObject;
    // This must come before store, which empties converted on a silent write and would hide the
    // new target.
    OnValueChanged(dataType, converted, old);
    store(&fresh->value);
    fresh->next = values_;
    values_ = fresh;
    // Without a node the default was what readers saw, so the event reports it as the old value.
    if (announce)
        GetDefaultValue(property, &old);
    return S_OK;
}

// Silent write for values read from a stream: no events and no handlers, even for an emulated
// property. When the type takes the value as it is, the content moves out and the caller's VARIANT
// is left empty.
HRESULT CUserObject::SetReadValue(const StreamProperty& property, VARIANT& value) noexcept
{
    CTreeLockGuard lock;
    CVariant converted, old;
    if (property.ownDataType && property.ownDataType->CoercesToItself(value, property.propFlags))
        std::swap(converted.v, value); // what the coercion would copy is taken as it is
    else if (V_VT(&value) != VT_EMPTY &&
             FAILED(property.dataType->CoerceValue(AsUserObject(), property.face.Get(), &value, &converted.v)))
        return E_FAIL;
    // An empty value with no node to remove gives S_FALSE, which counts as success here.
    const HRESULT stored =
        StoreValue(property.face.Get(), property.object, property.dataType.Get(), converted.v, old.v, false);
    return stored == S_FALSE ? S_OK : stored;
}

STDMETHODIMP CUserObject::SetValueByName(LPCWSTR Name, VARIANT* pVal) noexcept
{
    if (!Name || !pVal)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    ComPtr<IUserProperty> face;
    if (FAILED(FindPropertyFace(Name, face)))
        return E_INVALIDARG;
    return SetValueInternal(face.Get(), 2, pVal);
}

STDMETHODIMP CUserObject::SetValue(IUserProperty* pprop, VARIANT* pVal) noexcept
{
    return SetValueInternal(pprop, 2, pVal);
}

// ---- Typed getters ----

namespace {

// Reads a value and converts it in place; the output is zero on any failure.
template <typename T, typename Read, typename Take>
HRESULT ReadAs(Read&& read, VARTYPE type, T* out, Take&& take) noexcept
{
    // The output is zeroed before the read, so each later failure leaves zero and not an old value
    // of the caller.
    if (!out)
        return E_POINTER;
    *out = T{};
    CVariant value;
    if (HRESULT hr = read(&value.v); FAILED(hr))
        return hr;
    // The conversion checks the range: a stored 300 read as BYTE fails with an overflow error, and
    // the output stays 0.
    if (HRESULT hr = VariantChangeType(&value.v, &value.v, 0, type); FAILED(hr))
        return hr;
    *out = take(value.v);
    return S_OK;
}

} // namespace

// One use defines two methods, by name and by property. VarType and Field must name the same
// VARIANT member, since the conversion fills the one and the lambda reads the other.
#define KINOVANE_TYPED_GETTER(Suffix, T, VarType, Field)                                                               \
    STDMETHODIMP CUserObject::GetValue##Suffix##ByName(LPCWSTR Name, T* pVal) noexcept                                 \
    {                                                                                                                  \
        return ReadAs<T>([&](VARIANT* v) { return GetValueByName(Name, v); }, VarType, pVal,                           \
                         [](const VARIANT& v) { return T(Field(&v)); });                                               \
    }                                                                                                                  \
    STDMETHODIMP CUserObject::GetValue##Suffix(IUserProperty* pprop, T* pVal) noexcept                                 \
    {                                                                                                                  \
        return ReadAs<T>([&](VARIANT* v) { return GetValue(pprop, v); }, VarType, pVal,                                \
                         [](const VARIANT& v) { return T(Field(&v)); });                                               \
    }
KINOVANE_TYPED_GETTER(BYTE, BYTE, VT_UI1, V_UI1)
KINOVANE_TYPED_GETTER(Short, SHORT, VT_I2, V_I2)
KINOVANE_TYPED_GETTER(WORD, WORD, VT_UI2, V_UI2)
KINOVANE_TYPED_GETTER(Long, LONG, VT_I4, V_I4)
KINOVANE_TYPED_GETTER(DWORD, DWORD, VT_UI4, V_UI4)
KINOVANE_TYPED_GETTER(Int, INT, VT_INT, V_INT)
KINOVANE_TYPED_GETTER(UINT, UINT, VT_UINT, V_UINT)
KINOVANE_TYPED_GETTER(Float, FLOAT, VT_R4, V_R4)
KINOVANE_TYPED_GETTER(Double, DOUBLE, VT_R8, V_R8)
#undef KINOVANE_TYPED_GETTER

HRESULT CUserObject::GetValueCharByName(const wchar_t* name, CHAR* out) noexcept
{
    // Not covered by the macro, which defines STDMETHODIMP methods. VT_I1 is signed, so a stored
    // 200 does not fit and fails.
    return ReadAs<CHAR>([&](VARIANT* v) { return GetValueByName(name, v); }, VT_I1, out,
                        [](const VARIANT& v) { return CHAR(V_I1(&v)); });
}

HRESULT CUserObject::GetValueChar(IUserProperty* property, CHAR* out) noexcept
{
    return ReadAs<CHAR>([&](VARIANT* v) { return GetValue(property, v); }, VT_I1, out,
                        [](const VARIANT& v) { return CHAR(V_I1(&v)); });
}

namespace {

// Reads a value without conversion: only the matching type gives a result.
template <typename T, typename Read, typename Take>
HRESULT ReadUnconverted(Read&& read, T* out, Take&& take) noexcept
{
    // A value of another type is no error: the result is S_OK with a zero output. Reading a stored
    // number as a string gives S_OK and a null BSTR, so callers must look at the output as well.
    if (!out)
        return E_POINTER;
    *out = T{};
    CVariant value;
    if (HRESULT hr = read(&value.v); FAILED(hr))
        return hr;
    return take(value.v, out);
}

HRESULT TakeString(VARIANT& v, BSTR* out) noexcept
{
    // The string changes owner without a copy. Marking the VARIANT empty keeps the destructor of
    // CVariant from freeing it.
    if (V_VT(&v) == VT_BSTR) {
        *out = V_BSTR(&v);
        V_VT(&v) = VT_EMPTY; // the caller owns the string now
    }
    return S_OK;
}

HRESULT TakeBool(VARIANT& v, BOOL* out) noexcept
{
    // Callers should test for non-zero: -1 does not equal TRUE, which is 1.
    if (V_VT(&v) == VT_BOOL)
        *out = BOOL(V_BOOL(&v)); // widened with its sign: true reads -1
    return S_OK;
}

HRESULT TakeObject(VARIANT& v, IUserObject** out) noexcept
{
    // QueryInterface adds the caller's reference, while the VARIANT still releases its own. A null
    // object gives S_OK with a null output.
    if (V_VT(&v) == VT_DISPATCH && V_DISPATCH(&v))
        return V_DISPATCH(&v)->QueryInterface(IID_PPV_ARGS(out));
    return S_OK;
}

} // namespace

// The caller frees the string with SysFreeString.
STDMETHODIMP CUserObject::GetValueStringByName(LPCWSTR Name, BSTR* pVal) noexcept
{
    return ReadUnconverted<BSTR>([&](VARIANT* v) { return GetValueByName(Name, v); }, pVal, TakeString);
}
STDMETHODIMP CUserObject::GetValueString(IUserProperty* pprop, BSTR* pVal) noexcept
{
    return ReadUnconverted<BSTR>([&](VARIANT* v) { return GetValue(pprop, v); }, pVal, TakeString);
}
STDMETHODIMP CUserObject::GetValueBoolByName(LPCWSTR Name, BOOL* pVal) noexcept
{
    return ReadUnconverted<BOOL>([&](VARIANT* v) { return GetValueByName(Name, v); }, pVal, TakeBool);
}
STDMETHODIMP CUserObject::GetValueBool(IUserProperty* pprop, BOOL* pVal) noexcept
{
    return ReadUnconverted<BOOL>([&](VARIANT* v) { return GetValue(pprop, v); }, pVal, TakeBool);
}
// The caller releases the object it receives.
STDMETHODIMP CUserObject::GetValueObjectRefByName(LPCWSTR Name, IUserObject** pVal) noexcept
{
    return ReadUnconverted<IUserObject*>([&](VARIANT* v) { return GetValueByName(Name, v); }, pVal, TakeObject);
}
STDMETHODIMP CUserObject::GetValueObjectRef(IUserProperty* pprop, IUserObject** pVal) noexcept
{
    return ReadUnconverted<IUserObject*>([&](VARIANT* v) { return GetValue(pprop, v); }, pVal, TakeObject);
}

// ---- What few objects have ----

CUserObject::Extras* CUserObject::MakeExtras() noexcept
{
    // Made on first use, so objects with neither GUID nor referrers carry just a pointer. Returns
    // null when memory runs out, which callers have to check.
    if (!extras_)
        extras_.reset(new (std::nothrow) Extras());
    return extras_.get();
}

const std::wstring& CUserObject::Guid() const noexcept
{
    // Static, so that the returned reference stays valid for objects without extras.
    static const std::wstring none;
    return extras_ ? extras_->guid : none;
}

void CUserObject::SetGuid(std::wstring_view guid)
{
    // Clearing a GUID that was never set needs no record. With a record present, an empty text
    // does clear the GUID.
    if (guid.empty() && !extras_)
        return;
    Extras* extras = MakeExtras();
    if (!extras)
        throw std::bad_alloc();
    extras->guid.assign(guid);
}

// ---- Referrers ----

void CUserObject::AddReferrer(CUserObject* object) noexcept
{
    // The list has one entry per reference, not per object: if two properties of one object point
    // here, it is listed twice.
    try {
        // Without the record the reference survives its target's removal as a
        // dangling ID lookup, never a pointer.
        if (Extras* extras = MakeExtras())
            extras->referrers.push_back(object);
    } catch (const std::bad_alloc&) {
    }
}

void CUserObject::RemoveReferrer(CUserObject* object) noexcept
{
    if (!extras_)
        return;
    std::vector<CUserObject*>& referrers = extras_->referrers;
    // Takes out one entry, to match the one reference that went away; a second property that
    // points here keeps its own. An object not in the list is ignored.
    auto at = std::find(referrers.begin(), referrers.end(), object);
    if (at != referrers.end())
        referrers.erase(at);
}

void CUserObject::OnReferenceChanged(IUnknown* newObject, IUnknown* oldObject) noexcept
{
    CTreeLockGuard lock;
    // Old before new: when both are the same object, one entry goes and one is added, so the count
    // stays right.
    if (CUserObject* old = Resolve(oldObject))
        old->RemoveReferrer(this);
    if (CUserObject* fresh = Resolve(newObject))
        fresh->AddReferrer(this);
}

void CUserObject::OnValueChanged(IUserDataType* dataType, const VARIANT& newValue, const VARIANT& oldValue) noexcept
{
    // Only values that hold an object can change who refers to whom.
    if (!ReferencedObject(newValue) && !ReferencedObject(oldValue))
        return;
    // Values of other types may hold objects too, but only ObjectRef types are recorded. This test
    // comes second because it has to query the type.
    if (!DataTypeDerivesFrom(dataType, kClassObjectRef))
        return;
    OnReferenceChanged(ReferencedObject(newValue), ReferencedObject(oldValue));
}

void CUserObject::DropReferenceTo(IUnknown* object) noexcept
{
    if (CUserObject* target = Resolve(object))
        target->RemoveReferrer(this);
}

void CUserObject::ReleaseObjectRefs() noexcept
{
    // Takes this object off its targets' lists but leaves the values in their nodes. The type is
    // not checked here: a target that does not list this object is left unchanged.
    for (CValueNode* node = values_; node; node = node->next)
        if (IUnknown* target = ReferencedObject(node->value))
            DropReferenceTo(target);
}

HRESULT CUserObject::ClearReferencesTo(CUserObject* object) noexcept
{
    CTreeLockGuard lock;
    // Clears the first match and returns at once, because the write removes the node this loop
    // stands on. Further references to the same object have entries of their own, and
    // ClearReferrers comes back for them.
    for (CValueNode* node = values_; node; node = node->next) {
        IUnknown* target = ReferencedObject(node->value);
        if (target && Resolve(target) == object) {
            VARIANT empty;
            V_VT(&empty) = VT_EMPTY;
            // Taken out of the node first, since the write below releases that node.
            ComPtr<IUserProperty> property(node->property);
            return SetValueInternal(property.Get(), 2, &empty);
        }
    }
    return S_OK;
}

void CUserObject::ClearReferrers() noexcept
{
    CTreeLockGuard lock;
    if (!extras_)
        return;
    // The record stays while the object lives, so the list outlives the calls below.
    std::vector<CUserObject*>& referrers = extras_->referrers;
    // The call normally shortens the list itself, through SetValueInternal and OnValueChanged to
    // RemoveReferrer. With two references from one object, the loop runs twice. The check after
    // the call removes an entry that was left behind, so the loop cannot stall on it.
    while (!referrers.empty()) {
        CUserObject* referrer = referrers.back();
        const size_t before = referrers.size();
        // The change event can run handlers that let go of the referrer, so it is held until its
        // entry is dealt with.
        NewReference(referrer);
        referrer->ClearReferencesTo(this);
        // A referrer that no longer holds a matching value is dropped all the same.
        if (referrers.size() == before && !referrers.empty() && referrers.back() == referrer)
            referrers.pop_back();
        ReleaseReference(referrer);
    }
}

// ---- Schema changes on instances ----

HRESULT CUserObject::ResetPropertyInInstances(CUserObject* cls, IUserProperty* property) noexcept
{
    if (!cls || !property)
        return E_INVALIDARG;
    // Writing an empty value removes what an instance stored, so the default shows again, and each
    // change is announced. Class objects are left out. The result is ignored, so one refusal does
    // not end the walk.
    return Walk([&](CUserObject* o, WalkVisitor&) {
        if (!o->IsClassObject() && o->class_ && o->class_->IsDerivedFromClass(cls) == S_OK) {
            VARIANT empty;
            V_VT(&empty) = VT_EMPTY;
            o->SetValueInternal(property, 2, &empty);
        }
        return S_OK;
    });
}

HRESULT CUserObject::RecoercePropertyInInstances(CUserObject* cls, IUserProperty* property) noexcept
{
    if (!cls || !property)
        return E_INVALIDARG;
    CUserObject* propertyObject = ResolveProperty(property);
    return Walk([&](CUserObject* o, WalkVisitor&) {
        if (!o->class_ || o->class_->IsDerivedFromClass(cls) != S_OK)
            return S_OK;
        // Objects without a stored value are passed over: they show the default, and writing would
        // turn it into a stored value.
        CValueNode* node = o->FindValueNode(propertyObject);
        if (!node)
            return S_OK;
        // The write needs a copy, because it clears the node's value while storing the new one.
        CVariant stored;
        CopyOrError(&stored.v, &node->value);
        // Writing the old value back runs it through the property's present type. After a failure
        // the node is searched for again, because handlers called during the write may have
        // removed it.
        if (FAILED(o->SetValueInternal(property, 2, &stored.v))) {
            // A value the new type cannot take is dropped silently: the default shows.
            if (CValueNode* still = o->FindValueNode(propertyObject))
                o->RemoveValueNode(still);
        }
        return S_OK;
    });
}

HRESULT CUserObject::ResetClassValuesInInstances(CUserObject* cls, CUserObject* targetClass, DWORD arg) noexcept
{
    if (!cls || !targetClass)
        return E_INVALIDARG;
    // The work is done by targetClass for each object whose class derives from cls. Unlike
    // ResetPropertyInInstances, this walk does not leave out class objects.
    return Walk([&](CUserObject* o, WalkVisitor&) {
        if (o->class_ && o->class_->IsDerivedFromClass(cls) == S_OK)
            targetClass->ResetClassValues(o, arg);
        return S_OK;
    });
}

} // namespace kinovane
