// UserObjectHolder.h - a data object of this program that carries one tree
// object, so that a drop target can find the dragged object itself.
#pragma once

#include "Kinovane_h.h"

struct IUserObjectHolder : public IUnknown {
    // The carried object with a reference; E_FAIL and null when there is none.
    virtual HRESULT STDMETHODCALLTYPE GetUserObject(IUserObject** ppObj) = 0;
};

__CRT_UUID_DECL(IUserObjectHolder, 0x92a6d694, 0x8c98, 0x496e, 0xbb, 0x0f, 0x3b, 0xba, 0x76, 0x1e, 0xff, 0x77)
