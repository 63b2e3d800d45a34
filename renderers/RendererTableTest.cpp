// One table of behaviours over both renderer libraries, each loaded as the
// view loads it and drawn offscreen; pixels are read back through the
// renderer's own ReadPixels.
#include "RendererHarness.h"

#include "GdiScreen.h"
#include "GLScreen.h"
#include "ScreenShapes.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace kinovane::testing {
namespace {

// Screen colours hold red in the low byte, while vertex colours hold blue there: red is 0x000000FF
// here but 0xFFFF0000 in a vertex.
constexpr unsigned kRed = 0x000000FF, kGreen = 0x0000FF00, kBlue = 0x00FF0000, kBlack = 0, kWhite = 0x00FFFFFF;

// Builds a pre-transformed vertex: x and y are window pixels, z is the depth that is compared, and
// the fourth coordinate is fixed at 1.
tagDeviceVertex V(float x, float y, float z, std::uint32_t color, float u = 0, float v = 0)
{
    return {x, y, z, 1.0f, color, u, v};
}

// The parameter is the file name of a renderer library. Google Test builds a new fixture for each
// test and parameter, so every test body starts with a harness of its own.
class RendererTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override
    {
        harness_ = std::make_unique<CRendererHarness>(GetParam());
        // A fatal failure in SetUp makes Google Test skip the test body, so no test runs with
        // device_ and screen_ still null.
        ASSERT_TRUE(harness_->Ready()) << "the renderer could not start";
        device_ = harness_->Device();
        screen_ = harness_->Screen();
    }
    // Picks the expected result in the rows where the two renderers are meant to differ, such as
    // the batch limit and the byte order of ReadPixels.
    bool D3D() const { return harness_->IsDirect3D(); }

    // A frame cleared to `background`; `draw` runs in the 2D pass.
    template <typename Draw>
    void Frame2D(unsigned background, Draw&& draw)
    {
        // A fatal failure here leaves only this helper; the calling test goes on to its pixel
        // checks.
        ASSERT_TRUE(harness_->BeginFrame());
        device_->Clear(background);
        draw();
        // Capture comes before EndFrame, while the frame is still open; the tests call At only
        // after the frame has ended.
        harness_->Capture();
        harness_->EndFrame();
    }
    // A frame cleared to `background`; `draw` runs between Begin3D and End3D.
    template <typename Draw>
    void Frame3D(unsigned background, Draw&& draw)
    {
        ASSERT_TRUE(harness_->BeginFrame());
        device_->Clear(background);
        EXPECT_EQ(device_->Begin3D(), S_OK);
        draw();
        // The 3D pass is closed before the capture, so the pixels include everything `draw` handed
        // over between Begin3D and End3D.
        EXPECT_EQ(device_->End3D(), S_OK);
        harness_->Capture();
        harness_->EndFrame();
    }
    Rgb At(int x, int y) const { return harness_->Pixel(x, y); }

    std::unique_ptr<CRendererHarness> harness_;
    // Both pointers come from the harness and are held here without a reference of their own, so
    // neither may be used after harness_ is reset.
    IScreenDevice* device_ = nullptr;
    IScreenObject* screen_ = nullptr;
};

TEST_P(RendererTest, ClearIsReadBackInEveryCorner)
{
    // The three channels differ (red 0x99, green 0x66, blue 0x33), so a renderer that swaps red
    // and blue fails the comparison.
    Frame2D(0x00336699, [] {});
    for (POINT p : {POINT{0, 0}, POINT{kViewWidth - 1, 0}, POINT{0, kViewHeight - 1}, POINT{160, 120}})
        EXPECT_TRUE(At(p.x, p.y).Near(RgbOf(0x00336699), 1)) << p.x << "," << p.y << " " << ToString(At(p.x, p.y));
}

TEST_P(RendererTest, TrianglesAreCulledByWindingAndCoordinateSystem)
{
    // Clockwise on the screen: (40,40) (140,40) (40,140).
    const tagDeviceVertex clockwise[] = {V(40, 40, 0.5f, 0xFFFF0000), V(140, 40, 0.5f, 0xFFFF0000),
                                         V(40, 140, 0.5f, 0xFFFF0000)};
    // The same corners with the last two exchanged, which turns the winding round and leaves the
    // covered area as it was.
    const tagDeviceVertex counter[] = {V(40, 40, 0.5f, 0xFFFF0000), V(40, 140, 0.5f, 0xFFFF0000),
                                       V(140, 40, 0.5f, 0xFFFF0000)};
    // Coordinate system 0 keeps clockwise triangles and 1 keeps the others. Both windings run
    // under both systems, so culling that ignores the state fails two of the four rows.
    const struct {
        UINT coordSystem;
        const tagDeviceVertex* vertices;
        bool visible;
    } rows[] = {{0, clockwise, true}, {0, counter, false}, {1, clockwise, false}, {1, counter, true}};
    for (const auto& row : rows) {
        Frame3D(kBlack, [&] {
            EXPECT_EQ(device_->SetRenderState(RS_COORDSYSTEM, row.coordSystem), S_OK);
            EXPECT_EQ(device_->DrawTriangles(row.vertices, 3), S_OK);
        });
        // The long side runs along x + y = 180. (60,60) sums to 120 and lies inside; (130,130)
        // sums to 260 and lies outside, though still within the bounding box.
        const Rgb inside = At(60, 60), outside = At(130, 130);
        EXPECT_TRUE(inside.Near(row.visible ? Rgb{255, 0, 0} : Rgb{0, 0, 0}))
            << "coordinate system " << row.coordSystem << " visible " << row.visible << " " << ToString(inside);
        EXPECT_TRUE(outside.Near({0, 0, 0})) << ToString(outside);
        // Starts at a value that no row sets, so a call that reports success without writing the
        // state is caught.
        UINT value = 99;
        EXPECT_EQ(device_->GetRenderState(RS_COORDSYSTEM, &value), S_OK);
        EXPECT_EQ(value, row.coordSystem);
    }
}

