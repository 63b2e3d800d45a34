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
    // The first font found up the tab control's chain of parents, or null.
    virtual CUiThemeFont* GetFont();
    // Shows the page fitted into the tab control's page area, or hides it;
    // nothing without a page.
    virtual void ShowPage(bool show, bool redraw);
    virtual unsigned GetTextAlign() { return textAlign_.value; }
    virtual unsigned SetTextAlign(unsigned flags);
    virtual void GetText(char* buffer, std::size_t size) { UiCopyText(text_.value, buffer, size); }
    virtual void SetText(const char* text) { text_.value = text ? text : ""; }
    // The fixed length, or the text's width plus room for the image.
    virtual int GetLength(IScreenObject* screen);
    // -1 returns to measuring the text; answers the old value.
    virtual int SetLength(int length);
    virtual CUiTabPage* GetPage() { return page_; }
    virtual CUiImageResource* GetImage() { return image_; }
    // Stores the image as given and answers the previous one, whose reference
    // the caller now releases; the item releases the one it holds at its end.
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

// Owns its items (and through them the pages). Indexes are positions in the
// strip; the selection is -1 when no tab is selected.
class CUiTab : public CUiElement {
public:
    static constexpr int kScrollerWidth = 30;
    static constexpr int kScrollerHeight = 18;

    CUiTab();
    // The scroll buttons' width: kScrollerWidth, or half the strip when that is less.
    int ScrollerWidth();
    void EndAttributes() override { UpdateScroll(); }
    // "tabitem" appends an item the control owns; other tags null.
    CUiNode* CreateChild(const char* tag) override;
    void DestroyChildren() override;
    int QueryFlagB(int) override { return 0; }
    int QueryFlagC(int) override { return 0; }
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    // The selected index as text.
    int GetValueText(char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Relayout() override;
    void Create() override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual void GetPageRect(RECT* rect);
    virtual void GetStripRect(RECT* rect);
    // 1 with the tab's rectangle when it is at least partly in the strip; 0
    // for a tab scrolled out of view or out of range (`rect` untouched).
    virtual int GetItemRect(int index, RECT* rect);
    virtual int GetCurSel() { return sel_.value; }
    // Answers the old selection. A change sends UIM_COMMAND (wParam the index)
    // through the parent's routing and fires "selchange", then swaps the pages
    // and scrolls the tab into view. The index is NOT checked: an index
    // without an item is stored and notified all the same.
    virtual int SetCurSel(int index, bool redraw);
    virtual int GetTabHeight() { return tabHeight_.value; }
    virtual int SetTabHeight(int height, bool redraw);
    virtual int GetTabPos() { return tabPos_.value; }
    virtual int SetTabPos(int pos, bool redraw);
    virtual int GetHotItem() { return hot_; }
    virtual int SetHotItem(int index, bool redraw);
    // The tab operations follow CUiItemList's range rule: an index out of
    // range finds nothing (null, -1) and changes nothing (0).
    // Takes the tab in at index (appended outside 0..count); 0 for null. The
    // stored selection index is not shifted.
    virtual int InsertItem(CUiTabItem* item, int index);
    // Deletes the tab and its page; the selection keeps naming the same tab,
    // or none (-1, without a notification) when it was this one.
    virtual int DeleteItem(int index);
    // Deletes every tab; nothing stays selected.
    virtual int DeleteAllItems();
    // Moves the tab at `from` before the one now at `to` (to the end when `to`
    // is out of range); the selection keeps naming the same tab.
    virtual int MoveItem(int from, int to);
    // The item's index, or -1.
    virtual int FindItem(CUiTabItem* item);
    virtual CUiTabItem* GetItem(int index);
    virtual int GetItemCount() { return items_.Count(); }
    // The tab under a client point, or -1.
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
