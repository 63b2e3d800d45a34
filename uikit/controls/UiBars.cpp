/*
 * Implements a status bar made of panes and a tool bar made of buttons, both painted through a
 * theme. Panes and buttons are plain objects in their bar's list and keep a pointer back to it,
 * through which they find and return images. Attributes reach them by name through static tables,
 * some of whose entries run a hook. Positions are not stored: drawing and hit testing both compute
 * the rectangles from the current widths and heights. In the tool bar, mouse messages drive a hot
 * index, a hot state and a tracking flag, which decide the painting and the messages sent to the
 * parent.
 */
#include "UiBars.h"

#include "UiMessages.h"
#include "UiNotify.h"
#include "UiThemeResources.h"
#include "UiTopElement.h"

#include <algorithm>

namespace kinovane {

namespace {

const UiEnumName kAlignNames[] = {{"left", uiTextLeft},     {"right", uiTextRight},     {"top", uiTextTop},
                                  {"bottom", uiTextBottom}, {"hcenter", uiTextHCenter}, {"vcenter", uiTextVCenter}};
const UiEnumName kDirNames[] = {{"horz", 0}, {"vert", 1}};
// These numbers must agree with the button's style constants, since the stored value is compared
// with them directly.
const UiEnumName kStyleNames[] = {
    {"button", 0}, {"checkbutton", 1}, {"checkgroup", 2}, {"separator", 3}, {"dropdown", 4}};
// SetState treats the state as a set of bits: 1 and 2 are separate, so a button can be checked and
// disabled at once.
const UiEnumName kStateNames[] = {{"normal", 0}, {"checked", 1}, {"disabled", 2}};

// Whether the top element's hit test at a point of `element` answers it.
bool HitsItself(CUiElement* element, int x, int y)
{
    CUiTopElement* top = element->GetTopElement();
    if (!top)
        return false;
    POINT point{x, y};
    // The point arrives in the element's own coordinates and has to be mapped before the top
    // element can test it. If another element answers at that place, the result is false.
    element->MapPoints(element, nullptr, &point, 1);
    return top->HitTest(point.x, point.y) == element;
}

} // namespace

const std::span<const UiEnumName> kUiTextAlignNames = kAlignNames;

// ---- status pane

CUiStatusPane::CUiStatusPane(CUiStatusBar* owner) : owner_(owner), textAlign_(kAlignNames, uiTextLeft | uiTextVCenter)
{
}

CUiStatusPane::~CUiStatusPane()
{
    // The image came from the bar's FindImage and goes back to the same bar, so the bar must still
    // exist when a pane dies.
    if (image_ && owner_)
        owner_->ReleaseImage(image_);
}

std::span<const UiAttributeEntry<CUiStatusPane>> CUiStatusPane::AttributeTable()
{
    using P = CUiStatusPane;
    // Each entry gives a name, a function that finds the value in the object, and an optional
    // hook. The table is static and shared by all panes, which is why the functions take the pane
    // as a parameter.
    static const UiAttributeEntry<P> table[] = {
        {"width", [](P& p) -> CUiValue* { return &p.width_; }, nullptr},
        {"image", [](P& p) -> CUiValue* { return &p.imageName_; },
         [](P& p, const char*) {
             if (!p.owner_)
                 return;
             // The old image goes back before the assignment below overwrites the pane's pointer
             // to it.
             if (p.image_)
                 p.owner_->ReleaseImage(p.image_);
             p.image_ = p.owner_->FindImage(p.imageName_.value.c_str());
         }},
        {"text", [](P& p) -> CUiValue* { return &p.text_; }, [](P& p, const char*) { p.hasText_ = true; }},
        {"textalign", [](P& p) -> CUiValue* { return &p.textAlign_; }, nullptr},
    };
    return table;
}

int CUiStatusPane::SetAttribute(const char* name, const char* text)
{
    return SetAttributeFromTable<CUiStatusPane>(*this, AttributeTable(), name, text);
}

int CUiStatusPane::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetAttributeFromTable<CUiStatusPane>(*this, AttributeTable(), name, buffer, size);
}

void CUiStatusPane::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("StatusPane", buffer, size);
}

void CUiStatusPane::SetWidth(int width)
{
    // A negative width would make PaneRects place the next pane back over this one, so it becomes
    // 0.
    width_.value = std::max(width, 0);
}

