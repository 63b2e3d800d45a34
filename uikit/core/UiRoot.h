// The top element that markup builds: owner of the declared fonts, images and
// theme elements, and the factory of controls and theme elements by tag.
#pragma once

#include "UiTopElement.h"

#include <vector>

namespace kinovane {

class CUiRoot : public CUiTopElement
{
public:
    CUiRoot();
    ~CUiRoot() override;

    CUiNode* CreateChild(const char* tag) override;
    CUiElement* CreateControl(const char* tag) override;
    // "#" and a name (case-insensitive); answered with one more reference.
    CUiThemeFont* FindFont(const char* name) override;
    CUiImageResource* FindImage(const char* name) override;
    CUiThemeElement* FindTheme(const char* name) override;
    // A resource whose count falls back to 0 is destroyed.
    void ReleaseFont(CUiThemeFont* font) override;
    void ReleaseImage(CUiImageResource* image) override;
    void ReleaseTheme(CUiThemeElement* theme) override;
    void BeginAttributes() override;
    void EndAttributes() override;
    void DestroyChildren() override;
    void Paint(IScreenObject* screen, const RECT& rect) override;

    const std::vector<CUiThemeFont*>& GetFonts() const { return m_fonts; }
    const std::vector<CUiThemeImage*>& GetImages() const { return m_images; }
    const std::vector<CUiThemeElement*>& GetThemes() const { return m_themes; }

private:
    std::vector<CUiThemeFont*> m_fonts;
    std::vector<CUiThemeImage*> m_images;
    std::vector<CUiThemeElement*> m_themes;
};

// Creates a control by markup tag (case-insensitive), or null.
CUiElement* CreateUiControlByTag(const char* tag);

} // namespace kinovane
