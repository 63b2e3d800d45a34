// Container elements: the group (lays children over its parent), the
// reference ("use", a placeholder carrying a link) and the dialog box.
#pragma once

#include "UiElement.h"

namespace kinovane {

// Covers its parent's rectangle; never drawn, hit or invalidated itself.
class CUiGroup : public CUiElement
{
public:
    CUiGroup();
    void GetTypeName(char* buffer, std::size_t size) override;
    int GetX() override;
    int GetY() override;
    int GetWidth() override;
    int GetHeight() override;
};

// An invisible placeholder whose "link" the host reads.
class CUiRef : public CUiElement
{
public:
    CUiRef();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

private:
    CUiTextValue m_link;
};

// A framed box with an optional caption strip.
class CUiDialogBox : public CUiElement
{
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

    int GetCaptionState() const { return m_captionState; }
    bool IsModal() const { return m_modal.value; }
    bool IsCentered() const { return m_center.value; }

private:
    static std::span<const UiAttributeEntry<CUiDialogBox>> AttributeTable();
    CUiBoolValue m_modal{true};
    CUiBoolValue m_center{true};
    CUiBoolValue m_showCaption{false};
    CUiTextValue m_caption;
    int m_captionState = 1;
};

} // namespace kinovane
