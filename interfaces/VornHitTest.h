// VornHitTest.h - picking in the 3D view: what lies under a pane point or
// inside a pane box, as the pane shows it. The view answers both IIDs with
// one table; coordinates are pane pixels, the pane is 0 to 3.
#pragma once

#include "HitTestEnumerators.h"
#include "Kinovane_h.h"

// Hit-test flags.
enum eHitTestFlags : ULONG {
    htBackfaces = 1,     // also faces and vertices that face away from the eye
    htIncludeHidden = 2, // also hidden faces and vertices
    htWorldSpace = 4,
    htAverage = 8,
};

struct IVornHitTest : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE HitTestSingleVertex(SHORT pane, float x, float y, float tolerance, ULONG flags,
                                                          LONG* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestVertex(SHORT pane, float x, float y, float tolerance, ULONG flags,
                                                    IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestVertexBox(SHORT pane, float x, float y, float width, float height,
                                                       ULONG flags, IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestVertexPath(SHORT pane, tagVertex2d* points, LONG numPoints, ULONG flags,
                                                        IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestSingleFace(SHORT pane, float x, float y, ULONG flags, LONG* index,
                                                        tagVertex3d* hitCoords, tagVertex2d* texCoords) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestFace(SHORT pane, float x, float y, ULONG flags, IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestFaceBox(SHORT pane, float x, float y, float width, float height,
                                                     ULONG flags, IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestFacePath(SHORT pane, tagVertex2d* points, LONG numPoints, ULONG flags,
                                                      IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestSingleEdge(SHORT pane, float x, float y, float tolerance, ULONG flags,
                                                        LONG* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestEdge(SHORT pane, float x, float y, float tolerance, ULONG flags,
                                                  IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestEdgeBox(SHORT pane, float x, float y, float width, float height,
                                                     ULONG flags, IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestEdgePath(SHORT pane, tagVertex2d* points, LONG numPoints, ULONG flags,
                                                      IEnumIndex** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestSingleObject(SHORT pane, float x, float y, IUserClass* filter, ULONG flags,
                                                          IUserObject** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestObject(SHORT pane, float x, float y, IUserClass* filter, ULONG flags,
                                                    IEnumUserObjects** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestObjectBox(SHORT pane, float x, float y, float width, float height,
                                                       IUserClass* filter, ULONG flags, IEnumUserObjects** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HitTestObjectPath(SHORT pane, tagVertex2d* points, LONG numPoints,
                                                        IUserClass* filter, ULONG flags, IEnumUserObjects** out) = 0;
};

__CRT_UUID_DECL(IVornHitTest, 0x5d2b21d3, 0x6bb4, 0x45d5, 0xa9, 0x87, 0x40, 0xa7, 0x1c, 0x94, 0x5d, 0x67)

struct IVornHitTest2 : public IVornHitTest {
    // Every face under the point with its depth, point and uv, nearest first.
    virtual HRESULT STDMETHODCALLTYPE HitTestFaceEx(SHORT pane, float x, float y, ULONG flags, IEnumHitTest** out) = 0;
};

__CRT_UUID_DECL(IVornHitTest2, 0xcd0c7be3, 0x6f0f, 0x4c77, 0xb2, 0xbb, 0xe3, 0x36, 0x24, 0x18, 0x48, 0x10)

// Receives what a pick finds while the pick runs, a batch at a time. A plain
// table, not a COM object: it lives for the one call it is passed to, and the
// indices are the caller's to read during OnHits only.
struct IVornHitVisitor {
    virtual void STDMETHODCALLTYPE OnHits(const LONG* indices, ULONG count) = 0;

protected:
    ~IVornHitVisitor() = default;
};

// Picking that hands each hit over as it is found instead of listing them: a
// caller that changes what it finds (hides, selects) walks the mesh once. The
// vertices are those HitTestVertexBox lists, each once, in no promised order;
// the visitor may change the flags of a vertex it was given while the pick
// goes on, and that changes nothing of what the pick finds.
struct IVornHitVisit : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE VisitVertexBox(SHORT pane, float x, float y, float width, float height,
                                                     ULONG flags, IVornHitVisitor* visitor) = 0;
};

__CRT_UUID_DECL(IVornHitVisit, 0x6596034d, 0xda8b, 0x408b, 0xac, 0xce, 0xad, 0xb7, 0x21, 0x1b, 0x0f, 0x46)