TEST_P(RendererTest, NearerTrianglesHideFartherOnesInEitherOrder)
{
    const tagDeviceVertex nearRed[] = {V(20, 20, 0.3f, 0xFFFF0000), V(200, 20, 0.3f, 0xFFFF0000),
                                       V(20, 200, 0.3f, 0xFFFF0000)};
    const tagDeviceVertex farBlue[] = {V(20, 20, 0.7f, 0xFF0000FF), V(200, 20, 0.7f, 0xFF0000FF),
                                       V(20, 200, 0.7f, 0xFF0000FF)};
    // Drawing far first would pass with no depth test at all, since the last draw wins. Drawing
    // near first is the pass that needs the test: blue at 0.7 must be rejected behind red at 0.3.
    for (bool nearFirst : {true, false}) {
        Frame3D(kBlack, [&] {
            device_->DrawTriangles(nearFirst ? nearRed : farBlue, 3);
            device_->DrawTriangles(nearFirst ? farBlue : nearRed, 3);
        });
        EXPECT_TRUE(At(50, 50).Near({255, 0, 0})) << "near first " << nearFirst << " " << ToString(At(50, 50));
    }
}

TEST_P(RendererTest, ColorBlendScalesVertexAlphaByTheBlendFactor)
{
    // Opaque white vertices, so any darkening must come from the blend factor, whose alpha is the
    // top byte of 0x80FFFFFF.
    const tagDeviceVertex white[] = {V(20, 20, 0.5f, 0xFFFFFFFF), V(200, 20, 0.5f, 0xFFFFFFFF),
                                     V(20, 200, 0.5f, 0xFFFFFFFF)};
    Frame3D(kBlack, [&] {
        EXPECT_EQ(device_->SetRenderState(RS_BLENDFACTOR, 0x80FFFFFF), S_OK);
        EXPECT_EQ(device_->SetRenderState(RS_COLORBLEND, 1), S_OK);
        device_->DrawTriangles(white, 3);
        // Blending is switched off again inside the same 3D pass, after the one draw that needs
        // it.
        device_->SetRenderState(RS_COLORBLEND, 0);
    });
    // Alpha 0x80 over black: half of 255, within the rounding of either API.
    EXPECT_TRUE(At(50, 50).Near({128, 128, 128}, 4)) << ToString(At(50, 50));
}

TEST_P(RendererTest, TexturedQuadShowsTheImageQuadrants)
{
    int w = 0, h = 0, format = -1;
    const UiHandle image = screen_->CreateImage(4, 4, BGRA_8888, &w, &h, &format);
    ASSERT_NE(image, 0u);
    EXPECT_EQ(format, BGRA_8888);
    int pitch = 0, lockedFormat = -1;
    void* bits = nullptr;
    ASSERT_TRUE(screen_->LockImage(image, nullptr, &pitch, &lockedFormat, &bits));
    const std::uint32_t quadrants[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFF00}};
    // Rows lie `pitch` bytes apart, which may be more than the texels need. Halving the indices
    // maps 4 by 4 texels onto the 2 by 2 table: texel x 3, y 1 takes quadrants[0][1], green.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::memcpy(static_cast<BYTE*>(bits) + y * pitch + x * 4, &quadrants[y / 2][x / 2], 4);
    screen_->UnlockImage(image);
    // The image may be made larger than asked, so the coordinates span only the part that was
    // written: in an image 8 texels wide, s would be 0.5.
    const float s = 4.0f / float(w), t = 4.0f / float(h);
    const tagDeviceVertex quad[] = {V(40, 40, 0.5f, 0xFFFFFFFF, 0, 0),   V(200, 40, 0.5f, 0xFFFFFFFF, s, 0),
                                    V(200, 200, 0.5f, 0xFFFFFFFF, s, t), V(40, 40, 0.5f, 0xFFFFFFFF, 0, 0),
                                    V(200, 200, 0.5f, 0xFFFFFFFF, s, t), V(40, 200, 0.5f, 0xFFFFFFFF, 0, t)};
    Frame3D(kBlack, [&] {
        // The handle that the 2D interface gave for the image serves as a texture handle in the 3D
        // interface.
        EXPECT_EQ(device_->SetTexture(0, DeviceHandle(image)), S_OK);
        EXPECT_EQ(device_->EnableLayer(0, MODE_COLORMAP), S_OK);
        EXPECT_EQ(device_->DrawTriangles(quad, 6), S_OK);
        // The texture is unbound before the image behind it is destroyed at the end of the test.
        device_->SetTexture(0, 0);
    });
    // Each texel covers 40 pixels, and the colours meet at 120. Pixel 70 falls at texel position
    // 0.75 and pixel 170 at 3.25, where the neighbouring texels have the same colour, so filtering
    // can't mix two quadrants.
    EXPECT_TRUE(At(70, 70).Near({255, 0, 0})) << ToString(At(70, 70));
    EXPECT_TRUE(At(170, 70).Near({0, 255, 0})) << ToString(At(170, 70));
    EXPECT_TRUE(At(70, 170).Near({0, 0, 255})) << ToString(At(70, 170));
    EXPECT_TRUE(At(170, 170).Near({255, 255, 0})) << ToString(At(170, 170));
    EXPECT_TRUE(screen_->DestroyImage(image));
}

// The same 2D calls through the renderer and through the GDI screen into a
// memory bitmap of the window's size.
class CGdiReference {
public:
    // With no window to attach to, the GDI screen draws straight into the bitmap's device context.
    CGdiReference() : bitmap_(kViewWidth, kViewHeight) { gdi_.Attach(nullptr, bitmap_.Dc()); }
    CGdiScreen& Screen() { return gdi_; }
    Rgb Pixel(int x, int y) const
    {
        const COLORREF c = bitmap_.Pixel(x, y);
        return {GetRValue(c), GetGValue(c), GetBValue(c)};
    }
    // Takes the place of the device's Clear, so that both pictures start from the same background.
    void Fill(COLORREF color) { bitmap_.Fill(color); }

private:
    // Declared before gdi_ so that it is built first and destroyed last: the screen is attached to
    // this bitmap's device context and must not outlive it.
    CMemoryBitmap bitmap_;
    CGdiScreen gdi_;
};

