#include "GLScreen.h"

#include "ScreenColor.h"

#include <algorithm>
#include <cstring>

namespace kinovane {

namespace {

constexpr float kDepth2D = 0.999999f;
// Lines and points pass through pixel centres, so that their pixels are
// those of GDI and of the Direct3D renderer.
constexpr float kCentre = 0.5f;

volatile long g_liveObjects = 0;

struct ImageFormat {
    int type;
    int pixelBytes;
    GLint internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
};

// Storage and upload agree for every type: the 2- and 1-byte types upload
// as packed pixels of their own size.
constexpr ImageFormat kImageFormats[] = {
    {BGRA_8888, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {BGR_888, 3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {BGR_555, 2, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {BGR_8, 1, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE_2_3_3_REV},
    {BGR_565, 2, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {RGBA_8888, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {RGB_888, 3, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {RGB_555, 2, GL_RGB5, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {RGB_565, 2, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5_REV},
    {RGB_8, 1, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE_3_3_2},
};

int TextureSize(int size)
{
    int texture = 4;
    while (texture < size && texture < (1 << 24))
        texture <<= 1;
    return texture;
}

void ColorOf(std::uint32_t vertexColor)
{
    glColor4ub(GLubyte(vertexColor >> 16), GLubyte(vertexColor >> 8), GLubyte(vertexColor), GLubyte(vertexColor >> 24));
}

template <typename T>
T EntryPoint(const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

} // namespace

bool GLEntryPoints::HasShaders() const
{
    return createShader && shaderSource && compileShader && createProgram && attachShader && linkProgram &&
           getAttachedShaders && detachShader && deleteShader && deleteProgram && useProgram && getShaderiv &&
           getProgramiv;
}

bool HasExtension(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name)
        return false;
    const std::size_t length = std::strlen(name);
    const char* at = extensions;
    while (*at) {
        while (*at == ' ')
            ++at;
        const char* end = at;
        while (*end && *end != ' ')
            ++end;
        if (std::size_t(end - at) == length && std::strncmp(at, name, length) == 0)
            return true;
        at = end;
    }
    return false;
}

CGLScreen::CGLScreen() : CScreenBase(-1)
{
    InterlockedIncrement(&g_liveObjects);
}

CGLScreen::~CGLScreen()
{
    if (context_)
        Destroy();
    InterlockedDecrement(&g_liveObjects);
}

long CGLScreen::LiveObjects()
{
    return g_liveObjects;
}

// ---- context and frame ------------------------------------------------------

void CGLScreen::LookUpExtensions(const char* extensions)
{
    gl_ = {};
    if (extensions && *extensions) {
        if (HasExtension(extensions, "GL_ARB_multitexture") && HasExtension(extensions, "GL_EXT_texture_env_combine")) {
            GLint units = 1;
            glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
            gl_.textureUnits = std::max(1, int(units));
            gl_.activeTexture = EntryPoint<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
            gl_.clientActiveTexture = EntryPoint<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTextureARB");
            gl_.multiTexCoord2f = EntryPoint<PFNGLMULTITEXCOORD2FARBPROC>("glMultiTexCoord2fARB");
            if (!gl_.HasMultitexture())
                gl_.textureUnits = 1;
        }
        if (HasExtension(extensions, "GL_WIN_swap_hint"))
            gl_.addSwapHintRect = EntryPoint<decltype(gl_.addSwapHintRect)>("glAddSwapHintRectWIN");
    }
    gl_.createShader = EntryPoint<PFNGLCREATESHADERPROC>("glCreateShader");
    gl_.shaderSource = EntryPoint<PFNGLSHADERSOURCEPROC>("glShaderSource");
    gl_.compileShader = EntryPoint<PFNGLCOMPILESHADERPROC>("glCompileShader");
    gl_.createProgram = EntryPoint<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    gl_.attachShader = EntryPoint<PFNGLATTACHSHADERPROC>("glAttachShader");
    gl_.linkProgram = EntryPoint<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    gl_.getAttachedShaders = EntryPoint<PFNGLGETATTACHEDSHADERSPROC>("glGetAttachedShaders");
    gl_.detachShader = EntryPoint<PFNGLDETACHSHADERPROC>("glDetachShader");
    gl_.deleteShader = EntryPoint<PFNGLDELETESHADERPROC>("glDeleteShader");
    gl_.deleteProgram = EntryPoint<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    gl_.useProgram = EntryPoint<PFNGLUSEPROGRAMPROC>("glUseProgram");
    gl_.getShaderiv = EntryPoint<PFNGLGETSHADERIVPROC>("glGetShaderiv");
    gl_.getProgramiv = EntryPoint<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
}

int CGLScreen::Create(HWND window)
{
    window_ = window;
    if (context_)
        return 1;
    if (!window || !IsWindow(window))
        return 0;
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_SWAP_COPY;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 16;
    format.cStencilBits = 1;
    dc_ = GetDC(window);
    const int chosen = dc_ ? ChoosePixelFormat(dc_, &format) : 0;
    if (!chosen || !SetPixelFormat(dc_, chosen, &format) || !(context_ = wglCreateContext(dc_)) ||
        !wglMakeCurrent(dc_, context_)) {
        ReleaseContext();
        return 0;
    }
    LookUpExtensions(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    Resize();
    clip_ = client_;
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    glFrontFace(frontFace_);
    glEnable(GL_CULL_FACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Present();
    if (const UiHandle font = CreateFont("arial", 9, 0))
        SelectFont(font);
    return 1;
}

void CGLScreen::ReleaseContext()
{
    if (context_) {
        if (wglGetCurrentContext() == context_)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context_);
    }
    if (dc_ && window_)
        ReleaseDC(window_, dc_);
    context_ = nullptr;
    dc_ = nullptr;
}

int CGLScreen::Destroy()
{
    if (!context_)
        return 1;
    if (wglGetCurrentContext() != context_)
        wglMakeCurrent(dc_, context_);
    open_ = kKindNone;
    DestroyAllFonts();
    for (Image& image : images_)
        glDeleteTextures(1, &image.name);
    images_.clear();
    selected_ = 0;
    selectedWidth_ = selectedHeight_ = 0;
    programs_.clear();
    ReleaseContext();
    return 1;
}

int CGLScreen::Resize()
{
    if (window_)
        GetClientRect(window_, &client_);
    return 1;
}

int CGLScreen::Present()
{
    if (!dc_)
        return 0;
    Flush();
    return SwapBuffers(dc_) ? 1 : 0;
}

BOOL CGLScreen::InvalidateRect(const RECT* rect)
{
    if (!gl_.addSwapHintRect || !rect)
        return 0;
    gl_.addSwapHintRect(rect->left, client_.bottom - rect->bottom, rect->right - rect->left, rect->bottom - rect->top);
    return 1;
}

int CGLScreen::BeginFrame()
{
    if (!context_)
        return 0;
    // Another screen of this thread may have made its own context current.
    if (wglGetCurrentContext() != context_ && !wglMakeCurrent(dc_, context_))
        return 0;
    const GLsizei width = client_.right - client_.left, height = client_.bottom - client_.top;
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glGetIntegerv(GL_DEPTH_FUNC, &savedDepthFunc_);
    savedFrontFace_ = GLint(frontFace_);
    // Each frame starts clipped to the whole window.
    SetClipRect(&client_);
    Prepare2DPass();
    return 1;
}

int CGLScreen::EndFrame()
{
    if (!context_)
        return 1;
    if (primitive_)
        EndPrimitive();
    End2DPass();
    return 1;
}

void CGLScreen::Set2DState()
{
    glDepthFunc(GL_ALWAYS);
    glFrontFace(GL_CW);
}

void CGLScreen::Prepare2DPass()
{
    if (gl_.HasMultitexture())
        gl_.activeTexture(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    Set2DState();
}

void CGLScreen::End2DPass()
{
    Flush();
    glDepthFunc(GLenum(savedDepthFunc_));
    glFrontFace(GLenum(savedFrontFace_));
}

void CGLScreen::SetKind(Kind kind)
{
    if (kind == open_)
        return;
    Flush();
    static constexpr GLenum kModes[] = {GL_TRIANGLES, GL_LINES, GL_POINTS, GL_QUADS};
    glBegin(kModes[kind]);
    open_ = kind;
}

void CGLScreen::Flush()
{
    if (open_ != kKindNone) {
        glEnd();
        open_ = kKindNone;
    }
}

void CGLScreen::Vertex2D(float x, float y)
{
    glVertex4f(x - float(clip_.left), y - float(clip_.top), kDepth2D, 1.0f);
}

BOOL CGLScreen::SetClipRect(const RECT* rect)
{
    if (!rect)
        return 0;
    Flush();
    clip_ = *rect;
    if (!context_)
        return 0;
    const GLsizei width = std::max<LONG>(rect->right - rect->left, 0);
    const GLsizei height = std::max<LONG>(rect->bottom - rect->top, 0);
    const GLint y = client_.bottom - rect->bottom;
    glViewport(rect->left, y, width, height);
    glScissor(rect->left, y, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return 1;
}

// ---- 2D drawing -------------------------------------------------------------

void CGLScreen::FillRect(const RECT* rect, UiColor color)
{
    if (!rect || !context_)
        return;
    RECT placed = *rect;
    OffsetRect(&placed, origin_.x, origin_.y);
    RECT visible{};
    if (!IntersectRect(&visible, &placed, &client_))
        return;
    SetKind(kKindQuads);
    ColorOf(ToVertexColor(color));
    glTexCoord2f(0, 0);
    Vertex2D(float(visible.left), float(visible.top));
    glTexCoord2f(1, 0);
    Vertex2D(float(visible.right), float(visible.top));
    glTexCoord2f(1, 1);
    Vertex2D(float(visible.right), float(visible.bottom));
    glTexCoord2f(0, 1);
    Vertex2D(float(visible.left), float(visible.bottom));
}

void CGLScreen::AddLine(const ScreenLine& line)
{
    if (!context_)
        return;
    SetKind(kKindLines);
    ColorOf(line.color);
    glTexCoord2f(0, 0);
    Vertex2D(float(line.x1) + kCentre, float(line.y1) + kCentre);
    Vertex2D(float(line.x2) + kCentre, float(line.y2) + kCentre);
}

void CGLScreen::AddPoint(int x, int y, std::uint32_t color)
{
    if (!context_)
        return;
    SetKind(kKindPoints);
    ColorOf(color);
    glTexCoord2f(0, 0);
    Vertex2D(float(x) + kCentre, float(y) + kCentre);
}

BOOL CGLScreen::Polygon(const POINT* points, int count)
{
    if (!points || count < 3 || !context_)
        return 0;
    std::vector<std::uint16_t> fan;
    const bool clockwise = IsClockwiseOnScreen(points, count);
    SetKind(kKindTriangles);
    ColorOf(ToVertexColor(brushColor_));
    glTexCoord2f(0, 0);
    // Immediate mode has no buffer to overrun: the fan goes out whole.
    for (int i = 1; i + 1 < count; ++i) {
        const int b = clockwise ? i : i + 1, c = clockwise ? i + 1 : i;
        for (int index : {0, b, c})
            Vertex2D(float(points[index].x + origin_.x), float(points[index].y + origin_.y));
    }
    for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        DrawLine(a.x, a.y, b.x, b.y);
    }
    return 1;
}

void CGLScreen::AddImageQuad(float left, float top, float width, float height, float u0, float v0, float u1, float v1)
{
    if (!context_)
        return;
    SetKind(kKindQuads);
    ColorOf(imageColor_);
    glTexCoord2f(u0, v0);
    Vertex2D(left, top);
    glTexCoord2f(u1, v0);
    Vertex2D(left + width, top);
    glTexCoord2f(u1, v1);
    Vertex2D(left + width, top + height);
    glTexCoord2f(u0, v1);
    Vertex2D(left, top + height);
}

void CGLScreen::BeginTextBlend()
{
    Flush();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
}

void CGLScreen::EndTextBlend()
{
    Flush();
    glDisable(GL_BLEND);
}

std::uint32_t CGLScreen::TextVertexColor(UiColor color) const
{
    return 0xFF000000u | ToVertexColor(color);
}

// ---- images -----------------------------------------------------------------

CGLScreen::Image* CGLScreen::FindImage(UiHandle name)
{
    for (Image& image : images_)
        if (name && UiHandle(image.name) == name)
            return &image;
    return nullptr;
}

UiHandle CGLScreen::CreateImage(int width, int height, int format, int* madeWidth, int* madeHeight, int* madeFormat)
{
    const ImageFormat* row = std::find_if(std::begin(kImageFormats), std::end(kImageFormats),
                                          [&](const ImageFormat& r) { return r.type == format; });
    if (row == std::end(kImageFormats) || !context_ || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return 0;
    Image image;
    image.width = width;
    image.height = height;
    image.textureWidth = TextureSize(width);
    image.textureHeight = TextureSize(height);
    image.pixelBytes = row->pixelBytes;
    image.type = format;
    image.internalFormat = row->internalFormat;
    image.pixelFormat = row->pixelFormat;
    image.pixelType = row->pixelType;
    Flush();
    image.pixels.assign(
        std::size_t(image.textureWidth) * std::size_t(image.textureHeight) * std::size_t(image.pixelBytes), 0);
    glGenTextures(1, &image.name);
    if (!image.name)
        return 0;
    glBindTexture(GL_TEXTURE_2D, image.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, image.internalFormat, image.textureWidth, image.textureHeight, 0, image.pixelFormat,
                 image.pixelType, image.pixels.data());
    // The selected image stays bound for the drawing that follows.
    glBindTexture(GL_TEXTURE_2D, selected_ ? GLuint(selected_) : 0);
    if (madeWidth)
        *madeWidth = image.textureWidth;
    if (madeHeight)
        *madeHeight = image.textureHeight;
    if (madeFormat)
        *madeFormat = format;
    images_.push_back(std::move(image));
    return images_.back().name;
}

BOOL CGLScreen::LockImage(UiHandle name, const RECT* rect, int* pitch, int* format, void** pixels)
{
    Image* image = FindImage(name);
    if (!image || !pitch || !format || !pixels)
        return 0;
    const RECT whole{0, 0, image->textureWidth, image->textureHeight};
    RECT area = rect ? *rect : whole;
    RECT inside{};
    if (!IntersectRect(&inside, &area, &whole) || !EqualRect(&inside, &area))
        return 0;
    lockRect_ = area;
    *pitch = image->pixelBytes * image->textureWidth;
    *format = image->type;
    *pixels = image->pixels.data() + std::size_t(area.top) * std::size_t(*pitch) +
              std::size_t(area.left) * std::size_t(image->pixelBytes);
    return 1;
}

int CGLScreen::UnlockImage(UiHandle name)
{
    Image* image = FindImage(name);
    if (!image)
        return 0;
    Flush();
    glBindTexture(GL_TEXTURE_2D, image->name);
    glTexImage2D(GL_TEXTURE_2D, 0, image->internalFormat, image->textureWidth, image->textureHeight, 0,
                 image->pixelFormat, image->pixelType, image->pixels.data());
    glBindTexture(GL_TEXTURE_2D, selected_ ? GLuint(selected_) : 0);
    return 1;
}

int CGLScreen::DestroyImage(UiHandle name)
{
    Image* image = FindImage(name);
    if (!image)
        return 0;
    Flush();
    if (name == selected_)
        SelectImage(0);
    glDeleteTextures(1, &image->name);
    images_.erase(images_.begin() + (image - images_.data()));
    return 1;
}

UiHandle CGLScreen::SelectImage(UiHandle name)
{
    if (name == selected_)
        return name;
    Flush();
    const UiHandle previous = selected_;
    Image* image = FindImage(name);
    if (gl_.HasMultitexture())
        gl_.activeTexture(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, image ? image->name : 0);
    selected_ = image ? name : 0;
    selectedWidth_ = image ? image->textureWidth : 0;
    selectedHeight_ = image ? image->textureHeight : 0;
    return previous;
}

} // namespace kinovane
