// Display controls: the frame, the label, the picture box and the progress bar.
#pragma once

#include "UiElement.h"

namespace kinovane {

// A rounded border around a group of elements with a caption in its edge.
class CUiFrame : public CUiElement {
public:
    CUiFrame();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    // Releases the held image to the root, whether markup or SetImage put it in.
    void Detach() override;

    virtual CUiImageResource* GetImage() { return image_; }
    // Stores the image as given: the caller keeps the references. Note that
    // Detach, or a later "image" attribute, releases it all the same, so a
    // caller must hand over a reference of its own. Answers the old image.
    virtual CUiImageResource* SetImage(CUiImageResource* image, bool redraw);
    virtual unsigned GetTextAlign() { return textAlign_.value; }
    virtual unsigned SetTextAlign(unsigned align, bool redraw);
    virtual void GetText(char* buffer, std::size_t size);
    // Null clears; always 0.
    virtual int SetText(const char* text, bool redraw);

private:
    static std::span<const UiAttributeEntry<CUiFrame>> AttributeTable();
    CUiTextValue imageName_;
    CUiTextValue text_;
    CUiFlagsValue textAlign_;
    CUiImageResource* image_ = nullptr;
};

// A text with an optional image beside it; fires "click" and "doubleclick"
// unless it is static.
class CUiLabel : public CUiElement {
public:
    CUiLabel();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    // Unless static: a press captures, a release inside fires "click".
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

    virtual unsigned GetTextAlign() { return textAlign_.value; }
    virtual unsigned SetTextAlign(unsigned align, bool redraw);
    virtual void GetText(char* buffer, std::size_t size);
    // Null clears; always 0.
    virtual int SetText(const char* text, bool redraw);
    virtual bool IsStatic() { return static_.value; }
    // Answers the old value.
    virtual bool SetStatic(bool value);
    // Margin setters answer the old value in pixels.
    virtual int GetLeftMargin() { return margins_[0].value; }
    virtual int SetLeftMargin(int pixels, bool redraw) { return SetMargin(0, pixels, redraw); }
    virtual int GetTopMargin() { return margins_[1].value; }
    virtual int SetTopMargin(int pixels, bool redraw) { return SetMargin(1, pixels, redraw); }
    virtual int GetRightMargin() { return margins_[2].value; }
    virtual int SetRightMargin(int pixels, bool redraw) { return SetMargin(2, pixels, redraw); }
    virtual int GetBottomMargin() { return margins_[3].value; }
    virtual int SetBottomMargin(int pixels, bool redraw) { return SetMargin(3, pixels, redraw); }
    virtual CUiImageResource* GetImage() { return image_; }
    // Stores the image as given, answers the old one; no redraw. The label has
    // no Detach of its own: an image taken through the "image" attribute keeps
    // its root reference until the root deletes it.
    virtual CUiImageResource* SetImage(CUiImageResource* image);

private:
    static std::span<const UiAttributeEntry<CUiLabel>> AttributeTable();
    int SetMargin(int index, int pixels, bool redraw);
    CUiTextValue text_;
    CUiIntValue margins_[4];
    CUiFlagsValue textAlign_;
    CUiTextValue imageName_;
    CUiBoolValue static_{false};
    CUiImageResource* image_ = nullptr;
};

// One image fitted into the rectangle by size mode and alignment.
class CUiPictureBox : public CUiElement {
public:
    CUiPictureBox();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    // Releases the held image to the root, whether markup or SetImage put it in.
    void Detach() override;

    virtual UiColor GetColor() { return color_.value; }
    // The fill around the image; the value setters answer the old value.
    virtual UiColor SetColor(UiColor color, bool redraw);
    virtual int GetSizeMode() { return size_.value; }
    virtual int SetSizeMode(int mode, bool redraw);
    virtual int GetAlign() { return align_.value; }
    virtual int SetAlign(int align, bool redraw);
    virtual CUiImageResource* GetImage() { return image_; }
    // As the frame's: stored as given, yet released by Detach.
    virtual CUiImageResource* SetImage(CUiImageResource* image, bool redraw);

private:
    static std::span<const UiAttributeEntry<CUiPictureBox>> AttributeTable();
    CUiTextValue imageName_;
    CUiEnumValue size_;
    CUiEnumValue align_;
    CUiColorValue color_;
    CUiImageResource* image_ = nullptr;
};

// A position within a range, as chunks or as one smooth bar.
class CUiProgressBar : public CUiElement {
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    // The position as text.
    int GetValueText(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual void GetRange(int* min, int* max);
    // Stored as given; re-clamps the position.
    virtual void SetRange(int min, int max, bool redraw);
    virtual int GetPos() { return pos_.value; }
    // Clamps to the range (the minimum wins); answers the old position. No
    // event or notification.
    virtual int SetPos(int pos, bool redraw);
    virtual int GetStep() { return step_.value; }
    virtual int SetStep(int step);
    virtual bool IsSmooth() { return smooth_.value; }
    virtual bool SetSmooth(bool smooth, bool redraw);
    virtual bool IsVertical() { return vertical_.value; }
    virtual bool SetVertical(bool vertical, bool redraw);
    virtual int OffsetPos(int delta, bool redraw) { return SetPos(pos_.value + delta, redraw); }
    virtual int StepIt() { return OffsetPos(step_.value, true); }

private:
    static std::span<const UiAttributeEntry<CUiProgressBar>> AttributeTable();
    CUiIntValue pos_{0}, min_{0}, max_{100}, step_{10};
    CUiBoolValue smooth_{false}, vertical_{false};
};

} // namespace kinovane
