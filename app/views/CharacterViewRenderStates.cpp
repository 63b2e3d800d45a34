// What tools, scripts and plug-ins draw with: the render states, textures,
// materials and texture layers of ICharacterView, the view's own
// IScreenDevice (the renderer's without its shaders), 2D drawing through
// IVornRender2D, and the capture of the view into images.
#include "CharacterView.h"

#include "TextureBlitter.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

// True for the states that GetRenderState and SetRenderState hand to GetState2D and SetState2D.
// The range test relies on the enum order: RS_BACKCOLOR and RS_LINECOLOR have to lie between
// RS_TEXTCOLOR and RS_VERTCOLOR, and the same range is tested again in both 2D methods, so a new
// colour state must be fitted into all three places.
bool IsViewState(ULONG state) noexcept
{
    return state == RS_LIGHTENABLE || (state >= RS_TEXTCOLOR && state <= RS_VERTCOLOR);
}

// Splits the packed colour from its lowest byte upwards, so red comes first as in a COLORREF.
// 0x00FF8040 gives 0x40/255 = 0.25, 0x80/255 = 0.50, 0xFF/255 = 1.0 and, from the top byte, 0.0 in
// out[3].
void ColorToFloats(OLE_COLOR color, float out[4]) noexcept
{
    out[0] = float(color & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float((color >> 16) & 0xFF) / 255.0f;
    out[3] = float((color >> 24) & 0xFF) / 255.0f;
}

} // namespace

// ---- ICharacterView render states ------------------------------------------------------------

STDMETHODIMP CCharacterView::GetRenderState(ULONG state, ULONG* pvalue) noexcept
{
    // This test comes before the null check because GetState2D makes its own check of pvalue.
    if (IsViewState(state))
        return GetState2D(state, pvalue);
    if (!pvalue)
        return E_POINTER;
    IScreenDevice* device = DrawingDevice();
    if (!device)
        return E_FAIL;
    // Starts at 0 so that the caller gets a defined value even when the device fails without
    // writing one; the device's own result is still what is returned.
    UINT value = 0;
    const HRESULT hr = device->GetRenderState(UINT(state), &value);
    *pvalue = value;
    return hr;
}

STDMETHODIMP CCharacterView::SetRenderState(ULONG state, ULONG value) noexcept
{
    // The text, back, line and brush colours belong to the screen object, not the device, and
    // SetState2D knows which is which.
    if (IsViewState(state))
        return SetState2D(state, value);
    IScreenDevice* device = DrawingDevice();
    return device ? device->SetRenderState(UINT(state), UINT(value)) : E_FAIL;
}

STDMETHODIMP CCharacterView::EnableLayer(ULONG stage, ULONG mode) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->EnableLayer(UINT(stage), UINT(mode)) : E_FAIL;
}

STDMETHODIMP CCharacterView::DisableLayer(ULONG stage) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->DisableLayer(UINT(stage)) : E_FAIL;
}

STDMETHODIMP CCharacterView::SetZOffset(ULONG fillMode, float depth, float slope) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->SetZOffset(UINT(fillMode), depth, slope) : E_FAIL;
}

STDMETHODIMP CCharacterView::DisableZOffset(ULONG fillMode) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->DisableZOffset(UINT(fillMode)) : E_FAIL;
}

STDMETHODIMP CCharacterView::GetPointSize(float* psize) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->GetPointSize(psize) : E_FAIL;
}

STDMETHODIMP CCharacterView::SetPointSize(float size) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->SetPointSize(size) : E_FAIL;
}

// The stage is not looked at: the view keeps a single texture_, the one last given to the ITexture
// form of SetTexture, whatever stage it was set on.
STDMETHODIMP CCharacterView::GetTexture(ULONG, ITexture** pptex) noexcept
{
    if (!pptex)
        return E_POINTER;
    *pptex = texture_.CopyOut();
    return S_OK;
}

STDMETHODIMP CCharacterView::SetTexture(ULONG stage, ITexture* ptex) noexcept
{
    // Kept before the device is asked, so GetTexture returns this texture even if there is no
    // device to take it. The device itself works on image handles, hence the lookup through
    // CachedImage.
    texture_ = ComPtr<ITexture>(ptex);
    IScreenDevice* device = DrawingDevice();
    return device ? device->SetTexture(UINT(stage), DeviceHandle(CachedImage(ptex))) : E_FAIL;
}

STDMETHODIMP CCharacterView::GetMaterial(IMaterial** ppmat) noexcept
{
    if (!ppmat)
        return E_POINTER;
    *ppmat = material_.CopyOut();
    return S_OK;
}

