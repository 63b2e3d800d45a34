// The ARG plug-in as the host uses it: the real DLL registered with a
// recording host, its "Import" and "Export" called as the host calls them,
// over real characters.
#include "ArgFormats.h"
#include "ArgLayout.h"
#include "FormatPluginHarness.h"
#include "InterchangeCharacter.h"
#include "ScratchFolder.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// These must equal the paths given to the option classes in FmtArg.cpp, because the host finds a
// handler by its source path.
const std::wstring kImporter = L"./Schema/Importers/Import_arg";
const std::wstring kExporter = L"./Schema/Exporters/Export_arg";

// Loads and registers the DLL anew for each test, so the recorded calls and the scratch folder
// start fresh. A failed assertion in SetUp keeps the test body from running.
class ArgPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin_.Loaded()) << "Plugins\\FmtArg.dll with RegisterEventHandlers and GetSchema";
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }

    CFormatPluginHarness plugin_{L"FmtArg.dll"};
    CScratchFolder folder_;
};

TEST_F(ArgPlugin, HandsOutItsSchemaOnlyUnderItsName)
{
    // A null buffer asks for the size alone. The name is matched without regard to case, but it
    // must be the whole name: plain "schema" gives 0 and leaves the caller's buffer as it was.
    const int size = plugin_.Schema("schema/ui", nullptr);
    ASSERT_GT(size, 0);
    EXPECT_EQ(plugin_.Schema("SCHEMA/UI", nullptr), size);
    char untouched[8] = "xxxxxxx";
    EXPECT_EQ(plugin_.Schema("schema", untouched), 0);
    EXPECT_STREQ(untouched, "xxxxxxx");
    const std::string text = plugin_.SchemaText();
    EXPECT_EQ(int(text.size()), size);
    for (const char* part : {"<Importer name=\"Import_arg\" Desc=\"Kinovane ARG Files\" FileExtension=\".arg\"",
                             "<Exporter name=\"Export_arg\" Desc=\"Kinovane ARG Files\" FileExtension=\".arg\"",
                             "<ImporterFolder name=\"Importers\"", "<ExporterFolder name=\"Exporters\"",
                             "guid=\"{17C3DF7F-36DD-4AC3-A402-E0158CF9C7CC}\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(ArgPlugin, ListensWithAHandlerAndItsClassPerFormatAndStopsEveryOne)
{
    // An empty filter marks the registration of the class itself, the other one its method
    // handler. The order matters, since the loop below compares by position.
    struct Expected {
        std::wstring source, filter;
    } expected[] = {{kImporter, L"class:Importer/Import"},
                    {kImporter, L""},
                    {kExporter, L"class:Exporter/Export"},
                    {kExporter, L""}};
    // A reference, not a copy: the size check after the second Register(TRUE) sees whatever that
    // call might have added.
    const auto& calls = plugin_.Host().calls;
    ASSERT_EQ(calls.size(), std::size(expected)) << "the handler first, then its class, importer before exporter";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].sourcePath, expected[i].source) << i;
        EXPECT_EQ(calls[i].filterPath, expected[i].filter) << i;
        EXPECT_EQ(calls[i].source, esUserInterface);
        EXPECT_EQ(calls[i].events, ULONG(eventMethodCall));
        EXPECT_EQ(calls[i].filter, 1u);
        EXPECT_EQ(calls[i].type, ltInstance);
        // Shut-down unregisters by cookie, so each registration needs a real one.
        EXPECT_NE(calls[i].cookie, 0u);
    }
    EXPECT_EQ(plugin_.LiveCookies(kImporter).size(), 2u);

    EXPECT_EQ(plugin_.Register(TRUE), 0) << "a second start-up call";
    EXPECT_EQ(calls.size(), std::size(expected)) << "registers nothing more";

    EXPECT_EQ(plugin_.Register(FALSE), 0);
    EXPECT_EQ(plugin_.Host().LiveRegistrations(), 0u);
    // Sorted because the order of stopping is left open. The expected list stays in order of
    // registration, so the comparison relies on the recording host handing out rising cookies.
    std::vector<ULONG> stopped = plugin_.Host().stopped;
    std::sort(stopped.begin(), stopped.end());
    EXPECT_EQ(stopped, (std::vector<ULONG>{calls[0].cookie, calls[1].cookie, calls[2].cookie, calls[3].cookie}));
    EXPECT_EQ(plugin_.Register(FALSE), 0);
    EXPECT_EQ(plugin_.Host().stopped.size(), 4u) << "a second shut-down call does nothing";
}

