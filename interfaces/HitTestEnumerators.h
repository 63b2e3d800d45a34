// HitTestEnumerators.h - the enumerators in which the 3D view hands out
// picking results: indices (vertices, faces, edges, bones) and face hits.
// Both follow the object enumerators: Reset, Skip, Next, Clone over a
// snapshot, safe to use from any thread.
#pragma once

#include "Kinovane_h.h"

// A point where a pick ray meets a face (28 bytes).
struct faceHitInfo {
    LONG index;      // face index
    float z;         // camera-space w at the point: smaller is nearer
    tagVertex3d pos; // the point on the face in model space
    tagVertex2d uv;  // texture coordinates at the point
};
static_assert(sizeof(faceHitInfo) == 28);

struct IEnumIndex : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, LONG* elements, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumIndex** out) = 0;
};

__CRT_UUID_DECL(IEnumIndex, 0xbaa4e6d0, 0x18e6, 0x4967, 0x96, 0xac, 0xe2, 0x5c, 0x8a, 0x3c, 0xa9, 0x6c)

struct IEnumHitTest : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, faceHitInfo* elements, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumHitTest** out) = 0;
};

__CRT_UUID_DECL(IEnumHitTest, 0xd55cb438, 0xac76, 0x464c, 0xa9, 0x2f, 0x0a, 0x59, 0x4f, 0xd8, 0xc3, 0xe5)
