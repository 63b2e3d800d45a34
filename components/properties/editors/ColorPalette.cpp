/*
 * Shows a grid of color swatches and lets the user pick one by pressing and dragging. BuildTable
 * fills table_ with colors and their brushes, from the constructor or from SetCustomPalette, and
 * GridSize limits drawing and hit testing to cells the table has. HitTest turns a point into a
 * color and SwatchRect a color into a cell, converting between the caller's color order and the
 * table's. A drag changes the selection through Track without telling anyone; Announce reports it
 * once the capture ends, whereas put_Selection reports at once.
 */
#include "ColorPalette.h"

#include "ColorTables.h"
#include "GdiObjects.h"
#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"

#include <algorithm>

namespace kinovane::properties {

namespace {

constexpr PropertyChoice kPalettes[] = {{L"Standard Palette", 0}, {L"Custom Palette", 1}};

// Draws the outline only, so the swatch inside stays. The right and bottom edges of a RECT lie
// outside it, hence the -1, and the fifth point closes the line.
void Frame(HDC dc, const RECT& rect, COLORREF color) noexcept
{
    const CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, color));
    const CSelectObject use(dc, pen.Get());
    const POINT points[] = {{rect.left, rect.top},
                            {rect.right - 1, rect.top},
                            {rect.right - 1, rect.bottom - 1},
                            {rect.left, rect.bottom - 1},
                            {rect.left, rect.top}};
    Polyline(dc, points, 5);
}

// The frame lies one pixel outside the cell. CellRect leaves two pixels between cells, so the
// frames of neighbors do not touch each other's pixels.
RECT Grown(RECT rect) noexcept
{
    InflateRect(&rect, 1, 1);
    return rect;
}

} // namespace

CColorPalette::CColorPalette() noexcept
{
    SetControlClass(CLSID_QdColorPalette, 0);
    colorEvents_ = ConnectionPoints().Add(this, __uuidof(IQdColorPaletteEvents));
    static constexpr uint32_t kBase[] = {0x808080, 0x0000FF, 0x0080FF, 0x00FFFF,
                                         0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF};
    uint32_t colors[7 * 8];
    // Row 3 of the seven holds the base colors. The rows above mix them with white and those below
    // with black, with a factor that grows from 0.25 next to the middle to 0.75 at the edge.
    for (int column = 0; column < 8; ++column) {
        colors[3 * 8 + column] = kBase[column];
        for (int step = 1; step <= 3; ++step) {
            colors[(3 - step) * 8 + column] = MixColors(kBase[column], 0xFFFFFF, 0.25 * step);
            colors[(3 + step) * 8 + column] = MixColors(kBase[column], 0, 0.25 * step);
        }
    }
    // The mixing factor stops at 0.75, so pure white and pure black are put in by hand, at the top
    // and bottom of the gray column.
    colors[0] = 0xFFFFFF;
    colors[6 * 8] = 0;
    BuildTable(colors, 8, 7, false);
}

CColorPalette::~CColorPalette()
{
    // The window goes first, so that no paint can use a brush that ClearTable has deleted.
    DestroyControlWindow();
    ClearTable();
}

PropertyChoices CColorPalette::ChoicesFor(DISPID id) noexcept
{
    if (id == 4)
        return kPalettes;
    if (id == 5)
        return kRgbFormatChoices;
    return {};
}

// Every property under Appearance; Appearance and Nil get an empty name of
// the palette's own.
const PropertyCategories& CColorPalette::Categories() const noexcept
{
    static constexpr PropertyCategoryName kNames[] = {{kCategoryAppearance, L""}, {kCategoryNil, L""}};
    static constexpr PropertyCategories kCategories{{}, kCategoryAppearance, kNames};
    return kCategories;
}

// The sizes go to 0 with the swatches; GridSize then reports an empty grid and nothing indexes the
// empty table.
void CColorPalette::ClearTable() noexcept
{
    for (Swatch& swatch : table_)
        if (swatch.brush)
            DeleteObject(swatch.brush);
    table_.clear();
    tableWidth_ = tableHeight_ = 0;
}

