// The play bar over an animation of a started character, in a window of the
// test, with a clock the test moves: playback, stepping, scrubbing, the loop
// range edits (one undo step each) and what the bar tells its sinks.
#include "AnimationView.h"

#include "CharacterRoot.h"
#include "CollectionEventsSink.h"
#include "WindowCapture.h"
#include "com/ComIdentity.h"
#include "com/TypeInfo.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using views::CAnimationView;

// What the bar reports, as "name" per change.
class CChangeRecorder final : public CComObject<CCollectionEventsSink> {
public:
    STDMETHODIMP ItemChanged(IDispatch*, DISPID, LPCWSTR name, VARIANT*, long) noexcept override
    {
        names.emplace_back(name ? name : L"");
        return S_OK;
    }
    std::vector<std::wstring> names;
};

class AnimationViewTest : public ::testing::Test, public StartedCharacter {
protected:
    void SetUp() override
    {
        StartUndo();
        BSTR name = SysAllocString(L"Walk");
        ASSERT_EQ(character_->CreateAnimation(name, walk_.put()), S_OK);
        SysFreeString(name);
        ASSERT_EQ(walk_.As(&walkObject_), S_OK);
        // 10 frames at 10 per second: a frame lasts 100 ms.
        walk_->put_FPS(10.0f);
        walk_->put_NumFrames(10);
        CAnimationView* made = nullptr;
        ASSERT_EQ(CAnimationView::Create(&made), S_OK);
        view_.Attach(made);
        view_->SetClock([this] { return now_; });
        ASSERT_TRUE(view_->CreateViewWindow(parent_.Handle(), RECT{0, 0, 700, 25}));
        recorder_.Attach(new CChangeRecorder());
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(view_->FindConnectionPoint(__uuidof(IQdCollectionEvents), point.put()), S_OK);
        ASSERT_EQ(point->Advise(static_cast<IQdCollectionEvents*>(recorder_.Get()), &cookie_), S_OK);
    }
    void TearDown() override
    {
        if (view_) {
            view_->putref_Animation(nullptr);
            if (view_->Exists())
                DestroyWindow(view_->Handle());
        }
        view_ = nullptr;
    }

    void Show(IAnimation* animation) { ASSERT_EQ(view_->putref_Animation(animation), S_OK); }
    void SetLoop(LONG start, LONG range)
    {
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = start;
        walkObject_->SetValueByName(L"LoopStart", &value);
        V_I4(&value) = range;
        walkObject_->SetValueByName(L"LoopRange", &value);
    }
    LONG Value(const wchar_t* name)
    {
        LONG value = -99;
        walkObject_->GetValueLongByName(name, &value);
        return value;
    }
    // Moves the clock and lets the bar's timer run once.
    void Tick(DWORD elapsed)
    {
        now_ += elapsed;
        SendMessageW(view_->Handle(), WM_TIMER, views::kPlayTimer, 0);
    }
    LONG Frame()
    {
        LONG frame = 0;
        view_->get_Frame(&frame);
        return frame;
    }
    SHORT Play()
    {
        SHORT play = 0;
        view_->get_Play(&play);
        return play;
    }
    ULONG AnimationTime()
    {
        ULONG time = 0;
        walk_->get_CurrentTime(&time);
        return time;
    }
    static std::wstring BoxText(HWND box)
    {
        wchar_t text[32] = {};
        GetWindowTextW(box, text, 32);
        return text;
    }
    // Types into a box and presses Enter.
    static void Type(HWND box, const wchar_t* text)
    {
        SetWindowTextW(box, text);
        SendMessageW(box, WM_CHAR, VK_RETURN, 0);
    }
    void Press(UINT command) { SendMessageW(view_->Handle(), WM_COMMAND, command, LPARAM(view_->ToolBar())); }
    bool Checked(UINT command) { return SendMessageW(view_->ToolBar(), TB_ISBUTTONCHECKED, command, 0) != 0; }

