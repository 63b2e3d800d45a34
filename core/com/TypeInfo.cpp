/*
 * Serves the IDispatch half of dual interfaces from the type library inside the running module,
 * and reads or writes properties of other objects by name. The three Dispatch functions first get
 * an ITypeInfo from GetLibraryTypeInfo, which loads the library on first use and keeps it, with
 * the type infos already asked for, in one process-wide cache behind a mutex. The system's
 * dispatch helpers then do the work, and DispatchInvoke falls back to a direct vtable call for one
 * kind of member. The two property functions do not use the cache: they go through the target's
 * own IDispatch.
 */
#include "com/TypeInfo.h"

#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <map>
#include <mutex>

namespace kinovane {

namespace {

// S_FALSE in loadResult means that no load has been tried. Any other value is the outcome of the
// first attempt, so a failed load is remembered and returned to later callers, not retried.
struct LibraryCache {
    std::mutex mutex;
    ComPtr<ITypeLib> library;
    HRESULT loadResult = S_FALSE;
    // GUID has no operator<, so the map orders its keys by their raw bytes. The order itself means
    // nothing; it only has to be consistent.
    std::map<GUID, ComPtr<ITypeInfo>, bool (*)(const GUID&, const GUID&)> infos{
        [](const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) < 0; }};
};

// Never destroyed: at process exit the system libraries that would release
// the type library may be gone already.
LibraryCache& Cache()
{
    static LibraryCache* cache = new LibraryCache();
    return *cache;
}

} // namespace

HRESULT GetLibraryTypeInfo(REFIID iid, ITypeInfo** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return ComBoundary([&]() -> HRESULT {
        LibraryCache& cache = Cache();
        // Held through both the load and the lookup, so that two first callers cannot load twice
        // and the map never changes under a reader.
        std::lock_guard lock(cache.mutex);
        if (cache.loadResult == S_FALSE) {
            // The library is a resource of the module that holds this code: the
            // program, or a component library that links its own copy.
            HMODULE module = nullptr;
            // The function's own address selects the module. The unchanged reference count means
            // that no FreeLibrary is owed for the handle.
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(&GetLibraryTypeInfo), &module);
            wchar_t path[MAX_PATH];
            // A path that does not fit is cut and reported as the full buffer size, so a length of
            // MAX_PATH is a failure just as 0 is.
            const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
            cache.loadResult =
                (length == 0 || length >= MAX_PATH) ? E_FAIL : LoadTypeLibEx(path, REGKIND_NONE, cache.library.put());
        }
        if (FAILED(cache.loadResult))
            return cache.loadResult;
        auto found = cache.infos.find(iid);
        if (found == cache.infos.end()) {
            ComPtr<ITypeInfo> info;
            if (HRESULT hr = cache.library->GetTypeInfoOfGuid(iid, info.put()); FAILED(hr))
                return hr;
            // Only successful lookups are stored; an interface the library does not know is looked
            // up again on each call.
            found = cache.infos.emplace(iid, info).first;
        }
        *out = found->second.CopyOut();
        return S_OK;
    });
}

HRESULT DispatchGetTypeInfo(REFIID iid, UINT index, ITypeInfo** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // GetTypeInfoCount reports one type info, so 0 is the only valid index.
    if (index != 0)
        return DISP_E_BADINDEX;
    return GetLibraryTypeInfo(iid, out);
}

HRESULT DispatchGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) noexcept
{
    if (!names || !ids)
        return E_POINTER;
    ComPtr<ITypeInfo> info;
    if (HRESULT hr = GetLibraryTypeInfo(iid, info.put()); FAILED(hr))
        return hr;
    return DispGetIDsOfNames(info.Get(), names, count, ids);
}

