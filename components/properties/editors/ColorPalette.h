// QdColorPalette: a grid of colour swatches picked with the mouse; a drag
// moves the highlight and the colour is announced when the button comes up.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "Properties_h.h"
#include "WindowedControl.h"

#include <cstdint>
#include <vector>

namespace kinovane::properties {

class CColorPalette : public CDualDispatch<CCategorizedControl<IQdColorPalette>, IQdColorPalette> {
public:
    CColorPalette() noexcept;

    STDMETHODIMP get_Selection(OLE_COLOR* color) noexcept override;
    STDMETHODIMP put_Selection(OLE_COLOR color) noexcept override;
    STDMETHODIMP get_PaletteWidth(LONG* width) noexcept override;
    STDMETHODIMP put_PaletteWidth(LONG width) noexcept override;
    STDMETHODIMP get_PaletteHeight(LONG* height) noexcept override;
    STDMETHODIMP put_PaletteHeight(LONG height) noexcept override;
    STDMETHODIMP get_Palette(SHORT* palette) noexcept override;
    STDMETHODIMP put_Palette(SHORT palette) noexcept override;
    STDMETHODIMP get_RgbFormat(SHORT* format) noexcept override;
    STDMETHODIMP put_RgbFormat(SHORT format) noexcept override;
    STDMETHODIMP get_Alpha(BYTE* alpha) noexcept override;
    STDMETHODIMP put_Alpha(BYTE alpha) noexcept override;
    STDMETHODIMP SetCustomPalette(LONG width, LONG height, ULONG* colors) noexcept override;

    // Version, Palette, PaletteWidth and PaletteHeight.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    // The cell of a swatch of the colour (caller's order) in the client
    // area; empty when no swatch has it.
    RECT SwatchRect(OLE_COLOR color) const noexcept;

protected:
    ~CColorPalette() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    PropertyChoices ChoicesFor(DISPID id) noexcept override;
    const PropertyCategories& Categories() const noexcept override;

private:
    struct Swatch {
        uint32_t color; // GDI order
        HBRUSH brush;
    };
    void BuildTable(const uint32_t* colors, LONG width, LONG height, bool convert) noexcept;
    void ClearTable() noexcept;
    // Columns and rows the drawing may use: never more than the table holds.
    void GridSize(LONG& columns, LONG& rows) const noexcept;
    RECT CellRect(const RECT& area, LONG column, LONG row, LONG columns, LONG rows) const noexcept;
    OLE_COLOR HitTest(LONG x, LONG y) const noexcept;
    void Track(LONG x, LONG y) noexcept;
    void Announce() noexcept;

    CModuleLock moduleLock_;
    OLE_COLOR selection_ = 0;
    BYTE alpha_ = 0;
    SHORT rgbFormat_ = 0;
    SHORT palette_ = 0;
    LONG paletteWidth_ = 8;
    LONG paletteHeight_ = 7;
    std::vector<Swatch> table_;
    LONG tableWidth_ = 0;
    LONG tableHeight_ = 0;
    bool tracking_ = false;
    CConnectionPoint* colorEvents_ = nullptr;
};

} // namespace kinovane::properties
