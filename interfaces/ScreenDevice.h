// The render interface of a renderer library: pre-transformed 3D batches,
// render states, texture layers, immediate primitives, read-back and shaders.
// A renderer's CreateScreenObject hands it out beside the object's
// IScreenObject (the 2D drawing surface of the toolkit).
#pragma once

#include "Kinovane_h.h"

#include <unknwn.h>

#include <cstdint>

// One vertex of DrawTriangles, DrawLines and DrawPoints and of the renderers'
// own batches: XYZRHW | DIFFUSE | TEX1 in Direct3D terms.
#pragma pack(push, 4)
struct tagDeviceVertex {
    float x;             // window client x in pixels
    float y;             // window client y in pixels, downwards
    float z;             // depth, 0 (near) to 1 (far)
    float rhw;           // reciprocal of the homogeneous w (1 for 2D)
    std::uint32_t color; // 0xAARRGGBB
    float u;
    float v;
};
#pragma pack(pop)
static_assert(sizeof(tagDeviceVertex) == 28);

// Image and shader handles that cross the interface: 32-bit tokens that the
// renderer maps to its own objects (never truncated pointers); 0 is none.
using DeviceHandle = std::uint32_t;

// Render-state ids of GetRenderState and SetRenderState.
enum eRenderState : unsigned {
    RS_ZENABLE = 1,
    RS_FILLMODE = 2,
    RS_ALPHABLEND = 3,
    RS_SRCBLEND = 4,
    RS_DESTBLEND = 5,
    RS_BLENDFACTOR = 6,
    RS_COLORBLEND = 7,
    RS_LIGHTENABLE = 8, // kept by the view; never reaches a renderer
    RS_ZTEST = 9,
    RS_ALPHATESTENABLE = 10,
    RS_ALPHATEST = 11,
    RS_ALPHAREF = 12,
    RS_TEXTCOLOR = 100, // 100 to 104 are kept by the view
    RS_BACKCOLOR = 101,
    RS_LINECOLOR = 102,
    RS_FACECOLOR = 103,
    RS_VERTCOLOR = 104,
    RS_STENCIL_ENABLE = 200,
    RS_STENCIL_REF = 201,
    RS_STENCIL_FUNC = 202,
    RS_STENCIL_FAIL = 203,
    RS_STENCIL_PASS = 204,
    RS_STENCIL_DEPTH_FAIL = 205,
    RS_STENCIL_MASK = 206,
    RS_STENCIL_WRITEMASK = 207,
    RS_COORDSYSTEM = 300, // 1: clockwise faces are culled; other: counter-clockwise ones
};

enum eFillMode : unsigned { FILL_POINT = 1, FILL_SOLID = 2, FILL_WIREFRAME = 3 };

enum eBlendFactor : unsigned {
    BLEND_ZERO = 1,
    BLEND_ONE,
    BLEND_SRCCOLOR,
    BLEND_INVSRCCOLOR,
    BLEND_SRCALPHA,
    BLEND_INVSRCALPHA,
    BLEND_DESTALPHA,
    BLEND_INVDESTALPHA,
    BLEND_DESTCOLOR,
    BLEND_INVDESTCOLOR,
    BLEND_SRCALPHASAT,
    BLEND_BOTHINVSRCALPHA,
};

// Compare functions of RS_ZTEST, RS_ALPHATEST and RS_STENCIL_FUNC.
enum eCompareFunction : unsigned {
    CMP_NEVER = 1,
    CMP_LESS,
    CMP_EQUAL,
    CMP_LESSEQUAL,
    CMP_GREATER,
    CMP_NOTEQUAL,
    CMP_GREATEREQUAL,
    CMP_ALWAYS,
};

enum eStencilOp : unsigned {
    STENCIL_OP_KEEP = 1,
    STENCIL_OP_ZERO,
    STENCIL_OP_REPLACE,
    STENCIL_OP_INCR,
    STENCIL_OP_DECR,
    STENCIL_OP_INVERT,
};

// Texture-layer modes of EnableLayer; layers (stages) are 0 to 7.
enum eLayerMode : unsigned {
    MODE_COLORMAP = 0,
    MODE_ALPHAMAP,
    MODE_DETAILMAP,
    MODE_BUMPMAP,
    MODE_ENVMAP,
    MODE_LIGHTMAP,
};
inline constexpr unsigned kLayerCount = 8;

