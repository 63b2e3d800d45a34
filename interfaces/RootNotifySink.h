// RootNotifySink.h - root lifecycle notifications of the program's host.
// The main frame offers one connection point of this interface; views,
// panes and plug-ins advise on it to hear of roots created, destroyed,
// activated, loaded and saved.
#pragma once

#include "Kinovane_h.h"

// Codes of `RootNotification::code`; the same names are fired as custom
// events into the root's own tree.
enum RootNotificationCode : ULONG {
    rnRootCreated = 1,
    rnRootDestroyed = 2,
    rnRootActivated = 4,
    rnRootDeactivated = 8,
    rnBeforeLoad = 16,
    rnLoaded = 32,
    rnBeforeSave = 64,
    rnSaved = 128,
};

// In memory only: 12 bytes in a 32-bit process, natural size here. Receivers
// read the code and the root; the root is not referenced for them.
struct RootNotification {
    ULONG size;
    ULONG code;
    IUserClassRoot* root;
};

struct IRootNotifySink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnRootNotify(const RootNotification* notification) = 0;
};

__CRT_UUID_DECL(IRootNotifySink, 0x3ceba45c, 0xeaf1, 0x42bb, 0x8b, 0x79, 0x97, 0x58, 0x12, 0xc3, 0x1a, 0x99)
