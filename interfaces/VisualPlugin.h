// VisualPlugin.h - the tool interfaces: what the host lists and binds, and
// what the 3D view calls on its selected editor. Coordinates are pane pixels
// with the origin at the pane's top-left corner; `pane` is 0 to 3 and `view`
// the pane's view direction (6 perspective). The button argument of the
// point calls is always 0; SetLastPoint answers S_FALSE to ask for another
// point. GetIcon hands out an icon the tool keeps owning.
#pragma once

#include "Kinovane_h.h"

struct IVisualPlugin : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Version(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Key(ULONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Key(ULONG newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Category(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Desc(BSTR* pVal) = 0;
    // Bit 0: hidden.
    virtual HRESULT STDMETHODCALLTYPE get_flags(ULONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE Startup(IEditCharacter* host, ICharacterView* view) = 0;
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActive(LONG active) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLastPoint(LONG button, SHORT pane, SHORT view) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnMouseMove(SHORT pane, SHORT view, float x, float y) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE Render(SHORT pane, SHORT view) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIcon(HICON* icon) = 0;
};

__CRT_UUID_DECL(IVisualPlugin, 0x16283d1a, 0x1c36, 0x48a8, 0xab, 0xaf, 0xad, 0xaa, 0x9c, 0xc0, 0x28, 0xb0)

// The same twenty slots and Render2d, which draws a 2D overlay after a
// pane's 3D pass. A tool without a 2D overlay does not answer it.
struct IVisualPlugin2 : public IVisualPlugin {
    virtual HRESULT STDMETHODCALLTYPE Render2d(SHORT pane, SHORT view) = 0;
};

__CRT_UUID_DECL(IVisualPlugin2, 0x95d6fa2f, 0x8d2d, 0x4ae5, 0xbe, 0xae, 0xc7, 0x76, 0x71, 0x5a, 0x32, 0x31)

// What the view asks of its selected editor for a gesture: the tool that a
// mouse configuration names for the pressed buttons takes over until the
// capture ends (set 1), or the override is cleared (none, 0).
struct IToolGesture : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetGestureTool(IUnknown* tool, LONG set) = 0;
};

__CRT_UUID_DECL(IToolGesture, 0x9591482f, 0xae90, 0x414d, 0x83, 0xc7, 0xeb, 0x11, 0x62, 0x86, 0x51, 0x13)

// The selected editor's "apply" (the Enter key in a pane): mesh flags.
struct IToolApply : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Apply(LONG flags) = 0;
};

__CRT_UUID_DECL(IToolApply, 0x39a1e5f1, 0x75cc, 0x4aa1, 0xb2, 0x3f, 0x4e, 0xe3, 0xa8, 0x3f, 0xad, 0x9d)

// How a combined tool or a widget drives a transform tool that it holds: the
// pivot fixed (a press no longer recomputes it) or let go, the scalar (the
// tool's granularity), the first triple (the entered move, angles or
// factors), the second triple (the pivot), and the control flags, which a
// put changes only under its mask. Flag bit 0 marks a tool used inside a
// combined tool (it shows no selection hints); bit 1 is the tool's own
// report that its last edit changed the character and was recorded.
struct IToolControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE FixPivot() = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleasePivot() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScalar(float* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutScalar(float value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValues(float* x, float* y, float* z) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutValues(float x, float y, float z) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPivot(float* x, float* y, float* z) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutPivot(float x, float y, float z) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutControlFlags(ULONG mask, ULONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetControlFlags(ULONG mask, ULONG* value) = 0;
};

__CRT_UUID_DECL(IToolControl, 0x22b5ae96, 0x72e7, 0x447f, 0x9a, 0xb2, 0x54, 0xff, 0x37, 0x6f, 0x02, 0x4d)

// The control flags of IToolControl.
inline constexpr ULONG kToolEmbedded = 0x1;
inline constexpr ULONG kToolChanged = 0x2;
