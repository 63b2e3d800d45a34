/*
 * Draws and tracks a hue picker, and works out where a combo box's list would open. In the picker,
 * a press or drag on the strip goes through PickAt and HueAt into color_, which keeps the unshaded
 * hue; the slider's shade is mixed in only when the swatch is painted. The combo box turns its
 * opening gestures into a rectangle and a count. The slider and the button are members attached as
 * children in OnCreate, so DestroyChildren has to detach them before the base class clears the
 * rest.
 */
#include "UiPickers.h"

#include "UiMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kinovane {

namespace {

// Red sits in the lowest byte, as in a COLORREF: Rgb(255, 0, 0) is 0x0000FF. The parts are not
// masked, so they must be within 0 to 255.
constexpr UiColor Rgb(int r, int g, int b)
{
    return UiColor(r | (g << 8) | (b << 16));
}

// Eight stops bound the seven segments of the strip. The first and last are both blue, so the
// strip begins and ends in the same colour.
const UiColor kRainbow[8] = {Rgb(0, 0, 255), Rgb(255, 0, 255), Rgb(255, 0, 0),   Rgb(255, 255, 0),
                             Rgb(0, 255, 0), Rgb(0, 255, 255), Rgb(0, 128, 255), Rgb(0, 0, 255)};

// Colour names are not looked up: null or text without a leading '#', such as "red", gives black.
void ParseColorOrBlack(CUiColorValue& value, const char* text)
{
    if (!text || text[0] != '#')
        value.value = 0;
    else
        value.Parse(text);
}

} // namespace

// ---- colour picker

std::span<const UiAttributeEntry<CUiColorPicker>> CUiColorPicker::AttributeTable()
{
    using P = CUiColorPicker;
    // Static because the returned span merely points at the table.
    static const UiAttributeEntry<P> table[] = {
        {"color", [](P& p) -> CUiValue* { return &p.color_; }, nullptr},
    };
    return table;
}

int CUiColorPicker::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiColorPicker, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiColorPicker::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiColorPicker, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

int CUiColorPicker::GetValueText(char* buffer, std::size_t size)
{
    return color_.Format(buffer, size);
}

void CUiColorPicker::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ColorPicker", buffer, size);
}

void CUiColorPicker::DestroyChildren()
{
    // The search covers a picker whose OnCreate has not run, or whose slider was already taken
    // out.
    if (std::find(children_.begin(), children_.end(), &slider_) != children_.end())
        RemoveChild(&slider_);
    CUiElement::DestroyChildren();
}

void CUiColorPicker::OnCreate()
{
    // The range comes before the position. 50 is the middle of 0 to 100, where GetShownColor
    // returns the hue unshaded.
    slider_.SetRange(0, 100, true);
    slider_.SetPos(50, true);
    slider_.SetTicStyle(CUiSlider::ticNone, true);
    AddChild(&slider_, 0, 0);
}

RECT CUiColorPicker::Inner()
{
    return UiInflate(GetClientRect(), -1);
}

RECT CUiColorPicker::GetSwatchRect()
{
    const RECT c = Inner();
    const int h = c.bottom - c.top;
    // A square at the right end, as wide as the inner area is high. A picker of 200 by 40 has an
    // inner area from 1,1 to 199,39, so its swatch spans x 161 to 199.
    return {c.right - h, c.top, c.right, c.bottom};
}

RECT CUiColorPicker::GetStripRect()
{
    const RECT c = Inner();
    const int h = c.bottom - c.top;
    // The upper half, ending 3 pixels short of the swatch: x 1 to 158 in a picker of 200 by 40.
    return {c.left, c.top, c.right - h - 3, (c.top + c.bottom) / 2};
}

RECT CUiColorPicker::GetSliderRect()
{
    const RECT c = Inner();
    const int h = c.bottom - c.top;
    // The lower half, but at least 25 pixels high. With an inner area from 1 to 39 the top is
    // min(14, 20) = 14; from 1 to 79 it is min(54, 40) = 40, which gives 39 pixels.
    return {c.left, std::min(c.bottom - 25, (c.top + c.bottom) / 2), c.right - h - 3, c.bottom};
}

void CUiColorPicker::Layout()
{
    slider_.SetRect(GetSliderRect());
}

UiColor CUiColorPicker::Blend(UiColor a, UiColor b, double t)
{
    UiColor result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Signed integers, because `to - from` is negative when a channel falls.
        const int from = int((a >> shift) & 0xFF), to = int((b >> shift) & 0xFF);
        result |= UiColor(int(std::trunc(t * (to - from) + from)) & 0xFF) << shift;
    }
    return result;
}

UiColor CUiColorPicker::HueAt(int position, int width)
{
    // Clamping lets a drag run past either end of the strip: it picks the end colour there.
    const int p = std::clamp(position, 0, std::max(width, 0));
    const int segment = width / 7;
    // Under seven pixels a segment would be 0 wide and the divisions below would fail. Position 3
    // of 6 takes stop 3 * 7 / 6 = 3, yellow.
    if (segment == 0)
        return kRainbow[width > 0 ? std::min(p * 7 / width, 7) : 0];
    // The division by 7 drops a remainder, so the last pixels can lie past segment 6. At width 157
    // a segment is 22 wide, and positions from 154 on get the last stop.
    const int i = p / segment;
    if (i >= 7)
        return kRainbow[7];
    const double t = double(p % segment) / segment;
    return Blend(kRainbow[i], kRainbow[i + 1], t);
}

