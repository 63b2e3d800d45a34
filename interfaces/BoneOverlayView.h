// BoneOverlayView.h - what tool windows that mark bones in the 3D view ask of
// the view: its bone drawing size and tool colour, the posed bone matrices,
// projection into a pane and redrawing. The character view object answers it
// beside ICharacterView.
#pragma once

#include "ViewDrawing.h"

struct IBoneOverlayView : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE get_BoneSize(float* pVal) = 0;
    // A colour 0xAARRGGBB as the 2D drawing takes it.
    virtual HRESULT STDMETHODCALLTYPE get_ToolColor(ULONG* pVal) = 0;
    // The world matrix of the bone as the view currently poses it (ID 0: identity).
    virtual HRESULT STDMETHODCALLTYPE GetBoneTransform(LONG boneID, tagMatrix* pmtx) = 0;
    // Projects world points into the pane; E_INVALIDARG for an invalid pane.
    virtual HRESULT STDMETHODCALLTYPE WorldToScreen(SHORT pane, tagVertex3d* pworldVerts, LONG numVerts,
                                                    tagVertexScreen* pscreenVerts) = 0;
    // With bUpdateAll every pane is redrawn.
    virtual HRESULT STDMETHODCALLTYPE Redraw(LONG bUpdateAll) = 0;
};

__CRT_UUID_DECL(IBoneOverlayView, 0xdab6628c, 0x940d, 0x4deb, 0xb9, 0x35, 0x84, 0xe5, 0xc8, 0xd2, 0xdf, 0x12)
