// The frame's plug-in host: the user-interface root stands after start-up
// with the ".ugh" handlers connected, a reset builds it anew, and the global
// folder's services that the loader connects run once for each call.
#include "CharacterFixture.h"
#include "DialogStandIns.h"
#include "FrameFixture.h"
#include "LogCapture.h"
#include "ScratchFolder.h"
#include "SelectionContainer.h"
#include "WindowCapture.h"
#include "com/ComIdentity.h"

#include <algorithm>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

using FramePlugins = FrameFixture;

LONG RunTransfer(IUserObject* object, const wchar_t* method, const char* path, ICharacter* character)
{
    VARIANT params[3];
    V_VT(&params[0]) = VT_BSTR;
    V_BSTR(&params[0]) = SysAllocString(std::wstring(path, path + strlen(path)).c_str());
    V_VT(&params[1]) = VT_DISPATCH;
    character->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&params[1])));
    V_VT(&params[2]) = VT_DISPATCH;
    V_DISPATCH(&params[2]) = nullptr;
    VARIANT code;
    VariantInit(&code);
    EXPECT_EQ(object->InvokeMethod(method, params, 3, &code, 1), S_OK);
    for (VARIANT& param : params)
        VariantClear(&param);
    VARIANT asLong;
    VariantInit(&asLong);
    VariantChangeType(&asLong, &code, 0, VT_I4);
    VariantClear(&code);
    return V_VT(&asLong) == VT_I4 ? V_I4(&asLong) : -999;
}

TEST_F(FramePlugins, TheUserInterfaceReadsAndWritesUghFilesThroughItsFormatObjects)
{
    ComPtr<IUserObject> userInterface;
    ASSERT_EQ(host_->GetUserInterface(userInterface.put()), S_OK);
    ComPtr<IUserObject> exporter;
    ComPtr<IUserObject> importer;
    ASSERT_EQ(userInterface->GetObjectByPath(L"./Schema/Exporters/Export_ugh", exporter.put()), S_OK);
    ASSERT_EQ(userInterface->GetObjectByPath(L"./Schema/Importers/Import_ugh", importer.put()), S_OK);

    OwnedCharacter source;
    OwnedCharacter loaded;
    Fill(source.Get());
    TempFile file("frame_plugins.ugh");
    EXPECT_EQ(RunTransfer(exporter.Get(), L"Export", file.Path(), source.Get()), 0);
    EXPECT_EQ(RunTransfer(importer.Get(), L"Import", file.Path(), loaded.Get()), 0);
    EXPECT_EQ(DumpDifference(Dump(source.Top()), Dump(loaded.Top())), "");
}

// The colour of the test picture's pixel: a different colour in each
// quarter, so that a flipped, mirrored or shifted copy shows.
COLORREF QuarterColour(int x, int y, int width, int height)
{
    static constexpr COLORREF kColours[] = {RGB(230, 40, 200), RGB(40, 200, 230), RGB(250, 220, 10), RGB(20, 30, 90)};
    return kColours[(x * 2 / width) + 2 * (y * 2 / height)];
}

// The texture's pixels as COLORREFs, top row first; empty when it cannot be locked.
std::vector<COLORREF> TextureColours(ITexture* texture, LONG& width, LONG& height)
{
    LONG pitch = 0;
    BYTE* pixels = nullptr;
    if (FAILED(texture->LockTexture(&width, &height, &pitch, &pixels)) || !pixels)
        return {};
    std::vector<COLORREF> colours;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            const BYTE* bgra = pixels + size_t(y) * size_t(pitch) + size_t(x) * 4;
            colours.push_back(RGB(bgra[2], bgra[1], bgra[0]));
        }
    texture->UnlockTexture();
    return colours;
}

ComPtr<ITexture> NewTexture(IEditCharacter2* host, const wchar_t* name)
{
    ComPtr<IModel> model;
    ComPtr<ITexture> texture;
    BSTR text = SysAllocString(name);
    if (SUCCEEDED(host->GetModel(model.put())))
        model->CreateTexture(text, nullptr, 0, texture.put());
    SysFreeString(text);
    return texture;
}

