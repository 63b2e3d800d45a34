/*
 * Shows a strip of tabs above or below a body, and in the body the page of the selected tab.
 * Markup creates the tabs, and each tab creates its page as a child of the control, so tab and
 * page hold pointers to each other that must be cut together. The selected index decides which
 * page is visible and which tab is drawn raised. When the tabs are wider than the strip, a
 * built-in spin button scrolls them by whole tabs; its range is worked out again whenever tabs
 * come, go or move, or the control is laid out.
 */
#include "UiTab.h"

#include "UiBars.h"
#include "UiMessages.h"
#include "UiNotify.h"
#include "UiThemeResources.h"
#include "UiTopElement.h"

#include <algorithm>

namespace kinovane {

namespace {

// The code compares only with 0, so any other value acts as bottom.
const UiEnumName kTabPosNames[] = {{"top", 0}, {"bottom", 1}};

} // namespace

// ---- page

CUiTabPage::CUiTabPage()
{
    // A page starts hidden and appears only through its tab's ShowPage, which places it first.
    style_.value |= uiStyleHidden | uiStyleTransparent;
}

// A page may be destroyed before its tab; clearing the tab's pointer keeps the tab from using a
// dead page.
CUiTabPage::~CUiTabPage()
{
    if (item_)
        item_->page_ = nullptr;
}

void CUiTabPage::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("TabPage", buffer, size);
}

// ---- item

CUiTabItem::CUiTabItem(CUiTab* owner) : owner_(owner), textAlign_(kUiTextAlignNames, uiTextLeft | uiTextVCenter) {}

CUiTabItem::~CUiTabItem()
{
    if (image_ && owner_)
        owner_->ReleaseImage(image_);
    // Both links are cut before the page is destroyed, so its destructor finds no tab to write to.
    // A negative answer from DestroyChild means the control did not take care of the page, and it
    // is deleted here.
    if (CUiTabPage* page = std::exchange(page_, nullptr)) {
        page->item_ = nullptr;
        // The page goes with its tab rather than staying behind unreachable.
        if (owner_ && owner_->DestroyChild(page) < 0)
            delete page;
    }
}

std::span<const UiAttributeEntry<CUiTabItem>> CUiTabItem::AttributeTable()
{
    using T = CUiTabItem;
    // Each entry pairs a name with the value it fills and, where storing is not enough, a callback
    // that applies the new value. Images are looked up and released through the owner, so a tab
    // without one keeps only the name.
    static const UiAttributeEntry<T> table[] = {
        {"image", [](T& t) -> CUiValue* { return &t.imageName_; },
         [](T& t, const char*) {
             if (!t.owner_)
                 return;
             if (t.image_)
                 t.owner_->ReleaseImage(t.image_);
             t.image_ = t.owner_->FindImage(t.imageName_.value.c_str());
         }},
        {"text", [](T& t) -> CUiValue* { return &t.text_; }, nullptr},
        {"textalign", [](T& t) -> CUiValue* { return &t.textAlign_; }, nullptr},
        {"length", [](T& t) -> CUiValue* { return &t.length_; },
         [](T& t, const char*) {
             if (t.owner_)
                 t.owner_->Relayout();
         }},
    };
    return table;
}

int CUiTabItem::SetAttribute(const char* name, const char* text)
{
    return SetAttributeFromTable<CUiTabItem>(*this, AttributeTable(), name, text);
}

int CUiTabItem::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetAttributeFromTable<CUiTabItem>(*this, AttributeTable(), name, buffer, size);
}

// A tab takes one page, and a second "tabpage" is refused with null. The page is added to the
// control rather than to the tab, because the tab is not an element and cannot parent one.
CUiNode* CUiTabItem::CreateChild(const char* tag)
{
    if (!UiNameEquals(tag, "tabpage") || page_ || !owner_)
        return nullptr;
    auto* page = new CUiTabPage;
    page->item_ = this;
    page_ = page;
    owner_->AddChild(page, 0, 0);
    return page;
}

void CUiTabItem::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("TabItem", buffer, size);
}

// The nearest font wins, from the control outwards. Null means no ancestor has one, and callers
// then keep the font already selected on the screen.
CUiThemeFont* CUiTabItem::GetFont()
{
    for (CUiElement* element = owner_; element; element = element->GetParent())
        if (CUiThemeFont* font = element->GetFont())
            return font;
    return nullptr;
}

void CUiTabItem::ShowPage(bool show, bool redraw)
{
    if (!page_ || !owner_)
        return;
    if (show) {
        RECT area;
        owner_->GetPageRect(&area);
        // The page sits 2 pixels inside the body on each side, so the edge of the body drawn by
        // Draw stays visible. Hidden pages are not resized; they are placed when next shown.
        page_->SetRect(UiInflate(area, -2));
    }
    page_->Show(show, redraw);
}

