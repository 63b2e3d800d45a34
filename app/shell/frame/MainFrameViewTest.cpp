// The 3D view in the main frame: its pane holds the view, the view works for
// the frame's host, the frame's messages and render sink reach it and the
// character, and the frame's take-down gives the view's bindings back.
#include "AnimationView.h"
#include "CharacterView.h"
#include "FrameFixture.h"
#include "com/ComIdentity.h"

#include <commctrl.h>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// The render records a listener hears: the view and pane each names.
class CRenderRecorder final : public CComObject<IKinovaneEvents> {
public:
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (event->type == eventRender) {
            viewers.push_back(event->Render.viewer);
            hosts.push_back(event->Render.editChar);
            panes.push_back(event->Render.pane);
        }
        return S_OK;
    }
    std::vector<ICharacterView*> viewers;
    std::vector<IEditCharacter*> hosts;
    std::vector<SHORT> panes;
};

// The objects whose selection a listener of the character hears of.
class CSelectionRecorder final : public CComObject<IKinovaneEvents> {
public:
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (event->type == eventSelChange)
            objects.push_back(ComPtr<IUserObject>(event->obj));
        return S_OK;
    }
    std::vector<ComPtr<IUserObject>> objects;
};

} // namespace

using FrameView = FrameFixture;

TEST_F(FrameView, TheViewPaneHoldsTheCharacterViewWorkingForTheHost)
{
    ComPtr<ICharacterView> viewer;
    ASSERT_EQ(host_->GetViewer(viewer.put()), S_OK);
    ASSERT_TRUE(viewer) << "the frame holds a 3D view";
    ASSERT_NE(frame_->View(), nullptr);
    EXPECT_TRUE(SameComObject(viewer.Get(), static_cast<ICharacterView*>(frame_->View())));
    // Its window lies in the frame and takes the work area left of the side
    // panes and above the Output pane.
    HWND view = frame_->ViewWindow();
    ASSERT_TRUE(IsWindow(view));
    EXPECT_TRUE(IsChild(window_, view));
    EXPECT_TRUE(IsWindowVisible(view));
    RECT viewRect;
    RECT output;
    GetWindowRect(view, &viewRect);
    GetWindowRect(frame_->OutputWindow(), &output);
    EXPECT_GT(viewRect.right - viewRect.left, 400);
    EXPECT_GT(viewRect.bottom - viewRect.top, 300);
    EXPECT_LE(viewRect.bottom, output.top);
    // The view works for this host.
    ComPtr<IEditCharacter> viewHost;
    ASSERT_EQ(viewer->GetEditCharacter(viewHost.put()), S_OK);
    EXPECT_TRUE(SameComObject(viewHost.Get(), host_.Get()));
}

TEST_F(FrameView, RedrawMessageAndRenderSinkDrawTheCharacterThroughTheView)
{
    CCharacterView* view = frame_->View();
    ASSERT_NE(view, nullptr);
    ComPtr<CRenderRecorder> recorder;
    recorder.Attach(new CRenderRecorder());
    ULONG cookie = 0;
    ASSERT_EQ(host_->Listen(esActiveChar, recorder.Get(), ULONG(eventRender), 1, ltInstance, nullptr, nullptr, &cookie),
              S_OK);
    // Whatever start-up asked for is drawn first.
    ASSERT_TRUE(PumpUntil([&] { return !view->RedrawPending(); }));
    recorder->viewers.clear();
    const int frames = view->FramesDrawn();
    EXPECT_EQ(SendMessageW(window_, shell::kMsgRedrawView, 0, 0), 0);
    EXPECT_TRUE(view->RedrawPending()) << "message 1025 asks the view for a frame";
    ASSERT_TRUE(PumpUntil([&] { return view->FramesDrawn() > frames && !view->RedrawPending(); }));
    // The view's render point reached the frame, which walked the character
    // with the view that draws and the host.
    ASSERT_FALSE(recorder->viewers.empty()) << "the character was rendered for the pane";
    ComPtr<ICharacterView> viewer;
    host_->GetViewer(viewer.put());
    for (size_t i = 0; i < recorder->viewers.size(); ++i) {
        EXPECT_TRUE(SameComObject(recorder->viewers[i], viewer.Get())) << i;
        EXPECT_TRUE(SameComObject(recorder->hosts[i], host_.Get())) << i;
    }
    EXPECT_EQ(host_->StopListening(cookie), S_OK);
}

