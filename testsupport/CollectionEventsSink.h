// A sink of the collection events whose operations all answer S_OK and do
// nothing: a test's recorder overrides the ones it watches.
#pragma once

#include "LustranoUI_h.h"

namespace kinovane::testing {

struct CCollectionEventsSink : public IQdCollectionEvents {
    STDMETHODIMP ItemSelected(IUnknown*, IDispatch*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemChanged(IDispatch*, DISPID, LPCWSTR, VARIANT*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemAdded(IDispatch*, IDispatch*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemRemoved(IDispatch*, IDispatch*) noexcept override { return S_OK; }
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, long, long, long) noexcept override { return S_OK; }
    STDMETHODIMP Batch(long, QdCollectionChange*) noexcept override { return S_OK; }
    STDMETHODIMP Reserved1() noexcept override { return S_OK; }
    STDMETHODIMP Reserved2() noexcept override { return S_OK; }
};

} // namespace kinovane::testing

__CRT_UUID_DECL(kinovane::testing::CCollectionEventsSink, 0xff5d937e, 0x9e3c, 0x4c00, 0xa3, 0xb9, 0xdc, 0x4a, 0x5d,
                0xbf, 0x98, 0x00)