TEST_P(RendererTest, FillAndFrameRowsMatchTheGdiScreen)
{
    const RECT fill{30, 20, 110, 90}, frame{130, 20, 230, 100};
    // One lambda draws on both screens through their common interface, so the two pictures can't
    // come from different calls.
    auto draw = [&](IScreenObject& screen) {
        screen.FillRect(&fill, kRed);
        screen.FrameRect(&frame, kGreen);
    };
    Frame2D(kBlack, [&] { draw(*screen_); });
    CGdiReference gdi;
    gdi.Fill(RGB(0, 0, 0));
    draw(gdi.Screen());
    // A row and a column through each rectangle, a few pixels beyond its edges.
    for (const RECT& r : {fill, frame}) {
        const int midY = (r.top + r.bottom) / 2, midX = (r.left + r.right) / 2;
        // Starting and ending outside the rectangle catches an edge that is off by one pixel. For
        // the filled rectangle the columns 27 to 112 are compared, while its right side, 110, is
        // exclusive.
        for (int x = r.left - 3; x < r.right + 3; ++x)
            EXPECT_TRUE(At(x, midY).Near(gdi.Pixel(x, midY), 1))
                << "row " << midY << " x " << x << " " << ToString(At(x, midY)) << " gdi "
                << ToString(gdi.Pixel(x, midY));
        for (int y = r.top - 3; y < r.bottom + 3; ++y)
            EXPECT_TRUE(At(midX, y).Near(gdi.Pixel(midX, y), 1))
                << "column " << midX << " y " << y << " " << ToString(At(midX, y)) << " gdi "
                << ToString(gdi.Pixel(midX, y));
    }
}

TEST_P(RendererTest, DrawEdgeRingsLieWhereGdiDrawsThemInTheirColours)
{
    // Outer and inner ring colours by edge code (top-left, bottom-right).
    const struct {
        UINT edge;
        Rgb outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
        // False for an edge code with a single ring; its inner colours are left empty and are not
        // compared.
        bool inner;
    } rows[] = {
        {5, {255, 255, 255}, {0, 0, 0}, {192, 192, 192}, {128, 128, 128}, true},
        {10, {0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}, true},
        {4, {255, 255, 255}, {0, 0, 0}, {}, {}, false},
    };
    // The same blue as the Clear value 0x00FF0000 and the GDI fill below. No ring uses it, so a
    // pixel that differs from it must have been drawn.
    const Rgb background{0, 0, 255};
    for (const auto& row : rows) {
        RECT r{60, 40, 160, 120};
        // Flags of 0 still have to give all four sides here; the GDI screen is asked for the same
        // sides with BF_RECT.
        Frame2D(0x00FF0000, [&] { screen_->DrawEdge(&r, row.edge, 0); });
        const int midX = 110, midY = 80;
        EXPECT_TRUE(At(midX, r.top).Near(row.outerTopLeft, 1)) << row.edge << " " << ToString(At(midX, r.top));
        EXPECT_TRUE(At(r.left, midY).Near(row.outerTopLeft, 1)) << row.edge;
        // Right and bottom are exclusive: with bottom at 120 the outer ring lies on row 119 and
        // the inner one on row 118.
        EXPECT_TRUE(At(midX, r.bottom - 1).Near(row.outerBottomRight, 1)) << row.edge;
        EXPECT_TRUE(At(r.right - 1, midY).Near(row.outerBottomRight, 1)) << row.edge;
        if (row.inner) {
            EXPECT_TRUE(At(midX, r.top + 1).Near(row.innerTopLeft, 1)) << row.edge;
            EXPECT_TRUE(At(midX, r.bottom - 2).Near(row.innerBottomRight, 1)) << row.edge;
        }
        // Where GDI draws the rings, the renderer draws them, and nowhere else.
        CGdiReference gdi;
        gdi.Fill(RGB(0, 0, 255));
        // DrawEdge takes a pointer to a rectangle that it could change, so GDI gets a copy and the
        // loop bounds below keep resting on r.
        RECT g = r;
        gdi.Screen().DrawEdge(&g, row.edge, BF_RECT);
        // Compares only whether a pixel was touched, with a tolerance of 0; the colours have been
        // checked against the table above. The column starts two rows above the edge and ends two
        // rows below it.
        for (int y = r.top - 2; y < r.bottom + 2; ++y) {
            const bool gdiDrawn = !gdi.Pixel(midX, y).Near(background, 0);
            const bool drawn = !At(midX, y).Near(background, 0);
            EXPECT_EQ(drawn, gdiDrawn) << "edge " << row.edge << " column " << midX << " y " << y;
        }
    }
}

TEST_P(RendererTest, TextLiesInsideItsExtentInItsColour)
{
    const RECT box{20, 20, 300, 100};
    DWORD extent = 0;
    Frame2D(kBlack, [&] {
        screen_->SetTextColor(0xFF0000FF);
        // The result packs the width into the low word and the height into the high word. The
        // offsets 4 and 6 put the text's top left corner at (24,26).
        extent = screen_->DrawText("Kinovane HHH", -1, &box, 4, 6, uiTextTransparent);
    });
    const int w = LOWORD(extent), h = HIWORD(extent);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    int inside = 0, outside = 0;
    // Scans the whole window, so that a single lit pixel beyond the reported extent fails the
    // test.
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x) {
            const Rgb c = At(x, y);
            if (c.r == 0 && c.g == 0 && c.b == 0)
                continue;
            const bool within = x >= box.left + 4 && x < box.left + 4 + w && y >= box.top + 6 && y < box.top + 6 + h;
            (within ? inside : outside) += 1;
            // Smoothed glyph edges may be darker than full red, so the check asks only for clear
            // red with hardly any green or blue.
            if (within)
                EXPECT_TRUE(c.g < 40 && c.b < 40 && c.r > 100) << x << "," << y << " " << ToString(c);
        }
    // Without a minimum, text that drew nothing at all would pass every check in the loop.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // Measuring must agree with what drawing reported, and it must work after the frame has ended.
    int mw = 0, mh = 0;
    EXPECT_EQ(screen_->GetTextExtent("Kinovane HHH", -1, &mw, &mh), 1);
    EXPECT_EQ(mw, w);
    EXPECT_EQ(mh, h);
}