unsigned CUiTabItem::SetTextAlign(unsigned flags)
{
    return std::exchange(textAlign_.value, flags);
}

// A length of -1 means measured from the text; any other value is used as it is. Text 40 wide
// gives 46, or 65 with an image. Without a screen the text counts as 0, leaving only the padding
// of 6 or 25.
int CUiTabItem::GetLength(IScreenObject* screen)
{
    if (length_.value != -1)
        return length_.value;
    int width = 0, height = 0;
    if (screen && !text_.value.empty()) {
        CUiThemeFont* font = GetFont();
        const UiHandle old = font ? screen->SelectFont(font->GetHandle()) : 0;
        screen->GetTextExtent(text_.value.c_str(), int(text_.value.size()), &width, &height);
        if (font)
            screen->SelectFont(old);
    }
    return width + (image_ ? 25 : 6);
}

int CUiTabItem::SetLength(int length)
{
    return std::exchange(length_.value, length);
}

// Releases nothing: the old image goes back to the caller, while the new one is released by the
// destructor or by the next "image" attribute.
CUiImageResource* CUiTabItem::SetImage(CUiImageResource* image)
{
    return std::exchange(image_, image);
}

// A tab without text draws no image either.
void CUiTabItem::DrawContent(IScreenObject* screen, int state, const RECT& rect)
{
    if (text_.value.empty())
        return;
    RECT p = rect;
    p.right -= 3;
    if (image_) {
        screen->SelectImage(image_->GetHandle());
        // The 16-pixel image is centred on the tab's height: in a tab from 0 to 24 it starts at 4.
        // With 3 pixels on either side it takes up the 22 by which the text moves right.
        screen->DrawImage(p.left + 3, (p.top + p.bottom) / 2 - 8, 16, 16, image_->GetSourceX(), image_->GetSourceY());
        p.left += 22;
    }
    CUiThemeFont* font = GetFont();
    const UiHandle old = font ? screen->SelectFont(font->GetHandle()) : 0;
    // A disabled tab (states 2 and 7) shows its caption in the system's grey.
    const bool disabled = state % 5 == 2;
    // An enabled tab only reads the current colour, so that restoring it below changes nothing.
    const UiColor oldColor = disabled ? screen->SetTextColor(UiSystemColor(COLOR_GRAYTEXT)) : screen->GetTextColor();
    screen->DrawText(text_.value.c_str(), int(text_.value.size()), &p, 3, 0,
                     textAlign_.value | uiTextTransparent | uiTextControl);
    screen->SetTextColor(oldColor);
    if (font)
        screen->SelectFont(old);
}

// ---- tab control

CUiTab::CUiTab() : tabPos_(kTabPosNames, 0) {}

std::span<const UiAttributeEntry<CUiTab>> CUiTab::AttributeTable()
{
    using T = CUiTab;
    // Setting "sel" switches the page directly and does not go through SetCurSel, so it sends no
    // UIM_COMMAND and fires no "selchange".
    static const UiAttributeEntry<T> table[] = {
        {"sel", [](T& t) -> CUiValue* { return &t.sel_; }, [](T& t, const char*) { t.ShowSelectedPage(); }},
        {"tabheight", [](T& t) -> CUiValue* { return &t.tabHeight_; }, nullptr},
        {"tabpos", [](T& t) -> CUiValue* { return &t.tabPos_; }, [](T& t, const char*) { t.Relayout(); }},
    };
    return table;
}

int CUiTab::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiTab, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiTab::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiTab, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

int CUiTab::GetValueText(char* buffer, std::size_t size)
{
    return sel_.Format(buffer, size);
}

void CUiTab::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Tab", buffer, size);
}

// Null until the control belongs to a top element; tab lengths are then measured without their
// text.
IScreenObject* CUiTab::Screen()
{
    return top_ ? top_->GetScreen() : nullptr;
}

// Hides every page instead of just the previous one, since the attribute has already overwritten
// the old index. If the index names no tab, the body stays empty.
void CUiTab::ShowSelectedPage()
{
    for (CUiTabItem* item : items_)
        item->ShowPage(false, false);
    if (CUiTabItem* item = GetItem(sel_.value))
        item->ShowPage(true, false);
    Invalidate();
}

CUiNode* CUiTab::CreateChild(const char* tag)
{
    if (!UiNameEquals(tag, "tabitem"))
        return nullptr;
    auto* item = new CUiTabItem(this);
    items_.Append(item);
    UpdateScroll();
    return item;
}

