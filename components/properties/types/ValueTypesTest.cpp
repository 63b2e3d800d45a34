// The value types that draw and edit their own cells: their pixels on a
// memory bitmap, their keys, mouse and steps, their colour and text
// conversions, and their settings through a stream.
#include "HeldKey.h"
#include "PropertiesTestSupport.h"
#include "ThreadDialog.h"
#include "ValueProperty.h"
#include "WindowCapture.h"

#include <comcat.h>
#include <ocidl.h>

namespace kinovane::testing {
namespace {

// The two colours are far apart, so a pixel equal to kBack means nothing was painted there and one
// equal to kInk was made by the cell's own pen, brush or text colour. The tests rely on that to
// tell where a type drew.
constexpr COLORREF kBack = RGB(200, 220, 240);
constexpr COLORREF kInk = RGB(0, 0, 0);

ComPtr<IQdEditManager> Manager()
{
    return MakeProperties<IQdEditManager>(CLSID_QdEditManager);
}

// The class is made by its keyword and then asked for its own interface. EXPECT does not stop the
// test, so a class that cannot be made records a failure and comes back as an empty pointer.
template <class Kind>
ComPtr<Kind> TypeOf(IQdEditManager* manager, const wchar_t* keyword)
{
    ComPtr<IQdPropertyType> type;
    EXPECT_EQ(manager->AddType(nullptr, Bstr(keyword).Get(), type.put()), S_OK);
    ComPtr<Kind> kind;
    if (type)
        EXPECT_EQ(type.As(&kind), S_OK);
    return kind;
}

// This maker and the three after it set just the type tag and the value. Numbers and booleans own
// nothing, so the result can be passed by value and needs no VariantClear.
VARIANT Long(LONG value)
{
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}
VARIANT Real(double value)
{
    VARIANT v;
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    return v;
}
VARIANT Unsigned(ULONG value)
{
    VARIANT v;
    V_VT(&v) = VT_UI4;
    V_UI4(&v) = value;
    return v;
}
VARIANT Boolean(bool value)
{
    VARIANT v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
// The pointer is borrowed: no reference is added, so the caller must keep the object alive while
// the variant is in use and must not clear the variant, which would release a reference it never
// took.
VARIANT Object(IDispatch* object)
{
    VARIANT v;
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    return v;
}

// A value cell drawn as the browser draws it: the list font, the value's
// ink as pen, brush and text colour, over a known background.
class CCell {
public:
    // The background is filled before anything else so that later pixels can be compared with it.
    // The objects that were selected before are kept, because the destructor has to put them back.
    CCell(int width, int height) : bitmap(width, height), rect{0, 0, width, height}
    {
        bitmap.Fill(kBack);
        pen_ = CreatePen(PS_SOLID, 1, kInk);
        brush_ = CreateSolidBrush(kInk);
        oldPen_ = SelectObject(bitmap.Dc(), pen_);
        oldBrush_ = SelectObject(bitmap.Dc(), brush_);
        oldFont_ = SelectObject(bitmap.Dc(), GetStockObject(DEFAULT_GUI_FONT));
        SetTextColor(bitmap.Dc(), kInk);
    }
    ~CCell()
    {
        // A pen or brush must not be deleted while it is selected into a device context, so the
        // old objects go back first. The font is a stock object and is not deleted. The bitmap is
        // a member, so its device context still exists while this body runs.
        SelectObject(bitmap.Dc(), oldPen_);
        SelectObject(bitmap.Dc(), oldBrush_);
        SelectObject(bitmap.Dc(), oldFont_);
        DeleteObject(pen_);
        DeleteObject(brush_);
    }
    HRESULT Draw(IQdPropertyType* type, IQdProperty* property, VARIANT value)
    {
        // The type gets a copy of the rectangle, so whatever it does to it leaves `rect` unchanged
        // for Shows and Count. The top is 0, which makes rect.bottom the row height as well.
        RECT cell = rect;
        return type->Draw(LONG_PTR(bitmap.Dc()), property, &value, rect.bottom, &cell);
    }
    // Whether the text area shows exactly this text drawn alone from `left`.
    bool Shows(const wchar_t* text, LONG left, UINT flags = 0, LONG right = -1) const
    {
        // The expected picture comes from a second cell of the same size, font and colours, with
        // the text drawn on it by DrawTextW. Comparing against a live rendering avoids stored
        // pixels that would depend on the machine's fonts.
        CCell expected(rect.right, rect.bottom);
        // Pixels left of `left` are not compared, and a negative `right` means the cell's right
        // edge. For Shows(L"True", 18) on a 120 x 17 cell the columns 18 to 119 of rows 0 to 16
        // must match, and the check square before them is ignored.
        RECT area{left, 0, right < 0 ? rect.right : right, rect.bottom};
        // A device context starts out opaque, which would paint a box in its background colour
        // behind the letters and make the expected cell differ from kBack around them.
        SetBkMode(expected.bitmap.Dc(), TRANSPARENT);
        DrawTextW(expected.bitmap.Dc(), text, -1, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | flags);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (expected.bitmap.Pixel(x, y) != bitmap.Pixel(x, y))
                    return false;
        return true;
    }
    int Count(COLORREF color, RECT area) const
    {
        // The right and bottom edges are excluded, as in GDI rectangles, so RECT{5, 5, 12, 12}
        // covers 7 x 7 pixels.
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                count += bitmap.Pixel(x, y) == color;
        return count;
    }

    // The bitmap and its rectangle are public because the tests also read single pixels and select
    // other objects into the device context.
    CMemoryBitmap bitmap;
    RECT rect;

private:
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ oldPen_, oldBrush_, oldFont_;
};

// The saved settings of a type, loaded into a fresh type of its class and
// saved again: the same bytes.
template <class Kind>
void ExpectRoundTrip(IQdEditManager* manager, Kind* type, const wchar_t* keyword)
{
    const std::vector<std::uint8_t> saved = SavedBytes(type);
    // An empty result would compare equal to another empty one and would make saved.end() - 1
    // below invalid. The ASSERT leaves just this helper; the calling test goes on.
    ASSERT_FALSE(saved.empty());
    ComPtr<Kind> fresh = TypeOf<Kind>(manager, keyword);
    ASSERT_EQ(LoadFrom(fresh.Get(), saved), S_OK) << keyword;
    EXPECT_EQ(SavedBytes(fresh.Get()), saved) << keyword;
    // A stream cut anywhere inside the class's own settings is refused and
    // leaves the type as it was.
    ComPtr<Kind> untouched = TypeOf<Kind>(manager, keyword);
    const std::vector<std::uint8_t> before = SavedBytes(untouched.Get());
    // Cutting a single byte is the hardest case: nearly everything can still be read before the
    // failure. A loader that stored its settings while reading would have changed the type by
    // then, and the comparison with `before` would show it.
    const std::vector<std::uint8_t> cut(saved.begin(), saved.end() - 1);
    EXPECT_TRUE(FAILED(LoadFrom(untouched.Get(), cut))) << keyword;
    EXPECT_EQ(SavedBytes(untouched.Get()), before) << keyword;
}

// ----- Bool -----

TEST(BoolType, TheCheckSquareIsOddAndTheMarksFillIt)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeBool>(manager.Get(), L"Bool");
    auto property = CValueProperty::Make();
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // The side is the height less a margin of 2 above and below, lowered to an odd number: 17 - 4
    // = 13, 16 - 4 = 12 becomes 11, 21 - 4 = 17. An odd side has a true centre pixel, at 2 + side
    // / 2.
    struct Case {
        int height;
        int side;
    } cases[] = {{17, 13}, {16, 11}, {21, 17}};
    for (const Case& c : cases) {
        CCell cell(80, c.height);
        ASSERT_EQ(cell.Draw(type.Get(), property.Get(), Boolean(false)), S_OK);
        // The outline in the pen's colour, the inside in the window colour.
        EXPECT_EQ(cell.bitmap.Pixel(2, 2), kInk) << c.height;
        // For a height of 17 the square covers 2 to 14, so pixel 14 is still its outline and
        // column 15 must be untouched background.
        EXPECT_EQ(cell.bitmap.Pixel(2 + c.side - 1, 2 + c.side - 1), kInk) << c.height;
        EXPECT_EQ(cell.bitmap.Pixel(2 + c.side, 2), kBack) << c.height;
        EXPECT_EQ(cell.bitmap.Pixel(2 + c.side / 2, 2 + c.side / 2), window) << c.height;
    }
    // Check (1) draws a tick, X (0) a cross; both cover the square's centre
    // only when true.
    for (SHORT display : {SHORT(0), SHORT(1)}) {
        type->put_Display(display);
        CCell on(80, 17), off(80, 17);
        on.Draw(type.Get(), property.Get(), Boolean(true));
        off.Draw(type.Get(), property.Get(), Boolean(false));
        // The square's outline runs along 2 and 14. This 7 x 7 area lies well inside it, so ink
        // counted here belongs to the mark and not to the frame.
        const RECT inside{5, 5, 12, 12};
        EXPECT_GT(on.Count(kInk, inside), 5) << display;
        EXPECT_EQ(off.Count(kInk, inside), 0) << display;
    }
    // The cross runs along the diagonal of the marked area, where the tick
    // does not go.
    type->put_Display(0);
    // The centre is (8, 8). The points (6, 6) and (10, 6) lie two pixels up and two to either side
    // of it, one on each stroke of the cross.
    CCell cross(80, 17);
    cross.Draw(type.Get(), property.Get(), Boolean(true));
    EXPECT_EQ(cross.bitmap.Pixel(6, 6), kInk);
    EXPECT_EQ(cross.bitmap.Pixel(10, 6), kInk);
    type->put_Display(1);
    CCell tick(80, 17);
    tick.Draw(type.Get(), property.Get(), Boolean(true));
    EXPECT_NE(tick.bitmap.Pixel(6, 6), kInk);
}

TEST(BoolType, CaptionsFollowTheSquareAndButtonsShowTheirState)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeBool>(manager.Get(), L"Bool");
    auto property = CValueProperty::Make();
    CCell check(120, 17);
    check.Draw(type.Get(), property.Get(), Boolean(true));
    // The caption starts after the margin of 2, the side of 13 and a gap of 3, at column 18.
    EXPECT_TRUE(check.Shows(L"True", 2 + 13 + 3));
    // A drop-down display has no box: the caption starts at the edge.
    type->put_Display(2);
    CCell plain(120, 17);
    plain.Draw(type.Get(), property.Get(), Boolean(false));
    EXPECT_TRUE(plain.Shows(L"False", 0));
    // A toggle button that is true is drawn pushed: its face differs from
    // the raised one of false, at its top-left corner.
    type->put_Display(4);
    CCell pushed(120, 17), raised(120, 17);
    pushed.Draw(type.Get(), property.Get(), Boolean(true));
    raised.Draw(type.Get(), property.Get(), Boolean(false));
    // The corner pixel shows that a button was painted at all; without it the next comparison
    // could not say what differed. The pixel at (1, 1) lies in the edge, where pushed and raised
    // shading differ.
    EXPECT_NE(pushed.bitmap.Pixel(0, 0), kBack);
    EXPECT_NE(pushed.bitmap.Pixel(1, 1), raised.bitmap.Pixel(1, 1));
}

TEST(BoolType, KeysAndClicksToggleByDisplay)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeBool>(manager.Get(), L"Bool");
    // In a row 17 high the square covers 2 to 14 both ways, so (6, 6) hits it and (40, 6) lies
    // past it, over the caption.
    const LPARAM inSquare = MAKELPARAM(6, 6);
    const LPARAM pastSquare = MAKELPARAM(40, 6);
    // S_OK marks a message that toggled the value and S_FALSE one that was left alone. With
    // display 1 a single click counts on the square but not past it, display 2 needs a double
    // click, and display 3 does not react to a double click.
    struct Case {
        SHORT display;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        HRESULT result;
    } cases[] = {
        {1, WM_KEYDOWN, VK_SPACE, 0, S_OK},
        {1, WM_KEYDOWN, VK_RETURN, 0, S_FALSE},
        {1, WM_LBUTTONDOWN, 0, inSquare, S_OK},
        {1, WM_LBUTTONDOWN, 0, pastSquare, S_FALSE},
        {0, WM_LBUTTONDBLCLK, 0, pastSquare, S_OK},
        {2, WM_LBUTTONDOWN, 0, inSquare, S_FALSE},
        {2, WM_LBUTTONDBLCLK, 0, pastSquare, S_OK},
        {2, WM_KEYDOWN, VK_SPACE, 0, S_OK},
        {3, WM_LBUTTONDBLCLK, 0, inSquare, S_FALSE},
        {4, WM_KEYDOWN, VK_SPACE, 0, S_OK},
        // Without a browser the buttons ignore the mouse.
        {3, WM_LBUTTONDOWN, 0, inSquare, S_FALSE},
        {3, WM_LBUTTONUP, 0, inSquare, S_FALSE},
    };
    for (const Case& c : cases) {
        type->put_Display(c.display);
        // A new property for each case starts with an empty list of writes, so what is recorded
        // comes from this one message.
        auto property = CValueProperty::Make();
        property->Set(Boolean(true));
        RECT cell{0, 0, 100, 17};
        EXPECT_EQ(type->OnWindowMessage(0, c.message, c.wParam, c.lParam, property.Get(), 17, &cell), c.result)
            << c.display << " " << c.message;
        // A toggle writes VT_I2: 0 from a true value.
        const std::vector<std::wstring> expected =
            c.result == S_OK ? std::vector<std::wstring>{L"2:0"} : std::vector<std::wstring>{};
        // A recorded write is the variant's type number, a colon and the value: 2 is VT_I2, so
        // "2:0" is a short holding 0. The other tests read their writes the same way, with 3 for
        // VT_I4, 5 for VT_R8, 8 for VT_BSTR, 9 for VT_DISPATCH and 11 for VT_BOOL.
        EXPECT_EQ(property->writes, expected) << c.display << " " << c.message;
    }
}

