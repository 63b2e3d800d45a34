// RootEventHost.h - the host's announcement of what happens to a whole root.
//
// The main frame tells its host-level listeners, and every object of the root's
// tree, that a root was created, loaded, saved and so on. A class root finds
// this interface on its host (QueryInterface) around each schema application;
// a host without it hears nothing.
#pragma once

#include "Kinovane_h.h"

// The codes of the root events and the names of the custom events they raise.
enum eRootEventCode : DWORD {
    rootCreated = 1,
    rootDestroyed = 2,
    rootActivated = 4,
    rootDeactivated = 8,
    rootBeforeLoad = 16,
    rootLoaded = 32,
    rootBeforeSave = 64,
    rootSaved = 128,
};

struct IRootEventHost : public IUnknown {
    // `name` is the custom event raised on every object of the root's tree
    // ("BeforeLoad", "Loaded" ...). The result is not used by the roots.
    virtual HRESULT STDMETHODCALLTYPE FireRootEvent(DWORD code, LPCWSTR name, IUserClassRoot* root) = 0;
};

__CRT_UUID_DECL(IRootEventHost, 0x86691343, 0x4870, 0x4091, 0xab, 0xf6, 0xc6, 0x73, 0x52, 0x1e, 0xa9, 0x24)