// Keeps the material for GetMaterial and copies its values into currentMaterial_. A null material
// brings back defaultMaterial_ as a whole.
STDMETHODIMP CCharacterView::SetMaterial(IMaterial* pmat) noexcept
{
    material_ = ComPtr<IMaterial>(pmat);
    if (!pmat) {
        currentMaterial_ = defaultMaterial_;
    } else {
        // Each property is read on its own. A getter that fails leaves that part of
        // currentMaterial_ as the previous material set it, and the remaining parts are still
        // taken over.
        OLE_COLOR color = 0;
        if (SUCCEEDED(pmat->get_diffuse(&color)))
            ColorToFloats(color, currentMaterial_.diffuse);
        if (SUCCEEDED(pmat->get_Ambient(&color)))
            ColorToFloats(color, currentMaterial_.ambient);
        if (SUCCEEDED(pmat->get_specular(&color)))
            ColorToFloats(color, currentMaterial_.specular);
        if (SUCCEEDED(pmat->get_Emissive(&color)))
            ColorToFloats(color, currentMaterial_.emissive);
        float power = 0;
        if (SUCCEEDED(pmat->get_Shininess(&power)))
            currentMaterial_.power = power;
    }
    // Through the view's own device, which refuses shaders: no change.
    const CShaderCache::Entry* shader = pmat ? shaders_.Find(pmat) : nullptr;
    SetShader(SHADER_PIXEL, shader ? shader->shader : 0);
    return S_OK;
}

STDMETHODIMP CCharacterView::GetTextureLayer(ULONG stage, ITextureLayer** pplayer) noexcept
{
    // Has to come before layers_ is indexed, as the stage is the caller's number and the array has
    // kLayerCount entries.
    if (stage >= kLayerCount)
        return E_INVALIDARG;
    if (!pplayer)
        return E_POINTER;
    *pplayer = layers_[stage].CopyOut();
    return S_OK;
}

// Binds a layer to a stage in two steps: its texture goes through SetTexture, then its type picks
// the mode for EnableLayer. The layer's texture thereby also becomes the one GetTexture returns.
STDMETHODIMP CCharacterView::SetTextureLayer(ULONG stage, ITextureLayer* player) noexcept
{
    if (stage >= kLayerCount)
        return E_INVALIDARG;
    layers_[stage] = ComPtr<ITextureLayer>(player);
    // A null layer clears the stage. Stage 0 is not switched off but goes back to plain colour
    // mapping, while the higher stages are disabled. The results of these calls are dropped, so
    // clearing reports S_OK even without a device.
    if (!player) {
        SetTexture(stage, static_cast<ITexture*>(nullptr));
        if (stage == 0)
            EnableLayer(ULONG(0), ULONG(MODE_COLORMAP));
        else
            DisableLayer(stage);
        return S_OK;
    }
    ComPtr<ITexture> texture;
    LONG width = 0, height = 0;
    if (FAILED(player->get_Texture(texture.put())) || !texture)
        return E_FAIL;
    // The size is only a test for an empty texture. Both values start at 0, so getters that fail
    // without writing lead to the same refusal as a 0 by 0 image; a single zero side is let
    // through.
    BestEffort(texture->get_Width(&width));
    BestEffort(texture->get_Height(&height));
    if (width == 0 && height == 0)
        return E_FAIL;
    // The start value of -1 lies outside the accepted range, so a type that cannot be read is
    // refused below instead of being taken for type 0.
    LONG type = -1;
    BestEffort(player->get_type(&type));
    // Indexed by the layer's type: type 2, for example, selects MODE_ALPHAMAP. The order is
    // therefore part of the contract with ITextureLayer, and the upper bound of 5 in the check
    // below must follow the length of this table.
    static constexpr ULONG kModes[] = {MODE_COLORMAP, MODE_DETAILMAP, MODE_ALPHAMAP,
                                       MODE_BUMPMAP,  MODE_ENVMAP,    MODE_LIGHTMAP};
    if (type < 0 || type > 5)
        return E_FAIL;
    SetTexture(stage, texture.Get());
    return EnableLayer(stage, kModes[type]);
}

// ---- the view's IScreenDevice -------------------------------------------------------------------

#define KV_FORWARD(call)                                                                                               \
    IScreenDevice* device = DrawingDevice();                                                                           \
    return device ? device->call : E_FAIL;

