// Groups and tools on their own: made through their classes or by the tool
// box, their persistence, connection points and pictures.
#include "ControlHostSupport.h"

#include <gtest/gtest.h>

using namespace kinovane;
using namespace kinovane::testing;

TEST(ToolParts, GroupsAndToolsPersistOnlyTheirVersion)
{
    // The same checks run for both classes, and the name labels a failure with the class it came
    // from.
    struct Case {
        const char* name;
        CLSID clsid;
    } cases[] = {{"group", CLSID_QdToolGroup}, {"tool", CLSID_QdToolInfo}};
    for (const Case& c : cases) {
        ComPtr<IPersistStreamInit> persist = Make<IPersistStreamInit>(c.clsid);
        ASSERT_TRUE(persist) << c.name;
        ComPtr<IStream> stream = StreamOf({});
        ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK) << c.name;
        std::vector<BYTE> version;
        // The saved stream must equal this one number exactly, which proves that nothing else is
        // written.
        Put32(version, 768);
        EXPECT_EQ(BytesOf(stream.Get()), version) << c.name;
        EXPECT_EQ(persist->Load(StreamOf(version).Get()), S_OK) << c.name;
        std::vector<BYTE> later;
        // One above the accepted version must be refused.
        Put32(later, 769);
        EXPECT_EQ(persist->Load(StreamOf(later).Get()), E_FAIL) << c.name;
        // Two bytes are too few for the version DWORD, so a truncated stream must fail too.
        EXPECT_EQ(persist->Load(StreamOf({1, 2}).Get()), E_FAIL) << c.name;
        CLSID clsid{};
        EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid) << c.name;
        // IPersist is asked for separately because the lookup compares exact IIDs; a base
        // interface is answered only if it is listed, as the tool does with an Alias entry.
        ComPtr<IPersist> plain;
        EXPECT_EQ(persist.As(&plain), S_OK) << c.name;
        // No connection points.
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(persist.As(&container), S_OK) << c.name;
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()), CONNECT_E_NOCONNECTION);
    }
}

// Follows the parts through creation, lookup and removal, and then past the life of their tool
// box. The indexes passed on creation (5, 0 and 9, 0) do not affect the order.
TEST(ToolParts, GroupsAppendToolsAndFindThemByName)
{
    ComPtr<IQdToolBox> box = Make<IQdToolBox>(CLSID_QdToolBox);
    ComPtr<IQdToolGroup> first, second;
    BSTR a = SysAllocString(L"A");
    BSTR b = SysAllocString(L"B");
    ASSERT_EQ(box->CreateGroup(a, 5, nullptr, first.put()), S_OK);
    // Index 0 still appends at the end.
    ASSERT_EQ(box->CreateGroup(b, 0, nullptr, second.put()), S_OK);
    ComPtr<IQdToolGroup> last;
    ASSERT_EQ(box->GetGroup(1, last.put()), S_OK);
    EXPECT_EQ(NameOf(last.Get()), L"B");

    ComPtr<IQdToolInfo> t1, t2;
    ASSERT_EQ(first->CreateTool(a, 9, nullptr, nullptr, t1.put()), S_OK);
    ASSERT_EQ(first->CreateTool(b, 0, nullptr, nullptr, t2.put()), S_OK);
    VARIANT name;
    V_VT(&name) = VT_BSTR;
    // The VARIANT only borrows b, so it is never cleared; SysFreeString below frees the string
    // once.
    V_BSTR(&name) = b;
    // Starts at a value no lookup would give, so the 1 checked below must come from FindTool.
    long index = -5;
    ComPtr<IQdToolInfo> found;
    ASSERT_EQ(first->FindTool(&name, &index, found.put()), S_OK);
    EXPECT_EQ(index, 1);
    // Interface pointers of one object may differ, so the comparison goes through IUnknown.
    EXPECT_TRUE(SameComObject(found.Get(), t2.Get()));
    EXPECT_EQ(first->RemoveTool(&name), S_OK);
    ComPtr<IQdToolInfo> gone;
    // Only index 0 is left after the removal; an index past the end gives S_OK with a null tool,
    // not an error.
    EXPECT_EQ(first->GetTool(1, gone.put()), S_OK);
    EXPECT_EQ(gone.Get(), nullptr);
    // A removed tool lives on for its holder and changes nothing.
    EXPECT_EQ(t2->put_Name(a), S_OK);
    SysFreeString(a);
    SysFreeString(b);

    // Tools and groups outlive their tool box.
    box = nullptr;
    BSTR c = SysAllocString(L"C");
    // put_Name ends in a repaint request, so this call relies on the tool box having detached its
    // parts when it went.
    EXPECT_EQ(t1->put_Name(c), S_OK);
    EXPECT_EQ(first->put_Name(c), S_OK);
    SysFreeString(c);
    EXPECT_EQ(NameOf(t1.Get()), L"C");
}

TEST(ToolParts, PicturesLoadFromLocalFilesOnly)
{
    ComPtr<IQdToolBox> box = Make<IQdToolBox>(CLSID_QdToolBox);
    const std::wstring bitmapPath = ProgramFolder() + L"toolparts_picture.bmp";
    {
        // A 2 x 2 24-bit bitmap file.
        std::vector<BYTE> file = {'B', 'M'};
        // File size: 14 bytes of file header, 40 of info header and 16 of pixels, 70 in all. The
        // pixels start at offset 54.
        Put32(file, 14 + 40 + 16);
        Put32(file, 0);
        Put32(file, 14 + 40);
        Put32(file, 40);
        Put32(file, 2);
        Put32(file, 2);
        // One plane and 24 bits per pixel, as two little-endian 16-bit values.
        file.insert(file.end(), {1, 0, 24, 0});
        // The six remaining header fields are zero except the second, the image size. Each row of
        // 2 pixels takes 6 bytes, padded to 8, so two rows make 16.
        for (int i = 0; i < 6; ++i)
            Put32(file, i == 1 ? 16 : 0);
        for (int i = 0; i < 16; ++i)
            file.push_back(0x80);
        FILE* out = _wfopen(bitmapPath.c_str(), L"wb");
        ASSERT_NE(out, nullptr);
        fwrite(file.data(), 1, file.size(), out);
        fclose(out);
    }
    // The file URL names the same bitmap that loads by its plain path, so its failure comes from
    // the form of the name and not from the file.
    struct Case {
        const char* name;
        std::wstring path;
        bool loaded;
    } cases[] = {
        {"local file", bitmapPath, true},
        {"missing file", ProgramFolder() + L"no_such_picture.bmp", false},
        {"url", L"http://127.0.0.1/picture.bmp", false},
        {"file url", L"file:///" + bitmapPath, false},
        {"share", L"\\\\server\\share\\picture.bmp", false},
    };
    for (const Case& c : cases) {
        VARIANT image;
        V_VT(&image) = VT_BSTR;
        V_BSTR(&image) = SysAllocString(c.path.c_str());
        ComPtr<IQdToolGroup> group;
        // Creating the group succeeds even when the picture cannot be loaded; the outcome shows
        // only in get_Image, which then gives null.
        ASSERT_EQ(box->CreateGroup(nullptr, 0, &image, group.put()), S_OK) << c.name;
        VariantClear(&image);
        ComPtr<IPictureDisp> picture;
        ASSERT_EQ(group->get_Image(picture.put()), S_OK) << c.name;
        EXPECT_EQ(picture.Get() != nullptr, c.loaded) << c.name;
    }
    DeleteFileW(bitmapPath.c_str());
}
