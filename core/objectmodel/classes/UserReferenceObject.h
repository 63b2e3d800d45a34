// The link objects of a class ("Inherit", "Create", "DefaultValue" and the
// shortcuts): each holds the object named by its "Target" value.
#pragma once

#include "com/ComPtr.h"
#include "com/TypeInfo.h"
#include "tree/UserObject.h"
#include "UserReference.h"

namespace kinovane {

class CUserReference
    : public CComInterfaces<CUserObject, IUserObjectName, IUserReference, Alias<IDispatch, IUserObjectName>> {
public:
    CUserReference() noexcept = default;
    KINOVANE_IMPLEMENT_DISPATCH(IUserObjectName)

    // The target's name when it holds one, its own name otherwise.
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP GetTarget(IUserObject** ppTarget) noexcept override;

    CUserObject* TargetObject() const noexcept;

    HRESULT MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>& keys) noexcept override;
    HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept override;
    HRESULT OnDestroying(CUserObject* parent, DWORD flags) noexcept override;
    // A base-class link takes the inherited values from every instance as
    // it goes: those resets and the removal are one undo step.
    bool RecordsUndoWhenRemoved() const noexcept override { return IsInherit() && TargetObject(); }
    void DetachSelf() noexcept override;
    HRESULT SetValueInternal(IUserProperty* property, DWORD flags, const VARIANT* value) noexcept override;
    HRESULT ClearReferencesTo(CUserObject* object) noexcept override;

private:
    void SetTarget(IUserObject* target) noexcept;
    bool IsInherit() const noexcept;

    ComPtr<IUserObject> target_;
};

} // namespace kinovane
