// The colour picker and the combo box.
#pragma once

#include "UiSlider.h"

namespace kinovane {

// A hue picked on a rainbow strip, shaded darker or lighter by a slider and
// shown in a swatch; fires "colorchange".
class CUiColorPicker : public CUiElement {
public:
    CUiColorPicker() = default;
    void DestroyChildren() override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    // The picked hue as "#RRGGBB"-style text, before the slider's shading.
    int GetValueText(char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    // A press or drag on the strip picks the hue there and fires "colorchange".
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Layout() override;
    void OnCreate() override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    // The hue at `position` along a strip `width` wide; a strip narrower than
    // its seven segments picks the nearest of the eight colours.
    static UiColor HueAt(int position, int width);
    // Per channel a + t (b - a), truncated; only the low three bytes are
    // blended, so system colours must be resolved first.
    static UiColor Blend(UiColor a, UiColor b, double t);

    UiColor GetColor() const { return color_.value; }
    // The base colour shaded by the slider: black at 0, the colour at the
    // middle, white at the maximum; unshaded while the slider has no range.
    UiColor GetShownColor();
    RECT GetSwatchRect();
    RECT GetStripRect();
    RECT GetSliderRect();
    CUiSlider& Slider() { return slider_; }

private:
    static std::span<const UiAttributeEntry<CUiColorPicker>> AttributeTable();
    void PickAt(int x);
    RECT Inner();
    CUiColorValue color_{0};
    CUiSlider slider_;
};

// A field covered by a drop-down button; keeps the settings of its list and
// works out where the list would open.
class CUiComboBox : public CUiElement {
public:
    CUiComboBox();
    void DestroyChildren() override;
    int SetAttribute(const char* name, const char* text) override;
    // Answers 0 ("written") but writes nothing: the buffer is left as it was.
    int GetValueText(char*, std::size_t) override { return 0; }
    void GetTypeName(char* buffer, std::size_t size) override;
    // Right or down arrow, a press, or the button's click work out where the
    // list would open (no list is shown by the element itself).
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Layout() override;
    void OnCreate() override;
    void Draw(IScreenObject*, const RECT&) override {}

    int GetSelection() const { return selection_; }
    int GetListHeight() const { return listHeight_; }
    UiColor GetSelBackColor() const { return selBackColor_.value; }
    UiColor GetSelTextColor() const { return selTextColor_.value; }
    // Where the list opened last, in root coordinates; empty until then.
    const RECT& GetDropDownRect() const { return dropDown_; }
    int GetDropDownCount() const { return dropDowns_; }
    CUiButtonBase& DropButton() { return button_; }

private:
    void OpenDropDown();
    CUiButtonBase button_;
    int selection_ = -1;
    int listHeight_ = 256;
    CUiColorValue selBackColor_{0};
    CUiColorValue selTextColor_{0};
    RECT dropDown_{};
    int dropDowns_ = 0;
};

} // namespace kinovane