// KV_FORWARD declares a local and returns, so it has to be the whole body of a method. Without a
// drawing device the forwarded methods give E_FAIL and leave their out parameters untouched.
STDMETHODIMP CCharacterView::Begin3D() noexcept
{
    KV_FORWARD(Begin3D());
}
STDMETHODIMP CCharacterView::End3D() noexcept
{
    KV_FORWARD(End3D());
}
// UINT and ULONG are distinct types, which is what keeps the IScreenDevice and ICharacterView
// forms apart as overloads. The value is read into a ULONG because the pointer types do not
// convert into each other.
STDMETHODIMP CCharacterView::GetRenderState(UINT state, UINT* value) noexcept
{
    if (!value)
        return E_POINTER;
    ULONG read = 0;
    const HRESULT hr = GetRenderState(ULONG(state), &read);
    *value = UINT(read);
    return hr;
}
STDMETHODIMP CCharacterView::SetRenderState(UINT state, UINT value) noexcept
{
    // The casts choose the ULONG overload, which sorts out the 2D states. Without them this method
    // would call itself without end; the same holds for the layer and Z offset methods below.
    return SetRenderState(ULONG(state), ULONG(value));
}
STDMETHODIMP CCharacterView::EnableLayer(UINT stage, UINT mode) noexcept
{
    return EnableLayer(ULONG(stage), ULONG(mode));
}
STDMETHODIMP CCharacterView::DisableLayer(UINT stage) noexcept
{
    return DisableLayer(ULONG(stage));
}
STDMETHODIMP CCharacterView::SetZOffset(UINT fillMode, float depth, float slope) noexcept
{
    return SetZOffset(ULONG(fillMode), depth, slope);
}
STDMETHODIMP CCharacterView::DisableZOffset(UINT fillMode) noexcept
{
    return DisableZOffset(ULONG(fillMode));
}
STDMETHODIMP CCharacterView::CheckLayer(UINT stage, DeviceHandle* image) noexcept
{
    KV_FORWARD(CheckLayer(stage, image));
}
// Takes a ready device handle and goes straight to the device. texture_ is not changed, so
// GetTexture goes on returning the last ITexture that was set.
STDMETHODIMP CCharacterView::SetTexture(UINT stage, DeviceHandle image) noexcept
{
    KV_FORWARD(SetTexture(stage, image));
}
STDMETHODIMP CCharacterView::CheckLayerOp(UINT stage, UINT state, UINT* value) noexcept
{
    KV_FORWARD(CheckLayerOp(stage, state, value));
}
STDMETHODIMP CCharacterView::ActivateLayer(UINT stage, UINT state, UINT value) noexcept
{
    KV_FORWARD(ActivateLayer(stage, state, value));
}
STDMETHODIMP CCharacterView::GetBatchSize(int* count) noexcept
{
    KV_FORWARD(GetBatchSize(count));
}
STDMETHODIMP CCharacterView::SetBatchSize(int count) noexcept
{
    KV_FORWARD(SetBatchSize(count));
}
STDMETHODIMP CCharacterView::DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept
{
    KV_FORWARD(DrawTriangles(vertices, count));
}
// Draws device vertices directly. The overload taking tagVertex2d, further down, goes through
// Primitive2D instead.
STDMETHODIMP CCharacterView::DrawLines(const tagDeviceVertex* vertices, int count) noexcept
{
    KV_FORWARD(DrawLines(vertices, count));
}
STDMETHODIMP CCharacterView::DrawPoints(const tagDeviceVertex* vertices, int count) noexcept
{
    KV_FORWARD(DrawPoints(vertices, count));
}
STDMETHODIMP CCharacterView::BeginPrimitive(UINT type) noexcept
{
    KV_FORWARD(BeginPrimitive(type));
}
STDMETHODIMP CCharacterView::EndPrimitive() noexcept
{
    KV_FORWARD(EndPrimitive());
}
// Shares AddVertex2d with the 2D interface, so vertices from either interface join the same open
// primitive on the device.
STDMETHODIMP CCharacterView::Vertex2(float x, float y) noexcept
{
    return AddVertex2d(x, y);
}
STDMETHODIMP CCharacterView::Vertex3(float x, float y, float z) noexcept
{
    KV_FORWARD(Vertex3(x, y, z));
}
STDMETHODIMP CCharacterView::TexCoord(float u, float v) noexcept
{
    return SetUV(u, v);
}
STDMETHODIMP CCharacterView::Color(UINT color) noexcept
{
    return SetColor(ULONG(color));
}
STDMETHODIMP CCharacterView::ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format,
                                        UINT* bytesPerPixel) noexcept
{
    KV_FORWARD(ReadPixels(rect, pitch, pixels, format, bytesPerPixel));
}
STDMETHODIMP CCharacterView::Clear(UINT color) noexcept
{
    IScreenDevice* device = DrawingDevice();
    // Having no device counts as success here, unlike in the forwarded calls: there is nothing to
    // clear.
    return device ? device->Clear(color) : S_OK;
}
STDMETHODIMP CCharacterView::Reserved30(UINT argument) noexcept
{
    KV_FORWARD(Reserved30(argument));
}

