/*
 * Drives CPictureWindow through real windows and messages, with a test host standing for the
 * character's editor and a recording window for the main frame. Each test makes textures in an
 * owned character, opens the window on one of them and then checks painted pixels, the window's
 * accessors or the counters of the host. Window procedures run on the test's own thread, so sent
 * messages have taken effect when SendMessageW returns, while posted ones need PumpMessages.
 */
#include "PictureWindow.h"

#include "CharacterFixture.h"
#include "TestBstr.h"
#include "ViewTestHost.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kinovane::views {
namespace {

using testing::Bstr;
using testing::CMemoryBitmap;
using testing::CRecordingWindow;
using testing::OwnedCharacter;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A texture whose left half is red and right half blue (BGRA rows).
ComPtr<ITexture> HalfAndHalf(ICharacter* character, int width, int height)
{
    // Textures are made by the character's model, so the result belongs to the same character that
    // the window is shown for.
    ComPtr<IModel> model;
    EXPECT_EQ(character->GetModel(model.put()), S_OK);
    ComPtr<ITexture> texture;
    Bstr n(L"Halves"), p(L"");
    EXPECT_EQ(model->CreateTexture(n, p, 0, texture.put()), S_OK);
    std::vector<DWORD> pixels(std::size_t(width) * std::size_t(height));
    // As a DWORD, 0xFFFF0000 lies in memory as the bytes 00 00 FF FF, which is opaque red in BGRA
    // order. With a width of 96, columns 0 to 47 are red and 48 to 95 blue.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y * width + x)] = x < width / 2 ? 0xFFFF0000 : 0xFF0000FF;
    EXPECT_EQ(texture->Create(width, height, BGRA_8888, width * 4, reinterpret_cast<BYTE*>(pixels.data()), nullptr, 0),
              S_OK);
    return texture;
}

// Members are destroyed in reverse order, so window_ lets go of its object before the host, the
// character and the frame disappear.
class PictureWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new testing::CViewTestHost());
        // The host reports the frame as its window, which makes frame_ both the owner to centre on
        // and the receiver of kPictureWindowClosed.
        host_->window = frame_.Handle();
        ASSERT_EQ(CPictureWindow::Create(window_.put()), S_OK);
    }
    void TearDown() override
    {
        // An open window holds a reference to its own object, so releasing window_ alone would
        // leave both alive after the test.
        if (window_->Handle())
            DestroyWindow(window_->Handle());
    }
    HWND Open(ITexture* texture)
    {
        // The picture has to be set first: the dialog sizes itself and starts listening while
        // CreateModeless runs.
        window_->SetPicture(static_cast<IEditCharacter*>(host_.Get()), texture);
        HWND made = window_->CreateModeless(frame_.Handle());
        EXPECT_TRUE(made);
        // Shown without activation, so a test run does not take the focus from other windows.
        ShowWindow(made, SW_SHOWNOACTIVATE);
        return made;
    }
    RECT Client() const
    {
        RECT client{};
        GetClientRect(window_->Handle(), &client);
        return client;
    }

    CRecordingWindow frame_{600, 500};
    OwnedCharacter owned_;
    ComPtr<testing::CViewTestHost> host_;
    ComPtr<CPictureWindow> window_;
};

TEST_F(PictureWindowTest, TheClientAreaIsTheTexturesSize)
{
    // Wider than the narrowest window a caption allows.
    ComPtr<ITexture> texture = HalfAndHalf(owned_.Get(), 240, 130);
    const HWND window = Open(texture.Get());
    const RECT client = Client();
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 130);
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Show Texture");
    EXPECT_EQ(host_->listens, 1) << "it follows the character's selection";
}

TEST_F(PictureWindowTest, DraggingPansThePictureAndUncoversWhite)
{
    ComPtr<ITexture> texture = HalfAndHalf(owned_.Get(), 96, 64);
    const HWND window = Open(texture.Get());
    CMemoryBitmap before(96, 64);
    testing::PaintInto(window, before);
    // Columns 0 and 95 are the outer edges of the two halves, so these samples also show that the
    // picture starts unshifted and unscaled.
    EXPECT_EQ(before.Pixel(0, 10), RGB(255, 0, 0));
    EXPECT_EQ(before.Pixel(95, 10), RGB(0, 0, 255));
    EXPECT_EQ(before.Pixel(47, 0), RGB(255, 0, 0)) << "the top row is the texture's first row";

    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    // Two moves of 5 pixels must add up to a pan of 10; measuring the second from the button-down
    // point would give 5 + 10 = 15.
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(25, 20));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 20));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(50, 20)); // no longer dragging
    EXPECT_FLOAT_EQ(window_->PanX(), 10.0f);
    EXPECT_FLOAT_EQ(window_->PanY(), 0.0f);
    CMemoryBitmap after(96, 64);
    testing::PaintInto(window, after);
    struct Sample {
        int x;
        COLORREF color;
    };
    // Moved right by 10, the picture leaves columns 0 to 9 white. Its last red column goes from 47
    // to 57 and its first blue one from 48 to 58.
    const Sample samples[] = {{0, kWhite},          {9, kWhite},          {10, RGB(255, 0, 0)},
                              {57, RGB(255, 0, 0)}, {58, RGB(0, 0, 255)}, {95, RGB(0, 0, 255)}};
    for (const Sample& s : samples)
        EXPECT_EQ(after.Pixel(s.x, 30), s.color) << s.x;

    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module);
    // Keeps the trailing separator, so the image lands in the folder above the one that holds the
    // test program.
    folder.erase(folder.find_last_of(L"\\/") + 1);
    EXPECT_TRUE(after.SavePng(folder + L"..\\kinovane-picture-window.png"));
}

