/*
 * Implements a menu that runs as a horizontal bar or a vertical popup, with items that measure and
 * draw themselves and may each hold a further menu. Mouse messages arrive in OnMessage, which
 * turns a point into an item index, marks it hot and opens that item's sub-menu through the top
 * element. Painting, hit testing and popup placement share one layout pass, so they agree on where
 * items lie. An item and its sub-menu point at each other, and the parent menu also remembers
 * which sub-menu is open; code that closes, swaps or deletes a menu has to keep these three links
 * consistent.
 */
#include "UiMenu.h"

#include "UiMessages.h"
#include "UiThemeResources.h"
#include "UiTopElement.h"

#include <algorithm>

namespace kinovane {

namespace {

// The numbers matter beyond naming: layout code tests dir_.value as a truth value, so 0 runs items
// left to right and nonzero stacks them downwards.
const UiEnumName kDirNames[] = {{"horz", 0}, {"vert", 1}};
const UiEnumName kAlignNames[] = {{"left", uiTextLeft},     {"right", uiTextRight},     {"top", uiTextTop},
                                  {"bottom", uiTextBottom}, {"hcenter", uiTextHCenter}, {"vcenter", uiTextVCenter}};
const UiEnumName kFlagNames[] = {{"normal", 0}, {"checked", 1}, {"disabled", 2}, {"separator", 3}};
const char* const kImageAttributes[] = {"image", "imagehot", "imagedisabled", "imagechecked", "imagecheckdisabled"};

} // namespace

// ---- item

CUiMenuItem::CUiMenuItem(CUiMenu* owner) : owner_(owner), flags_(kFlagNames, 0) {}

// Images go back through the owner menu, so an item without an owner releases none. subMenu_ is
// emptied before the popup is closed, and the ownerItem_ test afterwards decides who deletes: if
// closing has cut the link, the top element does. Otherwise the link is cut here first, so that
// ~CUiMenu does not reach back into this half-destroyed item.
CUiMenuItem::~CUiMenuItem()
{
    for (CUiImageResource*& image : images_)
        if (image && owner_)
            owner_->ReleaseImage(std::exchange(image, nullptr));
    if (CUiMenu* sub = std::exchange(subMenu_, nullptr)) {
        if (owner_ && owner_->openPopup_ == sub)
            owner_->CloseOpenPopup();
        // A sub-menu that the top element is destroying with its tree is
        // disowned by CloseOpenPopup and deleted there.
        if (sub->ownerItem_ == this) {
            sub->ownerItem_ = nullptr;
            sub->DeleteAllItems();
            delete sub;
        }
    }
}

std::span<const UiAttributeEntry<CUiMenuItem>> CUiMenuItem::AttributeTable()
{
    using M = CUiMenuItem;
    // The image entries follow the order of eImage, since the same index picks both the name and
    // the resolved image. ResolveImage reads the name from imageNames_, so its callback relies on
    // the new text being stored by then.
    static const UiAttributeEntry<M> table[] = {
        {"id", [](M& m) -> CUiValue* { return &m.id_; }, nullptr},
        {"image", [](M& m) -> CUiValue* { return &m.imageNames_[0]; }, [](M& m, const char*) { m.ResolveImage(0); }},
        {"imagehot", [](M& m) -> CUiValue* { return &m.imageNames_[1]; }, [](M& m, const char*) { m.ResolveImage(1); }},
        {"imagedisabled", [](M& m) -> CUiValue* { return &m.imageNames_[2]; },
         [](M& m, const char*) { m.ResolveImage(2); }},
        {"imagechecked", [](M& m) -> CUiValue* { return &m.imageNames_[3]; },
         [](M& m, const char*) { m.ResolveImage(3); }},
        {"imagecheckdisabled", [](M& m) -> CUiValue* { return &m.imageNames_[4]; },
         [](M& m, const char*) { m.ResolveImage(4); }},
        {"text", [](M& m) -> CUiValue* { return &m.text_; }, nullptr},
        {"desc", [](M& m) -> CUiValue* { return &m.desc_; }, nullptr},
        {"flags", [](M& m) -> CUiValue* { return &m.flags_; }, nullptr},
    };
    return table;
}

int CUiMenuItem::SetAttribute(const char* name, const char* text)
{
    return SetAttributeFromTable<CUiMenuItem>(*this, AttributeTable(), name, text);
}

int CUiMenuItem::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetAttributeFromTable<CUiMenuItem>(*this, AttributeTable(), name, buffer, size);
}

