/*
 * Fills the root's markup fonts and images from attribute text and ties their handles to the
 * root's screen. Attributes land in value members through a table for fonts and by direct name
 * checks for images. An image owns its sub-images, and each of them holds a reference on it.
 * Destructors hand handles back through the root, so the root and its screen must outlive them.
 */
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

CUiThemeFont::CUiThemeFont(CUiRoot* root) : root_(root), style_(kFontStyles) {}

std::span<const UiAttributeEntry<CUiThemeFont>> CUiThemeFont::AttributeTable()
{
    using F = CUiThemeFont;
    static const UiAttributeEntry<F> table[] = {
        {"size", [](F& f) -> CUiValue* { return &f.size_; }, nullptr},
        {"facename", [](F& f) -> CUiValue* { return &f.faceName_; },
         [](F& f, const char*) {
             // The hook cuts the stored value after parsing, so a 300-character name keeps its
             // first 255.
             if (f.faceName_.value.size() > kMaxFaceName)
                 f.faceName_.value.resize(kMaxFaceName);
         }},
        {"style", [](F& f) -> CUiValue* { return &f.style_; }, nullptr},
    };
    return table;
}

int CUiThemeFont::SetAttribute(const char* name, const char* text)
{
    // The name is handled apart because the table that GetAttribute reads has no entry for it.
    if (UiNameEquals(name, "name")) {
        name_ = text ? text : "";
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
    if (handle_ && root_ && root_->GetScreen())
        root_->GetScreen()->DestroyFont(handle_);
}

void CUiThemeFont::CreateScreenFont(IScreenObject* screen)
{
    if (!screen)
        return;
    // A null screen returned above, so the old handle survives that call.
    if (handle_)
        screen->DestroyFont(handle_);
    handle_ = screen->CreateFontIndirect(this);
}

CUiThemeImage::~CUiThemeImage()
{
    // Each deleted sub-image calls Release on this image, whose count still exists while the
    // destructor body runs.
    for (CUiThemeSubImage* sub : subImages_)
        delete sub;
    if (handle_ && root_ && root_->GetScreen())
        root_->GetScreen()->DestroyImage(handle_);
}

CUiNode* CUiThemeImage::GetOwner()
{
    return root_;
}

CUiNode* CUiThemeImage::CreateChild(const char* tag)
{
    if (UiNameEquals(tag, "subimage")) {
        // The constructor takes a reference: two sub-images give the image a count of 2 before any
        // lookup.
        auto* sub = new CUiThemeSubImage(this);
        subImages_.push_back(sub);
        return sub;
    }
    return CUiNode::CreateChild(tag);
}

int CUiThemeImage::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "name")) {
        name_ = text ? text : "";
        return 0;
    }
    if (UiNameEquals(name, "file")) {
        char buffer[kMaxImagePath] = {};
        // A path that does not resolve is stored as empty, and the attribute still counts as
        // accepted.
        path_ = ResolvePath(text, buffer, sizeof buffer) ? buffer : "";
        return 0;
    }
    return 1;
}

CUiThemeSubImage* CUiThemeImage::FindSubImage(const char* name)
{
    // With duplicate names the first one in markup order wins.
    for (CUiThemeSubImage* sub : subImages_)
        if (UiNameEquals(sub->GetName(), name))
            return sub;
    return nullptr;
}

int CUiThemeSubImage::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "name")) {
        name_ = text ? text : "";
        return 0;
    }
    // Both arrays must keep the same order, since the index of the matching name picks the value.
    CUiIntValue* values[] = {&x_, &y_, &width_, &height_};
    const char* names[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i)
        if (UiNameEquals(names[i], name))
            return values[i]->Parse(text);
    return 1;
}

} // namespace kinovane
