// The tab control: a strip of tabs over a body that shows the selected page.
#pragma once

#include "UiItemList.h"
#include "UiSlider.h"

namespace kinovane {

class CUiTab;
class CUiTabItem;

// The elements shown in the body while its tab is selected.
class CUiTabPage : public CUiElement {
public:
    CUiTabPage();
    // Tells its tab item that it is gone.
    ~CUiTabPage() override;
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject*, const RECT&) override {}

private:
    friend class CUiTabItem;
    CUiTabItem* item_ = nullptr;
};

// A tab: an optional image, a text and at most one page.
class CUiTabItem : public CUiNode {
public:
    explicit CUiTabItem(CUiTab* owner);
    // Releases its image and destroys its page.
    ~CUiTabItem() override;
    // "tabpage" once: the page becomes a child of the tab control.
    CUiNode* CreateChild(const char* tag) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

    virtual int GetValueText(char*, std::size_t) { return 1; }
    virtual void GetTypeName(char* buffer, std::size_t size);
    virtual CUiThemeFont* GetFont();
    virtual void ShowPage(bool show, bool redraw);
    virtual unsigned GetTextAlign() { return textAlign_.value; }
    virtual unsigned SetTextAlign(unsigned flags);
    virtual void GetText(char* buffer, std::size_t size) { UiCopyText(text_.value, buffer, size); }
    virtual void SetText(const char* text) { text_.value = text ? text : ""; }
    // The fixed length, or the text's width plus room for the image.
    virtual int GetLength(IScreenObject* screen);
    virtual int SetLength(int length);
    virtual CUiTabPage* GetPage() { return page_; }
    virtual CUiImageResource* GetImage() { return image_; }
    // Stores the image as given and answers the previous one.
    virtual CUiImageResource* SetImage(CUiImageResource* image);
    virtual void DrawContent(IScreenObject* screen, int state, const RECT& rect);

private:
    friend class CUiTabPage;
    static std::span<const UiAttributeEntry<CUiTabItem>> AttributeTable();
    CUiTab* owner_;
    CUiTabPage* page_ = nullptr;
    CUiImageResource* image_ = nullptr;
    CUiTextValue imageName_;
    CUiTextValue text_;
    CUiFlagsValue textAlign_;
    CUiIntValue length_{-1};
};

class CUiTab : public CUiElement {
public:
    static constexpr int kScrollerWidth = 30;
    static constexpr int kScrollerHeight = 18;

    CUiTab();
    // The scroll buttons' width: kScrollerWidth, or half the strip when that is less.
    int ScrollerWidth();
    void EndAttributes() override { UpdateScroll(); }
    CUiNode* CreateChild(const char* tag) override;
    void DestroyChildren() override;
    int QueryFlagB(int) override { return 0; }
    int QueryFlagC(int) override { return 0; }
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    int GetValueText(char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Relayout() override;
    void Create() override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual void GetPageRect(RECT* rect);
    virtual void GetStripRect(RECT* rect);
    virtual int GetItemRect(int index, RECT* rect);
    virtual int GetCurSel() { return sel_.value; }
    virtual int SetCurSel(int index, bool redraw);
    virtual int GetTabHeight() { return tabHeight_.value; }
    virtual int SetTabHeight(int height, bool redraw);
    virtual int GetTabPos() { return tabPos_.value; }
    virtual int SetTabPos(int pos, bool redraw);
    virtual int GetHotItem() { return hot_; }
    virtual int SetHotItem(int index, bool redraw);
    // The tab operations follow CUiItemList's range rule: an index out of
    // range finds nothing (null, -1) and changes nothing (0).
    // Takes the tab in at index (appended outside 0..count); 0 for null.
    virtual int InsertItem(CUiTabItem* item, int index);
    // Deletes the tab; the selection keeps naming the same tab, or none when
    // it was this one.
    virtual int DeleteItem(int index);
    // Deletes every tab; nothing stays selected.
    virtual int DeleteAllItems();
    // Moves the tab at `from` before the one now at `to` (to the end when `to`
    // is out of range); the selection keeps naming the same tab.
    virtual int MoveItem(int from, int to);
    virtual int FindItem(CUiTabItem* item);
    virtual CUiTabItem* GetItem(int index);
    virtual int GetItemCount() { return items_.Count(); }
    virtual int HitTestItem(int x, int y);
    virtual void UpdateScroll();

    CUiSpinButton& Scroller() { return scroller_; }
    int GetFirstVisible() { return scroller_.GetPos(); }

private:
    static std::span<const UiAttributeEntry<CUiTab>> AttributeTable();
    void ShowSelectedPage();
    void InvalidateStrip(int grow);
    IScreenObject* Screen();
    int hot_ = -1;
    CUiIntValue sel_{-1};
    CUiIntValue tabHeight_{25};
    CUiEnumValue tabPos_;
    CUiItemList<CUiTabItem> items_;
    CUiSpinButton scroller_;
};

} // namespace kinovane