void CColorPalette::BuildTable(const uint32_t* colors, LONG width, LONG height, bool convert) noexcept
{
    std::vector<Swatch> built;
    try {
        // Reserving up front means push_back needs no memory later in this noexcept method. When
        // memory runs out, the old table stays in use.
        built.reserve(std::size_t(width) * std::size_t(height));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (LONG i = 0; i < width * height; ++i) {
        // The top byte is dropped because a COLORREF has no color there and because lookups
        // compare 24 bits.
        const uint32_t color = (convert ? SwapColorOrder(colors[i], rgbFormat_) : colors[i]) & 0x00FFFFFFu;
        built.push_back(Swatch{color, CreateSolidBrush(color)});
    }
    // The old brushes go only when the new table is complete. ClearTable zeroes the sizes, so they
    // must be set after it.
    ClearTable();
    table_ = std::move(built);
    tableWidth_ = width;
    tableHeight_ = height;
}

// Alpha is kept apart and joined in the top byte: alpha 0x80 with selection 0x0000FF gives
// 0x800000FF. put_Selection drops that byte, so alpha changes only through put_Alpha.
STDMETHODIMP CColorPalette::get_Selection(OLE_COLOR* color) noexcept
{
    if (!color)
        return E_POINTER;
    *color = selection_ | (OLE_COLOR(alpha_) << 24);
    return S_OK;
}

void CColorPalette::Announce() noexcept
{
    PropertyChanged(1);
    // Copied first: a sink may set another selection during its call, and the remaining sinks
    // still get the color this announcement is about.
    const OLE_COLOR color = selection_;
    FireEach<IQdColorPaletteEvents>(colorEvents_,
                                    [&](IQdColorPaletteEvents* sink) { sink->SelectionChanged(this, color); });
}

STDMETHODIMP CColorPalette::put_Selection(OLE_COLOR color) noexcept
{
    // A refused edit changes nothing and gives S_FALSE. An accepted one is announced even when the
    // color is the same, and the value is stored before Announce so that sinks can read it back.
    if (!RequestPropertyEdit(1))
        return S_FALSE;
    SetDirty(true);
    selection_ = color & 0x00FFFFFFu;
    Announce();
    Repaint();
    return S_OK;
}

STDMETHODIMP CColorPalette::get_PaletteWidth(LONG* width) noexcept
{
    if (!width)
        return E_POINTER;
    *width = paletteWidth_;
    return S_OK;
}

STDMETHODIMP CColorPalette::put_PaletteWidth(LONG width) noexcept
{
    // Only the stored size changes, never the table: with 8 columns in the table, 16 still shows
    // 8, while 4 shows the first 4 of each row.
    return PutProperty(2, paletteWidth_, std::max<LONG>(width, 1), [] {});
}

STDMETHODIMP CColorPalette::get_PaletteHeight(LONG* height) noexcept
{
    if (!height)
        return E_POINTER;
    *height = paletteHeight_;
    return S_OK;
}

STDMETHODIMP CColorPalette::put_PaletteHeight(LONG height) noexcept
{
    return PutProperty(3, paletteHeight_, std::max<LONG>(height, 1), [] {});
}

STDMETHODIMP CColorPalette::get_Palette(SHORT* palette) noexcept
{
    if (!palette)
        return E_POINTER;
    *palette = palette_;
    return S_OK;
}

STDMETHODIMP CColorPalette::put_Palette(SHORT palette) noexcept
{
    return PutProperty(4, palette_, palette, [] {});
}

STDMETHODIMP CColorPalette::get_RgbFormat(SHORT* format) noexcept
{
    if (!format)
        return E_POINTER;
    *format = rgbFormat_;
    return S_OK;
}

STDMETHODIMP CColorPalette::put_RgbFormat(SHORT format) noexcept
{
    return PutProperty(5, rgbFormat_, format, [] {});
}

STDMETHODIMP CColorPalette::get_Alpha(BYTE* alpha) noexcept
{
    if (!alpha)
        return E_POINTER;
    *alpha = alpha_;
    return S_OK;
}

STDMETHODIMP CColorPalette::put_Alpha(BYTE alpha) noexcept
{
    return PutProperty(6, alpha_, alpha, [] {});
}

// The caller must supply width times height colors, row after row. They are converted with the
// color order set at the time of this call.
STDMETHODIMP CColorPalette::SetCustomPalette(LONG width, LONG height, ULONG* colors) noexcept
{
    if (width <= 0 || height <= 0 || !colors)
        return E_INVALIDARG;
    paletteWidth_ = width;
    palette_ = 1;
    paletteHeight_ = height;
    BuildTable(reinterpret_cast<const uint32_t*>(colors), width, height, true);
    Repaint();
    return S_OK;
}

void CColorPalette::GridSize(LONG& columns, LONG& rows) const noexcept
{
    // The stored size may differ from the table's (a property write or a
    // loaded stream); the grid never reaches past the table.
    columns = std::min(paletteWidth_, tableWidth_);
    rows = std::min(paletteHeight_, tableHeight_);
}

RECT CColorPalette::CellRect(const RECT& area, LONG column, LONG row, LONG columns, LONG rows) const noexcept
{
    const RECT inner{area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
    // Two pixels are left around the grid and between cells, and the remainder of the division
    // stays empty at the right. For an area 100 wide with 8 columns, (98 - 16 - 2 + 2) / 8 gives
    // 10, so cells start every 12 pixels and the last covers 86 to 96. The callers make sure that
    // columns and rows are above 0.
    const LONG width = (inner.right - 2 * columns - inner.left + 2) / columns;
    const LONG height = (inner.bottom - 2 * rows - inner.top + 2) / rows;
    const LONG left = inner.left + column * (width + 2);
    const LONG top = inner.top + row * (height + 2);
    return RECT{left, top, left + width, top + height};
}

RECT CColorPalette::SwatchRect(OLE_COLOR color) const noexcept
{
    LONG columns = 0, rows = 0;
    GridSize(columns, rows);
    if (columns <= 0 || rows <= 0)
        return RECT{};
    const uint32_t wanted = SwapColorOrder(color, rgbFormat_) & 0x00FFFFFFu;
    // A row starts at a multiple of the table's width, not of the columns shown: with 4 of 8
    // columns shown, row 1 begins at index 8. If a color occurs twice, the first cell counts.
    for (LONG row = 0; row < rows; ++row)
        for (LONG column = 0; column < columns; ++column)
            if (table_[std::size_t(row * tableWidth_ + column)].color == wanted)
                return CellRect(Bounds(), column, row, columns, rows);
    return RECT{};
}

OLE_COLOR CColorPalette::HitTest(LONG x, LONG y) const noexcept
{
    LONG columns = 0, rows = 0;
    GridSize(columns, rows);
    if (table_.empty() || columns <= 0 || rows <= 0)
        return 0;
    const RECT client = Bounds();
    // The whole client area is split evenly, so a click in a gap still picks a cell. At 100 wide
    // and 8 columns, x = 50 gives column 4, and x = 99 gives 8, which is clamped to 7. Clamping
    // also serves drags beyond the window; with less than a pixel per cell, the first cell is
    // taken.
    const LONG width = (client.right - client.left) / columns;
    const LONG height = (client.bottom - client.top) / rows;
    LONG column = 0, row = 0;
    if (width > 0 && height > 0) {
        column = std::clamp<LONG>(x / width, 0, columns - 1);
        row = std::clamp<LONG>(y / height, 0, rows - 1);
    }
    return SwapColorOrder(table_[std::size_t(row * tableWidth_ + column)].color, rgbFormat_);
}

void CColorPalette::Track(LONG x, LONG y) noexcept
{
    const OLE_COLOR hit = HitTest(x, y);
    if (hit == selection_)
        return;
    // Only the two frames are redrawn, not the whole grid. The old one is painted over in the
    // background color before selection_ changes; without a device context the selection still
    // moves.
    const CWindowDc dc(Window());
    if (dc)
        Frame(dc.Dc(), Grown(SwatchRect(selection_)), GetSysColor(COLOR_BTNFACE));
    selection_ = hit;
    if (dc)
        Frame(dc.Dc(), Grown(SwatchRect(hit)), RGB(255, 255, 255));
}

LRESULT CColorPalette::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        // The capture keeps the moves coming when the mouse leaves the window, and the press
        // itself falls through to pick the color under it.
        SetCapture(Window());
        tracking_ = true;
        [[fallthrough]];
    case WM_MOUSEMOVE:
        if (tracking_)
            Track(SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam)));
        return 0;
    case WM_LBUTTONUP:
        // Releasing the capture sends WM_CAPTURECHANGED, where the drag ends. Losing the capture
        // to another window therefore ends and announces it in the same way.
        ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        if (tracking_) {
            // Cleared before the sinks are called, so that messages arriving during their work no
            // longer count as part of the drag.
            tracking_ = false;
            Announce();
        }
        return 0;
    case WM_ERASEBKGND:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return 0;
    default:
        break;
    }
    return CWindowedControlCore::OnMessage(message, wParam, lParam);
}