// The plug-ins of the program's "Plugins" folder serve the frame's texture
// roads: the user interface's texture importer and exporter objects reach
// their plain objects through the frame.
TEST_F(FramePlugins, TexturesLoadAndSaveThroughThePluginsImportersAndExporters)
{
    constexpr int kWidth = 8;
    constexpr int kHeight = 6;
    CScratchFolder folder;
    CMemoryBitmap picture(kWidth, kHeight);
    std::vector<COLORREF> expected;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            SetPixelV(picture.Dc(), x, y, QuarterColour(x, y, kWidth, kHeight));
            expected.push_back(QuarterColour(x, y, kWidth, kHeight));
        }
    ASSERT_TRUE(picture.SavePng(folder.Path() + L"\\skin.png"));

    const ComPtr<ITexture> texture = NewTexture(host_.Get(), L"Skin");
    ASSERT_NE(texture, nullptr);
    const std::wstring png = folder.Path() + L"\\skin.png";
    ASSERT_EQ(host_->LoadTexture(png.c_str(), 0, texture.Get(), BGRA_8888), S_OK);
    LONG width = 0;
    LONG height = 0;
    EXPECT_EQ(TextureColours(texture.Get(), width, height), expected);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    // Saved in each format the frame finds by the extension, and read back.
    for (const wchar_t* name : {L"saved.bmp", L"saved.png", L"saved.tga"}) {
        const std::wstring path = folder.Path() + L"\\" + name;
        ASSERT_EQ(host_->SaveTexture(path.c_str(), 0, texture.Get(), BGRA_8888), S_OK) << name;
        const ComPtr<ITexture> reloaded = NewTexture(host_.Get(), L"Reloaded");
        ASSERT_EQ(host_->LoadTexture(path.c_str(), 0, reloaded.Get(), BGRA_8888), S_OK) << name;
        EXPECT_EQ(TextureColours(reloaded.Get(), width, height), expected) << name;
    }

    // A file that is no picture fails and leaves the texture's pixels.
    folder.Write("broken.png", std::vector<BYTE>(64, 0x5A));
    const std::wstring broken = folder.Path() + L"\\broken.png";
    EXPECT_EQ(host_->LoadTexture(broken.c_str(), 0, texture.Get(), BGRA_8888), E_FAIL);
    EXPECT_EQ(TextureColours(texture.Get(), width, height), expected);
}

TEST_F(FramePlugins, AResetBuildsANewUserInterfaceWithItsPreferences)
{
    ComPtr<IUserObject> first;
    ASSERT_EQ(host_->GetUserInterface(first.put()), S_OK);
    ComPtr<IUserObject> navigation;
    ASSERT_EQ(first->GetObjectByPath(L"./Schema/Preferences/Navigation", navigation.put()), S_OK);
    float forward = 0;
    BOOL reverse = FALSE;
    EXPECT_EQ(navigation->GetValueFloatByName(L"ForwardAmount", &forward), S_OK);
    EXPECT_EQ(navigation->GetValueBoolByName(L"ReverseWheel", &reverse), S_OK);
    EXPECT_EQ(forward, 20.0f);
    EXPECT_TRUE(reverse);

    recorder_->codes.clear();
    CLogCapture log;
    ASSERT_EQ(host_->ResetUserInterface(), S_OK);
    // The steps of a build as the log tells them, in their order.
    std::vector<std::wstring> steps;
    for (const std::wstring& line : log.lines)
        if ((line.starts_with(L"Creating ") || line.starts_with(L"Loading ")) && line.ends_with(L"..."))
            steps.push_back(line);
    EXPECT_EQ(steps, (std::vector<std::wstring>{
                         L"Loading UI...", L"Creating function commands...", L"Loading plugin wrappers...",
                         L"Loading importer/exporter wrappers...", L"Loading texture importer/exporter wrappers...",
                         L"Loading default UI settings...", L"Loading default tools...", L"Loading UI extensions...",
                         L"Creating tools...", L"Creating accelerator table...", L"Creating toolbar...",
                         L"Creating main menu..."}));
    ComPtr<IUserObject> second;
    ASSERT_EQ(host_->GetUserInterface(second.put()), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    // The old root goes, the new one is made, loads and is announced loaded.
    const std::vector<ULONG>& codes = recorder_->codes;
    EXPECT_NE(std::find(codes.begin(), codes.end(), ULONG(rnRootDestroyed)), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), ULONG(rnRootCreated)), codes.end());
    EXPECT_EQ(codes.back(), ULONG(rnLoaded));
}

// What the Properties pane shows (the objects of its selection).
ULONG ShownInProperties(shell::CMainFrame& frame)
{
    ComPtr<ISelectionContainer> properties;
    ULONG count = 0;
    if (const ComPtr<IQdPropertyBrowser> browser = frame.PropertyBrowser();
        browser && SUCCEEDED(browser->QueryInterface(__uuidof(ISelectionContainer), properties.put_void())))
        properties->CountObjects(2, &count);
    return count;
}