void CUiStatusPane::SetText(const char* text)
{
    text_.value = text ? text : "";
    // Set even for a null or empty text: Draw tells a pane with an empty text from one that never
    // had any.
    hasText_ = true;
}

void CUiStatusPane::Draw(IScreenObject* screen, bool separator, const RECT& rect)
{
    // A pane that was never given a text paints neither its separator nor its image.
    if (!hasText_)
        return;
    RECT p = rect;
    if (separator) {
        UiPen old{};
        // The first call saves the old pen for the restore further down; the second passes null so
        // that the saved pen is not overwritten. In a pane from 0 to 100 the dark line is at x 98,
        // the light one at 99, and the content ends at 97.
        screen->SetPen(UiSystemColor(COLOR_BTNSHADOW), 1, &old);
        screen->DrawLine(p.right - 2, p.top + 4, p.right - 2, p.bottom - 4);
        screen->SetPen(UiSystemColor(COLOR_BTNHIGHLIGHT), 1, nullptr);
        screen->DrawLine(p.right - 1, p.top + 4, p.right - 1, p.bottom - 4);
        screen->SetPen(old.color, old.width, nullptr);
        p.right -= 3;
    }
    if (image_) {
        screen->SelectImage(image_->GetHandle());
        // The image is drawn 16 by 16 and centred vertically: between 0 and 20 it starts at 10 - 8
        // = 2. It begins 3 in from the left, and the 22 added next leave another 3 between it and
        // the text area.
        screen->DrawImage(p.left + 3, (p.top + p.bottom) / 2 - 8, 16, 16, image_->GetSourceX(), image_->GetSourceY());
        p.left += 22;
    }
    screen->DrawText(text_.value.c_str(), int(text_.value.size()), &p, 3, 0,
                     textAlign_.value | uiTextTransparent | uiTextControl);
}

// ---- status bar

std::span<const UiAttributeEntry<CUiStatusBar>> CUiStatusBar::AttributeTable()
{
    using S = CUiStatusBar;
    static const UiAttributeEntry<S> table[] = {
        {"rightalign", [](S& s) -> CUiValue* { return &s.rightAlign_; }, nullptr},
    };
    return table;
}

int CUiStatusBar::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiStatusBar, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiStatusBar::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiStatusBar, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

void CUiStatusBar::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("StatusBar", buffer, size);
}

CUiNode* CUiStatusBar::CreateChild(const char* tag)
{
    if (!UiNameEquals(tag, "statuspane"))
        return nullptr;
    auto* pane = new CUiStatusPane(this);
    // Once appended, the pane takes part in the layout, before its attributes are set.
    panes_.Append(pane);
    return pane;
}

void CUiStatusBar::RemoveAllPanes()
{
    panes_.Clear();
}

void CUiStatusBar::DestroyChildren()
{
    // The base class knows nothing of panes_, so the list has to be emptied here.
    RemoveAllPanes();
    CUiElement::DestroyChildren();
}

CUiStatusPane* CUiStatusBar::GetPane(int index) const
{
    return panes_.At(index);
}

std::vector<RECT> CUiStatusBar::PaneRects(const RECT& c)
{
    std::vector<RECT> rects(std::size_t(panes_.Count()));
    const int count = panes_.Count();
    // The last pane takes whatever is left and its own width is not used. Widths 50, 80 and 40 in
    // a bar from 0 to 300 give 0-50, 50-130 and 130-300.
    if (!rightAlign_.value) {
        int x = c.left;
        for (int i = 0; i < count; ++i) {
            const int right = i == count - 1 ? c.right : x + panes_.At(i)->GetWidth();
            rects[std::size_t(i)] = {x, c.top, right, c.bottom};
            x = right;
        }
    } else {
        // Laid out from the right, with the first pane taking the rest: widths 50, 80 and 40 in 0
        // to 300 give 260-300, 180-260 and 0-180. The results are still stored by pane index, not
        // in the order of computing.
        int x = c.right;
        for (int i = count - 1; i >= 0; --i) {
            const int left = i == 0 ? c.left : x - panes_.At(i)->GetWidth();
            rects[std::size_t(i)] = {left, c.top, x, c.bottom};
            x = left;
        }
    }
    return rects;
}