    CRecordingWindow parent_{720, 60};
    ComPtr<IAnimation> walk_;
    ComPtr<IUserObject> walkObject_;
    ComPtr<CAnimationView> view_;
    ComPtr<CChangeRecorder> recorder_;
    DWORD cookie_ = 0;
    DWORD now_ = 1000;
};

TEST_F(AnimationViewTest, BindingReadsTheAnimationAndEnablesTheBar)
{
    EXPECT_FALSE(IsWindowEnabled(view_->ToolBar()));
    SetLoop(3, 4);
    walk_->put_CurrentFrame(5);
    Show(walk_.Get());
    EXPECT_TRUE(IsWindowEnabled(view_->ToolBar()));
    EXPECT_TRUE(IsWindowEnabled(view_->FrameBox()));
    EXPECT_EQ(Frame(), 5);
    EXPECT_EQ(BoxText(view_->FrameBox()), L"5");
    EXPECT_EQ(BoxText(view_->LoopStartBox()), L"3");
    EXPECT_EQ(BoxText(view_->LoopEndBox()), L"7");
    EXPECT_EQ(view_->FrameBar().Min(), 1);
    EXPECT_EQ(view_->FrameBar().Max(), 10);
    EXPECT_EQ(view_->FrameBar().RangeStart(), 3);
    EXPECT_EQ(view_->FrameBar().RangeEnd(), 7);
    // Without an animation the bar stops, shows frame 1 and is disabled.
    Show(nullptr);
    EXPECT_EQ(Frame(), 1);
    EXPECT_FALSE(IsWindowEnabled(view_->ToolBar()));
    ComPtr<IAnimation> shown;
    EXPECT_EQ(view_->get_Animation(shown.put()), S_OK);
    EXPECT_FALSE(shown);
}

