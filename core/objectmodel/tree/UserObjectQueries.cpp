// Reading the tree: counting, navigating and listing children by class,
// containment and derivation tests, and lookups by ID and name.
#include "tree/UserObject.h"

#include "com/HeldReference.h"
#include "com/EnumSnapshot.h"
#include "tree/Locks.h"
#include "tree/SubtreeWalk.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

// Turns a list of tree objects into a COM enumerator, keeping their order. count is zeroed first
// and filled only on success. The list holds plain pointers, so the callers here keep the tree
// lock until the enumerator has been made.
HRESULT EnumerateObjects(const std::vector<CUserObject*>& objects, IUnknown* owner, IEnumUserObjects** out,
                         LONG* count) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (count)
        *count = 0;
    // The vector may throw while it grows, and no exception may leave a noexcept function, so the
    // work runs inside ComBoundary.
    return ComBoundary([&]() -> HRESULT {
        std::vector<IUserObject*> items;
        items.reserve(objects.size());
        for (CUserObject* o : objects)
            items.push_back(o->AsUserObject());
        HRESULT hr = CEnumSnapshot<IEnumUserObjects, IUserObject*>::Create(items.data(), items.size(), owner, out);
        if (SUCCEEDED(hr) && count)
            *count = LONG(items.size());
        return hr;
    });
}

// QueryInterface doubles as the check of kind: a found object that lacks the wanted interface is
// refused, while no object at all gives E_FAIL. On success the caller owns the reference.
HRESULT HandOutAs(CUserObject* object, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return object ? object->QueryInterface(iid, out) : E_FAIL;
}

// Has the same shape as FilterFromID, so the counting, listing and navigation methods can use
// either one. On failure filter.cls is null and the filter must not be used for matching.
HRESULT CUserObject::FilterFromClass(IUserClass* cls, bool derived, ClassFilter& filter) const noexcept
{
    filter.cls = ResolveClass(cls);
    filter.derived = derived;
    return filter.cls ? S_OK : E_INVALIDARG;
}

// LookupID also finds objects that are not classes, as GetObjectByID relies on, so the kind is
// checked before the record is returned. No reference is added.
CUserObject* CUserObject::ClassRecordByID(DWORD classID) const noexcept
{
    CUserObject* found = root_ ? root_->LookupID(classID) : nullptr;
    return (found && found->IsClassObject()) ? found : nullptr;
}

// A null name or a missing root gives null, just like an unknown name; the callers choose which
// error that becomes.
CUserObject* CUserObject::ClassRecordByName(const wchar_t* className) const noexcept
{
    return (className && root_) ? root_->ClassByName(className) : nullptr;
}

HRESULT CUserObject::FilterFromID(DWORD classID, bool derived, ClassFilter& filter) const noexcept
{
    filter.cls = ClassRecordByID(classID);
    filter.derived = derived;
    return filter.cls ? S_OK : E_INVALIDARG;
}

// Gathers what lies below this object; a null filter accepts everything. If A matches and holds a
// matching B, kSearchDescendants alone finds A, and adding kSearchInsideMatches finds A and B.
// Without kSearchDescendants only direct children are tested. With addRef the caller must release
// each object in out.
void CUserObject::CollectMatches(const ClassFilter* filter, DWORD flags, std::vector<CUserObject*>& out, bool addRef)
{
    // Walked along the links: a chain of any depth costs no stack.
    VisitSubtree(
        this,
        [&](CUserObject* c) {
            // The walk starts at this object, which is entered but never counted as its own child.
            if (c == this)
                return VisitNext::Children;
            const bool match = !filter || filter->Matches(c);
            if (match) {
                if (addRef)
                    NewReference(c);
                out.push_back(c);
            }
            // A match hides its subtree unless asked to look inside.
            const bool inside = (flags & kSearchDescendants) && (!match || !filter || (flags & kSearchInsideMatches));
            // With no filter everything matches, so the rule that a match hides its subtree is
            // lifted; otherwise kSearchDescendants would stop at the first level.
            return inside ? VisitNext::Children : VisitNext::SkipChildren;
        },
        [](CUserObject*) {});
}

// ---- Counting ----

STDMETHODIMP CUserObject::GetChildCount(LONG* pVal, DWORD flags) noexcept
{
    if (!pVal)
        return E_POINTER;
    return ComBoundary([&]() -> HRESULT {
        CTreeLockGuard lock;
        std::vector<CUserObject*> found;
        // Counts through the same collection that GetChildren lists, so equal flags give equal
        // numbers on an unchanged tree. The null filter accepts children of any class.
        CollectMatches(nullptr, flags, found, false);
        *pVal = LONG(found.size());
        return S_OK;
    });
}

