/*
 * Draws device primitives through GDI on the screen object, with a small software rasterizer for
 * the 3D pass. Vertices come in window coordinates, and ToScreen subtracts the screen's origin
 * before anything is drawn. Outside a 3D pass triangles become flat GDI polygons; after Begin3D,
 * DrawTriangles sends them to DrawDepthTriangles, which shares the depth buffer, render states and
 * depth offset with the other methods. Immediate primitives are collected by Vertex2 between
 * BeginPrimitive and EndPrimitive, and drawn only at the end.
 */
#include "GdiDevice.h"

#include "GdiObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kinovane {

namespace {

// How far (x, y) lies to one side of the edge from p to q, doubled.
float EdgeSide(const tagDeviceVertex& p, const tagDeviceVertex& q, float x, float y) noexcept
{
    // With y pointing down the result is positive for a clockwise turn: (0,0), (10,0), (0,10)
    // gives 100. Culling, the slope and the pixel weights all rely on this sign.
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
}

// The colour of three corners mixed by their weights (0xAARRGGBB).
std::uint32_t MixColor(const tagDeviceVertex& a, const tagDeviceVertex& b, const tagDeviceVertex& c, float la, float lb,
                       float lc) noexcept
{
    std::uint32_t mixed = 0;
    // Shifts 0, 8 and 16 cover blue, green and red; alpha stays 0. Rounding can push a channel
    // just past its range, hence the clamp. Equal halves of 255 and 0 give 127.5, stored as 128.
    for (int shift = 0; shift <= 16; shift += 8) {
        const float channel = la * float((a.color >> shift) & 0xFF) + lb * float((b.color >> shift) & 0xFF) +
                              lc * float((c.color >> shift) & 0xFF);
        mixed |= std::uint32_t(std::clamp(std::lround(channel), 0L, 255L)) << shift;
    }
    return mixed;
}

} // namespace

POINT CGdiDevice::ToScreen(float x, float y) const noexcept
{
    const POINT origin = screen_->GetOrigin();
    return {LONG(std::lround(x)) - origin.x, LONG(std::lround(y)) - origin.y};
}

// A state that was never set answers 0 and is not added to the map.
STDMETHODIMP CGdiDevice::GetRenderState(UINT state, UINT* value) noexcept
{
    if (!value)
        return E_POINTER;
    const auto found = states_.find(state);
    *value = found == states_.end() ? 0 : found->second;
    return S_OK;
}

STDMETHODIMP CGdiDevice::SetRenderState(UINT state, UINT value) noexcept
{
    // Inserting into the map can throw, which must not leave a noexcept method.
    return ComBoundary([&] {
        states_[state] = value;
        return S_OK;
    });
}

STDMETHODIMP CGdiDevice::GetPointSize(float* size) noexcept
{
    if (!size)
        return E_POINTER;
    *size = pointSize_;
    return S_OK;
}

STDMETHODIMP CGdiDevice::SetPointSize(float size) noexcept
{
    pointSize_ = size;
    return S_OK;
}

STDMETHODIMP CGdiDevice::GetBatchSize(int* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = batchSize_;
    return S_OK;
}

// The size is only kept for GetBatchSize; no draw call here splits its vertices by it.
STDMETHODIMP CGdiDevice::SetBatchSize(int count) noexcept
{
    if (count <= 0)
        return E_INVALIDARG;
    batchSize_ = count;
    return S_OK;
}

// A stride of 2 draws separate segments and 1 a connected strip: five vertices give two segments
// or four. The pen is left changed, so callers save and restore it around the call.
void CGdiDevice::DrawSegments(const tagDeviceVertex* vertices, int count, int stride) noexcept
{
    for (int i = 0; i + 1 < count; i += stride) {
        screen_->SetPen(GdiColorOfVertex(vertices[i].color), 1, nullptr);
        const POINT a = ToScreen(vertices[i].x, vertices[i].y);
        const POINT b = ToScreen(vertices[i + 1].x, vertices[i + 1].y);
        screen_->DrawLine(a.x, a.y, b.x, b.y);
        // GDI leaves out a line's last pixel; the renderers draw it.
        screen_->SetPixel(b.x, b.y, GdiColorOfVertex(vertices[i + 1].color));
    }
}

