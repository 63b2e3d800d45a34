/*
 * Gives the frame, label, picture box and progress bar their markup attributes, setters and
 * drawing. A static table per class links an attribute name to the member that holds its value;
 * SetAttribute and GetAttribute search it before the attributes of CUiElement. Setters write the
 * same members, and those with a redraw flag invalidate when it is set, so Draw works from the
 * members alone at the next paint. An image arrives by name through a table hook, which releases
 * the one held before, or through SetImage, which hands the old one back to the caller. Frame and
 * picture box release theirs in Detach.
 */
#include "UiDisplayControls.h"

#include "UiThemeElement.h"
#include "UiThemeResources.h"

#include <algorithm>

namespace kinovane {

namespace {

// There is no "vcenter" here, unlike for the label: a frame's caption sits on its top or its
// bottom line.
const UiEnumName kFrameAlignNames[] = {{"left", uiTextLeft},
                                       {"right", uiTextRight},
                                       {"top", uiTextTop},
                                       {"bottom", uiTextBottom},
                                       {"hcenter", uiTextHCenter}};
const UiEnumName kLabelAlignNames[] = {{"left", uiTextLeft},       {"right", uiTextRight},
                                       {"top", uiTextTop},         {"bottom", uiTextBottom},
                                       {"hcenter", uiTextHCenter}, {"vcenter", uiTextVCenter}};

// Releases the image held and looks the new name up; an unknown name leaves none.
template <class T>
void ReplaceImage(T& self, CUiImageResource*& held, const std::string& name)
{
    if (held)
        self.ReleaseImage(held);
    // The result is stored even when it is null, so the pointer released above is not kept.
    held = self.FindImage(name.c_str());
}

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

} // namespace

CUiFrame::CUiFrame() : textAlign_(kFrameAlignNames, uiTextLeft | uiTextTop) {}

void CUiFrame::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Frame", buffer, size);
}

std::span<const UiAttributeEntry<CUiFrame>> CUiFrame::AttributeTable()
{
    using F = CUiFrame;
    // The hook of "image" reads imageName_ and not its text argument, so it relies on the value
    // being stored before it runs. Entries with a null hook only store.
    static const UiAttributeEntry<F> table[] = {
        {"image", [](F& f) -> CUiValue* { return &f.imageName_; },
         [](F& f, const char*) { ReplaceImage(f, f.image_, f.imageName_.value); }},
        {"text", [](F& f) -> CUiValue* { return &f.text_; }, nullptr},
        {"textalign", [](F& f) -> CUiValue* { return &f.textAlign_; }, nullptr},
    };
    return table;
}

int CUiFrame::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiFrame, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiFrame::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiFrame, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

// Swaps the pointer without releasing the old image or counting a new reference. The caller gets
// the old one back to release, and Detach later releases the new one. imageName_ doesn't change,
// so the "image" attribute still reads as the last name set.
CUiImageResource* CUiFrame::SetImage(CUiImageResource* image, bool redraw)
{
    CUiImageResource* old = image_;
    image_ = image;
    if (redraw && old != image)
        Invalidate();
    return old;
}

unsigned CUiFrame::SetTextAlign(unsigned align, bool redraw)
{
    const unsigned old = textAlign_.value;
    textAlign_.value = align;
    if (redraw && old != align)
        Invalidate();
    return old;
}

void CUiFrame::GetText(char* buffer, std::size_t size)
{
    UiCopyText(text_.value, buffer, size);
}

int CUiFrame::SetText(const char* text, bool redraw)
{
    // Null is turned into an empty string, since a std::string must not be assigned a null
    // pointer. Unlike the alignment, the text isn't compared with the old one, so redraw
    // invalidates even when it is the same.
    text_.value = text ? text : "";
    if (redraw)
        Invalidate();
    return 0;
}

void CUiFrame::Detach()
{
    // The image goes back before the base class detaches, and the pointer is cleared so that a
    // second Detach can't release it again.
    if (image_)
        ReleaseImage(image_);
    image_ = nullptr;
    CUiElement::Detach();
}

