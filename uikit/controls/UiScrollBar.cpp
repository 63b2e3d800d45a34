#include "UiScrollBar.h"

#include "UiTopElement.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

constexpr int kMinThumb = 7;

POINT PointOf(LPARAM lparam)
{
    return {short(LOWORD(lparam)), short(HIWORD(lparam))};
}

int PartState(const CUiButtonBase& part, bool pressed)
{
    if (part.TestState(uiButtonDisabledLook))
        return 3;
    if (pressed)
        return 2;
    if (part.TestState(uiButtonHot))
        return 1;
    return 0;
}

} // namespace

void CUiScrollArrow::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollArrow", buffer, size);
}

void CUiScrollArrow::Draw(IScreenObject* screen, const RECT& rect)
{
    DrawThemePart(screen, uiThemeScrollBar, part, PartState(*this, TestState(uiButtonPressed) != 0), rect);
}

void CUiScrollPage::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollPage", buffer, size);
}

void CUiScrollPage::Draw(IScreenObject* screen, const RECT& rect)
{
    DrawThemePart(screen, uiThemeScrollBar, part, PartState(*this, TestState(uiButtonPressed) != 0), rect);
}

void CUiScrollBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollBox", buffer, size);
}

void CUiScrollBox::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeScrollBar);
    if (!theme)
        return;
    theme->DrawPart(screen, part, PartState(*this, m_tracking), &rect);
    theme->DrawPart(screen, gripper, 0, &rect);
}

LRESULT CUiScrollBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const bool wasTracking = m_tracking;
    CUiButtonBase::OnMessage(message, wparam, lparam, handled);
    handled = true;
    bool ignored = false;
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
    {
        if (m_parent)
            m_parent->OnMessage(UIM_THUMBDOWN, 0, lparam, ignored);
    }
    else if (message == WM_MOUSEMOVE && wasTracking)
    {
        if (m_parent)
            m_parent->OnMessage(UIM_THUMBMOVE, 0, lparam, ignored);
    }
    else
        handled = message == WM_LBUTTONUP && wasTracking;
    return 0;
}

void CUiScrollBox::OnCaptureChanged(CUiElement* newCapture)
{
    if (newCapture != this && m_tracking && m_parent)
    {
        bool ignored = false;
        m_parent->OnMessage(UIM_THUMBUP, 0, 0, ignored);
    }
    CUiButtonBase::OnCaptureChanged(newCapture);
}

CUiScrollBar::CUiScrollBar()
{
    SetVertical(0);
}

int CUiScrollBar::SetVertical(int vertical)
{
    const int old = m_vertical;
    m_vertical = std::int16_t(vertical);
    const bool v = vertical != 0;
    m_firstArrow.part = v ? 1 : 0;
    m_secondArrow.part = v ? 3 : 2;
    m_firstPage.part = m_secondPage.part = v ? 7 : 6;
    m_thumb.part = v ? 5 : 4;
    m_thumb.gripper = v ? 9 : 8;
    return old;
}

int CUiScrollBar::SetPos(int p, bool redraw)
{
    const int old = m_pos;
    p = std::max(p, m_min);
    if (p > m_max - m_page)
        p = m_max - m_page;
    if (p < m_min)
        p = m_min;
    m_pos = p;
    if (m_pos != old)
    {
        Relayout();
        if (m_parent)
            m_parent->OnScroll(m_vertical, m_pos, old);
        if (redraw)
            Invalidate();
    }
    return m_pos;
}

int CUiScrollBar::SetRange(int a, int b, int unit, int extent, bool redraw)
{
    const int oldPos = m_pos;
    const bool wasVisible = IsVisible();
    m_unit = std::max(unit, 1);
    m_min = std::min(a, b);
    m_max = std::max(a, b);
    m_page = std::max(extent / m_unit, 1);
    SetPos(m_pos, false);
    if (m_pos == oldPos)
        Relayout();
    if (m_parent && IsVisible() != wasVisible)
    {
        m_parent->Relayout();
        Invalidate();
    }
    else if (redraw)
        Invalidate();
    return m_pos;
}

