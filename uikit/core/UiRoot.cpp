/*
 * Turns markup tags into fonts, images and theme elements held in three lists, and hands them out
 * by "#name" with one reference added for each successful lookup. A holder gives a resource back
 * through the matching Release call, which deletes a listed one at count zero. EndAttributes
 * belongs after the declarations: it makes the screen fonts and resolves the theme images before
 * it creates the tree. Tear-down starts with the elements, then takes themes, fonts and images, so
 * that themes can give back images that still exist.
 */
#include "UiRoot.h"

#include "UiThemeElement.h"
#include "UiThemeResources.h"

#include <algorithm>

namespace kinovane {

namespace {

// The part of a "#name" reference after the mark; null without the mark.
const char* ReferencedName(const char* text)
{
    // Points into `text` itself, so the result lasts no longer than the argument: "#title" gives
    // "title", while "title" and null give null, which the lookups answer as not found.
    return (text && text[0] == '#') ? text + 1 : nullptr;
}

} // namespace

CUiRoot::CUiRoot()
{
    name_ = "root";
    style_.value = uiStyleTransparent;
}

CUiRoot::~CUiRoot()
{
    // A host destroys the tree with DestroyChildren; resources left over are
    // freed here all the same.
    for (CUiThemeElement* theme : themes_)
        delete theme;
    for (CUiThemeFont* font : fonts_)
        delete font;
    for (CUiThemeImage* image : images_)
        delete image;
}

CUiNode* CUiRoot::CreateChild(const char* tag)
{
    if (CUiThemeElement* theme = CreateUiThemeByTag(tag)) {
        themes_.push_back(theme);
        return theme;
    }
    if (UiNameEquals(tag, "font")) {
        fonts_.push_back(new CUiThemeFont(this));
        return fonts_.back();
    }
    if (UiNameEquals(tag, "image")) {
        images_.push_back(new CUiThemeImage(this));
        return images_.back();
    }
    return CUiTopElement::CreateChild(tag);
}

CUiElement* CUiRoot::CreateControl(const char* tag)
{
    return CreateUiControlByTag(tag);
}

CUiThemeFont* CUiRoot::FindFont(const char* name)
{
    const char* wanted = ReferencedName(name);
    if (!wanted)
        return nullptr;
    for (CUiThemeFont* font : fonts_)
        if (UiNameEquals(font->GetName(), wanted)) {
            font->AddRef();
            return font;
        }
    return nullptr;
}

CUiImageResource* CUiRoot::FindImage(const char* name)
{
    const char* wanted = ReferencedName(name);
    if (!wanted)
        return nullptr;
    for (CUiThemeImage* image : images_)
        if (UiNameEquals(image->GetName(), wanted)) {
            image->AddRef();
            return image;
        }
    // Runs only after every whole image has failed to match, so a sub-image that shares a whole
    // image's name can't be reached by it.
    for (CUiThemeImage* image : images_)
        if (CUiImageResource* sub = image->FindSubImage(wanted)) {
            sub->AddRef();
            return sub;
        }
    return nullptr;
}

CUiThemeElement* CUiRoot::FindTheme(const char* name)
{
    const char* wanted = ReferencedName(name);
    if (!wanted)
        return nullptr;
    for (CUiThemeElement* theme : themes_)
        if (UiNameEquals(theme->GetName().c_str(), wanted)) {
            theme->AddRef();
            return theme;
        }
    return nullptr;
}

void CUiRoot::ReleaseFont(CUiThemeFont* font)
{
    if (!font || font->Release() > 0)
        return;
    // Only a font found in the list is deleted; one that the root does not hold is left alone even
    // though its count has dropped.
    auto found = std::find(fonts_.begin(), fonts_.end(), font);
    if (found == fonts_.end())
        return;
    fonts_.erase(found);
    delete font;
}

void CUiRoot::ReleaseImage(CUiImageResource* image)
{
    if (!image)
        return;
    // Sub-images live as long as their image.
    if (image->GetWholeImage() != image) {
        image->Release();
        return;
    }
    if (image->Release() > 0)
        return;
    auto found = std::find(images_.begin(), images_.end(), image);
    if (found == images_.end())
        return;
    images_.erase(found);
    delete image;
}

void CUiRoot::ReleaseTheme(CUiThemeElement* theme)
{
    if (!theme || theme->Release() > 0)
        return;
    auto found = std::find(themes_.begin(), themes_.end(), theme);
    if (found == themes_.end())
        return;
    themes_.erase(found);
    theme->ReleaseImages(this);
    delete theme;
}

void CUiRoot::BeginAttributes()
{
    SetRedraw(false);
}

void CUiRoot::EndAttributes()
{
    for (CUiThemeFont* font : fonts_)
        font->CreateScreenFont(GetScreen());
    for (CUiThemeElement* theme : themes_)
        theme->ResolveImages(this);
    Create();
}

void CUiRoot::DestroyChildren()
{
    // Elements go first, while the lists are still filled, so that they can release their
    // resources through the root.
    CUiTopElement::DestroyChildren();
    std::vector<CUiThemeElement*> themes;
    // With the member emptied before the deletes, a ReleaseTheme call made meanwhile finds no
    // entry and can't delete the same theme twice.
    themes.swap(themes_);
    for (CUiThemeElement* theme : themes) {
        theme->ReleaseImages(this);
        delete theme;
    }
    std::vector<CUiThemeFont*> fonts;
    fonts.swap(fonts_);
    for (CUiThemeFont* font : fonts)
        delete font;
    // ReleaseImages above may already have deleted and unlisted some images through ReleaseImage;
    // those still in the list are deleted here.
    std::vector<CUiThemeImage*> images;
    images.swap(images_);
    for (CUiThemeImage* image : images)
        delete image;
}

void CUiRoot::Paint(IScreenObject* screen, const RECT& rect)
{
    const UiHandle font = screen->GetCurrentFont();
    const UiHandle image = screen->GetCurrentImage();
    CUiTopElement::Paint(screen, rect);
    screen->SelectFont(font);
    screen->SelectImage(image);
}

} // namespace kinovane
