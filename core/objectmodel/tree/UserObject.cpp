// The object record: identity, naming, flags, tree-item view and the
// bookkeeping of links that every other operation builds on.
#include "tree/UserObject.h"

#include "tree/Locks.h"
#include "tree/ProgramServices.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"

namespace kinovane {

bool ClassFilter::Matches(CUserObject* object) const noexcept
{
    CUserObject* objectClass = object->ClassObject();
    if (!objectClass)
        return false;
    if (!derived)
        return objectClass == cls;
    return objectClass->IsDerivedFromClass(cls) == S_OK;
}

HRESULT HandOut(CUserObject* object, IUserObject** out) noexcept
{
    if (!object)
        return E_FAIL;
    *out = object->AsUserObject();
    (*out)->AddRef();
    return S_OK;
}

CUserObject::CUserObject() noexcept = default;

CUserObject::~CUserObject()
{
    ReleaseOwnListenerRecords(*this);
    ReleaseChildren();
}

void* CUserObject::FindInterface(REFIID iid) noexcept
{
    return CComObject::FindInterface(iid);
}

void CUserObject::InitChild(CUserClassRoot* root, CUserObject* cls, const wchar_t* name) noexcept
{
    root_ = root;
    class_ = cls;
    if (name && *name)
        SetNameRaw(name);
    id_ = root ? root->AllocateID() : kNoID;
}

bool CUserObject::IsAncestorOf(const CUserObject* object) const noexcept
{
    for (const CUserObject* up = object ? object->parent_ : nullptr; up; up = up->parent_)
        if (up == this)
            return true;
    return false;
}

CUserObject* CUserObject::Resolve(IUnknown* object) const noexcept
{
    return (object && root_) ? root_->FindObject(object) : nullptr;
}

CUserObject* CUserObject::ResolveLocal(IUnknown* object) const noexcept
{
    CUserObject* found = Resolve(object);
    return (found && SameComObject(found->AsUserObject(), object)) ? found : nullptr;
}

HRESULT CUserObject::ResolveInsertBefore(IUnknown* object, CUserObject** before) const noexcept
{
    *before = nullptr;
    if (!object)
        return S_OK;
    *before = ResolveLocal(object);
    return *before ? S_OK : E_INVALIDARG;
}

CUserObject* CUserObject::ResolveClass(IUnknown* cls) const noexcept
{
    CUserObject* found = Resolve(cls);
    return (found && found->IsClassObject()) ? found : nullptr;
}

// ---- Naming ----

STDMETHODIMP CUserObject::GetName(WCHAR* Name, LONG max) noexcept
{
    if (!Name || max < 1)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    CopyWideN(Name, max, name_.c_str(), int(name_.size()));
    return S_OK;
}

STDMETHODIMP CUserObject::SetName(LPCWSTR newVal) noexcept
{
    ComPtr<IUserProperty> nameProperty;
    GetPropertyByName(L"name", nameProperty.put());
    return Rename(newVal, nameProperty.Get(), 2);
}

HRESULT CUserObject::Rename(const wchar_t* name, IUserProperty* nameProperty, DWORD flags) noexcept
{
    if (!name || !*name)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        CTreeLockGuard lock;
        if (flags_ & kFlagSystem)
            return E_ACCESSDENIED;
        const std::wstring oldName = name_;
        const std::wstring_view wanted = CutName(name);
        // An undo step gives back the exact name it saved; the tree it
        // restores is unique again once the step is done.
        if (parent_ && (!root_ || root_->IsExecutingUndoUnit() != S_OK)) {
            name_ = UniqueAmongSiblings(wanted);
        } else {
            name_.assign(wanted);
        }
        if (root_)
            root_->ResortObject(this);
        if (flags & 2) {
            CUserObject* propertyObject = nameProperty ? Resolve(nameProperty) : nullptr;
            ComPtr<IUserObject> heldProperty(propertyObject ? propertyObject->AsUserObject() : nullptr);
            VARIANT newValue, oldValue;
            V_VT(&newValue) = V_VT(&oldValue) = VT_BSTR;
            V_BSTR(&newValue) = SysAllocStringLen(name_.data(), UINT(name_.size()));
            V_BSTR(&oldValue) = SysAllocStringLen(oldName.data(), UINT(oldName.size()));
            lock.Unlock();
            // Announced like a value change, so that listeners and undo see renames.
            if (root_ && propertyObject && V_BSTR(&newValue) && V_BSTR(&oldValue))
                root_->FirePropertyChange(this, propertyObject, kRenamePropertyID, L"name", &newValue, &oldValue,
                                          TRUE);
            VariantClear(&newValue);
            VariantClear(&oldValue);
            if (root_)
                root_->FireCustomEventByName(this, L"RefreshName");
        }
        return S_OK;
    });
}