int CUiScrollBar::Scroll(WPARAM argument)
{
    int value = m_pos;
    switch (LOWORD(argument))
    {
    case SB_LINEUP: value = m_pos - GetLineStep(); break;
    case SB_LINEDOWN: value = m_pos + GetLineStep(); break;
    case SB_PAGEUP: value = m_pos - m_page; break;
    case SB_PAGEDOWN: value = m_pos + m_page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // A drag stored its value unclamped; moving pos off it first makes
        // the change path (relayout, notification, redraw) run.
        value = m_pos;
        m_pos = value + 1;
        break;
    default: break;
    }
    return SetPos(value, true);
}

int CUiScrollBar::GetArrowSize()
{
    return GetSystemMetrics(m_vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
}

int CUiScrollBar::GetWheelStep()
{
    UINT lines = 0;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
        lines = 3;
    return GetLineStep() * int(lines);
}

double CUiScrollBar::ThumbRatio() const
{
    const int range = m_max - m_min;
    if (range <= 0)
        return 0;
    return std::clamp(double(m_page) / range, 0.0, 1.0);
}

void CUiScrollBar::DestroyChildren()
{
    CUiElement* parts[] = {&m_firstArrow, &m_firstPage, &m_thumb, &m_secondPage, &m_secondArrow};
    for (CUiElement* part : parts)
        RemoveChild(part);
    CUiElement::DestroyChildren();
}

void CUiScrollBar::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollBar", buffer, size);
}

void CUiScrollBar::Create()
{
    AddChild(&m_firstArrow, 0, SB_LINEUP);
    AddChild(&m_firstPage, 0, SB_PAGEUP);
    AddChild(&m_thumb, 0, SB_THUMBPOSITION);
    AddChild(&m_secondPage, 0, SB_PAGEDOWN);
    AddChild(&m_secondArrow, 0, SB_LINEDOWN);
    CUiElement::Create();
}

bool CUiScrollBar::IsVisible()
{
    return CUiElement::IsVisible() && m_page < m_max - m_min;
}

void CUiScrollBar::PlaceAlongAxis(CUiElement& part, int start, int length)
{
    const RECT client = GetClientRect();
    if (m_vertical)
        part.SetRect({client.left, client.top + start, client.right, client.top + start + length});
    else
        part.SetRect({client.left + start, client.top, client.left + start + length, client.bottom});
}

void CUiScrollBar::Relayout()
{
    const int range = m_max - m_min;
    if (range != 0 && GetLineStep() != 0)
    {
        const RECT client = GetClientRect();
        const int a = GetArrowSize();
        const int length = m_vertical ? client.bottom - client.top : client.right - client.left;
        const double posRatio = double(m_pos - m_min) / range;
        const int track = length - 2 * a;
        const int thumb = std::max(int(track * ThumbRatio() + 0.5), kMinThumb);
        int thumbPos = int(track * posRatio + 0.5);
        if (thumbPos + thumb > track)
            thumbPos = track - thumb;
        const int rest = track - thumbPos - thumb;
        PlaceAlongAxis(m_firstArrow, 0, a);
        PlaceAlongAxis(m_firstPage, a, thumbPos);
        PlaceAlongAxis(m_thumb, a + thumbPos, thumb);
        PlaceAlongAxis(m_secondPage, a + thumbPos + thumb, rest);
        PlaceAlongAxis(m_secondArrow, a + thumbPos + thumb + rest, a);
    }
    CUiElement::Relayout();
}

void CUiScrollBar::SendScroll(WPARAM code)
{
    if (!m_parent)
        return;
    bool handled = false;
    m_parent->RouteMessage(m_vertical ? WM_VSCROLL : WM_HSCROLL, code,
                           reinterpret_cast<LPARAM>(static_cast<IUiScroll*>(this)), handled);
}

