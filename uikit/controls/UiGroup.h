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
    // The parent's rectangle as the parent's parent sees it (0 without a
    // parent). The x and y are that rectangle's corner, not 0: inside a parent
    // placed away from (0, 0) the group is shifted by the parent's offset.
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
    // Caption theme state (1 active); repaints the caption strip on a change.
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