int CUiStatusBar::HitTestPane(int x, int y)
{
    if (!HitsItself(this, x, y))
        return -1;
    // Takes the layout from the function Draw uses, so a change to PaneRects keeps painting and
    // hit testing in step.
    const std::vector<RECT> rects = PaneRects(GetClientRect());
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (UiPointInRect(rects[i], x, y))
            return int(i);
    return -1;
}

LRESULT CUiStatusBar::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    // The second press of a double click arrives as WM_LBUTTONDBLCLK instead, so a double click
    // calls OnClick once and OnDoubleClick once. Both messages still go on to the base class,
    // which decides about handled.
    if (message == WM_LBUTTONDOWN)
        OnClick();
    else if (message == WM_LBUTTONDBLCLK)
        OnDoubleClick();
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiStatusBar::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeStatusBar);
    if (!theme)
        return;
    // The transparent style matters just for a bar without panes; otherwise each pane paints its
    // own background as part 1.
    if (panes_.Empty()) {
        if (!(style_.value & uiStyleTransparent))
            theme->DrawPart(screen, 0, 0, &rect);
        return;
    }
    const std::vector<RECT> rects = PaneRects(rect);
    const int count = panes_.Count();
    for (int n = 0; n < count; ++n) {
        // Left-aligned panes are painted left to right, right-aligned ones
        // from the right.
        const int i = rightAlign_.value ? count - 1 - n : n;
        const RECT& pane = rects[std::size_t(i)];
        theme->DrawPart(screen, 1, 0, &pane);
        // The last pane has no separator in either alignment, because it is the one at the right
        // end of the bar.
        panes_.At(i)->Draw(screen, i != count - 1, pane);
        // Stops once a pane reaches the far edge. With a width of 120 in a bar from 0 to 100, the
        // last pane would run from 120 back to 100 and must not be painted.
        if (rightAlign_.value ? pane.left < rect.left : pane.right >= rect.right)
            break;
    }
}

// ---- tool-bar button

CUiToolBarButton::CUiToolBarButton(CUiToolBar* owner) : owner_(owner), style_(kStyleNames, 0), state_(kStateNames, 0) {}

CUiToolBarButton::~CUiToolBarButton()
{
    // Covers images set through SetImage as well as those found by name, so the button gives back
    // whatever it holds at the end.
    for (CUiImageResource*& image : images_)
        if (image && owner_)
            owner_->ReleaseImage(std::exchange(image, nullptr));
}

std::span<const UiAttributeEntry<CUiToolBarButton>> CUiToolBarButton::AttributeTable()
{
    using B = CUiToolBarButton;
    // The indexes 0, 1 and 2 given to ResolveImage must match imageNormal, imageHot and
    // imageDisabled, by which Draw picks the picture.
    static const UiAttributeEntry<B> table[] = {
        {"id", [](B& b) -> CUiValue* { return &b.id_; }, nullptr},
        {"text", [](B& b) -> CUiValue* { return &b.text_; }, nullptr},
        {"tip", [](B& b) -> CUiValue* { return &b.tip_; }, nullptr},
        {"desc", [](B& b) -> CUiValue* { return &b.desc_; }, nullptr},
        {"state", [](B& b) -> CUiValue* { return &b.state_; }, nullptr},
        {"style", [](B& b) -> CUiValue* { return &b.style_; }, nullptr},
        {"width", [](B& b) -> CUiValue* { return &b.width_; }, nullptr},
        {"height", [](B& b) -> CUiValue* { return &b.height_; }, nullptr},
        {"image", [](B& b) -> CUiValue* { return &b.imageNames_[0]; }, [](B& b, const char*) { b.ResolveImage(0); }},
        {"imagehot", [](B& b) -> CUiValue* { return &b.imageNames_[1]; }, [](B& b, const char*) { b.ResolveImage(1); }},
        {"imagedisabled", [](B& b) -> CUiValue* { return &b.imageNames_[2]; },
         [](B& b, const char*) { b.ResolveImage(2); }},
    };
    return table;
}

int CUiToolBarButton::SetAttribute(const char* name, const char* text)
{
    return SetAttributeFromTable<CUiToolBarButton>(*this, AttributeTable(), name, text);
}

int CUiToolBarButton::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetAttributeFromTable<CUiToolBarButton>(*this, AttributeTable(), name, buffer, size);
}

