// The view's picking, standing in for tests: a view stand-in that answers
// IVornHitTest with E_NOTIMPL for every hit test; tests derive from it and
// answer the ones they need.
#pragma once

#include "ViewStandIn.h"
#include "VornHitTest.h"

namespace kinovane::testing {

// Puts IVornHitTest beside the view's own interface by handing it to CViewBaseOf ahead of whatever
// More names. The view operations come answered from that base and the overrides here answer the
// picking ones, so a derived class writes just the hit tests its test exercises. Interfaces named
// in More get no answers here and need theirs in the derived class. An override returns at once,
// looks at no argument and leaves the out parameters untouched, so a caller has to check the
// HRESULT before it reads an index, an enumerator or an object.
template <typename... More>
class CHitTestViewOf : public CViewBaseOf<IVornHitTest, More...> {
public:
    // The index is not written: a caller that preset it to -1 still finds -1 after the call.
    STDMETHODIMP HitTestSingleVertex(SHORT, float, float, float, ULONG, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP HitTestVertex(SHORT, float, float, float, ULONG, IEnumIndex**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP HitTestVertexBox(SHORT, float, float, float, float, ULONG, IEnumIndex**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestVertexPath(SHORT, tagVertex2d*, LONG, ULONG, IEnumIndex**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestSingleFace(SHORT, float, float, ULONG, LONG*, tagVertex3d*, tagVertex2d*) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestFace(SHORT, float, float, ULONG, IEnumIndex**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP HitTestFaceBox(SHORT, float, float, float, float, ULONG, IEnumIndex**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestFacePath(SHORT, tagVertex2d*, LONG, ULONG, IEnumIndex**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP HitTestSingleEdge(SHORT, float, float, float, ULONG, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP HitTestEdge(SHORT, float, float, float, ULONG, IEnumIndex**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP HitTestEdgeBox(SHORT, float, float, float, float, ULONG, IEnumIndex**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestEdgePath(SHORT, tagVertex2d*, LONG, ULONG, IEnumIndex**) noexcept override { return E_NOTIMPL; }
    // The class argument is ignored, so null and a real class get the same answer; a test that
    // picks by class has to override this.
    STDMETHODIMP HitTestSingleObject(SHORT, float, float, IUserClass*, ULONG, IUserObject**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestObject(SHORT, float, float, IUserClass*, ULONG, IEnumUserObjects**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestObjectBox(SHORT, float, float, float, float, IUserClass*, ULONG,
                                  IEnumUserObjects**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestObjectPath(SHORT, tagVertex2d*, LONG, IUserClass*, ULONG, IEnumUserObjects**) noexcept override
    {
        return E_NOTIMPL;
    }
};

} // namespace kinovane::testing