// Swaps the held image for the one its stored name now finds. Without an owner there is nowhere to
// look, so the name stays and the image slot is left as it was. An image put in by SetItemImage is
// released here too when the matching attribute is set.
void CUiMenuItem::ResolveImage(int index)
{
    if (!owner_)
        return;
    CUiImageResource*& held = images_[std::size_t(index)];
    if (held)
        owner_->ReleaseImage(held);
    held = owner_->FindImage(imageNames_[std::size_t(index)].value.c_str());
}

CUiNode* CUiMenuItem::CreateChild(const char* tag)
{
    if (UiNameEquals(tag, "menu")) {
        if (!subMenu_) {
            auto* sub = new CUiMenu;
            sub->ownerItem_ = this;
            // Attached without a place in the tree, so that the names of its
            // items' images resolve before it is first opened.
            if (owner_)
                sub->AttachTo(owner_->GetTopElement());
            subMenu_ = sub;
        }
        return subMenu_;
    }
    return CUiNode::CreateChild(tag);
}

void CUiMenuItem::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("MenuItem", buffer, size);
}

int CUiMenuItem::SetId(int id)
{
    return std::exchange(id_.value, id);
}

std::uint8_t CUiMenuItem::SetMarker(std::uint8_t value)
{
    return std::exchange(marker_, value);
}

// The inner loop climbs the parents of one menu; the outer one then hops to the menu holding the
// item that owns it. The hop is needed because a sub-menu has no place in the tree, so its own
// parents would not lead to a font set on the bar or above it.
CUiThemeFont* CUiMenuItem::FindFont()
{
    for (CUiMenu* menu = owner_; menu;) {
        for (CUiElement* element = menu; element; element = element->GetParent())
            if (CUiThemeFont* font = element->GetFont())
                return font;
        menu = menu->ownerItem_ ? menu->ownerItem_->owner_ : nullptr;
    }
    return nullptr;
}

CUiImageResource* CUiMenuItem::GetItemImage(int index)
{
    return (index >= 0 && index < imageCount) ? images_[std::size_t(index)] : nullptr;
}

CUiImageResource* CUiMenuItem::SetItemImage(int index, CUiImageResource* image)
{
    if (index < 0 || index >= imageCount)
        return nullptr;
    return std::exchange(images_[std::size_t(index)], image);
}

// Clearing comes before setting, so a bit named in both masks ends up set. With flags 1, clear 1
// and set 2 the result is 2. The mask keeps the value within the 16 bits of eFlags.
bool CUiMenuItem::ModifyFlags(unsigned clear, unsigned set)
{
    const std::uint32_t old = flags_.value;
    flags_.value = ((old & ~clear) | set) & 0xFFFF;
    return old != flags_.value;
}

void CUiMenuItem::SetChecked(bool checked)
{
    ModifyFlags(flagChecked, checked ? flagChecked : 0);
}

void CUiMenuItem::SetDisabled(bool disabled)
{
    ModifyFlags(flagDisabled, disabled ? flagDisabled : 0);
}

void CUiMenuItem::GetText(char* buffer, std::size_t size)
{
    UiCopyText(text_.value, buffer, size);
}

void CUiMenuItem::SetText(const char* text)
{
    text_.value = text ? text : "";
}

void CUiMenuItem::GetDesc(char* buffer, std::size_t size)
{
    UiCopyText(desc_.value, buffer, size);
}

void CUiMenuItem::SetDesc(const char* text)
{
    desc_.value = text ? text : "";
}

// The old sub-menu is closed before the exchange, because closing during a teardown of the top
// element can itself null subMenu_, and the answer must then be null. Its back link is cut before
// the new one is made, so passing the menu already held leaves it linked.
CUiMenu* CUiMenuItem::SetSubMenu(CUiMenu* menu)
{
    if (owner_ && subMenu_ && owner_->openPopup_ == subMenu_)
        owner_->CloseOpenPopup();
    CUiMenu* old = std::exchange(subMenu_, menu);
    if (old && old->ownerItem_ == this)
        old->ownerItem_ = nullptr;
    if (menu)
        menu->ownerItem_ = this;
    return old;
}