void CUiToolBarButton::ResolveImage(int index)
{
    // Without a bar there is nowhere to look up an image; the name stays stored. The index is not
    // checked here, so callers must pass one below imageCount.
    if (!owner_)
        return;
    CUiImageResource*& held = images_[std::size_t(index)];
    if (held)
        owner_->ReleaseImage(held);
    held = owner_->FindImage(imageNames_[std::size_t(index)].value.c_str());
}

void CUiToolBarButton::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ToolBarButton", buffer, size);
}

CUiThemeFont* CUiToolBarButton::GetFont()
{
    // The nearest font wins, from the bar upwards through its parents. Null means that none has
    // one, and the callers then keep the font already selected on the screen.
    for (CUiElement* element = owner_; element; element = element->GetParent())
        if (CUiThemeFont* font = element->GetFont())
            return font;
    return nullptr;
}

unsigned CUiToolBarButton::SetId(unsigned id)
{
    // The casts keep the bit pattern, so an id of 0xFFFFFFFF is stored as -1 and comes back
    // unchanged.
    return unsigned(std::exchange(id_.value, int(id)));
}

int CUiToolBarButton::SetStyle(int style)
{
    return std::exchange(style_.value, std::int16_t(style));
}

bool CUiToolBarButton::SetState(unsigned mask, unsigned value)
{
    const std::uint32_t old = state_.value;
    // Clears the bits in mask, sets those in value and keeps the low 16: old 1 with mask 3 and
    // value 2 gives 2. Nothing is redrawn; the result tells the caller whether the state changed.
    state_.value = ((old & ~mask) | value) & 0xFFFF;
    return old != state_.value;
}

int CUiToolBarButton::GetWidth(IScreenObject* screen)
{
    if (style_.value == styleSeparator)
        return 8;
    // Zero is a real width; a negative value asks for the width to be worked out from image and
    // text.
    if (width_.value >= 0)
        return width_.value;
    int textWidth = 0, height = 0;
    // The text can be measured only with a screen; without one it counts as 0 wide. The button's
    // font is selected for measuring and the previous one put back, since the screen is shared.
    if (screen && !text_.value.empty()) {
        CUiThemeFont* font = GetFont();
        const UiHandle old = font ? screen->SelectFont(font->GetHandle()) : 0;
        screen->GetTextExtent(text_.value.c_str(), int(text_.value.size()), &textWidth, &height);
        if (font)
            screen->SelectFont(old);
    }
    // An image 16 wide with text 40 wide gives 16 + 40 + 4 = 60; a drop-down button adds 12, and
    // the margin of 8 makes it 80.
    int width = images_[imageNormal] ? images_[imageNormal]->GetWidth() + textWidth + 4 : textWidth;
    if (style_.value == styleDropDown)
        width += 12;
    return width + 8;
}

int CUiToolBarButton::SetWidth(int width)
{
    return std::exchange(width_.value, width);
}

int CUiToolBarButton::GetHeight()
{
    if (style_.value == styleSeparator)
        return 8;
    if (height_.value >= 0)
        return height_.value;
    // The text plays no part in the height: an image 16 high gives 24, and a button without an
    // image is 8 high whatever its caption.
    return images_[imageNormal] ? images_[imageNormal]->GetHeight() + 8 : 8;
}

int CUiToolBarButton::SetHeight(int height)
{
    return std::exchange(height_.value, height);
}

CUiImageResource* CUiToolBarButton::GetImage(int index)
{
    return (index >= 0 && index < imageCount) ? images_[std::size_t(index)] : nullptr;
}

CUiImageResource* CUiToolBarButton::SetImage(int index, CUiImageResource* image)
{
    if (index < 0 || index >= imageCount)
        return nullptr;
    // The button takes over the new image and later gives it back to the bar. The old one is
    // returned, not released, so the caller becomes responsible for it.
    return std::exchange(images_[std::size_t(index)], image);
}