// The order matters. Tabs go first, because each destroys its page through this control's child
// list. The scroller is a member, not a heap object, so it must leave that list before the base
// destroys the children; it may be missing from it if Create has not run.
void CUiTab::DestroyChildren()
{
    DeleteAllItems();
    if (std::find(children_.begin(), children_.end(), &scroller_) != children_.end())
        RemoveChild(&scroller_);
    CUiElement::DestroyChildren();
}

void CUiTab::Create()
{
    AddChild(&scroller_, 0, 0);
    // Stays hidden until UpdateScroll finds that the tabs overflow.
    scroller_.Show(false, false);
    scroller_.SetDir(0);
    scroller_.SetWrap(false);
    scroller_.SetRepeatInterval(150);
    CUiElement::Create();
}

int CUiTab::ScrollerWidth()
{
    // A tab control narrower than the buttons need keeps half its strip for
    // the tabs themselves.
    RECT strip;
    GetStripRect(&strip);
    // A strip 40 wide gives the buttons at most 20, and a negative width gives 0.
    return std::max(0, std::min<int>(kScrollerWidth, (strip.right - strip.left) / 2));
}

void CUiTab::Relayout()
{
    const RECT c = GetClientRect();
    const int width = ScrollerWidth();
    // The buttons are never taller than the strip, so they cannot reach into the body.
    const int height = std::max(0, std::min(kScrollerHeight, tabHeight_.value));
    if (tabPos_.value == 0)
        scroller_.SetRect({c.right - width, c.top, c.right, c.top + height});
    else
        scroller_.SetRect({c.right - width, c.bottom - height, c.right, c.bottom});
    UpdateScroll();
    // The shown page follows the body's size.
    if (CUiTabItem* item = GetItem(sel_.value); item && item->GetPage() && item->GetPage()->IsVisible())
        item->ShowPage(true, false);
    Layout();
}

// The body and the strip share out the client height: with tabs 24 high on top of a control 200
// high, the strip is 0 to 24 and the body 24 to 200.
void CUiTab::GetPageRect(RECT* rect)
{
    if (!rect)
        return;
    RECT c = GetClientRect();
    if (tabPos_.value == 0)
        c.top += tabHeight_.value;
    else
        c.bottom -= tabHeight_.value;
    *rect = c;
}

void CUiTab::GetStripRect(RECT* rect)
{
    if (!rect)
        return;
    RECT c = GetClientRect();
    if (tabPos_.value == 0)
        c.bottom = c.top + tabHeight_.value;
    else
        c.top = c.bottom - tabHeight_.value;
    // The inset leaves room for the first tab, which Draw widens by 2 pixels to the left when it
    // is selected.
    c.left += 5;
    *rect = c;
}

// Adds up lengths from the first visible tab. With the strip starting at 5, tab 1 first, and tabs
// 1 and 2 being 60 and 40 long, tab 2 spans 65 to 105. Answers 0, leaving the rectangle untouched,
// for tabs scrolled off or starting past the strip; a tab that starts inside may still run over
// its right end. A null rectangle just asks whether the tab shows.
int CUiTab::GetItemRect(int index, RECT* rect)
{
    RECT strip;
    GetStripRect(&strip);
    const int first = GetFirstVisible();
    if (index < first || index >= GetItemCount())
        return 0;
    IScreenObject* screen = Screen();
    int x = strip.left;
    for (int i = first; i < GetItemCount(); ++i) {
        const int w = items_.At(i)->GetLength(screen);
        if (i == index) {
            if (rect)
                *rect = {x, strip.top, x + w, strip.bottom};
            return 1;
        }
        x += w;
        if (x >= strip.right)
            return 0;
    }
    return 0;
}

