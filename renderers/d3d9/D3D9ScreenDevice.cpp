// The render-device half of the Direct3D 9 screen object.
#include "D3D9Screen.h"

#include "ScreenColor.h"

#include <d3dx9shader.h>

#include <algorithm>
#include <cstring>

namespace kinovane {

namespace {

// One value in the numbering of IScreenDevice and its Direct3D counterpart.
struct ValuePair {
    UINT ours;
    DWORD theirs;
};

constexpr ValuePair kFillValues[] = {
    {FILL_POINT, D3DFILL_POINT}, {FILL_SOLID, D3DFILL_SOLID}, {FILL_WIREFRAME, D3DFILL_WIREFRAME}};
// Only this blend value is translated; the others reach the device with the number the caller
// gave.
constexpr ValuePair kBlendValues[] = {{BLEND_BOTHINVSRCALPHA, D3DBLEND_BOTHINVSRCALPHA}};
constexpr ValuePair kStencilValues[] = {{STENCIL_OP_INCR, D3DSTENCILOP_INCR}, {STENCIL_OP_DECR, D3DSTENCILOP_DECR}};
// The two numberings overlap with different meanings, so arguments must pass through this table.
// The interface's 2 is the diffuse colour, while Direct3D's own 2 is the texture, which the
// interface calls 6. An unlisted 0 goes through as 0, which is D3DTA_DIFFUSE, and therefore reads
// back as 2.
constexpr ValuePair kArgumentValues[] = {{1, D3DTA_CURRENT}, {2, D3DTA_DIFFUSE}, {3, 15},           {4, D3DTA_SPECULAR},
                                         {5, D3DTA_TEMP},    {6, D3DTA_TEXTURE}, {7, D3DTA_TFACTOR}};

// Translates in both directions by linear search, first match winning. A default-made table is
// empty and passes every value through.
struct ValueTable {
    const ValuePair* rows = nullptr;
    std::size_t count = 0;

