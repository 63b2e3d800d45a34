// Display controls: the frame, the label, the picture box and the progress bar.
#pragma once

#include "UiElement.h"

namespace kinovane {

// A rounded border around a group of elements with a caption in its edge.
class CUiFrame : public CUiElement
{
public:
    CUiFrame();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    void Detach() override;

    virtual CUiImageResource* GetImage() { return m_image; }
    // Stores the image as given: the caller keeps the references.
    virtual CUiImageResource* SetImage(CUiImageResource* image, bool redraw);
    virtual unsigned GetTextAlign() { return m_textAlign.value; }
    virtual unsigned SetTextAlign(unsigned align, bool redraw);
    virtual void GetText(char* buffer, std::size_t size);
    virtual int SetText(const char* text, bool redraw);

private:
    static std::span<const UiAttributeEntry<CUiFrame>> AttributeTable();
    CUiTextValue m_imageName;
    CUiTextValue m_text;
    CUiFlagsValue m_textAlign;
    CUiImageResource* m_image = nullptr;
};

// A text with an optional image beside it; fires "click" and "doubleclick"
// unless it is static.
class CUiLabel : public CUiElement
{
public:
    CUiLabel();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

    virtual unsigned GetTextAlign() { return m_textAlign.value; }
    virtual unsigned SetTextAlign(unsigned align, bool redraw);
    virtual void GetText(char* buffer, std::size_t size);
    virtual int SetText(const char* text, bool redraw);
    virtual bool IsStatic() { return m_static.value; }
    virtual bool SetStatic(bool value);
    virtual int GetLeftMargin() { return m_margins[0].value; }
    virtual int SetLeftMargin(int pixels, bool redraw) { return SetMargin(0, pixels, redraw); }
    virtual int GetTopMargin() { return m_margins[1].value; }
    virtual int SetTopMargin(int pixels, bool redraw) { return SetMargin(1, pixels, redraw); }
    virtual int GetRightMargin() { return m_margins[2].value; }
    virtual int SetRightMargin(int pixels, bool redraw) { return SetMargin(2, pixels, redraw); }
    virtual int GetBottomMargin() { return m_margins[3].value; }
    virtual int SetBottomMargin(int pixels, bool redraw) { return SetMargin(3, pixels, redraw); }
    virtual CUiImageResource* GetImage() { return m_image; }
    virtual CUiImageResource* SetImage(CUiImageResource* image);

private:
    static std::span<const UiAttributeEntry<CUiLabel>> AttributeTable();
    int SetMargin(int index, int pixels, bool redraw);
    CUiTextValue m_text;
    CUiIntValue m_margins[4];
    CUiFlagsValue m_textAlign;
    CUiTextValue m_imageName;
    CUiBoolValue m_static{false};
    CUiImageResource* m_image = nullptr;
};

// One image fitted into the rectangle by size mode and alignment.
class CUiPictureBox : public CUiElement
{
public:
    CUiPictureBox();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    void Detach() override;

    virtual UiColor GetColor() { return m_color.value; }
    virtual UiColor SetColor(UiColor color, bool redraw);
    virtual int GetSizeMode() { return m_size.value; }
    virtual int SetSizeMode(int mode, bool redraw);
    virtual int GetAlign() { return m_align.value; }
    virtual int SetAlign(int align, bool redraw);
    virtual CUiImageResource* GetImage() { return m_image; }
    virtual CUiImageResource* SetImage(CUiImageResource* image, bool redraw);

private:
    static std::span<const UiAttributeEntry<CUiPictureBox>> AttributeTable();
    CUiTextValue m_imageName;
    CUiEnumValue m_size;
    CUiEnumValue m_align;
    CUiColorValue m_color;
    CUiImageResource* m_image = nullptr;
};

// A position within a range, as chunks or as one smooth bar.
class CUiProgressBar : public CUiElement
{
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    int GetValueText(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual void GetRange(int* min, int* max);
    virtual void SetRange(int min, int max, bool redraw);
    virtual int GetPos() { return m_pos.value; }
    virtual int SetPos(int pos, bool redraw);
    virtual int GetStep() { return m_step.value; }
    virtual int SetStep(int step);
    virtual bool IsSmooth() { return m_smooth.value; }
    virtual bool SetSmooth(bool smooth, bool redraw);
    virtual bool IsVertical() { return m_vertical.value; }
    virtual bool SetVertical(bool vertical, bool redraw);
    virtual int OffsetPos(int delta, bool redraw) { return SetPos(m_pos.value + delta, redraw); }
    virtual int StepIt() { return OffsetPos(m_step.value, true); }

private:
    static std::span<const UiAttributeEntry<CUiProgressBar>> AttributeTable();
    CUiIntValue m_pos{0}, m_min{0}, m_max{100}, m_step{10};
    CUiBoolValue m_smooth{false}, m_vertical{false};
};

} // namespace kinovane
