/*
 * Keeps a link's target pointer in step with its "Target" value. The pointer is loaded from the
 * stored value on construction, replaced when that value is written, and dropped when the target
 * goes away or the link is detached. For links of the inherit class, a change or removal of the
 * base also resets the values that instances took from it. The tree lock guards the pointer and is
 * given up while listeners are notified.
 */
#include "classes/UserReferenceObject.h"

#include "streams/MergeKeys.h"
#include "com/BestEffort.h"

#include "classes/BuiltinClassIDs.h"
#include "tree/Locks.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"
#include "undo/UndoGroup.h"

namespace kinovane {

// Decided by the ID of the link's class, not by the link's name; a link without a class is never
// an inherit link.
bool CUserReference::IsInherit() const noexcept
{
    return class_ && class_->ID() == kClassInherit;
}

// The result is a plain pointer and the lock ends with the call, so a caller that goes on to use
// the object has to hold the tree lock itself.
CUserObject* CUserReference::TargetObject() const noexcept
{
    CTreeLockGuard lock;
    return target_ ? Resolve(target_.Get()) : nullptr;
}

void CUserReference::SetTarget(IUserObject* target) noexcept
{
    CTreeLockGuard lock;
    target_ = ComPtr<IUserObject>(target);
    // Noted for each kind of link and for null as well, since this method does not tell inherit
    // links from the others.
    CUserClass::NoteHierarchyChange();
}

STDMETHODIMP CUserReference::get_Name(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    if (!target_)
        return CopyName(pVal);
    wchar_t name[kMaxNameLength + 1];
    target_->GetName(name, kMaxNameLength + 1);
    *pVal = SysAllocString(name);
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CUserReference::GetTarget(IUserObject** ppTarget) noexcept
{
    if (!ppTarget)
        return E_POINTER;
    CTreeLockGuard lock;
    *ppTarget = target_.CopyOut();
    // Without a target the caller gets E_FAIL along with a null pointer, so testing the pointer
    // alone is enough.
    return *ppTarget ? S_OK : E_FAIL;
}

HRESULT CUserReference::MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>&) noexcept
{
    // Links match by the object they name, whatever the keys of their class.
    ComPtr<IUserReference> sourceReference;
    // A source that is no link at all is a plain mismatch, not an error.
    if (!source || FAILED(source->QueryInterface(IID_PPV_ARGS(sourceReference.put()))))
        return S_FALSE;
    ComPtr<IUserObject> sourceTarget;
    sourceReference->GetTarget(sourceTarget.put());
    ComPtr<IUserObject> ownTarget;
    GetTarget(ownTarget.put());
    return IsSameMergeTarget(sourceTarget.Get(), ownTarget.Get()) ? S_OK : S_FALSE;
}

HRESULT CUserReference::OnConstructed(CUserObject* parent, DWORD flags) noexcept
{
    VARIANT target;
    VariantInit(&target);
    // A missing, non-object or null value leaves the target unset, and construction goes on in the
    // base class regardless.
    if (SUCCEEDED(GetValueByName(const_cast<LPWSTR>(L"Target"), &target)) && V_VT(&target) == VT_DISPATCH &&
        V_DISPATCH(&target)) {
        ComPtr<IUserObject> object;
        BestEffort(V_DISPATCH(&target)->QueryInterface(IID_PPV_ARGS(object.put())));
        SetTarget(object.Get());
    }
    VariantClear(&target);
    return CUserObject::OnConstructed(parent, flags);
}

HRESULT CUserReference::OnDestroying(CUserObject* parent, DWORD flags) noexcept
{
    CTreeLockGuard lock;
    CUserObject* base = target_ ? Resolve(target_.Get()) : nullptr;
    if (IsInherit() && base && parent && root_) {
        // Announced, so that each dropped value is part of the removal's undo step.
        root_->ResetClassValuesInInstances(parent, base, flags | 2);
        // Listeners must not run under the tree lock. On this path the base class is then called
        // without it; on the other path it is still held.
        lock.Unlock();
        root_->FireCustomEventByName(this, L"RefreshIcons");
    }
    return CUserObject::OnDestroying(parent, flags);
}

void CUserReference::DetachSelf() noexcept
{
    {
        CTreeLockGuard lock;
        target_.Reset();
    }
    CUserObject::DetachSelf();
}

HRESULT CUserReference::SetValueInternal(IUserProperty* property, DWORD flags, const VARIANT* value) noexcept
{
    if (!property || !value)
        return E_INVALIDARG;
    BSTR propertyName = nullptr;
    BestEffort(property->get_Name(&propertyName));
    const bool isTarget = propertyName && NamesEqual(propertyName, L"Target");
    SysFreeString(propertyName);
    // Only a non-empty "Target" gets special handling; the base class stores everything else.
    if (V_VT(value) == VT_EMPTY || !isTarget)
        return CUserObject::SetValueInternal(property, flags, value);

    VARIANT coerced;
    VariantInit(&coerced);
    // The coerced copy serves only to find the object. The base class is later given the value as
    // the caller passed it.
    if (FAILED(property->CoerceValue(AsUserObject(), const_cast<VARIANT*>(value), &coerced)))
        return E_FAIL;
    if (V_VT(&coerced) != VT_DISPATCH) {
        VariantClear(&coerced);
        return CUserObject::SetValueInternal(property, flags, value);
    }
    ComPtr<IUserObject> fresh;
    if (V_DISPATCH(&coerced))
        BestEffort(V_DISPATCH(&coerced)->QueryInterface(IID_PPV_ARGS(fresh.put())));
    VariantClear(&coerced);

    // Held from the circle check to the swap of the target, so both see the same tree.
    CTreeLockGuard lock;
    std::optional<CUndoGroup> group;
    if (IsInherit() && fresh) {
        // If B already derives from A, pointing A's link at B is refused: parent_ is A, and B
        // reports that it derives from it. Nothing has been stored by then, so the old base stays
        // in force.
        CUserObject* newBase = Resolve(fresh.Get());
        // A base that already derives from the owning class would close a circle.
        if (newBase && parent_ && (newBase == parent_ || newBase->IsDerivedFromClass(parent_) == S_OK)) {
            BSTR path = nullptr;
            fresh->GetPath(&path);
            std::wstring message = L"Circular inheritance detected in ";
            message += path ? path : Name().c_str();
            SysFreeString(path);
            ShowErrorMessage(message.c_str());
            return E_FAIL;
        }
        CUserObject* oldBase = target_ ? Resolve(target_.Get()) : nullptr;
        // Values from the old base are reset while the link still points to it. A first base or an
        // unchanged one has nothing to reset. The group lasts until the method returns, so storing
        // the new value joins the same undo step.
        if (oldBase && oldBase != newBase && parent_ && root_) {
            group.emplace(AsUserObject(), L"Change Inheritance");
            root_->ResetClassValuesInInstances(parent_, oldBase, flags);
        }
    }
    SetTarget(fresh.Get());
    if ((flags & 2) && root_) {
        // Gives up the tree lock for the events and takes it back at the end of the block, before
        // the base class stores the value.
        CLockRelease unlocked(TreeLock());
        if (IsInherit())
            root_->FireCustomEventByName(this, L"RefreshIcons");
        root_->FireCustomEventByName(this, L"RefreshName");
    }
    return CUserObject::SetValueInternal(property, flags, value);
}

HRESULT CUserReference::ClearReferencesTo(CUserObject* object) noexcept
{
    CTreeLockGuard lock;
    // Compares implementation objects, since two interface pointers of one object may differ.
    if (target_ && Resolve(target_.Get()) == object) {
        SetTarget(nullptr);
        if (root_) {
            CLockRelease unlocked(TreeLock());
            if (IsInherit())
                root_->FireCustomEventByName(this, L"RefreshIcons");
            root_->FireCustomEventByName(this, L"RefreshName");
        }
    }
    return CUserObject::ClearReferencesTo(object);
}

} // namespace kinovane