TEST_F(ArgPlugin, RefusesACallWhoseArgumentsAreNotAsDeclared)
{
    // The variants built below only borrow this string and the character. None of them is cleared,
    // and the string is freed once, at the end of the test.
    OwnedCharacter character;
    BSTR path = SysAllocString(L"missing.arg");
    auto text = [&] {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = path;
        return v;
    };
    // With a null pointer this is still a VT_DISPATCH variant, which the handler accepts as "no
    // options". An empty variant has another type and is refused, as the first case shows.
    auto object = [&](IDispatch* d) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_DISPATCH;
        V_DISPATCH(&v) = d;
        return v;
    };
    VARIANT empty;
    VariantInit(&empty);
    // Each case breaks one thing in an otherwise valid call: the type of the options, the type of
    // the path, the number of parameters, or the slot for the return value. `returns` is the
    // number of return slots offered.
    struct Case {
        const char* what;
        std::wstring source, filter;
        std::vector<VARIANT> parameters;
        LONG returns;
        const wchar_t* message;
    } cases[] = {
        {"an empty options variant",
         kImporter,
         L"class:Importer/Import",
         {text(), object(character.Get()), empty},
         1,
         L"Invalid parameter type in Import_arg_impl::Import event handler."},
        {"a path that is no text",
         kExporter,
         L"class:Exporter/Export",
         {object(nullptr), object(character.Get()), object(nullptr)},
         1,
         L"Invalid parameter type in Export_arg_impl::Export event handler."},
        {"two parameters",
         kImporter,
         L"class:Importer/Import",
         {text(), object(character.Get())},
         1,
         L"Invalid parameter type in Import_arg_impl::Import event handler."},
        {"no return slot",
         kExporter,
         L"class:Exporter/Export",
         {text(), object(character.Get()), object(nullptr)},
         0,
         L"Invalid parameter type in Export_arg_impl::Export event handler."},
    };
    for (Case& c : cases) {
        // Cleared for each case, because the output is compared as a whole: exactly one message,
        // naming the class and method that refused.
        plugin_.Host().output.clear();
        const MethodResult result = plugin_.Call(c.source, c.filter, c.parameters, c.returns);
        // A refused call must look untouched to the host: not handled, the default action not
        // prevented, and no value returned.
        EXPECT_EQ(result.hr, E_INVALIDARG) << c.what;
        EXPECT_EQ(result.handled, 0) << c.what;
        EXPECT_EQ(result.prevented, 0) << c.what;
        EXPECT_EQ(result.type, VT_EMPTY) << c.what;
        EXPECT_EQ(plugin_.Host().output, std::vector<std::wstring>{c.message}) << c.what;
    }
    SysFreeString(path);
}

TEST_F(ArgPlugin, AFormatCodeComesBackTypedAndTheCallHandled)
{
    // Nothing is written to the scratch folder, so opening the file is bound to fail. That failure
    // is a result of the format and not of the call: the HRESULT stays S_OK, the code travels as a
    // VT_I4 return value, and the event counts as handled. Compare the refused calls above, which
    // give E_INVALIDARG and no value.
    OwnedCharacter character;
    BSTR path = SysAllocString(AnsiToWide(folder_.Path("missing.arg")).c_str());
    VARIANT parameters[3];
    for (VARIANT& v : parameters)
        VariantInit(&v);
    V_VT(&parameters[0]) = VT_BSTR;
    V_BSTR(&parameters[0]) = path;
    V_VT(&parameters[1]) = VT_DISPATCH;
    V_DISPATCH(&parameters[1]) = character.Get();
    V_VT(&parameters[2]) = VT_DISPATCH;
    const MethodResult result =
        plugin_.Call(kImporter, L"class:Importer/Import", {parameters[0], parameters[1], parameters[2]});
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.type, VT_I4);
    EXPECT_EQ(result.code, 2) << "the file cannot be opened";
    EXPECT_EQ(result.handled, 1);
    EXPECT_EQ(result.prevented, 1);
    SysFreeString(path);
}

