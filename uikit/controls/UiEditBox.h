// The single-line text field.
#pragma once

#include "UiScrollBar.h"

namespace kinovane {

// Up to 1024 characters with a selection from an anchor to a caret; the text
// scrolls sideways through a bar that is never shown (its position is the
// first visible character, its page the characters that fit).
class CUiEditBox : public CUiListBase {
public:
    static constexpr int kCapacity = 1024;
    static constexpr unsigned kTransparentFlag = 64;

    CUiEditBox();
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    // The text, cut to the buffer; always 0.
    int GetValueText(char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnFocusChanged(CUiElement*) override { Invalidate(); }
    // The text moved under the caret: show it.
    void OnScroll(int, int, int) override { Invalidate(); }
    void Draw(IScreenObject* screen, const RECT& rect) override;

    // The edit flags, with kTransparentFlag while the element is transparent.
    virtual unsigned GetTextFlags();
    // Removes [a, b) in either order, clamped to the text; keeps the anchor
    // and caret in range. No redraw and no event.
    virtual void DeleteRange(int a, int b);
    // Characters beyond kCapacity are dropped (from the inserted text or the
    // tail it pushes). Null inserts nothing. No event.
    virtual void InsertText(int pos, const char* text, bool select);
    virtual void ReplaceSel(const char* text, bool select, bool redraw);
    // The run of same-class characters around `pos`; `end` is the run's LAST
    // character (inclusive). Out of the text both are `pos`.
    virtual void GetWordBounds(int pos, int* start, int* end);
    // The caret position nearest x (client coordinates); y is ignored.
    virtual int CharFromPoint(int x, int y);
    // Ordered selection bounds; answers the end. Either pointer may be null.
    virtual int GetSel(int* start, int* end);
    // Both clamped to the text. `scroll` moves the view by at most one step
    // (a quarter page) towards the caret, so it may stay out of view.
    virtual void SetSel(int anchor, int caret, bool scroll, bool redraw);
    virtual void OnContextMenu(int, int) {}
    // Page of the hidden bar from the average character width of the text.
    virtual void UpdateScrollRange();

    const std::string& Text() const { return text_; }
    int GetLength() const { return int(text_.size()); }
    int GetAnchor() const { return anchor_; }
    int GetCaret() const { return caret_; }
    int GetFirstVisible() { return HorzBar().GetPos(); }

protected:
    // Whether Shift is held while a key is handled.
    virtual bool IsShiftDown();

private:
    int SetOwnAttribute(const char* name, const char* text);
    // Width of the characters [from, to) on the root's screen.
    int Measure(int from, int to);
    CUiColorValue selBackColor_{UiSystemColor(COLOR_HIGHLIGHT)};
    CUiColorValue selTextColor_{UiSystemColor(COLOR_HIGHLIGHTTEXT)};
    RECT margins_{2, 0, 2, 0};
    unsigned flags_ = 0;
    int anchor_ = 0;
    int caret_ = 0;
    std::string text_;
};

} // namespace kinovane
