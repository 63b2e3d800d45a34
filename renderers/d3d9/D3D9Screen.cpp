/*
 * Draws lines, points, images, polygon fills and text through one CPU-side batch, and manages the
 * images, the saved render states and the device hooks behind it. BeginFrame opens the scene,
 * saves the states that 2D drawing changes and starts the 2D pass; the Add methods collect
 * vertices and 16-bit indices, and Flush2D hands them to the device. Whatever changes a state the
 * batch depends on must flush first, since collected vertices take the states in force when they
 * are drawn. Begin3D and EndFrame end the pass and restore the saved states. Images live in a
 * handle table and are released with the device.
 */
#include "D3D9Screen.h"

#include "ScreenColor.h"

#include <d3dx9tex.h>

#include <algorithm>

namespace kinovane {

namespace {

// Reserve2D lets at most 511 vertices collect. A fan of k vertices needs 3 * (k - 2) indices, so
// 511 vertices take at most 1527, which fits the 1536 reserved, and no vertex number outgrows 16
// bits.
constexpr std::size_t kBatchVertices = 512;
constexpr std::size_t kBatchIndices = 1536;
// Just in front of the far plane at 1.0, so depth left behind by 2D drawing hardly ever hides 3D
// geometry drawn later.
constexpr float kDepth2D = 0.999999f;
// Positions are already in pixels (XYZRHW), so no transform applies. The order of position, colour
// and one texture coordinate pair must match the fields of tagDeviceVertex.
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

volatile long g_liveObjects = 0;

// The states the 2D pass changes, saved at BeginFrame and restored by
// Begin3D and EndFrame.
enum SavedState {
    // These values index savedStates_, which has 11 slots. The seven from kSavedColorOp on must
    // stay in the order of kSavedStageStates, because the save and restore loops compute the slot
    // as kSavedColorOp + i.
    kSavedZFunc,
    kSavedCull,
    kSavedMinFilter,
    kSavedMagFilter,
    kSavedColorOp,
    kSavedColorArg1,
    kSavedColorArg2,
    kSavedAlphaOp,
    kSavedAlphaArg1,
    kSavedAlphaArg2,
    kSavedTexCoord,
};
constexpr D3DTEXTURESTAGESTATETYPE kSavedStageStates[] = {D3DTSS_COLOROP,      D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                                          D3DTSS_ALPHAOP,      D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
                                                          D3DTSS_TEXCOORDINDEX};

struct FormatRow {
    int format;
    D3DFORMAT d3d;
};
// Image formats by eTextureFormat; the device may make another.
constexpr FormatRow kImageFormats[] = {
    {BGRA_8888, D3DFMT_A8R8G8B8}, {BGR_888, D3DFMT_R8G8B8},     {BGR_555, D3DFMT_X1R5G5B5}, {BGR_8, D3DFMT_P8},
    {BGR_565, D3DFMT_R5G6B5},     {RGBA_8888, D3DFMT_A8B8G8R8}, {RGB_888, D3DFMT_R8G8B8},   {RGB_555, D3DFMT_X1R5G5B5},
    {RGB_565, D3DFMT_R5G6B5},     {RGB_8, D3DFMT_P8},
};

// Names the format the device really made, which may differ from the one asked for. An image
// requested as BGR_888 and made as X8R8G8B8 is reported as BGRA_8888, so the caller writes four
// bytes per pixel. The unused alpha bit or byte is not told apart.
int ReportedFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return BGR_888;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: // what the runtime makes for 3-byte images: same bytes
        return BGRA_8888;
    case D3DFMT_R5G6B5:
        return BGR_565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return BGR_555;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        return RGBA_8888;
    case D3DFMT_P8:
        return BGR_8;
    default:
        return kNoTextureFormat;
    }
}

tagDeviceVertex Vertex2D(float x, float y, std::uint32_t color, float u = 0.0f, float v = 0.0f)
{
    return {x, y, kDepth2D, 1.0f, color, u, v};
}

} // namespace

