// What the model objects share: their type-library interface (dual) beside
// the object base, and attribute access by name that tries a property of that
// interface first and only then the object base.
#pragma once

#include "classes/UserClassRoot.h"
#include "com/TypeInfo.h"
#include "tree/UserObject.h"

namespace kinovane {

template <typename Interface>
class CModelObject : public CComInterfaces<CUserObject, Interface, Alias<IDispatch, Interface>> {
public:
    KINOVANE_IMPLEMENT_DISPATCH(Interface)

    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override
    {
        if (SUCCEEDED(GetPropertyByDispatch(static_cast<Interface*>(this), name, out)))
            return S_OK;
        return ComputedAttribute(name, property, out);
    }

    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override
    {
        if (name && value && SUCCEEDED(PutPropertyByDispatch(static_cast<Interface*>(this), name, *value)))
            return S_OK;
        return CUserObject::SetSystemAttribute(name, property, value);
    }

protected:
    // Makes the child of the class (or of one derived from it) that the
    // object brings with it, unless it has one already. The child is part of
    // the object's own creation step, so it raises no event or step of its
    // own; undo and redo bring it back with the object, so nothing is made
    // while an undo unit runs.
    HRESULT EnsureOwnChild(const wchar_t* name, DWORD classID) noexcept
    {
        auto* root = this->Root();
        if (!root || root->IsExecutingUndoUnit() == S_OK)
            return S_OK;
        ComPtr<IUserObject> child;
        if (SUCCEEDED(this->GetFirstChildByDerivedClassID(classID, child.put())) && child)
            return S_OK;
        CUserObject* cls = root->LookupID(classID);
        if (!cls)
            return E_FAIL;
        return this->CreateChildInternal(name, cls, nullptr, kCreateFromStream, child.put());
    }

protected:
    // Attributes that the class computes, read after the automation lookup.
    virtual HRESULT ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
    {
        return CUserObject::GetSystemAttribute(name, property, out);
    }

    // The object base is a dependent base here: its members are named through this.
    HRESULT NameOf(BSTR* out) noexcept { return this->CopyName(out); }
    HRESULT RenameTo(BSTR name) noexcept { return this->SetName(name ? name : L""); }
    HRESULT IconOf(OLE_HANDLE* out) noexcept
    {
        if (!out)
            return E_POINTER;
        HICON icon = nullptr;
        const HRESULT hr = this->GetIcon(&icon);
        *out = OLE_HANDLE(UINT_PTR(icon));
        return hr;
    }
};

} // namespace kinovane