LRESULT CUiScrollBar::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    switch (message)
    {
    case WM_COMMAND:
    {
        const int id = LOWORD(wparam);
        const int code = HIWORD(wparam);
        if (code == uiButtonPressedCode)
        {
            SendScroll(WPARAM(id));
            m_repeatCode = id;
            SetTimer(kUiScrollDelayTimer, UINT(GetRepeatDelay()));
        }
        else if (code == uiButtonReleasedCode)
        {
            KillTimer(kUiScrollDelayTimer);
            KillTimer(m_repeatCode);
            if (m_parent)
                m_parent->OnScrollEnd();
        }
        handled = true;
        return 0;
    }
    case UIM_THUMBDOWN:
    {
        POINT point = PointOf(lparam);
        MapPoints(&m_thumb, this, &point, 1);
        m_dragStartPos = m_pos;
        m_dragStartX = point.x;
        m_dragStartY = point.y;
        handled = true;
        return 0;
    }
    case UIM_THUMBMOVE:
    {
        POINT point = PointOf(lparam);
        MapPoints(&m_thumb, this, &point, 1);
        const int delta = m_vertical ? point.y - m_dragStartY : point.x - m_dragStartX;
        const RECT client = GetClientRect();
        int track = (m_vertical ? client.bottom - client.top : client.right - client.left) - 2 * GetArrowSize();
        if (int(ThumbRatio() * track + 0.5) < kMinThumb)
            track += kMinThumb;
        const double scale = track > 0 ? double(m_max - m_min) / track : 0;
        m_pos = m_dragStartPos + int(delta * scale);
        SendScroll(MAKELONG(SB_THUMBPOSITION, WORD(m_pos & 0xFFFF)));
        handled = true;
        return 0;
    }
    case UIM_THUMBUP:
        SendScroll(SB_ENDSCROLL);
        handled = true;
        return 0;
    default:
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    }
}

void CUiScrollBar::OnTimer(int id)
{
    if (id == kUiScrollDelayTimer)
    {
        KillTimer(kUiScrollDelayTimer);
        SetTimer(m_repeatCode, UINT(GetRepeatInterval()));
    }
    else if (id >= SB_LINEUP && id <= SB_PAGEDOWN)
        SendScroll(WPARAM(id));
}

const UiEnumName kScrollDirNames[] = {{"horz", 0}, {"vert", 1}};

CUiScrollBarCtrl::CUiScrollBarCtrl() : m_dir(kScrollDirNames, 0) {}

void CUiScrollBarCtrl::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollBarCtrl", buffer, size);
}

std::span<const UiAttributeEntry<CUiScrollBarCtrl>> CUiScrollBarCtrl::AttributeTable()
{
    using C = CUiScrollBarCtrl;
    static const UiAttributeEntry<C> table[] = {
        {"dir", [](C& c) -> CUiValue* { return &c.m_dir; }, [](C& c, const char*) { c.m_bar.SetVertical(c.m_dir.value); }},
        {"pos", [](C& c) -> CUiValue* { return &c.m_pos; },
         [](C& c, const char*) { c.m_bar.SetPos(c.m_pos.value, true); }},
        {"min", [](C& c) -> CUiValue* { return &c.m_min; }, [](C& c, const char*) { c.ApplyRange(true); }},
        {"max", [](C& c) -> CUiValue* { return &c.m_max; }, [](C& c, const char*) { c.ApplyRange(true); }},
        {"linescroll", [](C& c) -> CUiValue* { return &c.m_lineScroll; }, [](C& c, const char*) { c.ApplyRange(true); }},
        {"pagescroll", [](C& c) -> CUiValue* { return &c.m_pageScroll; }, [](C& c, const char*) { c.ApplyRange(true); }},
    };
    return table;
}

void CUiScrollBarCtrl::ApplyRange(bool redraw)
{
    m_bar.SetRange(m_min.value, m_max.value, m_lineScroll.value, m_pageScroll.value, redraw);
}