void CUiFrame::Draw(IScreenObject* screen, const RECT& r)
{
    // Without a theme face nothing is drawn, not even the caption.
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeFrame);
    if (!theme)
        return;
    if (!(style_.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &r);
    // An empty caption is measured as the word "text", so the border line sits at the same height
    // with or without a caption. The reference keeps the temporary string alive to the end of the
    // method.
    const std::string& shown = text_.value.empty() ? std::string("text") : text_.value;
    int tw = 0, h = 0;
    screen->GetTextExtent(shown.c_str(), int(shown.size()), &tw, &h);
    RECT caption, border = r;
    int y;
    // The caption strip starts 8 pixels in from both sides, and the border is pulled in by half
    // the text height so that its line runs through the middle of the strip. For a frame from y 10
    // to 90 and a height of 16, the strip is 74 to 90 and the border ends at 82.
    if (textAlign_.value & uiTextBottom) {
        caption = {r.left + 8, r.bottom - h, r.right - 8, r.bottom};
        border.bottom = r.bottom - h / 2;
        y = border.bottom;
    } else {
        caption = {r.left + 8, r.top, r.right - 8, r.top + h};
        border.top = r.top + h / 2;
        y = border.top;
    }
    int dx = 0, cw = 0;
    if (image_) {
        screen->SelectImage(image_->GetHandle());
        // The 16 by 16 image is centred on the border line, 8 pixels above and 8 below. The text
        // then moves 19 pixels right: the image and a gap of 3.
        screen->DrawImageStretched(caption.left, y - 8, 16, 16, 0, 0, 16, 16);
        dx = 19;
        cw = 19;
    }
    if (!text_.value.empty()) {
        const UiColor old = screen->SetTextColor(LooksDisabled() ? UiSystemColor(COLOR_GRAYTEXT) : GetTextColor());
        screen->DrawText(text_.value.c_str(), int(text_.value.size()), &caption, dx, 0,
                         textAlign_.value | uiTextTransparent | uiTextControl);
        screen->SetTextColor(old);
        // cw adds up the width in use: 19 for an image plus the text. It stays 0 with neither,
        // which leaves an empty strip below.
        cw += tw;
    }
    // Narrows the strip only now, because the text needed the whole width to align itself in. For
    // a strip from 18 to 122 and a text of 40, the left side becomes (140 - 40) / 2 = 50 and the
    // right side 90.
    if (textAlign_.value & uiTextHCenter)
        caption.left = (caption.left + caption.right - tw) / 2;
    caption.right = caption.left + cw;
    // The clip is saved before the caption strip is applied and restored after the border, so what
    // is set for this one part doesn't reach later drawing.
    const int token = screen->SaveClip();
    screen->Reserved17(&caption);
    theme->DrawPart(screen, 1, 0, &border);
    screen->RestoreClip(token);
}

CUiLabel::CUiLabel() : textAlign_(kLabelAlignNames, uiTextLeft | uiTextVCenter) {}

void CUiLabel::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Label", buffer, size);
}

std::span<const UiAttributeEntry<CUiLabel>> CUiLabel::AttributeTable()
{
    using L = CUiLabel;
    // The margin indexes run left, top, right, bottom. SetMargin and Draw count on the same order.
    static const UiAttributeEntry<L> table[] = {
        {"text", [](L& l) -> CUiValue* { return &l.text_; }, nullptr},
        {"leftmargin", [](L& l) -> CUiValue* { return &l.margins_[0]; }, nullptr},
        {"topmargin", [](L& l) -> CUiValue* { return &l.margins_[1]; }, nullptr},
        {"rightmargin", [](L& l) -> CUiValue* { return &l.margins_[2]; }, nullptr},
        {"bottommargin", [](L& l) -> CUiValue* { return &l.margins_[3]; }, nullptr},
        {"textalign", [](L& l) -> CUiValue* { return &l.textAlign_; }, nullptr},
        {"image", [](L& l) -> CUiValue* { return &l.imageName_; },
         [](L& l, const char*) { ReplaceImage(l, l.image_, l.imageName_.value); }},
        {"static", [](L& l) -> CUiValue* { return &l.static_; }, nullptr},
    };
    return table;
}