TEST_F(ArgPlugin, AnEmptyCharacterIsItsHeaderAndEightZeroCounts)
{
    OwnedCharacter character;
    const std::string path = folder_.Path("empty.arg");
    ASSERT_EQ(plugin_.Export(L"Export_arg", path, character.Get()), 0);
    const std::vector<BYTE> bytes = folder_.Read("empty.arg");
    // 73 bytes of header and eight 4-byte counts: 73 + 32 = 105.
    ASSERT_EQ(bytes.size(), 105u);
    // Version 0x00010002 with its low byte first, then the magic. The literal is split because "a"
    // is a hex digit: joined, "\x00a" would be read as a single escape.
    EXPECT_EQ(std::memcmp(bytes.data(),
                          "\x02\x00\x01\x00"
                          "arg00",
                          9),
              0);
    // Reads up to the first zero, so this holds only while the name field is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[9])), "Character");
    EXPECT_TRUE(std::all_of(bytes.begin() + 73, bytes.end(), [](BYTE b) { return b == 0; }));

    OwnedCharacter back;
    EXPECT_EQ(plugin_.Import(L"Import_arg", path, back.Get()), 0);
}

TEST_F(ArgPlugin, ACharacterGoesOutAndBackByteForByteAndTheSourceStaysAsItWas)
{
    OwnedCharacter source;
    FillForInterchange(source.Get());
    // Taken before the export and compared right after it, so that any change the exporter makes
    // to the character shows up.
    const std::vector<std::string> before = Dump(source.Top(), true);
    const std::string first = folder_.Path("first.arg"), second = folder_.Path("second.arg");
    ASSERT_EQ(plugin_.Export(L"Export_arg", first, source.Get()), 0);
    EXPECT_EQ(Dump(source.Top(), true), before) << "exporting only reads the character";

    // Exporting the imported copy tests both directions at once: whatever the import drops or
    // alters makes the second file differ. A loss in the exporter itself would be the same in both
    // files, which is why single fields are checked further down.
    OwnedCharacter copy;
    ASSERT_EQ(plugin_.Import(L"Import_arg", first, copy.Get()), 0);
    ASSERT_EQ(plugin_.Export(L"Export_arg", second, copy.Get()), 0);
    const std::vector<BYTE> a = folder_.Read("first.arg"), b = folder_.Read("second.arg");
    ASSERT_FALSE(a.empty());
    // Equal sizes are required first, because std::mismatch is given no end for `b` and would run
    // past it if `b` were shorter.
    ASSERT_EQ(a.size(), b.size());
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin());
    EXPECT_EQ(differ.first, a.end()) << "the second export differs from byte " << (differ.first - a.begin());
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"first.arg", "second.arg"})) << "nothing left beside them";

    // What came in, seen through the character.
    arg::ArgFile file;
    kit::FormatError error;
    ASSERT_TRUE(arg::ReadArgFile(a, file, error));
    ASSERT_EQ(file.animations.size(), 2u);
    EXPECT_EQ(file.animations[0].name, "Walk");
    EXPECT_EQ(file.animations[0].looping, 1);
    ASSERT_EQ(file.animations[0].events.size(), 2u);
    EXPECT_EQ(file.animations[0].events[0].frame, 0) << "frame 1 is stored as 0";
    EXPECT_EQ(file.animations[0].events[0].parameter, "left foot");
    ASSERT_EQ(file.bones.size(), 1u);
    ASSERT_EQ(file.bones[0].children.size(), 1u);
    ASSERT_EQ(file.bones[0].children[0].children.size(), 1u);
    // The third level of the hierarchy, reached through one root and one child, so nesting is
    // checked along with the fields.
    const arg::ArgBone& head = file.bones[0].children[0].children[0];
    EXPECT_EQ(head.name, "Head");
    EXPECT_EQ(head.jointType, 7);
    ASSERT_EQ(head.attachments.size(), 1u);
    EXPECT_EQ(head.attachments[0].matrix[13], 0.75f);
    ASSERT_EQ(file.materials.size(), 2u);
    EXPECT_EQ(file.materials[0].layers.size(), 2u);
    EXPECT_EQ(file.materials[1].opacity, 0.5f);
    ASSERT_EQ(file.faces.size(), 2u);
    EXPECT_EQ(file.faces[0].group, 0);
    // -1 means no smoothing group, while 0 is the index of the first one. The two faces cover
    // both.
    EXPECT_EQ(file.faces[0].smoothing, -1);
    EXPECT_EQ(file.faces[1].smoothing, 0);
    EXPECT_EQ(file.faces[1].material, 1);
    EXPECT_EQ(file.faces[0].diffuse[2], 0u) << "corner colours are not kept";

    // The checks above read the file. This one asks the imported character, to show that the
    // animation and its two events were really made there.
    ComPtr<IAnimation> walk;
    Bstr name(L"Walk");
    ASSERT_EQ(copy.Get()->GetAnimByName(name.b, walk.put()), S_OK);
    LONG events = 0;
    walk->get_EventCount(&events);
    EXPECT_EQ(events, 2);
}

