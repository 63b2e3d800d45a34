// QdColorWheel: a ring of hues around a square of saturation (left to right)
// and lightness (top to bottom) for the hue picked on the ring, swatches of
// the hue and the selection, and a pop-up that reads out the colour under
// the mouse. Drags change the selection live.
#pragma once

#include "DualDispatch.h"
#include "GdiObjects.h"
#include "Module.h"
#include "Properties_h.h"
#include "WindowedControl.h"

#include <cstdint>
#include <vector>

namespace kinovane::properties {

class CColorWheel : public CDualDispatch<CCategorizedControl<IQdColorWheel>, IQdColorWheel> {
public:
    CColorWheel() noexcept;

    STDMETHODIMP get_WheelThickness(LONG* thickness) noexcept override;
    STDMETHODIMP put_WheelThickness(LONG thickness) noexcept override;
    STDMETHODIMP get_Selection(OLE_COLOR* color) noexcept override;
    STDMETHODIMP put_Selection(OLE_COLOR color) noexcept override;
    STDMETHODIMP get_RgbFormat(SHORT* format) noexcept override;
    STDMETHODIMP put_RgbFormat(SHORT format) noexcept override;
    STDMETHODIMP get_Alpha(BYTE* alpha) noexcept override;
    STDMETHODIMP put_Alpha(BYTE alpha) noexcept override;

    // Version, RgbFormat, WheelThickness and the background colour.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    // The geometry of a client rectangle.
    struct Geometry {
        LONG cx = 0, cy = 0;
        LONG outer = 0;     // R
        LONG thickness = 0; // T
        RECT square{};      // empty when the ring leaves no room
        RECT hueSwatch{};
        RECT selectionSwatch{};
    };
    Geometry GeometryOf(const RECT& client) const noexcept;
    POINT RingMarker() const noexcept { return ringMarker_; }
    POINT SquareMarker() const noexcept { return squareMarker_; }
    uint32_t HueColor() const noexcept { return hue_; }
    HWND Readout() const noexcept { return readout_; }
    uint32_t ReadoutColor() const noexcept { return readoutColor_; }

protected:
    ~CColorWheel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    void OnWindowCreated() override;
    PropertyChoices ChoicesFor(DISPID id) noexcept override;
    const PropertyCategories& Categories() const noexcept override;

private:
    static LRESULT CALLBACK ReadoutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void PaintReadout(HWND window) noexcept;
    uint32_t RingColorAt(const Geometry& g, LONG x, LONG y) const noexcept;
    uint32_t SquareColorAt(const Geometry& g, LONG x, LONG y) const noexcept;
    POINT HuePosition(const Geometry& g, uint32_t color) const noexcept;
    POINT SquarePosition(const Geometry& g, uint32_t color) const noexcept;
    void PlaceMarkers() noexcept;
    void Notify() noexcept;
    void Press(LONG x, LONG y) noexcept;
    void Track(LONG x, LONG y) noexcept;
    void Move(LONG x, LONG y) noexcept;
    void FillSquare(const Geometry& g, LONG width) noexcept;

    CModuleLock moduleLock_;
    LONG thickness_ = 25;
    uint32_t selection_ = 0x000000FF; // GDI order, the top byte as written
    SHORT rgbFormat_ = 0;
    BYTE alpha_ = 0;
    OLE_COLOR background_ = 0x8000000F;
    uint32_t hue_ = 0x000000FF;
    POINT ringMarker_{-10, -10};
    POINT squareMarker_{-10, -10};
    bool squareDirty_ = true;
    int tracking_ = 0;
    uint32_t readoutColor_ = 0;
    HWND readout_ = nullptr;
    WNDPROC staticProc_ = nullptr;
    ComPtr<IFontDisp> readoutFont_;
    bool leaveArmed_ = false;
    std::vector<uint32_t> pixels_; // 0x00RRGGBB, top row first
    LONG pixelWidth_ = 0;
    LONG pixelHeight_ = 0;
    CGdiObject<HBITMAP> ring_;
    CConnectionPoint* colorEvents_ = nullptr;
};

} // namespace kinovane::properties