int CUiLabel::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiLabel, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiLabel::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiLabel, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

unsigned CUiLabel::SetTextAlign(unsigned align, bool redraw)
{
    const unsigned old = textAlign_.value;
    textAlign_.value = align;
    if (redraw && old != align)
        Invalidate();
    return old;
}

void CUiLabel::GetText(char* buffer, std::size_t size)
{
    UiCopyText(text_.value, buffer, size);
}

int CUiLabel::SetText(const char* text, bool redraw)
{
    text_.value = text ? text : "";
    if (redraw)
        Invalidate();
    return 0;
}

// Needs no redraw flag: Draw never looks at static_, which only decides in OnMessage whether the
// label reacts to the mouse.
bool CUiLabel::SetStatic(bool value)
{
    const bool old = static_.value;
    static_.value = value;
    return old;
}

// The index must be 0 to 3, for left, top, right and bottom; it goes into the array as it is.
int CUiLabel::SetMargin(int index, int pixels, bool redraw)
{
    const int old = margins_[index].value;
    margins_[index].value = pixels;
    if (redraw && old != pixels)
        Invalidate();
    return old;
}

// Neither releases the old image nor invalidates. The caller gets the old pointer back and has to
// ask for a repaint to show the new one.
CUiImageResource* CUiLabel::SetImage(CUiImageResource* image)
{
    CUiImageResource* old = image_;
    image_ = image;
    return old;
}

void CUiLabel::Draw(IScreenObject* screen, const RECT& r)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeLabel);
    if (!theme)
        return;
    if (!(style_.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &r);
    // Shrinks the area by the four margins. Image and text are both placed in what is left.
    RECT text{r.left + margins_[0].value, r.top + margins_[1].value, r.right - margins_[2].value,
              r.bottom - margins_[3].value};
    if (image_) {
        const int w = image_->GetWidth(), h = image_->GetHeight();
        screen->SelectImage(image_->GetHandle());
        // Centres the image between the top and bottom margins: in rows 0 to 30 an image 10 high
        // starts at 15 - 5 = 10. The text then starts 3 pixels after it, so a left margin of 4 and
        // a width of 16 put it at 23.
        screen->DrawImage(text.left, (text.top + text.bottom) / 2 - h / 2, w, h, 0, 0);
        text.left += w + 3;
    }
    if (!text_.value.empty())
        DrawTextInColor(screen, text_.value, text, 0, 0, textAlign_.value);
}

LRESULT CUiLabel::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    // A static label takes no part in clicking, so even button messages go to the base class.
    if (static_.value)
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    switch (message) {
    case WM_LBUTTONDOWN:
        // With the capture held, the release reaches the label even when the mouse has left it, so
        // the capture can be given up in every case.
        SetCapture(true);
        handled = true;
        return 0;
    case WM_LBUTTONUP: {
        // The casts to short keep the sign. During capture the point may lie left of or above the
        // label, and 0xFFFB must read as -5 and not as 65531.
        const int x = short(LOWORD(lparam)), y = short(HIWORD(lparam));
        // A release without the capture belongs to a press made elsewhere and must not click, nor
        // may one outside the label.
        if (HasCapture() && UiPointInRect({0, 0, GetWidth(), GetHeight()}, x, y))
            FireEvent("click");
        SetCapture(false);
        handled = true;
        return 0;
    }
    // Takes no capture, so the release that follows a double click doesn't fire another "click".
    case WM_LBUTTONDBLCLK:
        FireEvent("doubleclick");
        handled = true;
        return 0;
    default:
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    }
}

CUiPictureBox::CUiPictureBox()
    : size_(kUiSizeModeNames, uiSizeActual), align_(kUiAlignNames, uiAlignCenter), color_(UiSystemColor(COLOR_BTNFACE))
{
}

void CUiPictureBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("PictureBox", buffer, size);
}