TEST_F(FrameView, TheCursorPositionInTheViewShowsInTheStatusBar)
{
    ComPtr<IViewMouseSink> sink;
    ASSERT_EQ(host_->QueryInterface(__uuidof(IViewMouseSink), sink.put_void()), S_OK);
    const struct {
        float x, y, z;
        const wchar_t* text;
    } cases[] = {
        {1.5f, -2.25f, 3.0f, L"x: 1.50, y: -2.25, z: 3.00"},
        {0.004f, 1000.0f, -0.126f, L"x: 0.00, y: 1000.00, z: -0.13"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sink->OnViewMouseMove(nullptr, 0, c.x, c.y, c.z), S_OK);
        EXPECT_EQ(StatusText(frame_->StatusBar(), 3), c.text);
    }
}

TEST_F(FrameView, ClosingGivesTheViewsBindingsBack)
{
    ComPtr<ICharacterView> viewer;
    ASSERT_EQ(host_->GetViewer(viewer.put()), S_OK);
    ASSERT_TRUE(viewer);
    HWND view = frame_->ViewWindow();
    ASSERT_TRUE(Close());
    EXPECT_FALSE(IsWindow(view));
    // The view holds no host any more, so the frame and its view do not keep
    // each other alive.
    ComPtr<IEditCharacter> viewHost;
    EXPECT_EQ(viewer->GetEditCharacter(viewHost.put()), S_OK);
    EXPECT_FALSE(viewHost);
    ComPtr<ICharacterView> after;
    EXPECT_EQ(host_->GetViewer(after.put()), S_OK);
    EXPECT_FALSE(after);
}

TEST_F(FrameView, TheViewShowsTheTimeOfTheSelectedAnimation)
{
    ComPtr<ICharacterView> viewer;
    ASSERT_EQ(host_->GetViewer(viewer.put()), S_OK);
    ASSERT_TRUE(viewer);
    ICharacter* character = frame_->Document().Character();
    ComPtr<IAnimation> walk;
    ComPtr<IAnimation> run;
    for (auto* made : {&walk, &run}) {
        BSTR name = SysAllocString(made == &walk ? L"Walk" : L"Run");
        ASSERT_EQ(character->CreateAnimation(name, made->put()), S_OK);
        SysFreeString(name);
        ASSERT_EQ((*made)->put_NumFrames(20), S_OK);
        ASSERT_EQ((*made)->put_FPS(25.0f), S_OK);
    }
    // Selected in a pane, an animation gives the view its time.
    ASSERT_EQ(run->put_CurrentTime(120), S_OK);
    EXPECT_EQ(ChooseInPane(run.Get()), S_OK);
    ULONG time = 0;
    ASSERT_EQ(viewer->get_Time(&time), S_OK);
    EXPECT_EQ(time, 120u);

    // Stopping snaps the selected animation to its current frame (50 ms is
    // frame 1 at 25 frames a second, 40 ms) and the view follows.
    ASSERT_EQ(walk->put_CurrentTime(50), S_OK);
    ASSERT_EQ(host_->SetSelAnimation(walk.Get(), 0), S_OK);
    EXPECT_EQ(host_->StopAnimation(), S_OK);
    ASSERT_EQ(walk->get_CurrentTime(&time), S_OK);
    EXPECT_EQ(time, 40u);
    ASSERT_EQ(viewer->get_Time(&time), S_OK);
    EXPECT_EQ(time, 40u);
}

TEST_F(FrameView, ThePlayBarShowsTheSelectedAnimationAndPlaysForTheHost)
{
    views::CAnimationView* bar = frame_->AnimationBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(IsWindowVisible(frame_->AnimationBarWindow()));
    ComPtr<ICharacterView> viewer;
    ASSERT_EQ(host_->GetViewer(viewer.put()), S_OK);
    ComPtr<IAnimation> walk;
    BSTR name = SysAllocString(L"Walk");
    ASSERT_EQ(frame_->Document().Character()->CreateAnimation(name, walk.put()), S_OK);
    SysFreeString(name);
    ASSERT_EQ(walk->put_NumFrames(20), S_OK);
    ASSERT_EQ(walk->put_FPS(25.0f), S_OK);
    ASSERT_EQ(ChooseInPane(walk.Get()), S_OK);
    ComPtr<IAnimation> shown;
    ASSERT_EQ(bar->get_Animation(shown.put()), S_OK);
    EXPECT_TRUE(SameComObject(shown.Get(), walk.Get()));
    ComPtr<IEditCharacter> barHost;
    ASSERT_EQ(bar->GetEditCharacter(barHost.put()), S_OK);
    EXPECT_TRUE(SameComObject(barHost.Get(), host_.Get()));

    // The host's playback slots run through the bar.
    SHORT playing = 0;
    EXPECT_EQ(host_->StartAnimation(-1), S_OK);
    EXPECT_EQ(host_->IsAnimating(&playing), S_OK);
    EXPECT_EQ(playing, -1);
    EXPECT_EQ(host_->StopAnimation(), S_OK);
    EXPECT_EQ(host_->IsAnimating(&playing), S_OK);
    EXPECT_EQ(playing, 0);

    // A frame the bar goes to moves the view's time: frame 5 is 200 ms.
    ASSERT_EQ(bar->put_Frame(5), S_OK);
    ULONG time = 0;
    ASSERT_EQ(viewer->get_Time(&time), S_OK);
    EXPECT_EQ(time, 200u);

    // A new character leaves the bar without an animation.
    ASSERT_EQ(host_->New(FALSE), S_OK);
    ASSERT_EQ(bar->get_Animation(shown.put()), S_OK);
    EXPECT_FALSE(shown);
}

