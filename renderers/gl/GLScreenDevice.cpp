// The render-device half of the OpenGL screen object.
#include "GLScreen.h"

#include "ScreenColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kinovane {

namespace {

// One row of a translation table between the renderer interface's constants and OpenGL's. ToGL and
// FromGL search the same rows in opposite directions.
struct ValuePair {
    UINT ours;
    GLenum theirs;
};

constexpr ValuePair kFillModes[] = {{FILL_POINT, GL_POINT}, {FILL_SOLID, GL_FILL}, {FILL_WIREFRAME, GL_LINE}};
constexpr ValuePair kCompare[] = {{CMP_NEVER, GL_NEVER},         {CMP_LESS, GL_LESS},       {CMP_EQUAL, GL_EQUAL},
                                  {CMP_LESSEQUAL, GL_LEQUAL},    {CMP_GREATER, GL_GREATER}, {CMP_NOTEQUAL, GL_NOTEQUAL},
                                  {CMP_GREATEREQUAL, GL_GEQUAL}, {CMP_ALWAYS, GL_ALWAYS}};
// Used for the destination factor as well as the source factor, in both directions.
constexpr ValuePair kSourceBlend[] = {
    {BLEND_ZERO, GL_ZERO},
    {BLEND_ONE, GL_ONE},
    {BLEND_SRCCOLOR, GL_SRC_COLOR},
    {BLEND_INVSRCCOLOR, GL_ONE_MINUS_SRC_COLOR},
    {BLEND_SRCALPHA, GL_SRC_ALPHA},
    {BLEND_INVSRCALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {BLEND_DESTALPHA, GL_DST_ALPHA},
    {BLEND_INVDESTALPHA, GL_ONE_MINUS_DST_ALPHA},
    {BLEND_DESTCOLOR, GL_DST_COLOR},
    {BLEND_INVDESTCOLOR, GL_ONE_MINUS_DST_COLOR},
    {BLEND_SRCALPHASAT, GL_SRC_ALPHA_SATURATE},
};
constexpr ValuePair kStencilOps[] = {{STENCIL_OP_KEEP, GL_KEEP},       {STENCIL_OP_ZERO, GL_ZERO},
                                     {STENCIL_OP_REPLACE, GL_REPLACE}, {STENCIL_OP_INCR, GL_INCR},
                                     {STENCIL_OP_DECR, GL_DECR},       {STENCIL_OP_INVERT, GL_INVERT}};

// A value missing from its table passes unchanged either way.
template <std::size_t N>
GLenum ToGL(const ValuePair (&table)[N], UINT value)
{
    for (const ValuePair& row : table)
        if (row.ours == value)
            return row.theirs;
    return value;
}

// The reverse lookup, used by GetRenderState on values read back from OpenGL. The first matching
// row wins, so an OpenGL value should appear once in a table.
template <std::size_t N>
UINT FromGL(const ValuePair (&table)[N], GLenum value)
{
    for (const ValuePair& row : table)
        if (row.theirs == value)
            return row.ours;
    return value;
}

// For names that yield a single integer only. GL_POLYGON_MODE writes two, so GetRenderState
// queries that one with its own array.
GLint ReadInteger(GLenum name)
{
    // A query that OpenGL rejects writes nothing, so the result is then 0.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

struct PrimitiveMode {
    UINT type;
    GLenum mode;
};
// BeginPrimitive refuses a type that has no row here, unlike ToGL, which passes unknown values on.
constexpr PrimitiveMode kPrimitiveModes[] = {
    {PRIM_POINTLIST, GL_POINTS},
    {PRIM_LINELIST, GL_LINES},
    {PRIM_LINESTRIP, GL_LINE_STRIP},
    {PRIM_TRIANGLELIST, GL_TRIANGLES},
    {PRIM_TRIANGLESTRIP, GL_TRIANGLE_STRIP},
    {PRIM_TRIANGLEFAN, GL_TRIANGLE_FAN},
    {PRIM_POLYGON, GL_POLYGON},
};

// Stands in when CreateShader gets no vertex source. It copies gl_Vertex to gl_Position without a
// matrix, so positions must already be in clip space. Only the "vertex" varying goes through the
// model-view matrix.
constexpr char kDefaultVertexShader[] =
    "varying vec3 vertex;varying vec3 normal;void main(void){   vertex = vec3(gl_ModelViewMatrix * gl_Vertex);   "
    "normal = vec3(gl_Normal);   gl_Position = gl_Vertex;}";

} // namespace

bool CGLScreen::ValidStage(UINT stage) const
{
    // The unsigned comparison has to come first. A stage of 0xFFFFFFFF would become -1 in the cast
    // and pass the second test by itself.
    return context_ && stage < kLayerCount && int(stage) < gl_.textureUnits;
}

void CGLScreen::ActiveUnit(UINT stage)
{
    // Selects the unit for the texture calls that follow and leaves it selected. Callers run
    // ValidStage first, so the sum stays within the units the driver has.
    if (gl_.HasMultitexture())
        gl_.activeTexture(GL_TEXTURE0_ARB + stage);
}

STDMETHODIMP CGLScreen::Begin3D() noexcept
{
    if (!context_)
        return E_FAIL;
    // An open BeginPrimitive is closed before the 2D pass is left, since state calls are errors
    // until glEnd.
    if (primitive_)
        EndPrimitive();
    End2DPass();
    return S_OK;
}

STDMETHODIMP CGLScreen::End3D() noexcept
{
    if (!context_)
        return E_FAIL;
    // The counterpart of Begin3D: 2D drawing resumes from here.
    Prepare2DPass();
    return S_OK;
}

STDMETHODIMP CGLScreen::GetRenderState(UINT state, UINT* value) noexcept
{
    if (!value)
        return E_POINTER;
    if (!context_)
        return E_FAIL;
    // Enable flags, fill mode, blend factors and depth function are read from OpenGL itself, so
    // they also reflect changes made outside SetRenderState. The other states come from members.
    switch (state) {
    case RS_ZENABLE:
        *value = glIsEnabled(GL_DEPTH_TEST) ? 1 : 0;
        break;
    case RS_ALPHABLEND:
        *value = glIsEnabled(GL_BLEND) ? 1 : 0;
        break;
    case RS_ALPHATESTENABLE:
        *value = glIsEnabled(GL_ALPHA_TEST) ? 1 : 0;
        break;
    case RS_STENCIL_ENABLE:
        *value = glIsEnabled(GL_STENCIL_TEST) ? 1 : 0;
        break;
    case RS_FILLMODE: {
        // OpenGL returns a front and a back mode. The front one is reported, as SetRenderState
        // sets the front one.
        GLint modes[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        *value = FromGL(kFillModes, GLenum(modes[0]));
        break;
    }
    case RS_SRCBLEND:
        *value = FromGL(kSourceBlend, GLenum(ReadInteger(GL_BLEND_SRC)));
        break;
    case RS_DESTBLEND:
        *value = FromGL(kSourceBlend, GLenum(ReadInteger(GL_BLEND_DST)));
        break;
    case RS_ZTEST:
        *value = FromGL(kCompare, GLenum(ReadInteger(GL_DEPTH_FUNC)));
        break;
    // From here on the answer is the value last stored, in the caller's own terms, with no
    // translation back.
    case RS_BLENDFACTOR:
        *value = blendFactor_;
        break;
    case RS_COLORBLEND:
        *value = colorBlend_ ? 1 : 0;
        break;
    case RS_ALPHATEST:
        *value = alphaFunction_;
        break;
    case RS_ALPHAREF:
        *value = alphaReference_;
        break;
    case RS_STENCIL_REF:
        *value = stencilReference_;
        break;
    case RS_STENCIL_FUNC:
        *value = stencilFunction_;
        break;
    case RS_STENCIL_FAIL:
        *value = stencilFail_;
        break;
    case RS_STENCIL_PASS:
        *value = stencilPass_;
        break;
    case RS_STENCIL_DEPTH_FAIL:
        *value = stencilDepthFail_;
        break;
    case RS_STENCIL_MASK:
        *value = stencilReadMask_;
        break;
    case RS_STENCIL_WRITEMASK:
        *value = stencilWriteMask_;
        break;
    case RS_COORDSYSTEM:
        *value = coordSystem_;
        break;
    default:
        // An unknown state leaves *value untouched.
        return E_FAIL;
    }
    return S_OK;
}

STDMETHODIMP CGLScreen::SetRenderState(UINT state, UINT value) noexcept
{
    if (!context_)
        return E_FAIL;
    // Any nonzero value turns the capability on, not just 1.
    auto enable = [](GLenum capability, UINT on) { on ? glEnable(capability) : glDisable(capability); };
    // Render states change what the open 2D primitive would draw.
    switch (state) {
    case RS_ZENABLE:
        Flush();
        enable(GL_DEPTH_TEST, value);
        break;
    case RS_ALPHABLEND:
        Flush();
        enable(GL_BLEND, value);
        break;
    case RS_ALPHATESTENABLE:
        Flush();
        enable(GL_ALPHA_TEST, value);
        break;
    case RS_STENCIL_ENABLE:
        Flush();
        enable(GL_STENCIL_TEST, value);
        break;
    case RS_FILLMODE:
        Flush();
        glPolygonMode(GL_FRONT, ToGL(kFillModes, value));
        break;
    case RS_SRCBLEND:
    case RS_DESTBLEND:
        Flush();
        (state == RS_SRCBLEND ? blendSource_ : blendDest_) = ToGL(kSourceBlend, value);
        // The factor that was not named in this call is sent again with its stored value.
        glBlendFunc(blendSource_, blendDest_);
        break;
    case RS_BLENDFACTOR:
        // No Flush, as no OpenGL state changes here. The new factor applies to vertices that
        // DrawDevice and Color handle from now on, and only while colorBlend_ is set.
        blendFactor_ = value;
        for (std::size_t i = 0; i < 4; ++i)
            blendChannels_[i] = float((value >> (8 * i)) & 0xFF) / 255.0f;
        break;
    case RS_COLORBLEND:
        Flush();
        colorBlend_ = value != 0;
        // Source-alpha blending turns the scaled vertex alpha into opacity. A value of 0 sets the
        // same function but then switches GL_BLEND off, whatever RS_ALPHABLEND had asked for.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        enable(GL_BLEND, value);
        break;
    case RS_ZTEST:
        Flush();
        glDepthFunc(ToGL(kCompare, value));
        break;
    case RS_ALPHATEST:
    case RS_ALPHAREF:
        Flush();
        (state == RS_ALPHATEST ? alphaFunction_ : alphaReference_) = value;
        // OpenGL wants the reference as a fraction: 128 becomes about 0.502, and 255 becomes 1.
        glAlphaFunc(ToGL(kCompare, alphaFunction_), float(alphaReference_) / 255.0f);
        break;
    case RS_STENCIL_REF:
    case RS_STENCIL_FUNC:
    case RS_STENCIL_MASK:
        Flush();
        (state == RS_STENCIL_REF    ? stencilReference_
         : state == RS_STENCIL_FUNC ? stencilFunction_
                                    : stencilReadMask_) = value;
        glStencilFunc(ToGL(kCompare, stencilFunction_), GLint(stencilReference_), stencilReadMask_);
        break;
    case RS_STENCIL_FAIL:
    case RS_STENCIL_DEPTH_FAIL:
    case RS_STENCIL_PASS:
        Flush();
        (state == RS_STENCIL_FAIL         ? stencilFail_
         : state == RS_STENCIL_DEPTH_FAIL ? stencilDepthFail_
                                          : stencilPass_) = value;
        // The argument order is fixed by OpenGL: stencil test failed, depth test failed, both
        // passed.
        glStencilOp(ToGL(kStencilOps, stencilFail_), ToGL(kStencilOps, stencilDepthFail_),
                    ToGL(kStencilOps, stencilPass_));
        break;
    case RS_STENCIL_WRITEMASK:
        Flush();
        stencilWriteMask_ = value;
        // OpenGL applies this mask to glClear too, so Clear changes only the stencil bits that are
        // set in it.
        glStencilMask(value);
        break;
    case RS_COORDSYSTEM:
        Flush();
        coordSystem_ = value;
        // 1 makes counter-clockwise faces the front, and every other value clockwise ones.
        frontFace_ = value == 1 ? GL_CCW : GL_CW;
        glFrontFace(frontFace_);
        // The next 2D pass restores this face, not the one of the frame's start.
        savedFrontFace_ = GLint(frontFace_);
        break;
    default:
        return E_FAIL;
    }
    return S_OK;
}

STDMETHODIMP CGLScreen::EnableLayer(UINT stage, UINT mode) noexcept
{
    if (!ValidStage(stage))
        return E_FAIL;
    // Succeeds without touching any state when there is only one unit to work with.
    if (!gl_.HasMultitexture())
        return S_OK;
    Flush();
    ActiveUnit(stage);
    // A bump map stage does not texture through the fixed pipeline, so its unit is turned off.
    if (mode == MODE_BUMPMAP) {
        glDisable(GL_TEXTURE_2D);
        return S_OK;
    }
    glEnable(GL_TEXTURE_2D);
    // The combine settings below have an effect only in GL_COMBINE mode.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // GL_ADD_SIGNED computes source 0 + texture - 0.5, so a detail texel of 0.5 leaves 0.6 at 0.6,
    // while a brighter one lightens it. GL_MODULATE multiplies: 0.6 and 0.5 give 0.3.
    const GLint combine = mode == MODE_DETAILMAP ? GL_ADD_SIGNED : GL_MODULATE;
    // GL_PREVIOUS continues from the result of the unit before, so alpha and detail maps build on
    // lower stages. The other modes start again from the vertex colour and drop what lower units
    // produced.
    const GLint source0 = (mode == MODE_ALPHAMAP || mode == MODE_DETAILMAP) ? GL_PREVIOUS : GL_PRIMARY_COLOR;
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, combine);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    return S_OK;
}

STDMETHODIMP CGLScreen::DisableLayer(UINT stage) noexcept
{
    if (!ValidStage(stage))
        return E_FAIL;
    Flush();
    ActiveUnit(stage);
    // The texture stays bound to the unit, so enabling the unit again brings it back without
    // another SetTexture.
    glDisable(GL_TEXTURE_2D);
    return S_OK;
}

STDMETHODIMP CGLScreen::SetZOffset(UINT fillMode, float depth, float slope) noexcept
{
    if (!context_)
        return E_FAIL;
    // Written as a negated comparison so that NaN is caught too. Such input counts as success and
    // leaves any earlier offset in force.
    if (!(depth > 0.0f) || !(slope > 0.0f))
        return S_OK;
    Flush();
    // Each fill mode has its own enable flag, but OpenGL keeps a single offset pair for all three.
    // The last call therefore decides the amount for every mode that is enabled.
    switch (fillMode) {
    case FILL_POINT:
        glEnable(GL_POLYGON_OFFSET_POINT);
        glPolygonOffset(0.5f, slope);
        break;
    case FILL_SOLID:
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, slope);
        break;
    case FILL_WIREFRAME:
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(1.0f, slope);
        break;
    default:
        break;
    }
    return S_OK;
}

STDMETHODIMP CGLScreen::DisableZOffset(UINT fillMode) noexcept
{
    if (!context_)
        return E_FAIL;
    Flush();
    // Only the enable flag is cleared. The offset pair stays stored in OpenGL, and an unknown fill
    // mode changes nothing yet still succeeds.
    if (fillMode == FILL_POINT)
        glDisable(GL_POLYGON_OFFSET_POINT);
    else if (fillMode == FILL_SOLID)
        glDisable(GL_POLYGON_OFFSET_FILL);
    else if (fillMode == FILL_WIREFRAME)
        glDisable(GL_POLYGON_OFFSET_LINE);
    return S_OK;
}

STDMETHODIMP CGLScreen::GetPointSize(float* size) noexcept
{
    if (!size)
        return E_POINTER;
    if (!context_)
        return E_FAIL;
    glGetFloatv(GL_POINT_SIZE, size);
    return S_OK;
}

STDMETHODIMP CGLScreen::SetPointSize(float size) noexcept
{
    // OpenGL rejects sizes of zero or less. The negated test refuses NaN as well.
    if (!context_ || !(size > 0.0f))
        return E_FAIL;
    Flush();
    glPointSize(size);
    return S_OK;
}

STDMETHODIMP CGLScreen::CheckLayer(UINT stage, DeviceHandle* image) noexcept
{
    if (!image)
        return E_POINTER;
    return ValidStage(stage) ? S_OK : E_FAIL;
}

STDMETHODIMP CGLScreen::SetTexture(UINT stage, DeviceHandle image) noexcept
{
    if (!ValidStage(stage))
        return E_FAIL;
    // A handle of 0 is let through and unbinds the unit. Any other must name one of the screen's
    // images, because glBindTexture would create a new, empty texture for an unknown name.
    if (image && !FindImage(image))
        return E_INVALIDARG;
    Flush();
    ActiveUnit(stage);
    // Binding does not enable texturing. That takes EnableLayer or ActivateLayer on the same
    // stage.
    glBindTexture(GL_TEXTURE_2D, image);
    return S_OK;
}

STDMETHODIMP CGLScreen::CheckLayerOp(UINT stage, UINT state, UINT* value) noexcept
{
    if (!value)
        return E_POINTER;
    return (ValidStage(stage) && state >= LAYER_COLOROP && state <= LAYER_TEXCOORDINDEX) ? S_OK : E_FAIL;
}

STDMETHODIMP CGLScreen::ActivateLayer(UINT stage, UINT state, UINT) noexcept
{
    if (!ValidStage(stage) || state < LAYER_COLOROP || state > LAYER_TEXCOORDINDEX)
        return E_FAIL;
    Flush();
    ActiveUnit(stage);
    glEnable(GL_TEXTURE_2D);
    return S_OK;
}

STDMETHODIMP CGLScreen::GetBatchSize(int* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = batchSize_;
    return S_OK;
}

STDMETHODIMP CGLScreen::SetBatchSize(int count) noexcept
{
    if (count <= 0)
        return E_INVALIDARG;
    // Immediate mode has no device buffer: the size is only kept.
    batchSize_ = count;
    return S_OK;
}

namespace {

// Window pixels to clip space around one draw: x' = 2x / W - 1,
// y' = 1 - 2y / H, z' = z, with W and H the clip rectangle's size.
class CPixelProjection {
public:
    // Replaces the projection matrix for as long as the object lives. The model-view matrix is
    // left alone and still applies to the vertices.
    explicit CPixelProjection(const RECT& clip)
    {
        // With an 800 by 600 clip rectangle, pixel (400, 300) maps to 2 * 400 / 800 - 1 = 0 and 1
        // - 2 * 300 / 600 = 0, the centre. Pixel (0, 0) maps to (-1, 1), the top left corner.
        float width = float(clip.right - clip.left), height = std::fabs(float(clip.top - clip.bottom));
        // An empty clip rectangle would otherwise divide by zero below.
        if (width == 0.0f)
            width = 1.0f;
        if (height == 0.0f)
            height = 1.0f;
        // OpenGL reads the array column by column, so the last four numbers are the translation,
        // not the bottom row.
        const GLfloat projection[16] = {2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(projection);
    }
    ~CPixelProjection()
    {
        // The pop acts on whichever matrix stack is current, so code running while the object
        // lives must leave GL_PROJECTION selected. Afterwards GL_MODELVIEW is current, whatever
        // was selected before.
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    CPixelProjection(const CPixelProjection&) = delete;
    CPixelProjection& operator=(const CPixelProjection&) = delete;
};

} // namespace

HRESULT CGLScreen::DrawDevice(GLenum mode, const tagDeviceVertex* vertices, int count)
{
    if (!vertices)
        return E_POINTER;
    if (count <= 0 || !context_)
        return E_FAIL;
    // Growing scratch_ can throw, and the public callers are noexcept, so an exception escaping
    // from here would end the process. The work therefore runs inside ComBoundary.
    return ComBoundary([&]() -> HRESULT {
        // Must precede the array setup, since client state and matrix calls do not belong inside
        // an open glBegin.
        Flush();
        // The records become one vertex array: homogeneous positions relative
        // to the clip rectangle (w = 1 / rhw), colours as red, green, blue,
        // alpha bytes, and the texture coordinates of every unit.
        scratch_.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const tagDeviceVertex& v = vertices[i];
            std::uint32_t color = v.color;
            if (colorBlend_) {
                // Example: a vertex alpha of 128 with a factor alpha of 128 gives 128 * 128 / 255
                // = 64.25, rounded to 64.
                const auto alpha = std::uint32_t(std::lround(float(color >> 24) / 255.0f * blendChannels_[3] * 255.0f));
                color = (color & 0x00FFFFFFu) | (std::min<std::uint32_t>(alpha, 255) << 24);
            }
            // Multiplying x, y and z by w cancels out in OpenGL's division by w, so the pixel
            // position is kept while textures are interpolated in perspective. With rhw = 0.5, w
            // is 2, and x = 100 is stored as 200 and divided back to 100. An rhw of 0 is taken as
            // w = 1.
            const float w = v.rhw != 0.0f ? 1.0f / v.rhw : 1.0f;
            // The colour is packed as 0xAARRGGBB: 0xFF204060 becomes the bytes 20, 40, 60, FF.
            scratch_[std::size_t(i)] = {
                {(v.x - float(clip_.left)) * w, (v.y - float(clip_.top)) * w, v.z * w, w},
                {GLubyte(color >> 16), GLubyte(color >> 8), GLubyte(color), GLubyte(color >> 24)},
                {v.u, v.v}};
        }
        const GLsizei stride = sizeof(GLDeviceVertex);
        // Without clientActiveTexture only the current unit's coordinate array can be set. The cap
        // matches the one in ValidStage.
        const int units = gl_.clientActiveTexture ? std::min(gl_.textureUnits, int(kLayerCount)) : 1;
        // Lives until the lambda returns, so the old projection comes back after the draw.
        CPixelProjection projection(clip_);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // OpenGL keeps these addresses and reads through them in glDrawArrays, so scratch_ must
        // not be resized in between.
        glVertexPointer(4, GL_FLOAT, stride, scratch_[0].position);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, scratch_[0].color);
        for (int unit = 0; unit < units; ++unit) {
            if (gl_.clientActiveTexture)
                gl_.clientActiveTexture(GL_TEXTURE0_ARB + unit);
            // Every unit gets the same coordinate pair, as a vertex record carries only one.
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, scratch_[0].texture);
        }
        glDrawArrays(mode, 0, count);
        // Counting down leaves unit 0 as the active client unit, which later array calls rely on.
        for (int unit = units - 1; unit >= 0; --unit) {
            if (gl_.clientActiveTexture)
                gl_.clientActiveTexture(GL_TEXTURE0_ARB + unit);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        return S_OK;
    });
}

STDMETHODIMP CGLScreen::DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept
{
    // The count is in vertices, not triangles: 6 vertices make two separate triangles, and one or
    // two left over are ignored by OpenGL.
    return DrawDevice(GL_TRIANGLES, vertices, count);
}

STDMETHODIMP CGLScreen::DrawLines(const tagDeviceVertex* vertices, int count) noexcept
{
    // Every two vertices form a line of their own, and lines are not joined.
    return DrawDevice(GL_LINES, vertices, count);
}

STDMETHODIMP CGLScreen::DrawPoints(const tagDeviceVertex* vertices, int count) noexcept
{
    return DrawDevice(GL_POINTS, vertices, count);
}

STDMETHODIMP CGLScreen::BeginPrimitive(UINT type) noexcept
{
    const PrimitiveMode* found = std::find_if(std::begin(kPrimitiveModes), std::end(kPrimitiveModes),
                                              [&](const PrimitiveMode& row) { return row.type == type; });
    // Primitives cannot nest: a second begin fails and leaves the open one running.
    if (primitive_ || found == std::end(kPrimitiveModes) || !context_)
        return E_FAIL;
    // Ends any open 2D primitive, because glBegin inside another glBegin is an error.
    Flush();
    glBegin(found->mode);
    primitive_ = type;
    return S_OK;
}

STDMETHODIMP CGLScreen::EndPrimitive() noexcept
{
    if (!primitive_)
        return E_FAIL;
    // primitive_ is set only after a glBegin, so this glEnd has a partner.
    glEnd();
    primitive_ = 0;
    return S_OK;
}

STDMETHODIMP CGLScreen::Vertex2(float x, float y) noexcept
{
    if (!primitive_)
        return E_FAIL;
    // The point is relative to the drawing origin and is made relative to the clip rectangle: x =
    // 5 with origin 10 and clip left 4 gives 11. The depth stays just below 1.
    glVertex4f(x + float(origin_.x) - float(clip_.left), y + float(origin_.y) - float(clip_.top), 0.999999f, 1.0f);
    return S_OK;
}

STDMETHODIMP CGLScreen::Vertex3(float x, float y, float z) noexcept
{
    if (!primitive_)
        return E_FAIL;
    // Unlike Vertex2, this adds no origin and subtracts no clip offset. The coordinates go to the
    // current matrices as they are.
    glVertex4f(x, y, z, 1.0f);
    return S_OK;
}

STDMETHODIMP CGLScreen::TexCoord(float u, float v) noexcept
{
    if (!context_)
        return E_FAIL;
    // Allowed inside or outside a primitive. It sets the current coordinate, which later vertices
    // pick up, so it must come before the vertex it belongs to.
    glTexCoord2f(u, v);
    return S_OK;
}

STDMETHODIMP CGLScreen::Color(UINT color) noexcept
{
    if (!context_)
        return E_FAIL;
    // Alpha is forced to opaque here, so the top byte of the argument counts only when colorBlend_
    // is set. It is then scaled by the factor and truncated: 200 * 200 / 255 = 156.86 becomes 156.
    std::uint32_t vertex = 0xFF000000u | (ToVertexColor(color) & 0x00FFFFFFu);
    if (colorBlend_)
        vertex =
            (vertex & 0x00FFFFFFu) | (std::uint32_t(float(color >> 24) / 255.0f * blendChannels_[3] * 255.0f) << 24);
    // Like TexCoord, this sets a current value for the vertices that follow.
    glColor4ub(GLubyte(vertex >> 16), GLubyte(vertex >> 8), GLubyte(vertex), GLubyte(vertex >> 24));
    return S_OK;
}

STDMETHODIMP CGLScreen::ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format,
                                   UINT* bytesPerPixel) noexcept
{
    if (!rect || !pixels || !format || !bytesPerPixel)
        return E_POINTER;
    if (!context_)
        return E_FAIL;
    // A row needs four bytes per pixel, so a rectangle 100 wide needs a pitch of at least 400.
    // With a larger pitch the bytes between rows are not written.
    if (rect->right <= rect->left || rect->bottom <= rect->top || pitch < UINT(rect->right - rect->left) * 4)
        return E_INVALIDARG;
    // The row buffer may have to grow and throw, so this part runs inside ComBoundary as in
    // DrawDevice.
    return ComBoundary([&]() -> HRESULT {
        Flush();
        glFinish();
        // Only the part inside the window is read; it lands where it lies
        // within the caller's rectangle, rows top-down, `pitch` bytes apart.
        RECT inside{};
        // Where the rectangle leaves the window, the caller's bytes stay as they were. With no
        // overlap at all, nothing is written but the format is still reported and the call
        // succeeds.
        if (IntersectRect(&inside, rect, &client_)) {
            const int width = inside.right - inside.left, height = inside.bottom - inside.top;
            std::vector<BYTE>& rows = readRows_;
            // Rows of four-byte pixels meet OpenGL's default pack alignment of 4, so they come
            // back without padding.
            rows.resize(std::size_t(width) * std::size_t(height) * 4);
            // Reads the frame being drawn, not the one on display.
            glReadBuffer(GL_BACK);
            // OpenGL counts rows from the bottom. In a window 600 high, an area from 100 to 150
            // starts at row 600 - 150 = 450.
            glReadPixels(inside.left, client_.bottom - inside.bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                         rows.data());
            for (int y = 0; y < height; ++y) {
                // The last row read is the top one: with a height of 50, y = 0 takes row 49.
                const BYTE* from = rows.data() + std::size_t(height - 1 - y) * std::size_t(width) * 4;
                // If the rectangle starts 10 pixels left of the window, the first pixel lands 40
                // bytes into the row.
                BYTE* to = pixels + std::size_t(inside.top - rect->top + y) * pitch +
                           std::size_t(inside.left - rect->left) * 4;
                std::memcpy(to, from, std::size_t(width) * 4);
            }
        }
        *format = RGBA_8888;
        *bytesPerPixel = 4;
        return S_OK;
    });
}

