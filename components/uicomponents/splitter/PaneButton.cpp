/*
 * Keeps a header button's state bits and four pictures, and picks the picture that painting asks
 * for. SetState changes the bits and has the owning pane redraw the button; GetCurImage then hands
 * out the picture that CurrentImageIndex derives from the bits and the toggle flag. Setting the
 * ID, the toggle flag or a picture repaints nothing, and without an owner a state change is only
 * stored.
 */
#include "PaneButton.h"

#include "com/MarkedObject.h"
#include "LayoutStream.h"
#include "Pane.h"

#include <new>

namespace kinovane {

CPaneButton* CPaneButton::Create(CPane* owner, LONG id) noexcept
{
    auto* button = new (std::nothrow) CPaneButton;
    if (button) {
        button->owner_ = owner;
        button->id_ = id;
    }
    return button;
}

CPaneButton* PaneButtonFrom(IQdPaneButton* button) noexcept
{
    // A private query, so that foreign objects are never cast.
    return MarkedObject<kIidPaneButtonObject, CPaneButton>(button);
}

STDMETHODIMP CPaneButton::get_ID(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = id_;
    return S_OK;
}

STDMETHODIMP CPaneButton::put_ID(LONG value) noexcept
{
    id_ = value;
    return S_OK;
}

STDMETHODIMP CPaneButton::get_Toggle(VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = toggle_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CPaneButton::put_Toggle(VARIANT_BOOL value) noexcept
{
    toggle_ = value != VARIANT_FALSE;
    return S_OK;
}

int CPaneButton::CurrentImageIndex() const noexcept
{
    // A toggle ignores bit 1 here and a plain button ignores bit 4. With state 6 and all pictures
    // set, a toggle gets 3 and a plain button gets 2.
    const bool down = (state_ & (toggle_ ? 4 : 1)) != 0;
    const bool hot = (state_ & 2) != 0;
    if (down)
        return hot && images_[3] ? 3 : 1;
    return hot && images_[2] ? 2 : 0;
}

STDMETHODIMP CPaneButton::GetCurImage(IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = images_[CurrentImageIndex()].CopyOut();
    return S_OK;
}

STDMETHODIMP CPaneButton::SetImage(LONG index, IPictureDisp* picture) noexcept
{
    if (index < 0 || index > 3)
        return E_INVALIDARG;
    // Null empties the slot; for slots 2 and 3 the hot state then falls back to 1 and 0.
    images_[index] = ComPtr<IPictureDisp>(picture);
    return S_OK;
}

STDMETHODIMP CPaneButton::GetState(LONG* state) noexcept
{
    if (!state)
        return E_POINTER;
    *state = state_;
    return S_OK;
}

STDMETHODIMP CPaneButton::SetState(LONG mask, LONG state) noexcept
{
    // Bits in state are set even where mask lacks them: old 2, mask 1, state 5 gives 7.
    const LONG changed = state | (state_ & ~mask);
    if (changed != state_) {
        state_ = changed;
        if (owner_)
            owner_->RedrawButton(this);
    }
    return S_OK;
}

STDMETHODIMP CPaneButton::Load(IStream* stream) noexcept
{
    return LoadButtonRecord(*this, stream);
}

STDMETHODIMP CPaneButton::Save(IStream* stream) noexcept
{
    return SaveButtonRecord(*this, stream);
}

} // namespace kinovane