TEST(BoolType, StepsFlipBooleansOnlyAndSettingsTravel)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeBool>(manager.Get(), L"Bool");
    auto property = CValueProperty::Make();
    property->Set(Boolean(true));
    // Three steps give a single write, and it keeps the value's own type: "11:0" is a VT_BOOL,
    // where the keys and clicks write a VT_I2.
    EXPECT_EQ(type->IncrementValue(property.Get(), 3), S_OK);
    EXPECT_EQ(property->writes, std::vector<std::wstring>{L"11:0"});
    property->Set(Long(1));
    type->IncrementValue(property.Get(), 1);
    // Set is not recorded as a write, so the one entry is still that of the boolean step, and
    // stepping the long value 1 has added nothing.
    EXPECT_EQ(property->writes.size(), 1u);

    // -1 is neither of the expected answers, so a getter that fails without writing cannot pass by
    // accident.
    LONG gui = -1;
    type->put_Display(2);
    type->get_GUIType(&gui);
    EXPECT_EQ(gui, 1);
    type->put_Display(0);
    type->get_GUIType(&gui);
    EXPECT_EQ(gui, 0);

    type->put_FalseCaption(Bstr(L"Off").Get());
    ComPtr<IQdCollection> entries;
    type->get_Enums(entries.put());
    ASSERT_TRUE(entries);
    // Item 1 is the entry of the false value, and its name has to follow the caption just put
    // instead of staying at "False".
    CVariant second;
    entries->Item(1, second.put());
    ComPtr<IQdEnum> falseValue;
    ASSERT_EQ(V_DISPATCH(&second.Get())->QueryInterface(__uuidof(IQdEnum), falseValue.put_void()), S_OK);
    CBstr name;
    falseValue->get_Name(name.put());
    EXPECT_EQ(TextOfBstr(name.Get()), L"Off");

    type->put_Appearance(1);
    ExpectRoundTrip(manager.Get(), type.Get(), L"Bool");
}

// ----- Number, Real, Percent -----

