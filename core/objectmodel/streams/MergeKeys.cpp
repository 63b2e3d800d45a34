/*
 * Decides whether two objects count as the same merge target. Within one root only object identity
 * counts; otherwise the paths are compared, provided one side has the System or Merge flag.
 */
#include "streams/MergeKeys.h"

#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"
#include "tree/Naming.h"
#include "tree/ObjectFlags.h"

namespace kinovane {

namespace {

// COM promises equal pointers for one object only for IUnknown, hence the query. Null if the root
// cannot be had.
ComPtr<IUnknown> RootOf(IUserObject* object) noexcept
{
    ComPtr<IUserClassRoot> root;
    ComPtr<IUnknown> identity;
    if (SUCCEEDED(object->GetRoot(root.put())))
        BestEffort(root->QueryInterface(IID_PPV_ARGS(identity.put())));
    return identity;
}

bool IsSystemOrMerge(IUserObject* object) noexcept
{
    DWORD flags = 0;
    return SUCCEEDED(object->GetFlags(kFlagSystem | kFlagMerge, &flags)) && flags != 0;
}

bool PathsEqual(IUserObject* a, IUserObject* b) noexcept
{
    BSTR left = nullptr, right = nullptr;
    bool equal = false;
    // A null BSTR counts as an empty path; if either call fails, the paths count as different.
    if (SUCCEEDED(a->GetPath(&left)) && SUCCEEDED(b->GetPath(&right)))
        equal = CompareNames(std::wstring_view(left ? left : L"", SysStringLen(left)),
                             std::wstring_view(right ? right : L"", SysStringLen(right))) == 0;
    SysFreeString(left);
    SysFreeString(right);
    return equal;
}

} // namespace

bool IsSameMergeTarget(IUserObject* a, IUserObject* b) noexcept
{
    if (!a || !b)
        return !a && !b;
    ComPtr<IUnknown> rootA = RootOf(a), rootB = RootOf(b);
    // Two unknown roots are both null and must not pass as one root.
    if (rootA && rootA == rootB)
        return SameComObject(a, b);
    return (IsSystemOrMerge(a) || IsSystemOrMerge(b)) && PathsEqual(a, b);
}

} // namespace kinovane
