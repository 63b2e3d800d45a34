// Container elements: the group (lays children over its parent), the
// reference ("use", a placeholder carrying a link) and the dialog box.
#pragma once

#include "UiElement.h"

namespace kinovane {

// Covers its parent's rectangle; never drawn, hit or invalidated itself.
class CUiGroup : public CUiElement {
public:
    CUiGroup();
    void GetTypeName(char* buffer, std::size_t size) override;
    int GetX() override;
    int GetY() override;
    int GetWidth() override;
    int GetHeight() override;
};

// An invisible placeholder whose "link" the host reads.
class CUiRef : public CUiElement {
public:
    CUiRef();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

private:
    CUiTextValue link_;
};

// A framed box with an optional caption strip.
class CUiDialogBox : public CUiElement {
public:
    static constexpr int kCaptionHeight = 19;

    CUiDialogBox();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    // The dialog draws its own border from the edge theme.
    int GetEdge() override { return uiEdgeFlat; }
    void Draw(IScreenObject* screen, const RECT& rect) override;
    virtual void SetCaptionState(int state);

    int GetCaptionState() const { return captionState_; }
    bool IsModal() const { return modal_.value; }
    bool IsCentered() const { return center_.value; }

private:
    static std::span<const UiAttributeEntry<CUiDialogBox>> AttributeTable();
    CUiBoolValue modal_{true};
    CUiBoolValue center_{true};
    CUiBoolValue showCaption_{false};
    CUiTextValue caption_;
    int captionState_ = 1;
};

} // namespace kinovane
