// The play bar: the label "Frame ", a frame bar with the loop range, edit
// boxes for the current frame and the loop ends, and a tool bar that steps,
// plays and loops the shown animation. Playback advances the animation's
// time by the wall-clock time elapsed between ticks of a 5 ms timer; every
// loop edit is one undo step on the animation.
#pragma once

#include "Kinovane_h.h"
#include "ConnectionPoint.h"
#include "FrameSinks.h"
#include "InfoTip.h"
#include "RangeSlider.h"
#include "Window.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/TypeInfo.h"
#include "events/EventConnection.h"

#include <oleidl.h>

#include <array>
#include <functional>
#include <memory>

namespace kinovane::views {

// Commands of the play bar's tool bar.
inline constexpr UINT kCommandGoToStart = 139;
inline constexpr UINT kCommandStepBackward = 293;
inline constexpr UINT kCommandPlayBackward = 286;
inline constexpr UINT kCommandPlayForward = 285;
inline constexpr UINT kCommandStepForward = 292;
inline constexpr UINT kCommandGoToEnd = 140;
inline constexpr UINT kCommandLoop = 142;
inline constexpr UINT kCommandStop = 287;
inline constexpr UINT kPlayBarBitmap = 277;
inline constexpr UINT_PTR kPlayTimer = 1;

// Where the wall clock comes from: GetTickCount unless a test puts its own.
using TickClock = std::function<DWORD()>;

class CAnimationView final
    : public CComObject<IAnimationView, Alias<IDispatch, IAnimationView>, IConnectionPointContainer, IKinovaneEvents,
                        IEditCharacterSite, IOleWindow>,
      public uikit::CWindowBase {
public:
    static HRESULT Create(CAnimationView** out) noexcept;

    // Creates the window and its children under `parent`.
    HWND CreateViewWindow(HWND parent, const RECT& rect) noexcept;
    void SetClock(TickClock clock) { clock_ = std::move(clock); }

    // ---- IAnimationView ----
    KINOVANE_IMPLEMENT_DISPATCH(IAnimationView)
    STDMETHODIMP get_Animation(IAnimation** animation) noexcept override;
    STDMETHODIMP putref_Animation(IAnimation* animation) noexcept override;
    STDMETHODIMP get_Play(SHORT* play) noexcept override;
    STDMETHODIMP put_Play(SHORT play) noexcept override;
    STDMETHODIMP get_Frame(LONG* frame) noexcept override;
    STDMETHODIMP put_Frame(LONG frame) noexcept override;
    STDMETHODIMP get_Time(ULONG* time) noexcept override;
    STDMETHODIMP get_Looping(VARIANT_BOOL* looping) noexcept override;
    STDMETHODIMP put_Looping(VARIANT_BOOL looping) noexcept override;

    // ---- what the host calls beside the interface ----
    HRESULT FirePropertyChanged(DISPID dispid, LPCWSTR name) noexcept;
    HRESULT SetFrameCount(LONG count) noexcept;
    HRESULT GoToFrame(LONG frame) noexcept;
    HRESULT GoToLastFrame() noexcept { return put_Frame(frameCount_); }
    HRESULT GoToFirstFrame() noexcept { return put_Frame(0); }

    // ---- IConnectionPointContainer ----
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // ---- IKinovaneEvents: the shown animation's property changes ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // ---- IEditCharacterSite ----
    STDMETHODIMP GetEditCharacter(IEditCharacter** host) noexcept override;
    STDMETHODIMP SetEditCharacter(IUnknown* host) noexcept override;

    // ---- IOleWindow ----
    STDMETHODIMP GetWindow(HWND* window) noexcept override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }

    // For the tests: the children and the state the Part names.
    HWND ToolBar() const noexcept { return toolBar_; }
    HWND FrameBox() const noexcept { return edits_[0]; }
    HWND LoopStartBox() const noexcept { return edits_[1]; }
    HWND LoopEndBox() const noexcept { return edits_[2]; }
    uikit::CRangeSlider& FrameBar() noexcept { return frameBar_; }
    LONG LoopStart() const noexcept { return loopStart_; }
    LONG LoopEnd() const noexcept { return loopEnd_; }
    float CurrentTime() const noexcept { return currentTime_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CAnimationView();
    ~CAnimationView() override;

    // Conversions between frames (from 1) and milliseconds.
    float FrameToTime(LONG frame) const noexcept;
    LONG TimeToFrames(float ms) const noexcept;
    float FrameStep() const noexcept;

    void OnCreate() noexcept;
    void OnDestroy() noexcept;
    void Layout() noexcept;
    // Paints into `given` when it is a device context, else as WM_PAINT does.
    void Paint(WPARAM given) noexcept;
    void OnCommand(UINT command, UINT code, HWND control) noexcept;
    void OnTick() noexcept;
    void OnScrub() noexcept;
    void OnRangeDragged() noexcept;
    void CommitLoopBox(bool start) noexcept;
    void CommitFrameBox() noexcept;
    void ShowBoxTip(int box) noexcept;
    LRESULT OnToolTipText(NMHDR* header) noexcept;

    void Recompute() noexcept;
    void RefreshDisplay(bool recomputeTime) noexcept;
    void RefreshChecks() noexcept;
    void EnableControls() noexcept;
    void WriteLoopBoxes() noexcept;
    void ReadLoopValues() noexcept;
    void WriteLoop(LONG start, LONG range) noexcept;
    void SetBoxNumber(HWND box, LONG value) noexcept;
    LONG BoxNumber(HWND box) const noexcept;
    void SetAnimationFrame(LONG frame) noexcept;
    static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);

    ComPtr<IAnimation> animation_;
    ComPtr<IUnknown> host_;
    std::unique_ptr<CEventConnection> listening_;
    CConnectionPoints points_;
    CConnectionPoint* propertyPoint_ = nullptr;
    TickClock clock_;

    float fps_ = 20.0f;
    LONG frameCount_ = 0;
    float duration_ = 0;
    LONG currentFrame_ = 0;
    float currentTime_ = 0;
    LONG loopStart_ = 0;
    LONG loopEnd_ = 0;
    SHORT play_ = 0;
    VARIANT_BOOL looping_ = VARIANT_FALSE;
    DWORD lastTick_ = 0;
    int selfChange_ = 0;
    int editGuard_ = 0;
    bool frameTyping_ = false;
    int tipState_ = -1;

    HWND toolBar_ = nullptr;
    std::array<HWND, 3> edits_{};
    uikit::CRangeSlider frameBar_;
    uikit::CInfoTip tip_;
    ComPtr<IFont> font_;
    HBRUSH startBrush_ = nullptr;
    HBRUSH endBrush_ = nullptr;
};

} // namespace kinovane::views