// A caption of 50 x 14 with a 16 x 16 image gives 50 + 16 + 4 + 24 = 94 wide and max(14, 16) + 8 =
// 24 high. With no screen the caption counts as nothing. Either output pointer may be null.
void CUiMenuItem::MeasureItem(IScreenObject* screen, int* width, int* height)
{
    int w = 0, h = 0;
    if (IsSeparator()) {
        if (width)
            *width = 0;
        if (height)
            *height = 8;
        return;
    }
    if (screen && !text_.value.empty()) {
        CUiThemeFont* font = FindFont();
        // The previous font is put back only when one was selected; with no font found the text is
        // measured in whatever the screen currently holds.
        const UiHandle old = font ? screen->SelectFont(font->GetHandle()) : 0;
        screen->GetTextExtent(text_.value.c_str(), int(text_.value.size()), &w, &h);
        if (font)
            screen->SelectFont(old);
    }
    // Only the normal image counts towards the size, so an item does not change its extent when it
    // turns hot, checked or disabled.
    if (CUiImageResource* image = images_[imageNormal]) {
        w += image->GetWidth() + 4;
        h = std::max(h, image->GetHeight());
    }
    if (width)
        *width = w + 24;
    if (height)
        *height = h + 8;
}

// state is 0 for normal, 1 for hot and 2 for disabled, as worked out in CUiMenu::Draw. A checked
// item keeps its checked image while hot. Since an item with both flags is a separator, Draw
// reaches the checked and disabled image only when the whole menu is disabled.
void CUiMenuItem::DrawItem(IScreenObject* screen, IUiThemeFace* theme, int state, unsigned align, const RECT& rect)
{
    int imageIndex = IsChecked() ? imageChecked : imageNormal;
    if (state == 1)
        imageIndex = IsChecked() ? imageChecked : imageHot;
    else if (state == 2)
        imageIndex = IsChecked() ? imageCheckDisabled : imageDisabled;
    if (theme)
        theme->DrawPart(screen, IsSeparator() ? 1 : 3, state, &rect);
    if (IsSeparator())
        return;
    // The last 20 pixels are kept for the arrow or tick. In an item from 0 to 100 the caption
    // stops at 80 and the mark takes 84 to 96.
    RECT textRect{rect.left, rect.top, rect.right - 20, rect.bottom};
    // There is no falling back to the normal image: if the state's own slot is empty, nothing is
    // drawn and the caption starts at the left edge.
    if (CUiImageResource* image = images_[std::size_t(imageIndex)]) {
        screen->SelectImage(image->GetHandle());
        screen->DrawImage(rect.left + 4, (rect.top + rect.bottom) / 2 - image->GetHeight() / 2, image->GetWidth(),
                          image->GetHeight(), image->GetSourceX(), image->GetSourceY());
        textRect.left = rect.left + image->GetWidth() + 2;
    }
    if (!text_.value.empty()) {
        CUiThemeFont* font = FindFont();
        const UiHandle old = font ? screen->SelectFont(font->GetHandle()) : 0;
        // The caption reads on the highlight, and a disabled item looks it.
        const UiColor oldColor = state == 1   ? screen->SetTextColor(UiSystemColor(COLOR_HIGHLIGHTTEXT))
                                 : state == 2 ? screen->SetTextColor(UiSystemColor(COLOR_GRAYTEXT))
                                              : screen->GetTextColor();
        screen->DrawText(text_.value.c_str(), int(text_.value.size()), &textRect, 4, 0,
                         align | uiTextTransparent | uiTextControl);
        screen->SetTextColor(oldColor);
        if (font)
            screen->SelectFont(old);
    }
    // The items of a menu bar open their menus downwards: no arrow beside them.
    const bool inBar = owner_ && owner_->GetDir() == 0;
    const RECT mark{rect.right - 16, rect.top, rect.right - 4, rect.bottom};
    // The arrow wins over the tick, as both use the same slot. In a bar no arrow is drawn, so a
    // checked item with a sub-menu can show its tick there. A checked image replaces the tick.
    if (subMenu_ && theme && !inBar)
        theme->DrawPart(screen, 2, state, &mark);
    else if (IsChecked() && !images_[std::size_t(imageIndex)])
        DrawCheckMark(screen, state, mark);
}

// The colour is worked out again from state because DrawItem has already restored the screen's
// text colour when it calls this.
void CUiMenuItem::DrawCheckMark(IScreenObject* screen, int state, const RECT& rect)
{
    // A tick in the slot a sub-menu arrow would take, in the caption's colour.
    const UiColor color = state == 1   ? UiSystemColor(COLOR_HIGHLIGHTTEXT)
                          : state == 2 ? UiSystemColor(COLOR_GRAYTEXT)
                                       : screen->GetTextColor();
    UiPen old{};
    screen->SetPen(color, 1, &old);
    const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    // Three copies, each one pixel lower, make the stroke thick. For a slot of 84 to 96 by 0 to 24
    // the centre is 90, 12, and the first copy runs from 86, 11 to 88, 13 and up to 93, 8.
    for (int row = 0; row < 3; ++row) {
        screen->DrawLine(cx - 4, cy - 1 + row, cx - 2, cy + 1 + row);
        screen->DrawLine(cx - 2, cy + 1 + row, cx + 3, cy - 4 + row);
    }
    screen->SetPen(old.color, old.width, nullptr);
}

