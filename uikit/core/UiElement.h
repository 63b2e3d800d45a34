// The windowless control: a rectangle in its parent that lays itself out from
// markup, paints through the screen and takes routed input.
#pragma once

#include "UiAttributes.h"
#include "UiNode.h"

#include <cstdint>
#include <vector>

namespace kinovane {

class CUiTopElement;
class CUiThemeElement;
class CUiThemeFont;
class CUiThemeImage;
class CUiImageResource;

enum eUiStyle : std::uint32_t {
    uiStyleMoving = 0x1,
    uiStyleMoveable = 0x2,
    uiStyleHidden = 0x4,
    uiStyleNoFocus = 0x8,
    uiStyleDisabled = 0x10,
    uiStyleTabStop = 0x20,
    uiStyleBorder = 0x40,
    uiStylePopup = 0x80,
    uiStyleTransparent = 0x100,
    uiStyleNoSurface = 0x200,
};

enum eUiEdge : int {
    uiEdgeFlat = 0,
    uiEdgeRaised = 5,
    uiEdgeSunken = 10,
};

enum eUiOrigin : int {
    uiOriginTopLeft = 0,
    uiOriginTopCenter,
    uiOriginTopRight,
    uiOriginRightCenter,
    uiOriginBottomRight,
    uiOriginBottomCenter,
    uiOriginBottomLeft,
    uiOriginLeftCenter,
    uiOriginCenter,
};

// An element is owned by its parent's child list (or by the top element's list
// for popups) and deleted through DestroyChild/DestroyChildren; every call
// assumes the UI thread. Without a top element the element draws, routes,
// times and resolves resources as a no-op (null, 0 or nothing).
class CUiElement : public CUiNode {
public:
    CUiElement();
    ~CUiElement() override;

