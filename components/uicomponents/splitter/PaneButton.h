// QdPaneButton: a picture button in a pane's header. State bits: 1 pressed,
// 2 hot, 4 checked (toggle buttons). Four pictures: normal, down, hot, hot
// and down.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "LustranoUI_h.h"
#include "Module.h"

namespace kinovane {

class CPane;

// Answers the button object itself, so that only the library's own buttons
// are taken where a pane needs one.
// {8E2A4C71-3B5D-4F06-A1C9-7D40E2B85F13}
inline constexpr IID kIidPaneButtonObject = {
    0x8e2a4c71, 0x3b5d, 0x4f06, {0xa1, 0xc9, 0x7d, 0x40, 0xe2, 0xb8, 0x5f, 0x13}};

class CPaneButton final : public CComObject<IQdPaneButton, Marker<kIidPaneButtonObject, CPaneButton>> {
public:
    // One reference for the caller, or null when memory runs out. The owner is
    // not counted; the pane calls ForgetOwner when it lets the button go.
    static CPaneButton* Create(CPane* owner, LONG id) noexcept;

    STDMETHODIMP get_ID(LONG* value) noexcept override;
    STDMETHODIMP put_ID(LONG value) noexcept override;
    STDMETHODIMP get_Toggle(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_Toggle(VARIANT_BOOL value) noexcept override;
    // The picture for the state (see CurrentImageIndex); null when unset.
    STDMETHODIMP GetCurImage(IPictureDisp** picture) noexcept override;
    // Index 0..3, else E_INVALIDARG; does not repaint.
    STDMETHODIMP SetImage(LONG index, IPictureDisp* picture) noexcept override;
    STDMETHODIMP GetState(LONG* state) noexcept override;
    // state | (old & ~mask); repaints through the owner on a change.
    STDMETHODIMP SetState(LONG mask, LONG state) noexcept override;
    // The button's layout record (see LayoutStream.h).
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream) noexcept override;

    LONG Id() const noexcept { return id_; }
    LONG State() const noexcept { return state_; }
    bool IsToggle() const noexcept { return toggle_; }
    IPictureDisp* Image(int index) const noexcept { return images_[index].Get(); }
    void SetFields(LONG id, LONG state, bool toggle) noexcept
    {
        id_ = id;
        state_ = state;
        toggle_ = toggle;
    }
    void ForgetOwner() noexcept { owner_ = nullptr; }
    // The index of the picture shown for the current state: down (pressed, or
    // checked for a toggle) gives 1, or 3 when also hot and set; else hot
    // gives 2 when set; else 0. `Image(index)` does not check its index.
    int CurrentImageIndex() const noexcept;

private:
    CPaneButton() noexcept = default;

    CPane* owner_ = nullptr;
    LONG id_ = 0;
    LONG state_ = 0;
    bool toggle_ = false;
    ComPtr<IPictureDisp> images_[4];
    CModuleLock moduleLock_;
};

// The button behind an interface pointer, or null when it is not one of the
// library's buttons. No reference is added.
CPaneButton* PaneButtonFrom(IQdPaneButton* button) noexcept;

} // namespace kinovane