TEST_F(ArgPlugin, AnOlderFileComesInWithoutGroupsOrCornerColours)
{
    // The records carry a group and a corner colour on purpose. Layout 1.1 has no room for either,
    // so they must be gone after the import.
    arg::ArgFile file;
    file.name = "Old";
    file.materials.push_back({"Paint", 0, 0x112233, 0, 0, 0, 10.0f, 0.25f, {}});
    file.groups.push_back({"Dropped", 0});
    // The vertices lie at x = 0, 1 and 2, so a position tells which vertex it belongs to: finding
    // 2.0 at index 2 below shows that the order was kept.
    for (int i = 0; i < 3; ++i) {
        arg::ArgVertex& vertex = file.vertices.emplace_back();
        vertex.position[0] = float(i);
    }
    arg::ArgFace& face = file.faces.emplace_back();
    face.index[0] = 0, face.index[1] = 1, face.index[2] = 2;
    face.material = 0;
    face.group = 0;
    face.diffuse[0] = 0xFFFFFFFF;
    folder_.Write("old.arg", arg::WriteArgFile(file, arg::kVersion11));

    OwnedCharacter character;
    ASSERT_EQ(plugin_.Import(L"Import_arg", folder_.Path("old.arg"), character.Get()), 0);
    ComPtr<IMesh> mesh;
    ASSERT_EQ(character.Get()->GetDefaultMesh(mesh.put()), S_OK);
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG vertexCount = 0, faceCount = 0;
    ASSERT_EQ(mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount), S_OK);
    EXPECT_EQ(vertexCount, 3);
    ASSERT_EQ(faceCount, 1);
    // "No group" has to be all ones in 32 bits. A 16-bit -1 widened without its sign would give
    // 65535 and name a group.
    EXPECT_EQ(faces[0].groupID, ULONG(-1));
    EXPECT_EQ(faces[0].diffuse[0], 0u);
    // Checks that some material is assigned, not which one.
    EXPECT_NE(faces[0].matID, ULONG(-1));
    EXPECT_EQ(vertices[2].x, 2.0f);
    mesh->UnlockMesh();
    ComPtr<IModel> model;
    character.Get()->GetModel(model.put());
    // Starts at -1 so that a getter that fails and writes nothing cannot pass for a count of 0.
    LONG groups = -1;
    model->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0) << "a 1.1 file has no group section";
}

} // namespace
