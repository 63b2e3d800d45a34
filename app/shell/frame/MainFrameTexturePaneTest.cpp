// The "Textures" pane in the frame: its tab holds the view, which follows the
// active character and reports its selection to the frame, and a double
// click opens the one "Show Texture" window, which the frame forgets when it
// closes.
#include "FrameFixture.h"

#include "PictureWindow.h"
#include "TestBstr.h"
#include "TextureView.h"
#include "com/ComIdentity.h"

#include <string>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

class FrameTextures : public FrameFixture {
protected:
    views::CTextureView* Pane() const { return frame_->TextureView(); }

    ComPtr<ITexture> AddTexture(const wchar_t* name, const wchar_t* path)
    {
        ComPtr<IModel> model;
        EXPECT_EQ(host_->GetModel(model.put()), S_OK);
        Bstr textName(name), textPath(path ? path : L"");
        ComPtr<ITexture> texture;
        EXPECT_EQ(model->CreateTexture(textName.b, path ? textPath.b : nullptr, 0, texture.put()), S_OK);
        return texture;
    }
};

} // namespace

TEST_F(FrameTextures, TheTexturesTabHoldsTheViewWhichFollowsTheCharacter)
{
    ASSERT_TRUE(Pane());
    const ComPtr<IQdPane> tab = frame_->PaneNamed(L"Textures");
    ASSERT_TRUE(tab);
    HWND window = nullptr;
    ComPtr<IDispatch> control;
    tab->get_WindowHandle(&window);
    tab->get_Control(control.put());
    EXPECT_EQ(window, frame_->TextureViewWindow());
    EXPECT_TRUE(SameComObject(control.Get(), static_cast<ITextureView*>(Pane())));
    ComPtr<IEditCharacter> host;
    EXPECT_EQ(Pane()->GetEditCharacter(host.put()), S_OK);
    EXPECT_TRUE(SameComObject(host.Get(), host_.Get()));
    ComPtr<IUnknown> clipboard;
    EXPECT_EQ(Pane()->GetClipboard(clipboard.put()), S_OK);
    EXPECT_TRUE(clipboard) << "Cut, Copy, Paste and Delete go through the frame's clipboard";

    EXPECT_EQ(Pane()->ThumbnailCount(), 0);
    const ComPtr<ITexture> skin = AddTexture(L"Skin", nullptr);
    AddTexture(L"Eyes", nullptr);
    ASSERT_EQ(Pane()->ThumbnailCount(), 2);
    EXPECT_EQ(Pane()->Thumbnail(0).Caption(), "Skin");
    EXPECT_EQ(Pane()->Thumbnail(1).Caption(), "Eyes");

    // A click in the pane selects in the frame and shows in the Properties pane.
    Pane()->Select(0, true, true);
    ComPtr<IUserObject> selection;
    ASSERT_EQ(host_->GetSelection(selection.put()), S_OK);
    EXPECT_TRUE(SameComObject(selection.Get(), skin.Get()));

    // Another character empties the pane.
    ASSERT_EQ(host_->New(FALSE), S_OK);
    EXPECT_EQ(Pane()->ThumbnailCount(), 0);
    AddTexture(L"Fresh", nullptr);
    ASSERT_EQ(Pane()->ThumbnailCount(), 1);
    EXPECT_EQ(Pane()->Thumbnail(0).Caption(), "Fresh");
}

TEST_F(FrameTextures, ADoubleClickOpensOneShowTextureWindowThatIsForgottenWhenItCloses)
{
    const ComPtr<ITexture> skin = AddTexture(L"Skin", nullptr);
    const ComPtr<ITexture> eyes = AddTexture(L"Eyes", nullptr);
    ITextureViewEventSink* sink = static_cast<ITextureViewEventSink*>(frame_.Get());
    EXPECT_FALSE(frame_->PictureWindow());

    // The user clicks a texture before the double click: the window shows the
    // selection, to which it returns on the refresh its listening begins with.
    Pane()->Select(0, true, true);
    ASSERT_EQ(sink->OnActivateObject(skin.Get()), S_OK);
    views::CPictureWindow* picture = frame_->PictureWindow();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->Handle());
    EXPECT_TRUE(IsWindowVisible(picture->Handle()));
    EXPECT_EQ(GetWindow(picture->Handle(), GW_OWNER), window_);
    EXPECT_TRUE(SameComObject(picture->Texture(), skin.Get()));

    // A further double click shows its texture in the same window.
    Pane()->Select(1, true, true);
    ASSERT_EQ(sink->OnActivateObject(eyes.Get()), S_OK);
    EXPECT_EQ(frame_->PictureWindow(), picture);
    EXPECT_TRUE(SameComObject(picture->Texture(), eyes.Get()));

    // Objects that are no texture open nothing; none at all is no object.
    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    EXPECT_EQ(sink->OnActivateObject(model.Get()), S_OK);
    EXPECT_EQ(sink->OnActivateObject(nullptr), S_OK);
    EXPECT_TRUE(SameComObject(picture->Texture(), eyes.Get()));

    // Closing posts the frame its message; the frame then holds nothing.
    const HWND window = picture->Handle();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    ASSERT_TRUE(PumpUntil([&] { return !frame_->HeldModelessWindow(shell::ModelessWindow::ShowTexture); }));
    EXPECT_FALSE(frame_->PictureWindow());

    // "View Texture..." toggles the window for the selected texture.
    ComPtr<IUserObject> skinObject;
    ASSERT_EQ(skin.As(&skinObject), S_OK);
    ASSERT_EQ(host_->SetSelection(skinObject.Get(), 0), S_OK);
    frame_->OnCommand(572);
    picture = frame_->PictureWindow();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(SameComObject(picture->Texture(), skin.Get()));
    frame_->OnCommand(572);
    ASSERT_TRUE(PumpUntil([&] { return !frame_->PictureWindow(); }));
}
