/*
 * Answers for a value that has no tree around it: the lookups fail with E_FAIL and leave their
 * outputs alone. PathOf and IdOf instead ask the object itself through TreeObjectOf, which gives
 * an empty pointer for null or for an object without IUserObject. EnumEntries calls the virtual
 * HasProperty, so overriding that alone changes its error.
 */
#include "ValueSite.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"

namespace kinovane {

namespace {

ComPtr<IUserObject> TreeObjectOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> treeObject;
    // An object outside a tree is an expected answer, so the empty pointer reports it and the
    // query's error is dropped.
    if (object)
        BestEffort(object->QueryInterface(__uuidof(IUserObject), treeObject.put_void()));
    return treeObject;
}

} // namespace

HRESULT ValueSite::EnumEntries(std::vector<EnumEntry>&)
{
    return HasProperty() ? E_FAIL : E_INVALIDARG;
}

HRESULT ValueSite::DataTypeValue(const wchar_t*, VARIANT*)
{
    return E_FAIL;
}

HRESULT ValueSite::ObjectByPath(const wchar_t*, IUnknown**)
{
    return E_FAIL;
}

HRESULT ValueSite::ObjectById(DWORD, IUnknown**)
{
    return E_FAIL;
}

HRESULT ValueSite::ObjectByStreamId(DWORD, IUnknown**)
{
    return E_FAIL;
}

HRESULT ValueSite::PathOf(IUnknown* object, BSTR* path)
{
    ComPtr<IUserObject> treeObject = TreeObjectOf(object);
    return treeObject ? treeObject->GetPath(path) : E_FAIL;
}

HRESULT ValueSite::IdOf(IUnknown* object, DWORD* id)
{
    ComPtr<IUserObject> treeObject = TreeObjectOf(object);
    return treeObject ? treeObject->GetID(id) : E_FAIL;
}

} // namespace kinovane