// Playback by elapsed time, as a table: the loop, looping, the direction, the
// frame before starting and the clock's steps; then the frame, whether it
// still plays and the animation's time.
TEST_F(AnimationViewTest, PlaybackFollowsTheClockWithinTheLoop)
{
    struct Case {
        const char* name;
        LONG loopStart;
        LONG loopRange;
        bool looping;
        SHORT direction;
        LONG startFrame;
        std::vector<DWORD> ticks;
        LONG frame;
        SHORT play;
        ULONG time;
    };
    const Case cases[] = {
        // Frame 9 lies after the loop 2..5: playback starts at the loop start.
        {"starts at the loop start", 2, 3, true, 1, 9, {0}, 2, 1, 200},
        {"advances by elapsed time", 1, -1, true, 1, 1, {250}, 4, 1, 350},
        {"a late tick advances by all of it", 1, -1, true, 1, 1, {5, 5, 590}, 7, 1, 700},
        // A frame lasts (10 x 100 + 0.5) / 10 ms when the loop wraps.
        {"looping wraps to the loop start", 2, 3, true, 1, 4, {250}, 3, 1, 349},
        {"without looping stops at the loop start", 2, 3, false, 1, 4, {150}, 2, 0, 200},
        {"backward wraps to the loop end", 2, 3, true, -1, 3, {150}, 5, -1, 450},
        {"backward without looping stops at the loop start", 2, 3, false, -1, 3, {150}, 2, 0, 200},
        {"a one-frame loop stays on its frame", 4, 0, true, 1, 4, {30, 500}, 4, 1, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->put_Play(0);
        SetLoop(c.loopStart, c.loopRange);
        walk_->put_Looping(c.looping ? VARIANT_TRUE : VARIANT_FALSE);
        Show(walk_.Get());
        view_->GoToFrame(c.startFrame);
        ASSERT_EQ(view_->put_Play(c.direction), S_OK);
        for (DWORD step : c.ticks)
            Tick(step);
        EXPECT_EQ(Frame(), c.frame);
        EXPECT_EQ(Play(), c.play);
        EXPECT_EQ(AnimationTime(), c.time);
        EXPECT_EQ(Checked(views::kCommandPlayForward), c.play == 1);
        EXPECT_EQ(Checked(views::kCommandPlayBackward), c.play == -1);
    }
}

TEST_F(AnimationViewTest, AOneFrameAnimationWrapsOnEveryTick)
{
    walk_->put_NumFrames(1);
    walk_->put_Looping(VARIANT_TRUE);
    Show(walk_.Get());
    view_->put_Play(1);
    for (DWORD step : {0u, 40u, 1000u}) {
        Tick(step);
        EXPECT_EQ(Frame(), 1);
        EXPECT_EQ(Play(), 1);
    }
}

TEST_F(AnimationViewTest, TheClockWrappingAroundStillAdvances)
{
    Show(walk_.Get());
    now_ = 0xFFFFFFF0u;
    view_->put_Play(1);
    Tick(0x20); // the counter passed 0xFFFFFFFF
    EXPECT_EQ(AnimationTime(), 100u + 0x1Fu);
}

TEST_F(AnimationViewTest, FramesClampAndStepsStayInTheAnimation)
{
    Show(walk_.Get());
    const struct {
        const char* name;
        std::function<void()> act;
        LONG frame;
    } steps[] = {
        {"Frame 0 is frame 1", [&] { view_->put_Frame(0); }, 1},
        {"GoToFrame past the end", [&] { view_->GoToFrame(40); }, 10},
        {"step forward at the end", [&] { Press(views::kCommandStepForward); }, 10},
        {"step backward", [&] { Press(views::kCommandStepBackward); }, 9},
        {"go to start", [&] { Press(views::kCommandGoToStart); }, 1},
        {"step backward at the start", [&] { Press(views::kCommandStepBackward); }, 1},
        {"go to end", [&] { Press(views::kCommandGoToEnd); }, 10},
        {"a typed frame beyond the end", [&] { Type(view_->FrameBox(), L"25"); }, 10},
        {"a typed frame", [&] { Type(view_->FrameBox(), L"4"); }, 4},
        {"a typed text that is no number", [&] { Type(view_->FrameBox(), L"4x"); }, 4},
        {"the frame bar scrubbed",
         [&] {
             view_->FrameBar().SetPos(7, false);
             SendMessageW(view_->Handle(), uikit::kRangeSliderPosChanged, WPARAM(view_->FrameBar().Handle()), 0);
         },
         7},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(Frame(), step.frame) << step.name;
        LONG animationFrame = 0;
        walk_->get_CurrentFrame(&animationFrame);
        EXPECT_EQ(animationFrame, step.frame) << step.name;
        EXPECT_EQ(BoxText(view_->FrameBox()), std::to_wstring(step.frame)) << step.name;
    }
}

// Scripts reach the bar through its type library: members by name, puts
// applied as the interface applies them, and the IDispatch it answers is the
// one its dual interface carries.
TEST_F(AnimationViewTest, AutomationReachesTheMembersByName)
{
    Show(walk_.Get());
    ComPtr<IDispatch> automation;
    ASSERT_EQ(view_->QueryInterface(IID_PPV_ARGS(automation.put())), S_OK);
    ComPtr<IAnimationView> dual;
    ASSERT_EQ(view_->QueryInterface(IID_PPV_ARGS(dual.put())), S_OK);
    EXPECT_EQ(static_cast<IDispatch*>(dual.Get()), automation.Get());

    VARIANT four;
    V_VT(&four) = VT_I4;
    V_I4(&four) = 4;
    ASSERT_EQ(PutPropertyByDispatch(automation.Get(), L"frame", four), S_OK);
    EXPECT_EQ(Frame(), 4);
    VARIANT time;
    VariantInit(&time);
    ASSERT_EQ(GetPropertyByDispatch(automation.Get(), L"Time", &time), S_OK);
    ASSERT_EQ(VariantChangeType(&time, &time, 0, VT_UI4), S_OK);
    EXPECT_EQ(V_UI4(&time), 400u);
    VARIANT on;
    V_VT(&on) = VT_BOOL;
    V_BOOL(&on) = VARIANT_TRUE;
    ASSERT_EQ(PutPropertyByDispatch(automation.Get(), L"Looping", on), S_OK);
    VARIANT_BOOL looping = VARIANT_FALSE;
    view_->get_Looping(&looping);
    EXPECT_EQ(looping, VARIANT_TRUE);
    VARIANT nothing;
    VariantInit(&nothing);
    EXPECT_EQ(GetPropertyByDispatch(automation.Get(), L"Speed", &nothing), DISP_E_UNKNOWNNAME);
}

// Every loop edit is one undo step that writes both values; the table gives
// the edit, the stored LoopStart and LoopRange and the boxes' texts.
TEST_F(AnimationViewTest, LoopEditsAreOneUndoStepEach)
{
    const struct {
        const char* name;
        std::function<void()> edit;
        LONG start;
        LONG range;
        const wchar_t* startText;
        const wchar_t* endText;
    } edits[] = {
        {"range dragged short of the end",
         [&] {
             view_->FrameBar().SetRangeStart(2, false);
             view_->FrameBar().SetRangeEnd(6, false);
             SendMessageW(view_->Handle(), uikit::kRangeSliderRangeChanged, WPARAM(view_->FrameBar().Handle()), 0);
         },
         2, 4, L"2", L"6"},
        {"range dragged to the last frame",
         [&] {
             view_->FrameBar().SetRangeEnd(10, false);
             SendMessageW(view_->Handle(), uikit::kRangeSliderRangeChanged, WPARAM(view_->FrameBar().Handle()), 0);
         },
         2, -1, L"2", L"10"},
        {"the last frame typed as the end", [&] { Type(view_->LoopEndBox(), L"10"); }, 2, 8, L"2", L"10"},
        {"a start above the end swaps them",
         [&] {
             Type(view_->LoopEndBox(), L"5");
             Type(view_->LoopStartBox(), L"8");
         },
         5, 3, L"5", L"8"},
        {"an end beyond the animation", [&] { Type(view_->LoopEndBox(), L"99"); }, 5, 5, L"5", L"10"},
    };
    Show(walk_.Get());
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        e.edit();
        EXPECT_EQ(Value(L"LoopStart"), e.start);
        EXPECT_EQ(Value(L"LoopRange"), e.range);
        EXPECT_EQ(BoxText(view_->LoopStartBox()), e.startText);
        EXPECT_EQ(BoxText(view_->LoopEndBox()), e.endText);
        EXPECT_EQ(LastUndo(), L"Change Animation Loop Settings");
    }
    // One undo takes back both values of the last edit only.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Value(L"LoopStart"), 5);
    EXPECT_EQ(Value(L"LoopRange"), 3);
    EXPECT_EQ(view_->LoopStart(), 5);
    EXPECT_EQ(view_->LoopEnd(), 8);
    EXPECT_EQ(BoxText(view_->LoopEndBox()), L"8");
}

