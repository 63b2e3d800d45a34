// The header: a row of column captions that can be sized, moved and sorted.
#pragma once

#include "UiElement.h"
#include "UiItemList.h"

namespace kinovane {

class CUiHeader;

// A column caption: width, text, optional image, alignment and visibility.
class CUiHeaderItem : public CUiNode {
public:
    explicit CUiHeaderItem(CUiHeader* owner);
    // Releases its image through the header's root.
    ~CUiHeaderItem() override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

    virtual void GetTypeName(char* buffer, std::size_t size);
    virtual int GetWidth() { return width_.value; }
    // Negative widths become 0.
    virtual void SetWidth(int width);
    virtual bool IsItemVisible() { return visible_.value; }
    virtual void DrawItem(IScreenObject* screen, int state, int sortState, IUiThemeFace* theme, const RECT& rect);
    virtual CUiImageResource* GetImage() { return image_; }

    const std::string& GetText() const { return text_.value; }

private:
    static std::span<const UiAttributeEntry<CUiHeaderItem>> AttributeTable();
    CUiHeader* owner_;
    CUiImageResource* image_ = nullptr;
    CUiIntValue width_{50};
    CUiTextValue imageName_;
    CUiTextValue text_;
    CUiFlagsValue textAlign_;
    CUiBoolValue visible_{true};
};

// Owns its items. A click on a caption makes it the sort column (a second
// click flips the direction) and sends UIM_COMMAND (wParam the index, lParam
// the header) to the parent, then OnClick. Dragging a caption reorders the
// items without any notification; dragging a divider sizes the column.
class CUiHeader : public CUiElement {
public:
    static constexpr int kGrip = 7;
    static constexpr int kDragDistance = 3;

    CUiHeader();
    // "headeritem" appends an item the header owns; other tags null.
    CUiNode* CreateChild(const char* tag) override;
    void DestroyChildren() override;
    int QueryFlagB(int) override { return 0; }
    int QueryFlagC(int) override { return 0; }
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCaptureChanged(CUiElement* newCapture) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    // Deletes every item and ends any hot, sizing or dragging state; the sort
    // column number stays.
    virtual void DeleteAllItems();
    // Sets the system cursor at once (sizing arrows or the arrow).
    virtual void SetSizeCursor(bool sizing);
    // The highlighted item (-1 none) and its look (1 hot, 2 pressed).
    virtual void SetHot(int index, int state);
    // The item under a point, or -1; the divider grabbed there (-1 none) and
    // the insertion position for a moved item. Hidden items take no room.
    virtual int HitTest(int x, int y, int* divider, int* insertPos);
    using CUiElement::HitTest;

    int GetItemCount() const { return items_.Count(); }
    // Null out of range; the header keeps ownership.
    CUiHeaderItem* GetItem(int index) const;
    int GetSortColumn() const { return sortColumn_.value; }
    int GetSortDirection() const { return sortDirection_.value; }
    int GetHotItem() const { return hot_; }
    int GetHotState() const { return hotState_; }
    int GetResizingItem() const { return resizing_; }
    int GetDraggingItem() const { return dragging_; }
    int GetDropTarget() const { return dropTarget_; }
    // Takes ownership of an item created by code (appended); null is ignored.
    void AddItem(CUiHeaderItem* item);

private:
    static std::span<const UiAttributeEntry<CUiHeader>> AttributeTable();
    void MoveItem(int from, int insertPos);
    void EndTracking();
    int hot_ = -1;
    int hotState_ = 0;
    int resizing_ = -1;
    int dragging_ = -1;
    bool pressed_ = false;
    int dropTarget_ = -1;
    POINT resizeStart_{0, 0};
    POINT press_{0, 0};
    int resizeStartWidth_ = 0;
    CUiIntValue sortColumn_{0};
    CUiEnumValue sortDirection_;
    CUiItemList<CUiHeaderItem> items_;
};

} // namespace kinovane
