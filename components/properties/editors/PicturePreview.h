// QdPicturePreview: a picture shown centred in the window, shrunk to fit and
// never enlarged. It only shows: it changes no value and tells nobody.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "Properties_h.h"
#include "WindowedControl.h"

namespace kinovane::properties {

class CPicturePreview : public CDualDispatch<CWindowedControl<IQdPicturePreview>, IQdPicturePreview> {
public:
    CPicturePreview() noexcept;

    STDMETHODIMP get_Picture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_Picture(IPictureDisp* picture) noexcept override;

    // Where a picture of the size in pixels is drawn inside `area`.
    static RECT PlaceIn(const RECT& area, LONG width, LONG height) noexcept;

protected:
    ~CPicturePreview() override;
    void DrawContent(HDC dc, const RECT& bounds) override;

private:
    CModuleLock moduleLock_;
    ComPtr<IPictureDisp> picture_;
};

} // namespace kinovane::properties
