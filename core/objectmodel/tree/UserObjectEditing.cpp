// Changing the tree: creating, inserting, moving and removing children.
#include "tree/UserObject.h"
#include "WorkMemory.h"

#include "tree/Locks.h"
#include "tree/Naming.h"
#include "tree/SubtreeWalk.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"
#include "schema/XmlElementWriter.h"

#include "com/HeldReference.h"
#include "com/ComPtr.h"
#include "undo/UndoDescription.h"
#include "undo/UndoGroup.h"

namespace kinovane {

namespace {

// Holds one reference to an object record for a scope.
using CHold = ComPtr<CUserObject>;

} // namespace

// ---- Default construction and destruction hooks of the object base ----

HRESULT CUserObject::ConstructInstance(CUserObject*, DWORD) noexcept
{
    return S_OK;
}
HRESULT CUserObject::DestroyInstance(CUserObject*, DWORD) noexcept
{
    return S_OK;
}
HRESULT CUserObject::OnConstructed(CUserObject*, DWORD) noexcept
{
    return S_OK;
}
HRESULT CUserObject::OnDestroying(CUserObject*, DWORD) noexcept
{
    return S_OK;
}
HRESULT CUserObject::AdmitsChildClass(CUserObject*) noexcept
{
    return S_FALSE;
}
HRESULT CUserObject::IsDerivedFromClass(CUserObject*) noexcept
{
    return S_FALSE;
}
HRESULT CUserObject::ClassDerivesFromObject(CUserObject*) noexcept
{
    return S_FALSE;
}
HRESULT CUserObject::ApplyDefaultChildren(CUserObject*) noexcept
{
    return S_OK;
}

HRESULT CUserObject::GetClassDefault(IUserProperty*, VARIANT*) noexcept
{
    return E_FAIL;
}

HRESULT CUserObject::CanRemoveSelf() noexcept
{
    return (flags_ & kFlagSystem) ? kErrSystemObject : S_OK;
}

HRESULT CUserObject::CanRemoveTree() noexcept
{
    if (HRESULT hr = CanRemoveSelf(); hr != S_OK)
        return hr;
    HRESULT result = S_OK;
    VisitSubtree(
        this,
        [&](CUserObject* o) {
            if (o != this && o->CanRemoveSelf() != S_OK) {
                result = kErrSystemDescendant;
                return VisitNext::Stop;
            }
            return VisitNext::Children;
        },
        [](CUserObject*) {});
    return result;
}

void CUserObject::NotifySubtreeCreated(CUserObject* object, DWORD flags, bool keepFlags) noexcept
{
    // The children that come with the subtree, not those that its construction
    // adds (default children): those were constructed when they were created.
    // Pre-order through a list of objects still to construct (the next one
    // last), each held with the parent it came with: a construction may move
    // or remove objects that are still waiting.
    struct Waiting {
        CUserObject* object;
        CUserObject* parent;
    };
    WorkVector<Waiting> waiting;
    auto construct = [&](CUserObject* o, DWORD constructionFlags) {
        try {
            for (CUserObject* c = o->lastChild_; c; c = c->prev_) {
                waiting.push_back({c, o});
                NewReference(c);
            }
        } catch (const std::bad_alloc&) {
            // The children that did not fit are not constructed.
        }
        const DWORD before = o->flags_;
        if (CUserObject* cls = o->class_)
            cls->ConstructInstance(o, constructionFlags);
        if (keepFlags)
            o->AsUserObject()->SetFlags(0xFFFFFFFF, before);
    };
    // A creation recorded as one step takes in what the construction of its
    // whole subtree adds, not only of its top: the default children and key
    // lists that the descendants' hooks make are written with the creation
    // (its unit is written when the recording ends), so steps of their own
    // would bring them back twice on redo.
    CUserClassRoot* root = (flags & kCreateUndoUnit) && AsClass(object->class_) ? object->Root() : nullptr;
    // A new leaf of a tree without undo: its construction records its own
    // events, and nothing else would join them (kept flags are set back
    // before the events of a recording are heard).
    if (root && !keepFlags && !object->firstChild_ && !root->IsUndoEnabled())
        root = nullptr;
    ComPtr<IUserClassRoot> holdRoot(root);
    CUserClassRoot::UndoableConstruction step;
    if (root) {
        root->RecordEvents(TRUE);
        step = root->BeginUndoableConstruction(object->parent_, object, object->next_);
    }
    construct(object, flags & ~DWORD(kCreateUndoUnit));
    while (!waiting.empty()) {
        const Waiting next = waiting.back();
        waiting.pop_back();
        if (next.object->parent_ == next.parent)
            construct(next.object, 0);
        ReleaseReference(next.object);
    }
    if (root) {
        root->EndUndoableConstruction(object, step);
        root->RecordEvents(FALSE);
    }
}

void CUserObject::NotifySubtreeDestroying(CUserObject* object, DWORD flags) noexcept
{
    ForEachDeepestLastFirst(object, [object, flags](CUserObject* o) {
        if (CUserObject* cls = o->class_)
            cls->DestroyInstance(o, o == object ? flags : 0);
    });
}

// ---- Creation ----

HRESULT CUserObject::CreateChildInternal(const wchar_t* name, CUserObject* cls, CUserObject* before, DWORD flags,
                                         IUserObject** out) noexcept
{
    if (out)
        *out = nullptr;
    if (!cls)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    CUserObject* child = cls->NewInstance();
    if (!child)
        return E_OUTOFMEMORY;
    // The creation reference: released when this function returns.
    ComPtr<IUserObject> created;
    created.Attach(child->AsUserObject());
    child->SetRootAndClass(root_, cls);
    if (!AcceptsName(*child, CutName(name)))
        return E_INVALIDARG;
    child->InitChild(root_, cls, name);
    if (HRESULT hr = InsertChild(child, before); FAILED(hr))
        return hr;
    NotifySubtreeCreated(child, flags);
    // An insert event that no listener hears is not built.
    if ((flags & kCreateRaiseInsert) && root_ && root_->MayHear(eventInsert)) {
        lock.Unlock();
        root_->FireInsert(this, child, before);
    }
    if (out)
        *out = created.Detach();
    return S_OK;
}

STDMETHODIMP CUserObject::CreateChild(LPCWSTR Name, IUserClass* pclass, IUserObject* pInsertBefore,
                                      IUserObject** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    CUserObject* cls = ResolveClass(pclass);
    if (!cls)
        return E_INVALIDARG;
    CUserObject* before = nullptr;
    if (HRESULT hr = ResolveInsertBefore(pInsertBefore, &before); FAILED(hr))
        return hr;
    return CreateChildInternal(Name, cls, before, kCreateDefault, ppRet);
}

STDMETHODIMP CUserObject::CreateChildByName(LPCWSTR Name, LPCWSTR className, IUserObject* pInsertBefore,
                                            IUserObject** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    if (!className)
        return E_INVALIDARG;
    ComPtr<IUserClass> cls;
    if (HRESULT hr = GetClassByName(className, cls.put()); FAILED(hr))
        return hr;
    return CreateChild(Name, cls.Get(), pInsertBefore, ppRet);
}

STDMETHODIMP CUserObject::CreateChildByID(LPCWSTR Name, DWORD classID, IUserObject* pInsertBefore,
                                          IUserObject** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    ComPtr<IUserClass> cls;
    if (HRESULT hr = GetClassByID(classID, cls.put()); FAILED(hr))
        return hr;
    return CreateChild(Name, cls.Get(), pInsertBefore, ppRet);
}

// ---- Insertion ----

HRESULT CUserObject::InsertChild(CUserObject* child, CUserObject* before) noexcept
{
    // Only an object with children can be an ancestor: a new leaf skips the walk up a deep chain.
    if (!child || child == this || (child->firstChild_ && child->IsAncestorOf(this)))
        return E_INVALIDARG;
    CTreeLockGuard lock;
    // Held while it leaves its parent, whose reference may be the last; a
    // child without a parent is held by the caller.
    CHold hold(child->parent_ ? child : nullptr);
    if (child->parent_)
        child->parent_->DetachChild(child);
    CUserClassRoot* const previousRoot = child->root_;
    // The parent is set before the names are made unique: the rule looks at the siblings.
    child->parent_ = this;
    ForEachInSubtree(child, [this](CUserObject* o) { o->root_ = root_; });
    std::optional<uint64_t> nameHash;
    try {
        if (!root_ || root_->IsExecutingUndoUnit() != S_OK) {
            // The child is in no list of children yet: its name is set directly.
            nameHash = child->TakeUniqueNameAsNewChild();
            UniquifyDescendantNames(child);
        }
    } catch (const std::bad_alloc&) {
        // The names stay as they came; uniqueness is restored by the next rename.
    }
    // Every ID of the subtree must have room in the table before the child is
    // linked: a linked object that its ID cannot find would be lost to lookups.
    if (root_) {
        if (HRESULT hr = root_->PrepareRegistration(child); FAILED(hr)) {
            child->Walk([previousRoot](CUserObject* o, WalkVisitor&) {
                o->root_ = previousRoot;
                return S_OK;
            });
            child->parent_ = nullptr;
            // The index counted the number of the name it gave as taken.
            if (nameIndex_)
                nameIndex_->Freed(child->name_);
            return hr;
        }
    }
    if (before && (before->parent_ != this || !root_ || root_->LookupID(before->id_) != before))
        before = nullptr;
    NewReference(child);
    if (before) {
        child->next_ = before;
        child->prev_ = before->prev_;
        (before->prev_ ? before->prev_->next_ : firstChild_) = child;
        before->prev_ = child;
    } else {
        child->prev_ = lastChild_;
        child->next_ = nullptr;
        (lastChild_ ? lastChild_->next_ : firstChild_) = child;
        lastChild_ = child;
    }
    NoteLinkedChild(child, nameHash);
    if (root_)
        root_->RegisterObject(child);
    OnChildInserted(child);
    return S_OK;
}

void CUserObject::AppendDetached(CUserObject* child) noexcept
{
    NewReference(child);
    child->parent_ = this;
    child->root_ = root_;
    child->prev_ = lastChild_;
    child->next_ = nullptr;
    (lastChild_ ? lastChild_->next_ : firstChild_) = child;
    lastChild_ = child;
    NoteLinkedChild(child);
    OnChildInserted(child);
}

bool CUserObject::IsRegistered() const noexcept
{
    return root_ && root_->LookupID(id_) == this;
}

// ---- Moving ----

STDMETHODIMP CUserObject::MoveChild(IUserObject* pobj, IUserObject* pInsertBefore) noexcept
{
    if (!pobj)
        return E_INVALIDARG;
    if (pobj == pInsertBefore)
        return S_OK;
    CTreeLockGuard lock;
    CUserObject* object = ResolveLocal(pobj);
    if (!object)
        return E_INVALIDARG;
    if (object == this || object->IsAncestorOf(this))
        return E_INVALIDARG;
    CUserObject* before = nullptr;
    if (HRESULT hr = ResolveInsertBefore(pInsertBefore, &before); FAILED(hr))
        return hr;
    if (object->parent_ == this && object->next_ == before)
        return S_OK;
    if ((object->flags_ & kFlagSystem) && object->parent_ != this)
        return E_ACCESSDENIED;
    CHold holdObject(object);
    CUserObject* oldParent = object->parent_;
    CUserObject* oldNext = object->next_;
    CHold holdParent(oldParent);
    CHold holdNext(oldNext);
    std::wstring oldName;
    if (HRESULT hr = ComBoundary([&] {
            oldName = object->name_;
            return S_OK;
        });
        FAILED(hr))
        return hr;
    HRESULT hr = InsertChild(object, before);
    if (FAILED(hr) || !root_)
        return hr;
    CUserClassRoot* const root = root_;
    ComPtr<IUserClassRoot> holdRoot(root);
    // A move that renames the object among its new siblings is one step with
    // the rename. The rename is announced (and recorded) before the move, so
    // that undo moves the object back before it gets its old name again.
    std::wstring newName;
    ComPtr<IUserProperty> nameProperty;
    const bool renamed = object->name_ != oldName && SUCCEEDED(ComBoundary([&] {
                             newName = object->name_;
                             return S_OK;
                         }));
    if (renamed) {
        object->GetPropertyByName(L"name", nameProperty.put());
        // Through the parent's name index, which must always hold the name the object has.
        ComBoundary([&] {
            object->TakeNameAmongSiblings(oldName);
            return S_OK;
        });
    }
    lock.Unlock();
    std::optional<CUndoGroup> group;
    if (renamed) {
        group.emplace(root->AsUserObject(), L"Move");
        if (FAILED(object->Rename(newName.c_str(), nameProperty.Get(), 2))) {
            CTreeLockGuard relock;
            ComBoundary([&] {
                object->TakeNameAmongSiblings(newName);
                return S_OK;
            });
        }
    }
    root->RequestMoveUndo(object, oldParent, oldNext);
    group.reset();
    root->FireMove(object, oldParent, oldNext, this, before);
    return hr;
}

// ---- Removal ----

STDMETHODIMP CUserObject::RemoveSelf() noexcept
{
    ComPtr<IUserObject> parent;
    {
        CTreeLockGuard lock;
        if (!parent_)
            return E_FAIL;
        parent = ComPtr<IUserObject>(parent_->AsUserObject());
    }
    return parent->RemoveChild(this);
}

STDMETHODIMP CUserObject::RemoveChild(IUserObject* pobj) noexcept
{
    if (!pobj)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    CUserObject* object = Resolve(pobj);
    if (object && object != ResolveLocal(pobj))
        return E_INVALIDARG; // an object of another tree that carries a local ID
    if (!object || object->parent_ != this)
        return E_FAIL;
    // A refusal is found before anything is raised or unlinked. An undo step
    // takes away what it brought, System objects (a pasted copy's) included.
    if (HRESULT hr = object->CanRemoveTree(); hr != S_OK) {
        const bool systemOnly = hr == kErrSystemObject || hr == kErrSystemDescendant;
        if (!systemOnly || root_->IsExecutingUndoUnit() != S_OK)
            return hr;
    }
    // The references to the subtree that are cleared, the steps its objects
    // record as they go and the removal itself are one step, however the
    // removal was asked for.
    bool referred = false, stepsOfItsOwn = false;
    ComBoundary([&] {
        return object->Walk([&](CUserObject* o, WalkVisitor& visitor) {
            referred = referred || o->HasReferrers();
            stepsOfItsOwn = stepsOfItsOwn || o->RecordsUndoWhenRemoved();
            visitor.descend = !(referred && stepsOfItsOwn);
            return S_OK;
        });
    });
    if (HRESULT hr = WriteRemovalStream(object, stepsOfItsOwn); FAILED(hr))
        return hr;
    CHold holdObject(object);
    ComPtr<IUserClassRoot> root(root_);
    const bool joined = referred || stepsOfItsOwn;
    std::wstring description;
    const bool grouped = joined && SUCCEEDED(ComBoundary([&] {
                             description = FormatUndoDescription(L"Delete ", object->AsUserObject());
                             return S_OK;
                         }));
    // Closed once the recording has ended and its steps have reached the handler.
    std::optional<CUndoGroup> group;
    if (grouped)
        group.emplace(root_->AsUserObject(), description.c_str());
    root_->RecordEvents(TRUE);
    object->ClearReferrersOfSubtree();
    CUserObject* next = object->next_;
    CHold holdNext(next);
    NotifySubtreeDestroying(object, kCreateRaiseInsert | kCreateUndoUnit);
    root_->FireRemove(this, object, next);
    root_->DetachOrQueue(this, object);
    lock.Unlock();
    root->RecordEvents(FALSE);
    group.reset();
    return S_OK;
}

HRESULT CUserObject::RemoveAllMatching(HRESULT filterResult, const ClassFilter* filter) noexcept
{
    if (FAILED(filterResult))
        return filterResult;
    std::vector<CUserObject*> snapshot;
    ComPtr<IUserClassRoot> root(root_);
    {
        CTreeLockGuard lock;
        if (root)
            root->RecordEvents(TRUE);
        try {
            CollectMatches(filter, 0, snapshot, true);
        } catch (const std::bad_alloc&) {
            for (CUserObject* o : snapshot)
                ReleaseReference(o);
            if (root)
                root->RecordEvents(FALSE);
            return E_OUTOFMEMORY;
        }
    }
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        RemoveChild((*it)->AsUserObject());
    for (CUserObject* o : snapshot)
        ReleaseReference(o);
    if (root)
        root->RecordEvents(FALSE);
    return S_OK;
}

STDMETHODIMP CUserObject::RemoveAll() noexcept
{
    return RemoveAllMatching(S_OK, nullptr);
}

STDMETHODIMP CUserObject::RemoveAllByClass(IUserClass* pclass) noexcept
{
    ClassFilter filter;
    HRESULT hr;
    {
        CTreeLockGuard lock;
        hr = FilterFromClass(pclass, false, filter);
    }
    return RemoveAllMatching(hr, &filter);
}

STDMETHODIMP CUserObject::RemoveAllByDerivedClass(IUserClass* pclass) noexcept
{
    if (!pclass)
        return E_INVALIDARG;
    ClassFilter filter;
    {
        CTreeLockGuard lock;
        FilterFromClass(pclass, true, filter);
    }
    // A class of another root derives nothing here: nothing is removed.
    if (!filter.cls)
        return S_OK;
    return RemoveAllMatching(S_OK, &filter);
}

} // namespace kinovane