// Reserving the full batch here keeps the vectors from growing during drawing, since clear() keeps
// their capacity. immediate_ must be exactly batchSize_ long; SetBatchSize keeps the two in step.
CD3D9Screen::CD3D9Screen(Direct3DFactory factory) : CScreenBase(1), CD3D9DeviceBase(factory)
{
    InterlockedIncrement(&g_liveObjects);
    vertices2D_.reserve(kBatchVertices);
    indices2D_.reserve(kBatchIndices);
    immediate_.resize(std::size_t(batchSize_));
}

// The device's bindings go first, then the textures, shaders and buffer, then the device and last
// the Direct3D object, so nothing outlives what made it. The live count drops only after all of
// that.
CD3D9Screen::~CD3D9Screen()
{
    DestroyAllFonts();
    if (device_) {
        for (DWORD stage = 0; stage < kLayerCount; ++stage)
            if (FAILED(device_->SetTexture(stage, nullptr)))
                break;
        device_->SetIndices(nullptr);
        device_->SetStreamSource(0, nullptr, 0, 0);
    }
    selectedTexture_ = nullptr;
    ReleaseAllImages();
    shaders_.Clear();
    batch_ = nullptr;
    device_ = nullptr;
    d3d_ = nullptr;
    InterlockedDecrement(&g_liveObjects);
}

long CD3D9Screen::LiveObjects()
{
    return g_liveObjects;
}

// ---- frame and device -------------------------------------------------------

STDMETHODIMP CD3D9Screen::Prepare() noexcept
{
    return ComBoundary([&] { return PrepareAdapters(); });
}

// The window is remembered even when no device comes of it, since Resize reads it. The result is 1
// or 0, not an HRESULT. Create may be called again after Destroy or after a failed start.
int CD3D9Screen::Create(HWND window)
{
    window_ = window;
    if (CreateDeviceFor(window))
        GetClientRect(window, &clip_);
    return device_ ? 1 : 0;
}

int CD3D9Screen::Destroy()
{
    DestroyDevice();
    return 1;
}

// The clip rectangle returns to the whole client area even without a device. Unlike Create and
// Present, this returns an HRESULT.
int CD3D9Screen::Resize()
{
    if (window_)
        GetClientRect(window_, &clip_);
    if (!device_)
        return E_FAIL;
    return ResetDevice();
}

int CD3D9Screen::BeginFrame()
{
    if (!device_ || !RecoverLostDevice())
        return 0;
    // Covers the whole back buffer, which undoes a viewport that SetClipRect left from the frame
    // before.
    D3DVIEWPORT9 viewport{0, 0, presentation_.BackBufferWidth, presentation_.BackBufferHeight, 0.0f, 1.0f};
    device_->SetViewport(&viewport);
    device_->BeginScene();
    device_->SetSoftwareVertexProcessing(TRUE);
    // Must come before Begin2D, which overwrites the very states saved here.
    SaveFrameStates();
    Begin2D(true);
    return 1;
}

// An immediate primitive still open is drawn first, while the 2D states are in force; End2D then
// flushes the batch and restores. If Begin3D had already closed the pass, End2D does nothing and
// the states stay as 3D drawing left them.
int CD3D9Screen::EndFrame()
{
    if (!device_)
        return 1;
    if (primitive_)
        EndPrimitive();
    End2D(true);
    device_->EndScene();
    return 1;
}

int CD3D9Screen::Present()
{
    if (!device_ || !RecoverLostDevice())
        return 0;
    return SUCCEEDED(device_->Present(nullptr, nullptr, nullptr, nullptr)) ? 1 : 0;
}

// OnDeviceDestroying drops all fonts, so each new device starts with a default one. A font that
// cannot be made does not fail the start.
HRESULT CD3D9Screen::OnDeviceCreated()
{
    const UiHandle font = CreateFont("arial", 9, 0);
    if (font)
        SelectFont(font);
    return S_OK;
}

