// The screen object of the Direct3D 9 renderer: the toolkit's drawing surface
// and the render device over one Direct3D 9 device. 2D drawing collects in one
// batch of pre-transformed vertices, drawn when it fills, when its kind or a
// state it depends on changes, and at the end of each 2D pass.
#pragma once

#include "D3D9DeviceBase.h"
#include "HandleTable.h"
#include "ScreenBase.h"
#include "ScreenDevice.h"
#include "ScreenPreparation.h"
#include "com/ComObject.h"

#include <array>
#include <vector>

namespace kinovane {

class CD3D9Screen : public CComObject<IScreenDevice, IScreenPreparation>, public CScreenBase, public CD3D9DeviceBase {
public:
    explicit CD3D9Screen(Direct3DFactory factory = nullptr);
    CD3D9Screen(const CD3D9Screen&) = delete;
    CD3D9Screen& operator=(const CD3D9Screen&) = delete;

    // The number of screen objects alive in this library.
    static long LiveObjects();

    // IScreenObject: frame and device
    int BeginFrame() override;
    int EndFrame() override;
    int Create(HWND window) override;
    int Destroy() override;
    int Resize() override;
    int Present() override;
    BOOL InvalidateRect(const RECT*) override { return 0; }
    BOOL SetClipRect(const RECT* rect) override;
    // IScreenObject: drawing that goes through the batch or the device
    void FillRect(const RECT* rect, UiColor color) override;
    BOOL Polygon(const POINT* points, int count) override;
    UiHandle CreateImage(int width, int height, int format, int* madeWidth, int* madeHeight, int* madeFormat) override;
    BOOL LockImage(UiHandle image, const RECT* rect, int* pitch, int* format, void** pixels) override;
    int UnlockImage(UiHandle image) override;
    int DestroyImage(UiHandle image) override;
    UiHandle SelectImage(UiHandle image) override;
    UiHandle GetCurrentImage() override { return selected_; }