// Choosing the current index does nothing and notifies nobody. An index without a tab, such as -1,
// still notifies and hides the old page.
int CUiTab::SetCurSel(int index, bool redraw)
{
    if (index == sel_.value)
        return sel_.value;
    const int old = std::exchange(sel_.value, index);
    // The new index is already stored when the parent and the event handlers hear of it, but the
    // pages have not been switched yet.
    UiNotifyParentRoute(parent_, UIM_COMMAND, WPARAM(index), UiSender(this));
    FireEvent("selchange");
    if (CUiTabItem* item = GetItem(old))
        item->ShowPage(false, false);
    if (CUiTabItem* item = GetItem(index)) {
        item->ShowPage(true, false);
        const int first = GetFirstVisible();
        if (index < first)
            scroller_.SetPos(index, true);
        else if (index > first) {
            RECT strip;
            GetStripRect(&strip);
            IScreenObject* screen = Screen();
            int x = strip.left;
            // The walk may stop early once x is past the strip; the exact start no longer matters,
            // because the tab is out of view anyway.
            for (int i = first; i < index && x <= strip.right; ++i)
                x += items_.At(i)->GetLength(screen);
            const int end = x + item->GetLength(screen);
            // A tab starting behind the scroll buttons becomes the first visible one, while a tab
            // only cut off by them moves the strip on by one. With the limit at 175, a tab from
            // 180 to 220 is the first case and one from 150 to 190 the second.
            if (x > strip.right - ScrollerWidth())
                scroller_.SetPos(index, true);
            else if (end > strip.right - ScrollerWidth())
                scroller_.SetPos(first + 1, true);
        }
    }
    if (redraw)
        Invalidate();
    return old;
}

int CUiTab::SetTabHeight(int height, bool redraw)
{
    const int old = std::exchange(tabHeight_.value, height);
    if (redraw && old != height)
        Invalidate();
    return old;
}

int CUiTab::SetTabPos(int pos, bool redraw)
{
    const int old = std::exchange(tabPos_.value, std::int16_t(pos));
    if (redraw && old != pos)
        Invalidate();
    return old;
}

int CUiTab::SetHotItem(int index, bool redraw)
{
    const int old = std::exchange(hot_, index);
    if (redraw && old != index)
        Invalidate();
    return old;
}

int CUiTab::InsertItem(CUiTabItem* item, int index)
{
    if (!item)
        return 0;
    items_.Insert(item, index);
    UpdateScroll();
    return 1;
}

// Deleting the selected tab leaves none selected, and no other page is opened in its place. With
// tab 3 selected, deleting tab 1 makes the selection 2. The hot index is dropped because it may
// now name a different tab.
int CUiTab::DeleteItem(int index)
{
    if (!items_.Remove(index))
        return 0;
    // Indexes after the removed tab move down by one.
    if (sel_.value == index)
        sel_.value = -1;
    else if (sel_.value > index)
        --sel_.value;
    hot_ = -1;
    UpdateScroll();
    Invalidate();
    return 1;
}

int CUiTab::DeleteAllItems()
{
    items_.Clear();
    sel_.value = -1;
    hot_ = -1;
    UpdateScroll();
    return 1;
}

int CUiTab::MoveItem(int from, int to)
{
    CUiTabItem* item = GetItem(from);
    if (!item)
        return 0;
    // Remembered by pointer, since the move shifts indexes: with A selected in A, B, C, moving C
    // before A turns the selection from 0 into 1.
    CUiTabItem* selected = GetItem(sel_.value);
    CUiTabItem* before = GetItem(to);
    if (before != item)
        items_.MoveBefore(from, to);
    // The selection keeps naming the same tab.
    if (selected)
        sel_.value = FindItem(selected);
    UpdateScroll();
    Invalidate();
    return 1;
}

int CUiTab::FindItem(CUiTabItem* item)
{
    return items_.IndexOf(item);
}

CUiTabItem* CUiTab::GetItem(int index)
{
    return items_.At(index);
}

int CUiTab::HitTestItem(int x, int y)
{
    RECT strip;
    GetStripRect(&strip);
    if (!UiPointInRect(strip, x, y) || !top_)
        return -1;
    POINT point{x, y};
    MapPoints(this, nullptr, &point, 1);
    // The strip test alone is not enough: the scroll buttons or another element may lie over the
    // tabs, and a point on those must not count as a tab.
    if (top_->HitTest(point.x, point.y) != this)
        return -1;
    for (int i = GetFirstVisible(); i < GetItemCount(); ++i) {
        RECT r;
        if (!GetItemRect(i, &r))
            break;
        // Only x is compared, as the strip test has settled y. The right edge is excluded, so
        // neighbouring tabs never share a pixel.
        if (x >= r.left && x < r.right)
            return i;
    }
    return -1;
}

void CUiTab::UpdateScroll()
{
    // While markup is loading, each new tab would repeat this work on an unfinished list.
    if (IsLoading())
        return;
    RECT strip;
    GetStripRect(&strip);
    const int w = strip.right - strip.left;
    IScreenObject* screen = Screen();
    int total = 0;
    for (CUiTabItem* item : items_)
        total += item->GetLength(screen);
    const bool overflow = w < total;
    int fit = 0, width = 0;
    // Counts from the last tab backwards how many fit beside the buttons, so that scrolling stops
    // once the last tab is in view. Five tabs of 60 in a strip of 200 with buttons of 30 leave
    // 170, so 2 fit and the range is 0 to 3.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        width += items_.At(i)->GetLength(screen);
        if (width > w - ScrollerWidth())
            break;
        ++fit;
    }
    // Even a last tab wider than the strip must remain reachable. With no tabs the range becomes 0
    // to -1, where the minimum wins and the position is 0.
    fit = std::max(fit, 1);
    scroller_.SetRange(0, GetItemCount() - fit);
    scroller_.Show(overflow, true);
    // The buttons are hidden now, so the user could not scroll back to the first tab.
    if (!overflow)
        scroller_.SetPos(0, false);
}