// Makes the buffer and sets the states a fresh device lacks. The linear filters and the cull mode
// set here are what 3D drawing gets back when a 2D pass restores. coordSystem_ lives in the
// object, so the caller's choice outlasts the device state.
HRESULT CD3D9Screen::OnDeviceReady()
{
    const HRESULT hr = MakeBatchBuffer();
    if (FAILED(hr))
        return hr;
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, coordSystem_ == 1 ? D3DCULL_CW : D3DCULL_CCW);
    // Pre-transformed vertices bypass lighting, so the material and light have no effect on
    // anything drawn with kVertexFormat.
    D3DMATERIAL9 material{};
    material.Diffuse = material.Ambient = material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Power = 40.0f;
    device_->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
    light.Direction = {0.0f, -1.0f, 1.0f};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    return S_OK;
}

// A Direct3D 9 reset fails while a default-pool resource such as batch_ is still held, and a
// binding counts as a reference, so both go. The images are in the managed pool and stay valid,
// and so do their handles. ReadPixels makes readBack_ again when needed.
HRESULT CD3D9Screen::OnDeviceLosing()
{
    for (DWORD stage = 0; stage < kLayerCount; ++stage)
        if (FAILED(device_->SetTexture(stage, nullptr)))
            break;
    device_->SetIndices(nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    batch_ = nullptr;
    readBack_ = nullptr;
    return S_OK;
}

// Every image and shader handle given out so far becomes void here, which is why the selection is
// reset as well.
void CD3D9Screen::OnDeviceDestroying()
{
    batch_ = nullptr;
    readBack_ = nullptr;
    DestroyAllFonts();
    selectedTexture_ = nullptr;
    selected_ = 0;
    selectedWidth_ = selectedHeight_ = 0;
    // Textures belong to the device that made them.
    ReleaseAllImages();
    shaders_.Clear();
}

// Ruling out hardware-only processing also rules out pure devices, which require it and which
// would refuse the state queries SaveFrameStates makes.
bool CD3D9Screen::AcceptBehavior(DWORD behavior, D3DFORMAT)
{
    // Every frame switches to software vertex processing, which a device
    // made for hardware processing alone refuses.
    return (behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) == 0;
}

// selectedTexture_ holds a texture apart from this table, so callers clear it themselves before
// calling this.
void CD3D9Screen::ReleaseAllImages()
{
    images_.Clear();
}

// ---- the 2D pass ------------------------------------------------------------

void CD3D9Screen::SaveFrameStates()
{
    device_->GetRenderState(D3DRS_ZFUNC, &savedStates_[kSavedZFunc]);
    device_->GetRenderState(D3DRS_CULLMODE, &savedStates_[kSavedCull]);
    device_->GetSamplerState(0, D3DSAMP_MINFILTER, &savedStates_[kSavedMinFilter]);
    device_->GetSamplerState(0, D3DSAMP_MAGFILTER, &savedStates_[kSavedMagFilter]);
    for (std::size_t i = 0; i < std::size(kSavedStageStates); ++i)
        device_->GetTextureStageState(0, kSavedStageStates[i], &savedStates_[kSavedColorOp + i]);
}

void CD3D9Screen::RestoreFrameStates()
{
    device_->SetRenderState(D3DRS_ZFUNC, savedStates_[kSavedZFunc]);
    device_->SetRenderState(D3DRS_CULLMODE, savedStates_[kSavedCull]);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, savedStates_[kSavedMinFilter]);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, savedStates_[kSavedMagFilter]);
    for (std::size_t i = 0; i < std::size(kSavedStageStates); ++i)
        device_->SetTextureStageState(0, kSavedStageStates[i], savedStates_[kSavedColorOp + i]);
}

void CD3D9Screen::Setup2DState()
{
    device_->SetFVF(kVertexFormat);
    // 2D drawing appears in call order: whatever comes later covers what came before, regardless
    // of depth.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Point sampling keeps an image drawn at its own size free of blending between neighbouring
    // texels.
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetTexture(0, selectedTexture_.Get());
    // Without a selected image the vertex colour alone counts.
    const DWORD op = selectedTexture_ ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
    device_->SetTextureStageState(0, D3DTSS_COLOROP, op);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // The kind changes without a flush; Begin2D empties the batch straight afterwards, so no
    // collected vertices change their meaning.
    kind_ = BatchKind::Triangles;
}

