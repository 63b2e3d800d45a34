// A 3D view standing in for the character view: it answers the bone overlay
// questions from fixed values, projects world points by a fixed rule, keeps
// the sinks advised on its post-render point and records the 2D drawing.
#pragma once

#include "ViewDrawing.h"
#include "ViewStandIn.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <ocidl.h>

#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {

// Answers a bone overlay's questions from public fields a test can set beforehand, and keeps what
// the overlay does in return. A test calls PostRender, which calls the sinks held by the base
// class; they may then come back through the view methods for size, colour and positions, and
// through the 2D interface to draw. Drawing calls end up as text in one shared list, in call
// order, and an operation the overlay should not need leaves an entry there too, so comparing the
// list exposes it.
class CBoneViewStandIn final : public CSinkViewOf<IViewPostRenderSink, IVornRender2D> {
public:
    float boneSize = 3;
    ULONG toolColor = 0xFF00FF00;
    bool offers2D = true;
    // A bone ID with no entry is answered with the identity matrix and still succeeds.
    std::map<BYTE, tagMatrix> boneTransforms;
    // Counts Redraw calls whose argument is exactly 1.
    int redraws = 0;
    // Nothing here clears the list, so a test that draws twice finds both runs in it unless it
    // empties the list in between.
    std::vector<std::wstring> drawn;

    // Screen position of a world point: (10 x + 100.7, 200.9 - 10 y).
    static tagVertexScreen Project(const tagVertex3d& p) { return {10 * p.x + 100.7f, 200.9f - 10 * p.y, p.z, 1}; }

    // Draws the overlay of a pane the way the view does after its scene.
    void PostRender(SHORT pane)
    {
        // The cookie is not used; each advised sink gets the same pane and flag value.
        for (auto& [cookie, sink] : sinks)
            sink->OnPostRender(pane, 6);
    }
    ULONG References()
    {
        // Release returns the count after its own decrement, so the pair yields the current count:
        // with 2 references held it goes to 3 and returns 2. The caller must hold a reference, or
        // this Release would be the last one.
        AddRef();
        return Release();
    }

    // ICharacterView: nothing of it is asked here beyond its identity.
    STDMETHODIMP GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }

    // ICharacterView: what the bone overlay asks of the view
    STDMETHODIMP get_BoneSize(float* out) noexcept override
    {
        *out = boneSize;
        return S_OK;
    }
    STDMETHODIMP get_ToolColor(ULONG* out) noexcept override
    {
        *out = toolColor;
        return S_OK;
    }
    STDMETHODIMP GetBoneTransform(BYTE id, tagMatrix* out) noexcept override
    {
        *out = tagMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        // The identity is already in place, so a missing ID needs no branch of its own.
        if (auto found = boneTransforms.find(id); found != boneTransforms.end())
            *out = found->second;
        return S_OK;
    }
    STDMETHODIMP WorldToScreen(SHORT pane, tagVertex3d* world, LONG count, tagVertexScreen* screen) noexcept override
    {
        // Panes 0 to 3 are accepted; for another pane the call fails before it touches the output
        // array.
        if (pane < 0 || pane > 3)
            return E_INVALIDARG;
        // World point (1, 2, 3) becomes (110.7, 180.9, 3, 1). The fractions let a test tell
        // cutting off (110) from rounding (111). A count of zero writes nothing.
        for (LONG i = 0; i < count; ++i)
            screen[i] = Project(world[i]);
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG all) noexcept override
    {
        // A caller passing another non-zero value, such as -1, gets S_OK but is not counted.
        if (all == 1)
            ++redraws;
        return S_OK;
    }

    // IVornRender2D: the two operations the overlay uses are recorded.
    STDMETHODIMP SetColor(ULONG color) noexcept override
    {
        // The colour is written in decimal: the default toolColor 0xFF00FF00 is recorded as "color
        // 4278255360".
        drawn.push_back(L"color " + std::to_wstring(color));
        return S_OK;
    }
    STDMETHODIMP DrawEllipse(LONG x, LONG y, LONG width, LONG height, LONG sides) noexcept override
    {
        // DrawEllipse(110, 180, 3, 3, 8) is recorded as "ellipse 110 180 3 3 8".
        drawn.push_back(L"ellipse " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" " + std::to_wstring(width) +
                        L" " + std::to_wstring(height) + L" " + std::to_wstring(sides));
        return S_OK;
    }
    LONG STDMETHODCALLTYPE CreateFont(const char*, LONG, LONG) noexcept override { return Unexpected(); }
    LONG STDMETHODCALLTYPE SelectFont(LONG) noexcept override { return Unexpected(); }
    LONG STDMETHODCALLTYPE GetCurrentFont() noexcept override { return Unexpected(); }
    STDMETHODIMP DestroyFont(LONG) noexcept override { return Unexpected(); }
    LONG STDMETHODCALLTYPE CreateImage(LONG, LONG, LONG, LONG*, LONG*, LONG*) noexcept override { return Unexpected(); }
    LONG STDMETHODCALLTYPE SelectImage(LONG) noexcept override { return Unexpected(); }
    LONG STDMETHODCALLTYPE GetCurrentImage() noexcept override { return Unexpected(); }
    STDMETHODIMP DestroyImage(LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP LockImage(LONG, tagRECT*, LONG*, LONG*, BYTE**) noexcept override { return Unexpected(); }
    STDMETHODIMP UnlockImage(LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP GetState2D(ULONG, ULONG*) noexcept override { return Unexpected(); }
    STDMETHODIMP SetState2D(ULONG, ULONG) noexcept override { return Unexpected(); }
    STDMETHODIMP GetOrigin(LONG*, LONG*) noexcept override { return Unexpected(); }
    STDMETHODIMP SetOrigin(LONG, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawPoint(LONG, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawLine(LONG, LONG, LONG, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawRect(LONG, LONG, LONG, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawPoly(tagVertex2d*, LONG, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawText(const char*, LONG, tagRECT*, LONG, LONG, ULONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawTris(tagVertex2d*, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawLines(tagVertex2d*, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawVerts(tagVertex2d*, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawTrisIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawLinesIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP DrawVertsIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override { return Unexpected(); }
    STDMETHODIMP BeginPrimitive2d(ULONG) noexcept override { return Unexpected(); }
    STDMETHODIMP EndPrimitive2d() noexcept override { return Unexpected(); }
    STDMETHODIMP AddVertex2d(float, float) noexcept override { return Unexpected(); }
    STDMETHODIMP SetUV(float, float) noexcept override { return Unexpected(); }

protected:
    void* FindInterface(REFIID iid) noexcept override
    {
        // The flag is read at each lookup, so changing it affects later queries and not pointers
        // already handed out.
        if (iid == __uuidof(IVornRender2D) && !offers2D)
            return nullptr;
        return CComObject::FindInterface(iid);
    }

private:
    LONG Unexpected()
    {
        // The entry carries no operation name, but its place between the other entries shows when
        // the call came.
        drawn.push_back(L"unexpected");
        return E_NOTIMPL;
    }
};

} // namespace kinovane::testing
