// MeshAnimation.h - how a mesh of a character's tree finds and creates its
// vertex animation (the mesh key list) for an animation.
#pragma once

#include "Kinovane_h.h"

struct IMeshAnimation : public IUnknown {
    // The first direct child of the mesh that is a mesh key list of the
    // animation (compared by COM identity); E_FAIL and null when none,
    // E_INVALIDARG for a null animation.
    virtual HRESULT STDMETHODCALLTYPE GetMeshKeyList(IAnimation* anim, IMeshKeyList** ppList) = 0;
    // The existing list, or a new one as the mesh's last child with the
    // animation's frame count.
    virtual HRESULT STDMETHODCALLTYPE CreateMeshKeyList(IAnimation* anim, IMeshKeyList** ppList) = 0;
};

__CRT_UUID_DECL(IMeshAnimation, 0x1609c9ad, 0xac8d, 0x46bd, 0xa5, 0x82, 0x10, 0x5d, 0x17, 0x79, 0xb7, 0xa7)