#undef KV_FORWARD

// The view's device offers no shaders to its callers. The handle is set to 0 before failing, so a
// caller that ignores the result does not go on with an uninitialised one.
STDMETHODIMP CCharacterView::CreateShader(UINT, const char*, UINT, UINT, DeviceHandle* shader) noexcept
{
    if (shader)
        *shader = 0;
    return E_FAIL;
}

STDMETHODIMP CCharacterView::GetShader(UINT, DeviceHandle* shader) noexcept
{
    // Same rule as in CreateShader: a refused request still leaves a defined handle.
    if (shader)
        *shader = 0;
    return E_FAIL;
}

// ---- IVornRender2D ------------------------------------------------------------------------------------

STDMETHODIMP_(LONG) CCharacterView::CreateFont(const char* faceName, LONG size, LONG style) noexcept
{
    // The font and image methods return handles as LONG, with 0 standing for no screen, so callers
    // have to test for 0 rather than for an HRESULT.
    IScreenObject* screen = CurrentScreen();
    return screen ? LONG(screen->CreateFont(faceName, int(size), int(style))) : 0;
}

STDMETHODIMP_(LONG) CCharacterView::SelectFont(LONG font) noexcept
{
    IScreenObject* screen = CurrentScreen();
    // The handle goes back through ULONG first, so one with its top bit set is not sign-extended
    // if UiHandle is wider than 32 bits.
    return screen ? LONG(screen->SelectFont(UiHandle(ULONG(font)))) : 0;
}

STDMETHODIMP_(LONG) CCharacterView::GetCurrentFont() noexcept
{
    IScreenObject* screen = CurrentScreen();
    return screen ? LONG(screen->GetCurrentFont()) : 0;
}

STDMETHODIMP CCharacterView::DestroyFont(LONG font) noexcept
{
    // Without a screen there is nothing to destroy, and the call still succeeds. DestroyImage
    // follows the same rule, so clean-up code need not check whether the screen still exists.
    if (IScreenObject* screen = CurrentScreen())
        screen->DestroyFont(UiHandle(ULONG(font)));
    return S_OK;
}

STDMETHODIMP_(LONG)
CCharacterView::CreateImage(LONG desiredWidth, LONG desiredHeight, LONG desiredFormat, LONG* width, LONG* height,
                            LONG* format) noexcept
{
    IScreenObject* screen = CurrentScreen();
    if (!screen)
        return 0;
    // The screen reports the size and format it really made, which may differ from those desired.
    // Callers should lay out their pixels by the returned values. Each out pointer may be null,
    // and none is written when there is no screen.
    int madeWidth = 0, madeHeight = 0, madeFormat = 0;
    const UiHandle image = screen->CreateImage(int(desiredWidth), int(desiredHeight), int(desiredFormat), &madeWidth,
                                               &madeHeight, &madeFormat);
    if (width)
        *width = madeWidth;
    if (height)
        *height = madeHeight;
    if (format)
        *format = madeFormat;
    return LONG(image);
}

STDMETHODIMP_(LONG) CCharacterView::SelectImage(LONG image) noexcept
{
    IScreenObject* screen = CurrentScreen();
    return screen ? LONG(screen->SelectImage(UiHandle(ULONG(image)))) : 0;
}

STDMETHODIMP_(LONG) CCharacterView::GetCurrentImage() noexcept
{
    IScreenObject* screen = CurrentScreen();
    return screen ? LONG(screen->GetCurrentImage()) : 0;
}

STDMETHODIMP CCharacterView::DestroyImage(LONG image) noexcept
{
    if (IScreenObject* screen = CurrentScreen())
        screen->DestroyImage(UiHandle(ULONG(image)));
    return S_OK;
}

