#include "UiDisplayControls.h"

#include "UiThemeElement.h"
#include "UiThemeResources.h"

#include <algorithm>

namespace kinovane {

namespace {

const UiEnumName kFrameAlignNames[] = {
    {"left", uiTextLeft}, {"right", uiTextRight}, {"top", uiTextTop}, {"bottom", uiTextBottom}, {"hcenter", uiTextHCenter}};
const UiEnumName kLabelAlignNames[] = {{"left", uiTextLeft},       {"right", uiTextRight},
                                       {"top", uiTextTop},         {"bottom", uiTextBottom},
                                       {"hcenter", uiTextHCenter}, {"vcenter", uiTextVCenter}};

// Releases the image held and looks the new name up; an unknown name leaves none.
template <class T>
void ReplaceImage(T& self, CUiImageResource*& held, const std::string& name)
{
    if (held)
        self.ReleaseImage(held);
    held = self.FindImage(name.c_str());
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

} // namespace

CUiFrame::CUiFrame() : m_textAlign(kFrameAlignNames, uiTextLeft | uiTextTop) {}

void CUiFrame::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Frame", buffer, size);
}

std::span<const UiAttributeEntry<CUiFrame>> CUiFrame::AttributeTable()
{
    using F = CUiFrame;
    static const UiAttributeEntry<F> table[] = {
        {"image", [](F& f) -> CUiValue* { return &f.m_imageName; },
         [](F& f, const char*) { ReplaceImage(f, f.m_image, f.m_imageName.value); }},
        {"text", [](F& f) -> CUiValue* { return &f.m_text; }, nullptr},
        {"textalign", [](F& f) -> CUiValue* { return &f.m_textAlign; }, nullptr},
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

CUiImageResource* CUiFrame::SetImage(CUiImageResource* image, bool redraw)
{
    CUiImageResource* old = m_image;
    m_image = image;
    if (redraw && old != image)
        Invalidate();
    return old;
}

unsigned CUiFrame::SetTextAlign(unsigned align, bool redraw)
{
    const unsigned old = m_textAlign.value;
    m_textAlign.value = align;
    if (redraw && old != align)
        Invalidate();
    return old;
}

void CUiFrame::GetText(char* buffer, std::size_t size)
{
    UiCopyText(m_text.value, buffer, size);
}

int CUiFrame::SetText(const char* text, bool redraw)
{
    m_text.value = text ? text : "";
    if (redraw)
        Invalidate();
    return 0;
}

void CUiFrame::Detach()
{
    if (m_image)
        ReleaseImage(m_image);
    m_image = nullptr;
    CUiElement::Detach();
}

void CUiFrame::Draw(IScreenObject* screen, const RECT& r)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeFrame);
    if (!theme)
        return;
    if (!(m_style.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &r);
    const std::string& shown = m_text.value.empty() ? std::string("text") : m_text.value;
    int tw = 0, h = 0;
    screen->GetTextExtent(shown.c_str(), int(shown.size()), &tw, &h);
    RECT caption, border = r;
    int y;
    if (m_textAlign.value & uiTextBottom)
    {
        caption = {r.left + 8, r.bottom - h, r.right - 8, r.bottom};
        border.bottom = r.bottom - h / 2;
        y = border.bottom;
    }
    else
    {
        caption = {r.left + 8, r.top, r.right - 8, r.top + h};
        border.top = r.top + h / 2;
        y = border.top;
    }
    int dx = 0, cw = 0;
    if (m_image)
    {
        screen->SelectImage(m_image->GetHandle());
        screen->DrawImageStretched(caption.left, y - 8, 16, 16, 0, 0, 16, 16);
        dx = 19;
        cw = 19;
    }
    if (!m_text.value.empty())
    {
        const UiColor old = screen->SetTextColor(GetTextColor());
        screen->DrawText(m_text.value.c_str(), int(m_text.value.size()), &caption, dx, 0,
                         m_textAlign.value | uiTextTransparent | uiTextControl);
        screen->SetTextColor(old);
        cw += tw;
    }
    if (m_textAlign.value & uiTextHCenter)
        caption.left = (caption.left + caption.right - tw) / 2;
    caption.right = caption.left + cw;
    const int token = screen->SaveClip();
    screen->Reserved17(&caption);
    theme->DrawPart(screen, 1, 0, &border);
    screen->RestoreClip(token);
}

CUiLabel::CUiLabel() : m_textAlign(kLabelAlignNames, uiTextLeft | uiTextVCenter) {}

void CUiLabel::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Label", buffer, size);
}

std::span<const UiAttributeEntry<CUiLabel>> CUiLabel::AttributeTable()
{
    using L = CUiLabel;
    static const UiAttributeEntry<L> table[] = {
        {"text", [](L& l) -> CUiValue* { return &l.m_text; }, nullptr},
        {"leftmargin", [](L& l) -> CUiValue* { return &l.m_margins[0]; }, nullptr},
        {"topmargin", [](L& l) -> CUiValue* { return &l.m_margins[1]; }, nullptr},
        {"rightmargin", [](L& l) -> CUiValue* { return &l.m_margins[2]; }, nullptr},
        {"bottommargin", [](L& l) -> CUiValue* { return &l.m_margins[3]; }, nullptr},
        {"textalign", [](L& l) -> CUiValue* { return &l.m_textAlign; }, nullptr},
        {"image", [](L& l) -> CUiValue* { return &l.m_imageName; },
         [](L& l, const char*) { ReplaceImage(l, l.m_image, l.m_imageName.value); }},
        {"static", [](L& l) -> CUiValue* { return &l.m_static; }, nullptr},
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
    const unsigned old = m_textAlign.value;
    m_textAlign.value = align;
    if (redraw && old != align)
        Invalidate();
    return old;
}

void CUiLabel::GetText(char* buffer, std::size_t size)
{
    UiCopyText(m_text.value, buffer, size);
}

int CUiLabel::SetText(const char* text, bool redraw)
{
    m_text.value = text ? text : "";
    if (redraw)
        Invalidate();
    return 0;
}

bool CUiLabel::SetStatic(bool value)
{
    const bool old = m_static.value;
    m_static.value = value;
    return old;
}

int CUiLabel::SetMargin(int index, int pixels, bool redraw)
{
    const int old = m_margins[index].value;
    m_margins[index].value = pixels;
    if (redraw && old != pixels)
        Invalidate();
    return old;
}

CUiImageResource* CUiLabel::SetImage(CUiImageResource* image)
{
    CUiImageResource* old = m_image;
    m_image = image;
    return old;
}

void CUiLabel::Draw(IScreenObject* screen, const RECT& r)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeLabel);
    if (!theme)
        return;
    if (!(m_style.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &r);
    RECT text{r.left + m_margins[0].value, r.top + m_margins[1].value, r.right - m_margins[2].value,
              r.bottom - m_margins[3].value};
    if (m_image)
    {
        const int w = m_image->GetWidth(), h = m_image->GetHeight();
        screen->SelectImage(m_image->GetHandle());
        screen->DrawImage(text.left, (text.top + text.bottom) / 2 - h / 2, w, h, 0, 0);
        text.left += w + 3;
    }
    if (!m_text.value.empty())
        DrawTextInColor(screen, m_text.value, text, 0, 0, m_textAlign.value);
}

LRESULT CUiLabel::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (m_static.value)
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    switch (message)
    {
    case WM_LBUTTONDOWN:
        SetCapture(true);
        handled = true;
        return 0;
    case WM_LBUTTONUP:
    {
        const int x = short(LOWORD(lparam)), y = short(HIWORD(lparam));
        if (HasCapture() && UiPointInRect({0, 0, GetWidth(), GetHeight()}, x, y))
            FireEvent("click");
        SetCapture(false);
        handled = true;
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        FireEvent("doubleclick");
        handled = true;
        return 0;
    default:
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    }
}

CUiPictureBox::CUiPictureBox()
    : m_size(kUiSizeModeNames, uiSizeActual), m_align(kUiAlignNames, uiAlignCenter),
      m_color(UiSystemColor(COLOR_BTNFACE))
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
        {"image", [](P& p) -> CUiValue* { return &p.m_imageName; },
         [](P& p, const char*) { ReplaceImage(p, p.m_image, p.m_imageName.value); }},
        {"size", [](P& p) -> CUiValue* { return &p.m_size; }, nullptr},
        {"align", [](P& p) -> CUiValue* { return &p.m_align; }, nullptr},
        {"color", [](P& p) -> CUiValue* { return &p.m_color; }, nullptr},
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
    const UiColor old = m_color.value;
    m_color.value = color;
    if (redraw && old != color)
        Invalidate();
    return old;
}