    // The control's value as text; the base element has none and answers 1
    // without touching `buffer`.
    virtual int GetValueText(char* buffer, std::size_t size);
    virtual int GetId() { return id_; }
    // The eUiStyle bits of `mask` that are set.
    virtual std::uint32_t TestStyle(std::uint32_t mask) { return style_.value & mask; }
    // Clears, then sets eUiStyle bits; answers the old style. A changed border
    // relays out, a changed disabled or transparent bit invalidates.
    virtual std::uint32_t ModifyStyle(std::uint32_t clear, std::uint32_t set);
    // ModifyStyle on this element and every descendant. Answers the old style of
    // the last element changed (the deepest last child), not of this one.
    virtual std::uint32_t ModifyStyleTree(std::uint32_t clear, std::uint32_t set);
    virtual UiColor GetTextColor() { return textColor_.value; }
    // Answers the old colour; does not invalidate.
    virtual UiColor SetTextColor(UiColor color);
    // Marks the whole element dirty in the top element and the screen; nothing
    // while redraw is off, hidden, without a surface or without a top.
    virtual void Invalidate();
    // `rect` in element coordinates, clipped to the client area; null = the whole
    // element. Same silent cases as Invalidate.
    virtual void InvalidateRect(const RECT* rect);
    // Takes or gives up the mouse capture through the top element (which fires
    // OnCaptureChanged on the old and new holders).
    virtual void SetCapture(bool take);
    // Takes or gives up the keyboard focus through the top element; refused
    // silently for an element with uiStyleNoFocus.
    virtual void SetFocus(bool take);
    virtual bool HasCapture();
    // True only while the host window itself has the keyboard focus too.
    virtual bool HasFocus();
    virtual CUiElement* GetFocusElement();
    virtual CUiElement* GetCaptureElement();
    // Converts points in place between element coordinates; null stands for the
    // top element. Without a top element the points are left unchanged.
    virtual void MapPoints(CUiElement* from, CUiElement* to, POINT* points, int count);
    // The highest parent (this element when it has none); never null.
    virtual CUiElement* GetTopmostAncestor();
    // Strictly below `element`: false for the element itself.
    virtual bool IsDescendantOf(CUiElement* element);
    virtual CUiElement* GetParent() { return parent_; }
    // Moves the element to the end of `parent`'s child list (null: the top
    // element's list, as a popup); a no-op when it is already in that list, or
    // without a parent and a top.
    virtual void SetParent(CUiElement* parent);
    virtual int GetChildCount() { return int(children_.size()); }
    // `index` must be in [0, GetChildCount()): it is not checked.
    virtual CUiElement* GetChild(int index) { return children_[std::size_t(index)]; }
    // Takes ownership of `child`: gives it this top, `style` bits and `id`, links
    // it (uiStylePopup links it to the top element) and creates it. 0 for null.
    virtual int AddChild(CUiElement* child, std::uint32_t style, int id);
    // Unlinks `child` without deleting it; ownership goes back to the caller and
    // its redraw is locked. It keeps its font and theme references (no Detach).
    virtual int RemoveChild(CUiElement* child);
    // Destroys and deletes a direct child; answers its former index, or -1 (and
    // nothing changes) when `child` is not a direct child.
    virtual int DestroyChild(CUiElement* child);
    // Pixels on each side taken by the border (1) and a non-flat edge (2).
    virtual int GetFrameWidth();
    // The named resource with one more reference (pair with ReleaseFont), or null
    // when the top element does not know it.
    virtual CUiThemeFont* FindFont(const char* name);
    virtual void ReleaseFont(CUiThemeFont* font);
    // As FindFont; pair with ReleaseImage.
    virtual CUiImageResource* FindImage(const char* name);
    virtual void ReleaseImage(CUiImageResource* image);
    // As FindFont; pair with ReleaseTheme.
    virtual CUiThemeElement* FindTheme(const char* name);
    virtual void ReleaseTheme(CUiThemeElement* theme);
    // A new, unlinked control for a markup tag (the caller owns it), or null.
    virtual CUiElement* CreateControl(const char* tag);
    // Load, then Invalidate; always 1, even when the file could not be read.
    virtual int LoadAndRedraw(const char* path);
    virtual CUiTopElement* GetTopElement() { return top_; }
    // The markup tag of the control; empty for the base element.
    virtual void GetTypeName(char* buffer, std::size_t size);
    // Position and size in pixels in the parent's client coordinates; a percent
    // value resolves against the parent's width or height.
    virtual int GetX();
    virtual int GetY();
    virtual int GetWidth();
    virtual int GetHeight();
    // The area inside the frame, in the element's own coordinates.
    virtual RECT GetClientRect();
    // In the parent's coordinates after the origin is applied. Right and bottom
    // origins place the far edge one pixel short of x or y.
    virtual RECT GetRect();
    virtual RECT GetClientRectInParent();
    // In the top element's coordinates (frame included).
    virtual RECT GetRectInTop();
    virtual RECT GetClientRectInTop();
    // Stores the four values (keeping any percent flag) and relays out; does not
    // invalidate.
    virtual void SetPosition(int x, int y, int width, int height);
    // Stores the rectangle as pixels (percent flags dropped) and relays out.
    virtual void SetRect(const RECT& rect);
    // Answers the former visibility. Hiding drops the focus from the element and
    // its descendants; with `redraw` the covered area is repainted.
    virtual bool Show(bool visible, bool redraw);
    virtual bool IsRedrawOn() { return redrawLock_ == 0; }
    // Counted lock: off adds one, on removes one (never below 0); drawing happens
    // at 0. Answers the old count. A new element starts locked until Create.
    virtual int SetRedraw(bool on);
    virtual int GetEdge() { return edge_.value; }
    // Answers the old edge; always relays out.
    virtual int SetEdge(int edge, bool redraw);
    virtual int GetOrigin() { return origin_.value; }
    // Answers the old eUiOrigin value.
    virtual int SetOrigin(int origin, bool redraw);
    virtual int QueryFlagF() { return 0; }
    // The element's own handling: 0 and `handled` set when it took the message,
    // 1 otherwise. The base drags a uiStyleMoveable element inside its parent.
    virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
    // Mouse messages (position in element coordinates) go to the topmost visible,
    // enabled child under the point, keys to the focus branch, then to OnMessage.
    // Children removed by a handler are skipped safely.
    virtual LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
    // Called on the old and the new holder of the capture; the base stops a drag.
    virtual void OnCaptureChanged(CUiElement* newCapture);
    // Called with the new focus element (null when focus leaves).
    virtual void OnFocusChanged(CUiElement*) {}
    virtual void Layout() {}
    virtual void Relayout() { Layout(); }
    virtual void OnCreate() {}
    // Unlocks redraw, calls OnCreate, relays out; AddChild calls it.
    virtual void Create();
    // Locks redraw, destroys the children, Detach; the element is not deleted.
    virtual void Destroy();
    // Gives up capture, focus, font and theme references and the links to top and
    // parent; the parent's child list is left as it is.
    virtual void Detach();
    // The default mouse handlers fire the markup event of the same name.
    virtual void OnMouseUp() { FireEvent("mouseup"); }
    virtual void OnMouseDown() { FireEvent("mousedown"); }
    virtual void OnClick() { FireEvent("click"); }
    virtual void OnDoubleClick() { FireEvent("doubleclick"); }
    virtual void OnMouseEnter() { FireEvent("mouseenter"); }
    virtual void OnMouseLeave() { FireEvent("mouseleave"); }
    virtual void OnMouseMove() { FireEvent("mousemove"); }
    // A timer started with SetTimer elapsed; the argument is the caller's id.
    virtual void OnTimer(int) {}
    // A bar of this element moved: its orientation (0 horizontal), new and old position.
    virtual void OnScroll(int, int, int) {}
    virtual void OnScrollEnd() {}
    // Whether `element`'s whole rectangle (frame and bars included) misses
    // every dirty rectangle of the top element (true without a top).
    virtual bool IsOutsideDirtyRegion(CUiElement* element);
    virtual bool IsVisible() { return !(style_.value & uiStyleHidden); }
    virtual bool IsEnabled() { return !(style_.value & uiStyleDisabled); }
    // Whether a person should see the element as unusable: it or one of its
    // parents is disabled, or it wears a disabled look of its own.
    bool LooksDisabled();
    virtual bool HasDisabledLook() { return false; }
    // The element's own look in its own coordinates.
    virtual void Draw(IScreenObject* screen, const RECT& client);
    // Paints the element and its children; `rect` is in the parent's coordinates.
    virtual void Paint(IScreenObject* screen, const RECT& rect);
    // The deepest visible, enabled element under the point (parent coordinates of
    // the children); null for a hidden, disabled or surfaceless element.
    virtual CUiElement* HitTest(int x, int y);
    // Releases the current font and takes the named one (null when unknown).
    virtual void SetFont(const char* name);
    virtual CUiThemeFont* GetFont() { return font_; }
    // 0 when no such timer exists or there is no screen.
    virtual int KillTimer(int id);
    // Starts or restarts the element's timer `id`; answers `id`, or 0 without a
    // top element (and, for a new slot, without a screen).
    virtual int SetTimer(int id, UINT milliseconds);
    // Hands `element` to the top element for deletion; without a top it leaks.
    virtual void DeleteElement(CUiElement* element);