// Gives direct access to an image's pixels, to be paired with UnlockImage on the same handle. The
// out parameters are optional and are written only after the lock has succeeded, so on E_FAIL they
// keep what the caller had in them.
STDMETHODIMP CCharacterView::LockImage(LONG image, tagRECT* rc, LONG* pitch, LONG* format, BYTE** bits) noexcept
{
    IScreenObject* screen = CurrentScreen();
    int lockedPitch = 0, lockedFormat = 0;
    void* pixels = nullptr;
    if (!screen || !screen->LockImage(UiHandle(ULONG(image)), rc, &lockedPitch, &lockedFormat, &pixels))
        return E_FAIL;
    // Rows have to be stepped by this pitch, not by the width times the pixel size, as a locked
    // image may pad its rows.
    if (pitch)
        *pitch = lockedPitch;
    if (format)
        *format = lockedFormat;
    if (bits)
        *bits = static_cast<BYTE*>(pixels);
    return S_OK;
}

STDMETHODIMP CCharacterView::UnlockImage(LONG image) noexcept
{
    IScreenObject* screen = CurrentScreen();
    // A missing screen and a refused unlock both come out as E_FAIL, so the caller cannot tell
    // them apart.
    return screen && screen->UnlockImage(UiHandle(ULONG(image))) ? S_OK : E_FAIL;
}

STDMETHODIMP CCharacterView::GetState2D(ULONG state, ULONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    IScreenObject* screen = CurrentScreen();
    // The colour states need the screen and the rest need the device, so each branch checks only
    // the object it uses. RS_LIGHTENABLE passes this test by and is read from the device below.
    if (state >= RS_TEXTCOLOR && state <= RS_VERTCOLOR) {
        if (!screen)
            return E_FAIL;
        if (state == RS_TEXTCOLOR)
            *value = screen->GetTextColor();
        else if (state == RS_BACKCOLOR)
            *value = screen->GetBkColor();
        else if (state == RS_LINECOLOR) {
            // The line colour is read by fetching the whole pen and taking its colour. The pen is
            // zeroed first, so the result is 0 if GetPen fills nothing in.
            UiPen pen{};
            screen->GetPen(&pen);
            *value = pen.color;
        } else
            *value = screen->GetBrushColor();
        return S_OK;
    }
    IScreenDevice* device = DrawingDevice();
    if (!device)
        return E_FAIL;
    UINT read = 0;
    const HRESULT hr = device->GetRenderState(UINT(state), &read);
    *value = read;
    return hr;
}

// The counterpart of GetState2D, with the same split: colours in the range go to the screen, other
// states to the device. Setting RS_LINECOLOR passes a complete pen, with fixed values beside the
// colour. The last branch takes what is left of the range, RS_VERTCOLOR included, as the brush
// colour.
STDMETHODIMP CCharacterView::SetState2D(ULONG state, ULONG value) noexcept
{
    IScreenObject* screen = CurrentScreen();
    if (state >= RS_TEXTCOLOR && state <= RS_VERTCOLOR) {
        if (!screen)
            return E_FAIL;
        if (state == RS_TEXTCOLOR)
            screen->SetTextColor(value);
        else if (state == RS_BACKCOLOR)
            screen->SetBkColor(value);
        else if (state == RS_LINECOLOR)
            screen->SetPen(value, 1, nullptr);
        else
            screen->SetBrushColor(value);
        return S_OK;
    }
    IScreenDevice* device = DrawingDevice();
    return device ? device->SetRenderState(UINT(state), UINT(value)) : E_FAIL;
}

STDMETHODIMP CCharacterView::GetOrigin(LONG* x, LONG* y) noexcept
{
    IScreenObject* screen = CurrentScreen();
    // Checked before anything is written, so x and y keep their old contents on failure. Either
    // pointer may be null if only one coordinate is wanted.
    if (!screen)
        return E_FAIL;
    const POINT origin = screen->GetOrigin();
    if (x)
        *x = origin.x;
    if (y)
        *y = origin.y;
    return S_OK;
}

STDMETHODIMP CCharacterView::SetOrigin(LONG x, LONG y) noexcept
{
    if (IScreenObject* screen = CurrentScreen())
        screen->SetOrigin(int(x), int(y), nullptr);
    return S_OK;
}