void CUiToolBarButton::Draw(IScreenObject* screen, IUiThemeFace* theme, int kind, unsigned textAlign, const RECT& b)
{
    // For ordinary buttons kind is 0 normal, 1 hot, 2 pressed and 3 disabled. A checked button
    // turns 0 into state 4 and 1 into 5, while pressed and disabled look the same checked or not.
    // For a separator, kind carries the direction of the bar instead.
    int state = kind;
    int slot = imageNormal;
    switch (kind) {
    case 0:
        state = IsChecked() ? 4 : 0;
        break;
    case 1:
        state = IsChecked() ? 5 : 1;
        slot = imageHot;
        break;
    case 2:
        state = 2;
        slot = imageHot;
        break;
    case 3:
        state = 3;
        slot = imageDisabled;
        break;
    default:
        break;
    }
    const int part = style_.value == styleSeparator ? 5 : style_.value == styleDropDown ? 2 : 1;
    if (theme)
        theme->DrawPart(screen, part, state, &b);
    if (style_.value == styleSeparator)
        return;
    RECT c{b.left, b.top, b.right - 4, b.bottom};
    // A pressed or checked button shifts its image and caption by one to the right and down, so
    // that it looks pushed in.
    const int p = (kind == 2 || IsChecked()) ? 1 : 0;
    if (CUiImageResource* image = images_[std::size_t(slot)]) {
        screen->SelectImage(image->GetHandle());
        // Centred on the button's height: between 0 and 24 an image 16 high starts at 12 - 8 = 4,
        // or at 5 when shifted.
        screen->DrawImage(c.left + p + 4, (c.top + c.bottom) / 2 - image->GetHeight() / 2 + p, image->GetWidth(),
                          image->GetHeight(), image->GetSourceX(), image->GetSourceY());
        c.left += image->GetWidth() + 2;
    }
    if (!text_.value.empty()) {
        CUiThemeFont* font = GetFont();
        const UiHandle old = font ? screen->SelectFont(font->GetHandle()) : 0;
        // A disabled button's caption takes the system's grey.
        const UiColor oldColor =
            kind == 3 ? screen->SetTextColor(UiSystemColor(COLOR_GRAYTEXT)) : screen->GetTextColor();
        screen->DrawText(text_.value.c_str(), int(text_.value.size()), &c, p + 4, p,
                         textAlign | uiTextTransparent | uiTextControl);
        // oldColor holds the previous colour in both cases, because an enabled button merely reads
        // it, so this can run unconditionally.
        screen->SetTextColor(oldColor);
        if (font)
            screen->SelectFont(old);
    }
}

// ---- tool bar

CUiToolBar::CUiToolBar() : dir_(kDirNames, 0), textAlign_(kAlignNames, uiTextLeft | uiTextVCenter) {}

std::span<const UiAttributeEntry<CUiToolBar>> CUiToolBar::AttributeTable()
{
    using T = CUiToolBar;
    static const UiAttributeEntry<T> table[] = {
        {"dir", [](T& t) -> CUiValue* { return &t.dir_; }, nullptr},
        {"textalign", [](T& t) -> CUiValue* { return &t.textAlign_; }, nullptr},
    };
    return table;
}

int CUiToolBar::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiToolBar, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiToolBar::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiToolBar, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

void CUiToolBar::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ToolBar", buffer, size);
}

CUiNode* CUiToolBar::CreateChild(const char* tag)
{
    if (!UiNameEquals(tag, "toolbutton"))
        return nullptr;
    auto* button = new CUiToolBarButton(this);
    buttons_.Append(button);
    return button;
}

void CUiToolBar::DestroyChildren()
{
    DeleteAllButtons();
    CUiElement::DestroyChildren();
}

int CUiToolBar::SetDir(int dir, bool redraw)
{
    const int old = std::exchange(dir_.value, std::int16_t(dir));
    // Rectangles are computed when needed, so a repaint is all that a new direction calls for.
    if (redraw && old != dir)
        Invalidate();
    return old;
}

unsigned CUiToolBar::SetTextAlign(unsigned flags, bool redraw)
{
    const unsigned old = std::exchange(textAlign_.value, flags);
    if (redraw && old != flags)
        Invalidate();
    return old;
}