int CUiPictureBox::SetSizeMode(int mode, bool redraw)
{
    const int old = m_size.value;
    m_size.value = std::int16_t(mode);
    if (redraw && old != mode)
        Invalidate();
    return old;
}

int CUiPictureBox::SetAlign(int align, bool redraw)
{
    const int old = m_align.value;
    m_align.value = std::int16_t(align);
    if (redraw && old != align)
        Invalidate();
    return old;
}

CUiImageResource* CUiPictureBox::SetImage(CUiImageResource* image, bool redraw)
{
    CUiImageResource* old = m_image;
    m_image = image;
    if (redraw && old != image)
        Invalidate();
    return old;
}

void CUiPictureBox::Detach()
{
    if (m_image)
        ReleaseImage(m_image);
    m_image = nullptr;
    CUiElement::Detach();
}

void CUiPictureBox::Draw(IScreenObject* screen, const RECT& r)
{
    std::optional<UiColor> fill;
    if (!(m_style.value & uiStyleTransparent))
        fill = m_color.value;
    if (m_image)
        screen->SelectImage(m_image->GetHandle());
    UiFitImage(screen, m_image, m_align.value, m_size.value, fill, r);
}

void CUiProgressBar::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ProgressBar", buffer, size);
}

std::span<const UiAttributeEntry<CUiProgressBar>> CUiProgressBar::AttributeTable()
{
    using B = CUiProgressBar;
    static const UiAttributeEntry<B> table[] = {
        {"pos", [](B& b) -> CUiValue* { return &b.m_pos; }, nullptr},
        {"min", [](B& b) -> CUiValue* { return &b.m_min; }, nullptr},
        {"max", [](B& b) -> CUiValue* { return &b.m_max; }, nullptr},
        {"step", [](B& b) -> CUiValue* { return &b.m_step; }, nullptr},
        {"smooth", [](B& b) -> CUiValue* { return &b.m_smooth; }, nullptr},
        {"vertical", [](B& b) -> CUiValue* { return &b.m_vertical; }, nullptr},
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
    return m_pos.Format(buffer, size);
}

void CUiProgressBar::GetRange(int* min, int* max)
{
    if (min)
        *min = m_min.value;
    if (max)
        *max = m_max.value;
}

void CUiProgressBar::SetRange(int min, int max, bool redraw)
{
    m_min.value = min;
    m_max.value = max;
    SetPos(m_pos.value, false);
    if (redraw)
        Invalidate();
}

int CUiProgressBar::SetPos(int pos, bool redraw)
{
    const int old = m_pos.value;
    const int v = std::min(pos, m_max.value);
    m_pos.value = v < m_min.value ? m_min.value : v;
    if (redraw && old != m_pos.value)
        Invalidate();
    return old;
}

int CUiProgressBar::SetStep(int step)
{
    const int old = m_step.value;
    m_step.value = step;
    return old;
}

bool CUiProgressBar::SetSmooth(bool smooth, bool redraw)
{
    const bool old = m_smooth.value;
    m_smooth.value = smooth;
    if (redraw && old != smooth)
        Invalidate();
    return old;
}

bool CUiProgressBar::SetVertical(bool vertical, bool redraw)
{
    const bool old = m_vertical.value;
    m_vertical.value = vertical;
    if (redraw && old != vertical)
        Invalidate();
    return old;
}

void CUiProgressBar::Draw(IScreenObject* screen, const RECT& r)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeProgressBar);
    if (!theme)
        return;
    const bool vertical = m_vertical.value;
    const double range = std::max(1.0, double(m_max.value) - double(m_min.value));
    const int length = vertical ? Height(r) : Width(r);
    const double stepRatio = std::clamp(double(m_step.value) / range, 0.0, 1.0);
    const int chunk = int(length * stepRatio + 0.5);
    const double fraction = std::clamp((double(m_pos.value) - m_min.value) / range, 0.0, 1.0);
    int done = 0;
    if (m_smooth.value)
    {
        const int filled = int(fraction * length + 0.5);
        const RECT bar = vertical ? RECT{r.left, r.bottom - filled, r.right, r.bottom}
                                  : RECT{r.left, r.top, r.left + filled, r.bottom};
        if (filled > 0)
            theme->DrawPart(screen, 4, 0, &bar);
        done = filled;
    }
    else if (chunk > 0 && length > 0)
    {
        // A chunk that rounds to nothing (a step of 0 or tiny against the
        // range, or a bar of no length) draws no chunks rather than dividing by 0.
        const int count = length / chunk + (length % chunk ? 1 : 0);
        const int pitch = length / count;
        const int n = int(float(count) * float(fraction));
        RECT piece = vertical ? RECT{r.left, r.bottom - pitch, r.right, r.bottom}
                              : RECT{r.left, r.top, r.left + pitch, r.bottom};
        for (int i = 0; i < n; ++i)
        {
            theme->DrawPart(screen, 2, 0, &piece);
            if (vertical)
                OffsetRect(&piece, 0, -pitch);
            else
                OffsetRect(&piece, pitch, 0);
        }
        done = n * pitch;
    }
    if (!(m_style.value & uiStyleTransparent))
    {
        const RECT rest = vertical ? RECT{r.left, r.top, r.right, r.bottom - done}
                                   : RECT{r.left + done, r.top, r.right, r.bottom};
        theme->DrawPart(screen, 0, 0, &rest);
    }
}

} // namespace kinovane
