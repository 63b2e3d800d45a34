// The top element that markup builds: owner of the declared fonts, images and
// theme elements, and the factory of controls and theme elements by tag.
#pragma once

#include "UiTopElement.h"

#include <vector>

namespace kinovane {

// Owns the declared fonts, images and theme elements: a resource is deleted
// when its last reference is released or when the tree is destroyed.
class CUiRoot : public CUiTopElement {
public:
    CUiRoot();
    ~CUiRoot() override;

    // Theme-element tags, "font" and "image" become resources of the root; other
    // tags as for any element.
    CUiNode* CreateChild(const char* tag) override;
    CUiElement* CreateControl(const char* tag) override;
    // "#" and a name (case-insensitive); answered with one more reference.
    CUiThemeFont* FindFont(const char* name) override;
    // As FindFont; a sub-image name is looked up after the whole images.
    CUiImageResource* FindImage(const char* name) override;
    CUiThemeElement* FindTheme(const char* name) override;
    // A resource whose count falls back to 0 is destroyed.
    void ReleaseFont(CUiThemeFont* font) override;
    void ReleaseImage(CUiImageResource* image) override;
    void ReleaseTheme(CUiThemeElement* theme) override;
    void BeginAttributes() override;
    // Creates the screen fonts, resolves the themes' images and creates the tree.
    void EndAttributes() override;
    // Destroys the elements, then deletes every resource whatever its count.
    void DestroyChildren() override;
    // Restores the screen's font and image selection afterwards.
    void Paint(IScreenObject* screen, const RECT& rect) override;

    const std::vector<CUiThemeFont*>& GetFonts() const { return fonts_; }
    const std::vector<CUiThemeImage*>& GetImages() const { return images_; }
    const std::vector<CUiThemeElement*>& GetThemes() const { return themes_; }

private:
    std::vector<CUiThemeFont*> fonts_;
    std::vector<CUiThemeImage*> images_;
    std::vector<CUiThemeElement*> themes_;
};

// Creates a control by markup tag (case-insensitive), or null.
CUiElement* CreateUiControlByTag(const char* tag);

} // namespace kinovane