int CUiScrollBarCtrl::SetAttribute(const char* name, const char* text)
{
    const int result = SetAttributeFromTable<CUiScrollBarCtrl>(*this, AttributeTable(), name, text);
    return result == 1 ? CUiElement::SetAttribute(name, text) : result;
}

int CUiScrollBarCtrl::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    const int result = GetAttributeFromTable<CUiScrollBarCtrl>(*this, AttributeTable(), name, buffer, size);
    return result == 1 ? CUiElement::GetAttribute(name, buffer, size) : result;
}

LRESULT CUiScrollBarCtrl::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    int value = m_pos.value;
    bool taken = true;
    if (message == WM_KEYDOWN)
    {
        switch (wparam)
        {
        case VK_PRIOR: value -= m_pageScroll.value; break;
        case VK_NEXT: value += m_pageScroll.value; break;
        case VK_END: value = m_max.value; break;
        case VK_HOME: value = m_min.value; break;
        case VK_LEFT: case VK_UP: value -= m_lineScroll.value; break;
        case VK_RIGHT: case VK_DOWN: value += m_lineScroll.value; break;
        default: taken = false; break;
        }
    }
    else if (message == WM_HSCROLL || message == WM_VSCROLL)
    {
        switch (LOWORD(wparam))
        {
        case SB_LINEUP: value -= m_lineScroll.value; break;
        case SB_LINEDOWN: value += m_lineScroll.value; break;
        case SB_PAGEUP: value -= m_pageScroll.value; break;
        case SB_PAGEDOWN: value += m_pageScroll.value; break;
        case SB_THUMBPOSITION: case SB_THUMBTRACK: value = short(HIWORD(wparam)); break;
        default: break;
        }
    }
    else if (message == WM_MOUSEWHEEL)
        value += short(HIWORD(wparam)) < 0 ? m_bar.GetWheelStep() : -m_bar.GetWheelStep();
    else
        taken = false;
    if (!taken)
        return CUiElement::RouteMessage(message, wparam, lparam, handled);
    m_pos.value = m_bar.SetPos(value, true);
    handled = true;
    return 0;
}

void CUiScrollBarCtrl::OnScroll(int, int newPos, int oldPos)
{
    m_pos.value = newPos;
    if (m_parent)
        m_parent->OnScroll(m_dir.value, newPos, oldPos);
    FireEvent("scroll");
}

void CUiScrollBarCtrl::Create()
{
    AddChild(&m_bar, 0, 0);
    // The bar starts with the control's default range rather than an empty
    // one, so that a control given no range in markup still scrolls 0 to 100.
    ApplyRange(false);
    CUiElement::Create();
}

void CUiScrollBarCtrl::Destroy()
{
    RemoveChild(&m_bar);
    m_bar.Destroy();
    CUiElement::Destroy();
}

void CUiScrollBarCtrl::Layout()
{
    m_bar.SetRect(GetClientRect());
}

int CUiScrollBarCtrl::SetDir(int dir, bool redraw)
{
    const int old = m_dir.value;
    m_dir.value = std::int16_t(dir);
    m_bar.SetVertical(dir);
    if (redraw && old != dir)
        m_bar.Invalidate();
    return old;
}

int CUiScrollBarCtrl::SetPos(int pos, bool redraw)
{
    const int old = m_pos.value;
    int value = std::min(pos, m_max.value);
    value = std::max(value, m_min.value);
    m_pos.value = value;
    m_bar.SetPos(value, redraw);
    return old;
}

void CUiScrollBarCtrl::GetRange(int* min, int* max)
{
    if (min)
        *min = m_min.value;
    if (max)
        *max = m_max.value;
}

void CUiScrollBarCtrl::SetRange(int min, int max, bool redraw)
{
    m_min.value = min;
    m_max.value = max;
    m_pos.value = m_bar.SetRange(min, max, m_lineScroll.value, m_pageScroll.value, redraw);
}

int CUiScrollBarCtrl::SetPageScroll(int n)
{
    const int old = m_pageScroll.value;
    m_pageScroll.value = n;
    return old;
}

