// QdAnglePicker: a dial whose pointer follows the mouse, and an edit box in
// its top right corner for typing the angle in whole degrees.
#pragma once

#include "DualDispatch.h"
#include "GdiObjects.h"
#include "Module.h"
#include "Properties_h.h"
#include "WindowedControl.h"

namespace kinovane::properties {

class CAnglePicker : public CDualDispatch<CWindowedControl<IQdAnglePicker>, IQdAnglePicker> {
public:
    CAnglePicker() noexcept;

    STDMETHODIMP get_Angle(LONG* angle) noexcept override;
    STDMETHODIMP put_Angle(LONG angle) noexcept override;

    // The stream holds the version word alone; the angle is not kept.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    HWND EditBox() const noexcept { return edit_; }
    // The angle of a point of the client rectangle: whole degrees 0 to 359,
    // counter-clockwise from 3 o'clock.
    static LONG AngleAt(const RECT& client, LONG x, LONG y) noexcept;

protected:
    ~CAnglePicker() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    void OnWindowCreated() override;

private:
    void UpdateEditText() noexcept;
    void DrawDial(HDC dc, const RECT& rect) noexcept;

    CModuleLock moduleLock_;
    LONG angle_ = 0;
    ComPtr<IFontDisp> font_;
    HWND edit_ = nullptr;
    CGdiObject<HBITMAP> dial_;
};

} // namespace kinovane::properties
