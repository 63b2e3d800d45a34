// A change of one property value of one object.
#include "undo/UndoUnits.h"

#include "tree/Naming.h"

namespace kinovane {

namespace {

// The type is compared whole, so an array of objects or a by-reference VARIANT does not count as a
// reference and is copied as it stands.
bool IsObjectReference(const VARIANT* value) noexcept
{
    return V_VT(value) == VT_DISPATCH || V_VT(value) == VT_UNKNOWN;
}

} // namespace

// Objects are kept as their ID in a VT_UI4, not as a pointer: the slot does not keep the object
// alive, and ValueFor finds whichever object carries that ID when the step runs.
HRESULT CPropertyUndoUnit::Slot::Keep(const VARIANT* from) noexcept
{
    // This also resets `reference`; otherwise a plain value put into a slot that held an object
    // would later be looked up as an ID.
    Clear();
    if (!IsObjectReference(from))
        return VariantCopy(&value, const_cast<VARIANT*>(from));
    reference = true;
    V_VT(&value) = VT_UI4;
    V_UI4(&value) = ObjectIdOf(V_UNKNOWN(from));
    return S_OK;
}

HRESULT CPropertyUndoUnit::Slot::ValueFor(IUserObject* root, VARIANT* out) const noexcept
{
    VariantInit(out);
    if (!reference)
        return VariantCopy(out, const_cast<VARIANT*>(&value));
    // Null when the referenced object is gone by now.
    V_VT(out) = VT_UNKNOWN;
    // Detach hands the looked-up reference to `out`, so the caller must release it with
    // VariantClear, as Do does.
    V_UNKNOWN(out) = LookupObject(root, V_UI4(&value)).Detach();
    return S_OK;
}

void CPropertyUndoUnit::Slot::Clear() noexcept
{
    VariantClear(&value);
    reference = false;
}

HRESULT CPropertyUndoUnit::Init(std::wstring description, IUserObject* object, IUserProperty* property,
                                const wchar_t* name, const VARIANT* newValue, const VARIANT* oldValue) noexcept
{
    root_ = RootObjectOf(object);
    if (!root_)
        return E_FAIL;
    objectId_ = ObjectIdOf(object);
    propertyId_ = property ? ObjectIdOf(property) : kNoObjectID;
    return ComBoundary([&] {
        name_ = name;
        if (HRESULT hr = slots_[kNew].Keep(newValue); FAILED(hr))
            return hr;
        if (HRESULT hr = slots_[kOld].Keep(oldValue); FAILED(hr))
            return hr;
        // The change is already made when the unit is recorded, so the first Do puts the old value
        // back.
        apply_ = kOld;
        description_ = std::move(description);
        return S_OK;
    });
}

STDMETHODIMP CPropertyUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IUserObject> object = LookupObject(root_.Get(), objectId_);
    if (!object)
        return E_FAIL;
    VARIANT value;
    if (HRESULT hr = slots_[apply_].ValueFor(root_.Get(), &value); FAILED(hr))
        return hr;
    const HRESULT hr = Apply(object.Get(), &value);
    VariantClear(&value);
    if (FAILED(hr))
        return hr;
    // Flips between undo and redo, which needs kNew and kOld to be the indexes 0 and 1. A failed
    // step returns earlier, so the next Do tries the same value again.
    apply_ = 1 - apply_;
    return S_OK;
}

HRESULT CPropertyUndoUnit::Apply(IUserObject* object, VARIANT* value) noexcept
{
    const HRESULT byName = object->SetValueByName(name_.c_str(), value);
    // Only E_INVALIDARG leads on to the lookup by property; success and other failures are final.
    if (byName != E_INVALIDARG || propertyId_ == kNoObjectID)
        return byName;
    // A value the object holds without its class declaring the property (as
    // a copy of another class's attributes gives it) is found by the property.
    ComPtr<IUserObject> found = LookupObject(root_.Get(), propertyId_);
    ComPtr<IUserProperty> property;
    if (!found || FAILED(found.As(&property)))
        return byName;
    return object->SetValue(property.Get(), value);
}

STDMETHODIMP CPropertyUndoUnit::IsSameProperty(IUserObject* pobj, LPCWSTR name) noexcept
{
    if (!pobj || !name)
        return S_FALSE;
    return (ObjectIdOf(pobj) == objectId_ && NamesEqual(name, name_)) ? S_OK : S_FALSE;
}

// Only the new value is replaced, so one unit can absorb a run of changes and still undo to the
// value before the first.
STDMETHODIMP CPropertyUndoUnit::UpdateNewValue(VARIANT* pValue) noexcept
{
    if (!pValue)
        return E_INVALIDARG;
    return slots_[kNew].Keep(pValue);
}

void CPropertyUndoUnit::Clear() noexcept
{
    name_.clear();
    objectId_ = kNoObjectID;
    propertyId_ = kNoObjectID;
    root_ = nullptr;
    slots_[kNew].Clear();
    slots_[kOld].Clear();
    apply_ = kOld;
}

} // namespace kinovane