TEST(NumberTypes, StepsByTheirIncrements)
{
    auto manager = Manager();
    auto number = TypeOf<IQdPropertyTypeNumber>(manager.Get(), L"Number");
    auto real = TypeOf<IQdPropertyTypeReal>(manager.Get(), L"Real");
    auto percent = TypeOf<IQdPropertyTypePercent>(manager.Get(), L"Percent");
    number->put_Increment(5);
    // With an increment of 5, 7 steps down to 2, and 2147483647 + 5 wraps round to -2147483644.
    // Real's increment starts at 0.25. Percent stops at its limits: 0.995 goes to 1 and stays
    // there, yet the second step still writes, and 0.005 goes down to 0.
    struct Case {
        IQdPropertyType* type;
        VARIANT start;
        LONG steps;
        int times;
        std::vector<std::wstring> writes;
    } cases[] = {
        {number.Get(), Long(7), -1, 1, {L"3:2"}},           {number.Get(), Long(0x7FFFFFFF), 1, 1, {L"3:-2147483644"}},
        {real.Get(), Real(1), 1, 2, {L"5:1.25", L"5:1.5"}}, {percent.Get(), Real(0.995), 1, 2, {L"5:1", L"5:1"}},
        {percent.Get(), Real(0.005), -1, 1, {L"5:0"}},
    };
    for (const Case& c : cases) {
        // Repeated steps run on the same property, so the second one starts from what the first
        // one wrote: 1 becomes 1.25 and then 1.5.
        auto property = CValueProperty::Make();
        property->Set(c.start);
        for (int i = 0; i < c.times; ++i)
            EXPECT_EQ(c.type->IncrementValue(property.Get(), c.steps), S_OK);
        EXPECT_EQ(property->writes, c.writes);
    }
    // A text that is no number is not stepped.
    auto text = CValueProperty::Make();
    VARIANT words;
    V_VT(&words) = VT_BSTR;
    V_BSTR(&words) = SysAllocString(L"many");
    text->Set(words);
    // The string is freed here, before the steps run, so the test counts on the property holding a
    // copy of its own.
    VariantClear(&words);
    // The three pointers have different interface types, and a braced list needs a single one,
    // hence the casts to the common base.
    for (IQdPropertyType* type :
         {static_cast<IQdPropertyType*>(number.Get()), static_cast<IQdPropertyType*>(real.Get()),
          static_cast<IQdPropertyType*>(percent.Get())})
        type->IncrementValue(text.Get(), 1);
    EXPECT_TRUE(text->writes.empty());

    // These values are put before the round trips so that the streams carry settings a test has
    // chosen; Real's 0.5, for one, differs from the 0.25 it starts with.
    real->put_Increment(0.5);
    percent->put_MinValue(-1);
    percent->put_Color(RGB(1, 2, 3));
    ExpectRoundTrip(manager.Get(), number.Get(), L"Number");
    ExpectRoundTrip(manager.Get(), real.Get(), L"Real");
    ExpectRoundTrip(manager.Get(), percent.Get(), L"Percent");
}

TEST(PercentType, DrawsTheBarAndTheRoundedPercentage)
{
    auto manager = Manager();
    auto percent = TypeOf<IQdPropertyTypePercent>(manager.Get(), L"Percent");
    const COLORREF bar = RGB(250, 10, 10);
    percent->put_Color(bar);
    auto property = CValueProperty::Make();
    // The cell is 104 wide with a margin of 2 at either side, which leaves 100 columns, one for
    // each percent of the range. 15 between 10 and 20 is half, so 50; 2 and -1 lie outside 0 to 1
    // and are held to 100 and 0. An empty range from 3 to 3 has no width to divide by and shows a
    // full bar.
    struct Case {
        double min, max, value;
        int barWidth;
    } bars[] = {{0, 1, 0.5, 50}, {10, 20, 15, 50}, {0, 1, 2, 100}, {0, 1, -1, 0}, {3, 3, 3, 100}};
    for (const Case& c : bars) {
        percent->put_MinValue(c.min);
        percent->put_MaxValue(c.max);
        CCell cell(104, 17);
        cell.Draw(percent.Get(), property.Get(), Real(c.value));
        // The bar spans the area's height in the row between the text's lines.
        int width = 0;
        for (int x = 2; x < 102; ++x)
            width += cell.bitmap.Pixel(x, 3) == bar;
        EXPECT_EQ(width, c.barWidth) << c.value;
    }
    // The text is the value itself, rounded half away from zero; the bar
    // painted in the background colour leaves the text alone to compare.
    percent->put_MinValue(0);
    percent->put_MaxValue(1);
    percent->put_Color(kBack);
    // 0.125 and -0.125 are exact in binary, so they give real ties at 12.5 and -12.5, where
    // rounding to even would show 12. The text is not held to the range as the bar is: 15 with a
    // maximum of 1 reads 1500%.
    struct Text {
        double value;
        const wchar_t* text;
    } texts[] = {{0.125, L"13%"}, {-0.125, L"-13%"}, {0.5, L"50%"}, {15, L"1500%"}};
    for (const Text& t : texts) {
        CCell cell(104, 17);
        // With the null brush selected, shapes filled with the cell's own brush leave no ink, so
        // the text is what remains to be compared.
        const HGDIOBJ old = SelectObject(cell.bitmap.Dc(), GetStockObject(NULL_BRUSH));
        cell.Draw(percent.Get(), property.Get(), Real(t.value));
        SelectObject(cell.bitmap.Dc(), old);
        CCell expected(104, 17);
        // The text is centred in the cell less 2 pixels on all four sides: 104 - 2 = 102 and 17 -
        // 2 = 15. A different area would shift the letters and make the comparison fail.
        RECT area{2, 2, 102, 15};
        SetBkMode(expected.bitmap.Dc(), TRANSPARENT);
        DrawTextW(expected.bitmap.Dc(), t.text, -1, &area, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        // The whole cell is compared, margins included, so a stray pixel outside the text fails
        // the case as well.
        int differing = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 104; ++x)
                differing += cell.bitmap.Pixel(x, y) != expected.bitmap.Pixel(x, y);
        EXPECT_EQ(differing, 0) << t.text;
    }
    // A cell narrower than its margins draws without failing.
    CCell narrow(3, 17);
    EXPECT_EQ(narrow.Draw(percent.Get(), property.Get(), Real(0.5)), S_OK);
}

TEST(PercentType, KeysAndClicksSetTheFraction)
{
    auto manager = Manager();
    auto percent = TypeOf<IQdPropertyTypePercent>(manager.Get(), L"Percent");
    RECT cell{0, 0, 104, 17};
    // Sends one message to a new property holding `start` and returns the result together with the
    // value afterwards. The value falls back to `start` when the property does not hold a double.
    auto run = [&](double start, UINT message, WPARAM key, LPARAM point, WORD held = 0) {
        auto property = CValueProperty::Make();
        property->Set(Real(start));
        // The pointer makes holding the key optional while keeping it down until the lambda
        // returns. A plain local inside the `if` would let go of the key before the message is
        // handled.
        std::unique_ptr<CHeldKey> holding;
        if (held)
            holding = std::make_unique<CHeldKey>(held);
        const HRESULT hr = percent->OnWindowMessage(0, message, key, point, property.Get(), 17, &cell);
        double value = start;
        if (V_VT(&property->value.Get()) == VT_R8)
            value = V_R8(&property->value.Get());
        return std::pair<HRESULT, double>(hr, value);
    };
    // An arrow key moves by 0.01 and by 0.05 with Ctrl; Space goes forward, and back with Shift.
    // 0.99 + 0.05 is held to 1. A click at x = 27 lies 25 columns into the 100 after the margin of
    // 2, which gives 0.25.
    struct Case {
        double start;
        UINT message;
        WPARAM key;
        LPARAM point;
        WORD held;
        HRESULT result;
        double value;
    } cases[] = {
        {0.5, WM_KEYDOWN, VK_RIGHT, 0, 0, S_OK, 0.51},
        {0.5, WM_KEYDOWN, VK_RIGHT, 0, VK_CONTROL, S_OK, 0.55},
        {0.5, WM_KEYDOWN, VK_LEFT, 0, 0, S_OK, 0.49},
        {0.5, WM_KEYDOWN, VK_SPACE, 0, 0, S_OK, 0.51},
        {0.5, WM_KEYDOWN, VK_SPACE, 0, VK_SHIFT, S_OK, 0.49},
        {0.99, WM_KEYDOWN, VK_RIGHT, 0, VK_CONTROL, S_OK, 1.0},
        {0.5, WM_KEYDOWN, VK_UP, 0, 0, S_FALSE, 0.5},
        {0.5, WM_LBUTTONDOWN, 0, MAKELPARAM(27, 8), 0, S_OK, 0.25},
        {0.5, WM_LBUTTONDBLCLK, 0, MAKELPARAM(1, 8), 0, S_FALSE, 0.5},
        // Without the row's capture a move changes nothing.
        {0.5, WM_MOUSEMOVE, 0, MAKELPARAM(90, 8), 0, S_FALSE, 0.5},
    };
    for (const Case& c : cases) {
        const auto [hr, value] = run(c.start, c.message, c.key, c.point, c.held);
        EXPECT_EQ(hr, c.result) << c.message << " " << c.key;
        // Sums such as 0.5 + 0.01 are not exact in binary, so the value is compared within a small
        // tolerance.
        EXPECT_NEAR(value, c.value, 1e-9) << c.message << " " << c.key << " held " << c.held;
    }
    // A value that is no number refuses the keys.
    auto empty = CValueProperty::Make();
    // A null object cannot be turned into a number. The key is one the type handles, so the answer
    // is E_FAIL and not the S_FALSE of a key it ignores, and nothing is written.
    VARIANT nothing;
    V_VT(&nothing) = VT_DISPATCH;
    V_DISPATCH(&nothing) = nullptr;
    empty->Set(nothing);
    EXPECT_EQ(percent->OnWindowMessage(0, WM_KEYDOWN, VK_RIGHT, 0, empty.Get(), 17, &cell), E_FAIL);
    EXPECT_TRUE(empty->writes.empty());
}