    // A value the table does not list passes unchanged either way.
    DWORD ToDevice(UINT value) const
    {
        for (std::size_t i = 0; i < count; ++i)
            if (rows[i].ours == value)
                return rows[i].theirs;
        return value;
    }
    UINT FromDevice(DWORD value) const
    {
        for (std::size_t i = 0; i < count; ++i)
            if (rows[i].theirs == value)
                return rows[i].ours;
        return value;
    }
};

// Keeps a pointer to the array rather than a copy, so it may only be given arrays that last as
// long as the table, such as the constants above.
template <std::size_t N>
constexpr ValueTable Table(const ValuePair (&rows)[N])
{
    return {rows, N};
}

struct StateRow {
    UINT id;
    D3DRENDERSTATETYPE state;
    ValueTable values;
};

// RS_BLENDFACTOR, RS_COLORBLEND and RS_COORDSYSTEM are missing here on purpose of the lookup: they
// live in members, and GetRenderState and SetRenderState handle them before using a row.
const StateRow kRenderStates[] = {
    {RS_ZENABLE, D3DRS_ZENABLE, {}},
    {RS_FILLMODE, D3DRS_FILLMODE, Table(kFillValues)},
    {RS_ALPHABLEND, D3DRS_ALPHABLENDENABLE, {}},
    {RS_SRCBLEND, D3DRS_SRCBLEND, Table(kBlendValues)},
    {RS_DESTBLEND, D3DRS_DESTBLEND, Table(kBlendValues)},
    {RS_ZTEST, D3DRS_ZFUNC, {}},
    {RS_ALPHATESTENABLE, D3DRS_ALPHATESTENABLE, {}},
    {RS_ALPHATEST, D3DRS_ALPHAFUNC, {}},
    {RS_ALPHAREF, D3DRS_ALPHAREF, {}},
    {RS_STENCIL_ENABLE, D3DRS_STENCILENABLE, {}},
    {RS_STENCIL_REF, D3DRS_STENCILREF, {}},
    {RS_STENCIL_FUNC, D3DRS_STENCILFUNC, {}},
    {RS_STENCIL_FAIL, D3DRS_STENCILFAIL, Table(kStencilValues)},
    {RS_STENCIL_PASS, D3DRS_STENCILPASS, Table(kStencilValues)},
    {RS_STENCIL_DEPTH_FAIL, D3DRS_STENCILZFAIL, Table(kStencilValues)},
    {RS_STENCIL_MASK, D3DRS_STENCILMASK, {}},
    {RS_STENCIL_WRITEMASK, D3DRS_STENCILWRITEMASK, {}},
};

struct LayerRow {
    UINT id;
    D3DTEXTURESTAGESTATETYPE state;
    ValueTable values;
};

const LayerRow kLayerStates[] = {
    {LAYER_COLOROP, D3DTSS_COLOROP, {}},
    {LAYER_ALPHAOP, D3DTSS_ALPHAOP, {}},
    {LAYER_COLORARG1, D3DTSS_COLORARG1, Table(kArgumentValues)},
    {LAYER_COLORARG2, D3DTSS_COLORARG2, Table(kArgumentValues)},
    {LAYER_ALPHAARG1, D3DTSS_ALPHAARG1, Table(kArgumentValues)},
    {LAYER_ALPHAARG2, D3DTSS_ALPHAARG2, Table(kArgumentValues)},
    {LAYER_TEXCOORDINDEX, D3DTSS_TEXCOORDINDEX, {}},
};

// Works for any row type with an id field and returns null for an unknown id, which callers turn
// into E_FAIL.
template <typename Row, std::size_t N>
const Row* FindRow(const Row (&rows)[N], UINT id)
{
    for (const Row& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// How an immediate primitive type draws n vertices and what a flush keeps.
struct PrimitiveKind {
    UINT type;
    D3DPRIMITIVETYPE d3d;
    // The number of whole primitives in n vertices.
    UINT (*primitives)(UINT n);
    // The number of trailing vertices that belong to a primitive not yet complete.
    UINT (*kept)(UINT n);
};

UINT None(UINT)
{
    return 0;
}

// Five vertices of a line list make 2 lines and keep 1; five of a triangle list make 1 triangle
// and keep 2. The guards before each subtraction matter because n is unsigned: n - 2 with n = 1
// would wrap to a huge count. A polygon is drawn as a fan around its first vertex.
const PrimitiveKind kPrimitiveKinds[] = {
    {PRIM_POINTLIST, D3DPT_POINTLIST, [](UINT n) { return n; }, None},
    {PRIM_LINELIST, D3DPT_LINELIST, [](UINT n) { return n / 2; }, [](UINT n) { return n % 2; }},
    {PRIM_LINESTRIP, D3DPT_LINESTRIP, [](UINT n) { return n > 0 ? n - 1 : 0; }, None},
    {PRIM_TRIANGLELIST, D3DPT_TRIANGLELIST, [](UINT n) { return n / 3; }, [](UINT n) { return n % 3; }},
    {PRIM_TRIANGLESTRIP, D3DPT_TRIANGLESTRIP, [](UINT n) { return n > 1 ? n - 2 : 0; }, None},
    {PRIM_TRIANGLEFAN, D3DPT_TRIANGLEFAN, [](UINT n) { return n > 1 ? n - 2 : 0; }, None},
    {PRIM_POLYGON, D3DPT_TRIANGLEFAN, [](UINT n) { return n > 1 ? n - 2 : 0; }, None},
};

const PrimitiveKind* FindPrimitiveKind(UINT type)
{
    for (const PrimitiveKind& kind : kPrimitiveKinds)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

// These two repeat constants of D3D9Screen.cpp. Both halves draw the same vertex type, so a change
// in one place needs the same change in the other.
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr float kDepth2D = 0.999999f;

} // namespace

// Ends the 2D pass so that 3D drawing starts from the states saved at BeginFrame. The device is
// set up in any case, but the result is E_FAIL when no 2D pass was open, for example on a second
// Begin3D without an End3D between.
STDMETHODIMP CD3D9Screen::Begin3D() noexcept
{
    if (!device_)
        return E_FAIL;
    if (primitive_)
        EndPrimitive();
    const bool wasOpen = passDepth_ != 0;
    End2D(true);
    device_->SetFVF(kVertexFormat);
    // Drawing from user memory, as Flush2D and FlushPrimitive do, leaves stream 0 unset, so the
    // buffer is bound again.
    device_->SetStreamSource(0, batch_.Get(), 0, sizeof(tagDeviceVertex));
    device_->SetRenderState(D3DRS_CLIPPING, TRUE);
    return wasOpen ? S_OK : E_FAIL;
}

// Reopens the 2D pass, and returns E_FAIL if it is already open. States are not saved again here,
// so the next restore brings back the values from BeginFrame, not those set during 3D drawing.
STDMETHODIMP CD3D9Screen::End3D() noexcept
{
    if (!device_)
        return E_FAIL;
    if (primitive_)
        EndPrimitive();
    if (passDepth_ != 0)
        return E_FAIL;
    Begin2D(true);
    return S_OK;
}

// The three states kept in members are answered even without a device. The others are read from
// the device and translated back into the interface's numbers.
STDMETHODIMP CD3D9Screen::GetRenderState(UINT state, UINT* value) noexcept
{
    if (!value)
        return E_POINTER;
    switch (state) {
    case RS_BLENDFACTOR:
        *value = blendFactor_;
        return S_OK;
    case RS_COLORBLEND:
        *value = colorBlend_ ? 1 : 0;
        return S_OK;
    case RS_COORDSYSTEM:
        *value = coordSystem_;
        return S_OK;
    default:
        break;
    }
    const StateRow* row = FindRow(kRenderStates, state);
    if (!row || !device_)
        return E_FAIL;
    DWORD read = 0;
    const HRESULT hr = device_->GetRenderState(row->state, &read);
    if (SUCCEEDED(hr))
        *value = row->values.FromDevice(read);
    return hr;
}

STDMETHODIMP CD3D9Screen::SetRenderState(UINT state, UINT value) noexcept
{
    const StateRow* row = FindRow(kRenderStates, state);
    // These three have no table row; without this test they would be refused as unknown.
    const bool kept = state == RS_BLENDFACTOR || state == RS_COLORBLEND || state == RS_COORDSYSTEM;
    if (!device_ || (!row && !kept))
        return E_FAIL;
    switch (state) {
    case RS_BLENDFACTOR:
        blendFactor_ = value;
        // Splits the value into bytes, lowest first, each scaled to 0..1. For 0x80000000 channel 3
        // becomes 128 / 255, about 0.5, and the rest 0. Channel 3 is the alpha that DrawBatch and
        // Color apply.
        for (std::size_t i = 0; i < 4; ++i)
            blendChannels_[i] = float((value >> (8 * i)) & 0xFF) / 255.0f;
        return S_OK;
    case RS_COLORBLEND:
        // What was collected so far must be drawn with the old blending.
        Flush2D();
        colorBlend_ = value != 0;
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, value ? TRUE : FALSE);
        if (value) {
            device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        return S_OK;
    case RS_COORDSYSTEM:
        // Remembered so that OnDeviceReady can choose the same cull mode for a device it sets up
        // later.
        coordSystem_ = value;
        return device_->SetRenderState(D3DRS_CULLMODE, value == 1 ? D3DCULL_CW : D3DCULL_CCW);
    case RS_ALPHABLEND:
        // Switching blending on is refused when the textures carry no alpha; switching it off is
        // always passed on.
        if (value && !TexturesHaveAlpha())
            return E_FAIL;
        break;
    default:
        break;
    }
    Flush2D();
    // row cannot be null here: the three states without a row have returned above, and unknown
    // ones were refused at the start.
    return device_->SetRenderState(row->state, row->values.ToDevice(value));
}

// Sets how a texture stage combines its image with what lies below. The map modes combine with the
// result of the previous stage; any other mode multiplies the texture by the vertex colour.
// Results of the single state calls are not reported.
STDMETHODIMP CD3D9Screen::EnableLayer(UINT stage, UINT mode) noexcept
{
    if (!device_ || stage >= kLayerCount)
        return E_FAIL;
    Flush2D();
    auto set = [&](D3DTEXTURESTAGESTATETYPE state, DWORD value) { device_->SetTextureStageState(stage, state, value); };
    set(D3DTSS_TEXCOORDINDEX, 0);
    switch (mode) {
    case MODE_ALPHAMAP:
    case MODE_LIGHTMAP:
    case MODE_DETAILMAP:
    case MODE_BUMPMAP:
    case MODE_ENVMAP: {
        // Alpha maps and light maps share the plain multiplication.
        const DWORD op = mode == MODE_DETAILMAP ? D3DTOP_MODULATE2X
                         : mode == MODE_BUMPMAP ? D3DTOP_BUMPENVMAPLUMINANCE
                         : mode == MODE_ENVMAP  ? D3DTOP_ADD
                                                : D3DTOP_MODULATE;
        set(D3DTSS_COLOROP, op);
        set(D3DTSS_COLORARG1, D3DTA_TEXTURE);
        set(D3DTSS_COLORARG2, D3DTA_CURRENT);
        set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        set(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        if (mode == MODE_BUMPMAP) {
            // Float-valued states travel as raw bits in a DWORD, so they are copied, not cast:
            // 1.0f must arrive as 0x3F800000, while a cast would give 1. The values form an
            // identity matrix with luminance scale 0.5 and offset 0.
            const float one = 1.0f, zero = 0.0f, half = 0.5f;
            DWORD bits = 0;
            std::memcpy(&bits, &one, 4);
            set(D3DTSS_BUMPENVMAT00, bits);
            set(D3DTSS_BUMPENVMAT11, bits);
            std::memcpy(&bits, &zero, 4);
            set(D3DTSS_BUMPENVMAT01, bits);
            set(D3DTSS_BUMPENVMAT10, bits);
            set(D3DTSS_BUMPENVLOFFSET, bits);
            std::memcpy(&bits, &half, 4);
            set(D3DTSS_BUMPENVLSCALE, bits);
        }
        break;
    }
    default:
        set(D3DTSS_COLOROP, D3DTOP_MODULATE);
        set(D3DTSS_COLORARG1, D3DTA_TEXTURE);
        set(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        set(D3DTSS_ALPHAOP, TexturesHaveAlpha() ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        set(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        set(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        break;
    }
    return S_OK;
}

// In Direct3D 9 a disabled colour operation ends the texture cascade, so the stages above this one
// stop contributing too.
STDMETHODIMP CD3D9Screen::DisableLayer(UINT stage) noexcept
{
    if (!device_ || stage >= kLayerCount)
        return E_FAIL;
    Flush2D();
    device_->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    return S_OK;
}

// The fill mode is ignored: the device has one pair of bias values, which applies whatever the
// fill mode. Both floats are passed as raw bits.
STDMETHODIMP CD3D9Screen::SetZOffset(UINT, float depth, float slope) noexcept
{
    if (!device_)
        return E_FAIL;
    DWORD bits = 0;
    std::memcpy(&bits, &slope, 4);
    device_->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, bits);
    std::memcpy(&bits, &depth, 4);
    device_->SetRenderState(D3DRS_DEPTHBIAS, bits);
    return S_OK;
}

STDMETHODIMP CD3D9Screen::DisableZOffset(UINT) noexcept
{
    if (!device_)
        return E_FAIL;
    // No bit copy is needed here, since the float 0.0 is all zero bits.
    device_->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    device_->SetRenderState(D3DRS_DEPTHBIAS, 0);
    return S_OK;
}

STDMETHODIMP CD3D9Screen::GetPointSize(float* size) noexcept
{
    if (!size)
        return E_POINTER;
    if (!device_)
        return E_FAIL;
    DWORD bits = 0;
    const HRESULT hr = device_->GetRenderState(D3DRS_POINTSIZE, &bits);
    if (SUCCEEDED(hr))
        std::memcpy(size, &bits, 4);
    return hr;
}

STDMETHODIMP CD3D9Screen::SetPointSize(float size) noexcept
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!device_ || !(size > 0.0f))
        return E_FAIL;
    DWORD bits = 0;
    std::memcpy(&bits, &size, 4);
    return device_->SetRenderState(D3DRS_POINTSIZE, bits);
}

// Finds the handle by comparing the bound texture with each image in the table. The result is 0
// with S_OK when the stage is empty or holds a texture that is not in the table.
STDMETHODIMP CD3D9Screen::CheckLayer(UINT stage, DeviceHandle* image) noexcept
{
    if (!image)
        return E_POINTER;
    if (!device_ || stage >= kLayerCount)
        return E_FAIL;
    ComPtr<IDirect3DBaseTexture9> bound;
    const HRESULT hr = device_->GetTexture(stage, bound.put());
    if (FAILED(hr))
        return hr;
    DeviceHandle found = 0;
    images_.ForEach([&](DeviceHandle token, const ComPtr<IDirect3DTexture9>& texture) {
        if (static_cast<IDirect3DBaseTexture9*>(texture.Get()) == bound.Get())
            found = token;
    });
    *image = found;
    return S_OK;
}

// Handle 0 unbinds the stage, while an unknown handle is an error and changes nothing. The 2D
// selection is not affected: Setup2DState binds the selected image to stage 0 again when a pass
// opens.
STDMETHODIMP CD3D9Screen::SetTexture(UINT stage, DeviceHandle image) noexcept
{
    if (!device_ || stage >= kLayerCount)
        return E_FAIL;
    IDirect3DTexture9* texture = FindTexture(image);
    if (image && !texture)
        return E_INVALIDARG;
    Flush2D();
    return device_->SetTexture(stage, texture);
}

// Reads one stage state back in the interface's numbering, the inverse of ActivateLayer: a colour
// argument set as 6 is stored as D3DTA_TEXTURE and read as 6.
STDMETHODIMP CD3D9Screen::CheckLayerOp(UINT stage, UINT state, UINT* value) noexcept
{
    if (!value)
        return E_POINTER;
    const LayerRow* row = FindRow(kLayerStates, state);
    if (!device_ || !row || stage >= kLayerCount)
        return E_FAIL;
    DWORD read = 0;
    const HRESULT hr = device_->GetTextureStageState(stage, row->state, &read);
    if (SUCCEEDED(hr))
        *value = row->values.FromDevice(read);
    return hr;
}

STDMETHODIMP CD3D9Screen::ActivateLayer(UINT stage, UINT state, UINT value) noexcept
{
    const LayerRow* row = FindRow(kLayerStates, state);
    if (!device_ || !row || stage >= kLayerCount)
        return E_FAIL;
    Flush2D();
    return device_->SetTextureStageState(stage, row->state, row->values.ToDevice(value));
}

STDMETHODIMP CD3D9Screen::GetBatchSize(int* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = batchSize_;
    return S_OK;
}

// Callers must have checked device_. Dynamic use is what permits the discarding lock in DrawBatch,
// and it requires the default pool, so OnDeviceLosing has to release this buffer before a reset.
// On failure batch_ stays null and DrawBatch returns E_FAIL.
HRESULT CD3D9Screen::MakeBatchBuffer()
{
    batch_ = nullptr;
    return device_->CreateVertexBuffer(UINT(batchSize_) * sizeof(tagDeviceVertex),
                                       D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kVertexFormat, D3DPOOL_DEFAULT,
                                       batch_.put(), nullptr);
}

// Refused while an immediate primitive is open, because its vertices already lie in immediate_.
// Without a device the new size is still kept for the next one, although the result is E_FAIL.
STDMETHODIMP CD3D9Screen::SetBatchSize(int count) noexcept
{
    if (count <= 0 || primitive_)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        // Allocated before any member changes, so running out of memory here leaves the old size
        // and buffers intact.
        std::vector<tagDeviceVertex> array(static_cast<std::size_t>(count));
        const int previous = batchSize_;
        batchSize_ = count;
        if (device_) {
            const HRESULT hr = MakeBatchBuffer();
            if (FAILED(hr)) {
                // The old size keeps working.
                batchSize_ = previous;
                MakeBatchBuffer();
                return hr;
            }
        }
        // Replaced only once the vertex buffer exists, which keeps immediate_.size() equal to
        // batchSize_.
        immediate_ = std::move(array);
        return device_ ? S_OK : E_FAIL;
    });
}

// Copies the vertices into the shared buffer and draws them in one call; more than batchSize_
// vertices are refused, not split. Positions are used as given, without the origin. The 2D batch
// is not flushed here, since Begin3D has already done that.
HRESULT CD3D9Screen::DrawBatch(D3DPRIMITIVETYPE type, UINT primitives, const tagDeviceVertex* vertices, int count)
{
    if (!vertices)
        return E_POINTER;
    if (count <= 0 || count > batchSize_ || !device_ || !batch_)
        return E_FAIL;
    void* target = nullptr;
    // Discarding gives the driver leave to supply fresh memory instead of waiting until the
    // previous draw has finished with the buffer.
    HRESULT hr = batch_->Lock(0, UINT(count) * sizeof(tagDeviceVertex), &target, D3DLOCK_DISCARD);
    if (FAILED(hr))
        return hr;
    auto* out = static_cast<tagDeviceVertex*>(target);
    if (colorBlend_) {
        for (int i = 0; i < count; ++i) {
            out[i] = vertices[i];
            // The colour is read from the source and not from out, because the buffer is
            // write-only and reading it back may be very slow or give wrong data.
            out[i].color = ScaleAlpha(vertices[i].color, blendChannels_[3]);
        }
    } else {
        std::memcpy(out, vertices, std::size_t(count) * sizeof(tagDeviceVertex));
    }
    batch_->Unlock();
    // Too few vertices for one primitive, such as two for a triangle, are no error, but the device
    // would refuse a draw of zero primitives.
    if (primitives == 0)
        return S_OK;
    device_->SetFVF(kVertexFormat);
    device_->SetStreamSource(0, batch_.Get(), 0, sizeof(tagDeviceVertex));
    return device_->DrawPrimitive(type, 0, primitives);
}

STDMETHODIMP CD3D9Screen::DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept
{
    // The clamp keeps a negative count from turning into a huge unsigned number; DrawBatch then
    // refuses it. With 7 vertices two triangles are drawn, and the seventh is copied but unused.
    return DrawBatch(D3DPT_TRIANGLELIST, UINT(std::max(count, 0)) / 3, vertices, count);
}

STDMETHODIMP CD3D9Screen::DrawLines(const tagDeviceVertex* vertices, int count) noexcept
{
    return DrawBatch(D3DPT_LINELIST, UINT(std::max(count, 0)) / 2, vertices, count);
}

STDMETHODIMP CD3D9Screen::DrawPoints(const tagDeviceVertex* vertices, int count) noexcept
{
    return DrawBatch(D3DPT_POINTLIST, UINT(std::max(count, 0)), vertices, count);
}

// Primitives do not nest: a second call before EndPrimitive fails. The flush puts earlier 2D
// drawing beneath the primitive. Position, colour and texture coordinates then arrive through
// Vertex2, Color and TexCoord.
STDMETHODIMP CD3D9Screen::BeginPrimitive(UINT type) noexcept
{
    if (primitive_ || !FindPrimitiveKind(type) || !device_)
        return E_FAIL;
    Flush2D();
    primitive_ = type;
    written_ = 0;
    return S_OK;
}

// Draws what immediate_ holds and moves leftover vertices to the front. With a batch size of 100,
// a line list is flushed at 99 vertices: 49 lines go out and the last vertex moves to slot 0,
// where the next one completes its line. When the primitive is ending, leftovers are dropped.
void CD3D9Screen::FlushPrimitive(bool ending)
{
    const PrimitiveKind* kind = FindPrimitiveKind(primitive_);
    if (!kind)
        return;
    const UINT n = UINT(written_);
    const UINT primitives = kind->primitives(n);
    const UINT kept = ending ? 0 : kind->kept(n);
    if (primitives > 0 && device_) {
        device_->SetFVF(kVertexFormat);
        device_->DrawPrimitiveUP(kind->d3d, primitives, immediate_.data(), sizeof(tagDeviceVertex));
    }
    // The vertices of an unfinished primitive start the next piece.
    std::copy(immediate_.begin() + (n - kept), immediate_.begin() + n, immediate_.begin());
    written_ = kept;
}

STDMETHODIMP CD3D9Screen::EndPrimitive() noexcept
{
    if (!primitive_)
        return E_FAIL;
    FlushPrimitive(true);
    primitive_ = 0;
    written_ = 0;
    return S_OK;
}

// Adds a vertex with the colour and texture coordinates set last, so Color and TexCoord must be
// called before the vertex they are meant for. The origin is added here, unlike in DrawTriangles,
// DrawLines and DrawPoints.
STDMETHODIMP CD3D9Screen::Vertex2(float x, float y) noexcept
{
    if (!primitive_)
        return E_FAIL;
    // Flushes while one slot is still free, so a batch of 100 goes out at 99 vertices.
    if (written_ + 1 >= immediate_.size())
        FlushPrimitive(false);
    immediate_[written_++] = {x + float(origin_.x), y + float(origin_.y), kDepth2D, 1.0f, color_, u_, v_};
    return S_OK;
}

STDMETHODIMP CD3D9Screen::TexCoord(float u, float v) noexcept
{
    u_ = u;
    v_ = v;
    return S_OK;
}

// The caller's alpha is ignored: it is 255, or the blend factor's alpha while colour blending is
// on. The factor is taken at the time of this call, so a later change of blending shows only after
// Color is called again.
STDMETHODIMP CD3D9Screen::Color(UINT color) noexcept
{
    color_ = 0xFF000000u | (ToVertexColor(color) & 0x00FFFFFFu);
    if (colorBlend_)
        color_ = (color_ & 0x00FFFFFFu) | (std::uint32_t(blendChannels_[3] * 255.0f) << 24);
    return S_OK;
}

// Copies part of the back buffer into the caller's memory. Format and pixel size start at 0 and
// are filled in only on success, so a caller can tell from a zero format that S_OK came without
// pixels.
STDMETHODIMP CD3D9Screen::ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format,
                                     UINT* bytesPerPixel) noexcept
{
    if (!rect || !pixels || !format || !bytesPerPixel)
        return E_POINTER;
    *format = 0;
    *bytesPerPixel = 0;
    if (!device_)
        return E_FAIL;
    UINT size = 0, reported = 0;
    switch (BackBuffer().Format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        size = 4, reported = BGRA_8888;
        break;
    case D3DFMT_R5G6B5:
        size = 2, reported = BGR_565;
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        size = 2, reported = BGR_555;
        break;
    default:
        return S_OK; // another format: nothing copied
    }
    if (rect->right <= rect->left || rect->bottom <= rect->top || pitch < UINT(rect->right - rect->left) * size)
        return E_INVALIDARG;
    // Puts the 2D drawing still waiting in the batch into the picture that is read.
    Flush2D();
    ComPtr<IDirect3DSurface9> back;
    HRESULT hr = device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put());
    if (FAILED(hr))
        return hr;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    D3DSURFACE_DESC kept{};
    // GetRenderTargetData needs a target of exactly the same size and format, so a copy that no
    // longer matches is thrown away and made again.
    if (readBack_ && (FAILED(readBack_->GetDesc(&kept)) || kept.Width != desc.Width || kept.Height != desc.Height ||
                      kept.Format != desc.Format))
        readBack_ = nullptr;
    if (!readBack_)
        hr = device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                  readBack_.put(), nullptr);
    if (SUCCEEDED(hr))
        hr = device_->GetRenderTargetData(back.Get(), readBack_.Get());
    if (FAILED(hr)) {
        readBack_ = nullptr;
        return hr;
    }
    IDirect3DSurface9* copy = readBack_.Get();
    // Only the part inside the back buffer is read; it lands where it lies
    // within the caller's rectangle.
    const RECT bounds{0, 0, LONG(desc.Width), LONG(desc.Height)};
    RECT inside{};
    // A rectangle wholly outside the back buffer succeeds with the format reported and the
    // caller's memory untouched.
    if (!IntersectRect(&inside, rect, &bounds)) {
        *format = reported;
        *bytesPerPixel = size;
        return S_OK;
    }
    D3DLOCKED_RECT locked{};
    hr = copy->LockRect(&locked, &inside, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    const std::size_t rowBytes = std::size_t(inside.right - inside.left) * size;
    for (LONG y = inside.top; y < inside.bottom; ++y) {
        // The lock starts at the corner of the inside rectangle, so source rows count from there,
        // while target rows count from the caller's rectangle. For a rectangle from x = -10 to 90
        // with 4-byte pixels, each row copies 360 bytes to offset 40.
        const BYTE* from = static_cast<const BYTE*>(locked.pBits) + std::size_t(y - inside.top) * locked.Pitch;
        BYTE* to = pixels + std::size_t(y - rect->top) * pitch + std::size_t(inside.left - rect->left) * size;
        std::memcpy(to, from, rowBytes);
    }
    copy->UnlockRect();
    *format = reported;
    *bytesPerPixel = size;
    return S_OK;
}

STDMETHODIMP CD3D9Screen::Clear(UINT color) noexcept
{
    if (!device_)
        return E_FAIL;
    // Without this, shapes collected before the clear would be drawn after it and remain visible.
    Flush2D();
    return device_->Clear(0, nullptr, ClearFlags() | D3DCLEAR_TARGET, ToVertexColor(color), 1.0f, 0);
}

// Takes shader assembly text, not HLSL, and stores the result under a new handle. The handle stays
// 0 on each failure after the null check. The assembler's messages are not passed on.
STDMETHODIMP CD3D9Screen::CreateShader(UINT kind, const char* source, UINT length, UINT, DeviceHandle* shader) noexcept
{
    if (!shader)
        return E_POINTER;
    *shader = 0;
    if (kind != SHADER_VERTEX && kind != SHADER_PIXEL)
        return E_INVALIDARG;
    if (!source)
        return E_POINTER;
    if (!device_ || length == 0)
        return E_FAIL;
    return ComBoundary([&]() -> HRESULT {
        ComPtr<ID3DXBuffer> code, errors;
        HRESULT hr = D3DXAssembleShader(source, length, nullptr, nullptr, 0, code.put(), errors.put());
        if (FAILED(hr))
            return hr;
        Shader made;
        made.kind = kind;
        const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
        // The device copies the tokens, so the code buffer may go when this returns. Just one of
        // the two pointers in the entry is filled, depending on the kind.
        hr = kind == SHADER_PIXEL ? device_->CreatePixelShader(tokens, made.pixel.put())
                                  : device_->CreateVertexShader(tokens, made.vertex.put());
        if (SUCCEEDED(hr))
            *shader = shaders_.Add(std::move(made));
        return hr;
    });
}

// The kind must match the one the shader was created with.
STDMETHODIMP CD3D9Screen::DeleteShader(UINT kind, DeviceHandle shader) noexcept
{
    if (kind != SHADER_VERTEX && kind != SHADER_PIXEL)
        return E_INVALIDARG;
    Shader* found = shaders_.Find(shader);
    if (!found || found->kind != kind)
        return E_INVALIDARG;
    DeviceHandle current = 0;
    // A shader still in use is unset first; SetShader also flushes the drawing that depends on it.
    if (SUCCEEDED(GetShader(kind, &current)) && current == shader)
        SetShader(kind, 0);
    shaders_.Remove(shader);
    return S_OK;
}

// Asks the device which shader is set and looks up its handle by pointer. The result is 0 when
// none is set.
STDMETHODIMP CD3D9Screen::GetShader(UINT kind, DeviceHandle* shader) noexcept
{
    if (!shader)
        return E_POINTER;
    *shader = 0;
    if (kind != SHADER_VERTEX && kind != SHADER_PIXEL)
        return E_INVALIDARG;
    if (!device_)
        return E_FAIL;
    ComPtr<IDirect3DPixelShader9> pixel;
    ComPtr<IDirect3DVertexShader9> vertex;
    const HRESULT hr =
        kind == SHADER_PIXEL ? device_->GetPixelShader(pixel.put()) : device_->GetVertexShader(vertex.put());
    shaders_.ForEach([&](DeviceHandle token, const Shader& entry) {
        // The null tests matter because each entry leaves one pointer empty: with no pixel shader
        // set, a bare comparison would match every vertex shader in the table.
        if ((pixel && entry.pixel.Get() == pixel.Get()) || (vertex && entry.vertex.Get() == vertex.Get()))
            *shader = token;
    });
    return hr;
}

// Handle 0 returns that stage to the fixed pipeline. A handle of the other kind is refused before
// the device is touched.
STDMETHODIMP CD3D9Screen::SetShader(UINT kind, DeviceHandle shader) noexcept
{
    if (kind != SHADER_VERTEX && kind != SHADER_PIXEL)
        return E_INVALIDARG;
    if (!device_)
        return E_FAIL;
    Shader* found = shader ? shaders_.Find(shader) : nullptr;
    if (shader && (!found || found->kind != kind))
        return E_INVALIDARG;
    // Drawing collected so far belongs to the shader that was set until now.
    Flush2D();
    if (kind == SHADER_PIXEL)
        return device_->SetPixelShader(found ? found->pixel.Get() : nullptr);
    return device_->SetVertexShader(found ? found->vertex.Get() : nullptr);
}

} // namespace kinovane
