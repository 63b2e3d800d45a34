/*
 * Draws and edits a true/false cell as a cross or tick box, a push button, a toggle button or a
 * plain caption, with a caption and a picture for either truth value. The setters store a setting,
 * mirror captions and pictures into the two list entries made in the constructor, and finish
 * through Settled. Draw and OnWindowMessage both branch on display_ and share CheckSquare and
 * CCellButton, so what is painted and what reacts to clicks must change together. LoadExtra reads
 * what SaveExtra writes, in the same order, and hands back a function that applies it.
 */
#include "ItemPicture.h"
#include "KindTypes.h"
#include "PushButtonPainter.h"
#include "Records.h"
#include "StreamWrite.h"
#include "TypeActions.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <memory>

namespace kinovane::properties {

namespace {

// Display 2 has no constant here: it is drawn without box or button, and put_Display gives it the
// drop-down GUI type.
constexpr SHORT kBoolCross = 0;
constexpr SHORT kBoolCheck = 1;
constexpr SHORT kBoolPushButton = 3;
constexpr SHORT kBoolToggleButton = 4;

bool HasCheckBox(SHORT display) noexcept
{
    return display != 2 && display != kBoolPushButton && display != kBoolToggleButton;
}

bool IsButton(SHORT display) noexcept
{
    return display == kBoolPushButton || display == kBoolToggleButton;
}

// The cross and the tick inside a check square of edges l, t, r, b.
void DrawMark(HDC dc, SHORT display, LONG l, LONG t, LONG r, LONG b) noexcept
{
    // The cross is two slanted bars of four corners. For a square from (0,0) to (16,16), d is 2
    // and the last pixel is 15, so the first bar has the corners (0,2), (2,0), (15,13) and
    // (13,15); the second is its mirror image.
    if (display == kBoolCross) {
        const LONG d = (r - l) / 8;
        const LONG r1 = r - 1, b1 = b - 1;
        const POINT first[] = {{l, t + d}, {l + d, t}, {r1, b1 - d}, {r1 - d, b1}};
        const POINT second[] = {{r1 - d, t}, {r1, t + d}, {l + d, b1}, {l, b1 - d}};
        Polygon(dc, first, 4);
        Polygon(dc, second, 4);
        return;
    }
    // For the same 16 by 16 square, q is 4, e is 2, w is 4 and m is 8: the tick starts at (0,8),
    // has its lowest point at (4,15) and ends its long arm between (11,0) and (15,4).
    const LONG q = (b - t) / 4, e = q / 2, w = (r - l) / 4, m = (t + b) / 2;
    const POINT tick[] = {{l, m}, {l + e, m - e}, {l + w, b - 1 - q}, {r - 1 - q, t}, {r - 1, t + q}, {l + w, b - 1}};
    Polygon(dc, tick, 6);
}

// The truth of a value is its 16-bit payload, whatever its type says.
bool IsTrue(const VARIANT& value) noexcept
{
    // VARIANT_TRUE (-1) and a plain 1 both count as true, so callers need not convert the value
    // first.
    return V_I2(&value) != 0;
}

} // namespace

CBoolType::CBoolType() noexcept : CPropertyType<IQdPropertyTypeBool>(kBoolClass)
{
    trueCaption_ = Text(L"True");
    falseCaption_ = Text(L"False");
    AddEditor(this, L"Enum", kFlagPickerClsid, L"Value", L"Value");
    VARIANT value;
    V_VT(&value) = VT_BOOL;
    V_BOOL(&value) = VARIANT_TRUE;
    // The entries are kept so that the caption and picture setters can update them later; if no
    // entry came back, those setters skip the null pointer.
    core_.AddEnum(trueCaption_.Get(), &value, nullptr, trueValue_.put());
    V_BOOL(&value) = VARIANT_FALSE;
    core_.AddEnum(falseCaption_.Get(), &value, nullptr, falseValue_.put());
    // Runs the setter instead of assigning display_, so that the GUI type is set to match.
    put_Display(1);
}

// The id is the number of the setting that changed: 1 and 2 for the captions, 3 for Display, 4 for
// Appearance, 5 and 6 for the pictures.
void CBoolType::Settled(DISPID id) noexcept
{
    core_.Changed(id);
    core_.RedrawList();
}

STDMETHODIMP CBoolType::get_TrueCaption(BSTR* caption) noexcept
{
    return CopyBstrOut(trueCaption_.Get(), caption);
}
STDMETHODIMP CBoolType::get_FalseCaption(BSTR* caption) noexcept
{
    return CopyBstrOut(falseCaption_.Get(), caption);
}

STDMETHODIMP CBoolType::put_TrueCaption(BSTR caption) noexcept
{
    if (HRESULT hr = AssignBstr(trueCaption_, caption); FAILED(hr))
        return hr;
    // The list entry carries the same caption, but failing to rename it does not fail the call,
    // because the type's own caption is already stored.
    if (trueValue_)
        BestEffort(trueValue_->put_Name(caption));
    Settled(1);
    return S_OK;
}

STDMETHODIMP CBoolType::put_FalseCaption(BSTR caption) noexcept
{
    if (HRESULT hr = AssignBstr(falseCaption_, caption); FAILED(hr))
        return hr;
    if (falseValue_)
        BestEffort(falseValue_->put_Name(caption));
    Settled(2);
    return S_OK;
}

STDMETHODIMP CBoolType::get_Display(SHORT* display) noexcept
{
    if (!display)
        return E_POINTER;
    *display = display_;
    return S_OK;
}

STDMETHODIMP CBoolType::put_Display(SHORT display) noexcept
{
    display_ = display;
    // Passing 0 for the other displays takes the drop-down GUI type away again when the display
    // changes from 2.
    core_.PutGuiType(display == 2 ? kGuiDropDown : 0);
    Settled(3);
    return S_OK;
}

STDMETHODIMP CBoolType::get_Appearance(SHORT* appearance) noexcept
{
    if (!appearance)
        return E_POINTER;
    *appearance = appearance_;
    return S_OK;
}

STDMETHODIMP CBoolType::put_Appearance(SHORT appearance) noexcept
{
    appearance_ = appearance;
    Settled(4);
    return S_OK;
}

STDMETHODIMP CBoolType::get_TruePicture(IPictureDisp** picture) noexcept
{
    if (picture)
        *picture = truePicture_.CopyOut();
    return S_OK;
}

STDMETHODIMP CBoolType::putref_TruePicture(IPictureDisp* picture) noexcept
{
    truePicture_ = ComPtr<IPictureDisp>(picture);
    if (trueValue_)
        BestEffort(trueValue_->putref_Picture(picture));
    Settled(5);
    return S_OK;
}

STDMETHODIMP CBoolType::get_FalsePicture(IPictureDisp** picture) noexcept
{
    if (picture)
        *picture = falsePicture_.CopyOut();
    return S_OK;
}

STDMETHODIMP CBoolType::putref_FalsePicture(IPictureDisp* picture) noexcept
{
    falsePicture_ = ComPtr<IPictureDisp>(picture);
    if (falseValue_)
        BestEffort(falseValue_->putref_Picture(picture));
    Settled(6);
    return S_OK;
}

// Reads every record before touching a field: when a read fails, apply is not assigned and the
// type keeps its old settings.
HRESULT CBoolType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    SHORT shorts[2] = {};
    if (HRESULT hr = ReadShorts(stream, shorts, 2); FAILED(hr))
        return hr;
    auto captions = std::make_shared<std::pair<CBstr, CBstr>>();
    if (HRESULT hr = ReadStringRecord(captions->first.put(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadStringRecord(captions->second.put(), stream); FAILED(hr))
        return hr;
    auto pictures = std::make_shared<std::pair<CVariant, CVariant>>();
    if (HRESULT hr = ReadValueRecord(&pictures->first.Get(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadValueRecord(&pictures->second.Get(), stream); FAILED(hr))
        return hr;
    // std::function needs a copyable callable, so the captions and pictures sit behind shared_ptr.
    // The captions are moved out of it, so the function is good for one run.
    apply = [this, shorts0 = shorts[0], shorts1 = shorts[1], captions, pictures] {
        display_ = shorts0;
        appearance_ = shorts1;
        trueCaption_ = std::move(captions->first);
        falseCaption_ = std::move(captions->second);
        auto pictureOf = [](const CVariant& value) {
            ComPtr<IPictureDisp> picture;
            // SaveExtra writes a missing picture as VT_DISPATCH with a null pointer. That, a value
            // of another type or an object without IPictureDisp all give a null picture here.
            if (V_VT(&value.Get()) == VT_DISPATCH && V_DISPATCH(&value.Get()))
                V_DISPATCH(&value.Get())->QueryInterface(__uuidof(IPictureDisp), picture.put_void());
            return picture;
        };
        truePicture_ = pictureOf(pictures->first);
        falsePicture_ = pictureOf(pictures->second);
        if (trueValue_) {
            BestEffort(trueValue_->put_Name(trueCaption_.Get()));
            BestEffort(trueValue_->putref_Picture(truePicture_.Get()));
        }
        if (falseValue_) {
            BestEffort(falseValue_->put_Name(falseCaption_.Get()));
            BestEffort(falseValue_->putref_Picture(falsePicture_.Get()));
        }
    };
    return S_OK;
}

HRESULT CBoolType::SaveExtra(IStream* stream)
{
    const SHORT shorts[2] = {display_, appearance_};
    if (HRESULT hr = WriteExact(stream, shorts, sizeof shorts); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStringRecord(trueCaption_.Get(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStringRecord(falseCaption_.Get(), stream); FAILED(hr))
        return hr;
    // The VARIANT only borrows the pointer from the ComPtr member, so it must not be cleared after
    // writing.
    for (IPictureDisp* picture : {truePicture_.Get(), falsePicture_.Get()}) {
        VARIANT value;
        V_VT(&value) = VT_DISPATCH;
        V_DISPATCH(&value) = picture;
        if (HRESULT hr = WriteValueRecord(&value, stream); FAILED(hr))
            return hr;
    }
    return S_OK;
}

STDMETHODIMP CBoolType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    const HDC dc = reinterpret_cast<HDC>(handle);
    const bool truth = IsTrue(*value);
    const RECT cell = *rect;
    // The x position where the next part may start. With a box ending at 16, the picture may start
    // at 19; if that picture ends at 35, the caption gets 37.
    LONG left = cell.left;
    bool pushed = false;
    if (display_ == kBoolCross || display_ == kBoolCheck) {
        const RECT square = CheckSquare(cell);
        RECT box = square;
        FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
        if (appearance_ == 1) {
            DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
        } else {
            // Polyline does not close the figure itself, so the first corner is repeated. The
            // right and bottom edges of a RECT lie outside it, hence the -1.
            const POINT outline[] = {{square.left, square.top},
                                     {square.right - 1, square.top},
                                     {square.right - 1, square.bottom - 1},
                                     {square.left, square.bottom - 1},
                                     {square.left, square.top}};
            Polyline(dc, outline, 5);
        }
        if (truth) {
            // The sunken edge is two pixels wide and the plain outline one, so either inset leaves
            // one free pixel between border and mark.
            const LONG inset = appearance_ == 1 ? 3 : 2;
            DrawMark(dc, display_, square.left + inset, square.top + inset, square.right - inset,
                     square.bottom - inset);
        }
        left = square.right + 3;
    } else if (IsButton(display_)) {
        // A toggle button stays down as long as the value is true; a push button looks pressed
        // only while CCellButton reports it so.
        pushed = (display_ == kBoolToggleButton && truth) || CCellButton(core_.Browser()).Pushed(property);
        // A pushed face shows pushed in both looks; a raised one keeps the
        // look of the appearance.
        const UINT state = pushed ? kButtonPushed : appearance_ == 1 ? 4u : 0u;
        PaintPushButton(dc, cell, 0, state);
    }
    IPictureDisp* picture = truth ? truePicture_.Get() : falsePicture_.Get();
    const BSTR caption = truth ? trueCaption_.Get() : falseCaption_.Get();
    RECT textCell = cell;
    if (picture) {
        RECT pictureRect = cell;
        pictureRect.left = left;
        RECT square{};
        DrawItemPicture(dc, picture, pictureRect, &square);
        // An empty square means the picture took no room, so the caption keeps the place it had
        // without one.
        if (square.right > square.left)
            left = square.right + 2;
    }
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    if (IsButton(display_)) {
        // A button's caption is centred in the room right of the picture, and moves one pixel
        // right and down along with a pushed face.
        textCell.left = std::max(left, cell.left);
        if (pushed)
            OffsetRect(&textCell, 1, 1);
        DrawCellText(dc, caption, textCell, textCell.left, DT_CENTER);
    } else {
        DrawCellText(dc, caption, cell, left);
    }
    SetBkMode(dc, oldMode);
    return S_OK;
}

STDMETHODIMP CBoolType::OnWindowMessage(LONG_PTR, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                        LONG, RECT* rect) noexcept
{
    const RECT cell = rect ? *rect : RECT{};
    const POINT point = PointOf(lParam);
    // Reads the property's present value and writes the opposite as 0 or -1, the two VARIANT_BOOL
    // payloads: a value of 5 counts as true and becomes 0, and the next toggle makes it -1.
    auto toggle = [&]() -> HRESULT {
        const CVariant old = ValueOf(property);
        PutShort(property, IsTrue(old.Get()) ? 0 : -1);
        return S_OK;
    };
    // Keys are dealt with before the display is looked at, so the space bar toggles in every
    // display, buttons included.
    if (message == WM_KEYDOWN)
        return wParam == VK_SPACE ? toggle() : S_FALSE;
    if (IsButton(display_)) {
        CCellButton button(core_.Browser());
        switch (message) {
        case WM_LBUTTONDOWN:
            button.Press(property);
            return S_FALSE;
        case WM_MOUSEMOVE:
            button.Track(property, point, cell);
            return S_FALSE;
        case WM_LBUTTONUP: {
            bool inside = false;
            // Pressing and moving only update the button's state; the value flips on release, and
            // only if the pointer is then inside the button, so dragging off it cancels the click.
            if (button.Release(property, point, cell, inside) && inside)
                return toggle();
            return S_FALSE;
        }
        default:
            return S_FALSE;
        }
    }
    // Windows reports a double click as down, up, double click, up. On the check square the down
    // and the double click both toggle, so two quick clicks flip the value twice; elsewhere in the
    // cell only the double click counts and flips it once.
    if (message == WM_LBUTTONDBLCLK)
        return toggle();
    if (message == WM_LBUTTONDOWN && HasCheckBox(display_)) {
        const RECT square = CheckSquare(cell);
        if (PtInRect(&square, point))
            return toggle();
    }
    return S_FALSE;
}

STDMETHODIMP CBoolType::IncrementValue(IQdProperty* property, LONG) noexcept
{
    const CVariant value = ValueOf(property);
    // With two values, stepping up and stepping down are the same, so the amount is ignored. A
    // value that is not VT_BOOL is left alone, and the call still succeeds.
    if (V_VT(&value.Get()) == VT_BOOL)
        PutShort(property, V_BOOL(&value.Get()) == 0 ? VARIANT_TRUE : VARIANT_FALSE, VT_BOOL);
    return S_OK;
}

} // namespace kinovane::properties