TEST_P(RendererTest, PolygonsFillWhateverTheirWindingAndSize)
{
    std::vector<POINT> square = {{40, 40}, {120, 40}, {120, 120}, {40, 120}};
    std::vector<POINT> reversed(square.rbegin(), square.rend());
    // The circle has its centre at (230,100) and a radius of 80. Cut into separate triangles, 600
    // points make 598 of them, or 1,794 vertices, more than one batch of 1,024 holds.
    std::vector<POINT> circle = EllipsePoints(150, 20, 310, 180, 600, 1);
    for (const auto* points : {&square, &reversed, &circle}) {
        Frame2D(kBlack, [&] {
            screen_->SetBrushColor(kGreen);
            // The pen has the brush's colour, so the outline can't be mistaken for a gap in the
            // fill.
            screen_->SetPen(kGreen, 1, nullptr);
            EXPECT_TRUE(screen_->Polygon(points->data(), int(points->size())));
        });
        const bool isCircle = points == &circle;
        const POINT inside[] = {{80, 80}, {45, 45}, {115, 115}};
        // The centre and four points 70 to 72 pixels away from it, close to the rim but inside it,
        // so a fill that misses a sector is likely to show.
        const POINT circleInside[] = {{230, 100}, {160, 100}, {300, 100}, {230, 28}, {230, 172}};
        if (isCircle)
            for (POINT p : circleInside)
                EXPECT_TRUE(At(p.x, p.y).Near({0, 255, 0})) << p.x << "," << p.y << " " << ToString(At(p.x, p.y));
        else
            for (POINT p : inside)
                EXPECT_TRUE(At(p.x, p.y).Near({0, 255, 0})) << p.x << "," << p.y << " " << ToString(At(p.x, p.y));
        // (155,25) is about 106 pixels from the circle's centre, yet inside its bounding box, so
        // filling the box instead of the circle fails.
        EXPECT_TRUE(At(isCircle ? 155 : 20, isCircle ? 25 : 20).Near({0, 0, 0}));
    }
    // Two points enclose no area and are refused.
    EXPECT_FALSE(screen_->Polygon(square.data(), 2));
}

TEST_P(RendererTest, RenderStatesRoundTrip)
{
    // The rows run in order on one device. Several states are set twice with different values, so
    // a getter that answers a constant can't pass.
    const struct {
        UINT state;
        UINT value;
    } rows[] = {
        {RS_ZENABLE, 0},
        {RS_ZENABLE, 1},
        {RS_FILLMODE, FILL_WIREFRAME},
        {RS_FILLMODE, FILL_SOLID},
        {RS_SRCBLEND, BLEND_SRCALPHA},
        {RS_DESTBLEND, BLEND_INVSRCALPHA},
        {RS_ZTEST, CMP_GREATER},
        {RS_ZTEST, CMP_LESSEQUAL},
        {RS_ALPHATESTENABLE, 1},
        {RS_ALPHATEST, CMP_GREATEREQUAL},
        {RS_ALPHAREF, 77},
        {RS_BLENDFACTOR, 0x40112233},
        {RS_COLORBLEND, 1},
        {RS_COLORBLEND, 0},
        {RS_STENCIL_ENABLE, 1},
        {RS_STENCIL_REF, 3},
        {RS_STENCIL_FUNC, CMP_EQUAL},
        {RS_STENCIL_FAIL, STENCIL_OP_INCR},
        {RS_STENCIL_PASS, STENCIL_OP_DECR},
        {RS_STENCIL_DEPTH_FAIL, STENCIL_OP_REPLACE},
        {RS_STENCIL_MASK, 0x0F},
        {RS_STENCIL_WRITEMASK, 0xF0},
        {RS_COORDSYSTEM, 1},
        {RS_COORDSYSTEM, 0},
    };
    ASSERT_TRUE(harness_->BeginFrame());
    ASSERT_EQ(device_->Begin3D(), S_OK);
    for (const auto& row : rows) {
        EXPECT_EQ(device_->SetRenderState(row.state, row.value), S_OK) << row.state;
        // No row uses this value, so a getter that leaves its output untouched is noticed.
        UINT read = 0xDEAD;
        EXPECT_EQ(device_->GetRenderState(row.state, &read), S_OK) << row.state;
        EXPECT_EQ(read, row.value) << "state " << row.state;
    }
    // A stencil reference leaves the function and masks as they were.
    UINT function = 0, mask = 0;
    // Read once the whole table has run, so the stencil rows that follow these two must not have
    // disturbed them. OpenGL sets function, reference and mask in a single call, so changing one
    // means passing the other two again.
    device_->GetRenderState(RS_STENCIL_FUNC, &function);
    device_->GetRenderState(RS_STENCIL_MASK, &mask);
    EXPECT_EQ(function, UINT(CMP_EQUAL));
    EXPECT_EQ(mask, 0x0Fu);
    device_->End3D();
    harness_->EndFrame();
}

