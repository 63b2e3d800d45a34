// The object record: identity, naming, flags, tree-item view and the
// bookkeeping of links that every other operation builds on.
#include "tree/UserObject.h"
#include "WorkMemory.h"
#include "tree/SubtreeWalk.h"

#include "tree/Locks.h"
#include "tree/TreeShape.h"
#include "tree/ProgramServices.h"
#include "tree/UniqueNameScan.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"
#include "schema/XmlElementWriter.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <vector>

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
    NewReference((*out));
    return S_OK;
}

CUserObject::CUserObject() noexcept = default;

CUserObject::~CUserObject()
{
    ReleaseOwnListenerRecords(*this);
    ReleaseChildren();
}

void CUserObject::InitChild(CUserClassRoot* root, CUserObject* cls, const wchar_t* name) noexcept
{
    root_ = root;
    class_ = cls;
    // A new object is in no parent's name index yet.
    if (name && *name && !parent_)
        name_.assign(CutName(name));
    else if (name && *name)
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
    if (!root_)
        return nullptr;
    if (CUserObject* recent = root_->RecentClass(cls))
        return recent;
    CUserObject* found = Resolve(cls);
    if (!found || !found->IsClassObject())
        return nullptr;
    root_->NoteRecentClass(found);
    return found;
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
        if (!AcceptsName(*this, wanted))
            return E_INVALIDARG;
        if (parent_) {
            // An undo step gives back the exact name it saved; the tree it
            // restores is unique again once the step is done.
            if (root_ && root_->IsExecutingUndoUnit() == S_OK)
                TakeNameAmongSiblings(wanted);
            else
                RenameAmongSiblings(wanted);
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
                root_->FirePropertyChange(this, propertyObject, kRenamePropertyID, L"name", &newValue, &oldValue, TRUE);
            VariantClear(&newValue);
            VariantClear(&oldValue);
            if (root_)
                root_->FireCustomEventByName(this, L"RefreshName");
        }
        return S_OK;
    });
}

namespace {

// Takes a child out of its parent's name index for the scope of a name change.
class CNameIndexLeave {
public:
    explicit CNameIndexLeave(CUserObject* child) noexcept : child_(child) { child_->LeaveNameIndex(); }
    ~CNameIndexLeave() { child_->EnterNameIndex(); }
    CNameIndexLeave(const CNameIndexLeave&) = delete;
    CNameIndexLeave& operator=(const CNameIndexLeave&) = delete;

private:
    CUserObject* child_;
};

} // namespace

void CUserObject::SetNameRaw(std::wstring_view name)
{
    std::wstring cut(CutName(name));
    CNameIndexLeave leave(this);
    name_.swap(cut);
}

void CUserObject::LeaveNameIndex() noexcept
{
    if (parent_ && parent_->nameIndex_)
        parent_->nameIndex_->Remove(this);
}

void CUserObject::EnterNameIndex() noexcept
{
    if (!parent_ || !parent_->nameIndex_)
        return;
    try {
        parent_->nameIndex_->Add(this);
    } catch (const std::bad_alloc&) {
        // An index that misses a child would hide it: the parent scans instead.
        parent_->nameIndex_.reset();
    }
}

CUserObject* CUserObject::FindChildByName(std::wstring_view name) const noexcept
{
    if (!nameIndex_) {
        for (CUserObject* c = firstChild_; c; c = c->next_)
            if (NamesEqual(CutName(c->name_), name))
                return c;
        return nullptr;
    }
    try {
        std::vector<CUserObject*> found;
        nameIndex_->Find(name, found);
        if (found.size() <= 1)
            return found.empty() ? nullptr : found.front();
        // Equal names among siblings only come from undo steps and raw
        // names; the first in sibling order is the one meant.
        for (CUserObject* c = firstChild_; c; c = c->next_)
            if (std::find(found.begin(), found.end(), c) != found.end())
                return c;
        return nullptr;
    } catch (const std::bad_alloc&) {
        for (CUserObject* c = firstChild_; c; c = c->next_)
            if (NamesEqual(CutName(c->name_), name))
                return c;
        return nullptr;
    }
}