// Takes the outcome of building the filter as an argument, so the public methods stay one line
// long. An unknown class gives a count of 0 together with the error, unlike EnumerateMatches,
// which treats it as an empty result. The caller holds the tree lock.
HRESULT CUserObject::CountMatches(HRESULT filterResult, const ClassFilter& filter, LONG* count, DWORD flags) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    if (FAILED(filterResult))
        return filterResult;
    return ComBoundary([&]() -> HRESULT {
        std::vector<CUserObject*> found;
        CollectMatches(&filter, flags, found, false);
        *count = LONG(found.size());
        return S_OK;
    });
}

STDMETHODIMP CUserObject::GetChildCountByClass(IUserClass* pclass, LONG* pVal, DWORD flags) noexcept
{
    CTreeLockGuard lock;
    ClassFilter filter;
    // filter is filled by the first argument and passed by reference as the second, so
    // CountMatches sees the finished filter in whatever order the arguments are evaluated. Passing
    // it by value would break this.
    return CountMatches(FilterFromClass(pclass, false, filter), filter, pVal, flags);
}

STDMETHODIMP CUserObject::GetChildCountByClassID(DWORD dwClassID, LONG* pVal, DWORD flags) noexcept
{
    // The lock comes before the filter because the filter points at a class record of the tree,
    // which has to stay valid until the count is done.
    CTreeLockGuard lock;
    ClassFilter filter;
    return CountMatches(FilterFromID(dwClassID, false, filter), filter, pVal, flags);
}

STDMETHODIMP CUserObject::GetChildCountByDerivedClass(IUserClass* pclass, LONG* pVal, DWORD flags) noexcept
{
    CTreeLockGuard lock;
    ClassFilter filter;
    // The true sets filter.derived; in all else this is GetChildCountByClass.
    return CountMatches(FilterFromClass(pclass, true, filter), filter, pVal, flags);
}

STDMETHODIMP CUserObject::GetChildCountByDerivedClassID(DWORD dwClassID, LONG* pVal, DWORD flags) noexcept
{
    CTreeLockGuard lock;
    ClassFilter filter;
    return CountMatches(FilterFromID(dwClassID, true, filter), filter, pVal, flags);
}

// ---- Navigation by class ----

HRESULT CUserObject::FindRelative(const ClassFilter& filter, Relation relation, IUserObject** out) noexcept
{
    // Each relation comes down to a first object and the link to follow from it. This object
    // itself is never tested.
    CUserObject* start = nullptr;
    CUserObject* CUserObject::*step = nullptr;
    switch (relation) {
    case Relation::FirstChild:
        start = firstChild_;
        step = &CUserObject::next_;
        break;
    case Relation::LastChild:
        // Running backwards from the end makes the first hit the last match: among X, Y, Z with X
        // and Y matching, Z is skipped and Y is returned.
        start = lastChild_;
        step = &CUserObject::prev_;
        break;
    case Relation::Next:
        start = next_;
        step = &CUserObject::next_;
        break;
    case Relation::Prev:
        start = prev_;
        step = &CUserObject::prev_;
        break;
    case Relation::Parent:
        // Following parent_ yields the nearest matching ancestor, not just the direct parent.
        start = parent_;
        step = &CUserObject::parent_;
        break;
    }
    for (CUserObject* o = start; o; o = o->*step)
        if (filter.Matches(o))
            return HandOut(o, out);
    // Reached when the chain is empty or holds no match; the two cases are not told apart.
    return E_FAIL;
}

// The shared body of the navigation methods. ppRet is cleared before anything can fail, and the
// lock covers both building the filter and the walk. An unknown class gives E_INVALIDARG, a known
// class without a match E_FAIL. MakeFilter has to accept ArgType: FilterFromID goes with DWORD,
// FilterFromClass with IUserClass*.
#define KINOVANE_NAVIGATE(Method, ArgType, MakeFilter, Derived, Rel)                                                   \
    STDMETHODIMP CUserObject::Method(ArgType arg, IUserObject** ppRet) noexcept                                        \
    {                                                                                                                  \
        if (!ppRet)                                                                                                    \
            return E_POINTER;                                                                                          \
        *ppRet = nullptr;                                                                                              \
        CTreeLockGuard lock;                                                                                           \
        ClassFilter filter;                                                                                            \
        if (HRESULT hr = MakeFilter(arg, Derived, filter); FAILED(hr))                                                 \
            return hr;                                                                                                 \
        return FindRelative(filter, Relation::Rel, ppRet);                                                             \
    }