std::vector<RECT> CUiToolBar::ButtonRects(const RECT& c)
{
    std::vector<RECT> rects;
    rects.reserve(std::size_t(buttons_.Count()));
    // A bar that is not yet under a top element has no screen; GetWidth then leaves out the
    // captions.
    IScreenObject* screen = top_ ? top_->GetScreen() : nullptr;
    // A non-zero direction stacks the buttons downwards at full width; otherwise they run to the
    // right at full height. Widths of 28 and 80 from 0 give 0-28 and 28-108. Nothing wraps or is
    // cut off at the bar's end.
    int at = dir_.value ? c.top : c.left;
    for (CUiToolBarButton* button : buttons_) {
        if (dir_.value) {
            const int h = button->GetHeight();
            rects.push_back({c.left, at, c.right, at + h});
            at += h;
        } else {
            const int w = button->GetWidth(screen);
            rects.push_back({at, c.top, at + w, c.bottom});
            at += w;
        }
    }
    return rects;
}

int CUiToolBar::HitTestButton(int x, int y)
{
    if (!HitsItself(this, x, y))
        return -1;
    const std::vector<RECT> rects = ButtonRects(GetClientRect());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        // HitsItself has already settled that the point is in the bar, so only the direction of
        // the row is compared. The end is exclusive: with buttons at 0-28 and 28-108, x = 28
        // belongs to the second.
        if (dir_.value ? (y >= r.top && y < r.bottom) : (x >= r.left && x < r.right))
            return int(i);
    }
    return -1;
}

int CUiToolBar::FindButtonById(unsigned id)
{
    // With duplicate ids the first button wins; -1 means there is none.
    for (int i = 0; i < buttons_.Count(); ++i)
        if (buttons_.At(i)->GetId() == id)
            return i;
    return -1;
}

void CUiToolBar::Notify(UINT message, int index)
{
    // The index travels as WPARAM, so clearing the hot button sends -1 converted to an unsigned
    // value.
    UiNotifyParent(parent_, message, WPARAM(index), UiSender(this));
}

int CUiToolBar::SetHot(int index, int state)
{
    const int old = hot_;
    if (index == hot_ && state == hotState_)
        return old;
    // Both fields are updated before the notification, so a parent that queries the bar from its
    // handler sees the new state. A change of state alone repaints without telling the parent.
    hot_ = index;
    hotState_ = state;
    if (old != index)
        Notify(UIM_HOTCHANGE, index);
    Invalidate();
    return old;
}

CUiToolBarButton* CUiToolBar::GetButton(int index)
{
    return buttons_.At(index);
}

int CUiToolBar::InsertButton(CUiToolBarButton* button, int index)
{
    if (!button)
        return 0;
    buttons_.Insert(button, index);
    // Inserting shifts the later buttons: with index 2 hot, a button put in at 1 moves the hot one
    // to 3.
    SetHot(-1, 0);
    return 1;
}

int CUiToolBar::DeleteButton(int index)
{
    if (!buttons_.Remove(index))
        return 0;
    // The hot index may no longer name the button it named.
    SetHot(-1, 0);
    return 1;
}

int CUiToolBar::DeleteAllButtons()
{
    buttons_.Clear();
    // Written directly, not through SetHot, so that emptying the bar, as DestroyChildren does,
    // sends the parent no message. Dropping tracking_ keeps a later button release from acting on
    // a press that began before.
    hot_ = -1;
    hotState_ = 0;
    tracking_ = false;
    return 1;
}

int CUiToolBar::MoveButton(int from, int to)
{
    CUiToolBarButton* button = GetButton(from);
    if (!button)
        return 0;
    // Moving a button onto its own place counts as success and leaves the hot button alone.
    if (GetButton(to) == button)
        return 1;
    buttons_.MoveBefore(from, to);
    SetHot(-1, 0);
    return 1;
}

int CUiToolBar::FindButton(CUiToolBarButton* button)
{
    return buttons_.IndexOf(button);
}

int CUiToolBar::GetButtonRect(int index, RECT* rect)
{
    // A null rect is allowed, so the call can also serve as a test whether the index exists. For a
    // bad index the rectangle is emptied.
    if (!GetButton(index)) {
        if (rect)
            SetRectEmpty(rect);
        return 0;
    }
    if (rect)
        *rect = ButtonRects(GetClientRect())[std::size_t(index)];
    return 1;
}

void CUiToolBar::OnCaptureChanged(CUiElement* newCapture)
{
    CUiElement::OnCaptureChanged(newCapture);
    // Taking the capture itself must not end the press or clear the hot button. Losing it does
    // both, and the mouse branches of OnMessage rely on that: when they let the capture go, they
    // do not clear the hot button themselves.
    if (newCapture == this)
        return;
    tracking_ = false;
    SetHot(-1, 0);
}