std::span<const UiAttributeEntry<CUiPictureBox>> CUiPictureBox::AttributeTable()
{
    using P = CUiPictureBox;
    static const UiAttributeEntry<P> table[] = {
        {"image", [](P& p) -> CUiValue* { return &p.imageName_; },
         [](P& p, const char*) { ReplaceImage(p, p.image_, p.imageName_.value); }},
        {"size", [](P& p) -> CUiValue* { return &p.size_; }, nullptr},
        {"align", [](P& p) -> CUiValue* { return &p.align_; }, nullptr},
        {"color", [](P& p) -> CUiValue* { return &p.color_; }, nullptr},
    };
    return table;
}

int CUiPictureBox::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiPictureBox, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiPictureBox::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiPictureBox, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

UiColor CUiPictureBox::SetColor(UiColor color, bool redraw)
{
    const UiColor old = color_.value;
    color_.value = color;
    if (redraw && old != color)
        Invalidate();
    return old;
}

int CUiPictureBox::SetSizeMode(int mode, bool redraw)
{
    const int old = size_.value;
    // Modes are held in 16 bits while the comparison below uses the full int, so pass only values
    // that fit.
    size_.value = std::int16_t(mode);
    if (redraw && old != mode)
        Invalidate();
    return old;
}

int CUiPictureBox::SetAlign(int align, bool redraw)
{
    const int old = align_.value;
    align_.value = std::int16_t(align);
    if (redraw && old != align)
        Invalidate();
    return old;
}

// As with the frame, the old image is not released here but answered to the caller, and Detach
// releases whichever image is held then.
CUiImageResource* CUiPictureBox::SetImage(CUiImageResource* image, bool redraw)
{
    CUiImageResource* old = image_;
    image_ = image;
    if (redraw && old != image)
        Invalidate();
    return old;
}

void CUiPictureBox::Detach()
{
    if (image_)
        ReleaseImage(image_);
    image_ = nullptr;
    CUiElement::Detach();
}

void CUiPictureBox::Draw(IScreenObject* screen, const RECT& r)
{
    // An empty fill tells UiFitImage to leave the area around the picture alone. Without an image
    // the fill colour covers the whole rectangle, and a transparent box then paints nothing.
    std::optional<UiColor> fill;
    if (!(style_.value & uiStyleTransparent))
        fill = color_.value;
    if (image_)
        screen->SelectImage(image_->GetHandle());
    UiFitImage(screen, image_, align_.value, size_.value, fill, r);
}

void CUiProgressBar::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ProgressBar", buffer, size);
}

std::span<const UiAttributeEntry<CUiProgressBar>> CUiProgressBar::AttributeTable()
{
    using B = CUiProgressBar;
    // No entry has a hook, so markup values are stored without clamping, and pos, min and max may
    // come in any order. Draw limits the filled part itself.
    static const UiAttributeEntry<B> table[] = {
        {"pos", [](B& b) -> CUiValue* { return &b.pos_; }, nullptr},
        {"min", [](B& b) -> CUiValue* { return &b.min_; }, nullptr},
        {"max", [](B& b) -> CUiValue* { return &b.max_; }, nullptr},
        {"step", [](B& b) -> CUiValue* { return &b.step_; }, nullptr},
        {"smooth", [](B& b) -> CUiValue* { return &b.smooth_; }, nullptr},
        {"vertical", [](B& b) -> CUiValue* { return &b.vertical_; }, nullptr},
    };
    return table;
}

int CUiProgressBar::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiProgressBar, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiProgressBar::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiProgressBar, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

int CUiProgressBar::GetValueText(char* buffer, std::size_t size)
{
    return pos_.Format(buffer, size);
}

void CUiProgressBar::GetRange(int* min, int* max)
{
    // Either pointer may be null when the caller wants only one end.
    if (min)
        *min = min_.value;
    if (max)
        *max = max_.value;
}

void CUiProgressBar::SetRange(int min, int max, bool redraw)
{
    min_.value = min;
    max_.value = max;
    // Clamps the position again for the new range, so 100 becomes 10 under 0 to 10. Its own redraw
    // is off, because the call below invalidates for the whole change.
    SetPos(pos_.value, false);
    if (redraw)
        Invalidate();
}