// Takes its single colour from the first vertex and draws the outline with a pen of that colour.
// Fewer than 3 or more than 64 points, the size of the local array, draw nothing. Pen and brush
// are put back afterwards.
void CGdiDevice::FillPolygon(const tagDeviceVertex* vertices, int count) noexcept
{
    POINT points[64];
    if (count < 3 || count > 64)
        return;
    for (int i = 0; i < count; ++i)
        points[i] = ToScreen(vertices[i].x, vertices[i].y);
    const COLORREF color = GdiColorOfVertex(vertices[0].color);
    const UiColor oldBrush = screen_->SetBrushColor(color);
    UiPen oldPen{};
    screen_->SetPen(color, 1, &oldPen);
    screen_->Polygon(points, count);
    screen_->SetPen(oldPen.color, oldPen.width, nullptr);
    screen_->SetBrushColor(oldBrush);
}

// The caller names the answer for a state that was never set, because a plain 0 would read as
// switched off. Depth testing relies on this to be on by default.
bool CGdiDevice::StateOn(UINT state, bool unset) const noexcept
{
    const auto found = states_.find(state);
    return found == states_.end() ? unset : found->second != 0;
}

STDMETHODIMP CGdiDevice::Begin3D() noexcept
{
    HDC dc = screen_->GetDeviceContext();
    RECT clip{};
    if (!dc || GetClipBox(dc, &clip) == ERROR)
        return E_FAIL;
    const POINT origin = screen_->GetOrigin();
    // The clip box is in device context coordinates; adding the origin turns its far corner into
    // the vertex coordinates that index the depth buffer.
    const int width = std::max(0, int(clip.right + origin.x)), height = std::max(0, int(clip.bottom + origin.y));
    return ComBoundary([&] {
        // Each pass starts with nothing drawn in depth.
        if (width > depthWidth_ || height > depthHeight_) {
            // The buffer only grows, each side on its own: 800 by 600 followed by a pass of 1000
            // by 500 gives 1000 by 600. The width is also the row stride, so a new size needs the
            // whole buffer refilled.
            depthWidth_ = std::max(width, depthWidth_);
            depthHeight_ = std::max(height, depthHeight_);
            depth_.assign(std::size_t(depthWidth_) * std::size_t(depthHeight_), 1.0f);
        } else {
            std::fill(depth_.begin(), depth_.end(), 1.0f);
        }
        in3D_ = true;
        return S_OK;
    });
}

STDMETHODIMP CGdiDevice::End3D() noexcept
{
    in3D_ = false;
    return S_OK;
}

// The fill mode is ignored: one offset serves all triangles of the following 3D passes until it is
// replaced or disabled. A negative offset brings them nearer, as smaller depths win.
STDMETHODIMP CGdiDevice::SetZOffset(UINT, float depth, float slope) noexcept
{
    depthBias_ = depth;
    slopeBias_ = slope;
    return S_OK;
}

STDMETHODIMP CGdiDevice::DisableZOffset(UINT) noexcept
{
    depthBias_ = slopeBias_ = 0;
    return S_OK;
}