LRESULT CUiToolBar::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const POINT point = UiPointOf(lparam);
    switch (message) {
    case WM_MOUSEMOVE: {
        const int i = HitTestButton(point.x, point.y);
        // During a press the hot index stays on the pressed button. It looks pressed only while
        // the pointer is over it and normal elsewhere, and no other button lights up.
        if (tracking_) {
            SetHot(hot_, i == hot_ ? 2 : 0);
            handled = true;
            return 0;
        }
        if (i < 0) {
            SetCapture(false);
            break;
        }
        // Capture is taken on mere hovering, so that the bar still gets the mouse move that leaves
        // its area and can end the highlight.
        SetCapture(true);
        SetHot(i, 1);
        handled = true;
        return 0;
    }
    // Windows sends this instead of a second WM_LBUTTONDOWN. Falling through makes it a press as
    // well, so two quick clicks give two commands.
    case WM_LBUTTONDBLCLK:
        OnDoubleClick();
        [[fallthrough]];
    case WM_LBUTTONDOWN: {
        const int i = HitTestButton(point.x, point.y);
        if (i < 0)
            break;
        SetCapture(true);
        tracking_ = true;
        SetHot(i, 2);
        handled = true;
        return 0;
    }
    case WM_LBUTTONUP: {
        const int i = HitTestButton(point.x, point.y);
        // A command needs press and release on the same button; releasing elsewhere cancels it.
        if (i >= 0 && i == hot_ && tracking_) {
            CUiToolBarButton* button = buttons_.At(i);
            // Copied because a handler run by Notify may change the buttons and so reset hot_,
            // while UIM_COMMAND must still name the button that was clicked.
            const int index = hot_;
            switch (button->GetStyle()) {
            case CUiToolBarButton::styleCheck:
                button->SetChecked(!button->IsChecked());
                break;
            case CUiToolBarButton::styleCheckGroup: {
                // A group is an unbroken run of checkgroup buttons. In group, group, separator,
                // group, a click on index 1 clears index 0 and stops at the separator, so index 3
                // keeps its state.
                for (int j = i + 1; j < GetButtonCount() && buttons_.At(j)->GetStyle() == button->GetStyle(); ++j)
                    buttons_.At(j)->SetChecked(false);
                for (int j = i - 1; j >= 0 && buttons_.At(j)->GetStyle() == button->GetStyle(); --j)
                    buttons_.At(j)->SetChecked(false);
                button->SetChecked(true);
                break;
            }
            case CUiToolBarButton::styleDropDown:
                // A drop-down button sends this and its event in addition to the UIM_COMMAND
                // below, not in place of it.
                Notify(UIM_NOTIFY, index);
                FireEvent("dropdown");
                break;
            default:
                break;
            }
            // Check marks are already updated here, so the parent reads the new state in its
            // handler.
            Notify(UIM_COMMAND, index);
            OnClick();
            Invalidate();
            handled = true;
        }
        // Comes after the notifications, during which a handler may already have taken the capture
        // elsewhere, hence the test.
        if (HasCapture())
            SetCapture(false);
        if (handled)
            return 0;
        break;
    }
    default:
        break;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiToolBar::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeToolBar);
    if (!theme)
        return;
    if (!(style_.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &rect);
    const std::vector<RECT> rects = ButtonRects(rect);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        // Positions grow along the bar, so once a button starts at or past the far edge the rest
        // do too.
        if (dir_.value ? r.top >= rect.bottom : r.left >= rect.right)
            break;
        CUiToolBarButton* button = buttons_.At(int(i));
        int kind = 0;
        // The order of the tests sets the priority: a separator gets the direction of the bar and
        // is never shown hot or disabled, and disabled wins over hot. Otherwise the hot state of
        // 0, 1 or 2 serves directly as the kind.
        if (button->GetStyle() == CUiToolBarButton::styleSeparator)
            kind = dir_.value ? 1 : 0;
        else if (LooksDisabled() || !button->IsEnabled())
            kind = 3;
        else if (int(i) == hot_)
            kind = hotState_;
        button->Draw(screen, theme, kind, textAlign_.value, r);
    }
}

} // namespace kinovane