TEST_P(RendererTest, BatchLimitsDifferOnlyAboveTheBatchSize)
{
    // One vertex more than a batch. They all lie on the same point, so the triangles have no area
    // and only the return codes matter.
    std::vector<tagDeviceVertex> many(1025, V(10, 10, 0.5f, 0xFFFFFFFF));
    int size = 0;
    ASSERT_EQ(device_->GetBatchSize(&size), S_OK);
    EXPECT_EQ(size, 1024);
    ASSERT_TRUE(harness_->BeginFrame());
    device_->Begin3D();
    EXPECT_EQ(device_->DrawTriangles(many.data(), 1024), S_OK);
    // Direct3D refuses a draw above the batch size and OpenGL takes it, so a caller serving both
    // must split its list. For whole triangles the largest piece is 1,023 vertices, as 1,024 is no
    // multiple of three.
    EXPECT_EQ(device_->DrawTriangles(many.data(), 1025), D3D() ? E_FAIL : S_OK);
    // Too few vertices for one triangle or line still count as success, whereas a count of zero or
    // below is an error.
    EXPECT_EQ(device_->DrawTriangles(many.data(), 2), S_OK);
    EXPECT_EQ(device_->DrawLines(many.data(), 1), S_OK);
    EXPECT_EQ(device_->DrawPoints(many.data(), 0), E_FAIL);
    EXPECT_EQ(device_->DrawTriangles(many.data(), -3), E_FAIL);
    EXPECT_EQ(device_->DrawTriangles(nullptr, 3), E_POINTER);
    device_->End3D();
    harness_->EndFrame();
    // A refused size must leave the earlier one in force, since callers divide their vertex lists
    // by what GetBatchSize reports.
    for (int bad : {0, -1, -1000}) {
        EXPECT_EQ(device_->SetBatchSize(bad), E_INVALIDARG);
        ASSERT_EQ(device_->GetBatchSize(&size), S_OK);
        EXPECT_EQ(size, 1024) << "after SetBatchSize " << bad;
    }
}

TEST_P(RendererTest, AnOddLineListVertexIsKeptOverAFlush)
{
    // A small batch makes the flush fall within four lines; the default size would take all eight
    // vertices at once.
    ASSERT_EQ(device_->SetBatchSize(8), S_OK);
    // Four horizontal lines; the fourth's ends are the 7th and 8th vertices,
    // on both sides of the flush at 7 vertices.
    Frame2D(kBlack, [&] {
        ASSERT_EQ(device_->BeginPrimitive(PRIM_LINELIST), S_OK);
        device_->Color(kWhite);
        // The lines lie at y 20, 40, 60 and 80. If the seventh vertex were lost in the flush, the
        // line at 80 would miss its start.
        for (int line = 0; line < 4; ++line) {
            device_->Vertex2(20.0f, 20.0f + 20.0f * float(line));
            device_->Vertex2(200.0f, 20.0f + 20.0f * float(line));
        }
        EXPECT_EQ(device_->EndPrimitive(), S_OK);
        // The first call has closed the primitive, so the second finds none open.
        EXPECT_EQ(device_->EndPrimitive(), E_FAIL);
    });
    for (int line = 0; line < 4; ++line)
        EXPECT_TRUE(At(100, 20 + 20 * line).Near({255, 255, 255})) << "line " << line;
}

TEST_P(RendererTest, ReadPixelsHonoursPitchAndClipsToTheBackBuffer)
{
    ASSERT_TRUE(harness_->BeginFrame());
    device_->Clear(0x00102030);
    const RECT r{kViewWidth - 4, 10, kViewWidth + 4, 13}; // half outside on the right
    // Eight pixels take 32 bytes and 12 more are padding, which makes rows 44 bytes apart; code
    // that assumes tightly packed rows would write to the wrong place.
    const UINT pitch = 8 * 4 + 12;
    // The fill byte marks what ReadPixels must leave alone. It differs from the three colour bytes
    // of the cleared background.
    std::vector<BYTE> pixels(pitch * 3, 0xCD);
    UINT format = 99, size = 99;
    ASSERT_EQ(device_->ReadPixels(&r, pitch, pixels.data(), &format, &size), S_OK);
    // The size reported is that of one pixel in bytes, not of the whole block.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(format, UINT(D3D() ? BGRA_8888 : RGBA_8888));
    // Red and blue change places between the two byte orders, while green is byte 1 in both.
    const int red = format == RGBA_8888 ? 0 : 2, blue = format == RGBA_8888 ? 2 : 0;
    for (int y = 0; y < 3; ++y) {
        const BYTE* row = pixels.data() + y * pitch;
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(row[x * 4 + red], 0x30) << x << "," << y;
            EXPECT_EQ(row[x * 4 + 1], 0x20);
            EXPECT_EQ(row[x * 4 + blue], 0x10);
        }
        // Outside the back buffer and beyond the rows nothing is written.
        for (UINT i = 16; i < pitch; ++i)
            EXPECT_EQ(row[i], 0xCD) << "byte " << i << " of row " << y;
    }
    const RECT inside{0, 0, 8, 2};
    // Eight pixels need 32 bytes to a row, so a pitch of 31 is one byte short and is refused.
    EXPECT_EQ(device_->ReadPixels(&inside, 8 * 4 - 1, pixels.data(), &format, &size), E_INVALIDARG);
    EXPECT_EQ(device_->ReadPixels(nullptr, pitch, pixels.data(), &format, &size), E_POINTER);
    EXPECT_EQ(device_->ReadPixels(&inside, pitch, nullptr, &format, &size), E_POINTER);
    harness_->EndFrame();
}

