#include "UiRoot.h"

#include "UiThemeElement.h"
#include "UiThemeResources.h"

#include <algorithm>

namespace kinovane {

namespace {

// The part of a "#name" reference after the mark; null without the mark.
const char* ReferencedName(const char* text)
{
    return (text && text[0] == '#') ? text + 1 : nullptr;
}

} // namespace

CUiRoot::CUiRoot()
{
    m_name = "root";
    m_style.value = uiStyleTransparent;
}

CUiRoot::~CUiRoot()
{
    // A host destroys the tree with DestroyChildren; resources left over are
    // freed here all the same.
    for (CUiThemeElement* theme : m_themes)
        delete theme;
    for (CUiThemeFont* font : m_fonts)
        delete font;
    for (CUiThemeImage* image : m_images)
        delete image;
}

CUiNode* CUiRoot::CreateChild(const char* tag)
{
    if (CUiThemeElement* theme = CreateUiThemeByTag(tag))
    {
        m_themes.push_back(theme);
        return theme;
    }
    if (UiNameEquals(tag, "font"))
    {
        m_fonts.push_back(new CUiThemeFont(this));
        return m_fonts.back();
    }
    if (UiNameEquals(tag, "image"))
    {
        m_images.push_back(new CUiThemeImage(this));
        return m_images.back();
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
    for (CUiThemeFont* font : m_fonts)
        if (UiNameEquals(font->GetName(), wanted))
        {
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
    for (CUiThemeImage* image : m_images)
        if (UiNameEquals(image->GetName(), wanted))
        {
            image->AddRef();
            return image;
        }
    for (CUiThemeImage* image : m_images)
        if (CUiImageResource* sub = image->FindSubImage(wanted))
        {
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
    for (CUiThemeElement* theme : m_themes)
        if (UiNameEquals(theme->GetName().c_str(), wanted))
        {
            theme->AddRef();
            return theme;
        }
    return nullptr;
}

void CUiRoot::ReleaseFont(CUiThemeFont* font)
{
    if (!font || font->Release() > 0)
        return;
    auto found = std::find(m_fonts.begin(), m_fonts.end(), font);
    if (found == m_fonts.end())
        return;
    m_fonts.erase(found);
    delete font;
}

void CUiRoot::ReleaseImage(CUiImageResource* image)
{
    if (!image)
        return;
    // Sub-images live as long as their image.
    if (image->GetWholeImage() != image)
    {
        image->Release();
        return;
    }
    if (image->Release() > 0)
        return;
    auto found = std::find(m_images.begin(), m_images.end(), image);
    if (found == m_images.end())
        return;
    m_images.erase(found);
    delete image;
}

void CUiRoot::ReleaseTheme(CUiThemeElement* theme)
{
    if (!theme || theme->Release() > 0)
        return;
    auto found = std::find(m_themes.begin(), m_themes.end(), theme);
    if (found == m_themes.end())
        return;
    m_themes.erase(found);
    theme->ReleaseImages(this);
    delete theme;
}

void CUiRoot::BeginAttributes()
{
    SetRedraw(false);
}

void CUiRoot::EndAttributes()
{
    for (CUiThemeFont* font : m_fonts)
        font->CreateScreenFont(GetScreen());
    for (CUiThemeElement* theme : m_themes)
        theme->ResolveImages(this);
    Create();
}

void CUiRoot::DestroyChildren()
{
    CUiTopElement::DestroyChildren();
    std::vector<CUiThemeElement*> themes;
    themes.swap(m_themes);
    for (CUiThemeElement* theme : themes)
    {
        theme->ReleaseImages(this);
        delete theme;
    }
    std::vector<CUiThemeFont*> fonts;
    fonts.swap(m_fonts);
    for (CUiThemeFont* font : fonts)
        delete font;
    std::vector<CUiThemeImage*> images;
    images.swap(m_images);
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