// ---- menu

CUiMenu::CUiMenu() : dir_(kDirNames, 1), textAlign_(kAlignNames, uiTextLeft | uiTextVCenter)
{
    style_.value |= uiStyleHidden;
}

// Clears the parent's pointers directly instead of calling its CloseOpenPopup, which would call
// back into this menu while it is being destroyed. ~CUiMenuItem nulls ownerItem_ first, so this
// block serves menus deleted by some other route.
CUiMenu::~CUiMenu()
{
    if (ownerItem_) {
        if (CUiMenu* parentMenu = ownerItem_->owner_; parentMenu && parentMenu->openPopup_ == this) {
            parentMenu->openPopup_ = nullptr;
            parentMenu->open_ = false;
        }
        ownerItem_->subMenu_ = nullptr;
    }
    DeleteAllItems();
}

std::span<const UiAttributeEntry<CUiMenu>> CUiMenu::AttributeTable()
{
    using M = CUiMenu;
    static const UiAttributeEntry<M> table[] = {
        {"dir", [](M& m) -> CUiValue* { return &m.dir_; }, nullptr},
        {"textalign", [](M& m) -> CUiValue* { return &m.textAlign_; }, nullptr},
        {"popupdelay", [](M& m) -> CUiValue* { return &m.popupDelay_; }, nullptr},
    };
    return table;
}

int CUiMenu::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiMenu, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiMenu::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiMenu, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

void CUiMenu::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Menu", buffer, size);
}

CUiNode* CUiMenu::CreateChild(const char* tag)
{
    if (!UiNameEquals(tag, "menuitem"))
        return nullptr;
    auto* item = new CUiMenuItem(this);
    items_.Append(item);
    return item;
}

// The items live in items_, so they are deleted here before the base class deals with its own
// children.
void CUiMenu::DestroyChildren()
{
    DeleteAllItems();
    CUiElement::DestroyChildren();
}

void CUiMenu::Destroy()
{
    CloseOpenPopup();
    CUiElement::Destroy();
}

// Empties openPopup_ before anything else, so a nested call finds nothing left to close, then
// closes the deeper sub-menus first. open_ and hot_ are left alone; callers that end the menu
// session reset them.
void CUiMenu::CloseOpenPopup()
{
    CUiMenu* sub = std::exchange(openPopup_, nullptr);
    if (!sub)
        return;
    sub->CloseOpenPopup();
    CUiTopElement* top = sub->GetTopElement();
    if (!top)
        return;
    // Being in the popup list tells an ordinary close from a teardown. In the ordinary case the
    // sub-menu is attached again, so that it still has a top element for its screen and image
    // lookups while closed.
    const auto& popups = top->GetPopups();
    if (std::find(popups.begin(), popups.end(), sub) != popups.end()) {
        top->RemovePopup(sub);
        sub->AttachTo(top);
    } else if (sub->ownerItem_) {
        // The top element is destroying its tree and deletes the popup itself.
        sub->ownerItem_->subMenu_ = nullptr;
        sub->ownerItem_ = nullptr;
    }
}

IScreenObject* CUiMenu::Screen()
{
    return top_ ? top_->GetScreen() : nullptr;
}