// A rebuilt user interface starts with nothing selected: an object of the root
// that went is neither the selection nor shown in Properties any more, and the
// status bar names the new root's mouse configuration.
TEST_F(FramePlugins, ARebuildLetsGoOfTheSelectionOfTheRootThatWent)
{
    EXPECT_EQ(StatusText(frame_->StatusBar(), 2), L"mouse: Default");
    ComPtr<IUserObject> first;
    ASSERT_EQ(host_->GetUserInterface(first.put()), S_OK);
    ComPtr<IUserObject> navigation;
    ASSERT_EQ(first->GetObjectByPath(L"./Schema/Preferences/Navigation", navigation.put()), S_OK);
    // Chosen as the schema tree reports a click.
    ASSERT_EQ(ChooseInPane(navigation.Get()), S_OK);
    ComPtr<IUserObject> selected;
    ASSERT_EQ(host_->GetSelection(selected.put()), S_OK);
    ASSERT_EQ(ShownInProperties(*frame_.Get()), 1u) << "Properties.dll beside the test program";
    SendMessageW(frame_->StatusBar(), SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(L"stale"));

    ASSERT_EQ(host_->ResetUserInterface(), S_OK);
    EXPECT_EQ(host_->GetSelection(selected.put()), E_FAIL);
    EXPECT_EQ(selected, nullptr);
    EXPECT_EQ(ShownInProperties(*frame_.Get()), 0u);
    EXPECT_EQ(StatusText(frame_->StatusBar(), 2), L"mouse: Default");
}

// Choosing another mouse configuration shows at once in the status bar.
TEST_F(FramePlugins, TheStatusBarNamesTheChosenMouseConfiguration)
{
    ComPtr<IUserObject> userInterface;
    ASSERT_EQ(host_->GetUserInterface(userInterface.put()), S_OK);
    ComPtr<IUserObject> configurations;
    ComPtr<IUserObject> view;
    ASSERT_EQ(userInterface->GetObjectByPath(L"./Schema/MouseConfigurations", configurations.put()), S_OK);
    ASSERT_EQ(userInterface->GetObjectByPath(L"./Schema/Preferences/View", view.put()), S_OK);
    ComPtr<IUserObject> modelling;
    ASSERT_EQ(configurations->CreateChildByName(L"Modelling", L"MouseConfig", nullptr, modelling.put()), S_OK);
    VARIANT value;
    V_VT(&value) = VT_DISPATCH;
    ASSERT_EQ(modelling->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&value))), S_OK);
    ASSERT_EQ(view->SetValueByName(L"MouseConfig", &value), S_OK);
    VariantClear(&value);
    EXPECT_EQ(StatusText(frame_->StatusBar(), 2), L"mouse: Modelling");
}

TEST_F(FramePlugins, OutputTextWritesWholeLinesAndRefusesEmptyTexts)
{
    EXPECT_EQ(host_->OutputText(nullptr), E_INVALIDARG);
    EXPECT_EQ(host_->OutputText(L""), E_INVALIDARG);
    EXPECT_EQ(host_->LogText(nullptr), E_INVALIDARG);
    EXPECT_EQ(host_->LogText(L"a line of the log"), S_OK);
    ASSERT_EQ(host_->ClearOutput(), S_OK);
    EXPECT_EQ(host_->OutputText(L"first"), S_OK);
    EXPECT_EQ(host_->OutputText(L"second\r\n"), S_OK);
    wchar_t text[64] = {};
    GetWindowTextW(frame_->OutputWindow(), text, 64);
    EXPECT_STREQ(text, L"first\r\nsecond\r\n");
}

// Runs a script's "EditObject" without an object on `object`; how many times
// the frame said it cannot edit nothing.
long EditNothing(IUserObject* object, std::vector<std::wstring>& prompts)
{
    VARIANT params[3];
    V_VT(&params[0]) = VT_DISPATCH;
    V_DISPATCH(&params[0]) = nullptr;
    V_VT(&params[1]) = VT_BSTR;
    V_BSTR(&params[1]) = SysAllocString(L"Edit");
    V_VT(&params[2]) = VT_BOOL;
    V_BOOL(&params[2]) = VARIANT_FALSE;
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(object->InvokeMethod(L"EditObject", params, 3, &result, 1), S_OK);
    for (VARIANT& param : params)
        VariantClear(&param);
    VariantClear(&result);
    const long said = long(std::count(prompts.begin(), prompts.end(), L"Cannot edit NULL object"));
    prompts.clear();
    return said;
}

// What the object editor was asked, and what it answers.
struct EditRequest {
    IEditCharacter* host = nullptr;
    IUserObject* object = nullptr;
    std::wstring title;
    bool undo = false;
    HWND owner = nullptr;
};

// Restores the program's object editor when a test ends.
class CEditorScope {
public:
    explicit CEditorScope(shell::ObjectEditor editor) : previous_(shell::SetObjectEditor(std::move(editor))) {}
    ~CEditorScope() { shell::SetObjectEditor(previous_); }
    CEditorScope(const CEditorScope&) = delete;
    CEditorScope& operator=(const CEditorScope&) = delete;

private:
    shell::ObjectEditor previous_;
};