int CUiScrollBarCtrl::SetLineScroll(int n)
{
    const int old = m_lineScroll.value;
    m_lineScroll.value = n;
    return old;
}

void CUiScrollCorner::Draw(IScreenObject* screen, const RECT& rect)
{
    screen->FillRect(&rect, GetSysColor(COLOR_BTNFACE));
}

CUiListBase::CUiListBase(bool hiddenBars)
    : m_horz(hiddenBars ? new CUiHiddenScrollBar : new CUiScrollBar),
      m_vert(hiddenBars ? new CUiHiddenScrollBar : new CUiScrollBar)
{
    m_horz->SetVertical(0);
    m_vert->SetVertical(1);
}

CUiListBase::~CUiListBase()
{
    delete m_horz;
    delete m_vert;
}

void CUiListBase::DestroyChildren()
{
    for (CUiElement* part : {static_cast<CUiElement*>(&m_corner), static_cast<CUiElement*>(m_horz),
                             static_cast<CUiElement*>(m_vert)})
        if (std::find(m_children.begin(), m_children.end(), part) != m_children.end())
        {
            RemoveChild(part);
            part->Destroy();
        }
    CUiElement::DestroyChildren();
}

RECT CUiListBase::TakeOffBars(RECT rect)
{
    if (m_horz->IsVisible() && m_horz->ReservesSpace())
        rect.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    if (m_vert->IsVisible() && m_vert->ReservesSpace())
        rect.right -= GetSystemMetrics(SM_CXVSCROLL);
    return rect;
}

RECT CUiListBase::GetClientRectEx(bool withoutBars)
{
    const RECT client = CUiElement::GetClientRect();
    return withoutBars ? TakeOffBars(client) : client;
}

RECT CUiListBase::GetClientRectInParent()
{
    return TakeOffBars(CUiElement::GetClientRectInParent());
}

RECT CUiListBase::GetClientRectInTop()
{
    return TakeOffBars(CUiElement::GetClientRectInTop());
}

LRESULT CUiListBase::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (message == WM_HSCROLL || message == WM_VSCROLL)
    {
        (message == WM_HSCROLL ? m_horz : m_vert)->Scroll(wparam);
        handled = true;
        if (LOWORD(wparam) == SB_ENDSCROLL)
            OnScrollEnd();
        return 0;
    }
    if (message == WM_MOUSEWHEEL)
    {
        CUiScrollBar* bar = m_vert->IsVisible() ? m_vert : m_horz;
        const int step = bar->GetWheelStep();
        bar->ScrollBy(short(HIWORD(wparam)) >= 0 ? -step : step, true);
        OnScrollEnd();
        handled = true;
        return 0;
    }
    return CUiElement::RouteMessage(message, wparam, lparam, handled);
}

void CUiListBase::Relayout()
{
    if (GetWidth() < 1 || GetHeight() < 1)
        return;
    const RECT c = GetClientRectEx(false);
    const int h = GetSystemMetrics(SM_CYHSCROLL), v = GetSystemMetrics(SM_CXVSCROLL);
    const bool horz = m_horz->IsVisible(), vert = m_vert->IsVisible();
    if (horz)
        m_horz->SetRect({c.left, c.bottom - h, vert ? c.right - v : c.right, c.bottom});
    if (vert)
        m_vert->SetRect({c.right - v, c.top, c.right, horz ? c.bottom - h : c.bottom});
    m_corner.SetRect({c.right - v, c.bottom - h, c.right, c.bottom});
    m_corner.Show(horz && vert, false);
    CUiElement::Relayout();
}

void CUiListBase::Create()
{
    AddChild(&m_corner, 0, 0);
    AddChild(m_horz, 0, 0);
    AddChild(m_vert, 0, 0);
    m_corner.ModifyStyleTree(0, uiStyleNoFocus);
    m_horz->ModifyStyleTree(0, uiStyleNoFocus);
    m_vert->ModifyStyleTree(0, uiStyleNoFocus);
    CUiElement::Create();
}

} // namespace kinovane
