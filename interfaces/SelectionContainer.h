// SelectionContainer.h - the selection-container interface of property
// browsers: the host hands it the objects whose properties to show. A vtable
// interface outside the type libraries.
#pragma once

#include <unknwn.h>

struct ISelectionContainer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CountObjects(DWORD flags, ULONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObjects(DWORD flags, ULONG count, IUnknown** objects) = 0;
    virtual HRESULT STDMETHODCALLTYPE SelectObjects(ULONG count, IUnknown** objects, DWORD flags) = 0;
};

__CRT_UUID_DECL(ISelectionContainer, 0x6d5140c6, 0x7436, 0x11ce, 0x80, 0x34, 0x00, 0xaa, 0x00, 0x60, 0x09, 0xfa)
