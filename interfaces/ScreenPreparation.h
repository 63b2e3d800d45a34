// A second private interface a renderer's screen object may answer beside its
// IScreenDevice: the part of its start that needs no window and takes long
// (for Direct3D 9 the Direct3D object and its adapter table), made ahead on
// another thread while the program builds its windows. The object is used by
// one thread at a time: whoever calls Prepare waits for it to return before
// anything calls Create.
#pragma once

#include <unknwn.h>

struct IScreenPreparation : public IUnknown {
    // S_OK when something was made ready for Create; a failure is left for
    // Create to meet and report as it would have without the preparation.
    virtual HRESULT STDMETHODCALLTYPE Prepare() = 0;
};

__CRT_UUID_DECL(IScreenPreparation, 0x89f7775c, 0x5c87, 0x4107, 0x80, 0xe9, 0x26, 0xcd, 0x46, 0xe2, 0xef, 0x15)