namespace {

// The free name among the children that `index` holds, for a `wanted` name
// (of hash `wantedHash`) the index has already found taken; `hash` receives
// the hash of the name chosen. Each candidate is written on the stack and
// hashed from the base's hash on: a child named among thousands of equal
// names folds and hashes its base once.
std::wstring IndexedNameAfterTaken(CChildNameIndex& index, std::wstring_view wanted, uint64_t wantedHash,
                                   const CUserObject* except, uint64_t& hash)
{
    const std::wstring_view cut = CutName(wanted);
    const std::wstring_view base = UniqueNameBase(cut);
    const uint64_t baseHash = base.size() == cut.size() ? wantedHash : CChildNameIndex::HashName(base);
    // A base without digits removed is the name found taken.
    if (base.size() != cut.size() && !index.IsTaken(base, baseHash, except)) {
        hash = baseHash;
        return std::wstring(base);
    }
    wchar_t buffer[kMaxNameLength];
    for (unsigned number = index.FirstFreeNumber(base, baseHash);; ++number) {
        const std::wstring_view candidate = WriteNumberedName(base, number, buffer);
        // The whole base followed by digits, which folding leaves alone,
        // continues the base's hash; a base cut for the number does not.
        const uint64_t candidateHash = candidate.substr(0, base.size()) == base
                                           ? CChildNameIndex::ContinueHash(baseHash, candidate.substr(base.size()))
                                           : CChildNameIndex::HashName(candidate);
        if (!index.IsTaken(candidate, candidateHash, except)) {
            // The child is about to be entered under this number: the next
            // search starts after it.
            index.SetFirstFreeNumber(base, baseHash, number + 1);
            hash = candidateHash;
            return std::wstring(candidate);
        }
    }
}

} // namespace

bool CUserObject::ScanChildNames(CUniqueNameScan& scan, const CUserObject* except) const noexcept
{
    for (CUserObject* c = firstChild_; c && !scan.Overflowed(); c = c->next_)
        if (c != except)
            scan.Note(c->name_);
    return !scan.Overflowed();
}

std::wstring CUserObject::UniqueChildName(std::wstring_view wanted, const CUserObject* except)
{
    if (CChildNameIndex* index = nameIndex_.get()) {
        const uint64_t hash = CChildNameIndex::HashName(wanted);
        if (!index->IsTaken(wanted, hash, except))
            return std::wstring(wanted);
        uint64_t chosen = 0;
        return IndexedNameAfterTaken(*index, wanted, hash, except, chosen);
    }
    // A few siblings: one pass over their names.
    if (CUniqueNameScan scan(wanted, childCount_); scan.Usable() && ScanChildNames(scan, except))
        return scan.Result();
    return MakeUniqueNameWith(wanted, [this, except](std::wstring_view name) {
        for (CUserObject* c = firstChild_; c; c = c->next_)
            if (c != except && NamesEqual(CutName(c->name_), CutName(name)))
                return true;
        return false;
    });
}

bool CUserObject::ChildNameTaken(std::wstring_view name, const CUserObject* except) const noexcept
{
    if (nameIndex_)
        return nameIndex_->IsTaken(name, except);
    const std::wstring_view cut = CutName(name);
    for (CUserObject* c = firstChild_; c; c = c->next_)
        if (c != except && NamesEqual(CutName(c->name_), cut))
            return true;
    return false;
}

std::optional<uint64_t> CUserObject::TakeUniqueNameAsNewChild()
{
    const std::wstring_view own = CutName(name_);
    if (!own.empty()) {
        if (CChildNameIndex* index = parent_->nameIndex_.get()) {
            // Hashed once: the lookups and the index entry share the hash.
            const uint64_t hash = CChildNameIndex::HashName(own);
            // Most new children come with a free name: it is kept (cut to
            // the stored length) without building another. The children of
            // a parent that all ask for one name are numbered at once.
            if (!index->BaseTaken(own, hash) && !index->IsTaken(own, hash, this)) {
                name_.resize(own.size());
                return hash;
            }
            uint64_t chosen = 0;
            name_ = IndexedNameAfterTaken(*index, own, hash, this, chosen);
            return chosen;
        }
        // A few siblings: one pass tells whether the name is free and, when
        // it is not, which is.
        if (CUniqueNameScan scan(own, parent_->childCount_); scan.Usable() && parent_->ScanChildNames(scan, this)) {
            if (scan.WantedTaken())
                name_ = scan.Result();
            else
                name_.resize(own.size());
            return std::nullopt;
        }
        if (!parent_->ChildNameTaken(own, this)) {
            name_.resize(own.size());
            return std::nullopt;
        }
    }
    // A child without a name of its own asks for its class's name, read in
    // place: key lists and their tracks are made by the hundred in an
    // import, and a copy of the name was a heap block each.
    const std::wstring_view wanted = own.empty() && class_ ? CutName(class_->name_) : own;
    name_ = parent_->UniqueChildName(wanted, this);
    return std::nullopt;
}

void CUserObject::RenameAmongSiblings(std::wstring_view wanted)
{
    // Out of the index first, so that its own name counts as free.
    CNameIndexLeave leave(this);
    name_ = parent_->UniqueChildName(CutName(wanted), this);
}

void CUserObject::TakeNameAmongSiblings(std::wstring_view exact)
{
    CNameIndexLeave leave(this);
    name_.assign(exact);
}

std::wstring CUserObject::WantedOwnName() const
{
    std::wstring wanted(CutName(name_));
    if (wanted.empty() && class_)
        wanted.assign(CutName(class_->name_));
    return wanted;
}