// This row, for example, calls FilterFromID(arg, false, filter) and then FindRelative(filter,
// Relation::FirstChild, ppRet).
KINOVANE_NAVIGATE(GetFirstChildByClassID, DWORD, FilterFromID, false, FirstChild)
KINOVANE_NAVIGATE(GetFirstChildByClass, IUserClass*, FilterFromClass, false, FirstChild)
KINOVANE_NAVIGATE(GetFirstChildByDerivedClassID, DWORD, FilterFromID, true, FirstChild)
KINOVANE_NAVIGATE(GetFirstChildByDerivedClass, IUserClass*, FilterFromClass, true, FirstChild)
KINOVANE_NAVIGATE(GetLastChildByClassID, DWORD, FilterFromID, false, LastChild)
KINOVANE_NAVIGATE(GetLastChildByClass, IUserClass*, FilterFromClass, false, LastChild)
KINOVANE_NAVIGATE(GetLastChildByDerivedClassID, DWORD, FilterFromID, true, LastChild)
KINOVANE_NAVIGATE(GetLastChildByDerivedClass, IUserClass*, FilterFromClass, true, LastChild)
KINOVANE_NAVIGATE(GetNextByClassID, DWORD, FilterFromID, false, Next)
KINOVANE_NAVIGATE(GetNextByClass, IUserClass*, FilterFromClass, false, Next)
KINOVANE_NAVIGATE(GetNextByDerivedClassID, DWORD, FilterFromID, true, Next)
KINOVANE_NAVIGATE(GetNextByDerivedClass, IUserClass*, FilterFromClass, true, Next)
KINOVANE_NAVIGATE(GetPrevByClassID, DWORD, FilterFromID, false, Prev)
KINOVANE_NAVIGATE(GetPrevByClass, IUserClass*, FilterFromClass, false, Prev)
KINOVANE_NAVIGATE(GetPrevByDerivedClassID, DWORD, FilterFromID, true, Prev)
KINOVANE_NAVIGATE(GetPrevByDerivedClass, IUserClass*, FilterFromClass, true, Prev)
KINOVANE_NAVIGATE(GetParentByClass, IUserClass*, FilterFromClass, false, Parent)
KINOVANE_NAVIGATE(GetParentByClassID, DWORD, FilterFromID, false, Parent)
KINOVANE_NAVIGATE(GetParentByDerivedClass, IUserClass*, FilterFromClass, true, Parent)
KINOVANE_NAVIGATE(GetParentByDerivedClassID, DWORD, FilterFromID, true, Parent)
#undef KINOVANE_NAVIGATE

STDMETHODIMP CUserObject::GetChildByName(LPCWSTR Name, IUserObject** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    // An empty name gives the same E_FAIL as a name that no child bears.
    if (!Name || !*Name)
        return E_FAIL;
    CTreeLockGuard lock;
    // The name is passed on whole; the CutName step that ObjectByPath applies to its components is
    // not done here.
    CUserObject* found = FindChildByName(std::wstring_view(Name));
    return found ? HandOut(found, ppRet) : E_FAIL;
}

// ---- Listing ----

HRESULT CUserObject::EnumerateMatches(HRESULT filterResult, const ClassFilter* filter, IEnumUserObjects** out,
                                      LONG* count, DWORD flags) noexcept
{
    // The outputs are cleared before the filter's outcome is looked at, so a caller never reads
    // stale values after an error.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (count)
        *count = 0;
    return ComBoundary([&]() -> HRESULT {
        std::vector<CUserObject*> found;
        // A class that is not there matches nothing: the listing is empty, not an error.
        if (SUCCEEDED(filterResult))
            CollectMatches(filter, flags, found, false);
        // This object is passed as the enumerator's owner. found may be empty here, and count then
        // stays 0.
        return EnumerateObjects(found, AsUserObject(), out, count);
    });
}

STDMETHODIMP CUserObject::GetChildren(IEnumUserObjects** ppRet, LONG* pCount, DWORD flags) noexcept
{
    CTreeLockGuard lock;
    // No class is involved, so a plain S_OK stands in for the filter's outcome and the null filter
    // lets every child through.
    return EnumerateMatches(S_OK, nullptr, ppRet, pCount, flags);
}

STDMETHODIMP CUserObject::GetChildrenByClassID(DWORD dwClassID, IEnumUserObjects** ppRet, LONG* pCount,
                                               DWORD flags) noexcept
{
    CTreeLockGuard lock;
    ClassFilter filter;
    // An unknown ID gives an empty listing here, while GetChildCountByClassID reports E_INVALIDARG
    // for it. The filter's address is passed, so it is complete by the time EnumerateMatches reads
    // it.
    return EnumerateMatches(FilterFromID(dwClassID, false, filter), &filter, ppRet, pCount, flags);
}

