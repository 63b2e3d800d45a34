// ViewDrawing.h - drawing into the panes of the 3D character view: the sinks
// the view calls while it renders a pane, and its 2D drawing interface.
#pragma once

#include "Kinovane_h.h"

// tagVertexScreen (pane pixels, depth, reciprocal homogeneous w) comes with
// the view's interface in the type library.

// Sinks of the view's render connection point: called while a pane's 3D scene
// is drawn and after the pane's view changed.
struct IViewRenderSink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnRender(SHORT pane, SHORT viewDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnViewChanged(SHORT pane, SHORT viewDir) = 0;
};

__CRT_UUID_DECL(IViewRenderSink, 0x9b2f33b1, 0x0aac, 0x4d6f, 0x8a, 0x15, 0xeb, 0x5d, 0x42, 0x1f, 0xeb, 0x0f)

// Sinks of the view's post-render connection point: OnPostRender comes once a
// pane's scene is drawn, when the 2D overlay of the pane is drawn.
struct IViewPostRenderSink : public IViewRenderSink {
    virtual HRESULT STDMETHODCALLTYPE OnPostRender(SHORT pane, SHORT viewDir) = 0;
};

__CRT_UUID_DECL(IViewPostRenderSink, 0xbe76175a, 0xe400, 0x4534, 0xbb, 0xb9, 0xa2, 0xd5, 0x98, 0x4a, 0x2f, 0x57)

// 2D drawing into the pane being drawn; coordinates are pane pixels relative
// to the current origin. Fonts and images are handles of the view's renderer.
struct IVornRender2D : public IUnknown {
    virtual LONG STDMETHODCALLTYPE CreateFont(const char* faceName, LONG size, LONG style) = 0;
    virtual LONG STDMETHODCALLTYPE SelectFont(LONG font) = 0;
    virtual LONG STDMETHODCALLTYPE GetCurrentFont() = 0;
    virtual HRESULT STDMETHODCALLTYPE DestroyFont(LONG font) = 0;
    virtual LONG STDMETHODCALLTYPE CreateImage(LONG desiredWidth, LONG desiredHeight, LONG desiredFormat, LONG* width,
                                               LONG* height, LONG* format) = 0;
    virtual LONG STDMETHODCALLTYPE SelectImage(LONG image) = 0;
    virtual LONG STDMETHODCALLTYPE GetCurrentImage() = 0;
    virtual HRESULT STDMETHODCALLTYPE DestroyImage(LONG image) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockImage(LONG image, tagRECT* rc, LONG* pitch, LONG* format, BYTE** bits) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockImage(LONG image) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState2D(ULONG state, ULONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetState2D(ULONG state, ULONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOrigin(LONG* x, LONG* y) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOrigin(LONG x, LONG y) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawPoint(LONG x, LONG y) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawLine(LONG x1, LONG y1, LONG x2, LONG y2) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawEllipse(LONG x, LONG y, LONG width, LONG height, LONG numsides) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawRect(LONG x, LONG y, LONG width, LONG height) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawPoly(tagVertex2d* points, LONG numPoints, LONG closed) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawText(const char* text, LONG len, tagRECT* rc, LONG x, LONG y,
                                               ULONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawTris(tagVertex2d* verts, LONG numVerts) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawLines(tagVertex2d* verts, LONG numVerts) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawVerts(tagVertex2d* verts, LONG numVerts) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawTrisIndex(tagVertex2d* verts, LONG numVerts, USHORT* index,
                                                    LONG numIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawLinesIndex(tagVertex2d* verts, LONG numVerts, USHORT* index,
                                                     LONG numIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawVertsIndex(tagVertex2d* verts, LONG numVerts, USHORT* index,
                                                     LONG numIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginPrimitive2d(ULONG type) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndPrimitive2d() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddVertex2d(float x, float y) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColor(ULONG clr) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUV(float u, float v) = 0;
};

__CRT_UUID_DECL(IVornRender2D, 0xcaa31625, 0x37c2, 0x4518, 0x95, 0x52, 0xe1, 0xb6, 0x4e, 0x91, 0x6f, 0xfd)

// Sinks of the view's mouse connection point: the world point under the
// cursor, and button presses and releases in pane pixels. A sink may have
// further operations after these; the view calls only these three.
struct IViewMouseSink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnViewMouseMove(IUnknown* view, LONG button, float x, float y, float z) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnViewButtonDown(IUnknown* view, LONG button, float x, float y, float z) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnViewButtonUp(IUnknown* view, LONG button, float x, float y, float z) = 0;
};

__CRT_UUID_DECL(IViewMouseSink, 0x23363e5d, 0xbab5, 0x43ca, 0x9d, 0x66, 0x47, 0x59, 0x05, 0x19, 0x27, 0xc7)