// ----- Color -----

TEST(ColorType, ValuesShowAsNamesOrFormatsAndTextsReadBack)
{
    PinEnglishLocale();
    auto manager = Manager();
    auto color = TypeOf<IQdPropertyTypeColor>(manager.Get(), L"Color");
    struct Setting {
        SHORT display, systemColors, rgbFormat;
        VARIANT_BOOL names;
    };
    // With RgbFormat 0 red is the low byte and with 1 it is the third, so Red is 0x000000FF in one
    // and 0x00FF0000 in the other. 0x010000FF has a high byte of 1 and matches no name, so its
    // parts are shown. 0x80402010 splits into r = 0x10 = 16, g = 0x20 = 32, b = 0x40 = 64 and a =
    // 0x80 = 128.
    struct Case {
        Setting setting;
        ULONG value;
        const wchar_t* text;
    } cases[] = {
        {{1, 2, 0, VARIANT_TRUE}, 0x80000005, L"Window Background"},
        {{1, 2, 0, VARIANT_TRUE}, 0x000000FF, L"Red"},
        {{1, 2, 1, VARIANT_TRUE}, 0x00FF0000, L"Red"},
        {{1, 2, 1, VARIANT_TRUE}, 0x0000FFFF, L"Aqua"},
        {{1, 2, 1, VARIANT_TRUE}, 0x00FF00FF, L"Fuchsia"},
        {{1, 2, 0, VARIANT_TRUE}, 0x010000FF, L"[r=255,g=0,b=0,a=1]"},
        {{1, 1, 0, VARIANT_TRUE}, 0x80000005, L"[r=5,g=0,b=0,a=128]"},
        {{1, 2, 0, VARIANT_FALSE}, 0x80402010, L"[r=16,g=32,b=64,a=128]"},
        {{0, 2, 0, VARIANT_FALSE}, 0x00123456, L"0x00123456"},
        {{2, 2, 0, VARIANT_FALSE}, 255, L"255"},
    };
    for (const Case& c : cases) {
        color->put_RgbFormat(c.setting.rgbFormat);
        color->put_SystemColors(c.setting.systemColors);
        color->put_ColorNames(c.setting.names);
        // Going through -1 makes the next put a change of value even when two cases in a row use
        // the same display, so it takes effect after the other settings of this case.
        color->put_Display(-1);
        color->put_Display(c.setting.display);
        VARIANT value = Unsigned(c.value);
        CBstr text;
        ASSERT_EQ(color->GetTextValue(nullptr, &value, text.put()), S_OK);
        EXPECT_EQ(TextOfBstr(text.Get()), c.text) << std::hex << c.value;
        // And back: the text gives the value again.
        CVariant read;
        ASSERT_EQ(color->SetTextValue(nullptr, text.Get(), read.put()), S_OK);
        ULONG back = 0;
        VARIANT converted;
        // VariantChangeType clears its destination before writing to it, so the variant must be
        // initialised. Converting to VT_UI4 lets the comparison ignore which number type
        // SetTextValue chose.
        VariantInit(&converted);
        ASSERT_EQ(VariantChangeType(&converted, &read.Get(), 0, VT_UI4), S_OK) << c.text;
        back = V_UI4(&converted);
        EXPECT_EQ(back, c.value) << c.text;
    }
    // Names are read in any case; a string value shows as itself.
    color->put_RgbFormat(0);
    color->put_SystemColors(2);
    color->put_ColorNames(VARIANT_TRUE);
    CVariant typed;
    color->SetTextValue(nullptr, Bstr(L"window BACKGROUND").Get(), typed.put());
    EXPECT_EQ(V_UI4(&typed.Get()), 0x80000005u);
    VARIANT word;
    V_VT(&word) = VT_BSTR;
    V_BSTR(&word) = SysAllocString(L"Sunset");
    CBstr shown;
    color->GetTextValue(nullptr, &word, shown.put());
    EXPECT_EQ(TextOfBstr(shown.Get()), L"Sunset");
    VariantClear(&word);
    // A text that is no colour is refused.
    for (const wchar_t* text : {L"[r=oops", L"", L"Sunset"}) {
        // "Sunset" was shown unchanged as a string value above, but it names no colour, so reading
        // it is refused. The result stays VT_EMPTY, so a caller that looks at it finds no
        // half-read colour.
        CVariant refused;
        EXPECT_TRUE(FAILED(color->SetTextValue(nullptr, Bstr(text).Get(), refused.put()))) << text;
        EXPECT_EQ(V_VT(&refused.Get()), VT_EMPTY) << text;
    }
}

TEST(ColorType, DrawsTheSwatchInTheColourAndLeavesItOutOfTheTextBox)
{
    auto manager = Manager();
    auto color = TypeOf<IQdPropertyTypeColor>(manager.Get(), L"Color");
    auto property = CValueProperty::Make();
    // The same 0x000000FF is red or blue depending on RgbFormat. For system colours the low byte
    // is the index: 0x8000000F is 15, COLOR_BTNFACE, and 0x80000008 is 8, COLOR_WINDOWTEXT.
    struct Case {
        SHORT rgbFormat, systemColors;
        ULONG value;
        COLORREF swatch;
    } cases[] = {
        {0, 2, 0x000000FF, RGB(255, 0, 0)},
        {1, 2, 0x000000FF, RGB(0, 0, 255)},
        {0, 2, 0x8000000F, GetSysColor(COLOR_BTNFACE)},
        {0, 2, 0x80000008, GetSysColor(COLOR_WINDOWTEXT)},
        // Without system colours the high byte is dropped: index 15 is red 15.
        {0, 0, 0x8000000F, RGB(15, 0, 0)},
    };
    for (const Case& c : cases) {
        color->put_RgbFormat(c.rgbFormat);
        color->put_SystemColors(c.systemColors);
        CCell cell(120, 17);
        cell.Draw(color.Get(), property.Get(), Unsigned(c.value));
        // In a row 17 high the swatch has the same place and size as Bool's check square, 2 to 14,
        // so (8, 8) is its centre and (2, 2) a corner of its outline.
        EXPECT_EQ(cell.bitmap.Pixel(8, 8), c.swatch) << std::hex << c.value;
        EXPECT_EQ(cell.bitmap.Pixel(2, 2), kInk);
    }
    RECT edit{10, 0, 110, 17};
    EXPECT_EQ(color->GetEditRect(&edit), S_OK);
    // The text box begins after the margin of 2, the swatch of 13 and a gap of 3, counted from the
    // rectangle's own left edge: 10 + 18 = 28. The 13 follows from the rectangle's height of 17.
    EXPECT_EQ(edit.left, 10 + 2 + 13 + 3);
    color->put_ColorNames(VARIANT_FALSE);
    ExpectRoundTrip(manager.Get(), color.Get(), L"Color");
}