TEST_P(RendererTest, APixelShaderColoursTheTriangles)
{
    // Direct3D gets shader assembly and OpenGL gets GLSL. Both give magenta, which differs from
    // the green of the vertices, so the check fails if the shader isn't used.
    const char* source = D3D() ? "ps_2_0\ndef c0, 1.0, 0.0, 1.0, 1.0\nmov oC0, c0\n"
                               : "void main(void){ gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }";
    DeviceHandle shader = 0;
    ASSERT_EQ(device_->CreateShader(SHADER_PIXEL, source, UINT(std::strlen(source)), 0, &shader), S_OK);
    ASSERT_NE(shader, 0u);
    const tagDeviceVertex triangle[] = {V(20, 20, 0.5f, 0xFF00FF00), V(200, 20, 0.5f, 0xFF00FF00),
                                        V(20, 200, 0.5f, 0xFF00FF00)};
    Frame3D(kBlack, [&] {
        EXPECT_EQ(device_->SetShader(SHADER_PIXEL, shader), S_OK);
        DeviceHandle current = 0;
        EXPECT_EQ(device_->GetShader(SHADER_PIXEL, &current), S_OK);
        EXPECT_EQ(current, shader);
        device_->DrawTriangles(triangle, 3);
        // Selecting 0 takes the shader out of use before it is deleted below.
        device_->SetShader(SHADER_PIXEL, 0);
    });
    EXPECT_TRUE(At(50, 50).Near({255, 0, 255})) << ToString(At(50, 50));
    EXPECT_EQ(device_->DeleteShader(SHADER_PIXEL, shader), S_OK);
    // Once deleted, the handle is no longer known, so a second delete is an argument error.
    EXPECT_EQ(device_->DeleteShader(SHADER_PIXEL, shader), E_INVALIDARG);

    // Without a source only OpenGL has a vertex shader of its own.
    DeviceHandle vertex = 7;
    // Where creation fails, the handle must also be set from 7 to 0, so a caller may test the
    // handle alone.
    EXPECT_EQ(SUCCEEDED(device_->CreateShader(SHADER_VERTEX, nullptr, 0, 0, &vertex)), !D3D());
    EXPECT_EQ(vertex != 0, !D3D());
    if (vertex)
        device_->DeleteShader(SHADER_VERTEX, vertex);
    DeviceHandle none = 7;
    EXPECT_EQ(device_->CreateShader(3, source, 4, 0, &none), E_INVALIDARG);
    EXPECT_EQ(none, 0u);
    // The source can't compile. Any failure code will do, but the handle must stay 0.
    EXPECT_EQ(device_->CreateShader(SHADER_PIXEL, "not a shader", 12, 0, &none) < 0, true);
    EXPECT_EQ(none, 0u);
}