void CColorPalette::DrawContent(HDC dc, const RECT& bounds)
{
    RECT area = bounds;
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    LONG columns = 0, rows = 0;
    GridSize(columns, rows);
    if (columns <= 0 || rows <= 0)
        return;
    // Brought into the table's color order, so that it can be compared with the swatches directly.
    const uint32_t selected = SwapColorOrder(TranslatedColor(selection_), rgbFormat_) & 0x00FFFFFFu;
    const CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    const CSelectObject usePen(dc, pen.Get());
    for (LONG row = 0; row < rows; ++row)
        for (LONG column = 0; column < columns; ++column) {
            const Swatch& swatch = table_[std::size_t(row * tableWidth_ + column)];
            const RECT cell = CellRect(bounds, column, row, columns, rows);
            const CSelectObject useBrush(dc, swatch.brush);
            // Fills the cell with the swatch's brush and outlines it with the black pen.
            Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
            if (swatch.color == selected)
                Frame(dc, Grown(cell), RGB(255, 255, 255));
        }
}

STDMETHODIMP CColorPalette::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    // Everything is read into locals first, so a stream that ends early leaves the palette as it
    // was. The sizes are taken unchecked; zero or negative ones make the grid empty in GridSize's
    // callers.
    SHORT palette = 0;
    LONG width = 0, height = 0;
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &palette, sizeof palette); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &width, sizeof width); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &height, sizeof height); FAILED(hr))
        return hr;
    palette_ = palette;
    paletteWidth_ = width;
    paletteHeight_ = height;
    return S_OK;
}

// Writes in the order Load reads. The dirty flag is cleared only after every write has succeeded,
// so a failed save still counts as unsaved.
STDMETHODIMP CColorPalette::Save(IStream* stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, palette_); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, paletteWidth_); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, paletteHeight_); FAILED(hr))
        return hr;
    if (clearDirty)
        SetDirty(false);
    return S_OK;
}

STDMETHODIMP CColorPalette::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    // Four bytes of version, two of palette and four each for width and height.
    size->QuadPart = 14;
    return S_OK;
}

} // namespace kinovane::properties
