// Context menus in the frame: the 3D view's context-menu tool, reached as the
// mouse configuration names it, raises the menu of the viewer's own object
// over empty space; an object of the character that asks for its menu and a
// texture of the "Textures" pane get the user interface's menus for them.
#include "FrameFixture.h"

#include "PluginLoader.h"
#include "PopupMenus.h"
#include "TestBstr.h"
#include "com/ComIdentity.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

class FrameContextMenus : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        previous_ = shell::SetMenuTracker([this](HMENU menu, POINT at, HWND) -> UINT {
            std::vector<std::wstring> texts;
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                wchar_t text[256] = {};
                GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
                texts.emplace_back(text);
            }
            shown_.push_back(texts);
            points_.push_back(at);
            return 0;
        });
    }
    void TearDown() override
    {
        shell::SetMenuTracker(previous_);
        FrameFixture::TearDown();
    }
    ComPtr<IUserObject> UserInterfaceAt(const wchar_t* path)
    {
        ComPtr<IUserObject> root, found;
        if (SUCCEEDED(host_->GetUserInterface(root.put())) && root)
            root->GetObjectByPath(path, found.put());
        return found;
    }
    static bool Holds(const std::vector<std::wstring>& texts, const wchar_t* text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::vector<std::vector<std::wstring>> shown_;
    std::vector<POINT> points_;
    shell::MenuTracker previous_;
};

} // namespace

TEST_F(FrameContextMenus, TheToolOfTheMouseConfigurationRaisesTheViewersMenuOverEmptySpace)
{
    // Ctrl+Right of the shipped configuration names the tool's wrapper.
    const ComPtr<IUserObject> config = UserInterfaceAt(L"./Schema/MouseConfigurations/Default");
    ASSERT_TRUE(config);
    VARIANT named;
    VariantInit(&named);
    ASSERT_EQ(config->GetValueByName(L"Ctrl+Right", &named), S_OK);
    ComPtr<IUserObject> wrapper;
    ASSERT_TRUE(V_VT(&named) == VT_DISPATCH || V_VT(&named) == VT_UNKNOWN);
    ASSERT_TRUE(V_UNKNOWN(&named));
    V_UNKNOWN(&named)->QueryInterface(IID_PPV_ARGS(wrapper.put()));
    VariantClear(&named);
    ASSERT_TRUE(SameComObject(wrapper.Get(), UserInterfaceAt(L"./Schema/ToolWrappers/ContextMenu").Get()));
    ASSERT_TRUE(UserInterfaceAt(L"./Schema/Viewer"));

    ComPtr<IVisualPlugin> tool;
    for (const ComPtr<IVisualPlugin>& each : frame_->Plugins()->Tools()) {
        BSTR name = nullptr;
        each->get_Name(&name);
        if (name && std::wstring(name) == L"ContextMenu")
            tool = each;
        SysFreeString(name);
    }
    ASSERT_TRUE(tool) << "the frame starts the view's context-menu tool with the built-in tools";
    // Far outside the character: nothing is picked.
    ASSERT_EQ(tool->SetStartPoint(0, 0, 6, 1.0f, 1.0f), S_OK);
    ASSERT_EQ(tool->SetLastPoint(0, 0, 6), S_OK);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], (std::vector<std::wstring>{L"Hide Selection", L"Unhide All"}))
        << "the viewer's own menu, without the default object menu";
}

TEST_F(FrameContextMenus, CharacterObjectsAndTexturesShowTheirMenusWithTheDefaultItems)
{
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(host_->GetSkeleton(skeleton.put()), S_OK);
    Bstr name(L"Hips");
    ComPtr<IBone> bone;
    ASSERT_EQ(skeleton->CreateBone(name.b, 0, nullptr, bone.put()), S_OK);
    ComPtr<IUserObject> boneObject;
    ASSERT_EQ(bone.As(&boneObject), S_OK);
    // The event as the context-menu tool raises it over a bone.
    VARIANT params[3];
    V_VT(&params[0]) = VT_I4;
    V_I4(&params[0]) = 300;
    V_VT(&params[1]) = VT_I4;
    V_I4(&params[1]) = 200;
    V_VT(&params[2]) = VT_BOOL;
    V_BOOL(&params[2]) = VARIANT_TRUE;
    ASSERT_EQ(boneObject->FireCustomEventByName(L"ContextMenu", params, 3), S_OK) << "every object declares the event";
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(Holds(shown_[0], L"Cut") && Holds(shown_[0], L"Delete")) << "the default object menu";
    EXPECT_EQ(points_[0].x, 300);
    EXPECT_EQ(points_[0].y, 200);

    // The "Textures" pane asks the frame for a texture's menu.
    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    Bstr textureName(L"Skin");
    ComPtr<ITexture> texture;
    ASSERT_EQ(model->CreateTexture(textureName.b, nullptr, 0, texture.put()), S_OK);
    ITextureViewEventSink* sink = static_cast<ITextureViewEventSink*>(frame_.Get());
    EXPECT_EQ(sink->OnContextMenu(40, 50, texture.Get()), S_OK);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_TRUE(Holds(shown_[1], L"Rename"));
    EXPECT_EQ(sink->OnContextMenu(40, 50, nullptr), E_FAIL);
    EXPECT_EQ(shown_.size(), 2u) << "no object, no menu";
}
