// The "Transform Options" window: a modeless tool window that rotates,
// moves, scales and mirrors the character by typed values, against the
// bounds of what "Apply To:" names. It listens to the character and the
// user interface, so that its targets follow the selected animation and the
// "AnimationType" preference.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "dialogs/TransformOptions.h"
#include "dialogs/TransformOptionsResources.h"

#include <array>
#include <vector>

namespace kinovane {

// The entries of "Apply To:": the six targets without an animation, "Bones"
// with a skeletal animation (AnimationType 0), "Mesh" and "Mesh Selection"
// with a vertex animation.
std::vector<const wchar_t*> TransformTargetNames(bool animationSelected, LONG animationType);

class CTransformOptionsWindow final : public CComObject<IKinovaneEvents> {
public:
    static HRESULT Create(CTransformOptionsWindow** out) noexcept;

    // The window over `owner` for the host; `closedMessage` is posted to the
    // host's window once it is gone. Null when it cannot be made.
    HWND CreateModeless(IEditCharacter* host, HWND owner, UINT closedMessage) noexcept;
    HWND Window() const noexcept { return window_; }

    // Hears the character and the user interface: a refresh of the root, a
    // mesh or a transform, another animation or pose chosen, and a change
    // of "AnimationType" refill the targets.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    INT_PTR OnDialogInit(HWND window) noexcept;
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnDialogGone() noexcept;

private:
    // The check boxes and list choices kept in the registry.
    void ReadChoices() noexcept;
    void WriteChoices() const noexcept;
    // Whether an animation is selected; with one, the "AnimationType" preference.
    bool Animated(ComPtr<IAnimation>& animation, LONG& animationType) const noexcept;
    void RefillTargets() noexcept;
    void MeasureNow() noexcept;
    bool OriginsPage() const noexcept;
    void StoreFields() noexcept;
    void ShowFields() noexcept;
    void EnableGrid() noexcept;
    void ChooseOption(int column, int option) noexcept;
    void ApplyPreset(int column) noexcept;
    void Apply() noexcept;
    void Close() noexcept;
    CVec3 ReadColumn(int column) const noexcept;
    void ShowColumn(int column, const CVec3& value) noexcept;
    bool Checked(int id) const noexcept;

    ComPtr<IEditCharacter> host_;
    HWND window_ = nullptr;
    UINT closedMessage_ = 0;
    ULONG cookie_ = 0;
    bool listening_ = false;
    int updating_ = 0;
    std::array<CVec3, 3> position_{};                            // Stand At, Center, Offset
    std::array<CVec3, 2> scale_{CVec3{1, 1, 1}, CVec3{1, 1, 1}}; // Percent, Size
    CVec3 rotation_{};
    std::array<CVec3, 3> origins_{}; // rotation origin, unused, scale origin
    std::array<int, 3> shownOption_{-1, -1, -1};
    TransformBoundsTable bounds_{};
};

} // namespace kinovane