TEST(ColorType, ASettingPutTwiceTellsOnce)
{
    auto manager = Manager();
    auto color = TypeOf<IQdPropertyTypeColor>(manager.Get(), L"Color");
    CBstr before;
    color->get_TextFormat(before.put());
    // A new type already has the text format that belongs to display 1, so this put leaves it as
    // it was, while display 0 below replaces it with a hexadecimal one.
    EXPECT_EQ(color->put_Display(1), S_OK);
    CBstr after;
    color->get_TextFormat(after.put());
    EXPECT_EQ(TextOfBstr(before.Get()), TextOfBstr(after.Get()));
    color->put_Display(0);
    color->get_TextFormat(after.put());
    EXPECT_EQ(TextOfBstr(after.Get()), L"0x%hFFFFFFFF");
}

// ----- Font, Picture, Enum, Flags, ObjectRef, Invoke -----

TEST(ObjectTypes, EmptyValuesDrawTheirCaptions)
{
    auto manager = Manager();
    auto font = TypeOf<IQdPropertyTypeFont>(manager.Get(), L"Font");
    auto picture = TypeOf<IQdPropertyTypePicture>(manager.Get(), L"Picture");
    auto object = TypeOf<IQdPropertyTypeObject>(manager.Get(), L"ObjectRef");
    auto property = CValueProperty::Make();
    // Font takes a value that is no object as having no font, while Picture shows its caption just
    // for a null object. ObjectRef has a caption of its own, which EmptyCaption replaces further
    // down.
    struct Case {
        IQdPropertyType* type;
        VARIANT value;
        const wchar_t* text;
    } cases[] = {
        {font.Get(), Long(3), L"(none)"},
        {picture.Get(), Object(nullptr), L"(none)"},
        {object.Get(), Object(nullptr), L"(null)"},
    };
    for (const Case& c : cases) {
        CCell cell(150, 17);
        EXPECT_EQ(cell.Draw(c.type, property.Get(), c.value), S_OK);
        EXPECT_TRUE(cell.Shows(c.text, 0)) << c.text;
    }
    // A picture value that is no object draws nothing at all.
    CCell blank(150, 17);
    blank.Draw(picture.Get(), property.Get(), Long(3));
    EXPECT_EQ(blank.Count(kBack, blank.rect), 150 * 17);
    object->put_EmptyCaption(Bstr(L"nobody").Get());
    CCell named(150, 17);
    named.Draw(object.Get(), property.Get(), Object(nullptr));
    EXPECT_TRUE(named.Shows(L"nobody", 0));
    ExpectRoundTrip(manager.Get(), object.Get(), L"ObjectRef");
}

TEST(ObjectTypes, DeleteEmptiesTheReference)
{
    auto manager = Manager();
    for (const wchar_t* keyword : {L"Font", L"Picture", L"ObjectRef"}) {
        auto type = TypeOf<IQdPropertyType>(manager.Get(), keyword);
        auto property = CValueProperty::Make();
        RECT cell{0, 0, 100, 17};
        EXPECT_EQ(type->OnWindowMessage(0, WM_KEYDOWN, VK_DELETE, 0, property.Get(), 17, &cell), S_OK) << keyword;
        // The property was never given a value, yet Delete still writes: a VT_DISPATCH holding
        // null, so the emptied value keeps an object type.
        EXPECT_EQ(property->writes, std::vector<std::wstring>{L"9:null"}) << keyword;
        // F4 asks the host; without one nothing opens.
        EXPECT_EQ(type->OnWindowMessage(0, WM_KEYDOWN, VK_F4, 0, property.Get(), 17, &cell), E_FAIL) << keyword;
    }
}

// An enumeration value of a type's own list.
void AddValue(IQdPropertyType* type, const wchar_t* name, VARIANT value)
{
    ComPtr<IQdEnum> entry;
    ASSERT_EQ(type->AddEnum(Bstr(name).Get(), &value, nullptr, entry.put()), S_OK);
}

TEST(EnumType, DrawsTheMatchingNameAndStepsAround)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeEnum>(manager.Get(), L"Enum");
    for (LONG i = 1; i <= 3; ++i)
        AddValue(type.Get(), (L"V" + std::to_wstring(i)).c_str(), Long(i * 10));
    auto property = CValueProperty::Make();
    CCell matched(120, 17), unmatched(120, 17);
    matched.Draw(type.Get(), property.Get(), Long(20));
    EXPECT_TRUE(matched.Shows(L"V2", 0));
    unmatched.Draw(type.Get(), property.Get(), Long(99));
    EXPECT_TRUE(unmatched.Shows(L"(undefined value)", 0));

    // The list is 10, 20, 30. A step past either end goes to the other: 30 up gives 10, and 10
    // down gives 30. A value not in the list, such as 99, goes to the first entry in both
    // directions. Five steps from 10 reach index 5, past the last index 2, and land on the first
    // entry; counting on round the list would give 30.
    struct Case {
        LONG start, steps, result;
    } cases[] = {{20, 1, 30}, {30, 1, 10}, {10, -1, 30}, {99, 1, 10}, {99, -1, 10}, {10, 5, 10}};
    for (const Case& c : cases) {
        property->Set(Long(c.start));
        EXPECT_EQ(type->IncrementValue(property.Get(), c.steps), S_OK);
        EXPECT_EQ(V_I4(&property->value.Get()), c.result) << c.start << " " << c.steps;
    }
    // Space is one step forward, so from the last value it goes round to the first.
    property->Set(Long(30));
    RECT cell{0, 0, 100, 17};
    EXPECT_EQ(type->OnWindowMessage(0, WM_KEYDOWN, VK_SPACE, 0, property.Get(), 17, &cell), S_OK);
    EXPECT_EQ(V_I4(&property->value.Get()), 10);

    LONG height = 0;
    type->put_Display(1);
    type->GetPropertyHeight(property.Get(), 17, &height);
    // Display 1 gives each entry a line of its own, so three entries take 3 * 17 = 51. A list
    // without entries still keeps one line, as the second type shows below.
    EXPECT_EQ(height, 3 * 17);
    LONG gui = -1;
    type->get_GUIType(&gui);
    EXPECT_EQ(gui, 0);
    auto empty = TypeOf<IQdPropertyTypeEnum>(manager.Get(), L"Enum");
    empty->put_Display(1);
    empty->GetPropertyHeight(property.Get(), 17, &height);
    EXPECT_EQ(height, 17);
    ExpectRoundTrip(manager.Get(), type.Get(), L"Enum");
}

TEST(FlagsType, DrawsTheNamesOfTheSetFlags)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeFlags>(manager.Get(), L"Flags");
    // The Enum type serves here just to build a list. The Flags type is given no entries itself
    // and finds the names through the property that holds the list.
    auto holder = TypeOf<IQdPropertyTypeEnum>(manager.Get(), L"Enum");
    AddValue(holder.Get(), L"A", Long(1));
    AddValue(holder.Get(), L"B", Long(2));
    AddValue(holder.Get(), L"C", Long(4));
    AddValue(holder.Get(), L"Zero", Long(0));
    AddValue(holder.Get(), L"AB", Long(3));
    auto property = CValueProperty::Make();
    holder->get_Enums(property->entries.put());
    // An entry is listed when it shares a bit with the value; not all its bits need to be set. 5 &
    // 3 is 1, so AB appears beside A and C although B is not set, while 4 & 3 is 0 and leaves C
    // alone. The entry of value 0 shares no bit with anything, so 0 shows "(none)" and not "Zero".
    struct Case {
        ULONG value;
        const wchar_t* text;
    } cases[] = {{5, L"A + C + AB"}, {4, L"C"}, {0, L"(none)"}, {1, L"A + AB"}, {8, L"(none)"}};
    for (const Case& c : cases) {
        CCell cell(200, 17);
        cell.Draw(type.Get(), property.Get(), Unsigned(c.value));
        EXPECT_TRUE(cell.Shows(c.text, 0)) << c.value;
    }
    // A text past 1023 characters is cut, not overrun.
    auto many = TypeOf<IQdPropertyTypeEnum>(manager.Get(), L"Enum");
    // Eight names of 300 characters with seven separators of three make 2421 characters, well past
    // the limit.
    const std::wstring longName(300, L'x');
    for (int i = 0; i < 8; ++i)
        AddValue(many.Get(), longName.c_str(), Long(1));
    auto crowded = CValueProperty::Make();
    many->get_Enums(crowded->entries.put());
    CCell wide(400, 17);
    EXPECT_EQ(wide.Draw(type.Get(), crowded.Get(), Unsigned(1)), S_OK);
}

