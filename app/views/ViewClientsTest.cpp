// The clients that draw into the frames of the 3D view, run against the real
// view: the bone pop-up of the inverse-kinematics tool, which circles the
// marked bone in every pane once the pane's scene is drawn, and the
// character's draw hook, which the host's render sink starts for every pane.
#include "bonepopup/BonePopup.h"
#include "CharacterRoot.h"
#include "CharacterView.h"
#include "SinkAdvise.h"
#include "UserEventRaiser.h"
#include "com/ComObject.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kinovane {
namespace {

using testing::CViewFixture;
using testing::CViewTestHost;
using testing::PumpMessages;
using testing::PumpUntil;
using testing::StartedCharacter;
using testing::ViewFixtureOptions;

constexpr ULONG kBack = 0x00804020; // OLE colours: red 0x20, green 0x40, blue 0x80
constexpr ULONG kTool = 0x000080FF; // orange: red and blue differ, so a swap shows
constexpr BYTE kHandID = 5;
constexpr tagVertex3d kHand{10, 6, -8};
// The pop-up's circle: 2 x the bone size (6 in the host's preferences) + 4.5, cut to 16 pixels.
constexpr int kCircleRadius = 8;

struct Rgb {
    int r, g, b;
};
Rgb FromOle(ULONG c)
{
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}
Rgb FromBgra(std::uint32_t c)
{
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}
bool Near(Rgb a, Rgb b)
{
    return std::abs(a.r - b.r) <= 24 && std::abs(a.g - b.g) <= 24 && std::abs(a.b - b.b) <= 24;
}
std::string Text(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// The host of the view and of the pop-up: the pop-up finds the view through
// it, and the reads of the selected mesh, which only the character's draw
// hook makes during a frame, are counted.
class CClientHost final : public CViewTestHost {
public:
    ComPtr<ICharacterView> view;
    int selMeshReads = 0;

    STDMETHODIMP GetViewer(ICharacterView** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = view.CopyOut();
        return S_OK;
    }
    STDMETHODIMP GetSelMesh(IMesh** out) noexcept override
    {
        ++selMeshReads;
        return CViewTestHost::GetSelMesh(out);
    }
};

// The host's render sink: every pane the view renders is rendered by the
// character's tree, for the host, the view, that pane and direction.
class CCharacterRenderSink final : public CComObject<IViewRenderSink> {
public:
    struct Call {
        SHORT pane;
        SHORT direction;
        int hookReads; // reads of the selected mesh while the tree was rendered
    };
    CCharacterRenderSink(CClientHost* host, IUserEventRaiser* raiser) : host_(host), raiser_(raiser) {}

    STDMETHODIMP OnRender(SHORT pane, SHORT viewDir) noexcept override
    {
        const int before = host_->selMeshReads;
        raiser_->FireRender(static_cast<IEditCharacter*>(host_.Get()), host_->view.Get(), pane, viewDir);
        calls.push_back({pane, viewDir, host_->selMeshReads - before});
        return S_OK;
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }

    std::vector<Call> calls;

private:
    ComPtr<CClientHost> host_;
    ComPtr<IUserEventRaiser> raiser_;
};

// A view of four panes of plain background bound to a host whose character
// has the bone "Hand" at kHand, with the tool colour kTool.
class CClientScene {
public:
    explicit CClientScene(const char* renderer = "default") : ui(Options(renderer))
    {
        host.Attach(new CClientHost());
        host->view = ComPtr<ICharacterView>(ui.Interface());
        EXPECT_EQ(character.character_->GetSkeleton(host->skeleton.put()), S_OK);
        tagMatrix local = CMat4();
        local.m[12] = kHand.x, local.m[13] = kHand.y, local.m[14] = kHand.z;
        BSTR name = SysAllocString(L"Hand");
        EXPECT_EQ(host->skeleton->CreateBone(name, kHandID, &local, hand.put()), S_OK);
        SysFreeString(name);
        ICharacterView* view = ui.Interface();
        EXPECT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
        view->put_Layout(3);
        view->put_BackColor(kBack);
        view->put_ToolColor(kTool);
        view->SetDisplayFlagsAll(0xFFFFFFFF, 0); // no grid or axis under the circle
    }
    ~CClientScene()
    {
        ui.Interface()->SetEditCharacter(nullptr);
        host->view = nullptr;
    }

    ICharacterView* View() const { return ui.Interface(); }
    IUserObject* HandObject() const
    {
        ComPtr<IUserObject> object;
        hand.As(&object);
        return object.Get(); // held by `hand`
    }
    // Draws the redraws asked for so far, and the paint that follows them.
    bool Settle()
    {
        const bool drawn = PumpUntil([&] { return !ui.View()->RedrawPending(); });
        PumpMessages();
        return drawn;
    }
    // The pane pixel where the pane's camera shows a world point.
    POINT Projected(SHORT pane, const tagVertex3d& point)
    {
        CViewportPane& target = ui.View()->Pane(pane);
        const POINTFLOAT at = target.Camera().PlaneToScreen(target.direction, point, target.Placement());
        return {LONG(at.x), LONG(at.y)};
    }
    // Every pixel of a pane, through the view's capture, in rows of BGRA.
    std::vector<std::uint32_t> Capture(SHORT pane, int& width)
    {
        RECT rect{};
        EXPECT_EQ(View()->GetPaneRect(pane, &rect), S_OK);
        width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        std::vector<std::uint32_t> pixels(std::size_t(width * height), 0xDEADBEEF);
        ComPtr<IViewCapture> capture;
        EXPECT_EQ(View()->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
        RECT whole{0, 0, width, height};
        EXPECT_EQ(capture->CaptureToTexture(pane, &whole, BGRA_8888, width * 4, reinterpret_cast<BYTE*>(pixels.data())),
                  S_OK);
        return pixels;
    }

    CViewFixture ui;
    StartedCharacter character;
    ComPtr<CClientHost> host;
    ComPtr<IBone> hand;

private:
    static ViewFixtureOptions Options(const char* renderer)
    {
        ViewFixtureOptions options;
        options.renderer = renderer;
        if (std::string(renderer) != "default")
            options.libraries = {testing::kD3D9Library, testing::kGLLibrary};
        return options;
    }
};

std::unique_ptr<CBonePopup> MakePopup(CClientScene& scene)
{
    auto popup = std::make_unique<CBonePopup>();
    EXPECT_EQ(popup->Create(scene.host.Get(), nullptr, RECT{20, 20, 300, 90}), S_OK);
    return popup;
}

int Connections(ICharacterView* view, REFIID iid)
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ComPtr<IEnumConnections> connections;
    if (FAILED(view->QueryInterface(IID_PPV_ARGS(container.put()))) ||
        FAILED(container->FindConnectionPoint(iid, point.put())) || FAILED(point->EnumConnections(connections.put())))
        return -1;
    int count = 0;
    CONNECTDATA data{};
    while (connections->Next(1, &data, nullptr) == S_OK) {
        data.pUnk->Release();
        ++count;
    }
    return count;
}

// ---- the bone pop-up ------------------------------------------------------------------------------

TEST(ViewClientsBonePopup, AdvisesTheViewsPostRenderPointAndLetsGoOfTheViewWhenDestroyed)
{
    CClientScene scene;
    ASSERT_TRUE(scene.Settle());
    const ULONG before = References(scene.View());
    auto popup = MakePopup(scene);
    EXPECT_EQ(Connections(scene.View(), __uuidof(IViewPostRenderSink)), 1);
    EXPECT_EQ(Connections(scene.View(), __uuidof(IViewRenderSink)), 0);
    EXPECT_GT(References(scene.View()), before);

    popup->SetMarkedBone(scene.HandObject());
    DestroyWindow(popup->Handle());
    EXPECT_EQ(Connections(scene.View(), __uuidof(IViewPostRenderSink)), 0);
    EXPECT_EQ(References(scene.View()), before) << "every reference of the pop-up came back";
    // A frame after the pop-up is gone draws without it.
    scene.View()->Redraw(TRUE);
    ASSERT_TRUE(scene.ui.WaitForFrames(1));
}

class ViewClientsOverlay : public ::testing::TestWithParam<const char*> {};

TEST_P(ViewClientsOverlay, MarkingABoneRedrawsTheViewAndEveryPaneCirclesItInTheToolColour)
{
    CClientScene scene(GetParam());
    auto popup = MakePopup(scene);
    ASSERT_TRUE(scene.Settle());
    const Rgb back = FromOle(kBack), tool = FromOle(kTool);

    // Each pane's pixel at the bone and at the offsets around it, read through
    // the view's capture.
    struct Probe {
        int dx, dy;
        bool inside;
    };
    const Probe probes[] = {{0, 0, true},
                            {kCircleRadius - 3, 0, true},
                            {0, -(kCircleRadius - 3), true},
                            {-(kCircleRadius - 3), 0, true},
                            {kCircleRadius + 4, 0, false},
                            {0, kCircleRadius + 4, false},
                            {-(kCircleRadius + 4), 0, false}};
    auto expectCircle = [&](bool marked, const std::string& when) {
        for (SHORT pane = 0; pane < 4; ++pane) {
            int width = 0;
            const std::vector<std::uint32_t> pixels = scene.Capture(pane, width);
            const int height = int(pixels.size()) / width;
            const POINT at = scene.Projected(pane, kHand);
            ASSERT_TRUE(at.x >= 20 && at.x < width - 20 && at.y >= 20 && at.y < height - 20)
                << "the bone lies well inside pane " << pane << ": (" << at.x << ", " << at.y << ")";
            for (const Probe& probe : probes) {
                const Rgb seen = FromBgra(pixels[std::size_t((at.y + probe.dy) * width + at.x + probe.dx)]);
                const Rgb expected = marked && probe.inside ? tool : back;
                EXPECT_TRUE(Near(seen, expected))
                    << GetParam() << " " << when << ": pane " << pane << " at (" << at.x + probe.dx << ", "
                    << at.y + probe.dy << ") shows " << Text(seen) << " instead of " << Text(expected);
            }
        }
    };
    expectCircle(false, "no bone marked");

    // Marking the bone only asks for a redraw; the next frame draws the circle.
    const int frames = scene.ui.View()->FramesDrawn();
    popup->SetMarkedBone(scene.HandObject());
    EXPECT_TRUE(scene.ui.View()->RedrawPending());
    EXPECT_EQ(scene.ui.View()->FramesDrawn(), frames);
    ASSERT_TRUE(scene.ui.WaitForFrames(1));
    tagMatrix posed{};
    ASSERT_EQ(scene.View()->GetBoneTransform(kHandID, &posed), S_OK);
    EXPECT_FLOAT_EQ(posed.m[12], kHand.x);
    EXPECT_FLOAT_EQ(posed.m[13], kHand.y);
    EXPECT_FLOAT_EQ(posed.m[14], kHand.z);
    expectCircle(true, "the hand marked");

    popup->SetMarkedBone(nullptr);
    EXPECT_TRUE(scene.ui.View()->RedrawPending());
    ASSERT_TRUE(scene.ui.WaitForFrames(1));
    expectCircle(false, "the mark taken away");
}

INSTANTIATE_TEST_SUITE_P(Renderers, ViewClientsOverlay, ::testing::Values("default", "ViewD3D9.dll", "ViewGL.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// ---- the character's draw hook -------------------------------------------------------------------

TEST(ViewClientsCharacter, TheDrawHookRunsForEveryPaneAndItsRefusedDrawingChangesNoPixel)
{
    CClientScene scene;
    auto popup = MakePopup(scene);
    popup->SetMarkedBone(scene.HandObject());
    ASSERT_TRUE(scene.Settle());
    std::vector<std::uint32_t> without[4];
    int widths[4] = {};
    for (SHORT pane = 0; pane < 4; ++pane)
        without[pane] = scene.Capture(pane, widths[pane]);

    ComPtr<IUserEventRaiser> raiser;
    ASSERT_EQ(scene.character.root_.As(&raiser), S_OK);
    ComPtr<CCharacterRenderSink> sink;
    sink.Attach(new CCharacterRenderSink(scene.host.Get(), raiser.Get()));
    auto advise = std::make_unique<CSinkAdvise>(scene.View(), static_cast<IViewRenderSink*>(sink.Get()),
                                                __uuidof(IViewRenderSink));
    ASSERT_TRUE(advise->IsAdvised());

    // The character's mesh reaches the view's RenderCharacter, which has
    // nothing to draw with every display flag off and no faces: the frame
    // goes on, the circle after it included. The timer's
    // frame may be followed by the window's paint: every frame renders the
    // tree once for each pane, in pane order.
    scene.View()->Redraw(TRUE);
    ASSERT_TRUE(scene.ui.WaitForFrames(1));
    ASSERT_GE(sink->calls.size(), 4u);
    EXPECT_EQ(sink->calls.size() % 4, 0u);
    for (std::size_t i = 0; i < sink->calls.size(); ++i) {
        const CCharacterRenderSink::Call& call = sink->calls[i];
        const SHORT pane = SHORT(i % 4);
        SHORT direction = -1;
        scene.View()->GetViewDir(pane, &direction);
        EXPECT_EQ(call.pane, pane) << "render " << i;
        EXPECT_EQ(call.direction, direction) << "render " << i;
        EXPECT_EQ(call.hookReads, 1) << "the character's draw hook ran for pane " << pane;
    }
    for (SHORT pane = 0; pane < 4; ++pane) {
        int width = 0;
        EXPECT_TRUE(scene.Capture(pane, width) == without[pane]) << "pane " << pane << " changed";
    }
    EXPECT_FALSE(scene.ui.View()->IsDrawing());

    // Later frames are drawn as before.
    const std::size_t renders = sink->calls.size();
    scene.View()->Redraw(TRUE);
    ASSERT_TRUE(scene.ui.WaitForFrames(1));
    EXPECT_GE(sink->calls.size(), renders + 4);
    advise.reset();
}

} // namespace
} // namespace kinovane