void CUiTab::InvalidateStrip(int grow)
{
    RECT strip;
    GetStripRect(&strip);
    strip = UiInflate(strip, grow);
    InvalidateRect(&strip);
}

LRESULT CUiTab::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const POINT point = UiPointOf(lparam);
    switch (message) {
    case WM_MOUSEMOVE: {
        const int i = HitTestItem(point.x, point.y);
        if (i != hot_) {
            hot_ = i;
            InvalidateStrip(0);
        }
        // Capture is held while the pointer is on a tab, so the move that leaves the control still
        // arrives here, clears the hot tab and lets the capture go.
        SetCapture(i != -1);
        handled = true;
        return 0;
    }
    case WM_LBUTTONDOWN:
    // Windows reports the second of two quick presses as a double click; treating it as a press
    // lets fast clicks on different tabs each select.
    case WM_LBUTTONDBLCLK: {
        const int i = HitTestItem(point.x, point.y);
        if (i >= 0)
            SetCurSel(i, true);
        handled = true;
        return 0;
    }
    // Scrolling moves the tabs under the pointer, so the hot index is stale. The extra 2 pixels
    // cover the selected tab, which is drawn beyond the strip.
    case UIM_NOTIFY:
        hot_ = -1;
        InvalidateStrip(2);
        handled = true;
        return 0;
    default:
        break;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiTab::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeTab);
    if (!theme)
        return;
    const bool top = tabPos_.value == 0;
    const int height = tabHeight_.value;
    // Transparency leaves out only the band behind the tabs; the body is still drawn.
    if (!(style_.value & uiStyleTransparent)) {
        RECT band = rect;
        if (top)
            band.bottom = std::min(rect.bottom, rect.top + height);
        else
            band.top = std::max(rect.top, rect.bottom - height);
        theme->DrawPart(screen, 0, 0, &band);
    }
    RECT body;
    GetPageRect(&body);
    theme->DrawPart(screen, 1, 0, &body);
    // Tab states come in two sets of five, 0 to 4 on top and 5 to 9 at the bottom: plain, hot,
    // disabled, selected, and selected with focus. A hot tab at the bottom is 6.
    const int base = top ? 0 : 5;
    const bool disabled = LooksDisabled();
    // Tabs end where the scroll buttons begin: the buttons never cover a caption.
    RECT tabsArea = rect;
    if (scroller_.IsVisible())
        tabsArea.right = std::min(tabsArea.right, scroller_.GetRect().left);
    const CUiClipScope clip(screen, tabsArea);
    RECT selectedRect{};
    bool selectedShown = false;
    for (int i = GetFirstVisible(); i < GetItemCount(); ++i) {
        RECT r;
        if (!GetItemRect(i, &r))
            break;
        // The selected tab is put off until the end, because it overlaps its neighbours and must
        // be painted over them.
        if (i == sel_.value) {
            selectedRect = r;
            selectedShown = true;
            continue;
        }
        if (top)
            r.top += 3;
        else
            r.bottom -= 3;
        const int state = base + (disabled ? 2 : i == hot_ ? 1 : 0);
        theme->DrawPart(screen, 2, state, &r);
        items_.At(i)->DrawContent(screen, state, r);
    }
    if (!selectedShown)
        return;
    RECT r = selectedRect;
    int state;
    if (disabled) {
        if (top)
            r.top += 3;
        else
            r.bottom -= 3;
        state = base + 2;
    } else {
        // Two pixels wider on each side and two into the body, the selected tab covers the body's
        // edge and looks joined to its page. A disabled one is drawn as low as the others.
        r.left -= 2;
        r.right += 2;
        if (top)
            r.bottom += 2;
        else
            r.top -= 2;
        state = base + (HasFocus() ? 4 : 3);
    }
    theme->DrawPart(screen, 2, state, &r);
    items_.At(sel_.value)->DrawContent(screen, state, r);
    if (!disabled && HasFocus())
        DrawFocusFrame(screen, UiInflate(r, -3), screen->GetTextColor());
}

} // namespace kinovane
