// The render interface of the "default" renderer: the view's frame (the
// panes' backgrounds, grid lines, captions and borders, the tools' lines and
// shapes) drawn through GDI on the view's GDI screen when no renderer library
// is in use. Between Begin3D and End3D triangles go through a depth buffer of
// the device's own, are culled by their screen winding and drawn in their
// fill mode, so that a mesh hides what lies behind it as the renderer
// libraries draw it. Blending, textures and shaders are not drawn: their
// states are kept and answered, the drawing ignores them.
#pragma once

#include "GdiScreen.h"
#include "ScreenDevice.h"
#include "com/ComObject.h"

#include <map>
#include <vector>

namespace kinovane {

class CGdiDevice final : public CComObject<IScreenDevice> {
public:
    explicit CGdiDevice(CGdiScreen* screen) noexcept : screen_(screen) {}

    STDMETHODIMP Begin3D() noexcept override;
    STDMETHODIMP End3D() noexcept override;
    STDMETHODIMP GetRenderState(UINT state, UINT* value) noexcept override;
    STDMETHODIMP SetRenderState(UINT state, UINT value) noexcept override;
    STDMETHODIMP EnableLayer(UINT, UINT) noexcept override { return S_OK; }
    STDMETHODIMP DisableLayer(UINT) noexcept override { return S_OK; }
    STDMETHODIMP SetZOffset(UINT fillMode, float depth, float slope) noexcept override;
    STDMETHODIMP DisableZOffset(UINT fillMode) noexcept override;
    STDMETHODIMP GetPointSize(float* size) noexcept override;
    STDMETHODIMP SetPointSize(float size) noexcept override;
    STDMETHODIMP CheckLayer(UINT stage, DeviceHandle*) noexcept override { return stage < 8 ? S_OK : E_FAIL; }
    STDMETHODIMP SetTexture(UINT, DeviceHandle) noexcept override { return S_OK; }
    STDMETHODIMP CheckLayerOp(UINT stage, UINT, UINT*) noexcept override { return stage < 8 ? S_OK : E_FAIL; }
    STDMETHODIMP ActivateLayer(UINT stage, UINT, UINT) noexcept override { return stage < 8 ? S_OK : E_FAIL; }
    STDMETHODIMP GetBatchSize(int* count) noexcept override;
    STDMETHODIMP SetBatchSize(int count) noexcept override;
    STDMETHODIMP DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP DrawLines(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP DrawPoints(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP BeginPrimitive(UINT type) noexcept override;
    STDMETHODIMP EndPrimitive() noexcept override;
    STDMETHODIMP Vertex2(float x, float y) noexcept override;
    STDMETHODIMP Vertex3(float, float, float) noexcept override { return S_OK; }
    STDMETHODIMP TexCoord(float, float) noexcept override { return S_OK; }
    STDMETHODIMP Color(UINT color) noexcept override;
    STDMETHODIMP ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format,
                            UINT* bytesPerPixel) noexcept override;
    STDMETHODIMP Clear(UINT color) noexcept override;
    STDMETHODIMP Reserved30(UINT) noexcept override { return E_FAIL; }
    STDMETHODIMP CreateShader(UINT, const char*, UINT, UINT, DeviceHandle* shader) noexcept override;
    STDMETHODIMP DeleteShader(UINT, DeviceHandle) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetShader(UINT, DeviceHandle* shader) noexcept override;
    STDMETHODIMP SetShader(UINT, DeviceHandle) noexcept override { return E_NOTIMPL; }

private:
    // Window pixels of the vertices to the screen's current origin.
    POINT ToScreen(float x, float y) const noexcept;
    void DrawSegments(const tagDeviceVertex* vertices, int count, int stride) noexcept;
    void FillPolygon(const tagDeviceVertex* vertices, int count) noexcept;
    // The 3D pass's triangles through the depth buffer into the screen's pixels.
    HRESULT DrawDepthTriangles(const tagDeviceVertex* vertices, int count) noexcept;
    bool StateOn(UINT state, bool unset) const noexcept;

    CGdiScreen* screen_;
    std::map<UINT, UINT> states_;
    float pointSize_ = 1;
    int batchSize_ = kDefaultBatchSize;
    bool inPrimitive_ = false;
    UINT primitive_ = 0;
    UINT color_ = 0xFFFFFFFF; // vertex colour of the immediate primitives
    std::vector<tagDeviceVertex> immediate_;
    bool in3D_ = false;
    float depthBias_ = 0, slopeBias_ = 0; // the depth offset of the following triangles
    // Depth per pixel of the window's client area (vertex coordinates), 1 far.
    std::vector<float> depth_;
    int depthWidth_ = 0, depthHeight_ = 0;
};

// The GDI colour of a vertex colour 0xAARRGGBB (alpha dropped).
constexpr COLORREF GdiColorOfVertex(UINT color) noexcept
{
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

} // namespace kinovane