TEST_P(RendererTest, BadArgumentsAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(harness_->BeginFrame());
    device_->Begin3D();
    UINT before = 0, after = 0;
    // Read before and after the refused calls, to show that an unknown state number doesn't change
    // a real state.
    device_->GetRenderState(RS_ZTEST, &before);
    UINT value = 0xABCD;
    EXPECT_EQ(device_->GetRenderState(999, &value), E_FAIL);
    // An unknown state leaves the output as it was, unlike CreateShader, which sets the handle to
    // 0 when it fails.
    EXPECT_EQ(value, 0xABCDu);
    EXPECT_EQ(device_->SetRenderState(999, 1), E_FAIL);
    EXPECT_EQ(device_->GetRenderState(RS_ZTEST, nullptr), E_POINTER);
    device_->GetRenderState(RS_ZTEST, &after);
    EXPECT_EQ(after, before);
    DeviceHandle image = 0x1234;
    EXPECT_EQ(device_->CheckLayer(8, &image), E_FAIL);
    EXPECT_EQ(device_->DisableLayer(8), E_FAIL);
    EXPECT_EQ(device_->EnableLayer(8, MODE_COLORMAP), E_FAIL);
    EXPECT_EQ(device_->CheckLayer(0, nullptr), E_POINTER);
    EXPECT_EQ(device_->SetTexture(0, 0xBAD), E_INVALIDARG);
    EXPECT_EQ(device_->ActivateLayer(0, 99, 1), E_FAIL);
    EXPECT_EQ(device_->CheckLayerOp(0, LAYER_COLOROP, nullptr), E_POINTER);
    EXPECT_EQ(device_->GetPointSize(nullptr), E_POINTER);
    EXPECT_EQ(device_->SetPointSize(-1.0f), E_FAIL);
    EXPECT_EQ(device_->GetBatchSize(nullptr), E_POINTER);
    EXPECT_EQ(device_->Reserved30(0), E_FAIL);
    EXPECT_EQ(device_->SetShader(SHADER_PIXEL, 0xBAD), E_INVALIDARG);
    EXPECT_EQ(device_->GetShader(5, nullptr), E_POINTER);
    device_->End3D();
    EXPECT_EQ(device_->BeginPrimitive(0), E_FAIL);
    EXPECT_EQ(device_->BeginPrimitive(8), E_FAIL);
    // A vertex is accepted only between BeginPrimitive and EndPrimitive.
    EXPECT_EQ(device_->Vertex2(1, 1), E_FAIL);
    EXPECT_EQ(device_->BeginPrimitive(PRIM_LINESTRIP), S_OK);
    // Primitives don't nest. The refused call leaves the first one open, which is why EndPrimitive
    // still succeeds after it.
    EXPECT_EQ(device_->BeginPrimitive(PRIM_LINESTRIP), E_FAIL);
    EXPECT_EQ(device_->EndPrimitive(), S_OK);
    harness_->EndFrame();

    // Values outside the range of image formats give the handle 0, which stands for no image.
    for (int format : {-1, 10, 999}) {
        int w = 5, h = 5, f = 5;
        EXPECT_EQ(screen_->CreateImage(8, 8, format, &w, &h, &f), 0u) << format;
    }
    EXPECT_EQ(screen_->CreateImage(0, 8, BGRA_8888, nullptr, nullptr, nullptr), 0u);
    EXPECT_FALSE(screen_->LockImage(0xBAD, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(screen_->DestroyImage(0xBAD), 0);
    EXPECT_FALSE(screen_->DestroyFont(0xBAD));
    const UiHandle font = screen_->GetCurrentFont();
    EXPECT_NE(font, 0u);
    // Given an unknown handle, SelectFont answers the current font and keeps it selected, so
    // restoring with its result stays correct.
    EXPECT_EQ(screen_->SelectFont(0xBAD), font);
    EXPECT_EQ(screen_->GetCurrentFont(), font);
}

TEST_P(RendererTest, CreateImageMakesEveryFormatAndReportsWhatItMade)
{
    // The loop relies on the image formats being consecutive values from BGRA_8888 to RGB_8.
    for (int format = BGRA_8888; format <= RGB_8; ++format) {
        int w = 0, h = 0, made = -1;
        const UiHandle image = screen_->CreateImage(100, 3, format, &w, &h, &made);
        // The Direct3D runtime may make another format for some (reported).
        if (!image) {
            // Only Direct3D may fail to make a format; OpenGL has to make each one.
            EXPECT_TRUE(D3D()) << "format " << format;
            continue;
        }
        // Whatever the runtime made, the caller is told a layout it can write.
        EXPECT_TRUE(made >= BGRA_8888 && made <= RGB_8) << "format " << format << " made " << made;
        EXPECT_GE(w, 100);
        EXPECT_GE(h, 3);
        if (!D3D()) {
            // OpenGL rounds each side up to a power of two, so 100 becomes 128 and 3 becomes 4,
            // and keeps the format asked for.
            EXPECT_EQ(w, 128);
            EXPECT_EQ(h, 4);
            EXPECT_EQ(made, format);
        }
        int pitch = 0, lockedFormat = -1;
        void* bits = nullptr;
        EXPECT_TRUE(screen_->LockImage(image, nullptr, &pitch, &lockedFormat, &bits)) << format;
        EXPECT_EQ(lockedFormat, made);
        // A lower bound that holds for every format, as the smallest takes one byte for a pixel.
        EXPECT_GE(pitch, w);
        screen_->UnlockImage(image);
        EXPECT_TRUE(screen_->DestroyImage(image));
        // Puts the format that was made into the test report, where a substitution by the Direct3D
        // runtime can be looked up.
        RecordProperty("format" + std::to_string(format), made);
    }
}

// One red pixel in each format's own layout.
std::vector<BYTE> RedPixel(int format)
{
    // The length of the result is also the format's size in bytes per pixel, which the caller uses
    // as its step along a row.
    switch (format) {
    case BGRA_8888:
        return {0x00, 0x00, 0xFF, 0xFF};
    case BGR_888:
        return {0x00, 0x00, 0xFF};
    case BGR_555:
        // Sixteen-bit pixels are stored low byte first: these two bytes are 0x7C00, with the five
        // red bits just below the unused top bit.
        return {0x00, 0x7C};
    case BGR_8:
        return {0x07};
    case BGR_565:
        return {0x00, 0xF8};
    case RGBA_8888:
        return {0xFF, 0x00, 0x00, 0xFF};
    case RGB_888:
        return {0xFF, 0x00, 0x00};
    case RGB_555:
    case RGB_565:
        // Red fills the low five bits in both formats, so 0x001F serves for either; they differ
        // only in the bits above.
        return {0x1F, 0x00};
    case RGB_8:
        return {0xE0};
    default:
        // An empty result means an unknown layout; the caller stops on it before it computes a
        // step of 0.
        return {};
    }
}

TEST_P(RendererTest, ImagesOfEveryFormatDrawWhatWasWrittenInTheirLayout)
{
    for (int format = BGRA_8888; format <= RGB_8; ++format) {
        int w = 0, h = 0, made = -1;
        const UiHandle image = screen_->CreateImage(16, 16, format, &w, &h, &made);
        ASSERT_NE(image, 0u) << format;
        int pitch = 0, layout = -1;
        void* bits = nullptr;
        ASSERT_TRUE(screen_->LockImage(image, nullptr, &pitch, &layout, &bits));
        // Uses the layout that LockImage reports and not the format asked for, since the runtime
        // may have made another one.
        const std::vector<BYTE> red = RedPixel(layout);
        ASSERT_FALSE(red.empty()) << "format " << format << " made " << layout;
        ASSERT_GE(pitch, w * int(red.size()));
        // Fills the image to its real size, which may exceed 16 by 16, so filtering at the edge of
        // the drawn part finds red there as well.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(static_cast<BYTE*>(bits) + y * pitch + x * int(red.size()), red.data(), red.size());
        screen_->UnlockImage(image);
        Frame2D(kBlack, [&] {
            const UiHandle previous = screen_->SelectImage(image);
            // Stretches 16 by 16 texels over 100 by 100 pixels from (40,40), so the pixel checked
            // below, (90,90), is the centre.
            screen_->DrawImageStretched(40, 40, 100, 100, 0, 0, 16, 16);
            screen_->SelectImage(previous);
        });
        // Image quads are modulated by the image colour, grey 200.
        EXPECT_TRUE(At(90, 90).Near({200, 0, 0}, 10))
            << "format " << format << " made " << layout << " drew " << ToString(At(90, 90));
        screen_->DestroyImage(image);
    }
}

TEST_P(RendererTest, RectangleFramesAfterItFillsAsGdiDoes)
{
    auto draw = [](IScreenObject& screen) {
        screen.SetBrushColor(kGreen);
        screen.SetPen(kRed, 1, nullptr);
        screen.Rectangle(40, 30, 140, 110);
    };
    Frame2D(kBlack, [&] { draw(*screen_); });
    CGdiReference gdi;
    gdi.Fill(RGB(0, 0, 0));
    draw(gdi.Screen());
    // The top row must show the pen. If the fill came after the frame, it would cover this pixel
    // with green.
    EXPECT_TRUE(At(90, 30).Near({255, 0, 0})) << ToString(At(90, 30));
    EXPECT_TRUE(At(90, 70).Near({0, 255, 0})) << ToString(At(90, 70));
    // Runs from four pixels left of the rectangle to four beyond its right side, so both pen
    // columns and the exclusive right edge are compared with GDI.
    for (int x = 36; x < 144; ++x)
        EXPECT_TRUE(At(x, 70).Near(gdi.Pixel(x, 70), 1))
            << "x " << x << " " << ToString(At(x, 70)) << " gdi " << ToString(gdi.Pixel(x, 70));
}

TEST_P(RendererTest, SavedClipsNestAndRestoreTheirRectangle)
{
    const RECT outer{10, 10, 200, 200}, inner{50, 50, 60, 60};
    screen_->SetClipRect(&outer);
    const int first = screen_->SaveClip();
    screen_->SetClipRect(&inner);
    const int second = screen_->SaveClip();
    // A deeper save gives a larger token; the restores below then run in the reverse order of the
    // saves.
    EXPECT_GT(second, first);
    screen_->SetClipRect(&outer);
    screen_->RestoreClip(second);
    screen_->RestoreClip(first);
    // Drawing after the restore is clipped to the outer rectangle again.
    Frame2D(kBlack, [&] {
        screen_->SetClipRect(&inner);
        const int token = screen_->SaveClip();
        const RECT wide{0, 0, kViewWidth, kViewHeight};
        // Widens the clip to the whole window, so the fill further down stays small only if
        // RestoreClip really brings `inner` back.
        screen_->SetClipRect(&wide);
        screen_->RestoreClip(token);
        screen_->FillRect(&wide, kBlue);
    });
    // `inner` covers 50 to 59 in both directions, so (55,55) is filled, while (100,100), inside
    // `outer` only, keeps the background.
    EXPECT_TRUE(At(55, 55).Near({0, 0, 255}));
    EXPECT_TRUE(At(100, 100).Near({0, 0, 0})) << ToString(At(100, 100));
    // Nothing is checked after these two calls except that they return.
    screen_->RestoreClip(0);
    screen_->RestoreClip(99);
}

TEST_P(RendererTest, ScreenObjectsAreIndependentAndAnswerTheirInterfaces)
{
    // A second harness on the same library, alive beside the fixture's own, to show that the two
    // don't share what they need for drawing.
    CRendererHarness second(GetParam());
    ASSERT_TRUE(second.Ready());
    // Starts out non-null, so the check shows that a refused interface sets the output to null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(device_->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(device_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(device_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(device_));
    // Gives back the reference that the successful QueryInterface added.
    unknown->Release();
    // The theme table keeps what it is given.
    auto* face = reinterpret_cast<IUiThemeFace*>(0x1000);
    EXPECT_EQ(screen_->SetThemeElement(5, face), nullptr);
    EXPECT_EQ(screen_->GetThemeElement(5), face);
    EXPECT_EQ(screen_->SetThemeElement(256, face), nullptr);
    // Takes the made-up pointer out of the table before the screen is destroyed.
    screen_->SetThemeElement(5, nullptr);
    // Destroys the first renderer while the second lives on; device_ and screen_ are invalid from
    // here, so the rest uses `second` alone.
    harness_.reset();
    ASSERT_TRUE(second.BeginFrame());
    second.Device()->Clear(kRed);
    second.Capture();
    second.EndFrame();
    EXPECT_TRUE(second.Pixel(5, 5).Near({255, 0, 0}));
}

// Extension names are whole blank-separated words, the last one included.
TEST(RendererExtensions, NamesAreMatchedAsWholeWords)
{
    // A plain substring search would fail two of these rows: the name that only begins a longer
    // word, and the empty name. Repeated and trailing blanks are allowed, and a null list holds
    // nothing.
    const struct {
        const char* list;
        const char* name;
        bool found;
    } rows[] = {
        {"GL_ARB_multitexture GL_EXT_texture_env_combine", "GL_EXT_texture_env_combine", true},
        {"GL_ARB_multitexture GL_EXT_texture_env_combine", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture_more GL_X", "GL_ARB_multitexture", false},
        {"GL_X  GL_WIN_swap_hint ", "GL_WIN_swap_hint", true},
        {"", "GL_X", false},
        {nullptr, "GL_X", false},
        {"GL_X", "", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HasExtension(row.list, row.name), row.found) << (row.list ? row.list : "(null)") << " / " << row.name;
}

// A driver with multitexture but without texture combining.
class CNoCombineScreen : public CGLScreen {
protected:
    // Hands the base class a fixed list in place of the driver's, so the test gives the same
    // answer whatever the machine supports.
    void LookUpExtensions(const char*) override { CGLScreen::LookUpExtensions("GL_ARB_multitexture GL_WIN_swap_hint"); }
};

TEST(RendererExtensions, WithoutTextureCombiningOneTextureUnitIsUsed)
{
    auto* screen = new CNoCombineScreen();
    // One object serves as both the device and the screen; the last argument says that it isn't
    // Direct3D.
    CRendererHarness harness(screen, screen, false);
    ASSERT_TRUE(harness.Ready());
    // Multitexture is in the list, but without combining it must count as absent, which leaves a
    // single unit.
    EXPECT_EQ(screen->EntryPoints().textureUnits, 1);
    EXPECT_FALSE(screen->EntryPoints().HasMultitexture());
    DeviceHandle image = 5;
    // Layer 0 still answers and, with no texture set, leaves the output at 5. Layer 1, the first
    // beyond the single unit, is refused.
    EXPECT_EQ(screen->CheckLayer(0, &image), S_OK);
    EXPECT_EQ(image, 5u);
    EXPECT_EQ(screen->CheckLayer(1, &image), E_FAIL);
    EXPECT_EQ(screen->EnableLayer(1, MODE_COLORMAP), E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Renderers, RendererTest, ::testing::Values(L"ViewD3D9.dll", L"ViewGL.dll"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // file name with its dot can't serve as the suffix.
                             return std::wstring(info.param).find(L"D3D") != std::wstring::npos ? "D3D9" : "GL";
                         });

} // namespace
} // namespace kinovane::testing
