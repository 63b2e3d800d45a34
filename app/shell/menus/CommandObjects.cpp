/*
 * Wraps the COM calls on user-interface objects so that callers get plain values instead of
 * HRESULTs and out parameters. A null object is accepted throughout, and a failed read looks the
 * same as a missing value: an empty string, pointer or list, false, or the caller's fallback. The
 * setters and EditScriptCode do pass an HRESULT on. Objects come back in ComPtr, so a caller holds
 * its own reference. The list helpers build on the single steps: ChildrenOf walks siblings,
 * DescendantsOf drains an enumerator.
 */
#include "CommandObjects.h"

#include "OleValues.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"

namespace kinovane::shell {

bool SameNoCase(const wchar_t* first, const wchar_t* second) noexcept
{
    // A null on either side compares as different, even null with null.
    return first && second && _wcsicmp(first, second) == 0;
}

bool DerivesFrom(IUserObject* object, const wchar_t* className) noexcept
{
    // Compared with S_OK because S_FALSE is a success code too, and SUCCEEDED would take it for a
    // yes.
    return object && object->DerivesFromName(className) == S_OK;
}

bool DerivesFromId(IUserObject* object, DWORD classId) noexcept
{
    return object && object->DerivesFromID(classId) == S_OK;
}

// The return value says whether there was script code to edit, not whether editing worked; that is
// in result, which is left untouched when false is returned.
bool EditScriptCode(HWND owner, IUserObject* object, HRESULT& result) noexcept
{
    ComPtr<IUserClass> cls;
    ComPtr<IUserProperty> code;
    if (!DerivesFromId(object, kClassScript) || FAILED(object->GetClass(cls.put())) || !cls ||
        FAILED(cls->ClassGetPropertyByName(L"ScriptCode", code.put())) || !code)
        return false;
    result = code->EditValue(owner, object);
    return true;
}

std::wstring NameOf(IUserObject* object)
{
    // Room for 64 characters and the terminator, which is set again below whatever the call wrote.
    wchar_t name[65] = {};
    if (!object || FAILED(object->GetName(name, 65)))
        return {};
    name[64] = 0;
    return name;
}

std::wstring TextOf(IUserObject* object, const wchar_t* property)
{
    BSTR text = nullptr;
    if (!object || FAILED(object->GetValueStringByName(property, &text)))
        return {};
    CBstr owned(text);
    // A null BSTR stands for an empty string, but std::wstring cannot be built from a null
    // pointer.
    return text ? std::wstring(text) : std::wstring();
}

// The fallback is used just when the property cannot be read; a stored FALSE is returned as false.
bool BoolOf(IUserObject* object, const wchar_t* property, bool fallback) noexcept
{
    BOOL value = FALSE;
    if (!object || FAILED(object->GetValueBoolByName(property, &value)))
        return fallback;
    return value != FALSE;
}

// Asks the class, not the object, so a property counts as present whatever its value.
bool HasProperty(IUserObject* object, const wchar_t* property) noexcept
{
    ComPtr<IUserClass> cls;
    ComPtr<IUserProperty> found;
    return object && SUCCEEDED(object->GetClass(cls.put())) && cls &&
           SUCCEEDED(cls->ClassGetPropertyByName(property, found.put())) && found;
}

ComPtr<IUserObject> ObjectRefOf(IUserObject* object, const wchar_t* property) noexcept
{
    ComPtr<IUserObject> target;
    // Resetting after a failure keeps a pointer the call may have left behind from passing for a
    // result.
    if (object && FAILED(object->GetValueObjectRefByName(property, target.put())))
        target.Reset();
    return target;
}

ComPtr<IUserObject> ObjectOfValue(const VARIANT& value) noexcept
{
    ComPtr<IUserObject> object;
    // Borrowed from the variant; QueryInterface adds the reference that is returned. Other variant
    // types, by-reference ones included, give an empty pointer.
    IUnknown* held = nullptr;
    if (V_VT(&value) == VT_DISPATCH)
        held = V_DISPATCH(&value);
    else if (V_VT(&value) == VT_UNKNOWN)
        held = V_UNKNOWN(&value);
    if (held && FAILED(held->QueryInterface(IID_PPV_ARGS(object.put()))))
        object.Reset();
    return object;
}

ComPtr<IUserObject> ParentOf(IUserObject* object) noexcept
{
    ComPtr<IUserObject> parent;
    if (object && FAILED(object->GetParent(parent.put())))
        parent.Reset();
    return parent;
}

ComPtr<IUserObject> NextSiblingOf(IUserObject* object) noexcept
{
    ComPtr<IUserObject> next;
    if (object && FAILED(object->GetNextSibling(next.put())))
        next.Reset();
    return next;
}

ComPtr<IUserObject> FirstChildOf(IUserObject* object) noexcept
{
    ComPtr<IUserObject> child;
    if (object && FAILED(object->GetFirstChild(child.put())))
        child.Reset();
    return child;
}

// The list is complete and holds references before the caller sees it, so moving or removing
// children while going through it does not disturb the walk.
std::vector<ComPtr<IUserObject>> ChildrenOf(IUserObject* object)
{
    std::vector<ComPtr<IUserObject>> children;
    for (ComPtr<IUserObject> child = FirstChildOf(object); child; child = NextSiblingOf(child.Get()))
        children.push_back(child);
    return children;
}

ComPtr<IUserObject> ObjectAt(IUserObject* from, const wchar_t* path) noexcept
{
    ComPtr<IUserObject> found;
    if (!from || FAILED(from->GetObjectByPath(path, found.put())))
        found.Reset();
    return found;
}

ComPtr<IUserObject> TopOf(IUserObject* object) noexcept
{
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> top;
    if (object && SUCCEEDED(object->GetRoot(root.put())) && root)
        BestEffort(root->QueryInterface(IID_PPV_ARGS(top.put())));
    return top;
}

// Reads from the enumerator's current position and stops at the first answer that is not exactly
// one item, so an error midway yields the objects found so far.
std::vector<ComPtr<IUserObject>> DrainObjects(IEnumUserObjects* items)
{
    std::vector<ComPtr<IUserObject>> found;
    while (items) {
        IUserObject* item = nullptr;
        ULONG fetched = 0;
        if (items->Next(1, &item, &fetched) != S_OK || fetched != 1)
            break;
        // Next hands over a reference with the item; Attach takes it without adding another, which
        // would leak the object.
        found.emplace_back().Attach(item);
    }
    return found;
}

std::vector<ComPtr<IUserObject>> DescendantsOf(IUserObject* from, DWORD classId)
{
    ComPtr<IEnumUserObjects> items;
    LONG count = 0;
    if (!from || FAILED(from->GetChildrenByDerivedClassID(classId, items.put(), &count, 3)))
        return {};
    return DrainObjects(items.Get());
}

HRESULT SetLong(IUserObject* object, const wchar_t* property, LONG value) noexcept
{
    VARIANT number;
    // A VT_I4 variant owns no memory, so it needs no VariantClear afterwards.
    V_VT(&number) = VT_I4;
    V_I4(&number) = value;
    return object ? object->SetValueByName(property, &number) : E_POINTER;
}

HRESULT SetBool(IUserObject* object, const wchar_t* property, bool value) noexcept
{
    VARIANT flag;
    V_VT(&flag) = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so a C++ bool must not be stored directly.
    V_BOOL(&flag) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return object ? object->SetValueByName(property, &flag) : E_POINTER;
}

} // namespace kinovane::shell
