/*
 * Puts a live QdEdit control into a host window, drives it with window messages and COM calls, and
 * turns its notifications into lines of text. SetUp creates the control, activates it in the host
 * window and only then connects the event sink, whose log a test can read. Type, Key and Mouse use
 * SendMessageW on the control's own window, so the message has been handled when they return.
 * Text, caret and selection are read back through the editor and selection interfaces. TearDown
 * takes the steps back and copes with a SetUp that stopped early.
 */
#include "EditorTestSupport.h"

#include "com/TypeInfo.h"

#include <sstream>

namespace kinovane::testing {

// The constructor is private, so a sink has to be made here, already owned by a ComPtr.
ComPtr<EditorEvents> EditorEvents::Make()
{
    ComPtr<EditorEvents> made;
    made.Attach(new EditorEvents());
    return made;
}

namespace {

// Joins the parts with single spaces: "VScroll" and "3" become "VScroll 3". The space depends on
// what is already in `out`, so an empty first part adds none.
std::wstring Line(std::initializer_list<std::wstring> parts)
{
    std::wstring out;
    for (const std::wstring& part : parts)
        out += (out.empty() ? L"" : L" ") + part;
    return out;
}

std::wstring N(long value)
{
    return std::to_wstring(value);
}

// Quotes the text and spells CR and LF as \r and \n, so a notification stays on one log line. A
// null BSTR gives just the two quotes, and an embedded NUL ends the text.
std::wstring Escaped(BSTR text)
{
    std::wstring out = L"\"";
    for (const wchar_t* c = text; c && *c; ++c)
        out += *c == L'\r' ? L"\\r" : *c == L'\n' ? L"\\n" : std::wstring(1, *c);
    return out + L"\"";
}

} // namespace

STDMETHODIMP EditorEvents::ContextMenu(IQdEdit*, LONG x, LONG y) noexcept
{
    log.push_back(Line({L"ContextMenu", N(x), N(y)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::SelChange(IQdEdit*, LONG flags) noexcept
{
    log.push_back(Line({L"SelChange", N(flags)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::Change(IQdEdit*) noexcept
{
    log.push_back(L"Change");
    return S_OK;
}
STDMETHODIMP EditorEvents::TextInserted(IQdEdit*, BSTR text, LONG line, LONG column, LONG endLine,
                                        LONG endColumn) noexcept
{
    log.push_back(Line({L"TextInserted", Escaped(text), N(line), N(column), N(endLine), N(endColumn)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::TextDeleted(IQdEdit*, BSTR text, LONG line, LONG column, LONG endLine,
                                       LONG endColumn) noexcept
{
    log.push_back(Line({L"TextDeleted", Escaped(text), N(line), N(column), N(endLine), N(endColumn)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::VScroll(IQdEdit*, LONG position) noexcept
{
    log.push_back(Line({L"VScroll", N(position)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::HScroll(IQdEdit*, LONG position) noexcept
{
    log.push_back(Line({L"HScroll", N(position)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::EventStringTyped(IQdEdit*, IQdEventString* eventString) noexcept
{
    // The BSTR is owned here and freed after logging. Without an event string it stays null, which
    // both Escaped and SysFreeString accept.
    BSTR text = nullptr;
    if (eventString)
        eventString->get_Text(&text);
    log.push_back(Line({L"EventStringTyped", Escaped(text)}));
    SysFreeString(text);
    return S_OK;
}
STDMETHODIMP EditorEvents::KeyPress(IQdEdit*, LONG character, LONG phase) noexcept
{
    log.push_back(Line({L"KeyPress", N(character), N(phase)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::Hover(IQdEdit*, LONG line, LONG column, LONG ended) noexcept
{
    log.push_back(Line({L"Hover", N(line), N(column), N(ended)}));
    return S_OK;
}
// Only the button is logged; the position is dropped here and in the two handlers below, so
// expected lines hold no pixel values.
STDMETHODIMP EditorEvents::MouseDown(IQdEdit*, LONG button, LONG, LONG) noexcept
{
    log.push_back(Line({L"MouseDown", N(button)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::MouseUp(IQdEdit*, LONG button, LONG, LONG) noexcept
{
    log.push_back(Line({L"MouseUp", N(button)}));
    return S_OK;
}
STDMETHODIMP EditorEvents::DblClick(IQdEdit*, LONG button, LONG, LONG) noexcept
{
    log.push_back(Line({L"DblClick", N(button)}));
    return S_OK;
}

// Counts by SysStringLen instead of looking for a terminator, so embedded NULs are kept. A null
// BSTR gives an empty string.
std::string Narrow(BSTR text)
{
    std::string out;
    for (UINT i = 0; text && i < SysStringLen(text); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A failed ASSERT leaves this method at once, but googletest still runs TearDown, so the members
// not yet reached keep their null defaults.
void EditorTest::SetUp()
{
    OleInitialize(nullptr);
    host_ = CreateWindowExW(0, L"STATIC", L"editor host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640,
                            480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
    editor_ = Make<IQdEdit>(CLSID_QdEdit);
    ASSERT_TRUE(editor_);
    ComPtr<IOleObject> ole;
    ASSERT_EQ(editor_.As(&ole), S_OK);
    RECT rect = {0, 0, 600, 400};
    // Activation comes before GetWindow, since a windowed control has its window once it is active
    // in place.
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host_, &rect), S_OK);
    ComPtr<IOleWindow> oleWindow;
    ASSERT_EQ(editor_.As(&oleWindow), S_OK);
    ASSERT_EQ(oleWindow->GetWindow(&window_), S_OK);
    ASSERT_EQ(editor_->get_Selection(selection_.put()), S_OK);
    events_ = EditorEvents::Make();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(editor_.As(&container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(__uuidof(IQdEditEvents), point.put()), S_OK);
    // Connected after activation, so the log holds nothing from the control's creation. The cookie
    // is what TearDown needs to disconnect.
    ASSERT_EQ(point->Advise(static_cast<IQdEditEvents*>(events_.Get()), &cookie_), S_OK);
    SetFocus(window_);
}

// The sink is disconnected before Close, so closing adds nothing to the log.
void EditorTest::TearDown()
{
    if (editor_) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(editor_.As(&container)) &&
            SUCCEEDED(container->FindConnectionPoint(__uuidof(IQdEditEvents), point.put())))
            point->Unadvise(cookie_);
        ComPtr<IOleObject> ole;
        if (SUCCEEDED(editor_.As(&ole)))
            ole->Close(OLECLOSE_NOSAVE);
    }
    // These references must go before OleUninitialize, because releasing a COM object after its
    // apartment has shut down can crash.
    selection_ = nullptr;
    editor_ = nullptr;
    events_ = nullptr;
    if (host_)
        DestroyWindow(host_);
    OleUninitialize();
}

// SysAllocString stops at the first NUL, so text after one would not reach the editor. The BSTR
// stays the caller's and is freed here.
void EditorTest::SetText(const std::string& text)
{
    BSTR wide = SysAllocString(Wide(text).c_str());
    EXPECT_EQ(editor_->put_Text(wide), S_OK);
    SysFreeString(wide);
}

std::string EditorTest::Text()
{
    BSTR text = nullptr;
    EXPECT_EQ(editor_->get_Text(&text), S_OK);
    std::string out = Narrow(text);
    SysFreeString(text);
    return out;
}

// Starts from -1, so a call that fails without writing its output shows as a position no text has.
Caret EditorTest::CaretPos()
{
    LONG line = -1, column = -1;
    selection_->get_CurLine(&line);
    selection_->get_CurColumn(&column);
    return {line, column};
}

std::string EditorTest::Selected()
{
    BSTR text = nullptr;
    EXPECT_EQ(selection_->get_Text(&text), S_OK);
    std::string out = Narrow(text);
    SysFreeString(text);
    return out;
}

// Sends WM_CHAR alone, one UTF-16 unit at a time, with no key-down or key-up around it. Use Key
// for keys that are handled as key presses.
void EditorTest::Type(const std::wstring& text)
{
    for (wchar_t c : text)
        SendMessageW(window_, WM_CHAR, c, 1);
}

namespace {

// The key state that GetKeyState reports on this thread.
class HeldModifiers {
public:
    // Sets all three modifiers, also those not asked for, so a key really held during the run does
    // not leak in. The high bit, 0x80, marks a key as down.
    explicit HeldModifiers(int modifiers)
    {
        GetKeyboardState(saved_);
        BYTE state[256];
        memcpy(state, saved_, sizeof state);
        state[VK_SHIFT] = (modifiers & kShift) ? 0x80 : 0;
        state[VK_CONTROL] = (modifiers & kCtrl) ? 0x80 : 0;
        state[VK_MENU] = (modifiers & kAlt) ? 0x80 : 0;
        SetKeyboardState(state);
    }
    // Puts the saved state back when the sending method ends, which is after SendMessageW has
    // returned and the handler has read the modifiers.
    ~HeldModifiers() { SetKeyboardState(saved_); }

private:
    BYTE saved_[256];
};

} // namespace

void EditorTest::Key(UINT key, int modifiers)
{
    HeldModifiers held(modifiers);
    SendMessageW(window_, WM_KEYDOWN, key, 1);
    // Bits 30 and 31 say that the key was down and is now going up; the low 1 is the repeat count.
    SendMessageW(window_, WM_KEYUP, key, 0xC0000001);
}

void EditorTest::Mouse(UINT message, POINT point, int modifiers)
{
    HeldModifiers held(modifiers);
    WPARAM keys = 0;
    if (modifiers & kShift)
        keys |= MK_SHIFT;
    if (modifiers & kCtrl)
        keys |= MK_CONTROL;
    // A move counts as a drag with the left button held. On button-up the flag is absent, since
    // the button is no longer down.
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN)
        keys |= MK_LBUTTON;
    SendMessageW(window_, message, keys, MAKELPARAM(point.x, point.y));
}

// The middle of the line keeps the point clear of the neighbouring lines: top 16 and bottom 32
// give y = 24.
POINT EditorTest::PointOf(long line, long column)
{
    LONG left = 0, top = 0, right = 0, bottom = 0;
    VARIANT_BOOL visible = VARIANT_FALSE;
    EXPECT_EQ(editor_->GetRectFromCoords(line, column, &left, &top, &right, &bottom, &visible), S_OK);
    return {left, (top + bottom) / 2};
}

void EditorTest::PutBool(const wchar_t* name, bool value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool is mapped instead of cast.
    V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    EXPECT_EQ(PutPropertyByDispatch(editor_.Get(), name, v), S_OK) << name;
}

} // namespace kinovane::testing