TEST_F(AnimationViewTest, ATypedLoopThatIsNoNumberKeepsTheRange)
{
    SetLoop(3, 2);
    Show(walk_.Get());
    handler_->Clear();
    Type(view_->LoopStartBox(), L"x7");
    EXPECT_EQ(Value(L"LoopStart"), 3);
    EXPECT_EQ(Value(L"LoopRange"), 2);
    EXPECT_EQ(BoxText(view_->LoopStartBox()), L"3");
    EXPECT_EQ(LastUndo(), L"");
    // An empty box reads as 0, which becomes frame 1.
    Type(view_->LoopStartBox(), L"");
    EXPECT_EQ(Value(L"LoopStart"), 1);
    EXPECT_EQ(Value(L"LoopRange"), 4);
}

TEST_F(AnimationViewTest, ChangesByOthersAreFollowedAndOwnChangesAreReported)
{
    Show(walk_.Get());
    view_->put_Play(1);
    recorder_->names.clear();
    // Another part moves the frame while the bar plays: the bar follows and plays on.
    walk_->put_CurrentFrame(6);
    EXPECT_EQ(Frame(), 6);
    EXPECT_EQ(view_->FrameBar().Pos(), 6);
    EXPECT_EQ(Play(), 1);
    EXPECT_TRUE(recorder_->names.empty()) << "the bar reports only its own changes";
    // Looping, the length and the loop follow the animation too.
    walk_->put_Looping(VARIANT_TRUE);
    EXPECT_TRUE(Checked(views::kCommandLoop));
    walk_->put_NumFrames(5);
    EXPECT_EQ(Frame(), 5);
    EXPECT_EQ(view_->LoopEnd(), 5);
    EXPECT_EQ(view_->FrameBar().Max(), 5);
    SetLoop(2, 1);
    EXPECT_EQ(BoxText(view_->LoopStartBox()), L"2");
    EXPECT_EQ(BoxText(view_->LoopEndBox()), L"3");

    recorder_->names.clear();
    Tick(100);
    Press(views::kCommandLoop);
    view_->put_Play(0);
    // Stopping puts the animation on a whole frame, which it reports too.
    EXPECT_EQ(recorder_->names, (std::vector<std::wstring>{L"Frame", L"Time", L"Looping", L"Frame", L"Time", L"Play"}));
    VARIANT_BOOL looping = VARIANT_TRUE;
    walk_->get_Looping(&looping);
    EXPECT_EQ(looping, VARIANT_FALSE);
}

