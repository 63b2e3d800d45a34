// The view tools: the camera tools that orbit, pan and dolly a pane's camera,
// the zoom area and the camera settings ("Settings") with the navigation
// preferences.
#pragma once

#include "EventSinkBase.h"
#include "RootNotifySink.h"
#include "SinkAdvise.h"
#include "ToolPlugin.h"
#include "ViewDrawing.h"
#include "ViewTools_h.h"
#include "math/Math3d.h"

#include <memory>
#include <new>
#include <string>

namespace kinovane::viewtools {

// Icons of the tools, loaded when the library is attached.
enum ToolIcon { kIconSettings, kIconRotate, kIconMove, kIconZoom, kIconCount };
void LoadToolIcons(HINSTANCE instance) noexcept;
void DestroyToolIcons() noexcept;
HICON ToolIconOf(ToolIcon icon) noexcept;

// What every view tool reads of the host and the view.
class CViewToolState {
public:
    // A navigation preference (MoveAmount, RotateAmount ...), or fallback
    // when the preferences cannot be read.
    static float NavigationValue(IEditCharacter2* host, const wchar_t* name, float fallback) noexcept;
    // RotateAmount as the turns use it: within its limits, whatever the
    // preference holds (the schema cannot state them, and Properties writes
    // the preference without the tool).
    static float RotateAmount(IEditCharacter2* host) noexcept;
    // Also applied by put_RotateAmount before it stores a value, so the stored preference and the
    // turns obey the same limits.
    static float LimitRotateAmount(float amount) noexcept;
    // Rotate Camera reads the result as follows: for 1 the vertices come from mesh keys, for 0
    // they are skinned by the bones, and for other types only the bones are used.
    static LONG AnimationType(IEditCharacter2* host) noexcept;
};

// The amount multiplies every turn, so a lower limit above zero keeps a drag from having no effect
// at all.
inline constexpr float kLeastRotateAmount = 0.00001f;
// A pixel turns the camera half a degree at an amount of 1, so at this limit it turns 50 degrees.
inline constexpr float kMostRotateAmount = 100.0f;

// The one view kind that can be orbited and dollied. In the others Move Camera shifts by world
// points and Zoom Camera changes the viewport scale.
inline constexpr SHORT kPerspective = 6;

using kinovane::MakeTool;

// The look-at modes of Rotate Camera.
enum LookAtMode : SHORT {
    // These numbers pass through get_LookAt and put_LookAt as plain shorts, so renumbering them
    // changes what a caller's value means. The list shown to the user has its own order.
    kLookOrigin = 0,
    kLookCenterOfMass = 1,
    kLookUserPoint = 2,
    kLookHitTest = 3,
    kLookCenterOfSelection = 4,
    kLookFloating = 5,
    kLookCameraObject = 6,
};

// Orbits the perspective camera about a look-at point chosen by mode_. SetStartPoint fixes the
// point, handle and distance, SetCurPoint applies each step, and SetLastPoint ends a marker drag.
// It is also a sink for two event sources: rendering, to follow a camera bone, and character
// activation, to stop following the bone of the former character.
class CRotateCamera final : public tools::CTool<IRotateCamera, IViewRenderSink, IRootNotifySink> {
public:
    // ---- IRotateCamera ----
    STDMETHODIMP get_LookAt(short* pVal) noexcept override;
    STDMETHODIMP put_LookAt(short newVal) noexcept override;
    STDMETHODIMP get_ShowLookAt(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_ShowLookAt(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_AllowRoll(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_AllowRoll(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_CameraObject(BSTR* pVal) noexcept override;
    STDMETHODIMP put_CameraObject(BSTR newVal) noexcept override;
    // The six coordinate accessors share two helpers, with axis 0 for x, 1 for y and 2 for z.
    STDMETHODIMP get_X(float* pVal) noexcept override { return GetCoordinate(0, pVal); }
    STDMETHODIMP put_X(float newVal) noexcept override { return PutCoordinate(0, newVal); }
    STDMETHODIMP get_Y(float* pVal) noexcept override { return GetCoordinate(1, pVal); }
    STDMETHODIMP put_Y(float newVal) noexcept override { return PutCoordinate(1, newVal); }
    STDMETHODIMP get_Z(float* pVal) noexcept override { return GetCoordinate(2, pVal); }
    STDMETHODIMP put_Z(float newVal) noexcept override { return PutCoordinate(2, newVal); }

    // ---- IVisualPlugin ----
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override { return tools::ZeroNotImplemented(pVal); }
    // Key is not a working property of this tool, so setting it is refused.
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetActive(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    // Clears only the marker drag. The handle, distance and last point stay until the next press
    // overwrites them.
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    // Sets handled to 1 whenever the pointer is given, even if no cursor could be loaded.
    STDMETHODIMP OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept override;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;

    // ---- IViewRenderSink ----
    STDMETHODIMP OnRender(SHORT pane, SHORT view) noexcept override;
    // The camera bone is checked at each render, so a changed view needs no work of its own.
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }
    // ---- IRootNotifySink ----
    STDMETHODIMP OnRootNotify(const RootNotification* notification) noexcept override;

    // The look-at point of the current mode, for a press at (x, y) of the pane.
    CVec3 LookAtPoint(SHORT pane, SHORT view, float x, float y) noexcept;

protected:
    const wchar_t* Name() const noexcept override { return L"Rotate Camera"; }
    const wchar_t* Desc() const noexcept override { return L"Click and drag to rotate the camera."; }
    HICON Icon() const noexcept override { return ToolIconOf(kIconRotate); }
    std::span<const ToolCategory> Categories() const noexcept override;
    std::span<const ToolDataType> DataTypes() const noexcept override;
    bool EnumList(DISPID id, std::vector<ToolChoice>& list) override;
    bool AnswersRender2d() noexcept override { return true; }
    void OnStartup() noexcept override;
    void OnShutdown() noexcept override;

public:
    CRotateCamera() noexcept { category_ = L"Camera"; }

private:
    HRESULT GetCoordinate(int axis, float* value) noexcept;
    HRESULT PutCoordinate(int axis, float value) noexcept;
    // 0 free, 1 top or bottom handle (pitch only), 2 left or right (yaw only), 3 roll.
    int Classify(SHORT pane, float x, float y) noexcept;
    // True within markerRadius_ pixels of the projected lookAt_, which the caller must have
    // brought up to date.
    bool NearMarker(SHORT pane, float x, float y) noexcept;
    void FollowCameraBone(SHORT pane) noexcept;
    // Covers panes 0 to 3, for changes of mode or camera name that should show at once, without
    // waiting for a render event.
    void FollowCameraBoneAll() noexcept;
    // CenterOfMass and CenterOfSelection work at the animation's current frame, or at frame 0
    // without one, so their result can change from one render to the next.
    CVec3 CenterOfMass() noexcept;
    CVec3 CenterOfSelection() noexcept;
    // Takes the frame and animation from CenterOfSelection, so both look at the same pose. The
    // animation may be null.
    CVec3 SelectedBonesCenter(LONG frame, IAnimation* animation) noexcept;

    // The point the orbit turns about. Each press sets it, and drawing and cursor updates refresh
    // it between presses, except in hit test mode, where drawing must not replace the pressed
    // point.
    CVec3 lookAt_;
    // The last successful hit, kept apart from lookAt_ so that it survives failed tests and
    // changes of mode.
    CVec3 hitPoint_;
    // Changed by the X, Y and Z properties and by dragging the marker, and used as the look-at
    // point only in user point mode.
    CVec3 userPoint_;
    tagVertex2d start_{0, 0};
    // The pixel up to which the drag has been applied; the next move works from the difference to
    // it.
    tagVertex2d last_{0, 0};
    // From the look-at point to the camera, measured at the press and reused by every move of that
    // drag.
    float distance_ = 0;
    SHORT mode_ = kLookOrigin;
    // Set by a press on the visible marker in user point mode. While it is true, moves shift the
    // user point instead of turning the camera.
    bool markerDrag_ = false;
    // In pixels, and somewhat wider than the 7-pixel marker drawn, which makes the marker easier
    // to grab.
    float markerRadius_ = 5.0f;
    // The result of Classify at the press. It is not asked again during the drag, so a pitch or
    // yaw stays constrained after the cursor has left its handle.
    int handle_ = 0;
    VARIANT_BOOL showLookAt_ = VARIANT_TRUE;
    VARIANT_BOOL allowRoll_ = VARIANT_FALSE;
    // Name of the bone to follow; when empty no bone is looked for. It outlasts a change of mode.
    std::wstring cameraObject_;
    // Both subscriptions are null before OnStartup and after OnShutdown, and also when the viewer
    // or the character editor is missing.
    std::unique_ptr<CSinkAdvise> viewEvents_;
    std::unique_ptr<CSinkAdvise> rootEvents_;
};

// Pans (Move Camera) or dollies and zooms (Zoom Camera) while dragged.
template <class Dual>
class CDragCamera : public tools::CTool<Dual> {
public:
    // The class's one property category: its ID 300 and the string of its name.
    explicit CDragCamera(UINT categoryName) noexcept : categories_{{300, categoryName, true, {}}}
    {
        // The base class depends on Dual, so its members are found only through this->; the plain
        // name would not compile.
        this->category_ = L"Camera";
    }
    STDMETHODIMP SetActive(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetStartPoint(LONG, SHORT, SHORT, float x, float y) noexcept override
    {
        // The derived tools work from the difference to last_, so without this the first move
        // would jump by the distance from the end of the previous drag.
        start_ = last_ = {x, y};
        return S_OK;
    }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return E_NOTIMPL; }

protected:
    // Defined in CameraTools.cpp and instantiated there for each interface in use; a class with
    // another Dual needs its own line there.
    std::span<const ToolDataType> DataTypes() const noexcept override;
    std::span<const ToolCategory> Categories() const noexcept override { return categories_; }

    // Held per object rather than static, because each tool passes its own name string. The span
    // from Categories points into the tool, so it must not outlive it.
    ToolCategory categories_[1];
    tagVertex2d start_{0, 0};
    tagVertex2d last_{0, 0};
};

// Slides the camera in its own plane in perspective, and by the world distance between two cursor
// positions in the other views. Pressing and releasing are handled by the base class.
class CMoveCamera final : public CDragCamera<IMoveCamera> {
public:
    CMoveCamera() noexcept : CDragCamera(107) {}
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;

protected:
    const wchar_t* Name() const noexcept override { return L"Move Camera"; }
    const wchar_t* Desc() const noexcept override { return L"Click and drag to move the camera."; }
    HICON Icon() const noexcept override { return ToolIconOf(kIconMove); }
};

// Reacts to horizontal motion alone: perspective cameras travel along their view axis, other views
// change their viewport scale.
class CZoomCamera final : public CDragCamera<IZoomCamera> {
public:
    CZoomCamera() noexcept : CDragCamera(108) {}
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;

protected:
    const wchar_t* Name() const noexcept override { return L"Zoom Camera"; }
    const wchar_t* Desc() const noexcept override { return L"Click and drag to zoom the camera."; }
    HICON Icon() const noexcept override { return ToolIconOf(kIconZoom); }
};

// Zoom Area: the dragged rectangle fills the pane.
class CZoomArea final : public CDragCamera<IZoom> {
public:
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override { return tools::ZeroNotImplemented(pVal); }
    // Replaces the base's press handling, and SetLastPoint its empty release, since an area is
    // known only once the drag ends.
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return E_NOTIMPL; }

public:
    CZoomArea() noexcept;

protected:
    const wchar_t* Name() const noexcept override { return L"Zoom Area"; }
    const wchar_t* Desc() const noexcept override { return L"Click+drag a box to Zoom in on the selected area."; }
    HICON Icon() const noexcept override { return ToolIconOf(kIconSettings); }
};

// Settings: the camera scale and clip planes of every pane, fitted to the
// character on request and when a character is loaded, and the navigation
// preferences.
class CFrameOfRef final
    : public tools::CTool<IFrameOfRef, IViewRenderSink, Implementation<CEventSinkBase>, Inherited<IKinovaneEvents>> {
public:
    // ---- IFrameOfRef ----
    STDMETHODIMP get_AutoUpdate(VARIANT_BOOL* pVal) noexcept override;
    // Together with autoUpdate_, which starts as true, so fitting is on unless it is switched off.
    STDMETHODIMP put_AutoUpdate(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_UpdateScale(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_UpdateScale(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_Scale(float* pVal) noexcept override;
    STDMETHODIMP put_Scale(float newVal) noexcept override;
    STDMETHODIMP get_NearClip(float* pVal) noexcept override;
    STDMETHODIMP put_NearClip(float newVal) noexcept override;
    STDMETHODIMP get_FarClip(float* pVal) noexcept override;
    STDMETHODIMP put_FarClip(float newVal) noexcept override;
    // The four amounts have no member here. They are read from and written to the navigation
    // preferences by name, so each getter and setter must use the same spelling.
    STDMETHODIMP get_MoveAmount(float* pVal) noexcept override { return GetNavigation(L"MoveAmount", pVal); }
    STDMETHODIMP put_MoveAmount(float newVal) noexcept override { return PutNavigation(L"MoveAmount", newVal); }
    STDMETHODIMP get_ZoomAmount(float* pVal) noexcept override { return GetNavigation(L"ZoomAmount", pVal); }
    STDMETHODIMP put_ZoomAmount(float newVal) noexcept override { return PutNavigation(L"ZoomAmount", newVal); }
    STDMETHODIMP get_ForwardAmount(float* pVal) noexcept override { return GetNavigation(L"ForwardAmount", pVal); }
    STDMETHODIMP put_ForwardAmount(float newVal) noexcept override { return PutNavigation(L"ForwardAmount", newVal); }
    STDMETHODIMP get_RotateAmount(float* pVal) noexcept override { return GetNavigation(L"RotateAmount", pVal); }
    STDMETHODIMP put_RotateAmount(float newVal) noexcept override
    {
        // Limited before it is stored. The turns limit it again when reading, because the
        // preference can also be written without passing through here.
        return PutNavigation(L"RotateAmount", CViewToolState::LimitRotateAmount(newVal));
    }
    STDMETHODIMP get_ReverseWheel(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_ReverseWheel(VARIANT_BOOL newVal) noexcept override;

    // ---- IVisualPlugin ----
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override { return tools::ZeroNotImplemented(pVal); }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override { return tools::ZeroNotImplemented(pVal); }
    STDMETHODIMP SetActive(LONG) noexcept override { return E_NOTIMPL; }
    // The tool has only properties and takes no part in dragging, so the mouse methods all answer
    // E_NOTIMPL.
    STDMETHODIMP SetStartPoint(LONG, SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetCurPoint(LONG, SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return E_NOTIMPL; }

    // ---- IViewRenderSink ----
    STDMETHODIMP OnRender(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }
    // ---- IKinovaneEvents ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // Fits scale and clip planes to the selected mesh and the skeleton.
    void UpdateFromCharacter() noexcept;

protected:
    const wchar_t* Name() const noexcept override { return L"Settings"; }
    const wchar_t* Desc() const noexcept override { return L"Controls camera settings and navigation values."; }
    HICON Icon() const noexcept override { return ToolIconOf(kIconSettings); }
    std::span<const ToolCategory> Categories() const noexcept override;
    std::span<const ToolDataType> DataTypes() const noexcept override;
    void OnStartup() noexcept override;
    void OnShutdown() noexcept override;

public:
    CFrameOfRef() noexcept { category_ = L"Camera"; }

private:
    ComPtr<IUserObject> Navigation() noexcept;
    HRESULT GetNavigation(const wchar_t* name, float* value) noexcept;
    HRESULT PutNavigation(const wchar_t* name, float value) noexcept;
    // Takes the member by reference, so nearClip_ and farClip_ can share one setter.
    HRESULT PutClipPlane(float& plane, float value, DISPID id) noexcept;
    SHORT PaneCount() noexcept;

    ULONG listenerCookie_ = 0;
    std::unique_ptr<CSinkAdvise> viewEvents_;
    // The scale and clip values start from these defaults and hold them until a property is set or
    // the view is fitted to a character.
    float scale_ = 1.0f;
    float nearClip_ = 1.0f;
    float farClip_ = 2048.0f;
    VARIANT_BOOL autoUpdate_ = VARIANT_TRUE;
};

} // namespace kinovane::viewtools
