// A 3D view standing in for the character view under the camera tools: four
// panes of 400 x 300 side by side, a camera matrix per pane and view
// direction, a front projection of 10 pixels per unit about the pane's
// centre, and records of what the tools set and draw.
#pragma once

#include "ViewDrawing.h"
#include "ViewStandIn.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <ocidl.h>

#include <map>
#include <utility>
#include <vector>

namespace kinovane::testing {

// Setters store into public maps and counters, and getters answer from the same maps, so a test
// can prepare a state directly, run a tool and read back what it changed. Many calls accept any
// pane; only GetPaneRect and FrameRect reject one outside 0 to 3.
class CCameraViewStandIn final : public CSinkViewOf<IViewRenderSink, IVornRender2D> {
public:
    struct Ellipse {
        LONG x, y, w, h;
    };
    // Keyed by pane, then view direction; the constructor fills panes 0 to 3 with views 0 to 6.
    std::map<std::pair<SHORT, SHORT>, tagMatrix> cameras;
    std::map<SHORT, float> frameScales; // by pane, for every view
    // By pane and view. Recorded for the getter only: the projections below keep their fixed 10
    // pixels a unit whatever is set here.
    std::map<std::pair<SHORT, SHORT>, float> viewportScales;
    std::map<SHORT, std::pair<float, float>> clipPlanes;
    // By bone id. No method here fills it; the test does.
    std::map<BYTE, tagMatrix> boneTransforms;
    float moveAmount = 1;
    float zoomAmount = 0.1f;
    // Counts SetViewMatrix calls. Writes through Camera() are not counted, so a test can place a
    // camera without disturbing it.
    int matrixSets = 0;
    int redraws = 0;
    // Stays -1 until a tool calls SetPointMode, for whichever pane.
    SHORT pointMode = -1;
    // The arguments of the last accepted FrameRect; frameRects tells whether there was one.
    RECT framed{};
    tagVertex3d framePlane{};
    int frameRects = 0;
    // Gathers over all drawing until the test clears it, unlike strip, which starts anew with each
    // primitive.
    std::vector<Ellipse> ellipses;
    std::vector<tagVertex2d> strip;

    CCameraViewStandIn()
    {
        for (SHORT pane = 0; pane < 4; ++pane)
            for (SHORT view = 0; view < 7; ++view) {
                // Elements 12, 13 and 14 hold the position, as the projections below read them.
                CMat4 m;
                // The perspective camera 10 units before the origin, looking along +z.
                if (view == 6)
                    m.m[14] = -10;
                cameras[{pane, view}] = m;
            }
    }
    // Returns a reference into the map, so a test can change a camera in place. A pane or view
    // outside the filled range adds a new entry instead of failing.
    tagMatrix& Camera(SHORT pane, SHORT view) { return cameras[{pane, view}]; }
    // Draws each pane as the view does: its render sinks first.
    void RenderPanes()
    {
        // The loop walks a copy of the sinks, so a sink may be added or removed during OnRender
        // without breaking the iteration. The copy is made anew for each pane, so such a change
        // takes effect from the next pane. Every pane is announced with view 6, the perspective
        // one.
        for (SHORT pane = 0; pane < 4; ++pane)
            for (auto& [cookie, sink] : std::map(sinks))
                sink->OnRender(pane, 6);
    }