std::wstring CUserObject::UniqueAmongSiblings(std::wstring_view wanted) const
{
    // Most names are free already: only a clash needs the sorted table.
    const std::wstring_view cut = CutName(wanted);
    bool clash = false;
    for (CUserObject* c = parent_->firstChild_; c && !clash; c = c->next_)
        clash = c != this && NamesEqual(CutName(c->name_), cut);
    if (!clash)
        return std::wstring(wanted);
    CNameTable siblings;
    siblings.Reserve(64);
    for (CUserObject* c = parent_->firstChild_; c; c = c->next_)
        if (c != this)
            siblings.Append(c->name_);
    siblings.Sort();
    return MakeUniqueName(siblings, wanted);
}

void CUserObject::UniquifyOwnName()
{
    std::wstring wanted(CutName(name_));
    if (wanted.empty() && class_)
        wanted.assign(CutName(class_->name_));
    if (!parent_) {
        name_ = wanted;
        return;
    }
    name_ = UniqueAmongSiblings(wanted);
}

void CUserObject::UniquifyNames(CUserObject* object)
{
    object->UniquifyOwnName();
    for (CUserObject* c = object->firstChild_; c; c = c->next_)
        UniquifyNames(c);
}

STDMETHODIMP CUserObject::GetIcon(HICON* pIcon) noexcept
{
    if (!pIcon)
        return E_POINTER;
    CTreeLockGuard lock;
    *pIcon = class_ ? class_->ClassIcon() : kinovane::GetIcon(kDefaultClassIcon);
    return S_OK;
}

STDMETHODIMP CUserObject::GetID(DWORD* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = id_;
    return S_OK;
}

STDMETHODIMP CUserObject::GetFlags(DWORD mask, DWORD* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    DWORD flags = flags_;
    // A System object never offers deletion or renaming.
    if (flags & kFlagSystem)
        flags &= ~(kFlagDelete | kFlagRename);
    *pVal = flags & mask;
    return S_OK;
}

STDMETHODIMP CUserObject::SetFlags(DWORD mask, DWORD newVal) noexcept
{
    CTreeLockGuard lock;
    flags_ = (flags_ & ~mask) | newVal;
    return S_OK;
}

STDMETHODIMP CUserObject::GetClass(IUserClass** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    if (!class_)
        return E_FAIL;
    return class_->QueryInterface(IID_PPV_ARGS(ppRet));
}

// ---- Tree item ----