    // IScreenDevice
    STDMETHODIMP Begin3D() noexcept override;
    STDMETHODIMP End3D() noexcept override;
    STDMETHODIMP GetRenderState(UINT state, UINT* value) noexcept override;
    STDMETHODIMP SetRenderState(UINT state, UINT value) noexcept override;
    STDMETHODIMP EnableLayer(UINT stage, UINT mode) noexcept override;
    STDMETHODIMP DisableLayer(UINT stage) noexcept override;
    STDMETHODIMP SetZOffset(UINT fillMode, float depth, float slope) noexcept override;
    STDMETHODIMP DisableZOffset(UINT fillMode) noexcept override;
    STDMETHODIMP GetPointSize(float* size) noexcept override;
    STDMETHODIMP SetPointSize(float size) noexcept override;
    STDMETHODIMP CheckLayer(UINT stage, DeviceHandle* image) noexcept override;
    STDMETHODIMP SetTexture(UINT stage, DeviceHandle image) noexcept override;
    STDMETHODIMP CheckLayerOp(UINT stage, UINT state, UINT* value) noexcept override;
    STDMETHODIMP ActivateLayer(UINT stage, UINT state, UINT value) noexcept override;
    STDMETHODIMP GetBatchSize(int* count) noexcept override;
    STDMETHODIMP SetBatchSize(int count) noexcept override;
    STDMETHODIMP DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP DrawLines(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP DrawPoints(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP BeginPrimitive(UINT type) noexcept override;
    STDMETHODIMP EndPrimitive() noexcept override;
    STDMETHODIMP Vertex2(float x, float y) noexcept override;
    STDMETHODIMP Vertex3(float, float, float) noexcept override { return S_OK; }
    STDMETHODIMP TexCoord(float u, float v) noexcept override;
    STDMETHODIMP Color(UINT color) noexcept override;
    STDMETHODIMP ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format,
                            UINT* bytesPerPixel) noexcept override;
    STDMETHODIMP Clear(UINT color) noexcept override;
    STDMETHODIMP Reserved30(UINT) noexcept override { return E_FAIL; }
    STDMETHODIMP CreateShader(UINT kind, const char* source, UINT length, UINT reserved,
                              DeviceHandle* shader) noexcept override;
    STDMETHODIMP DeleteShader(UINT kind, DeviceHandle shader) noexcept override;
    STDMETHODIMP GetShader(UINT kind, DeviceHandle* shader) noexcept override;
    STDMETHODIMP SetShader(UINT kind, DeviceHandle shader) noexcept override;

    // IScreenPreparation: the Direct3D object and its adapter table, which
    // take the longest part of a start and need no window.
    STDMETHODIMP Prepare() noexcept override;

protected:
    ~CD3D9Screen() override;

    // CD3D9DeviceBase hooks
    HRESULT OnDeviceReady() override;
    void OnDeviceDestroying() override;
    HRESULT OnDeviceCreated() override;
    HRESULT OnDeviceLosing() override;
    bool AcceptBehavior(DWORD behavior, D3DFORMAT format) override;

    // CScreenBase hooks
    void AddLine(const ScreenLine& line) override;
    void AddPoint(int x, int y, std::uint32_t color) override;
    void AddImageQuad(float x, float y, float w, float h, float u0, float v0, float u1, float v1) override;
    void BeginTextBlend() override;
    void EndTextBlend() override;
    std::uint32_t TextVertexColor(UiColor color) const override;

private:
    enum class BatchKind { Triangles, Lines, Points };
    struct Shader {
        UINT kind = 0;
        ComPtr<IDirect3DVertexShader9> vertex;
        ComPtr<IDirect3DPixelShader9> pixel;
    };

    // The 2D pass
    void Setup2DState();
    void Begin2D(bool withState);
    void End2D(bool restore);
    void Flush2D();
    void SetBatchKind(BatchKind kind);
    void SaveFrameStates();
    void RestoreFrameStates();
    // Makes room for `vertices` more (flushing when the batch would overflow).
    void Reserve2D(std::size_t vertices);

    // Immediate primitives
    void FlushPrimitive(bool ending);
    HRESULT DrawBatch(D3DPRIMITIVETYPE type, UINT primitives, const tagDeviceVertex* vertices, int count);
    HRESULT MakeBatchBuffer();
    IDirect3DTexture9* FindTexture(DeviceHandle image);
    void ReleaseAllImages();

    // 2D state
    std::vector<tagDeviceVertex> vertices2D_;
    std::vector<std::uint16_t> indices2D_;
    BatchKind kind_ = BatchKind::Triangles;
    int passDepth_ = 0;
    DWORD savedStates_[11]{};
    CHandleTable<ComPtr<IDirect3DTexture9>> images_;
    UiHandle selected_ = 0;
    ComPtr<IDirect3DTexture9> selectedTexture_;

    // Device state
    int batchSize_ = kDefaultBatchSize;
    ComPtr<IDirect3DVertexBuffer9> batch_;
    // The system-memory copy of the back buffer that ReadPixels fills; kept
    // while the back buffer's size and format stay, since the view reads
    // every frame back where the platform does not show child windows.
    ComPtr<IDirect3DSurface9> readBack_;
    std::vector<tagDeviceVertex> immediate_;
    std::size_t written_ = 0;
    UINT primitive_ = 0; // the open immediate primitive type, 0 for none
    float u_ = 0.0f, v_ = 0.0f;
    std::uint32_t color_ = 0xFF000000u;
    bool colorBlend_ = false;
    std::uint32_t blendFactor_ = 0xFFFFFFFFu;
    std::array<float, 4> blendChannels_{1.0f, 1.0f, 1.0f, 1.0f};
    UINT coordSystem_ = 0;
    CHandleTable<Shader> shaders_;
};

} // namespace kinovane