STDMETHODIMP CGLScreen::Clear(UINT color) noexcept
{
    if (!context_)
        return E_FAIL;
    Flush();
    // The lowest byte is red and the top byte alpha, so 0x000000FF clears to red with alpha 0.
    glClearColor(float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                 float((color >> 16) & 0xFF) / 255.0f, float((color >> 24) & 0xFF) / 255.0f);
    // A top byte of exactly 0x80 selects a colour that ToVertexColor has to translate. Its result
    // has red in bits 16 to 23, the reverse of the argument's order, and the clear then uses alpha
    // 0.
    if ((color >> 24) == 0x80) {
        const std::uint32_t system = ToVertexColor(color);
        glClearColor(float((system >> 16) & 0xFF) / 255.0f, float((system >> 8) & 0xFF) / 255.0f,
                     float(system & 0xFF) / 255.0f, 0.0f);
    }
    // glClear obeys the depth write mask, so with depth writes off the depth buffer would keep its
    // old contents. The mask is opened for the clear and then put back.
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDepthMask(depthWrites);
    // The colour is not left behind for a later glClear.
    glClearColor(0, 0, 0, 0);
    return S_OK;
}

STDMETHODIMP CGLScreen::CreateShader(UINT kind, const char* source, UINT length, UINT, DeviceHandle* shader) noexcept
{
    if (!shader)
        return E_POINTER;
    *shader = 0;
    if (kind != SHADER_VERTEX && kind != SHADER_PIXEL)
        return E_INVALIDARG;
    if (!context_ || !gl_.HasShaders())
        return E_FAIL;
    // Only a vertex shader has a default source. The caller's length is replaced by the text's
    // own, less the terminating zero.
    if (!source && kind == SHADER_VERTEX) {
        source = kDefaultVertexShader;
        length = UINT(sizeof kDefaultVertexShader - 1);
    }
    if (!source)
        return E_POINTER;
    if (length == 0)
        return E_FAIL;
    Flush();
    // Each shader gets a program of its own holding a single object. Selecting a pixel shader
    // therefore replaces a selected vertex shader, and the other way round.
    const GLuint program = gl_.createProgram();
    const GLuint object = gl_.createShader(kind == SHADER_PIXEL ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    // OpenGL is given the length, so the source need not end in a zero.
    const GLint sourceLength = GLint(length);
    gl_.shaderSource(object, 1, &source, &sourceLength);
    gl_.compileShader(object);
    GLint compiled = 0, linked = 0, attached = 0;
    gl_.getShaderiv(object, GL_COMPILE_STATUS, &compiled);
    if (compiled == 1) {
        gl_.attachShader(program, object);
        gl_.getProgramiv(program, GL_ATTACHED_SHADERS, &attached);
        if (attached >= 1) {
            gl_.linkProgram(program);
            gl_.getProgramiv(program, GL_LINK_STATUS, &linked);
        }
    }
    // linked stays 0 if compiling, attaching or linking fails, so this one test covers all three.
    if (linked == 1) {
        // A linked program keeps its executable, so the shader object is no longer needed.
        gl_.detachShader(program, object);
        gl_.deleteShader(object);
        programs_.push_back(program);
        *shader = program;
        return S_OK;
    }
    // Both objects are released on failure, and *shader keeps the 0 it was given at the start.
    gl_.deleteShader(object);
    gl_.deleteProgram(program);
    return E_FAIL;
}

STDMETHODIMP CGLScreen::DeleteShader(UINT kind, DeviceHandle shader) noexcept
{
    if (kind != SHADER_VERTEX && kind != SHADER_PIXEL)
        return E_INVALIDARG;
    if (!context_ || !gl_.HasShaders())
        return E_FAIL;
    const auto found = std::find(programs_.begin(), programs_.end(), GLuint(shader));
    if (found == programs_.end())
        return E_INVALIDARG;
    Flush();
    // OpenGL only marks a program for deletion while it is in use, so it is taken out of use
    // first.
    if (GLuint(ReadInteger(GL_CURRENT_PROGRAM)) == shader)
        gl_.useProgram(0);
    // CreateShader detaches its object after linking, so for its programs this list comes back
    // empty.
    GLuint objects[5] = {};
    GLsizei count = 0;
    gl_.getAttachedShaders(shader, 5, &count, objects);
    for (GLsizei i = 0; i < count && i < 5; ++i) {
        gl_.detachShader(shader, objects[i]);
        gl_.deleteShader(objects[i]);
    }
    gl_.deleteProgram(shader);
    // From here on the handle is refused by SetShader and DeleteShader.
    programs_.erase(found);
    return S_OK;
}

STDMETHODIMP CGLScreen::GetShader(UINT kind, DeviceHandle* shader) noexcept
{
    if (!shader)
        return E_POINTER;
    *shader = 0;
    // The kind is only checked for validity. One program is current at a time, so both kinds get
    // the same answer, and 0 means that none is in use.
    if (kind != SHADER_VERTEX && kind != SHADER_PIXEL)
        return E_INVALIDARG;
    if (!context_)
        return E_FAIL;
    *shader = DeviceHandle(ReadInteger(GL_CURRENT_PROGRAM));
    return S_OK;
}

STDMETHODIMP CGLScreen::SetShader(UINT kind, DeviceHandle shader) noexcept
{
    if (kind != SHADER_VERTEX && kind != SHADER_PIXEL)
        return E_INVALIDARG;
    if (!context_ || !gl_.HasShaders())
        return E_FAIL;
    // 0 is accepted and returns drawing to the fixed pipeline. Any other handle must come from
    // CreateShader and not have been deleted.
    if (shader && std::find(programs_.begin(), programs_.end(), GLuint(shader)) == programs_.end())
        return E_INVALIDARG;
    Flush();
    gl_.useProgram(shader);
    return S_OK;
}

} // namespace kinovane
