/*
 * Implements schema classes: questions about what a class derives from or may contain, and the
 * bookkeeping when instances come and go. Most answers come from WalkClassHierarchy, whose visitor
 * returns S_OK to go on and anything else to stop, so inside these walks S_FALSE means "found" and
 * is turned round before it reaches the caller. NewInstance only makes an object;
 * ConstructInstance and DestroyInstance then count it and tell the root. The tree lock guards the
 * hierarchy and is taken again in nested calls, so it has to be recursive; the create flags and
 * icon file have the property lock.
 */
#include "UserClass.h"

#include "Locks.h"
#include "UserClassRoot.h"

namespace kinovane {

namespace {
// Deeper than any sound schema; stops a walk over a damaged hierarchy.
constexpr int kMaxHierarchyDepth = 256;
}

CUserClass* AsClass(CUserObject* object) noexcept
{
    // The cast is unchecked, so only CUserClass and types derived from it may answer true to
    // IsClassObject.
    return (object && object->IsClassObject()) ? static_cast<CUserClass*>(object) : nullptr;
}

CUserClass::CUserClass() noexcept = default;

CUserClass::~CUserClass() = default;

void* CUserClass::FindInterface(REFIID iid) noexcept
{
    // IDispatch is answered with the IUserClass side, so late-bound callers reach the members of
    // the class interface. Other interfaces, IUnknown among them, are left to the base.
    if (iid == __uuidof(IUserClass) || iid == __uuidof(IDispatch))
        return static_cast<IUserClass*>(this);
    return CUserObject::FindInterface(iid);
}

// ---- Hierarchy ----

HRESULT CUserClass::WalkFrom(CUserObject* cls, const std::function<HRESULT(CUserObject*)>& visit,
                             int depth) noexcept
{
    if (depth > kMaxHierarchyDepth)
        return E_FAIL;
    // Any result but S_OK ends the whole walk and travels up unchanged through all levels of the
    // recursion.
    if (HRESULT hr = visit(cls); hr != S_OK)
        return hr;
    for (size_t i = 0, n = cls->GetBaseClassCount(); i < n; ++i) {
        CUserObject* base = cls->GetBaseClass(i);
        // "Instance" is everybody's last base, visited once at the end.
        if (base && base->ID() != kClassInstance)
            if (HRESULT hr = WalkFrom(base, visit, depth + 1); hr != S_OK)
                return hr;
    }
    return S_OK;
}

HRESULT CUserClass::WalkClassHierarchy(const std::function<HRESULT(CUserObject*)>& visit) noexcept
{
    CTreeLockGuard lock;
    if (HRESULT hr = WalkFrom(this, visit, 0); hr != S_OK)
        return hr;
    // WalkFrom skips this class among the bases, so it is visited here, and only if no visitor
    // stopped earlier. When the walk started at "Instance" itself, WalkFrom has already visited
    // it.
    CUserObject* instance = root_ ? root_->InstanceClass() : nullptr;
    if (instance && instance != this)
        return visit(instance);
    return S_OK;
}

HRESULT CUserClass::IsDerivedFromClass(CUserObject* cls) noexcept
{
    if (!cls)
        return E_INVALIDARG;
    // The walk begins with the class itself, so a class counts as derived from itself. A walk that
    // fails, for example by depth, gives S_FALSE like a plain "no".
    const HRESULT found = WalkClassHierarchy([cls](CUserObject* visited) { return visited == cls ? S_FALSE : S_OK; });
    return found == S_FALSE ? S_OK : S_FALSE;
}

HRESULT CUserClass::AdmitsChildClass(CUserObject* cls) noexcept
{
    if (!cls)
        return E_INVALIDARG;
    // Permission is inherited on both sides. If a base of this class lists A as creatable, and B
    // derives from A, then this class admits B.
    const HRESULT found = WalkClassHierarchy([cls](CUserObject* visited) {
        CUserClass* visitedClass = AsClass(visited);
        if (visitedClass)
            for (CUserObject* target : visitedClass->creatables_)
                if (cls->IsDerivedFromClass(target) == S_OK)
                    return S_FALSE;
        return S_OK;
    });
    return found == S_FALSE ? S_OK : S_FALSE;
}

HRESULT CUserClass::ClassDerivesFromObject(CUserObject* cls) noexcept
{
    if (IsDerivedFromClass(cls) == S_OK)
        return S_OK;
    // Every class also derives from what its meta class derives from ("Class").
    if (class_ && class_ != this)
        return class_->IsDerivedFromClass(cls);
    return S_FALSE;
}

HRESULT CUserClass::AddBase(CUserObject* base) noexcept
{
    if (!base || !base->IsClassObject())
        return E_INVALIDARG;
    // Taken before the circle check and kept through the insertion, so no other thread can change
    // the hierarchy between the two. If B has the base A, then A.AddBase(B) finds that B derives
    // from A and refuses.
    CTreeLockGuard lock;
    // A base that already derives from this class would close a circle.
    if (base == this || base->IsDerivedFromClass(this) == S_OK)
        return E_INVALIDARG;
    try {
        bases_.push_back(base);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CUserClass::AddCreatable(CUserObject* target) noexcept
{
    if (!target || !target->IsClassObject())
        return E_INVALIDARG;
    CTreeLockGuard lock;
    try {
        creatables_.push_back(target);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CUserClass::SetCreateFlags(DWORD flags) noexcept
{
    CLockGuard lock(PropertyLock());
    createFlags_ = flags;
}

DWORD CUserClass::CreateFlags() const noexcept
{
    CLockGuard lock(PropertyLock());
    return createFlags_;
}

// ---- Instances ----

HRESULT CUserClass::CanRemoveSelf() noexcept
{
    // The general rules come first; S_FALSE from them also counts as a refusal and is passed on.
    if (HRESULT hr = CUserObject::CanRemoveSelf(); hr != S_OK)
        return hr;
    // The count moves only in ConstructInstance and DestroyInstance, so an unpaired call to either
    // makes this answer wrong.
    return instanceCount_ != 0 ? kErrClassHasInstances : S_OK;
}

CUserObject* CUserClass::NewNativeInstance() noexcept
{
    return nativeCreator_ ? nativeCreator_() : nullptr;
}

CUserObject* CUserClass::NewInstance() noexcept
{
    CUserObject* made = nullptr;
    // The nearest class with a creator wins. If this class has none but its first base does, the
    // base's creator makes the object. The walk's own result is not needed, since `made` tells the
    // outcome.
    WalkClassHierarchy([&made](CUserObject* visited) {
        made = visited->NewNativeInstance();
        return made ? S_FALSE : S_OK;
    });
    // No class in the hierarchy made a native object, so a plain one serves. The result is null
    // when memory runs out.
    if (!made)
        made = new (std::nothrow) CUserObject();
    return made;
}

HRESULT CUserClass::ConstructInstance(CUserObject* instance, DWORD flags) noexcept
{
    if (!instance)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    // Counted before the test for a root, because DestroyInstance also counts down before its own
    // test.
    ++instanceCount_;
    // Set before any event fires, so handlers already see the instance with the flags of its
    // class.
    instance->SetFlags(0xFFFFFFFF, CreateFlags());
    CUserClassRoot* root = instance->Root();
    if (!root)
        return S_OK;
    CUserObject* parent = instance->Parent();
    CUserObject* next = instance->NextSibling();
    // Handlers called below may drop the last other reference to these objects; the holders keep
    // the raw pointers valid until the end.
    ComPtr<IUserObject> holdParent(parent ? parent->AsUserObject() : nullptr);
    ComPtr<IUserObject> holdNext(next ? next->AsUserObject() : nullptr);
    ComPtr<IUserClassRoot> holdRoot(root);
    root->RecordEvents(TRUE);
    // The undo request comes before the constructor event here; DestroyInstance reverses this and
    // asks after its event.
    if (flags & kCreateUndoUnit)
        root->RequestCreateUndo(parent, instance, next);
    root->FireConstructor(parent, instance, flags & kCreateRaiseInsert);
    instance->OnConstructed(parent, flags & kCreateRaiseInsert);
    ApplyDefaultChildren(instance);
    // Released before recording ends, so RecordEvents(FALSE) runs outside this guard. holdRoot
    // still keeps the root alive for that call.
    lock.Unlock();
    root->RecordEvents(FALSE);
    return S_OK;
}

HRESULT CUserClass::DestroyInstance(CUserObject* instance, DWORD flags) noexcept
{
    if (!instance)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    --instanceCount_;
    CUserClassRoot* root = instance->Root();
    if (!root)
        return S_OK;
    // The place in the tree is read before the handlers run, so the undo request below gets the
    // position the instance had at the start.
    CUserObject* parent = instance->Parent();
    CUserObject* next = instance->NextSibling();
    ComPtr<IUserObject> holdParent(parent ? parent->AsUserObject() : nullptr);
    ComPtr<IUserObject> holdNext(next ? next->AsUserObject() : nullptr);
    ComPtr<IUserClassRoot> holdRoot(root);
    root->RecordEvents(TRUE);
    // Fired while the instance can still be reached through its parent pointer, and before the
    // undo request.
    root->FireDestructor(parent, instance, flags & kCreateRaiseInsert);
    instance->OnDestroying(parent, flags & kCreateRaiseInsert);
    if (flags & kCreateUndoUnit)
        root->RequestRemoveUndo(parent, instance, next);
    lock.Unlock();
    root->RecordEvents(FALSE);
    return S_OK;
}

// ---- IUserClass ----

STDMETHODIMP CUserClass::get_Name(BSTR* pVal) noexcept
{
    return CopyName(pVal);
}

STDMETHODIMP CUserClass::put_Name(BSTR newVal) noexcept
{
    return SetName(newVal);
}

STDMETHODIMP CUserClass::get_CreateFlags(DWORD* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = CreateFlags();
    return S_OK;
}

STDMETHODIMP CUserClass::put_CreateFlags(DWORD newVal) noexcept
{
    SetCreateFlags(newVal);
    return S_OK;
}

STDMETHODIMP CUserClass::get_IconFile(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = iconFile_.empty() ? nullptr : SysAllocStringLen(iconFile_.data(), UINT(iconFile_.size()));
    // A null string is the proper answer for an empty name; only a null for a non-empty name means
    // that the allocation failed.
    return (*pVal || iconFile_.empty()) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CUserClass::put_IconFile(BSTR newVal) noexcept
{
    // The assignment may throw for lack of memory and the method is noexcept, so it runs inside
    // ComBoundary.
    return ComBoundary([&] {
        CLockGuard lock(PropertyLock());
        iconFile_.assign(newVal ? newVal : L"");
        return S_OK;
    });
}

STDMETHODIMP CUserClass::GetInheritedClassCount(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = LONG(bases_.size());
    return S_OK;
}

STDMETHODIMP CUserClass::GetInheritedClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    CTreeLockGuard lock;
    return EnumerateObjects(bases_, AsUserObject(), ppRet, pCount);
}

STDMETHODIMP CUserClass::GetCreatableClassCount(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = LONG(creatables_.size());
    return S_OK;
}

STDMETHODIMP CUserClass::GetCreatableClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    CTreeLockGuard lock;
    return EnumerateObjects(creatables_, AsUserObject(), ppRet, pCount);
}

STDMETHODIMP CUserClass::ClassCanContain(IUserClass* pclass) noexcept
{
    // ResolveClass gives a raw pointer, so the lock covers both the lookup and the use of it.
    CTreeLockGuard lock;
    CUserObject* cls = ResolveClass(pclass);
    if (!cls)
        return E_INVALIDARG;
    if (AdmitsChildClass(cls) == S_OK)
        return S_OK;
    // What the meta class admits holds for this class too, so it is asked when the class's own
    // hierarchy says no.
    return (class_ && class_ != this) ? class_->AdmitsChildClass(cls) : S_FALSE;
}

STDMETHODIMP CUserClass::ClassCanContainID(DWORD classID) noexcept
{
    // The holder keeps the class alive between the lookup and the check, which takes the lock by
    // itself.
    ComPtr<IUserClass> cls;
    if (FAILED(GetClassByID(classID, cls.put())))
        return E_INVALIDARG;
    return ClassCanContain(cls.Get());
}

STDMETHODIMP CUserClass::ClassCanContainName(LPCWSTR className) noexcept
{
    ComPtr<IUserClass> cls;
    if (FAILED(GetClassByName(className, cls.put())))
        return E_INVALIDARG;
    return ClassCanContain(cls.Get());
}

STDMETHODIMP CUserClass::ClassDerivesFrom(IUserClass* pclass) noexcept
{
    CTreeLockGuard lock;
    CUserObject* cls = ResolveClass(pclass);
    if (!cls)
        return E_INVALIDARG;
    return ClassDerivesFromObject(cls);
}

STDMETHODIMP CUserClass::ClassDerivesFromID(DWORD classID) noexcept
{
    ComPtr<IUserClass> cls;
    if (FAILED(GetClassByID(classID, cls.put())))
        return E_INVALIDARG;
    return ClassDerivesFrom(cls.Get());
}

STDMETHODIMP CUserClass::ClassDerivesFromName(LPCWSTR className) noexcept
{
    ComPtr<IUserClass> cls;
    if (FAILED(GetClassByName(className, cls.put())))
        return E_INVALIDARG;
    return ClassDerivesFrom(cls.Get());
}

} // namespace kinovane