TEST_F(FramePlugins, EditObjectAsksTheObjectEditorAndAnswersItsVerdict)
{
    ComPtr<IUserObject> userInterface;
    ASSERT_EQ(host_->GetUserInterface(userInterface.put()), S_OK);
    ComPtr<IUserObject> globals;
    ASSERT_EQ(userInterface->GetObjectByPath(L"./Schema/Globals", globals.put()), S_OK);
    ComPtr<IUserObject> target;
    ASSERT_EQ(userInterface->GetObjectByPath(L"./Schema/Preferences/Navigation", target.put()), S_OK);

    std::vector<EditRequest> requests;
    bool verdict = false;
    CEditorScope scope([&](IEditCharacter* host, IUserObject* object, const wchar_t* title, bool undo, HWND owner) {
        requests.push_back({host, object, title ? title : L"", undo, owner});
        return verdict;
    });
    ComPtr<IEditCharacter> frameHost;
    ASSERT_EQ(host_.As(&frameHost), S_OK);
    const struct {
        bool verdict;
        bool undo;
        const wchar_t* title;
        VARIANT_BOOL expected;
    } cases[] = {{true, false, L"Navigation", VARIANT_TRUE},
                 {false, true, L"Edit it", VARIANT_FALSE},
                 {true, true, L"", VARIANT_TRUE}};
    for (const auto& c : cases) {
        requests.clear();
        verdict = c.verdict;
        VARIANT params[3];
        V_VT(&params[0]) = VT_DISPATCH;
        target->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&params[0])));
        V_VT(&params[1]) = VT_BSTR;
        V_BSTR(&params[1]) = SysAllocString(c.title);
        V_VT(&params[2]) = VT_BOOL;
        V_BOOL(&params[2]) = c.undo ? VARIANT_TRUE : VARIANT_FALSE;
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(globals->InvokeMethod(L"EditObject", params, 3, &result, 1), S_OK);
        for (VARIANT& param : params)
            VariantClear(&param);
        EXPECT_EQ(V_VT(&result), VT_BOOL);
        EXPECT_EQ(V_BOOL(&result), c.expected) << "verdict " << c.verdict;
        VariantClear(&result);
        ASSERT_EQ(requests.size(), 1u);
        const EditRequest& asked = requests.front();
        EXPECT_TRUE(SameComObject(asked.host, frameHost.Get()));
        EXPECT_TRUE(SameComObject(asked.object, target.Get()));
        EXPECT_EQ(asked.title, c.title);
        EXPECT_EQ(asked.undo, c.undo);
        EXPECT_EQ(asked.owner, window_);
    }
    // Without an object the editor is not asked: the frame says so instead.
    requests.clear();
    EXPECT_EQ(EditNothing(globals.Get(), prompts_), 1);
    EXPECT_TRUE(requests.empty());
}

TEST_F(FramePlugins, AGlobalFolderServiceRunsForTheFolderAndNotForMethodsBubblingUp)
{
    ComPtr<IUserObject> userInterface;
    ASSERT_EQ(host_->GetUserInterface(userInterface.put()), S_OK);
    ComPtr<IUserObject> globals;
    ASSERT_EQ(userInterface->GetObjectByPath(L"./Schema/Globals", globals.put()), S_OK);
    EXPECT_EQ(EditNothing(globals.Get(), prompts_), 1);

    // The character's own listener hears the method calls of the character
    // bubble up: another object's method of the same name is no service.
    const std::wstring schema = L"<schema><Class name=\"Widget\"><Method name=\"EditObject\">"
                                L"<Parameter name=\"obj\" DataType=\"datatype:InstanceRef\"/>"
                                L"<Parameter name=\"title\" DataType=\"datatype:Text\"/>"
                                L"<Parameter name=\"undo\" DataType=\"datatype:Bool\"/>"
                                L"<ReturnValue name=\"retVal\" DataType=\"datatype:Bool\"/></Method></Class>"
                                L"<Widget name=\"Gadget\"/></schema>";
    ComPtr<IUserClassRoot> character = CurrentRoot();
    ASSERT_TRUE(character);
    ASSERT_EQ(character->MergeSchemaXML(schema.c_str()), S_OK);
    ComPtr<IUserObject> top;
    ASSERT_EQ(character.As(&top), S_OK);
    ComPtr<IUserObject> gadget;
    ASSERT_EQ(top->GetObjectByPath(L"./Schema/Gadget", gadget.put()), S_OK);
    EXPECT_EQ(EditNothing(gadget.Get(), prompts_), 0);
}

} // namespace