STDMETHODIMP CUserObject::GetChildrenByClass(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount,
                                             DWORD flags) noexcept
{
    CTreeLockGuard lock;
    ClassFilter filter;
    return EnumerateMatches(FilterFromClass(pclass, false, filter), &filter, ppRet, pCount, flags);
}

STDMETHODIMP CUserObject::GetChildrenByDerivedClassID(DWORD dwClassID, IEnumUserObjects** ppRet, LONG* pCount,
                                                      DWORD flags) noexcept
{
    CTreeLockGuard lock;
    ClassFilter filter;
    return EnumerateMatches(FilterFromID(dwClassID, true, filter), &filter, ppRet, pCount, flags);
}

STDMETHODIMP CUserObject::GetChildrenByDerivedClass(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount,
                                                    DWORD flags) noexcept
{
    CTreeLockGuard lock;
    ClassFilter filter;
    // With derived set, kSearchInsideMatches decides whether matches nested in other matches are
    // listed too.
    return EnumerateMatches(FilterFromClass(pclass, true, filter), &filter, ppRet, pCount, flags);
}

// ---- Tree links ----

#define KINOVANE_LINK(Method, field)                                                                                   \
    STDMETHODIMP CUserObject::Method(IUserObject** ppRet) noexcept                                                     \
    {                                                                                                                  \
        if (!ppRet)                                                                                                    \
            return E_POINTER;                                                                                          \
        *ppRet = nullptr;                                                                                              \
        CTreeLockGuard lock;                                                                                           \
        return HandOut(field, ppRet);                                                                                  \
    }
// The field named here is pasted into the method's body after the lock guard, so the link is read
// under the lock.
KINOVANE_LINK(GetFirstChild, firstChild_)
KINOVANE_LINK(GetLastChild, lastChild_)
KINOVANE_LINK(GetPrevSibling, prev_)
KINOVANE_LINK(GetNextSibling, next_)
KINOVANE_LINK(GetParent, parent_)
#undef KINOVANE_LINK

STDMETHODIMP CUserObject::GetRoot(IUserClassRoot** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    if (!root_)
        return E_FAIL;
    *ppRet = root_;
    // The reference belongs to the caller and is taken while the lock is still held.
    NewReference(root_);
    return S_OK;
}

// ---- Tests ----

STDMETHODIMP CUserObject::IsRoot() noexcept
{
    // S_FALSE is a success code, so callers must compare with S_OK; SUCCEEDED would hold for both
    // answers. The same goes for the other tests in this section.
    return S_FALSE;
}

// Asks about ancestors at any depth, not only the direct parent. A parent that cannot be resolved
// gives S_FALSE, not an error.
STDMETHODIMP CUserObject::IsChildOf(IUserObject* pParent) noexcept
{
    CTreeLockGuard lock;
    // An object of another root that bears the ID of one here is no ancestor.
    CUserObject* parent = ResolveLocal(pParent);
    return (parent && parent->IsAncestorOf(this)) ? S_OK : S_FALSE;
}

// Keeps two cases apart for the CanContain methods: a class that was not found is E_INVALIDARG,
// while an object that has no class of its own simply admits nothing and gives S_FALSE. Otherwise
// the object's class decides.
HRESULT CUserObject::ContainsClass(CUserObject* cls) noexcept
{
    if (!cls)
        return E_INVALIDARG;
    return class_ ? class_->AdmitsChildClass(cls) : S_FALSE;
}

// Follows the same scheme as ContainsClass: E_INVALIDARG for a class not found, S_FALSE for an
// object without a class, and otherwise the answer of the object's class.
HRESULT CUserObject::DerivesFromClass(CUserObject* cls) noexcept
{
    if (!cls)
        return E_INVALIDARG;
    return class_ ? class_->IsDerivedFromClass(cls) : S_FALSE;
}

STDMETHODIMP CUserObject::CanContain(IUserClass* pclass) noexcept
{
    CTreeLockGuard lock;
    // A null or unresolved pclass arrives as a null record, so ContainsClass makes the argument
    // check for all three variants.
    return ContainsClass(ResolveClass(pclass));
}

STDMETHODIMP CUserObject::CanContainID(DWORD classID) noexcept
{
    CTreeLockGuard lock;
    return ContainsClass(ClassRecordByID(classID));
}