TEST_F(AnimationViewTest, TheSiteKeepsTheHostAndAnswersItAsEditCharacter)
{
    ComPtr<IEditCharacter> host;
    EXPECT_EQ(view_->GetEditCharacter(nullptr), E_POINTER);
    EXPECT_EQ(view_->GetEditCharacter(host.put()), S_OK);
    EXPECT_FALSE(host);
    ASSERT_EQ(view_->SetEditCharacter(undoHost_.Get()), S_OK);
    EXPECT_EQ(view_->GetEditCharacter(host.put()), S_OK);
    EXPECT_TRUE(SameComObject(host.Get(), undoHost_.Get()));
    view_->SetEditCharacter(nullptr);
    EXPECT_EQ(view_->GetEditCharacter(host.put()), S_OK);
    EXPECT_FALSE(host);
}

TEST_F(AnimationViewTest, ThePlayBarPaintsItsLabelBoxesAndButtons)
{
    SetLoop(3, 4);
    walk_->put_CurrentFrame(5);
    Show(walk_.Get());
    SetWindowPos(parent_.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(view_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    CMemoryBitmap bitmap(700, 25);
    CopyClientSurface(view_->Handle(), bitmap);
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder = module;
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    EXPECT_TRUE(bitmap.SavePng(folder + L"..\\kinovane-play-bar.png"));
    // The label on the face colour, the loop boxes in green and red.
    EXPECT_EQ(bitmap.Pixel(2, 2), GetSysColor(COLOR_BTNFACE));
    RECT box{};
    GetWindowRect(view_->LoopStartBox(), &box);
    MapWindowPoints(nullptr, view_->Handle(), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(bitmap.Pixel(box.right - 4, box.top + 4), COLORREF(0x00FF00));
    GetWindowRect(view_->LoopEndBox(), &box);
    MapWindowPoints(nullptr, view_->Handle(), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(bitmap.Pixel(box.right - 4, box.top + 4), COLORREF(0x0000FF));
    // The tool bar fills the last 162 pixels.
    GetWindowRect(view_->ToolBar(), &box);
    EXPECT_EQ(box.right - box.left, 162);
}

} // namespace
} // namespace kinovane::testing
