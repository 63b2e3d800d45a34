// The "Keyframe Sliders" window: three scroll bars that work as jog controls
// for the keys of the selected bone in the selected animation. The thumb
// rests in the middle; a drag turns (page "Rotate") or moves (page
// "Translate") the keys by the distance from where it started, through the
// key tools' drag interface, and springs back at the end; a drag is one undo
// step "Keyframe Slider". The buttons step the current frame and jump between
// keys.
#pragma once

#include "KeyToolDrag.h"
#include "VisualPlugin.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <array>

namespace kinovane::animeditors {

// Makes the key tools the window drives (handed in by the program): page 0
// a Rotate Key tool, page 1 a Translate Key tool, in space 0 world, 1 local,
// 2 bone.
using KeyToolMaker = HRESULT (*)(int page, int space, IVisualPlugin** tool) noexcept;
void SetKeyToolMaker(KeyToolMaker maker) noexcept;

// The message the window posts to its owner once it is gone, so that the
// owner lets its object go.
inline constexpr UINT kKeySlidersReleased = WM_USER + 7;

class CKeySlidersDialog final : public CComObject<IKinovaneEvents> {
public:
    static HRESULT CreateInstance(CKeySlidersDialog** out) noexcept;

    // Listens to the active character, makes and starts the six tools and
    // opens the modeless window (hidden) owned by `owner`.
    HRESULT Create(IEditCharacter* host, ICharacterView* view, HWND owner) noexcept;
    HWND Window() const noexcept { return window_; }

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // One scroll of bar `bar` (252, 253, 254) with its scroll code; thumb
    // codes take `position`.
    void Jog(int bar, int code, int position) noexcept;
    // Shows the bone and the animation on the page (0 rotate, 1 translate).
    void Update(IBone* bone, IAnimation* animation, int page) noexcept;
    void UpdateFromSelection() noexcept;

private:
    CKeySlidersDialog() noexcept = default;
    ~CKeySlidersDialog() override;

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void OnInit() noexcept;
    void OnCommand(int id, int code) noexcept;
    void Navigate(int id) noexcept;
    int Page() const noexcept;
    int Space() const noexcept;
    void Close() noexcept;

    HWND window_ = nullptr;
    HWND owner_ = nullptr;
    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    ComPtr<IBone> bone_;
    ComPtr<IAnimation> animation_;
    ULONG cookie_ = 0;
    // Rotate Key in the three spaces, then Translate Key.
    std::array<ComPtr<IVisualPlugin>, 6> tools_;
    ComPtr<IKeyToolDrag> drag_;
    bool updating_ = false;
    bool applying_ = false;
    bool groupOpen_ = false;
    bool tracking_ = false;
    int startPosition_ = 0;
};

} // namespace kinovane::animeditors
