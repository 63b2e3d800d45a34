#include "UiTopElement.h"

#include <algorithm>
#include <memory>

namespace kinovane {

namespace {

bool IsMouseMessage(UINT message)
{
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

POINT PointOf(LPARAM lparam)
{
    return {short(LOWORD(lparam)), short(HIWORD(lparam))};
}

LPARAM PackPoint(int x, int y)
{
    return MAKELPARAM(WORD(short(x)), WORD(short(y)));
}

} // namespace

CUiTopElement::CUiTopElement()
{
    m_top = this;
    m_dirty.reserve(16);
}

CUiTopElement::~CUiTopElement() = default;

IScreenObject* CUiTopElement::SetScreen(IScreenObject* screen)
{
    IScreenObject* old = m_screen;
    m_screen = screen;
    return old;
}

void CUiTopElement::GetBaseFolder(char* buffer, std::size_t size)
{
    // Without a host answer there is no base folder.
    if (buffer && size)
        buffer[0] = '\0';
}

int CUiTopElement::OpenPopup(CUiElement* element, const RECT* rect, bool centre)
{
    if (!element)
        return 0;
    RECT area = rect ? *rect : element->GetRect();
    if (centre)
        area = CentreRect(area);
    m_popups.push_back(element);
    AddChild(element, uiStylePopup, 0);
    element->SetRect(area);
    element->Show(true, false);
    element->SetFocus(true);
    element->Invalidate();
    return 1;
}

int CUiTopElement::RemovePopup(CUiElement* element)
{
    if (m_popups.empty())
        return 0;
    const RECT former = element->GetRect();
    std::erase(m_popups, element);
    RemoveChild(element);
    InvalidateRect(&former);
    return 1;
}

int CUiTopElement::CloseTopPopup()
{
    if (m_popups.empty())
        return 0;
    return ClosePopup(m_popups.back());
}

int CUiTopElement::ClosePopup(CUiElement* element)
{
    if (m_popups.empty())
        return 0;
    const RECT former = element->GetRect();
    std::erase(m_popups, element);
    DestroyChild(element);
    InvalidateRect(&former);
    return 1;
}

void CUiTopElement::SetCaptureElement(CUiElement* element, bool flag)
{
    if (!flag)
        element = nullptr;
    CUiElement* old = m_capture;
    if (old && old != element)
        old->OnCaptureChanged(element);
    m_capture = element;
    if (element)
    {
        if (old != element)
            element->OnCaptureChanged(element);
        if (m_screen && !m_screen->HasCapture())
            m_screen->SetCapture();
    }
    else if (m_screen && m_screen->HasCapture())
        m_screen->ReleaseCapture();
}

void CUiTopElement::SetFocusElement(CUiElement* element, bool flag)
{
    if (element && element->TestStyle(uiStyleNoFocus))
        return;
    if (!flag)
        element = nullptr;
    CUiElement* old = m_focus;
    if (old && old != element)
        old->OnFocusChanged(element);
    m_focus = element;
    if (element)
    {
        if (m_screen && !m_screen->HasFocus())
            m_screen->SetFocus();
        if (old != element)
            element->OnFocusChanged(element);
    }
}

bool CUiTopElement::ElementHasFocus(CUiElement* element)
{
    return element && element == m_focus && HostHasFocus();
}

RECT CUiTopElement::CentreRect(const RECT& rect)
{
    const RECT top = GetRect();
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int left = top.left + ((top.right - top.left) - width) / 2;
    const int upper = top.top + ((top.bottom - top.top) - height) / 2;
    return {left, upper, left + width, upper + height};
}

int CUiTopElement::KillElementTimer(CUiElement* element, int id)
{
    for (std::size_t i = 0; i < m_timers.size(); ++i)
    {
        TimerRecord& record = m_timers[i];
        if (record.used && record.element == element && record.id == id)
        {
            record = {false, 0, nullptr};
            return m_screen ? m_screen->KillTimer(i) : 0;
        }
    }
    return 0;
}

int CUiTopElement::SetElementTimer(CUiElement* element, int id, UINT milliseconds)
{
    if (!element)
        return 0;
    for (std::size_t i = 0; i < m_timers.size(); ++i)
    {
        const TimerRecord& record = m_timers[i];
        if (record.used && record.element == element && record.id == id)
        {
            if (m_screen)
            {
                m_screen->KillTimer(i);
                m_screen->SetTimer(i, milliseconds, nullptr);
            }
            return id;
        }
    }
    for (std::size_t i = 0; i < m_timers.size(); ++i)
        if (!m_timers[i].used)
        {
            m_timers[i] = {true, id, element};
            if (m_screen)
                m_screen->SetTimer(i, milliseconds, nullptr);
            return id;
        }
    m_timers.push_back({true, id, element});
    const bool started = m_screen && m_screen->SetTimer(m_timers.size() - 1, milliseconds, nullptr) != 0;
    return started ? id : 0;
}

int CUiTopElement::AddDirtyRect(const RECT& rect)
{
    m_dirty.push_back(rect);
    return int(m_dirty.size() - 1);
}

void CUiTopElement::OnElementRemoved(CUiElement* element)
{
    if (m_focus == element)
        m_focus = nullptr;
    if (m_capture == element)
        m_capture = nullptr;
    if (m_hover == element)
        m_hover = nullptr;
    std::erase(m_popups, element);
    for (std::size_t i = 0; i < m_timers.size(); ++i)
        if (m_timers[i].used && m_timers[i].element == element)
        {
            if (m_screen)
                m_screen->KillTimer(i);
            m_timers[i] = {false, 0, nullptr};
        }
}

POINT CUiTopElement::OffsetOf(CUiElement* element)
{
    POINT offset{0, 0};
    for (CUiElement* e = element ? element : this; e; e = e->GetParent())
    {
        const RECT rect = e->GetRect();
        offset.x += rect.left;
        offset.y += rect.top;
    }
    return offset;
}

void CUiTopElement::MapPoints(CUiElement* from, CUiElement* to, POINT* points, int count)
{
    if (!from)
        from = this;
    if (!to)
        to = this;
    if (from == to || !points)
        return;
    const POINT a = OffsetOf(from), b = OffsetOf(to);
    for (int i = 0; i < count; ++i)
    {
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
}

bool CUiTopElement::IsOutsideDirtyRegion(CUiElement* element)
{
    const RECT client = element->GetClientRect();
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    MapPoints(element, nullptr, corners, 2);
    const RECT inTop{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    for (const RECT& dirty : m_dirty)
        if (UiRectsMeet(inTop, dirty))
            return false;
    return true;
}

CUiElement* CUiTopElement::HitTest(int x, int y)
{
    if (!UiPointInRect(GetRect(), x, y))
        return nullptr;
    return CUiElement::HitTest(x, y);
}

LRESULT CUiTopElement::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (message == WM_CAPTURECHANGED)
    {
        SetCaptureElement(nullptr, false);
        handled = true;
        return 0;
    }
    if (IsMouseMessage(message))
    {
        const DWORD offset = GetMouseOffset();
        lparam = MAKELPARAM(WORD(LOWORD(lparam) - LOWORD(offset)), WORD(HIWORD(lparam) - HIWORD(offset)));
    }
    if (m_capture)
    {
        if (message == WM_SETCURSOR)
            return m_capture->OnMessage(message, wparam, lparam, handled);
        if (IsMouseMessage(message))
        {
            POINT point = PointOf(lparam);
            MapPoints(nullptr, m_capture, &point, 1);
            return m_capture->OnMessage(message, wparam, PackPoint(point.x, point.y), handled);
        }
    }
    const std::vector<CUiElement*> popups = m_popups;
    for (std::size_t i = popups.size(); i-- > 0;)
    {
        CUiElement* popup = popups[i];
        if (std::find(m_popups.begin(), m_popups.end(), popup) == m_popups.end())
            continue;
        if (!popup->IsVisible() || !popup->IsEnabled())
            continue;
        LPARAM relative = lparam;
        if (IsMouseMessage(message))
        {
            const POINT point = PointOf(lparam);
            const RECT rect = popup->GetRect();
            relative = PackPoint(point.x - rect.left, point.y - rect.top);
        }
        const LRESULT result = popup->RouteMessage(message, wparam, relative, handled);
        if (handled)
            return result;
    }
    if (message == WM_SETCURSOR)
    {
        const POINT cursor = GetCursorPoint();
        CUiElement* hit = HitTest(cursor.x, cursor.y);
        return hit ? hit->OnMessage(message, wparam, lparam, handled) : 1;
    }
    if (message == WM_TIMER && wparam < m_timers.size())
    {
        const TimerRecord record = m_timers[wparam];
        if (record.used && record.element)
        {
            record.element->OnTimer(record.id);
            handled = true;
            return 0;
        }
    }
    if (message == WM_MOUSEMOVE)
    {
        if (!m_tracking)
        {
            m_tracking = true;
            OnHostMouseEnter();
        }
        const POINT point = PointOf(lparam);
        CUiElement* hit = HitTest(point.x, point.y);
        if (hit != m_hover)
        {
            CUiElement* old = m_hover;
            m_hover = hit;
            if (old)
                old->OnMouseLeave();
            if (hit && m_hover == hit)
                hit->OnMouseEnter();
        }
    }
    else if (message == WM_MOUSELEAVE)
    {
        if (m_hover)
            m_hover->OnMouseLeave();
        else
            OnHostMouseLeave();
        m_hover = nullptr;
        m_tracking = false;
    }
    return CUiElement::RouteMessage(message, wparam, lparam, handled);
}

LRESULT CUiTopElement::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (message >= 0x100 && message <= 0x108 && wparam == VK_ESCAPE)
    {
        if (CloseTopPopup())
        {
            handled = true;
            return 0;
        }
        return 1;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiTopElement::Paint(IScreenObject* screen, const RECT& rect)
{
    if (m_dirty.empty())
        return;
    CUiElement::Paint(screen, rect);
    m_dirty.clear();
}

void CUiTopElement::StopAllTimers()
{
    for (std::size_t i = 0; i < m_timers.size(); ++i)
        if (m_timers[i].used)
        {
            if (m_screen)
                m_screen->KillTimer(i);
            m_timers[i] = {false, 0, nullptr};
        }
}

void CUiTopElement::DestroyChildren()
{
    m_focus = nullptr;
    m_capture = nullptr;
    m_hover = nullptr;
    StopAllTimers();
    m_popups.clear();
    CUiElement::DestroyChildren();
}

void CUiTopElement::OpenDialogFile(const char* path)
{
    auto holder = std::make_unique<CUiElement>();
    holder->AttachTo(this);
    holder->Create();
    holder->LoadAndRedraw(path);
    if (holder->GetChildCount() == 1)
        OpenPopup(holder->GetChild(0), nullptr, true);
    holder->Destroy();
}

} // namespace kinovane