UiColor CUiColorPicker::GetShownColor()
{
    int max = 0;
    slider_.GetRange(nullptr, &max);
    // Shading turns at half the maximum, counting from 0. With a maximum of 100, position 25 is
    // halfway from black to the colour and 75 halfway from the colour to white.
    const int half = max / 2;
    const int pos = slider_.GetPos();
    // A slider without a range leaves the colour unshaded.
    if (half == 0)
        return color_.value;
    if (pos < half)
        return Blend(0, color_.value, double(pos) / half);
    return Blend(color_.value, Rgb(255, 255, 255), double(pos - half) / half);
}

void CUiColorPicker::PickAt(int x)
{
    const RECT strip = GetStripRect();
    // Stored before the event fires, so that a listener reading the colour gets the new one.
    color_.value = HueAt(x - strip.left, strip.right - strip.left);
    FireEvent("colorchange");
    Invalidate();
}

LRESULT CUiColorPicker::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const POINT point = UiPointOf(lparam);
    switch (message) {
    case WM_LBUTTONDOWN: {
        const RECT strip = GetStripRect();
        if (UiPointInRect(strip, point.x, point.y)) {
            // The capture keeps the moves coming after the pointer leaves the strip. It also
            // serves as the drag flag that WM_MOUSEMOVE tests.
            SetCapture(true);
            PickAt(point.x);
        }
        handled = true;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (HasCapture())
            PickAt(point.x);
        handled = true;
        return 0;
    case WM_LBUTTONUP:
        SetCapture(false);
        handled = true;
        return 0;
    case UIM_NOTIFY: {
        // The shade moved: the swatch shows the new colour.
        const RECT swatch = GetSwatchRect();
        // The strip does not depend on the slider, so repainting the swatch is enough.
        InvalidateRect(&swatch);
        handled = true;
        return 0;
    }
    default:
        break;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiColorPicker::Draw(IScreenObject* screen, const RECT& rect)
{
    if (!(style_.value & uiStyleTransparent))
        screen->FillRect(&rect, UiSystemColor(COLOR_BTNFACE));
    const RECT swatch = GetSwatchRect();
    screen->FillRect(&swatch, GetShownColor());
    const RECT strip = GetStripRect();
    // The loop changes the pen for each pixel column; the caller's colour and width are put back
    // at the end.
    UiPen old{};
    screen->GetPen(&old);
    for (int x = strip.left; x < strip.right; ++x) {
        screen->SetPen(HueAt(x - strip.left, strip.right - strip.left), 1, nullptr);
        screen->DrawLine(x, strip.top, x, strip.bottom);
    }
    screen->SetPen(old.color, old.width, nullptr);
}

// ---- combo box

CUiComboBox::CUiComboBox()
{
    // Keeps the focus off the button, so that the arrow keys reach the combo box.
    button_.ModifyStyle(0, uiStyleNoFocus);
}

void CUiComboBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ComboBox", buffer, size);
}

int CUiComboBox::SetAttribute(const char* name, const char* text)
{
    // The base class goes first, and 1 means it does not know the name. Any other result is final,
    // so a name known to the base cannot be taken over below.
    const int result = CUiElement::SetAttribute(name, text);
    if (result != 1)
        return result;
    if (UiNameEquals(name, "selbackcolor"))
        return ParseColorOrBlack(selBackColor_, text), 0;
    if (UiNameEquals(name, "seltextcolor"))
        return ParseColorOrBlack(selTextColor_, text), 0;
    if (UiNameEquals(name, "listheight")) {
        // Null or text without a leading number gives 0.
        listHeight_ = std::atoi(text ? text : "");
        return 0;
    }
    return 1;
}

void CUiComboBox::DestroyChildren()
{
    if (std::find(children_.begin(), children_.end(), &button_) != children_.end())
        RemoveChild(&button_);
    CUiElement::DestroyChildren();
}

void CUiComboBox::OnCreate()
{
    AddChild(&button_, 0, 0);
}

void CUiComboBox::Layout()
{
    // The button covers the whole client area, so a mouse click normally arrives as the button's
    // WM_COMMAND.
    button_.SetRect(GetClientRect());
}

void CUiComboBox::OpenDropDown()
{
    const RECT own = GetRectInTop();
    // Directly below the field and as wide. A field from y 30 to 52 with a list height of 100
    // gives 52 to 152.
    dropDown_ = {own.left, own.bottom, own.right, own.bottom + listHeight_};
    ++dropDowns_;
}

LRESULT CUiComboBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    // A high word of 0 is the click notification. The message still goes on to the base class,
    // which decides whether it counts as handled.
    if ((message == WM_KEYDOWN && (wparam == VK_RIGHT || wparam == VK_DOWN)) ||
        (message == WM_COMMAND && HIWORD(wparam) == 0) || message == WM_LBUTTONDOWN)
        OpenDropDown();
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

} // namespace kinovane
