#include "UiThemeResources.h"

#include "UiRoot.h"

namespace kinovane {

namespace {

const UiEnumName kFontStyles[] = {
    {"bold", uiFontBold}, {"italic", uiFontItalic}, {"underline", uiFontUnderline}, {"strikeout", uiFontStrikeout}};

// Face names longer than a font description holds are cut.
constexpr std::size_t kMaxFaceName = 255;
// Image paths longer than the path buffer are cut.
constexpr std::size_t kMaxImagePath = 1024;

} // namespace

CUiThemeFont::CUiThemeFont(CUiRoot* root) : m_root(root), m_style(kFontStyles) {}

std::span<const UiAttributeEntry<CUiThemeFont>> CUiThemeFont::AttributeTable()
{
    using F = CUiThemeFont;
    static const UiAttributeEntry<F> table[] = {
        {"size", [](F& f) -> CUiValue* { return &f.m_size; }, nullptr},
        {"facename", [](F& f) -> CUiValue* { return &f.m_faceName; },
         [](F& f, const char*) {
             if (f.m_faceName.value.size() > kMaxFaceName)
                 f.m_faceName.value.resize(kMaxFaceName);
         }},
        {"style", [](F& f) -> CUiValue* { return &f.m_style; }, nullptr},
    };
    return table;
}

int CUiThemeFont::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "name"))
    {
        m_name = text ? text : "";
        return 0;
    }
    return SetAttributeFromTable<CUiThemeFont>(*this, AttributeTable(), name, text);
}

int CUiThemeFont::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetAttributeFromTable<CUiThemeFont>(*this, AttributeTable(), name, buffer, size);
}

CUiThemeFont::~CUiThemeFont()
{
    if (m_handle && m_root && m_root->GetScreen())
        m_root->GetScreen()->DestroyFont(m_handle);
}

void CUiThemeFont::CreateScreenFont(IScreenObject* screen)
{
    if (!screen)
        return;
    if (m_handle)
        screen->DestroyFont(m_handle);
    m_handle = screen->CreateFontIndirect(this);
}

CUiThemeImage::~CUiThemeImage()
{
    for (CUiThemeSubImage* sub : m_subImages)
        delete sub;
    if (m_handle && m_root && m_root->GetScreen())
        m_root->GetScreen()->DestroyImage(m_handle);
}

CUiNode* CUiThemeImage::GetOwner()
{
    return m_root;
}

CUiNode* CUiThemeImage::CreateChild(const char* tag)
{
    if (UiNameEquals(tag, "subimage"))
    {
        auto* sub = new CUiThemeSubImage(this);
        m_subImages.push_back(sub);
        return sub;
    }
    return CUiNode::CreateChild(tag);
}

int CUiThemeImage::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "name"))
    {
        m_name = text ? text : "";
        return 0;
    }
    if (UiNameEquals(name, "file"))
    {
        char buffer[kMaxImagePath] = {};
        m_path = ResolvePath(text, buffer, sizeof buffer) ? buffer : "";
        return 0;
    }
    return 1;
}

CUiThemeSubImage* CUiThemeImage::FindSubImage(const char* name)
{
    for (CUiThemeSubImage* sub : m_subImages)
        if (UiNameEquals(sub->GetName(), name))
            return sub;
    return nullptr;
}

int CUiThemeSubImage::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "name"))
    {
        m_name = text ? text : "";
        return 0;
    }
    CUiIntValue* values[] = {&m_x, &m_y, &m_width, &m_height};
    const char* names[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i)
        if (UiNameEquals(names[i], name))
            return values[i]->Parse(text);
    return 1;
}

} // namespace kinovane
