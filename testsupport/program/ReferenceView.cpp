/*
 * Draws one frame of a character's animation through the character view and returns a picture of
 * it: the panes pasted into one bitmap, their rectangles, and the skeleton joints projected into
 * each. The character is read and given its textures first, then the view is framed, switched to
 * the scene's layout and redrawn once while a sink fires the character's draw hooks. Pane capture
 * and joint projection follow, both using the view's state from that redraw. Failures are recorded
 * as test failures without aborting the run, so callers may receive a partly filled picture.
 */
#include "ReferenceView.h"

#include "CharacterFixture.h"
#include "ResourceText.h"
#include "SinkAdvise.h"
#include "TexFilesLibrary.h"
#include "UghFile.h"
#include "UserInterfaceBuilder.h"
#include "UserEventRaiser.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "classes/RootKinds.h"
#include "model/ModelClassIDs.h"

#include <gtest/gtest.h>

namespace kinovane::testing {

namespace {

// A user-interface root as the program starts it without a "ui.xml": its
// classes and the default objects.
ComPtr<IUserClassRoot> DefaultUserInterface()
{
    auto* record = new CUserInterfaceRoot();
    ComPtr<IUserClassRoot> root;
    // Attach takes over the reference from new without adding one; `record` stays usable only
    // because `root` keeps the object alive.
    root.Attach(static_cast<IUserClassRoot*>(record));
    EXPECT_EQ(record->InitRoot(nullptr, L"UserInterface"), S_OK);
    EXPECT_EQ(root->Startup(), S_OK);
    const std::wstring text = ProgramResourceText(pluginhost::kDefaultUserInterfaceResource);
    EXPECT_FALSE(text.empty()) << "the test program carries no default user interface";
    EXPECT_EQ(root->MergeSchemaXML(text.c_str()), S_OK);
    return root;
}

// The program's render sink: every pane is drawn by the character's own
// draw hooks, through the view that renders it.
class CCharacterRenderSink final : public CComObject<IViewRenderSink> {
public:
    CCharacterRenderSink(IEditCharacter* host, ICharacterView* view, ICharacter* character)
        : host_(host), view_(view), character_(character)
    {
    }
    STDMETHODIMP OnRender(SHORT pane, SHORT viewDir) noexcept override
    {
        // A character that doesn't offer IUserEventRaiser draws nothing, and the view still gets
        // S_OK.
        ComPtr<IUserEventRaiser> raiser;
        if (SUCCEEDED(character_->QueryInterface(IID_PPV_ARGS(raiser.put()))))
            raiser->FireRender(host_, view_, pane, viewDir);
        return S_OK;
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }

private:
    // Borrowed pointers that hold no reference: host, view and character must outlive the sink.
    // DrawReferenceView declares the sink after all three, so it goes first.
    IEditCharacter* host_;
    ICharacterView* view_;
    ICharacter* character_;
};

// The posed joints of the skeleton at the time, in world space.
std::vector<tagVertex3d> PosedJoints(ISkeleton* skeleton, ULONG time, IAnimation* animation)
{
    // Both arrays are indexed by bone id, and slot 0 is skipped. The result is packed in ascending
    // id order, so ids 1 and 3 present give two points at indexes 0 and 1. Elements 12 to 14 are
    // the matrix's translation.
    std::vector<tagMatrix> posed(256);
    std::array<ULONG, 256> present{};
    EXPECT_EQ(skeleton->BuildTransformListTime(time, animation, posed.data(), present.data(), 256), S_OK);
    std::vector<tagVertex3d> joints;
    for (std::size_t id = 1; id < posed.size(); ++id)
        if (present[id])
            joints.push_back({posed[id].m[12], posed[id].m[13], posed[id].m[14]});
    return joints;
}

// The TexFiles importer whose extensions hold the file's; null when none does.
ITextureImporter* ImporterFor(const TexFilesObjects& plugin, const std::string& file)
{
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos)
        return nullptr;
    const std::string extension = file.substr(dot);
    for (ITextureImporter* importer : plugin.importers) {
        // The added ";" ends the last piece too: ".bmp;.dib" becomes ".bmp;.dib;", which yields
        // ".bmp" and then ".dib". The dot is part of the comparison, and case is ignored.
        const std::string pieces = std::string(importer->GetExtension()) + ";";
        for (size_t at = 0, end; (end = pieces.find(';', at)) != std::string::npos; at = end + 1)
            if (_stricmp(pieces.substr(at, end - at).c_str(), extension.c_str()) == 0)
                return importer;
    }
    return nullptr;
}

// The character's textures read from their files beside the ".ugh", as the
// program reads them through its TexFiles plug-in when it opens the file.
void LoadTextures(ICharacter* character, const std::string& file)
{
    // Keeps the trailing separator. For a bare file name find_last_of gives npos, and npos + 1
    // wraps to 0, so the folder is empty.
    const std::string folder = file.substr(0, file.find_last_of("\\/") + 1);
    ComPtr<IModel> model;
    ComPtr<IUserObject> modelObject;
    ComPtr<IEnumUserObjects> textures;
    LONG count = 0;
    // A character with no model or no texture list is left as it is, without a test failure.
    if (FAILED(character->GetModel(model.put())) || FAILED(model.As(&modelObject)) ||
        FAILED(modelObject->GetChildrenByDerivedClassID(kClassTexture, textures.put(), &count, 1)) || !textures)
        return;
    // ImporterFor returns pointers taken from this object, so it has to live through the whole
    // loop.
    const TexFilesObjects plugin;
    ComPtr<IUserObject> item;
    while (textures->Next(1, item.put(), nullptr) == S_OK && item) {
        ComPtr<ITexture> texture;
        BSTR path = nullptr;
        if (SUCCEEDED(item.As(&texture)) && SUCCEEDED(texture->get_path(&path)) && path && *path) {
            const std::string name(path, path + SysStringLen(path));
            // A colon marks a path with a drive, used as it stands; otherwise "skin.bmp" beside
            // "C:\data\hero.ugh" becomes "C:\data\skin.bmp".
            const std::string full = name.find(':') == std::string::npos ? folder + name : name;
            ITextureImporter* importer = ImporterFor(plugin, full);
            EXPECT_NE(importer, nullptr) << "no importer for " << full;
            if (importer) {
                EXPECT_EQ(importer->Import(full.c_str(), texture.Get(), 0), 0) << "the reference cannot read " << full;
            }
        }
        // SysFreeString accepts null, so this also covers items that gave no path.
        SysFreeString(path);
        item = nullptr;
    }
}

// Pixels of 0xAARRGGBB, `width` a row, into the bitmap at `at`.
void PutPixels(CMemoryBitmap& bitmap, const std::vector<std::uint32_t>& pixels, int width, int height, POINT at)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, matching a buffer whose first row is the top
    // one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(bitmap.Dc(), at.x, at.y, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), pixels.data(), &info,
                      DIB_RGB_COLORS);
    // GDI may batch calls; flushing makes sure the pixels are in the bitmap before its memory is
    // read directly.
    GdiFlush();
}

} // namespace

