// Material shaders: the file a material names, found beside the character's
// folder and read whole within a size limit; entries made only when the
// device makes the shader, and none through the view, whose device refuses
// shaders.
#include "ShaderCache.h"

#include "CharacterFixture.h"
#include "RecordingDevice.h"
#include "ScratchFolder.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "model/ModelClassIDs.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

using testing::Bstr;
using testing::CRecordingDevice;
using testing::CScratchFolder;
using testing::OwnedCharacter;

// Pure string work: no file is opened, so the folders in the table need not exist.
TEST(ShaderFiles, RelativePathsAreJoinedToTheCharactersFolder)
{
    struct Case {
        const char* base;
        const char* path;
        const char* file;
    };
    // In the fourth case the base loses its trailing separator, then the two ".." cut
    // "C:\chars\bob" to "C:\chars" and to "C:", which gives "C:\skin.txt". In the fifth, "fx" ends
    // the loop at once, so the ".." after it stays in the result as written.
    const Case cases[] = {
        {"C:\\chars\\bob", "..\\shaders\\skin.txt", "C:\\chars\\shaders\\skin.txt"},
        {"C:\\chars\\bob", "skin.txt", "C:\\chars\\bob\\skin.txt"},
        {"C:\\chars\\bob", ".\\.\\skin.txt", "C:\\chars\\bob\\skin.txt"},
        {"C:\\chars\\bob\\", "..\\..\\skin.txt", "C:\\skin.txt"},
        {"C:\\chars\\bob", "fx/../skin.txt", "C:\\chars\\bob\\fx/../skin.txt"},
        {"C:\\chars\\bob", "D:\\fx\\skin.txt", "D:\\fx\\skin.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShaderFilePath(c.base, c.path), c.file) << c.base << " + " << c.path;
}

// The text starts as "old" before the reads, so a refused file must be seen to clear it and a good
// one to replace it rather than add to it.
TEST(ShaderFiles, AFileIsReadWholeUnlessMissingEmptyOrTooLarge)
{
    CScratchFolder folder;
    folder.Write("skin.txt", {'v', 's', '.', '1', '.', '1', '\n'});
    folder.Write("empty.txt", {});
    folder.Write("large.txt", std::vector<BYTE>(17, 'x'));
    std::string text = "old";
    EXPECT_EQ(ReadShaderFile(folder.Path("skin.txt"), text), S_OK);
    EXPECT_EQ(text, "vs.1.1\n");
    struct Case {
        const char* name;
        std::size_t limit;
        HRESULT result;
    };
    // The 17-byte file is tried on both sides of the limit: 16 refuses it, 17 takes it whole.
    for (const Case& c : {Case{"missing.txt", 100, E_FAIL}, Case{"empty.txt", 100, E_FAIL},
                          Case{"large.txt", 16, E_FAIL}, Case{"large.txt", 17, S_OK}}) {
        text = "old";
        EXPECT_EQ(ReadShaderFile(folder.Path(c.name), text, c.limit), c.result) << c.name << " within " << c.limit;
        EXPECT_EQ(text.empty(), FAILED(c.result)) << c.name << ": nothing kept of a refused file";
    }
}

// Sets up a character whose base directory is a scratch folder on disk, a material class with a
// "shader" text property, and a recording device. Each test makes its own cache, so no entries
// carry over between tests.
class ShaderCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(owned_.Get()->GetModel(model_.put()), S_OK);
        ComPtr<IUserClass> materialClass;
        ASSERT_EQ(owned_.Top()->GetClassByID(kClassMaterial, materialClass.put()), S_OK);
        testing::AddPropertyIn(owned_.Top(), materialClass.Get(), L"shader", L"Text");
        // The character lies in "bob"; its shaders in "shaders" beside it.
        CreateDirectoryW((folder_.Path() + L"\\bob").c_str(), nullptr);
        CreateDirectoryW((folder_.Path() + L"\\shaders").c_str(), nullptr);
        folder_.Write("shaders\\skin.txt", {'p', 's', '.', '1', '.', '4'});
        Bstr base((folder_.Path() + L"\\bob").c_str());
        ASSERT_EQ(owned_.Get()->put_BaseDirectory(base.b), S_OK);
        device_.Attach(new CRecordingDevice());
    }
    // Makes a material whose "shader" value is the given path, relative to "bob" in these tests.
    // The variant owns the allocated string, so VariantClear frees it once the value is set.
    ComPtr<IMaterial> Material(const wchar_t* shader)
    {
        ComPtr<IMaterial> material;
        Bstr name(L"Skin");
        EXPECT_EQ(model_->CreateMaterial(name.b, material.put()), S_OK);
        VARIANT v;
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(shader);
        EXPECT_EQ(testing::UserObjectOf(material.Get())->SetValueByName(L"shader", &v), S_OK);
        VariantClear(&v);
        return material;
    }

    // Members are destroyed in reverse order: the device and the model pointer are released before
    // the character, and the scratch folder goes last.
    CScratchFolder folder_;
    OwnedCharacter owned_;
    ComPtr<IModel> model_;
    ComPtr<CRecordingDevice> device_;
};