// Works in three steps: find the box the kept triangles cover, copy that part of the screen into a
// 32-bit section, then rasterize into the section and copy it back. Doing the pixels in memory
// avoids one GDI call for each of them.
HRESULT CGdiDevice::DrawDepthTriangles(const tagDeviceVertex* vertices, int count) noexcept
{
    HDC dc = screen_->GetDeviceContext();
    RECT clip{};
    if (!dc || GetClipBox(dc, &clip) == ERROR)
        return E_FAIL;
    const POINT origin = screen_->GetOrigin();
    // Triangles whose screen winding the renderers cull: counter-clockwise
    // ones by default, clockwise ones in the left-handed system.
    const auto coordSystem = states_.find(RS_COORDSYSTEM);
    const bool cullClockwise = coordSystem != states_.end() && coordSystem->second == 1;
    const auto fillState = states_.find(RS_FILLMODE);
    const UINT fill = fillState == states_.end() ? UINT(FILL_SOLID) : fillState->second;
    const bool depthTest = StateOn(RS_ZENABLE, true);
    const auto kept = [&](const tagDeviceVertex* t) {
        const float cross = EdgeSide(t[0], t[1], t[2].x, t[2].y);
        // Triangles without area or with coordinates that are not finite are dropped here, so the
        // later divisions by cross never divide by zero.
        return cross != 0 && std::isfinite(cross) && (cross > 0) != cullClockwise;
    };

    // The pixels the kept triangles touch, read from the screen once.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (int i = 0; i + 2 < count; i += 3) {
        if (!kept(vertices + i))
            continue;
        for (int c = 0; c < 3; ++c) {
            left = std::min(left, vertices[i + c].x), right = std::max(right, vertices[i + c].x);
            top = std::min(top, vertices[i + c].y), bottom = std::max(bottom, vertices[i + c].y);
        }
    }
    // The bounds still have their starting values when no triangle was kept.
    if (left > right)
        return S_OK;
    // Limiting the bounds to a million keeps the conversion to LONG in range. The margin leaves
    // room for pixels on the border, and right and bottom are exclusive: x from 10.3 to 20.6 with
    // origin 0 gives 9 to 23.
    RECT box{
        LONG(std::max(-1e6f, std::floor(left))) - origin.x - 1, LONG(std::max(-1e6f, std::floor(top))) - origin.y - 1,
        LONG(std::min(1e6f, std::ceil(right))) - origin.x + 2, LONG(std::min(1e6f, std::ceil(bottom))) - origin.y + 2};
    if (!IntersectRect(&box, &box, &clip))
        return S_OK;
    const int width = box.right - box.left, height = box.bottom - box.top;
    void* bits = nullptr;
    const CGdiObject<HBITMAP> section = CreateDib32(dc, width, height, true, &bits);
    const CMemoryDc memory(dc);
    if (!bits || !memory.Dc())
        return E_OUTOFMEMORY;
    const CSelectObject selected(memory.Dc(), section.Get());
    // The section starts as a copy of the screen because the whole box is written back at the end,
    // including pixels that no triangle touches.
    BitBlt(memory.Dc(), 0, 0, width, height, dc, box.left, box.top, SRCCOPY);
    // GDI may still hold the copy in its batch; it has to finish before the bits are accessed
    // directly.
    GdiFlush();
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // Vertex coordinates of the section's first pixel.
    const int firstX = box.left + origin.x, firstY = box.top + origin.y;
    const auto plot = [&](int x, int y, float z, std::uint32_t color) {
        const int px = x - firstX, py = y - firstY;
        if (px < 0 || py < 0 || px >= width || py >= height)
            return;
        // With the test off, depth is neither compared nor stored. A pixel outside the depth
        // buffer is drawn untested.
        if (depthTest && x >= 0 && y >= 0 && x < depthWidth_ && y < depthHeight_) {
            float& stored = depth_[std::size_t(y) * std::size_t(depthWidth_) + std::size_t(x)];
            // Equal depth passes, so the later triangle wins a tie. Written as a negation, the
            // test also rejects a depth that is not a number.
            if (!(z <= stored))
                return;
            stored = z;
        }
        pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)] = color & 0x00FFFFFFu;
    };
    const auto line = [&](const tagDeviceVertex& p, const tagDeviceVertex& q, float bias) {
        const float dx = q.x - p.x, dy = q.y - p.y;
        // One step for each pixel along the longer axis: (0,0) to (10,4) takes 10 steps and plots
        // 11 pixels, y moving 0.4 each time. A line of no length has 0 steps and plots its single
        // point.
        const int steps = std::min(100000, int(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
        for (int i = 0; i <= steps; ++i) {
            const float t = steps ? float(i) / float(steps) : 0.0f;
            plot(int(std::floor(p.x + dx * t)), int(std::floor(p.y + dy * t)), p.z + (q.z - p.z) * t + bias,
                 MixColor(p, q, q, 1 - t, t, 0));
        }
    };

    for (int i = 0; i + 2 < count; i += 3) {
        const tagDeviceVertex* t = vertices + i;
        if (!kept(t))
            continue;
        const tagDeviceVertex &a = t[0], &b = t[1], &c = t[2];
        const float cross = EdgeSide(a, b, c.x, c.y);
        // The depth offset grows with the triangle's depth slope on the screen.
        const float dzdx = ((b.z - a.z) * (c.y - a.y) - (c.z - a.z) * (b.y - a.y)) / cross;
        const float dzdy = ((c.z - a.z) * (b.x - a.x) - (b.z - a.z) * (c.x - a.x)) / cross;
        const float bias = depthBias_ + slopeBias_ * std::max(std::fabs(dzdx), std::fabs(dzdy));
        if (fill == FILL_WIREFRAME) {
            line(a, b, bias), line(b, c, bias), line(c, a, bias);
            continue;
        }
        if (fill == FILL_POINT) {
            for (int k = 0; k < 3; ++k)
                plot(int(std::floor(t[k].x)), int(std::floor(t[k].y)), t[k].z + bias, t[k].color);
            continue;
        }
        // The triangle's box is cut to the section, so a large triangle costs no more than the
        // visible pixels.
        const int x0 = std::max(firstX, int(std::floor(std::min({a.x, b.x, c.x})))),
                  x1 = std::min(firstX + width - 1, int(std::ceil(std::max({a.x, b.x, c.x})))),
                  y0 = std::max(firstY, int(std::floor(std::min({a.y, b.y, c.y})))),
                  y1 = std::min(firstY + height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                // Each weight is the share of the corner opposite its edge, and they add up to 1.
                // For corners (0,0), (10,0), (0,10), pixel (2,3) has its centre at (2.5,3.5) and
                // weights 0.4, 0.25 and 0.35. Dividing by the signed cross makes inside weights
                // positive for either winding.
                const float la = EdgeSide(b, c, cx, cy) / cross, lb = EdgeSide(c, a, cx, cy) / cross,
                            lc = EdgeSide(a, b, cx, cy) / cross;
                if (la < 0 || lb < 0 || lc < 0)
                    continue;
                plot(x, y, la * a.z + lb * b.z + lc * c.z + bias, MixColor(a, b, c, la, lb, lc));
            }
    }
    BitBlt(dc, box.left, box.top, width, height, memory.Dc(), 0, 0, SRCCOPY);
    return S_OK;
}

// Vertices left over after the last full triple are ignored. Outside a 3D pass there is no culling
// and each triangle has one flat colour.
STDMETHODIMP CGdiDevice::DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept
{
    if (!vertices || count <= 0)
        return E_FAIL;
    if (in3D_)
        return DrawDepthTriangles(vertices, count);
    for (int i = 0; i + 2 < count; i += 3)
        FillPolygon(vertices + i, 3);
    return S_OK;
}

STDMETHODIMP CGdiDevice::DrawLines(const tagDeviceVertex* vertices, int count) noexcept
{
    if (!vertices || count <= 0)
        return E_FAIL;
    UiPen old{};
    screen_->GetPen(&old);
    DrawSegments(vertices, count, 2);
    screen_->SetPen(old.color, old.width, nullptr);
    return S_OK;
}

STDMETHODIMP CGdiDevice::DrawPoints(const tagDeviceVertex* vertices, int count) noexcept
{
    if (!vertices || count <= 0)
        return E_FAIL;
    // A size of 5 gives half 2 and a box from p-2 up to but not including p+3. Sizes below 1 still
    // fill one pixel.
    const int half = std::max(0, int(pointSize_) / 2);
    for (int i = 0; i < count; ++i) {
        const POINT p = ToScreen(vertices[i].x, vertices[i].y);
        const RECT box{p.x - half, p.y - half, p.x - half + std::max(1, int(pointSize_)),
                       p.y - half + std::max(1, int(pointSize_))};
        screen_->FillRect(&box, GdiColorOfVertex(vertices[i].color));
    }
    return S_OK;
}

// Primitives do not nest: a second call before EndPrimitive fails and leaves the collected
// vertices alone.
STDMETHODIMP CGdiDevice::BeginPrimitive(UINT type) noexcept
{
    if (inPrimitive_ || type < PRIM_POINTLIST || type > PRIM_POLYGON)
        return E_FAIL;
    inPrimitive_ = true;
    primitive_ = type;
    immediate_.clear();
    return S_OK;
}

// Draws through the flat 2D helpers even during a 3D pass, so immediate shapes neither test nor
// change the depth buffer. Too few vertices draw nothing and still answer S_OK.
STDMETHODIMP CGdiDevice::EndPrimitive() noexcept
{
    if (!inPrimitive_)
        return E_FAIL;
    inPrimitive_ = false;
    const int count = int(immediate_.size());
    const tagDeviceVertex* v = immediate_.data();
    UiPen old{};
    screen_->GetPen(&old);
    switch (primitive_) {
    case PRIM_POINTLIST:
        DrawPoints(v, count);
        break;
    case PRIM_LINELIST:
        DrawSegments(v, count, 2);
        break;
    case PRIM_LINESTRIP:
        DrawSegments(v, count, 1);
        break;
    case PRIM_TRIANGLELIST:
        for (int i = 0; i + 2 < count; i += 3)
            FillPolygon(v + i, 3);
        break;
    case PRIM_TRIANGLESTRIP:
        // Every second triangle of a strip has the opposite winding, which does not matter here
        // because FillPolygon does not cull.
        for (int i = 0; i + 2 < count; ++i)
            FillPolygon(v + i, 3);
        break;
    default: // a fan or a polygon is one convex polygon
        FillPolygon(v, count);
        break;
    }
    screen_->SetPen(old.color, old.width, nullptr);
    immediate_.clear();
    return S_OK;
}

// Adds the origin that ToScreen later subtracts: with an origin of 100, x 5 is kept as 105 and
// drawn at 5. The vertex takes the colour set last by Color.
STDMETHODIMP CGdiDevice::Vertex2(float x, float y) noexcept
{
    if (!inPrimitive_)
        return E_FAIL;
    return ComBoundary([&] {
        const POINT origin = screen_->GetOrigin();
        immediate_.push_back({x + float(origin.x), y + float(origin.y), 0.999999f, 1, color_, 0, 0});
        return S_OK;
    });
}

// Swaps red and blue: pure red 0x0000FF becomes 0xFFFF0000. It applies to vertices added
// afterwards, not to those already collected.
STDMETHODIMP CGdiDevice::Color(UINT color) noexcept
{
    // OLE colour in, vertex colour kept, alpha 0xFF.
    color_ = 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
    return S_OK;
}

// The rectangle is in window coordinates and the rows are written top first. The pitch may be
// larger than a row, and the bytes between rows are left untouched.
STDMETHODIMP CGdiDevice::ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format,
                                    UINT* bytesPerPixel) noexcept
{
    HDC source = screen_->GetDeviceContext();
    if (!rect || !pixels || !source)
        return E_INVALIDARG;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0 || pitch < UINT(width) * 4)
        return E_INVALIDARG;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return E_OUTOFMEMORY;
    HDC memory = CreateCompatibleDC(source);
    {
        // The block ends the selection before the bitmap is deleted, as GDI does not delete a
        // bitmap still selected into a device context.
        const CSelectObject selected(memory, bitmap);
        const POINT origin = screen_->GetOrigin();
        BitBlt(memory, 0, 0, width, height, source, rect->left - origin.x, rect->top - origin.y, SRCCOPY);
        GdiFlush();
        for (int row = 0; row < height; ++row)
            std::memcpy(pixels + std::size_t(row) * pitch, static_cast<BYTE*>(bits) + std::size_t(row) * width * 4,
                        std::size_t(width) * 4);
    }
    DeleteDC(memory);
    DeleteObject(bitmap);
    if (format)
        *format = BGRA_8888;
    if (bytesPerPixel)
        *bytesPerPixel = 4;
    return S_OK;
}

STDMETHODIMP CGdiDevice::Clear(UINT color) noexcept
{
    HDC dc = screen_->GetDeviceContext();
    if (!dc)
        return E_FAIL;
    RECT clip{};
    if (GetClipBox(dc, &clip) == ERROR)
        return E_FAIL;
    // Fills just the clip box. The value is used as a GDI colour as it stands, less its top byte.
    screen_->FillRect(&clip, color & 0x00FFFFFFu);
    return S_OK;
}

// The handle is zeroed before failing, so a caller that ignores the result does not use an
// uninitialized one.
STDMETHODIMP CGdiDevice::CreateShader(UINT, const char*, UINT, UINT, DeviceHandle* shader) noexcept
{
    if (shader)
        *shader = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CGdiDevice::GetShader(UINT, DeviceHandle* shader) noexcept
{
    if (shader)
        *shader = 0;
    return E_NOTIMPL;
}

} // namespace kinovane