// Layer-state ids of CheckLayerOp and ActivateLayer (texture-stage states).
enum eLayerState : unsigned {
    LAYER_COLOROP = 1,
    LAYER_ALPHAOP,
    LAYER_COLORARG1,
    LAYER_COLORARG2,
    LAYER_ALPHAARG1,
    LAYER_ALPHAARG2,
    LAYER_TEXCOORDINDEX,
};

enum ePrimitiveType : unsigned {
    PRIM_POINTLIST = 1,
    PRIM_LINELIST,
    PRIM_LINESTRIP,
    PRIM_TRIANGLELIST,
    PRIM_TRIANGLESTRIP,
    PRIM_TRIANGLEFAN,
    PRIM_POLYGON,
};

enum eShaderKind : unsigned { SHADER_VERTEX = 1, SHADER_PIXEL = 2 };

// Pixel formats of images (IScreenObject::CreateImage) and of ReadPixels are
// the type library's eTextureFormat codes; 999 names a format outside them.
inline constexpr int kNoTextureFormat = 999;

inline constexpr int kDefaultBatchSize = 512;

// Every operation returns an HRESULT. Null pointers, counts of 0 or less and
// unknown ids are refused and change nothing.
struct IScreenDevice : public IUnknown {
    // Ends the 2D pass and prepares drawing of tagDeviceVertex records.
    virtual HRESULT STDMETHODCALLTYPE Begin3D() = 0;
    // Opens the 2D pass again.
    virtual HRESULT STDMETHODCALLTYPE End3D() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(UINT state, UINT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRenderState(UINT state, UINT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableLayer(UINT stage, UINT mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisableLayer(UINT stage) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZOffset(UINT fillMode, float depth, float slope) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisableZOffset(UINT fillMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPointSize(float* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPointSize(float size) = 0;
    // The image on the stage (Direct3D) or only a check of the stage (OpenGL).
    virtual HRESULT STDMETHODCALLTYPE CheckLayer(UINT stage, DeviceHandle* image) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTexture(UINT stage, DeviceHandle image) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckLayerOp(UINT stage, UINT state, UINT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ActivateLayer(UINT stage, UINT state, UINT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBatchSize(int* count) = 0;
    // Direct3D: the largest vertex count of one Draw call; OpenGL: only kept.
    virtual HRESULT STDMETHODCALLTYPE SetBatchSize(int count) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawTriangles(const tagDeviceVertex* vertices, int count) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawLines(const tagDeviceVertex* vertices, int count) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawPoints(const tagDeviceVertex* vertices, int count) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginPrimitive(UINT type) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndPrimitive() = 0;
    virtual HRESULT STDMETHODCALLTYPE Vertex2(float x, float y) = 0;
    virtual HRESULT STDMETHODCALLTYPE Vertex3(float x, float y, float z) = 0;
    virtual HRESULT STDMETHODCALLTYPE TexCoord(float u, float v) = 0;
    // An OLE colour (0x00BBGGRR) for the following immediate vertices.
    virtual HRESULT STDMETHODCALLTYPE Color(UINT color) = 0;
    // The back buffer's pixels inside rect, rows top-down, `pitch` bytes apart.
    virtual HRESULT STDMETHODCALLTYPE ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format,
                                                 UINT* bytesPerPixel) = 0;
    // Clears colour, depth (1.0) and stencil (0) of the clip rectangle.
    virtual HRESULT STDMETHODCALLTYPE Clear(UINT color) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved30(UINT argument) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateShader(UINT kind, const char* source, UINT length, UINT reserved,
                                                   DeviceHandle* shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteShader(UINT kind, DeviceHandle shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetShader(UINT kind, DeviceHandle* shader) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetShader(UINT kind, DeviceHandle shader) = 0;
};

// The export of a renderer library: one screen object, its IScreenDevice with
// one reference through `render` and its IScreenObject (no reference count,
// valid as long as the device) through `screen`. 0 on success; 1 when the
// object cannot be made (neither output written).
using CreateScreenObjectFunction = int(__cdecl*)(IUnknown** render, void** screen);
inline constexpr char kCreateScreenObjectName[] = "CreateScreenObject";

__CRT_UUID_DECL(IScreenDevice, 0x6ccde18b, 0x55a7, 0x458c, 0x99, 0xc0, 0x9c, 0xd4, 0xcb, 0xef, 0xeb, 0x16)
