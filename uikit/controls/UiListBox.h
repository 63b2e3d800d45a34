// The list box with its items, and the tree view shell.
#pragma once

#include "UiItemList.h"
#include "UiScrollBar.h"

namespace kinovane {

class CUiListBox;

// A row of a list box: an optional image and a text, given by code only.
class CUiListItem : public CUiNode {
public:
    explicit CUiListItem(CUiListBox* owner) : owner_(owner) {}
    // Releases its image through the list box's root.
    ~CUiListItem() override;
    int SetAttribute(const char*, const char*) override { return 1; }
    int GetAttribute(const char*, char*, std::size_t) override { return 1; }

    virtual void GetTypeName(char* buffer, std::size_t size);
    // Width of the text in the screen's current font; 0 for no text or no
    // screen (the image is not counted).
    virtual int MeasureWidth(IScreenObject* screen);
    virtual void DrawItem(IScreenObject* screen, int state, const RECT& rect);
    virtual CUiImageResource* GetImage(int) { return image_; }

    const std::string& GetText() const { return text_; }
    void SetText(const char* text) { text_ = text ? text : ""; }
    // Takes over one reference of `image` (from the root's FindImage); the
    // previous image is released.
    void SetImage(CUiImageResource* image);

private:
    CUiListBox* owner_;
    CUiImageResource* image_ = nullptr;
    std::string text_;
};

// A scroll view of items that keeps one selected index.
class CUiListBox : public CUiListBase {
public:
    enum eView : int { viewList = 0, viewSmallImages = 1, viewLargeImages = 2, viewReport = 3 };

    CUiListBox();
    // "listitem" makes an item the list box owns; other tags null.
    CUiNode* CreateChild(const char* tag) override;
    void DestroyChildren() override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    // The selected index as text ("-1" for none).
    int GetValueText(char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Layout() override { UpdateScrollRange(); }
    // The rows moved: show them.
    void OnScroll(int, int, int) override { Invalidate(); }
    void Draw(IScreenObject* screen, const RECT& rect) override;

    // Takes ownership and appends; null is ignored.
    virtual void AddItem(CUiListItem* item);
    // Removes and deletes; the selection index is left as it is.
    virtual void RemoveItem(int index);
    virtual int GetItemCount() { return items_.Count(); }
    // Null out of range; the list box keeps ownership.
    virtual CUiListItem* GetItem(int index);
    virtual int GetItemHeight() { return itemHeight_.value; }
    virtual int ReservedItemOperation() { return 0; }
    // -1 when the item height is not positive. Not checked against the item
    // count: a point below the last row answers an index past it.
    virtual int ItemFromPoint(int x, int y);
    // 1 when the selection changed; then, with a parent, sends it WM_COMMAND
    // (wParam the id, lParam the index, not the sender) and fires "selchange".
    // An index out of range (-1 included) is refused with 0: code cannot clear
    // the selection this way.
    virtual int SetCurSel(int index);
    // One scroll unit per row, the page the rows that fit; nothing while the
    // client area is empty.
    virtual void UpdateScrollRange();

    int GetCurSel() const { return selection_.value; }
    int GetView() const { return view_.value; }

private:
    static std::span<const UiAttributeEntry<CUiListBox>> AttributeTable();
    void DeleteItems();
    void ScrollIntoView(int index);
    CUiIntValue selection_{-1};
    CUiEnumValue view_;
    CUiIntValue itemHeight_{19};
    CUiBoolValue hotTracking_{false};
    CUiItemList<CUiListItem> items_;
};

// The tree: a scroll view under its own type name.
class CUiTree : public CUiListBase {
public:
    void GetTypeName(char* buffer, std::size_t size) override;
};

} // namespace kinovane
