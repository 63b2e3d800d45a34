// The windowless menu bar and popup menu with their items.
#pragma once

#include "UiElement.h"
#include "UiItemList.h"

#include <array>

namespace kinovane {

class CUiMenu;

// An entry of a menu: caption, description, five state images, flags and an
// optional sub-menu that it owns.
class CUiMenuItem : public CUiNode {
public:
    // The separator value is the two other bits together: an item both checked
    // and disabled reads as a separator.
    enum eFlags : std::uint16_t { flagNormal = 0, flagChecked = 1, flagDisabled = 2, flagSeparator = 3 };
    enum eImage : int { imageNormal, imageHot, imageDisabled, imageChecked, imageCheckDisabled, imageCount };

    explicit CUiMenuItem(CUiMenu* owner);
    // Releases its images and deletes its sub-menu (closing it first when open).
    ~CUiMenuItem() override;
    // "menu" makes the sub-menu once; later "menu" children add to it.
    CUiNode* CreateChild(const char* tag) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

    virtual void GetTypeName(char* buffer, std::size_t size);
    virtual int GetId() { return id_.value; }
    virtual int SetId(int id);
    virtual std::uint8_t GetMarker() { return marker_; }
    // A byte kept for the caller; answers the old one.
    virtual std::uint8_t SetMarker(std::uint8_t value);
    // The first font up the menu's parents, then up the parent menus'; null.
    virtual CUiThemeFont* FindFont();
    // An eImage index; null out of range or without an image.
    virtual CUiImageResource* GetItemImage(int index);
    // Stores the image without releasing the previous one, which is answered
    // (null, and nothing stored, for an index out of range).
    virtual CUiImageResource* SetItemImage(int index, CUiImageResource* image);
    virtual unsigned TestFlags(unsigned mask) { return flags_.value & mask; }
    // Answers whether the flags changed; no redraw.
    virtual bool ModifyFlags(unsigned clear, unsigned set);
    virtual bool IsChecked() { return (flags_.value & flagChecked) != 0; }
    virtual void SetChecked(bool checked);
    virtual bool IsItemEnabled() { return (flags_.value & flagDisabled) == 0; }
    virtual void SetDisabled(bool disabled);
    virtual void GetText(char* buffer, std::size_t size);
    virtual void SetText(const char* text);
    virtual void GetDesc(char* buffer, std::size_t size);
    virtual void SetDesc(const char* text);
    virtual CUiMenu* GetSubMenu() { return subMenu_; }
    // Takes ownership of `menu`; answers the previous sub-menu, which the
    // caller then owns.
    virtual CUiMenu* SetSubMenu(CUiMenu* menu);
    // Pixels the item needs in its menu's font; a separator is 0 x 8.
    virtual void MeasureItem(IScreenObject* screen, int* width, int* height);
    virtual void DrawItem(IScreenObject* screen, IUiThemeFace* theme, int state, unsigned align, const RECT& rect);

    bool IsSeparator() const { return (flags_.value & flagSeparator) == flagSeparator; }
    CUiMenu* GetOwnerMenu() const { return owner_; }

private:
    friend class CUiMenu;
    static std::span<const UiAttributeEntry<CUiMenuItem>> AttributeTable();
    void ResolveImage(int index);
    void DrawCheckMark(IScreenObject* screen, int state, const RECT& rect);
    CUiMenu* owner_;
    CUiIntValue id_{0};
    std::uint8_t marker_ = 0;
    std::array<CUiImageResource*, imageCount> images_{};
    std::array<CUiTextValue, imageCount> imageNames_;
    CUiTextValue text_;
    CUiTextValue desc_;
    CUiFlagsValue flags_;
    CUiMenu* subMenu_ = nullptr;
};

// Owns its items. A bar (direction 0) opens sub-menus on click and follows
// the mouse while open; a popup fires "click" when the button is released
// over any item (disabled items and separators included): the chosen item is
// GetHotItem. No command message is sent.
class CUiMenu : public CUiElement {
public:
    CUiMenu();
    // Tells its item and its parent menu that it is gone.
    ~CUiMenu() override;
    // "menuitem" appends an item the menu owns; other tags null.
    CUiNode* CreateChild(const char* tag) override;
    void DestroyChildren() override;
    int QueryFlagB(int) override { return 0; }
    int QueryFlagC(int) override { return 0; }
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    // Escape in a sub-menu closes it back to its parent menu.
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Destroy() override;
    void OnMouseEnter() override {}
    void OnMouseLeave() override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    // Pixels the whole menu needs, items laid along its direction.
    virtual void MeasureMenu(IScreenObject* screen, int* width, int* height);
    virtual unsigned GetPopupDelay() { return unsigned(popupDelay_.value); }
    virtual unsigned SetPopupDelay(unsigned milliseconds);
    virtual int GetDir() { return dir_.value; }
    virtual int SetDir(int dir, bool redraw);
    virtual unsigned GetTextAlign() { return textAlign_.value; }
    virtual unsigned SetTextAlign(unsigned flags, bool redraw);
    // The item at a client point, or -1; also -1 when another element covers
    // the point.
    virtual int ItemFromPoint(int x, int y);
    // The first item with the id, or -1.
    virtual int FindItemById(int id);
    virtual int GetHotItem() { return hot_; }
    // Not checked against the items; answers the old hot item.
    virtual int SetHotItem(int index);
    // The item operations follow CUiItemList's range rule: an index out of
    // range finds nothing (null, -1) and changes nothing (false).
    virtual int GetItemCount() { return items_.Count(); }
    virtual CUiMenuItem* GetItem(int index);
    // Takes the item in at index, clamped to 0..count (a negative index puts
    // it first); false for a null item. The menu becomes its owner.
    virtual bool InsertItem(CUiMenuItem* item, int index);
    // Deletes the item (and its sub-menu); false out of range.
    virtual bool RemoveItem(int index);
    // Closes an open sub-menu first.
    virtual bool DeleteAllItems();
    // Moves the item at `from` before the one now at `to` (to the end when
    // `to` is out of range).
    virtual bool MoveItem(int from, int to);
    virtual int IndexOfItem(CUiMenuItem* item);
    // Client coordinates; false out of range.
    virtual bool GetItemRect(int index, RECT* rect);

    bool IsOpen() const { return open_; }
    CUiMenu* GetOpenPopup() const { return openPopup_; }
    CUiMenuItem* GetOwnerItem() const { return ownerItem_; }
    // Takes the open sub-menu out of the top element (it stays with its item).
    void CloseOpenPopup();

private:
    friend class CUiMenuItem;
    static std::span<const UiAttributeEntry<CUiMenu>> AttributeTable();
    void OpenSubMenu(int index);
    // Sizes of the items along the menu, laid out in `client`.
    std::vector<RECT> LayOut(const RECT& client);
    IScreenObject* Screen();
    CUiEnumValue dir_;
    CUiIntValue popupDelay_{500, true};
    CUiFlagsValue textAlign_;
    CUiItemList<CUiMenuItem> items_;
    int hot_ = -1;
    bool open_ = false;
    CUiMenu* openPopup_ = nullptr;
    CUiMenuItem* ownerItem_ = nullptr; // the item whose sub-menu this is
};

} // namespace kinovane