// Walks one cache through a refusing device, a missing file, a success and two removals, so each
// step relies on the state the one before it left.
TEST_F(ShaderCache, AnEntryIsMadeOnlyWhenTheDeviceMakesTheShaderOfTheNamedFile)
{
    ComPtr<IMaterial> skin = Material(L"..\\shaders\\skin.txt"), lost = Material(L"..\\shaders\\lost.txt");
    CShaderCache cache;
    // The file of `skin` is readable, so this failure can only come from the device.
    EXPECT_EQ(cache.Create(skin.Get(), device_.Get(), 7), E_FAIL) << "a device that refuses shaders";
    EXPECT_TRUE(cache.Entries().empty());

    device_->acceptShaders = true;
    EXPECT_EQ(cache.Create(lost.Get(), device_.Get(), 7), E_FAIL) << "no such file";
    EXPECT_TRUE(device_->shaderTexts.empty()) << "the device was not asked";
    ASSERT_EQ(cache.Create(skin.Get(), device_.Get(), 7), S_OK);
    ASSERT_EQ(device_->shaderTexts.size(), 1u);
    EXPECT_EQ(device_->shaderTexts[0], "ps.1.4");
    ASSERT_NE(cache.Find(skin.Get()), nullptr);
    // The handle is copied now because Remove erases the entry that Find points to.
    const DeviceHandle shader = cache.Find(skin.Get())->shader;
    EXPECT_NE(shader, 0u);
    EXPECT_EQ(cache.Find(lost.Get()), nullptr);

    // Earlier calls are dropped so that the count below covers the removals alone.
    device_->calls.clear();
    EXPECT_EQ(cache.Remove(lost.Get(), device_.Get()), E_FAIL);
    EXPECT_EQ(cache.Remove(skin.Get(), device_.Get()), S_OK);
    const auto deleted = device_->Draws("DeleteShader");
    ASSERT_EQ(deleted.size(), 1u);
    // The handle the device is told to delete must be the one that Create stored.
    EXPECT_EQ(deleted[0]->b, shader);
    EXPECT_TRUE(cache.Entries().empty());
}

// Through the view: the file is there and readable, yet no shader entry is
// made and drawing a material sets no shader, since the view's own device
// refuses shaders.
TEST_F(ShaderCache, TheViewMakesNoShaderEntryAndSetsNoShader)
{
    // The same readable file that gives an entry in the test above, so a missing file cannot
    // explain the empty cache.
    ComPtr<IMaterial> skin = Material(L"..\\shaders\\skin.txt");
    testing::CViewFixture ui;
    ComPtr<testing::CViewTestHost> host;
    host.Attach(new testing::CViewTestHost());
    host->character = ComPtr<ICharacter>(owned_.Get());
    ASSERT_EQ(ui.Interface()->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    device_->acceptShaders = true; // the view's forwarding refuses before it
    ui.View()->SetDrawingDevice(device_.Get());
    ASSERT_EQ(ui.View()->RefreshMaterialCache(), S_OK);
    EXPECT_TRUE(ui.View()->Shaders().Entries().empty());
    EXPECT_EQ(ui.Interface()->SetMaterial(skin.Get()), S_OK);
    // Counts cannot be negative, so a sum of 0 means neither call reached the device.
    EXPECT_EQ(device_->Count("CreateShader") + device_->Count("SetShader"), 0);
    // `host` is declared after `ui` and so is destroyed first; the view is detached from the
    // device and the character while both still exist.
    ui.View()->SetDrawingDevice(nullptr);
    ui.Interface()->SetEditCharacter(nullptr);
}

} // namespace
} // namespace kinovane
