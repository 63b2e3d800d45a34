// The screen object of the OpenGL renderer: the toolkit's drawing surface and
// the render device over a WGL context on the window. 2D drawing keeps one
// OpenGL primitive open across consecutive operations of the same kind.
#pragma once

#include "ScreenBase.h"
#include "ScreenDevice.h"
#include "com/ComObject.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <string>
#include <vector>

namespace kinovane {

// The OpenGL entry points that come from the driver rather than opengl32.
struct GLEntryPoints {
    // ValidStage refuses stages at or above this count, so with the starting value of 1 only stage
    // 0 is usable.
    int textureUnits = 1;
    PFNGLACTIVETEXTUREARBPROC activeTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC multiTexCoord2f = nullptr;
    void(WINAPI* addSwapHintRect)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETATTACHEDSHADERSPROC getAttachedShaders = nullptr;
    PFNGLDETACHSHADERPROC detachShader = nullptr;
    PFNGLDELETESHADERPROC deleteShader = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;

    // Both pointers are needed before any unit is switched. Where one is null, ActiveUnit does
    // nothing and calls act on the unit that is already current.
    bool HasMultitexture() const { return activeTexture && multiTexCoord2f; }
    // The shader methods ask this before they call through any of the shader pointers above, which
    // start out null.
    bool HasShaders() const;
};

// True when `name` is one of the blank-separated names of `extensions`.
bool HasExtension(const char* extensions, const char* name);

class CGLScreen : public CComObject<IScreenDevice>, public CScreenBase {
public:
    CGLScreen();
    CGLScreen(const CGLScreen&) = delete;
    CGLScreen& operator=(const CGLScreen&) = delete;

    static long LiveObjects();
    // Returns a reference into this object, so it must not be used after the screen is gone.
    const GLEntryPoints& EntryPoints() const { return gl_; }

    // IScreenObject: frame and context
    int BeginFrame() override;
    int EndFrame() override;
    int Create(HWND window) override;
    int Destroy() override;
    int Resize() override;
    int Present() override;
    BOOL InvalidateRect(const RECT* rect) override;
    BOOL SetClipRect(const RECT* rect) override;
    // IScreenObject: drawing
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
    STDMETHODIMP Vertex3(float x, float y, float z) noexcept override;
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

protected:
    // Protected, so outside code can neither delete the object directly nor place one on the
    // stack.
    ~CGLScreen() override;

    void AddLine(const ScreenLine& line) override;
    void AddPoint(int x, int y, std::uint32_t color) override;
    void AddImageQuad(float x, float y, float w, float h, float u0, float v0, float u1, float v1) override;
    void BeginTextBlend() override;
    void EndTextBlend() override;
    std::uint32_t TextVertexColor(UiColor color) const override;

    // Looks the extensions and entry points up in the current context.
    virtual void LookUpExtensions(const char* extensions);

private:
    // The real kinds count up from 0, which is why "nothing open" is -1.
    enum Kind { kKindNone = -1, kKindTriangles, kKindLines, kKindPoints, kKindQuads };
    struct Image {
        GLuint name = 0;
        int width = 0, height = 0;
        int textureWidth = 0, textureHeight = 0;
        int pixelBytes = 0;
        int type = 0;
        GLenum pixelFormat = 0, pixelType = 0;
        GLint internalFormat = 0;
        std::vector<BYTE> pixels;
    };

    void Set2DState();
    void Prepare2DPass();
    void End2DPass();
    void SetKind(Kind kind);
    // The device methods call this before they change OpenGL state or draw, because OpenGL rejects
    // most calls between glBegin and glEnd.
    void Flush();
    void Vertex2D(float x, float y);
    HRESULT DrawDevice(GLenum mode, const tagDeviceVertex* vertices, int count);
    // SetTexture treats a null result as an unknown handle and refuses it.
    Image* FindImage(UiHandle name);
    void ReleaseContext();
    bool ValidStage(UINT stage) const;
    void ActiveUnit(UINT stage);

    GLEntryPoints gl_;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    RECT client_{};
    // Derived from coordSystem_ in SetRenderState: 1 gives GL_CCW, any other value GL_CW.
    GLenum frontFace_ = GL_CW;
    UINT coordSystem_ = 0;
    Kind open_ = kKindNone;
    GLint savedDepthFunc_ = GL_LEQUAL;
    GLint savedFrontFace_ = GL_CW;
    std::vector<Image> images_;
    UiHandle selected_ = 0;
    RECT lockRect_{};

    // Always positive, as SetBatchSize refuses zero and less. No draw in the device half depends
    // on it.
    int batchSize_ = kDefaultBatchSize;
    // While set, DrawDevice and Color multiply each vertex's alpha by blendChannels_[3].
    bool colorBlend_ = false;
    std::uint32_t blendFactor_ = 0xFFFFFFFFu;
    // The bytes of blendFactor_ divided by 255, lowest byte first, so index 3 holds the top byte.
    // A factor of 0x80FFFFFF gives 1, 1, 1 and about 0.502. Change both members together.
    std::array<float, 4> blendChannels_{1.0f, 1.0f, 1.0f, 1.0f};
    // Kept as OpenGL values because glBlendFunc takes both at once while callers set one at a
    // time. The starting 0 equals GL_ZERO.
    GLenum blendSource_ = 0, blendDest_ = 0;
    // Function and reference are kept in the caller's terms, since glAlphaFunc needs both whenever
    // either changes. The reference is counted in 255ths.
    UINT alphaFunction_ = CMP_ALWAYS;
    UINT alphaReference_ = 255;
    // glStencilFunc takes function, reference and read mask in one call, so a change to one sends
    // the other two again from here. The write mask goes out on its own through glStencilMask.
    UINT stencilFunction_ = CMP_ALWAYS, stencilReference_ = 0;
    UINT stencilReadMask_ = 0xFFFFFFFFu, stencilWriteMask_ = 0xFFFFFFFFu;
    // Sent together through glStencilOp, for the same reason.
    UINT stencilFail_ = STENCIL_OP_KEEP, stencilDepthFail_ = STENCIL_OP_KEEP, stencilPass_ = STENCIL_OP_KEEP;
    // The type given to BeginPrimitive while its glBegin is open, otherwise 0. Vertex2, Vertex3
    // and EndPrimitive fail while it is 0, and a second BeginPrimitive fails while it is not.
    UINT primitive_ = 0;
    // Programs that CreateShader linked and DeleteShader has not yet removed. SetShader and
    // DeleteShader accept a nonzero handle only if it is listed here.
    std::vector<GLuint> programs_;
    // The vertex array of the last DrawTriangles, DrawLines or DrawPoints.
    struct GLDeviceVertex {
        // The field types and order must match the gl...Pointer calls in DrawDevice: four floats
        // with w last, four bytes in the order red, green, blue, alpha, then two floats.
        GLfloat position[4];
        GLubyte color[4];
        GLfloat texture[2];
    };
    // A member rather than a local, so its memory is reused from one draw to the next.
    std::vector<GLDeviceVertex> scratch_;
    // The rows ReadPixels reads bottom-up before turning them over; kept, as
    // the view reads every frame back where child windows are not shown.
    std::vector<BYTE> readRows_;
};

} // namespace kinovane
