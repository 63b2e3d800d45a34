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

class CUiElement : public CUiNode {
public:
    CUiElement();
    ~CUiElement() override;

    virtual int GetValueText(char* buffer, std::size_t size);
    virtual int GetId() { return id_; }
    virtual std::uint32_t TestStyle(std::uint32_t mask) { return style_.value & mask; }
    virtual std::uint32_t ModifyStyle(std::uint32_t clear, std::uint32_t set);
    virtual std::uint32_t ModifyStyleTree(std::uint32_t clear, std::uint32_t set);
    virtual UiColor GetTextColor() { return textColor_.value; }
    virtual UiColor SetTextColor(UiColor color);
    virtual void Invalidate();
    virtual void InvalidateRect(const RECT* rect);
    virtual void SetCapture(bool take);
    virtual void SetFocus(bool take);
    virtual bool HasCapture();
    virtual bool HasFocus();
    virtual CUiElement* GetFocusElement();
    virtual CUiElement* GetCaptureElement();
    virtual void MapPoints(CUiElement* from, CUiElement* to, POINT* points, int count);
    virtual CUiElement* GetTopmostAncestor();
    virtual bool IsDescendantOf(CUiElement* element);
    virtual CUiElement* GetParent() { return parent_; }
    virtual void SetParent(CUiElement* parent);
    virtual int GetChildCount() { return int(children_.size()); }
    virtual CUiElement* GetChild(int index) { return children_[std::size_t(index)]; }
    virtual int AddChild(CUiElement* child, std::uint32_t style, int id);
    virtual int RemoveChild(CUiElement* child);
    virtual int DestroyChild(CUiElement* child);
    virtual int GetFrameWidth();
    virtual CUiThemeFont* FindFont(const char* name);
    virtual void ReleaseFont(CUiThemeFont* font);
    virtual CUiImageResource* FindImage(const char* name);
    virtual void ReleaseImage(CUiImageResource* image);
    virtual CUiThemeElement* FindTheme(const char* name);
    virtual void ReleaseTheme(CUiThemeElement* theme);
    virtual CUiElement* CreateControl(const char* tag);
    virtual int LoadAndRedraw(const char* path);
    virtual CUiTopElement* GetTopElement() { return top_; }
    virtual void GetTypeName(char* buffer, std::size_t size);
    virtual int GetX();
    virtual int GetY();
    virtual int GetWidth();
    virtual int GetHeight();
    virtual RECT GetClientRect();
    virtual RECT GetRect();
    virtual RECT GetClientRectInParent();
    virtual RECT GetRectInTop();
    virtual RECT GetClientRectInTop();
    virtual void SetPosition(int x, int y, int width, int height);
    virtual void SetRect(const RECT& rect);
    virtual bool Show(bool visible, bool redraw);
    virtual bool IsRedrawOn() { return redrawLock_ == 0; }
    virtual int SetRedraw(bool on);
    virtual int GetEdge() { return edge_.value; }
    virtual int SetEdge(int edge, bool redraw);
    virtual int GetOrigin() { return origin_.value; }
    virtual int SetOrigin(int origin, bool redraw);
    virtual int QueryFlagF() { return 0; }
    virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
    virtual LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
    virtual void OnCaptureChanged(CUiElement* newCapture);
    virtual void OnFocusChanged(CUiElement*) {}
    virtual void Layout() {}
    virtual void Relayout() { Layout(); }
    virtual void OnCreate() {}
    virtual void Create();
    virtual void Destroy();
    virtual void Detach();
    virtual void OnMouseUp() { FireEvent("mouseup"); }
    virtual void OnMouseDown() { FireEvent("mousedown"); }
    virtual void OnClick() { FireEvent("click"); }
    virtual void OnDoubleClick() { FireEvent("doubleclick"); }
    virtual void OnMouseEnter() { FireEvent("mouseenter"); }
    virtual void OnMouseLeave() { FireEvent("mouseleave"); }
    virtual void OnMouseMove() { FireEvent("mousemove"); }
    virtual void OnTimer(int) {}
    // A bar of this element moved: its orientation (0 horizontal), new and old position.
    virtual void OnScroll(int, int, int) {}
    virtual void OnScrollEnd() {}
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
    virtual CUiElement* HitTest(int x, int y);
    virtual void SetFont(const char* name);
    virtual CUiThemeFont* GetFont() { return font_; }
    virtual int KillTimer(int id);
    virtual int SetTimer(int id, UINT milliseconds);
    virtual void DeleteElement(CUiElement* element);

    CUiNode* GetOwner() override;
    void DestroyChildren() override;
    CUiNode* CreateChild(const char* tag) override;
    CUiNode* FindByName(const char* name) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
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
    // The text of the element drawn with its colour; flags gain 0x140.
    // The keyboard focus as a person knows it: a dotted frame just inside `rect`.
    static void DrawFocusFrame(IScreenObject* screen, const RECT& rect, UiColor color);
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

RECT UiInflate(RECT rect, int by);
bool UiRectsMeet(const RECT& a, const RECT& b);

} // namespace kinovane