STDMETHODIMP CUserObject::CanContainName(LPCWSTR className) noexcept
{
    CTreeLockGuard lock;
    return ContainsClass(ClassRecordByName(className));
}

STDMETHODIMP CUserObject::IsInstanceOf(IUserClass* pclass) noexcept
{
    if (!pclass)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    CUserObject* cls = ResolveClass(pclass);
    // Compares the records themselves, so only the exact class counts; DerivesFrom is the test
    // that follows inheritance. A class that cannot be resolved gives S_FALSE here but
    // E_INVALIDARG there.
    return (cls && cls == class_) ? S_OK : S_FALSE;
}

STDMETHODIMP CUserObject::IsInstanceOfID(DWORD classID) noexcept
{
    CTreeLockGuard lock;
    // Compares numbers without looking the class up, so an ID that belongs to no class is answered
    // with S_FALSE.
    return (class_ && class_->ID() == classID) ? S_OK : S_FALSE;
}

STDMETHODIMP CUserObject::IsInstanceOfName(LPCWSTR className) noexcept
{
    if (!className)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    CUserObject* cls = ClassRecordByName(className);
    // Unlike the ID variant, an unknown class name is an error and not a plain no.
    if (!cls)
        return E_FAIL;
    return cls == class_ ? S_OK : S_FALSE;
}

STDMETHODIMP CUserObject::DerivesFrom(IUserClass* pclass) noexcept
{
    CTreeLockGuard lock;
    return DerivesFromClass(ResolveClass(pclass));
}

STDMETHODIMP CUserObject::DerivesFromID(DWORD classID) noexcept
{
    CTreeLockGuard lock;
    // An ID that names something other than a class comes back as null from ClassRecordByID and so
    // ends as E_INVALIDARG.
    return DerivesFromClass(ClassRecordByID(classID));
}

STDMETHODIMP CUserObject::DerivesFromName(LPCWSTR className) noexcept
{
    CTreeLockGuard lock;
    return DerivesFromClass(ClassRecordByName(className));
}

// ---- Lookups ----

STDMETHODIMP CUserObject::GetObjectByID(DWORD dwID, IUserObject** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    // Objects of any kind are accepted; the typed lookups below narrow the same search by
    // interface.
    return HandOut(root_ ? root_->LookupID(dwID) : nullptr, ppRet);
}

STDMETHODIMP CUserObject::GetClassByID(DWORD dwID, IUserClass** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    // The lookup may find an object that is not a class; the request for IUserClass inside
    // HandOutAs then refuses it, so no separate check is needed.
    return HandOutAs(root_ ? root_->LookupID(dwID) : nullptr, IID_PPV_ARGS(ppRet));
}

STDMETHODIMP CUserObject::GetClassByName(LPCWSTR Name, IUserClass** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    // A null name is treated as not found and gives E_FAIL, not E_INVALIDARG.
    return HandOutAs((Name && root_) ? root_->ClassByName(Name) : nullptr, IID_PPV_ARGS(ppRet));
}

STDMETHODIMP CUserObject::GetDataTypeByName(LPCWSTR Name, IUserDataType** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    return HandOutAs((Name && root_) ? root_->DataTypeByName(Name) : nullptr, IID_PPV_ARGS(ppRet));
}

STDMETHODIMP CUserObject::GetDataTypeByID(DWORD dwID, IUserDataType** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    // Searches the same IDs as GetClassByID; only the interface asked for differs.
    return HandOutAs(root_ ? root_->LookupID(dwID) : nullptr, IID_PPV_ARGS(ppRet));
}

// Properties are looked up through the object's class, not among its children. IsClassObject()
// tells that search whether it is asked on behalf of a class record or of an ordinary object. An
// object without a class has no properties to find.
CUserObject* CUserObject::FindProperty(std::wstring_view name) noexcept
{
    return class_ ? class_->FindClassProperty(name, IsClassObject()) : nullptr;
}

// Serves GetMethodByName and GetEventByName, which differ in the memberClass they pass. The result
// carries no reference, so it must be handed out under the lock.
CUserObject* CUserObject::FindMember(std::wstring_view name, CUserObject* memberClass) noexcept
{
    return class_ ? class_->FindClassMember(name, memberClass) : nullptr;
}

STDMETHODIMP CUserObject::GetPropertyByName(LPCWSTR Name, IUserProperty** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    // A null Name must not reach FindProperty, since building a wstring_view from a null pointer
    // is undefined.
    return HandOutAs(Name ? FindProperty(Name) : nullptr, IID_PPV_ARGS(ppRet));
}

} // namespace kinovane