TEST_F(FrameView, ABoneChosenInATreeIsHeardOfAndRedrawsTheView)
{
    CCharacterView* view = frame_->View();
    ASSERT_NE(view, nullptr);
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(frame_->Document().Character()->GetSkeleton(skeleton.put()), S_OK);
    ComPtr<IBone> bone;
    BSTR name = SysAllocString(L"Spine");
    ASSERT_EQ(skeleton->CreateBone(name, 0, nullptr, bone.put()), S_OK);
    SysFreeString(name);
    ComPtr<CSelectionRecorder> recorder;
    recorder.Attach(new CSelectionRecorder());
    ULONG cookie = 0;
    // Heard for the objects below the character's top as well (filter 3).
    ASSERT_EQ(
        host_->Listen(esActiveChar, recorder.Get(), ULONG(eventSelChange), 3, ltInstance, nullptr, nullptr, &cookie),
        S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !view->RedrawPending(); }));

    // A bone, then the skeleton, chosen as the trees report a click.
    ASSERT_EQ(ChooseInPane(bone.Get()), S_OK);
    ComPtr<IBone> selected;
    ASSERT_EQ(host_->GetSelBone(selected.put()), S_OK);
    EXPECT_TRUE(SameComObject(selected.Get(), bone.Get()));
    ASSERT_EQ(recorder->objects.size(), 1u);
    EXPECT_TRUE(SameComObject(recorder->objects[0].Get(), bone.Get()));
    EXPECT_TRUE(view->RedrawPending()) << "the view marks the chosen bone in its next frame";

    ASSERT_EQ(ChooseInPane(skeleton.Get()), S_OK);
    selected = nullptr;
    host_->GetSelBone(selected.put());
    EXPECT_FALSE(selected);
    ASSERT_EQ(recorder->objects.size(), 2u);
    EXPECT_TRUE(SameComObject(recorder->objects[1].Get(), skeleton.Get()));

    // An object of another root (a user-interface object) is no selection of
    // the character: its listeners hear nothing.
    ComPtr<IUserObject> ui;
    ASSERT_EQ(host_->GetUserInterface(ui.put()), S_OK);
    EXPECT_EQ(ChooseInPane(ui.Get()), S_OK);
    EXPECT_EQ(recorder->objects.size(), 2u);
    EXPECT_EQ(host_->StopListening(cookie), S_OK);
}

// The "Tools" pane's tool box is the view's selected editor; it lists the
// user interface's tools, again after the user interface is built anew,
// and the frame's take-down leaves the view without it.
TEST_F(FrameView, TheToolBoxIsTheViewsEditorAndFollowsTheUserInterface)
{
    tools::CToolBoxPane* toolBox = frame_->ToolBox();
    ASSERT_NE(toolBox, nullptr);
    EXPECT_TRUE(IsChild(window_, toolBox->Handle()));
    ASSERT_NE(frame_->View()->SelectedEditor(), nullptr);
    EXPECT_TRUE(SameComObject(frame_->View()->SelectedEditor(), static_cast<IVisualPlugin*>(toolBox)));
    EXPECT_EQ(SendMessageW(toolBox->Combo(), CB_GETCOUNT, 0, 0), 11);
    const ComPtr<IUserObject> firstList(toolBox->DisplayList());
    ASSERT_TRUE(firstList);

    ASSERT_EQ(host_->ResetUserInterface(), S_OK);
    ASSERT_NE(toolBox->DisplayList(), nullptr);
    EXPECT_FALSE(SameComObject(toolBox->DisplayList(), firstList.Get())) << "the list of the old user interface";
    EXPECT_EQ(SendMessageW(toolBox->Combo(), CB_GETCOUNT, 0, 0), 11);

    CCharacterView* view = frame_->View();
    const ComPtr<ICharacterView> held(static_cast<ICharacterView*>(view));
    ASSERT_TRUE(Close());
    EXPECT_EQ(view->SelectedEditor(), nullptr);
}