// Adds up along the direction and takes the largest across it. Items of 60 x 20 and 90 x 20 give
// 90 x 40 in a popup and 150 x 20 in a bar.
void CUiMenu::MeasureMenu(IScreenObject* screen, int* width, int* height)
{
    int w = 0, h = 0;
    for (CUiMenuItem* item : items_) {
        int iw = 0, ih = 0;
        item->MeasureItem(screen, &iw, &ih);
        if (dir_.value) {
            w = std::max(w, iw);
            h += ih;
        } else {
            w += iw;
            h = std::max(h, ih);
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

unsigned CUiMenu::SetPopupDelay(unsigned milliseconds)
{
    return unsigned(std::exchange(popupDelay_.value, int(milliseconds)));
}

int CUiMenu::SetDir(int dir, bool redraw)
{
    const int old = std::exchange(dir_.value, std::int16_t(dir));
    if (redraw && old != dir)
        Invalidate();
    return old;
}

unsigned CUiMenu::SetTextAlign(unsigned flags, bool redraw)
{
    const unsigned old = std::exchange(textAlign_.value, flags);
    if (redraw && old != flags)
        Invalidate();
    return old;
}

// Gives one rectangle per item in item order, so a position in the result is an item index. Each
// spans the client area across the direction and is not clipped along it: items 24 high in a
// client of 90 x 40 give 0 to 24 and 24 to 48. Nothing is cached, so changed captions count at the
// next call.
std::vector<RECT> CUiMenu::LayOut(const RECT& client)
{
    std::vector<RECT> rects;
    rects.reserve(std::size_t(items_.Count()));
    IScreenObject* screen = Screen();
    int at = dir_.value ? client.top : client.left;
    for (CUiMenuItem* item : items_) {
        int w = 0, h = 0;
        item->MeasureItem(screen, &w, &h);
        if (dir_.value) {
            rects.push_back({client.left, at, client.right, at + h});
            at += h;
        } else {
            rects.push_back({at, client.top, at + w, client.bottom});
            at += w;
        }
    }
    return rects;
}

// The mapped point serves only the hit test; the layout is compared with the client point as
// given. Once the hit test has confirmed this menu, checking one axis is enough. The far edge is
// excluded, so a shared border belongs to the next item, and a separator in a bar, being 0 wide,
// is never found.
int CUiMenu::ItemFromPoint(int x, int y)
{
    POINT point{x, y};
    MapPoints(this, nullptr, &point, 1);
    if (!top_ || top_->HitTest(point.x, point.y) != this)
        return -1;
    const std::vector<RECT> rects = LayOut(GetClientRect());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        if (dir_.value ? (y >= r.top && y < r.bottom) : (x >= r.left && x < r.right))
            return int(i);
    }
    return -1;
}

int CUiMenu::FindItemById(int id)
{
    for (int i = 0; i < items_.Count(); ++i)
        if (items_.At(i)->GetId() == id)
            return i;
    return -1;
}

int CUiMenu::SetHotItem(int index)
{
    const int old = std::exchange(hot_, index);
    // Mouse moves set the hot item over and over, so only a change of index causes a repaint.
    if (old != index)
        Invalidate();
    return old;
}

CUiMenuItem* CUiMenu::GetItem(int index)
{
    return items_.At(index);
}

bool CUiMenu::InsertItem(CUiMenuItem* item, int index)
{
    if (!item)
        return false;
    items_.Insert(item, std::clamp(index, 0, GetItemCount()));
    item->owner_ = this;
    // Indices may have shifted, so the old hot index could now name a different item.
    hot_ = -1;
    return true;
}

bool CUiMenu::RemoveItem(int index)
{
    if (!items_.Remove(index))
        return false;
    hot_ = -1;
    return true;
}

bool CUiMenu::DeleteAllItems()
{
    // Done while the items still exist, because closing may need to reach the item that owns the
    // open sub-menu.
    CloseOpenPopup();
    items_.Clear();
    hot_ = -1;
    return true;
}

bool CUiMenu::MoveItem(int from, int to)
{
    CUiMenuItem* item = items_.At(from);
    if (!item)
        return false;
    // Moving an item onto itself succeeds at once and keeps the hot item. A target out of range
    // yields no item, so it passes this test and goes on to the move.
    if (items_.At(to) == item)
        return true;
    items_.MoveBefore(from, to);
    hot_ = -1;
    return true;
}

int CUiMenu::IndexOfItem(CUiMenuItem* item)
{
    return items_.IndexOf(item);
}

bool CUiMenu::GetItemRect(int index, RECT* rect)
{
    // The range is checked before the layout is indexed. A null rect is allowed and makes this a
    // plain test of the index.
    if (index < 0 || index >= GetItemCount())
        return false;
    const RECT r = LayOut(GetClientRect())[std::size_t(index)];
    if (rect)
        *rect = r;
    return true;
}

// Moving within the same item leaves its open sub-menu in place. Any other index closes the
// current one, even if the new item has no sub-menu to show.
void CUiMenu::OpenSubMenu(int index)
{
    CUiMenuItem* item = GetItem(index);
    CUiMenu* sub = item ? item->GetSubMenu() : nullptr;
    if (sub && sub == openPopup_)
        return;
    CloseOpenPopup();
    RECT itemRect;
    if (!sub || !top_ || !GetItemRect(index, &itemRect))
        return;
    int w = 0, h = 0;
    sub->MeasureMenu(Screen(), &w, &h);
    // A popup opens its sub-menu at the item's right edge, a bar below the item. A bar item at 40,
    // 0, 90, 24 with a sub-menu of 120 x 60 gives 40, 24, 160, 84 before the shift from client to
    // top element coordinates.
    POINT corner = dir_.value ? POINT{itemRect.right, itemRect.top} : POINT{itemRect.left, itemRect.bottom};
    MapPoints(this, nullptr, &corner, 1);
    const RECT area{corner.x, corner.y, corner.x + w, corner.y + h};
    top_->OpenPopup(sub, &area, false);
    openPopup_ = sub;
}

void CUiMenu::OnMouseLeave()
{
    // An open bar keeps its item lit while the mouse is in the sub-menu. Only a press on a bar
    // raises open_, so a popup loses its hot item on leaving even with a sub-menu showing.
    if (!open_)
        SetHotItem(-1);
}

LRESULT CUiMenu::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const POINT point = UiPointOf(lparam);
    if (message == WM_KEYDOWN && wparam == VK_ESCAPE && ownerItem_ && ownerItem_->owner_) {
        // An open sub-menu closes back to its parent menu, which keeps it.
        CUiMenu* parentMenu = ownerItem_->owner_;
        parentMenu->CloseOpenPopup();
        parentMenu->open_ = false;
        parentMenu->SetHotItem(-1);
        handled = true;
        return 0;
    }
    if (dir_.value == 0) {
        switch (message) {
        // The second press of a double click also counts as a press, so it toggles the bar once
        // more.
        case WM_LBUTTONDBLCLK:
            OnDoubleClick();
            [[fallthrough]];
        case WM_LBUTTONDOWN:
            // Any press on an open bar closes it, whichever item it lands on.
            if (open_) {
                CloseOpenPopup();
                open_ = false;
                SetHotItem(-1);
            } else {
                const int item = ItemFromPoint(point.x, point.y);
                SetHotItem(item);
                if (item >= 0) {
                    OpenSubMenu(item);
                    // Set even if the item has no sub-menu, so moving along the bar then opens the
                    // menus of its neighbours.
                    open_ = true;
                }
            }
            handled = true;
            return 0;
        case WM_MOUSEMOVE: {
            const int item = ItemFromPoint(point.x, point.y);
            if (open_) {
                // Off the items, an open bar keeps both its hot item and its sub-menu.
                if (item >= 0) {
                    SetHotItem(item);
                    OpenSubMenu(item);
                }
            } else
                SetHotItem(item);
            handled = true;
            return 0;
        }
        default:
            break;
        }
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    }
    switch (message) {
    case WM_MOUSEMOVE: {
        const int item = ItemFromPoint(point.x, point.y);
        if (item >= 0) {
            SetHotItem(item);
            OpenSubMenu(item);
        }
        handled = true;
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        OnDoubleClick();
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        // A press on an item is swallowed, since the choice is made on release. A press elsewhere
        // closes the sub-menu and goes on to the base class.
        if (ItemFromPoint(point.x, point.y) >= 0) {
            handled = true;
            return 0;
        }
        CloseOpenPopup();
        break;
    case WM_LBUTTONUP:
        if (ItemFromPoint(point.x, point.y) >= 0) {
            // The release does not set hot_ itself; the chosen item is the one left there by the
            // last mouse move.
            OnClick();
            handled = true;
            return 0;
        }
        break;
    default:
        break;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiMenu::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeMenu);
    if (!theme)
        return;
    if (!(style_.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &rect);
    const std::vector<RECT> rects = LayOut(rect);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        // Rectangles only advance along the direction, so once one starts past the edge the rest
        // do too.
        if (dir_.value ? r.top >= rect.bottom : r.left >= rect.right)
            break;
        CUiMenuItem* item = items_.At(int(i));
        // Disabled comes before hot, so a disabled item under the mouse is not highlighted.
        int state = !IsEnabled() || !item->IsItemEnabled() ? 2 : int(i) == hot_ ? 1 : 0;
        // A separator carries the disabled bit and would otherwise be drawn in state 2; its state
        // depends on the direction instead.
        if (item->IsSeparator())
            state = dir_.value ? 1 : 0;
        item->DrawItem(screen, theme, state, textAlign_.value, r);
    }
}

} // namespace kinovane
