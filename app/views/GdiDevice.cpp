#include "GdiDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinovane {

POINT CGdiDevice::ToScreen(float x, float y) const noexcept
{
    const POINT origin = screen_->GetOrigin();
    return {LONG(std::lround(x)) - origin.x, LONG(std::lround(y)) - origin.y};
}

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

STDMETHODIMP CGdiDevice::SetBatchSize(int count) noexcept
{
    if (count <= 0)
        return E_INVALIDARG;
    batchSize_ = count;
    return S_OK;
}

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

STDMETHODIMP CGdiDevice::DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept
{
    if (!vertices || count <= 0)
        return E_FAIL;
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
    const int half = std::max(0, int(pointSize_) / 2);
    for (int i = 0; i < count; ++i) {
        const POINT p = ToScreen(vertices[i].x, vertices[i].y);
        const RECT box{p.x - half, p.y - half, p.x - half + std::max(1, int(pointSize_)),
                       p.y - half + std::max(1, int(pointSize_))};
        screen_->FillRect(&box, GdiColorOfVertex(vertices[i].color));
    }
    return S_OK;
}

STDMETHODIMP CGdiDevice::BeginPrimitive(UINT type) noexcept
{
    if (inPrimitive_ || type < PRIM_POINTLIST || type > PRIM_POLYGON)
        return E_FAIL;
    inPrimitive_ = true;
    primitive_ = type;
    immediate_.clear();
    return S_OK;
}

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

STDMETHODIMP CGdiDevice::Color(UINT color) noexcept
{
    // OLE colour in, vertex colour kept, alpha 0xFF.
    color_ = 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
    return S_OK;
}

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
    HGDIOBJ old = SelectObject(memory, bitmap);
    const POINT origin = screen_->GetOrigin();
    BitBlt(memory, 0, 0, width, height, source, rect->left - origin.x, rect->top - origin.y, SRCCOPY);
    GdiFlush();
    for (int row = 0; row < height; ++row)
        std::memcpy(pixels + std::size_t(row) * pitch, static_cast<BYTE*>(bits) + std::size_t(row) * width * 4,
                    std::size_t(width) * 4);
    SelectObject(memory, old);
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
    screen_->FillRect(&clip, color & 0x00FFFFFFu);
    return S_OK;
}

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