// The common path of the 2D shapes: it checks the arguments, then sends the vertices one by one
// between BeginPrimitive2d and EndPrimitive2d. With an index list the vertices are sent in index
// order, repeats included, so the device sees a plain vertex stream. S_OK says that the arguments
// were accepted; the device's own results are not passed on.
HRESULT CCharacterView::Primitive2D(UINT type, const tagVertex2d* verts, LONG count, const USHORT* index,
                                    LONG indexCount) noexcept
{
    // Counts and indices are checked: a bad one draws nothing.
    if (count < 0 || (count > 0 && !verts))
        return E_INVALIDARG;
    if (index) {
        if (indexCount < 0)
            return E_INVALIDARG;
        // The whole list is checked before the primitive is opened, so a bad entry near the end
        // cannot leave a half-sent shape. With count 4, the indices 0, 1, 4 are refused because 4
        // is not below 4. USHORT entries cannot be negative, so one comparison is enough.
        for (LONG k = 0; k < indexCount; ++k)
            if (index[k] >= count)
                return E_INVALIDARG;
    }
    BeginPrimitive2d(type);
    if (index)
        for (LONG k = 0; k < indexCount; ++k)
            AddVertex2d(verts[index[k]].x, verts[index[k]].y);
    else
        for (LONG k = 0; k < count; ++k)
            AddVertex2d(verts[k].x, verts[k].y);
    EndPrimitive2d();
    return S_OK;
}

STDMETHODIMP CCharacterView::DrawPoint(LONG x, LONG y) noexcept
{
    const tagVertex2d point{float(x), float(y)};
    return Primitive2D(PRIM_POINTLIST, &point, 1, nullptr, 0);
}

STDMETHODIMP CCharacterView::DrawLine(LONG x1, LONG y1, LONG x2, LONG y2) noexcept
{
    // Two vertices make one line in a line list, so the count of 2 draws a single segment.
    const tagVertex2d line[2] = {{float(x1), float(y1)}, {float(x2), float(y2)}};
    return Primitive2D(PRIM_LINELIST, line, 2, nullptr, 0);
}

STDMETHODIMP CCharacterView::DrawEllipse(LONG x, LONG y, LONG width, LONG height, LONG numsides) noexcept
{
    // Filling the vector can throw, and an exception leaving a noexcept method ends the process,
    // so the work is done inside ComBoundary.
    return ComBoundary([&] {
        // Integer halves: a width of 11 gives a half width of 5, so odd sizes lose one unit
        // across.
        const LONG hw = width / 2, hh = height / 2;
        const float cx = float(x + hw), cy = float(y + hh);
        std::vector<tagVertex2d> points;
        // With no sides, or a negative number of them, the list stays empty and Primitive2D opens
        // and closes a primitive without vertices.
        if (numsides > 0) {
            const float step = 360.0f / float(numsides);
            points.reserve(std::size_t(numsides));
            for (LONG k = 0; k < numsides; ++k) {
                // The points go round from angle 0. For x = y = 0, width = height = 10 and four
                // sides, the step is 90 degrees and the points are about (10.5, 5.5), (5.5, 10.5),
                // (0.5, 5.5) and (5.5, 0.5). The added 0.5 moves the outline by half a unit on
                // both axes.
                const float a = float(k) * step * kDegreesToRadians;
                points.push_back({cx + float(hw) * std::cos(a) + 0.5f, cy + float(hh) * std::sin(a) + 0.5f});
            }
        }
        return Primitive2D(PRIM_TRIANGLEFAN, points.data(), LONG(points.size()), nullptr, 0);
    });
}

STDMETHODIMP CCharacterView::DrawRect(LONG x, LONG y, LONG width, LONG height) noexcept
{
    // The corners go round the rectangle, as a fan needs; swapping two of them would fold the
    // shape. x = 5 with width = 10 puts the right edge at 15.
    const tagVertex2d corners[4] = {{float(x), float(y)},
                                    {float(x + width), float(y)},
                                    {float(x + width), float(y + height)},
                                    {float(x), float(y + height)}};
    return Primitive2D(PRIM_TRIANGLEFAN, corners, 4, nullptr, 0);
}

STDMETHODIMP CCharacterView::DrawPoly(tagVertex2d* points, LONG numPoints, LONG) noexcept
{
    return Primitive2D(PRIM_POLYGON, points, numPoints, nullptr, 0);
}

STDMETHODIMP CCharacterView::DrawText(const char* text, LONG len, tagRECT* rc, LONG x, LONG y, ULONG flags) noexcept
{
    IScreenObject* screen = CurrentScreen();
    return screen ? HRESULT(screen->DrawText(text, int(len), rc, int(x), int(y), unsigned(flags))) : E_FAIL;
}

STDMETHODIMP CCharacterView::DrawTris(tagVertex2d* verts, LONG numVerts) noexcept
{
    return Primitive2D(PRIM_TRIANGLELIST, verts, numVerts, nullptr, 0);
}

STDMETHODIMP CCharacterView::DrawLines(tagVertex2d* verts, LONG numVerts) noexcept
{
    return Primitive2D(PRIM_LINELIST, verts, numVerts, nullptr, 0);
}