// passDepth_ is only 0 or 1, so a second call inside an open pass does nothing. Anything collected
// while no pass was open, and not flushed since, is discarded.
void CD3D9Screen::Begin2D(bool withState)
{
    if (passDepth_ != 0)
        return;
    if (withState)
        Setup2DState();
    vertices2D_.clear();
    indices2D_.clear();
    passDepth_ = 1;
}

void CD3D9Screen::End2D(bool restore)
{
    if (passDepth_ == 0)
        return;
    // The flush must precede the restore, or the last vertices would be drawn with the 3D states.
    Flush2D();
    if (restore)
        RestoreFrameStates();
    passDepth_ = 0;
}

// Draws and empties the batch. Two image quads, for example, hold 8 vertices and 12 indices and go
// out as 12 / 3 = 4 triangles. The draw call copies the data, so the vectors can be cleared at
// once. It does not check for an open pass; the current device states apply.
void CD3D9Screen::Flush2D()
{
    if (!device_ || indices2D_.empty()) {
        vertices2D_.clear();
        indices2D_.clear();
        return;
    }
    const UINT indices = UINT(indices2D_.size());
    D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
    UINT primitives = indices;
    if (kind_ == BatchKind::Triangles)
        type = D3DPT_TRIANGLELIST, primitives = indices / 3;
    else if (kind_ == BatchKind::Lines)
        type = D3DPT_LINELIST, primitives = indices / 2;
    device_->SetFVF(kVertexFormat);
    if (primitives > 0)
        device_->DrawIndexedPrimitiveUP(type, 0, UINT(vertices2D_.size()), primitives, indices2D_.data(),
                                        D3DFMT_INDEX16, vertices2D_.data(), sizeof(tagDeviceVertex));
    vertices2D_.clear();
    indices2D_.clear();
}

// The collected vertices must be drawn as the old kind before kind_ changes, since one batch holds
// a single primitive type.
void CD3D9Screen::SetBatchKind(BatchKind kind)
{
    if (kind != kind_) {
        Flush2D();
        kind_ = kind;
    }
}

// Flushes when the total would reach 512: 507 + 4 = 511 fits, 508 + 4 does not. Callers must read
// the base index after this call, because a flush restarts the numbering at 0.
void CD3D9Screen::Reserve2D(std::size_t vertices)
{
    if (vertices2D_.size() + vertices >= kBatchVertices)
        Flush2D();
}

void CD3D9Screen::AddLine(const ScreenLine& line)
{
    SetBatchKind(BatchKind::Lines);
    Reserve2D(2);
    const auto n = std::uint16_t(vertices2D_.size());
    indices2D_.push_back(n);
    indices2D_.push_back(std::uint16_t(n + 1));
    vertices2D_.push_back(Vertex2D(float(line.x1), float(line.y1), line.color));
    vertices2D_.push_back(Vertex2D(float(line.x2), float(line.y2), line.color));
}

void CD3D9Screen::AddPoint(int x, int y, std::uint32_t color)
{
    SetBatchKind(BatchKind::Points);
    Reserve2D(1);
    indices2D_.push_back(std::uint16_t(vertices2D_.size()));
    vertices2D_.push_back(Vertex2D(float(x), float(y), color));
}

void CD3D9Screen::AddImageQuad(float x, float y, float w, float h, float u0, float v0, float u1, float v1)
{
    SetBatchKind(BatchKind::Triangles);
    Reserve2D(4);
    const auto n = std::uint16_t(vertices2D_.size());
    // Two triangles, both clockwise on screen, because the 2D pass culls counter-clockwise ones.
    for (int i : {0, 1, 2, 0, 2, 3})
        indices2D_.push_back(std::uint16_t(n + i));
    vertices2D_.push_back(Vertex2D(x, y, imageColor_, u0, v0));
    vertices2D_.push_back(Vertex2D(x + w, y, imageColor_, u1, v0));
    vertices2D_.push_back(Vertex2D(x + w, y + h, imageColor_, u1, v1));
    vertices2D_.push_back(Vertex2D(x, y + h, imageColor_, u0, v1));
}