namespace {

// Wine's type information does not invoke restricted members, though the
// enumerators of collections (_NewEnum) are restricted by convention and
// enumerating by name must work. A restricted property get that returns an
// object and takes no arguments is called through the vtable instead.
HRESULT InvokeRestrictedGet(ITypeInfo* dispatchInfo, void* self, DISPID id, WORD flags, DISPPARAMS* params,
                            VARIANT* result) noexcept
{
    // The flags are tested as a mask: a caller that sends method and property get together (1 | 2
    // = 3) still qualifies.
    if (!(flags & DISPATCH_PROPERTYGET) || !result || (params && params->cArgs != 0))
        return DISP_E_MEMBERNOTFOUND;
    // The vtable side of a dual interface describes the slots.
    ComPtr<ITypeInfo> vtableInfo;
    HREFTYPE reference = 0;
    // Index -1 asks a dual dispatch interface for its vtable twin. If there is none, the type kind
    // check below turns the original description away.
    if (SUCCEEDED(dispatchInfo->GetRefTypeOfImplType(UINT(-1), &reference)))
        dispatchInfo->GetRefTypeInfo(reference, vtableInfo.put());
    ITypeInfo* info = vtableInfo ? vtableInfo.Get() : dispatchInfo;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes)))
        return DISP_E_MEMBERNOTFOUND;
    // Copied out first, because the attributes may not be read after ReleaseTypeAttr.
    const WORD functions = attributes->cFuncs;
    const bool isVtable = attributes->typekind == TKIND_INTERFACE;
    info->ReleaseTypeAttr(attributes);
    if (!isVtable)
        return DISP_E_MEMBERNOTFOUND;
    for (WORD i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function)))
            continue;
        // In the vtable description the return value is a parameter, so a getter without arguments
        // has exactly one: a pointer to an object pointer. The count is tested before element 0 is
        // read.
        const bool match = function->memid == id && function->invkind == INVOKE_PROPERTYGET &&
                           (function->wFuncFlags & FUNCFLAG_FRESTRICTED) && function->cParams == 1 &&
                           function->lprgelemdescParam[0].tdesc.vt == VT_PTR &&
                           (function->lprgelemdescParam[0].tdesc.lptdesc->vt == VT_UNKNOWN ||
                            function->lprgelemdescParam[0].tdesc.lptdesc->vt == VT_DISPATCH);
        const SHORT slot = function->oVft;
        const VARTYPE kind = match ? function->lprgelemdescParam[0].tdesc.lptdesc->vt : VT_EMPTY;
        info->ReleaseFuncDesc(function);
        if (!match)
            continue;
        using Getter = HRESULT(STDMETHODCALLTYPE*)(void*, IUnknown**);
        // oVft is a byte offset, so it is divided by the pointer size: with 8-byte pointers,
        // offset 56 is slot 7, the first after the seven of IDispatch.
        Getter getter = (*static_cast<Getter**>(self))[slot / SHORT(sizeof(void*))];
        IUnknown* object = nullptr;
        const HRESULT hr = getter(self, &object);
        if (FAILED(hr))
            return hr;
        VariantInit(result);
        // The reference the getter handed out passes to the variant, and the caller releases it by
        // clearing the result. V_UNKNOWN serves both kinds because the object pointers share the
        // variant's storage.
        V_VT(result) = kind;
        V_UNKNOWN(result) = object;
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace

HRESULT DispatchInvoke(REFIID iid, void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* excepInfo, UINT* argErr) noexcept
{
    ComPtr<ITypeInfo> info;
    if (HRESULT hr = GetLibraryTypeInfo(iid, info.put()); FAILED(hr))
        return hr;
    const HRESULT hr = DispInvoke(self, info.Get(), id, flags, params, result, excepInfo, argErr);
    // Only this code leads to the fallback, which returns the same code when the member does not
    // qualify.
    if (hr == DISP_E_MEMBERNOTFOUND)
        return InvokeRestrictedGet(info.Get(), self, id, flags, params, result);
    return hr;
}

HRESULT GetPropertyByDispatch(IDispatch* target, const wchar_t* name, VARIANT* out) noexcept
{
    if (!target || !name || !out)
        return E_INVALIDARG;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr))
        return hr;
    DISPPARAMS none{};
    return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
}

HRESULT PutPropertyByDispatch(IDispatch* target, const wchar_t* name, const VARIANT& value) noexcept
{
    if (!target || !name)
        return E_INVALIDARG;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr))
        return hr;
    // A shallow copy: it borrows the caller's string, object or array and must not be cleared
    // here.
    VARIANT argument = value;
    // Automation expects the new value of a property as an argument named DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    const VARTYPE type = V_VT(&value);
    const bool reference = type == VT_UNKNOWN || type == VT_DISPATCH || (type & (VT_BYREF | VT_ARRAY));
    if (reference) {
        HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUTREF, &params, nullptr,
                                    nullptr, nullptr);
        if (SUCCEEDED(hr))
            return hr;
    }
    // Plain values such as VT_I4 come straight here. Objects, references and arrays arrive only
    // after a failed reference put, whose error is replaced by this result.
    return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

} // namespace kinovane
