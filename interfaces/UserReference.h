// UserReference.h - the link objects of a class (Inherit, Create,
// DefaultValue, Shortcut, ToolShortcut) and the object each one names.
#pragma once

#include "Kinovane_h.h"

struct IUserReference : public IUnknown {
    // The target with a reference; E_FAIL and null when the link names nothing.
    virtual HRESULT STDMETHODCALLTYPE GetTarget(IUserObject** ppTarget) = 0;
};

__CRT_UUID_DECL(IUserReference, 0xd30233b3, 0x7f47, 0x4aa2, 0x91, 0x47, 0x59, 0x36, 0xb5, 0x74, 0xa7, 0x34)