TEST(InvokeType, SpaceInvokesEveryTime)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeInvoke>(manager.Get(), L"Invoke");
    auto property = CValueProperty::Make();
    RECT cell{0, 0, 100, 17};
    // The value written is the same both times, and the second press must still write: the write
    // itself is what triggers the action, so it may not be skipped as unchanged.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(type->OnWindowMessage(0, WM_KEYDOWN, VK_SPACE, 0, property.Get(), 17, &cell), S_OK);
    EXPECT_EQ(property->writes, (std::vector<std::wstring>{L"2:-1", L"2:-1"}));
    type->put_Caption(Bstr(L"Go").Get());
    CCell drawn(100, 17);
    drawn.Draw(type.Get(), property.Get(), Long(0));
    EXPECT_NE(drawn.bitmap.Pixel(0, 0), kBack);
    // The caption is not kept in the stream: a loaded type says "Invoke".
    const auto saved = SavedBytes(type.Get());
    auto fresh = TypeOf<IQdPropertyTypeInvoke>(manager.Get(), L"Invoke");
    ASSERT_EQ(LoadFrom(fresh.Get(), saved), S_OK);
    CBstr caption;
    fresh->get_Caption(caption.put());
    EXPECT_EQ(TextOfBstr(caption.Get()), L"Invoke");
}

// Types without settings of their own still carry the common ones, and a
// cut stream of them is refused alike.
TEST(PlainTypes, FontPictureAndFlagsTravelWithTheCommonSettings)
{
    auto manager = Manager();
    for (const wchar_t* keyword : {L"Font", L"Picture", L"Flags"}) {
        auto type = TypeOf<IQdPropertyType>(manager.Get(), keyword);
        ASSERT_TRUE(type) << keyword;
        // These classes are reached through the common interface, so a common setting is what
        // gives their streams something chosen by the test.
        type->put_TextFormat(Bstr(L"%pName!").Get());
        ExpectRoundTrip(manager.Get(), type.Get(), keyword);
    }
}

TEST(FileAndClsidTypes, SettingsTravelButTheSelectedFilter)
{
    auto manager = Manager();
    auto file = TypeOf<IQdPropertyTypeFile>(manager.Get(), L"File");
    file->put_Filter(Bstr(L"Bitmap Files (*.bmp)|*.bmp|").Get());
    file->put_DataProperty(Bstr(L"Path").Get());
    file->put_SelectedFilter(2);
    ExpectRoundTrip(manager.Get(), file.Get(), L"File");
    auto fresh = TypeOf<IQdPropertyTypeFile>(manager.Get(), L"File");
    ASSERT_EQ(LoadFrom(fresh.Get(), SavedBytes(file.Get())), S_OK);
    // The selection was 2 when the type was saved, yet the loaded type answers 1, the first
    // filter. Starting from 0 shows that the getter wrote the answer.
    LONG selected = 0;
    fresh->get_SelectedFilter(&selected);
    EXPECT_EQ(selected, 1);
    auto clsid = TypeOf<IQdPropertyTypeCLSID>(manager.Get(), L"CLSID");
    CBstr category;
    clsid->get_catID(category.put());
    EXPECT_EQ(TextOfBstr(category.Get()), L"{40FC6ED4-2438-11CF-A3DB-080036F12502}");
    clsid->put_catID(Bstr(L"{00000000-0000-0000-0000-000000000001}").Get());
    ExpectRoundTrip(manager.Get(), clsid.Get(), L"CLSID");
}

// ----- the dialogs of Font, Picture and File -----

// What the stand-in dialogs were given, and what they answer.
struct DialogScript {
    // The answers a test may change come with usable defaults: the dialogs confirm unless told
    // otherwise. chosenTenths is in tenths of a point, as in CHOOSEFONT, so 105 is 10.5 points.
    bool confirm = true;
    int calls = 0;
    LOGFONTW shown{};
    bool hooked = false;
    int chosenTenths = 105;
    std::wstring chosenFile;
    std::wstring filter;
    DWORD filterIndex = 0;
    std::wstring initialFile;
};
DialogScript g_dialog;

BOOL WINAPI FontStandIn(LPCHOOSEFONTW choose)
{
    ++g_dialog.calls;
    // The LOGFONT carries the initial font in and the choice out, so it has to be copied before
    // the lines below overwrite it.
    g_dialog.shown = *choose->lpLogFont;
    g_dialog.hooked = (choose->Flags & CF_ENABLEHOOK) && choose->lpfnHook;
    if (!g_dialog.confirm)
        return FALSE;
    choose->iPointSize = g_dialog.chosenTenths;
    lstrcpyW(choose->lpLogFont->lfFaceName, L"Arial");
    choose->lpLogFont->lfItalic = TRUE;
    choose->lpLogFont->lfWeight = FW_BOLD;
    return TRUE;
}

BOOL WINAPI OpenStandIn(LPOPENFILENAMEW open)
{
    ++g_dialog.calls;
    g_dialog.filterIndex = open->nFilterIndex;
    // The buffer holds the starting file on entry and the chosen one on return, so it is read
    // before the copy at the end.
    g_dialog.initialFile = open->lpstrFile;
    g_dialog.filter.clear();
    // The filter is a run of null-terminated strings ended by an empty one. The loop walks it and
    // joins the parts with bars, so a label and its pattern come out as "Bitmap Files
    // (*.bmp)|*.bmp|".
    for (const wchar_t* part = open->lpstrFilter; part && *part; part += wcslen(part) + 1)
        g_dialog.filter += std::wstring(part) + L"|";
    if (!g_dialog.confirm)
        return FALSE;
    lstrcpynW(open->lpstrFile, g_dialog.chosenFile.c_str(), int(open->nMaxFile));
    return TRUE;
}

// What a font object makes of a size and a face: the system may realize
// them as the nearest size and face it has.
std::pair<LONGLONG, std::wstring> Realized(LONGLONG size, const wchar_t* face)
{
    FONTDESC description{
        sizeof(FONTDESC), const_cast<wchar_t*>(face), CY{}, FW_BOLD, DEFAULT_CHARSET, TRUE, FALSE, FALSE};
    // CY counts ten-thousandths, so 10.5 points is 105000, a thousand times the dialog's 105
    // tenths. Weight and italic in the description match what FontStandIn chooses, so both fonts
    // are realized alike.
    description.cySize.int64 = size;
    ComPtr<IFont> font;
    EXPECT_EQ(OleCreateFontIndirect(&description, __uuidof(IFont), font.put_void()), S_OK);
    CY read{};
    font->get_Size(&read);
    CBstr name;
    font->get_Name(name.put());
    return {read.int64, TextOfBstr(name.Get())};
}

class TypeDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_dialog = DialogScript{};
        ASSERT_TRUE(SetPropertiesDialogPrompters(&FontStandIn, &OpenStandIn));
    }
    void TearDown() override { SetPropertiesDialogPrompters(nullptr, nullptr); }
    RECT cell_{0, 0, 100, 17};
};