STDMETHODIMP CUserObject::CopyName(BSTR* pName) noexcept
{
    if (!pName)
        return E_POINTER;
    CTreeLockGuard lock;
    *pName = SysAllocStringLen(name_.data(), UINT(name_.size()));
    return *pName ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CUserObject::IsExpanded(LONG* pExpanded) noexcept
{
    if (!pExpanded)
        return E_POINTER;
    CTreeLockGuard lock;
    *pExpanded = LONG(flags_ & kFlagExpanded);
    return S_OK;
}

STDMETHODIMP CUserObject::SetExpanded(LONG expanded) noexcept
{
    return SetFlags(kFlagExpanded, expanded ? kFlagExpanded : 0);
}

STDMETHODIMP CUserObject::IsVisible(LONG* pVisible) noexcept
{
    if (!pVisible)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVisible = (flags_ & kFlagHidden) ? 0 : 1;
    return S_OK;
}

STDMETHODIMP CUserObject::CanRename(LONG* pCanRename) noexcept
{
    if (!pCanRename)
        return E_POINTER;
    CTreeLockGuard lock;
    *pCanRename = (flags_ & kFlagRename) ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CUserObject::GetChildren(LONG kind, ULONG maxCount, IUserObject** items, ULONG* pFetched) noexcept
{
    if (pFetched)
        *pFetched = 0;
    if (kind != TREEITEM_CHILD_OBJECTS)
        return S_OK;
    if (!items && maxCount)
        return E_POINTER;
    CTreeLockGuard lock;
    ULONG written = 0;
    for (CUserObject* c = firstChild_; c && written < maxCount; c = c->next_)
        HandOut(c, &items[written++]);
    if (pFetched)
        *pFetched = written;
    return S_OK;
}

STDMETHODIMP CUserObject::Reserved() noexcept
{
    return S_OK;
}

STDMETHODIMP CUserObject::GetChildCount(LONG kind, LONG* pCount) noexcept
{
    if (!pCount)
        return E_POINTER;
    *pCount = 0;
    if (kind != TREEITEM_CHILD_OBJECTS)
        return S_OK;
    return GetChildCount(pCount, 0);
}

// ---- Links ----

void CUserObject::UnlinkChild(CUserObject* child) noexcept
{
    (child->prev_ ? child->prev_->next_ : firstChild_) = child->next_;
    (child->next_ ? child->next_->prev_ : lastChild_) = child->prev_;
    child->prev_ = child->next_ = nullptr;
}

void CUserObject::DetachChild(CUserObject* child) noexcept
{
    if (child->parent_ != this)
        return;
    OnChildRemoved(child);
    if (root_)
        root_->UnregisterObject(child);
    UnlinkChild(child);
    child->parent_ = nullptr;
    child->Release();
}

void CUserObject::ReleaseChildren() noexcept
{
    while (CUserObject* child = firstChild_) {
        UnlinkChild(child);
        child->parent_ = nullptr;
        child->Release();
    }
}

void CUserObject::Detach() noexcept
{
    CTreeLockGuard lock;
    ReleaseObjectRefs();
    FreeValues();
    DropListenerRecords(*this);
    for (CUserObject* c = firstChild_; c; c = c->next_)
        c->Detach();
}

void CUserObject::CollectSubtree(std::vector<CUserObject*>& out)
{
    AddRef();
    out.push_back(this);
    for (CUserObject* c = firstChild_; c; c = c->next_)
        c->CollectSubtree(out);
}

HRESULT CUserObject::Walk(const WalkCallback& callback)
{
    WalkVisitor visitor;
    if (HRESULT hr = callback(this, visitor); hr != S_OK)
        return hr;
    if (!visitor.descend)
        return S_OK;
    return ForEachChild(callback, true);
}

HRESULT CUserObject::ForEachChild(const WalkCallback& callback, bool recursive)
{
    for (CUserObject* c = firstChild_; c; c = c->next_) {
        HRESULT hr;
        if (recursive) {
            hr = c->Walk(callback);
        } else {
            WalkVisitor visitor;
            hr = callback(c, visitor);
        }
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

int CUserObject::ShowErrorMessage(const wchar_t* text) noexcept
{
    // Only roots that the host marked as interactive speak to the user.
    ComPtr<IEditCharacter> host;
    if (!root_ || root_->GetUserValue() == 0 || FAILED(root_->GetHost(host.put())))
        return 0;
    HWND owner = nullptr;
    host->GetWindow(&owner);
    ReportMessage(owner, text, L"Error", MB_OK | MB_ICONERROR);
    return 0;
}

} // namespace kinovane
