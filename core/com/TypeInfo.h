// Type information of the main type library, for the dual interfaces whose
// IDispatch half is served from it.
#pragma once

#include <oaidl.h>

namespace kinovane {

// The type information of an interface of the type library that the module
// holding this code carries as its TYPELIB resource 1, loaded once. The
// caller releases it.
HRESULT GetLibraryTypeInfo(REFIID iid, ITypeInfo** out) noexcept;

// IDispatch through the type information of `iid`, for an object whose
// interface pointer `self` has that interface's vtable.
HRESULT DispatchGetTypeInfo(REFIID iid, UINT index, ITypeInfo** out) noexcept;
HRESULT DispatchGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) noexcept;
HRESULT DispatchInvoke(REFIID iid, void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* excepInfo, UINT* argErr) noexcept;

// Reads and writes a property by name through an automation interface: a
// put tries a reference put first for objects, references and arrays.
// DISP_E_UNKNOWNNAME when the interface has no member of that name.
HRESULT GetPropertyByDispatch(IDispatch* target, const wchar_t* name, VARIANT* out) noexcept;
HRESULT PutPropertyByDispatch(IDispatch* target, const wchar_t* name, const VARIANT& value) noexcept;

} // namespace kinovane

// The four IDispatch operations of a dual interface, served from the library.
#define KINOVANE_IMPLEMENT_DISPATCH(Interface)                                                                         \
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) noexcept override                                                     \
    {                                                                                                                  \
        if (!pctinfo)                                                                                                  \
            return E_POINTER;                                                                                          \
        *pctinfo = 1;                                                                                                  \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) noexcept override                                      \
    {                                                                                                                  \
        return ::kinovane::DispatchGetTypeInfo(__uuidof(Interface), index, out);                                       \
    }                                                                                                                  \
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override          \
    {                                                                                                                  \
        if (riid != IID_NULL)                                                                                          \
            return DISP_E_UNKNOWNINTERFACE;                                                                            \
        return ::kinovane::DispatchGetIDsOfNames(__uuidof(Interface), names, count, ids);                              \
    }                                                                                                                  \
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,                 \
                        EXCEPINFO* excepInfo, UINT* argErr) noexcept override                                          \
    {                                                                                                                  \
        if (riid != IID_NULL)                                                                                          \
            return DISP_E_UNKNOWNINTERFACE;                                                                            \
        return ::kinovane::DispatchInvoke(__uuidof(Interface), static_cast<Interface*>(this), id, flags, params,       \
                                          result, excepInfo, argErr);                                                  \
    }
