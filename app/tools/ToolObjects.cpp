/*
 * Wraps queries on schema objects so that callers get a plain result instead of an HRESULT: a
 * missing object and a failed query both come back as false, an empty string, an empty list or a
 * null pointer. The helpers are independent of each other, except that ChildrenOfClass filters
 * with Derives, and they share no state.
 */
#include "ToolObjects.h"

#include "com/BestEffort.h"

namespace kinovane::tools {

bool IsNamed(const wchar_t* name, const wchar_t* wanted) noexcept
{
    return name && _wcsicmp(name, wanted) == 0;
}

bool Derives(IUserObject* object, DWORD classId) noexcept
{
    // Compared with S_OK because S_FALSE, a usual "no" answer, would also pass SUCCEEDED.
    return object && object->DerivesFromID(classId) == S_OK;
}

// The object's name, at most 63 characters.
std::wstring ShortName(IUserObject* object)
{
    // Zero-filled, so the result is an empty string if GetName fails without writing; the extra
    // element holds the terminator.
    wchar_t name[kNameLimit + 1] = {};
    if (object)
        BestEffort(object->GetName(name, LONG(kNameLimit + 1)));
    return name;
}

ComPtr<IUserObject> TargetOf(IUserObject* shortcut) noexcept
{
    ComPtr<IUserObject> target;
    if (shortcut && FAILED(shortcut->GetValueObjectRefByName(L"Target", target.put())))
        target = nullptr;
    return target;
}

ComPtr<IUserObject> ObjectOf(IUnknown* unknown) noexcept
{
    ComPtr<IUserObject> object;
    if (unknown)
        BestEffort(unknown->QueryInterface(IID_PPV_ARGS(object.put())));
    return object;
}

// The children of `parent` that derive from the class, in order.
std::vector<ComPtr<IUserObject>> ChildrenOfClass(IUserObject* parent, DWORD classId)
{
    std::vector<ComPtr<IUserObject>> children;
    if (!parent)
        return children;
    ComPtr<IUserObject> child;
    // A null child or any code other than S_OK ends the walk, and the children gathered so far are
    // returned.
    for (HRESULT hr = parent->GetFirstChild(child.put()); hr == S_OK && child;) {
        if (Derives(child.Get(), classId))
            children.push_back(child);
        // The sibling goes into its own pointer because `child` must stay alive while it is being
        // asked.
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    return children;
}

ComPtr<IUserObject> NextSiblingOfClass(IUserObject* object, DWORD classId) noexcept
{
    ComPtr<IUserObject> next;
    if (!object || object->GetNextByDerivedClassID(classId, next.put()) != S_OK)
        return nullptr;
    return next;
}

ComPtr<IUserObject> PreviousSiblingOfClass(IUserObject* object, DWORD classId) noexcept
{
    ComPtr<IUserObject> previous;
    if (!object || object->GetPrevByDerivedClassID(classId, previous.put()) != S_OK)
        return nullptr;
    return previous;
}

ComPtr<IUserObject> ParentOf(IUserObject* object) noexcept
{
    ComPtr<IUserObject> parent;
    if (!object || object->GetParent(parent.put()) != S_OK)
        return nullptr;
    return parent;
}

} // namespace kinovane::tools
