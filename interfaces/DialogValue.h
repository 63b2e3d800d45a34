// The dialog root's slot for one value that the dialog code keeps on it: it
// can be read at any time and stored once.
#pragma once

#include <unknwn.h>

struct IDialogValue : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetValue(DWORD* pValue) = 0;
    // E_FAIL when a non-zero value is stored already.
    virtual HRESULT STDMETHODCALLTYPE StoreValue(DWORD value) = 0;
};

__CRT_UUID_DECL(IDialogValue, 0xcc112f78, 0x38e3, 0x4815, 0xb2, 0x3b, 0x7e, 0x7e, 0x9d, 0xea, 0xbe, 0x35)
