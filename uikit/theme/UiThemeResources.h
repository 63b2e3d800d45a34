// Markup resources owned by the root: fonts and images. Their reference
// counts start at 0; lookups raise them, and the root destroys a resource
// when a release brings its count back to 0.
#pragma once

#include "UiAttributes.h"
#include "UiNode.h"

#include <string>
#include <vector>

namespace kinovane {

class CUiRoot;

class CUiResourceCount
{
public:
    int AddRef() { return ++m_count; }
    int Release() { return m_count > 0 ? --m_count : 0; }
    int GetRefCount() const { return m_count; }

private:
    int m_count = 0;
};

// "font": a face name, a size in points and style bits; the screen font is
// made by the root once the markup is applied.
class CUiThemeFont : public CUiNode, public CUiResourceCount, public IUiFontDescription
{
public:
    explicit CUiThemeFont(CUiRoot* root);
    ~CUiThemeFont() override;

    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

    const char* GetName() override { return m_name.c_str(); }
    const char* GetFaceName() override { return m_faceName.value.c_str(); }
    int GetSize() override { return m_size.value; }
    int GetStyle() override { return int(m_style.value); }
    UiHandle GetHandle() override { return m_handle; }
    void SetHandle(UiHandle handle) override { m_handle = handle; }

    // Asks the screen for the font (the old handle is destroyed first).
    void CreateScreenFont(IScreenObject* screen);

private:
    static std::span<const UiAttributeEntry<CUiThemeFont>> AttributeTable();
    CUiRoot* m_root;
    CUiIntValue m_size{10};
    CUiTextValue m_faceName;
    CUiFlagsValue m_style;
    UiHandle m_handle = 0;
};

class CUiThemeImage;

// What the root answers for an image name: a whole image or a sub-image.
class CUiImageResource : public CUiNode, public CUiResourceCount, public IUiImage
{
public:
    const char* GetName() override { return m_name.c_str(); }
    // The whole image that owns this resource (itself for a whole image).
    virtual CUiThemeImage* GetWholeImage() = 0;
};

class CUiThemeSubImage;

// "image": a picture file resolved against the base folder and its named
// sub-rectangles. The toolkit does not load the file: whoever supplies
// pictures for a screen sets the handle and size.
class CUiThemeImage : public CUiImageResource
{
public:
    explicit CUiThemeImage(CUiRoot* root) : m_root(root) {}
    ~CUiThemeImage() override;

    CUiNode* CreateChild(const char* tag) override;
    int SetAttribute(const char* name, const char* text) override;
    CUiNode* GetOwner() override;

    int GetSourceX() override { return 0; }
    int GetSourceY() override { return 0; }
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    const char* GetPath() override { return m_path.c_str(); }
    UiHandle GetHandle() override { return m_handle; }
    void SetHandle(UiHandle handle) override { m_handle = handle; }
    CUiThemeImage* GetWholeImage() override { return this; }

    void SetSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    // The sub-image of that name (case-insensitive), or null.
    CUiThemeSubImage* FindSubImage(const char* name);

private:
    CUiRoot* m_root;
    std::string m_path;
    int m_width = 0, m_height = 0;
    UiHandle m_handle = 0;
    std::vector<CUiThemeSubImage*> m_subImages;
};

// "subimage": a rectangle of its image, sharing the image's path and handle.
class CUiThemeSubImage : public CUiImageResource
{
public:
    explicit CUiThemeSubImage(CUiThemeImage* image) : m_image(image) { m_image->AddRef(); }
    ~CUiThemeSubImage() override { m_image->Release(); }

    int SetAttribute(const char* name, const char* text) override;
    int GetSourceX() override { return m_x.value; }
    int GetSourceY() override { return m_y.value; }
    int GetWidth() override { return m_width.value; }
    int GetHeight() override { return m_height.value; }
    const char* GetPath() override { return m_image->GetPath(); }
    UiHandle GetHandle() override { return m_image->GetHandle(); }
    void SetHandle(UiHandle handle) override { m_image->SetHandle(handle); }
    CUiThemeImage* GetWholeImage() override { return m_image; }

private:
    CUiThemeImage* m_image;
    CUiIntValue m_x, m_y, m_width, m_height;
};

} // namespace kinovane