    CUiNode* GetOwner() override;
    void DestroyChildren() override;
    CUiNode* CreateChild(const char* tag) override;
    CUiNode* FindByName(const char* name) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    // Runs one markup statement "[name.]*action(arguments)": commit, enddialog,
    // clear, dialog, showpage, or else sets the attribute named by the action.
    // Unknown targets are ignored.
    void ExecuteAction(const std::string& statement) override;

    // Stored values, for derived controls and tests.
    CUiSizeValue& XValue() { return x_; }
    CUiSizeValue& YValue() { return y_; }
    CUiSizeValue& WidthValue() { return width_; }
    CUiSizeValue& HeightValue() { return height_; }
    std::uint32_t GetStyle() const { return style_.value; }
    int GetRedrawLock() const { return redrawLock_; }
    // Attached to a top element without being placed in its tree.
    void AttachTo(CUiTopElement* top) { top_ = top; }

protected:
    // Paints a theme part of the screen's entry `index`, if there is one.
    static int DrawThemePart(IScreenObject* screen, int index, int part, int state, const RECT& rect);
    // The keyboard focus as a person knows it: a dotted frame just inside `rect`.
    static void DrawFocusFrame(IScreenObject* screen, const RECT& rect, UiColor color);
    // Draws in the element's text colour, or the system grey when it looks
    // disabled, always transparent (flags gain 0x140); restores the colour.
    void DrawTextInColor(IScreenObject* screen, const std::string& text, const RECT& rect, int dx, int dy,
                         unsigned flags);

    int id_ = 0;
    CUiThemeFont* font_ = nullptr;
    CUiTopElement* top_ = nullptr;
    CUiElement* parent_ = nullptr;
    std::vector<CUiElement*> children_;
    CUiSizeValue x_, y_, width_, height_;
    CUiEnumValue edge_;
    CUiEnumValue origin_;
    CUiFlagsValue style_;
    CUiColorValue textColor_;
    POINT dragAnchor_{0, 0};
    int redrawLock_ = 1;
    struct ThemeOverride {
        std::int16_t index;
        CUiThemeElement* theme;
    };
    std::vector<ThemeOverride> themeOverrides_;

private:
    friend class CUiTopElement;
    static std::span<const UiAttributeEntry<CUiElement>> AttributeTable();
    void SetThemeOverride(int index, const char* name);
    void SetStyleBit(std::uint32_t bit, const char* text);
    std::vector<CUiElement*>& ListFor(CUiElement* parent);
};

// Half-open: the right and bottom edges are outside.
bool UiPointInRect(const RECT& rect, int x, int y);
// Narrows the screen's clip to `rect`, given in the coordinates of the element
// being painted, until the scope ends.
class CUiClipScope {
public:
    CUiClipScope(IScreenObject* screen, const RECT& rect);
    ~CUiClipScope();
    CUiClipScope(const CUiClipScope&) = delete;
    CUiClipScope& operator=(const CUiClipScope&) = delete;

private:
    IScreenObject* screen_;
    int token_;
};

// Grows each side by `by` (shrinks for a negative value).
RECT UiInflate(RECT rect, int by);
// True when the rectangles share at least one pixel.
bool UiRectsMeet(const RECT& a, const RECT& b);

} // namespace kinovane
