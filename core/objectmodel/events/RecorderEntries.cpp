/*
 * Fills recorded entries with the arguments of a root operation and later hands those arguments
 * back to the matching CUserClassRoot method. Each Fill takes references to the objects and copies
 * strings and variants into the entry, so Replay reads only the entry's own members. An entry has
 * to be filled before it is replayed. The Fill methods report success except when the parameter
 * array of a custom event cannot be allocated.
 */
#include "events/RecorderEntries.h"

#include "events/EventDispatch.h"
#include "tree/Locks.h"

namespace kinovane {

// Treats the target as raw memory: VariantInit overwrites it without releasing anything, so a
// target that may own a value must be cleared first, as Store does.
void CopyValueOrError(VARIANT& to, const VARIANT& from) noexcept
{
    VariantInit(&to);
    if (HRESULT hr = VariantCopy(&to, const_cast<VARIANT*>(&from)); FAILED(hr)) {
        V_VT(&to) = VT_ERROR;
        V_ERROR(&to) = hr;
    }
}

// Clearing first lets a second Store release the earlier value. A null source leaves given_ false,
// so Get() returns null and not a pointer to an empty variant.
void CStoredValue::Store(const VARIANT* from) noexcept
{
    VariantClear(&value_);
    given_ = from != nullptr;
    if (from)
        CopyValueOrError(value_, *from);
}

HRESULT CUndoGroupBeginEntry::Fill(const wchar_t* description) noexcept
{
    // The buffer alone cannot tell a missing description from an empty one; this flag lets Replay
    // pass null again for the missing one.
    described_ = description != nullptr;
    CopyWideN(description_, int(std::size(description_)), description, -1);
    return S_OK;
}

HRESULT CUndoGroupBeginEntry::Replay(CUserClassRoot& root) noexcept
{
    return root.RequestUndoGroupBegin(described_ ? description_ : nullptr);
}

HRESULT CUndoGroupEndEntry::Fill(BOOL commit) noexcept
{
    commit_ = commit;
    return S_OK;
}

HRESULT CUndoGroupEndEntry::Replay(CUserClassRoot& root) noexcept
{
    return root.RequestUndoGroupEnd(commit_);
}

HRESULT CUndoUnitEntry::Fill(IOleUndoUnit* unit) noexcept
{
    unit_ = ComPtr<IOleUndoUnit>(unit);
    return S_OK;
}

HRESULT CUndoUnitEntry::Replay(CUserClassRoot& root) noexcept
{
    return root.AddUndoUnit(unit_.Get());
}

HRESULT CPropertyChangeFields::Fill(CUserObject* object, CUserObject* property, LONG propID, const wchar_t* name,
                                    const VARIANT* newValue, const VARIANT* oldValue) noexcept
{
    object_ = ObjectHold(object);
    property_ = ObjectHold(property);
    propID_ = propID;
    CopyWideN(name_, int(std::size(name_)), name, -1);
    newValue_.Store(newValue);
    oldValue_.Store(oldValue);
    return S_OK;
}

HRESULT CPropertyUndoEntry::Replay(CUserClassRoot& root) noexcept
{
    return root.RequestPropertyUndo(object_.Get(), property_.Get(), propID_, name_, newValue_.Get(), oldValue_.Get());
}

HRESULT CPropertyEventEntry::Replay(CUserClassRoot& root) noexcept
{
    // Its undo unit was requested when the change was recorded.
    return root.FirePropertyChange(object_.Get(), property_.Get(), propID_, name_, newValue_.Get(), oldValue_.Get(),
                                   FALSE);
}

HRESULT CDetachEntry::Fill(CUserObject* parent, CUserObject* child) noexcept
{
    parent_ = ObjectHold(parent);
    child_ = ObjectHold(child);
    return S_OK;
}

// Replay reports S_OK whatever happens, as nothing is taken back from DetachRemoved.
HRESULT CDetachEntry::Replay(CUserClassRoot& root) noexcept
{
    root.DetachRemoved(parent_.Get(), child_.Get());
    return S_OK;
}

CCustomEventEntry::~CCustomEventEntry()
{
    for (LONG i = 0; i < count_; ++i)
        VariantClear(&params_[i]);
    delete[] params_;
}

// Expects a fresh entry, with params_ null and count_ 0. A count of zero or less, or a null array,
// is recorded as an event without parameters.
HRESULT CCustomEventEntry::Fill(CUserObject* object, CUserObject* eventObject, const wchar_t* name,
                                const VARIANT* params, LONG count) noexcept
{
    object_ = ObjectHold(object);
    eventObject_ = ObjectHold(eventObject);
    CopyWideN(name_, int(std::size(name_)), name, -1);
    if (count <= 0 || !params)
        return S_OK;
    params_ = new (std::nothrow) VARIANT[size_t(count)];
    if (!params_)
        return E_OUTOFMEMORY;
    // count_ goes up only after its element has been initialised, so the destructor clears exactly
    // the filled elements. With three parameters it runs 0, 1, 2 and ends at 3, the count Replay
    // passes on.
    for (; count_ < count; ++count_)
        CopyValueOrError(params_[count_], params[count_]);
    return S_OK;
}

HRESULT CCustomEventEntry::Replay(CUserClassRoot& root) noexcept
{
    return root.FireCustomEvent(object_.Get(), eventObject_.Get(), name_, params_, count_);
}

HRESULT CMoveEventEntry::Fill(CUserObject* object, CUserObject* oldParent, CUserObject* oldNext, CUserObject* newParent,
                              CUserObject* newNext) noexcept
{
    object_ = ObjectHold(object);
    oldParent_ = ObjectHold(oldParent);
    oldNext_ = ObjectHold(oldNext);
    newParent_ = ObjectHold(newParent);
    newNext_ = ObjectHold(newNext);
    return S_OK;
}

HRESULT CMoveEventEntry::Replay(CUserClassRoot& root) noexcept
{
    return root.FireMove(object_.Get(), oldParent_.Get(), oldNext_.Get(), newParent_.Get(), newNext_.Get());
}

HRESULT CPreventUpdatesEntry::Fill(DWORD preventFlags, BOOL prevent) noexcept
{
    preventFlags_ = preventFlags;
    prevent_ = prevent;
    return S_OK;
}

HRESULT CPreventUpdatesEntry::Replay(CUserClassRoot& root) noexcept
{
    return root.RequestPreventUpdates(preventFlags_, prevent_);
}

} // namespace kinovane