// Clips by narrowing the viewport. A rectangle {-10, 20, 100, 400} on a 320 by 240 back buffer
// gives a viewport at (0, 20) of 100 by 220; the intersection is needed because Direct3D refuses a
// viewport beyond the target. clip_ keeps the rectangle as given.
BOOL CD3D9Screen::SetClipRect(const RECT* rect)
{
    if (!rect)
        return 0;
    Flush2D();
    clip_ = *rect;
    if (!device_)
        return 0;
    RECT client{0, 0, LONG(presentation_.BackBufferWidth), LONG(presentation_.BackBufferHeight)};
    RECT visible{};
    if (!IntersectRect(&visible, rect, &client))
        return 0;
    D3DVIEWPORT9 viewport{DWORD(visible.left),
                          DWORD(visible.top),
                          DWORD(visible.right - visible.left),
                          DWORD(visible.bottom - visible.top),
                          0.0f,
                          1.0f};
    return SUCCEEDED(device_->SetViewport(&viewport)) ? 1 : 0;
}

void CD3D9Screen::FillRect(const RECT* rect, UiColor color)
{
    if (!rect || !device_)
        return;
    RECT placed = *rect;
    OffsetRect(&placed, origin_.x, origin_.y);
    RECT client{0, 0, LONG(presentation_.BackBufferWidth), LONG(presentation_.BackBufferHeight)};
    RECT visible{};
    if (!IntersectRect(&visible, &placed, &client))
        return;
    // Clear acts at once while the batch waits, so drawing collected earlier must go out first or
    // it would cover the fill.
    Flush2D();
    const D3DRECT area{visible.left, visible.top, visible.right, visible.bottom};
    device_->Clear(1, &area, ClearFlags() | D3DCLEAR_TARGET, ToVertexColor(color), 1.0f, 0);
}

// Fills the shape as a triangle fan around points[0], then draws the outline. The fan fits convex
// shapes. The winding is measured first, since the 2D pass drops triangles that face the wrong
// way.
BOOL CD3D9Screen::Polygon(const POINT* points, int count)
{
    if (!points || count < 3)
        return 0;
    const std::uint32_t fill = ToVertexColor(brushColor_);
    const bool clockwise = IsClockwiseOnScreen(points, count);
    // A fan of any size goes out in pieces that share the hub and the last
    // point of the previous piece, each within the batch.
    int next = 1;
    while (next + 1 < count) {
        SetBatchKind(BatchKind::Triangles);
        // A fan of 1000 points takes two pieces: the hub with points 1 to 510 (509 triangles),
        // then the hub with points 510 to 999 (489 triangles), together the 998 it needs.
        Reserve2D(std::min<std::size_t>(std::size_t(count - next + 1), kBatchVertices - 1));
        const std::size_t room = kBatchVertices - 1 - vertices2D_.size();
        const int take = int(std::min<std::size_t>(std::size_t(count - next), room - 1));
        const auto base = std::uint16_t(vertices2D_.size());
        vertices2D_.push_back(Vertex2D(float(points[0].x + origin_.x), float(points[0].y + origin_.y), fill));
        for (int i = 0; i < take; ++i)
            vertices2D_.push_back(
                Vertex2D(float(points[next + i].x + origin_.x), float(points[next + i].y + origin_.y), fill));
        AppendFanIndices(take + 1, clockwise, indices2D_, base);
        // Steps one short of what was taken, so the last point of this piece begins the next and
        // no triangle is missing between them.
        next += take - 1;
        if (next + 1 >= count || take < 2)
            break;
    }
    // Drawn after the fill so it lies on top; the modulo joins the last point to the first.
    for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        DrawLine(a.x, a.y, b.x, b.y);
    }
    return 1;
}

// ---- images -----------------------------------------------------------------

IDirect3DTexture9* CD3D9Screen::FindTexture(DeviceHandle image)
{
    ComPtr<IDirect3DTexture9>* found = images_.Find(image);
    return found ? found->Get() : nullptr;
}