    // ---- the panes ----
    STDMETHODIMP GetPaneCount(SHORT* count) noexcept override
    {
        *count = 4;
        return S_OK;
    }
    STDMETHODIMP GetPaneRect(SHORT pane, RECT* rect) noexcept override
    {
        // Pane 2, for example, spans x 800 to 1200. A rejected pane leaves the rectangle
        // untouched.
        if (pane < 0 || pane > 3)
            return E_INVALIDARG;
        *rect = {400 * pane, 0, 400 * pane + 400, 300};
        return S_OK;
    }
    STDMETHODIMP GetFocusPane(SHORT* pane) noexcept override
    {
        *pane = 0;
        return S_OK;
    }
    STDMETHODIMP GetViewMatrix(SHORT pane, SHORT view, tagMatrix* m) noexcept override
    {
        *m = Camera(pane, view);
        return S_OK;
    }
    STDMETHODIMP SetViewMatrix(SHORT pane, SHORT view, tagMatrix* m) noexcept override
    {
        // Stored before the count goes up; GetViewMatrix and, for view 4, both projections use the
        // new matrix at once.
        Camera(pane, view) = *m;
        ++matrixSets;
        return S_OK;
    }
    // A pane that was never set reads as 1. Asking count first matters: operator[] alone would add
    // an entry of 0 and return that.
    STDMETHODIMP GetFrameOfRefScale(SHORT pane, SHORT, float* scale) noexcept override
    {
        *scale = frameScales.count(pane) ? frameScales[pane] : 1.0f;
        return S_OK;
    }
    STDMETHODIMP SetFrameOfRefScaleAll(SHORT pane, float scale) noexcept override
    {
        // One value for each pane is enough for all its views, because GetFrameOfRefScale ignores
        // the view.
        frameScales[pane] = scale;
        return S_OK;
    }
    // Unlike the frame scale, this is kept for each view, so setting view 4 leaves view 6 of the
    // same pane at its default of 1.
    STDMETHODIMP GetViewportScale(SHORT pane, SHORT view, float* scale) noexcept override
    {
        *scale = viewportScales.count({pane, view}) ? viewportScales[{pane, view}] : 1.0f;
        return S_OK;
    }
    STDMETHODIMP SetViewportScale(SHORT pane, SHORT view, float scale) noexcept override
    {
        viewportScales[{pane, view}] = scale;
        return S_OK;
    }
    STDMETHODIMP GetZClipPlanes(SHORT pane, SHORT, float* nearClip, float* farClip) noexcept override
    {
        // Both planes are stored together by pane, and the view is ignored; a pane never set
        // answers 1 and 2048.
        const auto planes = clipPlanes.count(pane) ? clipPlanes[pane] : std::pair(1.0f, 2048.0f);
        *nearClip = planes.first;
        *farClip = planes.second;
        return S_OK;
    }
    STDMETHODIMP SetZClipPlanes(SHORT pane, SHORT, float nearClip, float farClip) noexcept override
    {
        clipPlanes[pane] = {nearClip, farClip};
        return S_OK;
    }
    STDMETHODIMP FrameRect(SHORT pane, float x0, float y0, float x1, float y1, tagVertex3d* plane) noexcept override
    {
        // A rejected pane returns before anything is recorded, so framed, framePlane and the count
        // still describe the last accepted call.
        if (pane < 0 || pane > 3)
            return E_FAIL;
        // The casts cut towards zero: 10.9 becomes 10 and -0.5 becomes 0, so expected values must
        // be whole pixels.
        framed = {LONG(x0), LONG(y0), LONG(x1), LONG(y1)};
        framePlane = *plane;
        ++frameRects;
        return S_OK;
    }
    STDMETHODIMP SetPointMode(SHORT, SHORT mode) noexcept override
    {
        pointMode = mode;
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override
    {
        ++redraws;
        return S_OK;
    }
    STDMETHODIMP get_MoveAmount(float* value) noexcept override
    {
        *value = moveAmount;
        return S_OK;
    }
    STDMETHODIMP get_ZoomAmount(float* value) noexcept override
    {
        *value = zoomAmount;
        return S_OK;
    }
    STDMETHODIMP get_Time(ULONG* value) noexcept override
    {
        *value = 0;
        return S_OK;
    }
    STDMETHODIMP get_ToolColor(ULONG* value) noexcept override
    {
        *value = 0xFF00FF00;
        return S_OK;
    }
    STDMETHODIMP SetRenderState(ULONG, ULONG) noexcept override { return S_OK; }
    STDMETHODIMP GetBoneTransform(BYTE id, tagMatrix* m) noexcept override
    {
        *m = boneTransforms.count(id) ? boneTransforms[id] : CMat4();
        return S_OK;
    }
    // Front projection of the pane's camera: 10 pixels a unit about the
    // pane's centre, the camera's position moving the scene.
    STDMETHODIMP ScreenToWorld(SHORT pane, tagVertex2d* points, LONG count, tagVertex3d* world) noexcept override
    {
        // The camera of view 4 is used whatever view a tool last changed, and only its x and y
        // count; rotation and depth have no effect.
        const tagMatrix& m = Camera(pane, 4);
        // Points are relative to their own pane, with centre (200, 150) in each of them, and y is
        // turned over because pixels grow downwards. With the camera at x 3, y 0, pixel (250, 100)
        // gives x = 50 / 10 + 3 = 8 and y = 50 / 10 = 5.
        for (LONG i = 0; i < count; ++i)
            world[i] = {(points[i].x - 200) / 10 + m.m[12], (150 - points[i].y) / 10 + m.m[13], 0};
        return S_OK;
    }
    STDMETHODIMP WorldToScreen(SHORT pane, tagVertex3d* world, LONG count, tagVertexScreen* screen) noexcept override
    {
        const tagMatrix& m = Camera(pane, 4);
        // The exact inverse of ScreenToWorld for points at z 0: with the same camera, world (8, 5)
        // gives 200 + 10 * 5 = 250 and 150 - 10 * 5 = 100. The two must be changed together, or a
        // drag converted there and back would drift. World z is dropped.
        for (LONG i = 0; i < count; ++i)
            screen[i] = {200 + 10 * (world[i].x - m.m[12]), 150 - 10 * (world[i].y - m.m[13]), 0, 1};
        return S_OK;
    }
    STDMETHODIMP HitTestMesh(SHORT, tagVertex2d*, LONG, IMesh*, tagMatrix*, ISkeleton*, ULONG, IAnimation*, LONG*,
                             tagVertex3d*, tagVertex2d*) noexcept override
    {
        // Picking fails for every mesh and leaves the outputs unwritten.
        return E_FAIL;
    }

    // ---- 2D drawing: ellipses and line strips are recorded ----
    STDMETHODIMP DrawEllipse(LONG x, LONG y, LONG w, LONG h, LONG) noexcept override
    {
        ellipses.push_back({x, y, w, h});
        return S_OK;
    }
    STDMETHODIMP BeginPrimitive2d(ULONG) noexcept override
    {
        // Only the latest primitive is kept, whatever its type.
        strip.clear();
        return S_OK;
    }
    STDMETHODIMP AddVertex2d(float x, float y) noexcept override
    {
        strip.push_back({x, y});
        return S_OK;
    }
    // Leaves the vertices in strip, so a test can read them after the drawing has ended.
    STDMETHODIMP EndPrimitive2d() noexcept override { return S_OK; }
    STDMETHODIMP SetColor(ULONG) noexcept override { return S_OK; }
    // Fonts and images are answered with handle 0, and nothing is created.
    LONG STDMETHODCALLTYPE CreateFont(const char*, LONG, LONG) noexcept override { return 0; }
    LONG STDMETHODCALLTYPE SelectFont(LONG) noexcept override { return 0; }
    LONG STDMETHODCALLTYPE GetCurrentFont() noexcept override { return 0; }
    // From here on, calls fail with E_NOTIMPL and write no output, so a tool that comes to need
    // one must have it implemented here first.
    STDMETHODIMP DestroyFont(LONG) noexcept override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE CreateImage(LONG, LONG, LONG, LONG*, LONG*, LONG*) noexcept override { return 0; }
    LONG STDMETHODCALLTYPE SelectImage(LONG) noexcept override { return 0; }
    LONG STDMETHODCALLTYPE GetCurrentImage() noexcept override { return 0; }
    STDMETHODIMP DestroyImage(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP LockImage(LONG, tagRECT*, LONG*, LONG*, BYTE**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP UnlockImage(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetState2D(ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetState2D(ULONG, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetOrigin(LONG*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetOrigin(LONG, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawPoint(LONG, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawLine(LONG, LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawRect(LONG, LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawPoly(tagVertex2d*, LONG, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawText(const char*, LONG, tagRECT*, LONG, LONG, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawTris(tagVertex2d*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawLines(tagVertex2d*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawVerts(tagVertex2d*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawTrisIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawLinesIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DrawVertsIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetUV(float, float) noexcept override { return E_NOTIMPL; }
};

} // namespace kinovane::testing
