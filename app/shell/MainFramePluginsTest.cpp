// The frame's plug-in host: the user-interface root stands after start-up
// with the ".ugh" handlers connected, and a reset builds it anew.
#include "CharacterFixture.h"
#include "FrameFixture.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

using FramePlugins = FrameFixture;

// Calls a format object's method with a path, a character and a null third argument, and answers
// the method's code as a number. A code that does not convert to a LONG gives -999, so it can't
// pass for the 0 the callers expect.
LONG RunTransfer(IUserObject* object, const wchar_t* method, const char* path, ICharacter* character)
{
    VARIANT params[3];
    V_VT(&params[0]) = VT_BSTR;
    // Widens byte by byte, which is exact for ASCII paths only.
    V_BSTR(&params[0]) = SysAllocString(std::wstring(path, path + strlen(path)).c_str());
    V_VT(&params[1]) = VT_DISPATCH;
    // The reference goes straight into the variant, which owns it from here; the VariantClear loop
    // below releases it and frees the path string.
    character->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&params[1])));
    V_VT(&params[2]) = VT_DISPATCH;
    V_DISPATCH(&params[2]) = nullptr;
    VARIANT code;
    VariantInit(&code);
    EXPECT_EQ(object->InvokeMethod(method, params, 3, &code, 1), S_OK);
    for (VARIANT& param : params)
        VariantClear(&param);
    // A failed conversion leaves this VT_EMPTY, which the return line tells from a real code by
    // its type.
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
    // The second character was never filled here, so the fixture's content can only have reached
    // it through the file. An empty difference means that the dumps agree.
    EXPECT_EQ(DumpDifference(Dump(source.Top()), Dump(loaded.Top())), "");
}

TEST_F(FramePlugins, AResetBuildsANewUserInterfaceWithItsPreferences)
{
    ComPtr<IUserObject> first;
    ASSERT_EQ(host_->GetUserInterface(first.put()), S_OK);
    ComPtr<IUserObject> navigation;
    ASSERT_EQ(first->GetObjectByPath(L"./Schema/Preferences/Navigation", navigation.put()), S_OK);
    // Both start at values other than the expected 20 and TRUE, so a read that writes nothing
    // fails the checks.
    float forward = 0;
    BOOL reverse = FALSE;
    EXPECT_EQ(navigation->GetValueFloatByName(L"ForwardAmount", &forward), S_OK);
    EXPECT_EQ(navigation->GetValueBoolByName(L"ReverseWheel", &reverse), S_OK);
    EXPECT_EQ(forward, 20.0f);
    EXPECT_TRUE(reverse);

    // Drops what was recorded before, so that the codes below come from the reset.
    recorder_->codes.clear();
    ASSERT_EQ(host_->ResetUserInterface(), S_OK);
    ComPtr<IUserObject> second;
    ASSERT_EQ(host_->GetUserInterface(second.put()), S_OK);
    // The first root is still referenced here, so its address can't have been reused and different
    // pointers do mean different objects.
    EXPECT_NE(first.Get(), second.Get());
    // The old root goes, the new one is made, loads and is announced loaded.
    const std::vector<ULONG>& codes = recorder_->codes;
    EXPECT_NE(std::find(codes.begin(), codes.end(), ULONG(rnRootDestroyed)), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), ULONG(rnRootCreated)), codes.end());
    EXPECT_EQ(codes.back(), ULONG(rnLoaded));
}

TEST_F(FramePlugins, OutputTextWritesWholeLinesAndRefusesEmptyTexts)
{
    EXPECT_EQ(host_->OutputText(nullptr), E_INVALIDARG);
    EXPECT_EQ(host_->OutputText(L""), E_INVALIDARG);
    EXPECT_EQ(host_->LogText(nullptr), E_INVALIDARG);
    EXPECT_EQ(host_->LogText(L"a line of the log"), S_OK);
    // Clears what earlier output left, so the window holds just the two texts that follow. "first"
    // gains a line end, while "second" already has one and must not get another.
    ASSERT_EQ(host_->ClearOutput(), S_OK);
    EXPECT_EQ(host_->OutputText(L"first"), S_OK);
    EXPECT_EQ(host_->OutputText(L"second\r\n"), S_OK);
    wchar_t text[64] = {};
    GetWindowTextW(frame_->OutputWindow(), text, 64);
    EXPECT_STREQ(text, L"first\r\nsecond\r\n");
}

} // namespace