STDMETHODIMP CCharacterView::DrawVerts(tagVertex2d* verts, LONG numVerts) noexcept
{
    return Primitive2D(PRIM_POINTLIST, verts, numVerts, nullptr, 0);
}

STDMETHODIMP CCharacterView::DrawTrisIndex(tagVertex2d* verts, LONG numVerts, USHORT* index, LONG numIndex) noexcept
{
    // Primitive2D takes a null index to mean an unindexed draw and would send the vertices in
    // their stored order. The indexed methods therefore refuse null themselves.
    if (!index)
        return E_INVALIDARG;
    return Primitive2D(PRIM_TRIANGLELIST, verts, numVerts, index, numIndex);
}

STDMETHODIMP CCharacterView::DrawLinesIndex(tagVertex2d* verts, LONG numVerts, USHORT* index, LONG numIndex) noexcept
{
    if (!index)
        return E_INVALIDARG;
    return Primitive2D(PRIM_LINELIST, verts, numVerts, index, numIndex);
}

STDMETHODIMP CCharacterView::DrawVertsIndex(tagVertex2d* verts, LONG numVerts, USHORT* index, LONG numIndex) noexcept
{
    if (!index)
        return E_INVALIDARG;
    return Primitive2D(PRIM_POINTLIST, verts, numVerts, index, numIndex);
}

// Opens a primitive for the vertices that follow from AddVertex2d; EndPrimitive2d closes it. The
// device is looked up anew in each of these calls, so nothing is kept here between them.
STDMETHODIMP CCharacterView::BeginPrimitive2d(ULONG type) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->BeginPrimitive(UINT(type)) : E_FAIL;
}

STDMETHODIMP CCharacterView::EndPrimitive2d() noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->EndPrimitive() : E_FAIL;
}

STDMETHODIMP CCharacterView::AddVertex2d(float x, float y) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->Vertex2(x, y) : E_FAIL;
}

STDMETHODIMP CCharacterView::SetColor(ULONG clr) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->Color(UINT(clr)) : E_FAIL;
}

STDMETHODIMP CCharacterView::SetUV(float u, float v) noexcept
{
    IScreenDevice* device = DrawingDevice();
    return device ? device->TexCoord(u, v) : E_FAIL;
}

// ---- capture ----------------------------------------------------------------------------------------------

STDMETHODIMP CViewCapturePart::BeginCapture() noexcept
{
    // The part works on the view's own flags and devices through owner_, so capture and normal
    // drawing exclude each other: a capture is refused while the view is drawing or another
    // capture is open.
    CCharacterView& v = owner_;
    IScreenObject* screen = v.CurrentScreen();
    if (!v.DrawingDevice() || !screen || v.capturing_ || v.drawing_)
        return E_FAIL;
    // The flags are raised only after the frame has begun. A failure here leaves the view ready
    // for ordinary drawing and for another attempt.
    if (!screen->BeginFrame())
        return E_FAIL;
    v.capturing_ = true;
    v.drawing_ = true;
    // The capture starts from solid fill, depth testing and the configured vertex size, whatever
    // the last drawing left set.
    v.SetViewState(RS_FILLMODE, FILL_SOLID);
    v.SetViewState(RS_ZENABLE, 1);
    v.SetPointSize(v.settings_.vertexSize);
    return S_OK;
}

// Closes the frame opened by BeginCapture and shows it. A call without an open capture does
// nothing and succeeds.
STDMETHODIMP CViewCapturePart::EndCapture() noexcept
{
    CCharacterView& v = owner_;
    if (!v.capturing_)
        return S_OK;
    IScreenObject* screen = v.CurrentScreen();
    if (screen)
        screen->EndFrame();
    // Cleared even when the screen has gone in the meantime; otherwise BeginCapture would refuse
    // from then on. Show comes last because the frame must be finished before it is presented.
    v.capturing_ = false;
    v.drawing_ = false;
    if (screen)
        v.presenter_.Show(screen, v.renderers_.Device(), v.Handle());
    return S_OK;
}

STDMETHODIMP CViewCapturePart::Begin3D() noexcept
{
    IScreenDevice* device = owner_.DrawingDevice();
    return device ? device->Begin3D() : E_FAIL;
}

STDMETHODIMP CViewCapturePart::End3D() noexcept
{
    if (IScreenDevice* device = owner_.DrawingDevice())
        device->End3D();
    return S_OK;
}

STDMETHODIMP CViewCapturePart::Clear(ULONG color) noexcept
{
    if (IScreenDevice* device = owner_.DrawingDevice())
        device->Clear(UINT(color));
    return S_OK;
}