UiHandle CD3D9Screen::CreateImage(int width, int height, int format, int* madeWidth, int* madeHeight, int* madeFormat)
{
    if (!device_ || width <= 0 || height <= 0)
        return 0;
    const FormatRow* row = std::find_if(std::begin(kImageFormats), std::end(kImageFormats),
                                        [&](const FormatRow& r) { return r.format == format; });
    if (row == std::end(kImageFormats))
        return 0;
    ComPtr<IDirect3DTexture9> texture;
    // The D3DX call may adjust size and format to what the device supports, so the real values are
    // read back from the level below. The managed pool lets the image survive a device reset.
    if (FAILED(D3DXCreateTexture(device_.Get(), UINT(width), UINT(height), 1, 0, row->d3d, D3DPOOL_MANAGED,
                                 texture.put())))
        return 0;
    D3DSURFACE_DESC level{};
    texture->GetLevelDesc(0, &level);
    if (madeWidth)
        *madeWidth = int(level.Width);
    if (madeHeight)
        *madeHeight = int(level.Height);
    if (madeFormat)
        *madeFormat = ReportedFormat(level.Format);
    return images_.Add(std::move(texture));
}

BOOL CD3D9Screen::LockImage(UiHandle image, const RECT* rect, int* pitch, int* format, void** pixels)
{
    IDirect3DTexture9* texture = FindTexture(DeviceHandle(image));
    // Handles in the table are 32 bits wide. Without the range test, 0x100000001 would be cut to 1
    // and reach another image.
    if (!texture || !pitch || !format || !pixels || image > 0xFFFFFFFFu)
        return 0;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, rect, 0)))
        return 0;
    D3DSURFACE_DESC level{};
    texture->GetLevelDesc(0, &level);
    *pitch = locked.Pitch;
    *format = ReportedFormat(level.Format);
    *pixels = locked.pBits;
    return 1;
}

int CD3D9Screen::UnlockImage(UiHandle image)
{
    IDirect3DTexture9* texture = image <= 0xFFFFFFFFu ? FindTexture(DeviceHandle(image)) : nullptr;
    if (!texture)
        return 0;
    texture->UnlockRect(0);
    return 1;
}

int CD3D9Screen::DestroyImage(UiHandle image)
{
    if (image > 0xFFFFFFFFu || !images_.Find(DeviceHandle(image)))
        return 0;
    // Deselecting first makes SelectImage flush, so quads already collected are still drawn with
    // this texture.
    if (image == selected_)
        SelectImage(0);
    images_.Remove(DeviceHandle(image));
    return 1;
}

// Returns the previous handle so a caller can put it back. An unknown handle selects nothing, and
// drawing then uses the vertex colour alone.
UiHandle CD3D9Screen::SelectImage(UiHandle image)
{
    if (image == selected_)
        return image;
    Flush2D();
    IDirect3DTexture9* texture = image <= 0xFFFFFFFFu ? FindTexture(DeviceHandle(image)) : nullptr;
    const UiHandle previous = selected_;
    selected_ = texture ? image : 0;
    selectedTexture_ = ComPtr<IDirect3DTexture9>(texture);
    selectedWidth_ = selectedHeight_ = 0;
    if (texture) {
        D3DSURFACE_DESC level{};
        texture->GetLevelDesc(0, &level);
        selectedWidth_ = int(level.Width);
        selectedHeight_ = int(level.Height);
    }
    // Outside a 2D pass stage 0 belongs to 3D drawing and is left alone; Setup2DState binds the
    // selection when the next pass opens.
    if (device_ && passDepth_) {
        device_->SetTexture(0, texture);
        const DWORD op = texture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
        device_->SetTextureStageState(0, D3DTSS_COLOROP, op);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    }
    return previous;
}

// ---- text -------------------------------------------------------------------

void CD3D9Screen::BeginTextBlend()
{
    Flush2D();
    if (!device_)
        return;
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void CD3D9Screen::EndTextBlend()
{
    // The glyphs still in the batch need blending on, so they are drawn before it is switched off.
    Flush2D();
    if (!device_)
        return;
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

std::uint32_t CD3D9Screen::TextVertexColor(UiColor color) const
{
    // The text's alpha is the top byte of its colour.
    return ToVertexColor(color);
}

} // namespace kinovane