TEST_F(TypeDialogs, TheFontDialogMakesOrChangesTheFont)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeFont>(manager.Get(), L"Font");
    auto property = CValueProperty::Make();
    // Only the pop-up button opens the dialog.
    EXPECT_EQ(type->EditValue(0, property.Get(), 0, 0, &cell_), E_FAIL);
    EXPECT_EQ(g_dialog.calls, 0);
    ASSERT_EQ(type->EditValue(0, property.Get(), 1, 0, &cell_), S_OK);
    EXPECT_EQ(g_dialog.calls, 1);
    EXPECT_STREQ(g_dialog.shown.lfFaceName, L"MS Sans Serif");
    EXPECT_TRUE(g_dialog.hooked);
    ASSERT_EQ(property->writes.size(), 1u);
    ComPtr<IFont> font;
    ASSERT_EQ(V_VT(&property->value.Get()), VT_DISPATCH);
    ASSERT_EQ(V_DISPATCH(&property->value.Get())->QueryInterface(__uuidof(IFont), font.put_void()), S_OK);
    CY size{};
    font->get_Size(&size);
    // The size is compared with what the system makes of the same request, not with 105000 itself,
    // since the nearest available size may differ.
    EXPECT_EQ(size.int64, Realized(105000, L"Arial").first);
    CBstr name;
    font->get_Name(name.put());
    EXPECT_EQ(TextOfBstr(name.Get()), Realized(105000, L"Arial").second);
    BOOL italic = FALSE;
    font->get_Italic(&italic);
    EXPECT_TRUE(italic);
    // A second edit changes that font object itself and writes nothing.
    g_dialog.chosenTenths = 90;
    ASSERT_EQ(type->EditValue(0, property.Get(), 1, 0, &cell_), S_OK);
    EXPECT_EQ(property->writes.size(), 1u);
    // `font` was fetched before the second edit, so seeing the new size through it shows that the
    // object itself was changed and not replaced by another.
    font->get_Size(&size);
    const LONGLONG nine = Realized(90000, L"Arial").first;
    EXPECT_EQ(size.int64, nine);
    // A cancelled dialog changes nothing; an object that is no font fails.
    g_dialog.confirm = false;
    // Cancelling is not an error: the call answers S_OK, and the font keeps the size of the second
    // edit.
    EXPECT_EQ(type->EditValue(0, property.Get(), 1, 0, &cell_), S_OK);
    font->get_Size(&size);
    EXPECT_EQ(size.int64, nine);
    auto other = CValueProperty::Make();
    // The temporary pointer lives until the end of this statement, so the collection is still
    // alive while Set runs. It is an object but has no IFont, which is the case tested.
    other->Set(Object(MakeProperties<IDispatch>(CLSID_QdCollection).Get()));
    EXPECT_EQ(type->EditValue(0, other.Get(), 1, 0, &cell_), E_FAIL);
    // The font draws its sample before its text.
    CCell drawn(200, 17);
    EXPECT_EQ(drawn.Draw(type.Get(), property.Get(), property->value.Get()), S_OK);
    EXPECT_LT(drawn.Count(kBack, drawn.rect), 200 * 17);
}

// A file of the bytes, in the temporary folder; removed with the object.
class CTempFile {
public:
    CTempFile(const wchar_t* name, const std::vector<std::uint8_t>& bytes)
    {
        wchar_t folder[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, folder);
        path = std::wstring(folder) + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        // The file was opened without sharing, so the handle must be closed before the picture
        // type can read it.
        CloseHandle(file);
    }
    ~CTempFile() { DeleteFileW(path.c_str()); }
    std::wstring path;
};

// A 2 x 1 24-bit bitmap file.
std::vector<std::uint8_t> TinyBitmap()
{
    std::vector<std::uint8_t> bytes = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40,  0, 0, 0,   2, 0, 0,
                                       0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 8, 0,   0, 0, 0,   0, 0, 0,
                                       0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 0, 0, 255, 0, 0, 255, 0, 0};
    return bytes;
}

TEST_F(TypeDialogs, APictureComesFromTheChosenFileOrTheCellStaysEmpty)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypePicture>(manager.Get(), L"Picture");
    auto property = CValueProperty::Make();
    CTempFile file(L"kinovane_picture_type.bmp", TinyBitmap());
    g_dialog.chosenFile = file.path;
    ASSERT_EQ(type->EditValue(0, property.Get(), 1, 0, &cell_), S_OK);
    EXPECT_EQ(g_dialog.filterIndex, 1u);
    // Just the first label, 17 characters long, is compared, so the rest of the list may change
    // without breaking the test.
    EXPECT_EQ(g_dialog.filter.substr(0, 17), L"All Graphic Files");
    ASSERT_EQ(V_VT(&property->value.Get()), VT_DISPATCH);
    ComPtr<IQdPicture> picture;
    ASSERT_EQ(V_DISPATCH(&property->value.Get())->QueryInterface(__uuidof(IQdPicture), picture.put_void()), S_OK);
    CBstr path;
    picture->get_Path(path.put());
    EXPECT_EQ(TextOfBstr(path.Get()), file.path);
    // The next dialog starts at the picture's file.
    ASSERT_EQ(type->EditValue(0, property.Get(), 1, 0, &cell_), S_OK);
    EXPECT_EQ(g_dialog.initialFile, file.path);
    // The picture's cell shows a thumbnail.
    CCell drawn(120, 17);
    drawn.Draw(type.Get(), property.Get(), property->value.Get());
    // Neither the background nor the ink is pure red, so a red pixel in the square at the left end
    // can only come from the picture.
    EXPECT_EQ(drawn.Count(RGB(255, 0, 0), RECT{0, 0, 17, 17}) > 0, true);
    // A missing file is an error and leaves the cell empty.
    g_dialog.chosenFile = file.path + L".missing";
    EXPECT_TRUE(FAILED(type->EditValue(0, property.Get(), 1, 0, &cell_)));
    // The cell held a picture before, so the failed load has actively replaced it with null
    // instead of keeping the old one.
    EXPECT_EQ(property->writes.back(), L"9:null");
}

TEST_F(TypeDialogs, AFileRowStoresThePathWithItsFilter)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeFile>(manager.Get(), L"File");
    type->put_Filter(Bstr(L"Bitmap Files (*.bmp)|*.bmp|JPG Files (*.jpg)|*.jpg|").Get());
    // Filters count from 1, as nFilterIndex does in the dialog, so 2 is the JPG pair.
    type->put_SelectedFilter(2);
    auto property = CValueProperty::Make();
    g_dialog.chosenFile = L"C:\\art\\hero.bmp";
    ASSERT_EQ(type->EditValue(0, property.Get(), 1, 0, &cell_), S_OK);
    EXPECT_EQ(g_dialog.filterIndex, 2u);
    EXPECT_EQ(g_dialog.filter, L"Bitmap Files (*.bmp)|*.bmp|JPG Files (*.jpg)|*.jpg|");
    EXPECT_EQ(property->writes, std::vector<std::wstring>{L"8:C:\\art\\hero.bmp"});
    // Without a filter the dialog offers all files; a class named by a path
    // or a "local@" text is never made.
    auto plain = TypeOf<IQdPropertyTypeFile>(manager.Get(), L"File");
    plain->put_DataCLSID(Bstr(L"local@properties.dll/{C36222C5-7389-11D5-A1ED-0020781851AC}").Get());
    auto other = CValueProperty::Make();
    ASSERT_EQ(plain->EditValue(0, other.Get(), 1, 0, &cell_), S_OK);
    EXPECT_EQ(g_dialog.filter, L"All Files (*.*)|*.*|");
    EXPECT_EQ(other->writes, std::vector<std::wstring>{L"8:C:\\art\\hero.bmp"});
    // Delete empties the path (the type's text box deletes by itself).
    plain->put_GUIType(2);
    RECT cell{0, 0, 100, 17};
    plain->put_DataCLSID(nullptr);
    plain->OnWindowMessage(0, WM_KEYDOWN, VK_DELETE, 0, other.Get(), 17, &cell);
    // An emptied file row holds an empty string, "8:", and not the null object that Delete writes
    // for Font, Picture and ObjectRef.
    EXPECT_EQ(other->writes.back(), L"8:");
}