int CUiProgressBar::SetPos(int pos, bool redraw)
{
    const int old = pos_.value;
    // The maximum is applied first and the minimum last, so the minimum wins in a reversed range:
    // with 20 to 5, a position of 10 drops to 5 and is then raised to 20.
    const int v = std::min(pos, max_.value);
    pos_.value = v < min_.value ? min_.value : v;
    // Compares what was stored and not what was asked for, so pushing a full bar further doesn't
    // repaint it.
    if (redraw && old != pos_.value)
        Invalidate();
    return old;
}

int CUiProgressBar::SetStep(int step)
{
    const int old = step_.value;
    // The step is also the chunk size in Draw, so a new one shows with the next paint.
    step_.value = step;
    return old;
}

bool CUiProgressBar::SetSmooth(bool smooth, bool redraw)
{
    const bool old = smooth_.value;
    smooth_.value = smooth;
    if (redraw && old != smooth)
        Invalidate();
    return old;
}

bool CUiProgressBar::SetVertical(bool vertical, bool redraw)
{
    const bool old = vertical_.value;
    vertical_.value = vertical;
    if (redraw && old != vertical)
        Invalidate();
    return old;
}

void CUiProgressBar::Draw(IScreenObject* screen, const RECT& r)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeProgressBar);
    if (!theme)
        return;
    const bool vertical = vertical_.value;
    // Subtracts as double, so a very wide range can't overflow int. The floor of 1 keeps the
    // divisions below valid when min equals or exceeds max.
    const double range = std::max(1.0, double(max_.value) - double(min_.value));
    const int length = vertical ? Height(r) : Width(r);
    const double stepRatio = std::clamp(double(step_.value) / range, 0.0, 1.0);
    // The length of one step in pixels, rounded: 95 pixels with a step of 10 in 100 give 9.5 and
    // so 10.
    const int chunk = int(length * stepRatio + 0.5);
    // Keeps the fill within the bar even if markup stored a position outside the range.
    const double fraction = std::clamp((double(pos_.value) - min_.value) / range, 0.0, 1.0);
    int done = 0;
    if (smooth_.value) {
        // Smooth bars fill to the nearest pixel, from the left or, when vertical, from the bottom.
        const int filled = int(fraction * length + 0.5);
        const RECT bar = vertical ? RECT{r.left, r.bottom - filled, r.right, r.bottom}
                                  : RECT{r.left, r.top, r.left + filled, r.bottom};
        if (filled > 0)
            theme->DrawPart(screen, 4, 0, &bar);
        done = filled;
    } else if (chunk > 0 && length > 0) {
        // A chunk that rounds to nothing (a step of 0 or tiny against the
        // range, or a bar of no length) draws no chunks rather than dividing by 0.
        const int count = length / chunk + (length % chunk ? 1 : 0);
        // Spreads the chunks evenly instead of cutting the last one. For 95 pixels and a chunk of
        // 10, count is 10 and pitch 9, so a full bar ends at 90. Since chunk is at least 1, count
        // never exceeds length and pitch is at least 1.
        const int pitch = length / count;
        // Cuts the fraction off, so a chunk shows only when it is fully reached: 10 chunks at 0.35
        // give 3.
        const int n = int(float(count) * float(fraction));
        RECT piece = vertical ? RECT{r.left, r.bottom - pitch, r.right, r.bottom}
                              : RECT{r.left, r.top, r.left + pitch, r.bottom};
        for (int i = 0; i < n; ++i) {
            theme->DrawPart(screen, 2, 0, &piece);
            if (vertical)
                OffsetRect(&piece, 0, -pitch);
            else
                OffsetRect(&piece, pitch, 0);
        }
        // The pixels the chunks really cover, which may be less than the exact share of the
        // position.
        done = n * pitch;
    }
    // Only the part beyond the fill gets the background, so the chunks are not painted over. This
    // is why done must be set in both modes; it stays 0 when nothing was filled.
    if (!(style_.value & uiStyleTransparent)) {
        const RECT rest =
            vertical ? RECT{r.left, r.top, r.right, r.bottom - done} : RECT{r.left + done, r.top, r.right, r.bottom};
        theme->DrawPart(screen, 0, 0, &rest);
    }
}

} // namespace kinovane
