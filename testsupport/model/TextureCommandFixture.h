// A texture tree with one texture and the host the texture commands take,
// counting the redraws they ask for.
#pragma once

#include "TextureTree.h"
#include "texture/TextureCommands.h"

#include <cstring>
#include <vector>

namespace kinovane::testing {

class TextureCommandFixture : public TextureTree {
protected:
    void SetUp() override
    {
        TextureTree::SetUp();
        texture_ = NewTexture(L"skin");
        context_.host = textureHost_.Get();
        context_.redraw = [this] { ++redraws_; };
        StartUndo();
    }

    static TestImage FromPixels(LONG width, LONG height, std::vector<DWORD> pixels)
    {
        TestImage image{width, height, std::vector<BYTE>(pixels.size() * 4)};
        std::memcpy(image.pixels.data(), pixels.data(), image.pixels.size());
        return image;
    }

    ComPtr<ITexture> texture_;
    TextureCommandHost context_;
    int redraws_ = 0;
};

} // namespace kinovane::testing