ReferencePicture DrawReferenceView(const ReferenceScene& scene)
{
    ReferencePicture picture;
    OwnedCharacter character;
    if (ReadUghFile(scene.file.c_str(), character.Get(), nullptr, nullptr) != kUghOk) {
        ADD_FAILURE() << "the reference cannot read " << scene.file;
        return picture;
    }
    LoadTextures(character.Get(), scene.file);
    ComPtr<IAnimation> animation;
    {
        Bstr name(scene.animation.c_str());
        EXPECT_EQ(character.Get()->GetAnimByName(name.b, animation.put()), S_OK);
    }
    if (!animation)
        return picture;
    float fps = 0;
    animation->get_FPS(&fps);
    // Frame number to milliseconds, truncated: frame 15 at 30 fps is 500, frame 1 is 33. A rate of
    // zero, also left by a failed get_FPS, gives time 0.
    const ULONG time = fps > 0 ? ULONG(float(scene.frame) * 1000.0f / fps) : 0;

    ViewFixtureOptions options;
    options.renderer = scene.renderer;
    options.libraries = {kD3D9Library, kGLLibrary};
    options.width = scene.view.cx;
    options.height = scene.view.cy;
    CViewFixture ui(options);
    ICharacterView* view = ui.Interface();

    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost(DefaultUserInterface()));
    host->character = ComPtr<ICharacter>(character.Get());
    character.Get()->GetDefaultMesh(host->selMesh.put());
    character.Get()->GetSkeleton(host->skeleton.put());
    // The open frames the character in the one pane the program shows
    // first; the layout chosen afterwards keeps those cameras.
    view->put_Layout(layoutSingle);
    EXPECT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    // The program's view makes its texture images when the opened
    // character announces itself; here the character stands before the view.
    EXPECT_EQ(view->RefreshTextureCache(), S_OK);
    // Every pane is framed here, before the animation and time are set, so the cameras don't
    // depend on the frame asked for.
    for (SHORT pane = 0; pane < kPaneCount; ++pane) {
        view->ResetAllViews(pane);
        view->EnsureVisible(pane);
    }
    view->put_Layout(scene.layout);
    host->selAnimation = animation;
    view->put_Time(time);

    ComPtr<CCharacterRenderSink> sink;
    sink.Attach(new CCharacterRenderSink(static_cast<IEditCharacter*>(host.Get()), view, character.Get()));
    {
        // The block limits the advise object's life: it is in place before Redraw and gone before
        // the panes are captured.
        CSinkAdvise advise(view, static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
        EXPECT_TRUE(advise.IsAdvised());
        view->Redraw(TRUE);
        picture.drawn = ui.WaitForFrames(1);
    }

    const std::vector<tagVertex3d> joints = PosedJoints(host->skeleton.Get(), time, animation.Get());
    // Starts black, so panes with no area or a failed capture stay black.
    picture.view = std::make_unique<CMemoryBitmap>(scene.view.cx, scene.view.cy);
    picture.view->Fill(RGB(0, 0, 0));
    ComPtr<IViewCapture> capture;
    EXPECT_EQ(view->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    SHORT panes = 0;
    view->GetPaneCount(&panes);
    // Bounded by kPaneCount as well as the view's own count, because the picture's arrays are
    // indexed by pane.
    for (SHORT pane = 0; pane < panes && pane < kPaneCount; ++pane) {
        RECT& rect = picture.panes[std::size_t(pane)];
        view->GetPaneRect(pane, &rect);
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (width <= 0 || height <= 0)
            continue;
        std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
        // The capture rectangle is relative to the pane, hence the zero origin; PutPixels then
        // moves the result to the pane's place in the view.
        RECT whole{0, 0, width, height};
        if (capture && capture->CaptureToTexture(pane, &whole, BGRA_8888, width * 4,
                                                 reinterpret_cast<BYTE*>(pixels.data())) == S_OK)
            PutPixels(*picture.view, pixels, width, height, {rect.left, rect.top});
        else
            picture.drawn = false;
        // A fresh copy per pane, so each projection starts from the same world positions.
        std::vector<tagVertex3d> world = joints;
        std::vector<tagVertexScreen> screen(world.size());
        if (!world.empty())
            view->WorldToScreen(pane, world.data(), LONG(world.size()), screen.data());
        // rhw is the reciprocal of w, positive for points in front of the camera; others are
        // dropped, so a pane may list fewer joints than the skeleton has. Adding 0.5 rounds to the
        // nearest pixel: x 10.6 in a pane starting at 320 gives 331.
        for (const tagVertexScreen& at : screen)
            if (at.rhw > 0)
                picture.joints[std::size_t(pane)].push_back(
                    {rect.left + LONG(at.x + 0.5f), rect.top + LONG(at.y + 0.5f)});
    }
    // Detaches the host while it still exists; as a later local than `ui`, it is released before
    // the view fixture is destroyed.
    view->SetEditCharacter(nullptr);
    return picture;
}

} // namespace kinovane::testing
