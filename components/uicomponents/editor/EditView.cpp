/*
 * Connects the editor to the toolkit's element tree. Mouse messages reach the view, are mapped to
 * window coordinates and go to the editor; wheel and scroll messages that arrive at the top are
 * routed to the view, whose scroll callbacks move the editor. Painting runs the other way:
 * PaintInto lends the screen a device context, and the view hands it back to the editor.
 * EditorSurface owns all the elements, and its live flag pairs Create with Destroy.
 */
#include "EditView.h"

#include "Editor.h"
#include "UiMessages.h"

namespace kinovane::editor {

void CEditView::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("EditView", buffer, size);
}

void CEditView::Draw(IScreenObject* screen, const RECT&)
{
    // The editor paints only through GDI screens: it needs the device context.
    auto* gdi = dynamic_cast<CGdiScreen*>(screen);
    // Without a device context nothing is drawn. The area comes from the editor's ViewRect, not
    // from the rectangle passed in.
    if (gdi && gdi->GetDeviceContext())
        editor_.Paint(gdi->GetDeviceContext(), editor_.ViewRect());
}

LRESULT CEditView::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
        // The editor works in its window's client coordinates.
        POINT point = UiPointOf(lparam);
        MapPoints(this, nullptr, &point, 1);
        editor_.OnMouse(message, wparam, point);
        handled = true;
        return 0;
    }
    default:
        return CUiListBase::OnMessage(message, wparam, lparam, handled);
    }
}

void CEditView::OnScroll(int orientation, int newPos, int)
{
    editor_.OnBarScrolled(orientation != 0, newPos);
}

void CEditView::OnScrollEnd()
{
    // Recorded when scrolling ends, so one drag does not leave an entry for each step.
    editor_.RecordNavigation();
}

LRESULT CEditorTop::PostMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    const HWND window = editor_.Window();
    // Answers 0 both when there is no window and when posting fails.
    return window && ::PostMessageW(window, message, wparam, lparam) ? 1 : 0;
}

bool CEditorTop::HostHasFocus()
{
    const HWND window = editor_.Window();
    return window && GetFocus() == window;
}

POINT CEditorTop::GetCursorPoint()
{
    POINT point{0, 0};
    GetCursorPos(&point);
    if (const HWND window = editor_.Window())
        ScreenToClient(window, &point);
    return point;
}

void CEditorTop::OnTimer(int id)
{
    if (id == kHoverTimerId)
        editor_.OnHoverTimer();
}

LRESULT CEditorTop::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (message == WM_VSCROLL || message == WM_HSCROLL || message == WM_MOUSEWHEEL) {
        CEditView* view = nullptr;
        // Stops at the first text view; without one the message falls through to the base class.
        for (int i = 0; i < GetChildCount() && !view; ++i)
            view = dynamic_cast<CEditView*>(GetChild(i));
        if (view)
            return view->RouteMessage(message, wparam, lparam, handled);
    }
    return CUiTopElement::OnMessage(message, wparam, lparam, handled);
}

EditorSurface::EditorSurface(CEditor& editor) : top(editor), view(editor)
{
    top.SetScreen(&screen);
    screen.SetThemeElement(uiThemeScrollBar, painter.Face());
}

EditorSurface::~EditorSurface()
{
    Destroy();
}

void EditorSurface::Create(HWND window)
{
    if (live)
        return;
    screen.Attach(window, nullptr);
    top.AddChild(&view, 0, 0);
    top.Create();
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    Resize(client);
    // Set last; a second Create returns early, and Destroy does nothing until this point is
    // reached.
    live = true;
}

void EditorSurface::Destroy()
{
    if (!live)
        return;
    // Cleared first, so a repeated call, such as the destructor's after an explicit Destroy,
    // returns at once.
    live = false;
    // The view is a member: it leaves the tree (which drops it as focus,
    // capture and hover element) before the top destroys the rest.
    top.RemoveChild(&view);
    view.Destroy();
    top.DestroyChildren();
    screen.Destroy();
}

void EditorSurface::Resize(const RECT& client)
{
    top.SetRect(client);
    // Read after SetRect, so the view gets the top's new client area.
    view.SetRect(top.GetClientRect());
}

void EditorSurface::PaintInto(HWND window, HDC dc, const RECT& client)
{
    top.AddDirtyRect(client);
    screen.Attach(window, dc);
    top.Paint(&screen, top.GetRect());
    // The caller owns the device context, so the screen gives it up as soon as the paint is done.
    screen.Attach(window, nullptr);
}

} // namespace kinovane::editor