void CUserObject::UniquifyDescendantNames(CUserObject* object)
{
    // Siblings are made unique among each other in their order. Where their
    // names already differ (a subtree read from a stream, as it was saved),
    // each would get its own name back: the group is left as it is.
    ForEachInSubtree(object, [](CUserObject* o) {
        if (!o->firstChild_ || o->ChildNamesDistinct())
            return;
        for (CUserObject* c = o->firstChild_; c; c = c->next_)
            c->RenameAmongSiblings(c->WantedOwnName());
    });
}

bool CUserObject::ChildNamesDistinct() const noexcept
{
    // A name that is empty or longer than a name keeps would be replaced.
    auto keepsOwn = [](const CUserObject* c) { return !c->name_.empty() && c->name_.size() <= kMaxNameLength; };
    if (nameIndex_) {
        for (CUserObject* c = firstChild_; c; c = c->next_)
            if (!keepsOwn(c) || nameIndex_->IsTaken(c->name_, c))
                return false;
        return true;
    }
    // The few children of a parent without an index: their hashes side by side.
    constexpr size_t kMost = 16;
    uint64_t hashes[kMost];
    const CUserObject* children[kMost];
    size_t count = 0;
    for (CUserObject* c = firstChild_; c; c = c->next_) {
        if (count == kMost || !keepsOwn(c))
            return false;
        const uint64_t hash = CChildNameIndex::HashName(c->name_);
        for (size_t i = 0; i < count; ++i)
            if (hashes[i] == hash && NamesEqual(children[i]->name_, c->name_))
                return false;
        hashes[count] = hash;
        children[count++] = c;
    }
    return true;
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
    if (kind != kTreeItemChildObjects)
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
    if (kind != kTreeItemChildObjects)
        return S_OK;
    return GetChildCount(pCount, 0);
}

// ---- Links ----

void CUserObject::NoteLinkedChild(CUserObject* child, std::optional<uint64_t> nameHash) noexcept
{
    NoteTreeShapeChange();
    ++childCount_;
    if (nameIndex_) {
        try {
            nameIndex_->Add(child, nameHash ? *nameHash : CChildNameIndex::HashName(child->name_));
        } catch (const std::bad_alloc&) {
            nameIndex_.reset();
        }
        return;
    }
    // Below this many children a scan of the names is as quick as a lookup.
    constexpr size_t kIndexedChildren = 16;
    if (childCount_ < kIndexedChildren)
        return;
    try {
        auto index = std::make_unique<CChildNameIndex>();
        for (CUserObject* c = firstChild_; c; c = c->next_)
            index->Add(c);
        nameIndex_ = std::move(index);
    } catch (const std::bad_alloc&) {
        // Tried again with the next child.
    }
}

void CUserObject::UnlinkChild(CUserObject* child) noexcept
{
    NoteTreeShapeChange();
    if (nameIndex_)
        nameIndex_->Remove(child);
    --childCount_;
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
    ReleaseReference(child);
}

// Freeing a child frees its children in turn: released one inside the
// other, a deep chain would take one call per level. The outermost release
// on a thread lets go of the children; those that its releases free join
// its list instead of starting a release of their own.
void CUserObject::ReleaseChildren() noexcept
{
    thread_local WorkVector<CUserObject*>* pending = nullptr;
    nameIndex_.reset();
    WorkVector<CUserObject*> own;
    const bool outermost = pending == nullptr;
    WorkVector<CUserObject*>* list = outermost ? &own : pending;
    // Taken from the end, so that the children are freed first to last.
    while (CUserObject* child = lastChild_) {
        UnlinkChild(child);
        child->parent_ = nullptr;
        try {
            list->push_back(child);
        } catch (const std::bad_alloc&) {
            ReleaseReference(child); // nothing to keep it in: released at once
        }
    }
    if (!outermost)
        return;
    pending = &own;
    while (!own.empty()) {
        CUserObject* child = own.back();
        own.pop_back();
        ReleaseReference(child);
    }
    pending = nullptr;
}

void CUserObject::Detach() noexcept
{
    CTreeLockGuard lock;
    ForEachInSubtree(this, [](CUserObject* o) { o->DetachSelf(); });
}

void CUserObject::DetachSelf() noexcept
{
    ReleaseObjectRefs();
    FreeValues();
    DropListenerRecords(*this);
}

void CUserObject::CollectSubtree(std::vector<CUserObject*>& out)
{
    ForEachInSubtree(this, [&out](CUserObject* o) {
        out.push_back(o);
        NewReference(o);
    });
}

HRESULT CUserObject::Walk(const WalkCallback& callback)
{
    HRESULT result = S_OK;
    VisitSubtree(
        this,
        [&](CUserObject* o) {
            WalkVisitor visitor;
            result = callback(o, visitor);
            if (result != S_OK)
                return VisitNext::Stop;
            return visitor.descend ? VisitNext::Children : VisitNext::SkipChildren;
        },
        [](CUserObject*) {});
    return result;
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