TEST_F(PictureWindowTest, APalettisedTextureShowsItsColours)
{
    const ComPtr<ITexture> texture =
        testing::AddOneColourPalettisedTexture(owned_.Get(), 8, 3, tagPaletteColor{0x20, 0x80, 0xE0, 255});
    ASSERT_TRUE(texture);
    const HWND window = Open(texture.Get());
    CMemoryBitmap bitmap(8, 8);
    testing::PaintInto(window, bitmap);
    // The palette colour lists blue first: 0x20, 0x80, 0xE0 must come out as red 0xE0, green 0x80
    // and blue 0x20.
    EXPECT_EQ(bitmap.Pixel(4, 4), RGB(0xE0, 0x80, 0x20));
}

TEST_F(PictureWindowTest, AnEmptyTextureOrNoneIsWhite)
{
    ComPtr<IModel> model;
    ASSERT_EQ(owned_.Get()->GetModel(model.put()), S_OK);
    // Create is not called on this texture, so it has no pixels.
    ComPtr<ITexture> empty;
    Bstr n(L"Empty"), p(L"");
    ASSERT_EQ(model->CreateTexture(n, p, 0, empty.put()), S_OK);
    ComPtr<ITexture> shown = HalfAndHalf(owned_.Get(), 32, 32);
    const HWND window = Open(shown.Get());
    // Makes sure there is a picture to lose; otherwise the checks in the loop would hold without
    // LoadTexture doing anything.
    ASSERT_TRUE(window_->HasPicture());
    for (ITexture* texture : {empty.Get(), static_cast<ITexture*>(nullptr)}) {
        window_->LoadTexture(texture);
        EXPECT_FALSE(window_->HasPicture()) << "the previous picture is gone";
        const RECT client = Client();
        // The bitmap takes the whole client area, so the corner and the middle are both sampled
        // from what the window painted.
        CMemoryBitmap bitmap(client.right, client.bottom);
        testing::PaintInto(window, bitmap);
        EXPECT_EQ(bitmap.Pixel(0, 0), kWhite);
        EXPECT_EQ(bitmap.Pixel(client.right / 2, client.bottom / 2), kWhite);
    }
}

TEST_F(PictureWindowTest, ItFollowsSelectedTexturesAndClearsOnARefresh)
{
    ComPtr<ITexture> first = HalfAndHalf(owned_.Get(), 16, 16);
    ComPtr<ITexture> second = HalfAndHalf(owned_.Get(), 24, 8);
    Open(first.Get());
    // Calls onEvent directly, so the test decides the type and the object of each event without
    // changing the character.
    auto send = [&](tagVornEventType type, IUserObject* object) {
        tagVornEvent event{};
        event.size = sizeof event;
        event.type = type;
        event.obj = object;
        window_->onEvent(&event);
    };
    send(eventSelChange, testing::UserObjectOf(second.Get()).Get());
    EXPECT_EQ(window_->Texture(), second.Get());
    EXPECT_EQ(window_->PictureWidth(), 24);
    ComPtr<IMesh> mesh;
    ASSERT_EQ(owned_.Get()->GetDefaultMesh(mesh.put()), S_OK);
    send(eventSelChange, testing::UserObjectOf(mesh.Get()).Get());
    EXPECT_EQ(window_->Texture(), second.Get()) << "a mesh leaves the texture shown";
    // The host's selection matters only to a refresh, which ignores the event's object beyond
    // asking whether it is the root.
    host_->selection = testing::UserObjectOf(first.Get());
    send(eventRefresh, owned_.Top());
    EXPECT_EQ(window_->Texture(), first.Get()) << "a refresh shows the selected texture";
    host_->selection = testing::UserObjectOf(mesh.Get());
    // The selection is now a mesh, so handling this event would clear the window; the texture
    // staying shows that it was ignored.
    send(eventRefresh, testing::UserObjectOf(mesh.Get()).Get());
    EXPECT_EQ(window_->Texture(), first.Get()) << "only a refresh of the root counts";
    send(eventRefresh, owned_.Top());
    EXPECT_EQ(window_->Texture(), nullptr) << "a refresh with another selection clears the window";
}

TEST_F(PictureWindowTest, ClosingTellsTheFrameAndStopsListening)
{
    ComPtr<ITexture> texture = HalfAndHalf(owned_.Get(), 16, 16);
    const HWND window = Open(texture.Get());
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    // The test's own reference keeps the object alive, so its accessors can still be called after
    // the window is gone.
    EXPECT_EQ(window_->Handle(), nullptr);
    EXPECT_EQ(host_->stops, 1);
    // The notice to the frame is posted during destruction and reaches it only when messages are
    // pumped.
    testing::PumpMessages();
    EXPECT_EQ(frame_.Of(kPictureWindowClosed).size(), 1u);
    EXPECT_EQ(window_->Texture(), nullptr) << "the texture is released";
}

} // namespace
} // namespace kinovane::views
