// ViewCapture.h - off-screen capture of the 3D view into an image, used by
// plug-ins that render characters into pictures (sprites). Between
// BeginCapture and EndCapture the view draws nothing of its own; the caller
// clears, draws through the view and copies the drawn area out.
#pragma once

#include "Kinovane_h.h"

struct IViewCapture : public IUnknown {
    // E_FAIL without a render device, while a capture runs, or when the
    // renderer cannot begin a frame.
    virtual HRESULT STDMETHODCALLTYPE BeginCapture() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndCapture() = 0;
    virtual HRESULT STDMETHODCALLTYPE Begin3D() = 0;
    virtual HRESULT STDMETHODCALLTYPE End3D() = 0;
    // Clears the current clip rectangle with an OLE colour.
    virtual HRESULT STDMETHODCALLTYPE Clear(ULONG color) = 0;
    // The pane-pixel box around the mesh's transformed vertices, one pixel
    // wider on the left and top and two on the right and bottom.
    virtual HRESULT STDMETHODCALLTYPE GetMeshBounds(SHORT pane, ICharacter* character, IMesh* mesh, tagMatrix* world,
                                                    ISkeleton* skeleton, ULONG time, IAnimation* animation,
                                                    RECT* bounds) = 0;
    // Copies the part of `rect` (pane pixels) inside the pane into the
    // caller's image at (0, 0), converted to `format`.
    virtual HRESULT STDMETHODCALLTYPE CaptureToTexture(SHORT pane, RECT* rect, eTextureFormat format, LONG pitch,
                                                       BYTE* pixels) = 0;
};

__CRT_UUID_DECL(IViewCapture, 0xdfc09c76, 0xc93d, 0x4f77, 0x9a, 0x23, 0xef, 0x51, 0x9d, 0x87, 0xf4, 0xdf)