// Projects the mesh through BeginTransform and takes the rectangle round the screen vertices, with
// a small margin on each side. The character argument is not used.
STDMETHODIMP CViewCapturePart::GetMeshBounds(SHORT pane, ICharacter*, IMesh* mesh, tagMatrix* world,
                                             ISkeleton* skeleton, ULONG time, IAnimation* animation,
                                             RECT* bounds) noexcept
{
    if (!bounds)
        return E_POINTER;
    *bounds = {99999999, 99999999, -99999999, -99999999};
    CCharacterView& v = owner_;
    // The bounds are already set to an inside-out rectangle, left greater than right. Any vertex
    // replaces those start values, and a caller can recognise a failed transform or a mesh without
    // vertices by them.
    if (HRESULT hr = v.BeginTransform(pane, mesh, world, skeleton, time, animation); FAILED(hr))
        return hr;
    // LONG cuts off the fraction and the margin is added after that. Vertices at x = 10.5 and x =
    // 12.25 give left = 10 - 1 = 9 and right = 12 + 2 = 14.
    for (const tagVertexScreen& s : v.transform_.vertices) {
        if (float(bounds->left) > s.x - 1)
            bounds->left = LONG(s.x) - 1;
        if (float(bounds->right) < s.x + 2)
            bounds->right = LONG(s.x) + 2;
        if (float(bounds->top) > s.y - 1)
            bounds->top = LONG(s.y) - 1;
        if (float(bounds->bottom) < s.y + 2)
            bounds->bottom = LONG(s.y) + 2;
    }
    v.EndTransform();
    return S_OK;
}

// Copies part of a pane into the caller's memory in the requested format: the rectangle is clipped
// to the pane, read from the device into a buffer and converted by a blitter. Without a device the
// call succeeds and writes no pixels.
STDMETHODIMP CViewCapturePart::CaptureToTexture(SHORT pane, RECT* rect, eTextureFormat format, LONG pitch,
                                                BYTE* pixels) noexcept
{
    CCharacterView& v = owner_;
    IScreenDevice* device = v.DrawingDevice();
    if (!device)
        return S_OK;
    RECT paneRect{};
    if (HRESULT hr = v.GetPaneRect(pane, &paneRect); FAILED(hr))
        return hr;
    if (!rect || !pixels)
        return E_POINTER;
    // The rectangle is given relative to the pane and is moved to view coordinates before
    // clipping. For a pane at (100, 50) to (500, 350), the rectangle (350, -10) to (450, 100)
    // becomes (450, 40) to (550, 150) and is clipped to (450, 50) to (500, 150), which is 50 by
    // 100. The caller's rect is left unchanged.
    RECT area = *rect;
    OffsetRect(&area, paneRect.left, paneRect.top);
    area.left = std::max(area.left, std::max(paneRect.left, LONG(0)));
    area.top = std::max(area.top, std::max(paneRect.top, LONG(0)));
    area.right = std::min(area.right, paneRect.right);
    area.bottom = std::min(area.bottom, paneRect.bottom);
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    // Nothing of the rectangle inside the pane: nothing to copy.
    if (width <= 0 || height <= 0)
        return E_INVALIDARG;
    return ComBoundary([&] {
        // Room for four bytes per pixel, 20000 bytes for 50 by 100. The factors are widened before
        // multiplying, so the product is not formed in LONG.
        std::vector<BYTE> buffer(std::size_t(width) * std::size_t(height) * 4);
        UINT sourceFormat = 0, bytes = 0;
        // The device chooses the format and reports it. A pixel size of 0 is treated as a failed
        // read even if the call itself succeeded.
        if (FAILED(device->ReadPixels(&area, UINT(width) * 4, buffer.data(), &sourceFormat, &bytes)) || !bytes)
            return E_FAIL;
        ComPtr<ITextureBlitter> blitter;
        if (FAILED(CreateTextureBlitter(blitter.put())))
            return E_OUTOFMEMORY;
        // The source pitch must be the same width * 4 that ReadPixels was given, whatever pixel
        // size came back. The target uses the caller's pitch and format, so the blit converts both
        // the row layout and the pixels.
        tagImageInfo source{width, height, eTextureFormat(sourceFormat), width * 4, buffer.data(), 0, nullptr};
        tagImageInfo target{width, height, format, pitch, pixels, 0, nullptr};
        return blitter->Blt(&target, 0, 0, width, height, &source, 0, 0);
    });
}

} // namespace kinovane
