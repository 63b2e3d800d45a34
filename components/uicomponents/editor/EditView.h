// The editor's window content built from toolkit elements: a top element
// hosted by the editor's window, with the text view as its only child. The
// view carries the two toolkit scroll bars and the corner box, draws the
// text through the editor, and passes input and scrolling on to it.
#pragma once

#include "GdiScreen.h"
#include "ThemedScrollBarPainter.h"
#include "UiScrollBar.h"
#include "UiTopElement.h"

namespace kinovane {

class CEditor;

namespace editor {

// The toolkit timer of the hover report, kept on the top element.
inline constexpr int kHoverTimerId = 4095;

class CEditView final : public CUiListBase {
public:
    explicit CEditView(CEditor& editor) : editor_(editor) {}

    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& client) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnScroll(int orientation, int newPos, int oldPos) override;
    void OnScrollEnd() override;

private:
    CEditor& editor_;
};

class CEditorTop final : public CUiTopElement {
public:
    explicit CEditorTop(CEditor& editor) : editor_(editor) {}

    LRESULT PostMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    bool HostHasFocus() override;
    POINT GetCursorPoint() override;
    void OnTimer(int id) override;
    // Scroll requests that reach the top go to the text view.
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    // The text view draws; the top itself draws nothing.
    void Draw(IScreenObject*, const RECT&) override {}

private:
    CEditor& editor_;
};

// The screen (with the themed scroll-bar painter in its scroll-bar entry),
// the top element and the text view of one editor.
struct EditorSurface {
    explicit EditorSurface(CEditor& editor);
    ~EditorSurface();
    EditorSurface(const EditorSurface&) = delete;
    EditorSurface& operator=(const EditorSurface&) = delete;

    // Window creation: the screen takes the window; the view joins the top,
    // which is created and sized to the client rectangle.
    void Create(HWND window);
    // Window destruction: the element tree goes, the screen lets go of the window.
    void Destroy();
    bool Live() const { return live; }
    // Sizes the top element (and so the view) to the window's client area.
    void Resize(const RECT& client);
    // Paints the element tree into a device context that the caller owns.
    void PaintInto(HWND window, HDC dc, const RECT& client);

    CGdiScreen screen;
    CThemedScrollBarPainter painter;
    CEditorTop top;
    CEditView view;
    bool live = false;
};

} // namespace editor
} // namespace kinovane