// What the CLSID dialog showed when the timer looked, before it cancelled.
struct ClassDialogSeen {
    bool found = false;
    // The fields start out as the opposite of what the test expects, so a timer that never found
    // the dialog cannot look like a success.
    bool okEnabled = true;
    std::wstring caption;
};
ClassDialogSeen g_classDialog;

// The dialog of this thread once it is up; the timer that looked for it is
// then stopped.
HWND DialogWhenUp(UINT_PTR timer)
{
    // Until the dialog exists this returns null and the timer keeps running, so the next tick
    // tries again. Once it is found the timer is stopped, or later ticks would act on the same
    // dialog a second time.
    HWND dialog = FindThreadDialog();
    if (dialog)
        KillTimer(nullptr, timer);
    return dialog;
}

bool OkEnabled(HWND dialog)
{
    return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
}

void CALLBACK CancelClassDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = DialogWhenUp(timer);
    if (!dialog)
        return;
    g_classDialog.found = true;
    g_classDialog.okEnabled = OkEnabled(dialog);
    wchar_t caption[64] = L"";
    GetWindowTextW(dialog, caption, 64);
    g_classDialog.caption = caption;
    // The command is posted, not sent, so this callback returns first and the dialog closes from
    // its own message loop.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST(ClsidType, TheDialogStartsWithOkDisabledAndCancelWritesNothing)
{
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeCLSID>(manager.Get(), L"CLSID");
    auto property = CValueProperty::Make();
    RECT cell{0, 0, 100, 17};
    // Only the pop-up button opens it.
    EXPECT_EQ(type->EditValue(0, property.Get(), 0, 0, &cell), E_FAIL);
    g_classDialog = ClassDialogSeen{};
    // The timer must be set before EditValue, which does not return while the modal dialog is up.
    // The timer has no window, so the dialog's own message loop dispatches it, and the callback
    // can then close the dialog.
    SetTimer(nullptr, 0, 50, &CancelClassDialog);
    EXPECT_EQ(type->EditValue(0, property.Get(), 1, 0, &cell), S_OK);
    EXPECT_TRUE(g_classDialog.found);
    EXPECT_FALSE(g_classDialog.okEnabled);
    EXPECT_EQ(g_classDialog.caption, L"Select a CLSID");
    EXPECT_TRUE(property->writes.empty());
}

// A class of a category of its own in the registry, with its name and
// server path, and a second class that is in no category; both gone when the
// test ends.
class CRegisteredTestClasses {
public:
    static constexpr wchar_t kCategory[] = L"{6B1E4C2A-0D7F-4E55-9A61-3C2F7B9E1A01}";
    static constexpr wchar_t kListed[] = L"{6B1E4C2A-0D7F-4E55-9A61-3C2F7B9E1A02}";
    static constexpr wchar_t kUnlisted[] = L"{6B1E4C2A-0D7F-4E55-9A61-3C2F7B9E1A03}";

    CRegisteredTestClasses()
    {
        CLSIDFromString(kCategory, &category_);
        CLSIDFromString(kListed, &listed_);
        // Both classes are written in the same way and differ in just one respect: the listed one
        // is also put in the category below. The dialog's choice can therefore depend on nothing
        // but the category.
        WriteClass(kListed, L"Kinovane Listed Class", L"C:\\classes\\listed.dll");
        WriteClass(kUnlisted, L"Kinovane Unlisted Class", L"C:\\classes\\unlisted.dll");
        EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                   __uuidof(ICatRegister), registrar_.put_void()),
                  S_OK);
        if (!registrar_)
            return;
        CATEGORYINFO info{category_, 0x409, L"Kinovane test classes"};
        // The category is registered before the class is entered in it, and the destructor undoes
        // the two in reverse order.
        EXPECT_EQ(registrar_->RegisterCategories(1, &info), S_OK);
        EXPECT_EQ(registrar_->RegisterClassImplCategories(listed_, 1, &category_), S_OK);
    }
    ~CRegisteredTestClasses()
    {
        if (registrar_) {
            registrar_->UnRegisterClassImplCategories(listed_, 1, &category_);
            registrar_->UnRegisterCategories(1, &category_);
        }
        // This runs even when the registrar could not be made, because the keys were written
        // before it was asked for.
        for (const wchar_t* clsid : {kListed, kUnlisted})
            RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + clsid).c_str());
    }

private:
    static void WriteClass(const wchar_t* clsid, const wchar_t* name, const wchar_t* path)
    {
        const std::wstring key = std::wstring(L"CLSID\\") + clsid;
        // RegSetValueW creates the key when it is missing and sets its default value: the name for
        // the class key, the server path for its InprocServer32 subkey.
        for (auto [subkey, text] : {std::pair{key, name}, std::pair{key + L"\\InprocServer32", path}})
            ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, subkey.c_str(), REG_SZ, text, 0), ERROR_SUCCESS);
    }

    CLSID category_{};
    CLSID listed_{};
    ComPtr<ICatRegister> registrar_;
};

// What the CLSID dialog offered and showed while the timer picked a line.
struct ClassPick {
    bool found = false;
    // `unlisted` starts at the very value the test expects, so it proves nothing unless `found` is
    // true; the test therefore asserts `found` first.
    LRESULT listed = LB_ERR;
    LRESULT unlisted = LB_ERR;
    bool okBefore = true;
    bool okAfter = false;
    std::wstring path;
};
ClassPick g_classPick;

void CALLBACK PickListedClass(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = DialogWhenUp(timer);
    if (!dialog)
        return;
    g_classPick.found = true;
    HWND list = GetDlgItem(dialog, 215);
    // A start of -1 searches the list from its top, and the whole text has to match. A missing
    // line gives LB_ERR, which is negative.
    g_classPick.listed = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"Kinovane Listed Class"));
    g_classPick.unlisted = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"Kinovane Unlisted Class"));
    g_classPick.okBefore = OkEnabled(dialog);
    // Without the listed class there is nothing to pick. The dialog is still cancelled, or
    // EditValue would never return and the test would hang.
    if (g_classPick.listed < 0) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // As a click on the line does: select it and tell the dialog.
    SendMessageW(list, LB_SETCURSEL, WPARAM(g_classPick.listed), 0);
    // LB_SETCURSEL does not notify the parent, so the change is reported by hand. It is sent, not
    // posted, so the dialog has handled it before the OK button and the path are read.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(215, LBN_SELCHANGE), LPARAM(list));
    g_classPick.okAfter = OkEnabled(dialog);
    wchar_t path[MAX_PATH] = L"";
    GetDlgItemTextW(dialog, 202, path, MAX_PATH);
    g_classPick.path = path;
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST(ClsidType, PickingAClassOfTheCategoryWritesItsClsid)
{
    // Declared first and so destroyed last: the registry entries stay until the type and the
    // manager are released.
    CRegisteredTestClasses classes;
    auto manager = Manager();
    auto type = TypeOf<IQdPropertyTypeCLSID>(manager.Get(), L"CLSID");
    // The category must be set before the dialog opens, since it decides which classes are
    // offered.
    ASSERT_EQ(type->put_catID(Bstr(CRegisteredTestClasses::kCategory).Get()), S_OK);
    auto property = CValueProperty::Make();
    RECT cell{0, 0, 100, 17};
    g_classPick = ClassPick{};
    SetTimer(nullptr, 0, 50, &PickListedClass);
    EXPECT_EQ(type->EditValue(0, property.Get(), 1, 0, &cell), S_OK);
    ASSERT_TRUE(g_classPick.found);
    EXPECT_GE(g_classPick.listed, 0);
    EXPECT_EQ(g_classPick.unlisted, LB_ERR);
    EXPECT_FALSE(g_classPick.okBefore);
    EXPECT_TRUE(g_classPick.okAfter);
    EXPECT_EQ(g_classPick.path, L"C:\\classes\\listed.dll");
    // The value is written as text, type 8, in the same braced form in which the class was
    // registered.
    EXPECT_EQ(property->writes, std::vector<std::wstring>{std::wstring(L"8:") + CRegisteredTestClasses::kListed});
}

} // namespace
} // namespace kinovane::testing
