// FrameSinks.h - what the object trees, the shortcut tree and the texture
// view tell the main frame, and the frame's texture factory. Vtable
// interfaces outside the type library: they are never marshalled.
#pragma once

#include "Kinovane_h.h"

// Events of an object tree (and of the shortcut tree): a context menu asked
// for at a screen point, and an item double-clicked.
struct ITreeEventSink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnContextMenu(LONG x, LONG y, IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnActivateObject(IUnknown* object) = 0;
};

__CRT_UUID_DECL(ITreeEventSink, 0xf435f78d, 0xfa46, 0x4335, 0x89, 0xb6, 0xa3, 0xac, 0xca, 0x33, 0x11, 0xd7)

// The texture view's events: the same two as a tree's.
struct ITextureViewEventSink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnContextMenu(LONG x, LONG y, IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnActivateObject(IUnknown* object) = 0;
};

__CRT_UUID_DECL(ITextureViewEventSink, 0x9b639723, 0x1e8e, 0x4de7, 0x85, 0xad, 0xe8, 0x5f, 0x08, 0x24, 0x30, 0xd8)

// New, empty texture objects for code that has no character to make them in.
struct ITextureFactory : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateTexture(ITexture** texture) = 0;
};

__CRT_UUID_DECL(ITextureFactory, 0x6a397575, 0xe3e8, 0x4549, 0xbf, 0xf4, 0xfc, 0xf4, 0xc0, 0x5f, 0x6d, 0x2d)

// The link of a hosted view (the play bar) to its host: Get answers the host
// as IEditCharacter (null without one); Set keeps a reference, null detaches.
struct IEditCharacterSite : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEditCharacter(IEditCharacter** host) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEditCharacter(IUnknown* host) = 0;
};

__CRT_UUID_DECL(IEditCharacterSite, 0x65d07c53, 0xf7b3, 0x4244, 0x86, 0x11, 0xfc, 0x91, 0x12, 0x23, 0x1d, 0x6b)
