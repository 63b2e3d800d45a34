// The "Textures" pane's automation interface: the size of new thumbnails,
// the object clipboard its Edit commands go through, and its host. A dual
// interface whose operations stand in the order below after IDispatch's.
#pragma once

#include "Kinovane_h.h"

struct ITextureView : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_PreviewWidth(LONG* width) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PreviewWidth(LONG width) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PreviewHeight(LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PreviewHeight(LONG height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipboard(IUnknown** clipboard) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipboard(IUnknown* clipboard) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEditCharacter(IEditCharacter** host) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEditCharacter(IEditCharacter* host) = 0;
};

__CRT_UUID_DECL(ITextureView, 0xeef3aaff, 0xcfa6, 0x4e43, 0x98, 0x29, 0xe1, 0xce, 0x00, 0x33, 0x89, 0x50)
