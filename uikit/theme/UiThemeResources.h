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

class CUiResourceCount {
public:
    int AddRef() { return ++count_; }
    int Release() { return count_ > 0 ? --count_ : 0; }
    int GetRefCount() const { return count_; }

private:
    int count_ = 0;
};

// "font": a face name, a size in points and style bits; the screen font is
// made by the root once the markup is applied.
class CUiThemeFont : public CUiNode, public CUiResourceCount, public IUiFontDescription {
public:
    explicit CUiThemeFont(CUiRoot* root);
    ~CUiThemeFont() override;

    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

    const char* GetName() override { return name_.c_str(); }
    const char* GetFaceName() override { return faceName_.value.c_str(); }
    int GetSize() override { return size_.value; }
    int GetStyle() override { return int(style_.value); }
    UiHandle GetHandle() override { return handle_; }
    void SetHandle(UiHandle handle) override { handle_ = handle; }

    // Asks the screen for the font (the old handle is destroyed first).
    void CreateScreenFont(IScreenObject* screen);

private:
    static std::span<const UiAttributeEntry<CUiThemeFont>> AttributeTable();
    CUiRoot* root_;
    CUiIntValue size_{10};
    CUiTextValue faceName_;
    CUiFlagsValue style_;
    UiHandle handle_ = 0;
};

class CUiThemeImage;

// What the root answers for an image name: a whole image or a sub-image.
class CUiImageResource : public CUiNode, public CUiResourceCount, public IUiImage {
public:
    const char* GetName() override { return name_.c_str(); }
    // The whole image that owns this resource (itself for a whole image).
    virtual CUiThemeImage* GetWholeImage() = 0;
};

class CUiThemeSubImage;

// "image": a picture file resolved against the base folder and its named
// sub-rectangles. The toolkit does not load the file: whoever supplies
// pictures for a screen sets the handle and size.
class CUiThemeImage : public CUiImageResource {
public:
    explicit CUiThemeImage(CUiRoot* root) : root_(root) {}
    ~CUiThemeImage() override;

    CUiNode* CreateChild(const char* tag) override;
    int SetAttribute(const char* name, const char* text) override;
    CUiNode* GetOwner() override;

    int GetSourceX() override { return 0; }
    int GetSourceY() override { return 0; }
    int GetWidth() override { return width_; }
    int GetHeight() override { return height_; }
    const char* GetPath() override { return path_.c_str(); }
    UiHandle GetHandle() override { return handle_; }
    void SetHandle(UiHandle handle) override { handle_ = handle; }
    CUiThemeImage* GetWholeImage() override { return this; }

    void SetSize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }
    // The sub-image of that name (case-insensitive), or null.
    CUiThemeSubImage* FindSubImage(const char* name);

private:
    CUiRoot* root_;
    std::string path_;
    int width_ = 0, height_ = 0;
    UiHandle handle_ = 0;
    std::vector<CUiThemeSubImage*> subImages_;
};

// "subimage": a rectangle of its image, sharing the image's path and handle.
class CUiThemeSubImage : public CUiImageResource {
public:
    explicit CUiThemeSubImage(CUiThemeImage* image) : image_(image) { image_->AddRef(); }
    ~CUiThemeSubImage() override { image_->Release(); }

    int SetAttribute(const char* name, const char* text) override;
    int GetSourceX() override { return x_.value; }
    int GetSourceY() override { return y_.value; }
    int GetWidth() override { return width_.value; }
    int GetHeight() override { return height_.value; }
    const char* GetPath() override { return image_->GetPath(); }
    UiHandle GetHandle() override { return image_->GetHandle(); }
    void SetHandle(UiHandle handle) override { image_->SetHandle(handle); }
    CUiThemeImage* GetWholeImage() override { return image_; }

private:
    CUiThemeImage* image_;
    CUiIntValue x_, y_, width_, height_;
};

} // namespace kinovane
