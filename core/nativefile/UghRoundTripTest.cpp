#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "EventTestSupport.h"
#include "SchemaTestHelpers.h"
#include "SmallStack.h"
#include "StreamHelpers.h"
#include "UghDocument.h"
#include "UghFile.h"
#include "mesh/MeshLock.h"
#include "streams/ObjectStreamFormat.h"

#include <cstring>

namespace kinovane::testing {
namespace {

TEST(UghRoundTrip, AFilledCharacterLoadsIntoAFreshOneEqualApartFromIDs)
{
    ReportedMessages messages;
    TempFile file("roundtrip.ugh");
    OwnedCharacter saved;
    Fill(saved.Get());
    ASSERT_EQ(WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr), kUghOk);

    OwnedCharacter loaded;
    ASSERT_EQ(ReadUghFile(file.Path(), loaded.Get(), nullptr, nullptr), kUghOk);
    const std::vector<std::string> before = Dump(saved.Top());
    const std::vector<std::string> after = Dump(loaded.Top());
    EXPECT_EQ(before, after) << DumpDifference(before, after);
    EXPECT_TRUE(messages.shown.empty());
    // The comparison covers what was filled in.
    const std::string expected[] = {"./Skeleton/Hips/Spine/Head [Bone]",
                                    "params 0.5 -0.25 0.125",
                                    "face ./Model/Materials/Cloth - -",
                                    "mesh key 6 flags",
                                    "matrix 1 0 0 0",
                                    "./Animations/Wave"};
    for (const std::string& text : expected) {
        bool found = false;
        for (const std::string& line : after)
            found |= line.find(text) != std::string::npos;
        EXPECT_TRUE(found) << text;
    }
}

// The mesh records of a character's default mesh with the IDs they hold
// turned into paths and bone IDs into bone names.
struct NamedMesh {
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
    std::vector<std::string> vertexBones; // per vertex, the four bones' paths
    std::vector<std::string> faceMaterials;
};

inline std::string BonePath(ISkeleton* skeleton, BYTE id)
{
    if (id == 0)
        return "-";
    ComPtr<IBone> bone;
    if (FAILED(skeleton->GetBoneByID(id, bone.put())) || !bone)
        return "?";
    return Narrow(PathOf(UserObjectOf(bone.Get()).Get()));
}

NamedMesh MeshOf(ICharacter* character)
{
    NamedMesh named;
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    EXPECT_EQ(character->GetDefaultMesh(mesh.put()), S_OK);
    EXPECT_EQ(character->GetSkeleton(skeleton.put()), S_OK);
    ComPtr<IUserObject> top = UserObjectOf(character);
    IdNames ids(top.Get());
    CMeshLock lock(mesh.Get());
    for (LONG v = 0; v < lock.vertexCount; ++v) {
        tagVornVertex vertex = lock.vertices[v];
        std::string bones;
        for (BYTE& id : vertex.matrixIndex) {
            bones += BonePath(skeleton.Get(), id) + " ";
            id = 0;
        }
        named.vertexBones.push_back(bones);
        named.vertices.push_back(vertex);
    }
    for (LONG f = 0; f < lock.faceCount; ++f) {
        tagVornTriangle face = lock.faces[f];
        named.faceMaterials.push_back(ids.Of(face.matID) + " " + ids.Of(face.groupID) + " " + ids.Of(face.smoothID));
        face.matID = face.groupID = face.smoothID = 0;
        named.faces.push_back(face);
    }
    return named;
}

TEST(UghRoundTrip, BonesGetTheTargetsIDsAndVerticesFollowThem)
{
    TempFile file("bones.ugh");
    OwnedCharacter saved;
    Fill(saved.Get());
    ASSERT_EQ(WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr), kUghOk);

    // The target's own bones take the IDs the file's bones had.
    OwnedCharacter loaded;
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(loaded.Get()->GetSkeleton(skeleton.put()), S_OK);
    for (const wchar_t* name : {L"Tail", L"Wing"}) {
        ComPtr<IBone> bone;
        Bstr n(name);
        ASSERT_EQ(skeleton->CreateBone(n.b, 0, nullptr, bone.put()), S_OK);
    }
    ASSERT_EQ(ReadUghFile(file.Path(), loaded.Get(), nullptr, nullptr), kUghOk);

    ComPtr<ISkeleton> savedSkeleton;
    ASSERT_EQ(saved.Get()->GetSkeleton(savedSkeleton.put()), S_OK);
    ComPtr<IBone> savedHips, loadedHips;
    ASSERT_EQ(savedSkeleton->GetBoneByName(Bstr(L"Hips").b, savedHips.put()), S_OK);
    ASSERT_EQ(skeleton->GetBoneByName(Bstr(L"Hips").b, loadedHips.put()), S_OK);
    BYTE savedID = 0, loadedID = 0;
    savedHips->get_ID(&savedID);
    loadedHips->get_ID(&loadedID);
    EXPECT_NE(savedID, loadedID);

    const NamedMesh before = MeshOf(saved.Get());
    const NamedMesh after = MeshOf(loaded.Get());
    EXPECT_EQ(before.vertexBones, after.vertexBones);
    EXPECT_EQ(before.faceMaterials, after.faceMaterials);
    ASSERT_EQ(before.vertices.size(), after.vertices.size());
    EXPECT_EQ(
        std::memcmp(before.vertices.data(), after.vertices.data(), before.vertices.size() * sizeof(tagVornVertex)), 0);
}

// The file of the older stream version: the same bytes with the version
// changed and each mesh payload written again in the older records (88-byte
// faces without group, colours, uv groups and selection groups; 30-byte
// vertices without selection groups), appended and pointed to.
std::vector<BYTE> OlderVersionOf(const std::vector<BYTE>& saved)
{
    std::vector<BYTE> bytes = saved;
    const auto get = [&](size_t at, auto& value) { std::memcpy(&value, bytes.data() + at, sizeof value); };
    const auto put = [&](size_t at, const auto& value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
    DWORD start = 0, table = 0, count = 0;
    get(4, start);
    get(start + 8, table);
    get(start + 12, count);
    const DWORD older = 0x00010000;
    put(start + 4, older);
    for (DWORD i = 0; i < count; ++i) {
        ObjectStreamEntry entry;
        get(table + i * sizeof entry, entry);
        DWORD classID = 0;
        get(size_t(entry.recordPosition), classID);
        if (classID != kUghClassMesh || entry.extraDataPosition == kNoPosition)
            continue;
        size_t at = size_t(entry.extraDataPosition);
        int32_t faces = 0, vertices = 0;
        get(at, faces);
        get(at + 4, vertices);
        std::vector<BYTE> payload(8);
        std::memcpy(payload.data(), bytes.data() + at, 8);
        at += 8;
        for (int32_t f = 0; f < faces; ++f, at += 124) {
            const BYTE* face = bytes.data() + at;
            payload.insert(payload.end(), face, face + 12);      // flags, index, matID
            payload.insert(payload.end(), face + 16, face + 92); // smoothID, normals, uv
        }
        for (int32_t v = 0; v < vertices; ++v, at += 32)
            payload.insert(payload.end(), bytes.data() + at, bytes.data() + at + 30);
        entry.extraDataPosition = LONG(bytes.size());
        put(table + i * sizeof entry, entry);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    return bytes;
}

TEST(UghRoundTrip, AFileOfTheOlderVersionLoadsWithTheNewerFieldsAtTheirDefaults)
{
    ReportedMessages messages;
    TempFile file("older.ugh");
    OwnedCharacter saved;
    Fill(saved.Get());
    ASSERT_EQ(WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr), kUghOk);
    file.Write(OlderVersionOf(file.Read()));

    OwnedCharacter loaded;
    ASSERT_EQ(ReadUghFile(file.Path(), loaded.Get(), nullptr, nullptr), kUghOk);
    EXPECT_TRUE(messages.shown.empty());

    NamedMesh expected = MeshOf(saved.Get());
    for (tagVornVertex& v : expected.vertices)
        v.selGroup = 0;
    for (tagVornTriangle& f : expected.faces) {
        std::memset(f.diffuse, 0, sizeof f.diffuse);
        std::memset(f.specular, 0, sizeof f.specular);
        std::memset(f.uvgroup, 0, sizeof f.uvgroup);
        f.selGroup = 0;
    }
    const NamedMesh got = MeshOf(loaded.Get());
    EXPECT_EQ(got.vertexBones, expected.vertexBones);
    EXPECT_EQ(got.faceMaterials, expected.faceMaterials);
    ASSERT_EQ(got.vertices.size(), expected.vertices.size());
    ASSERT_EQ(got.faces.size(), expected.faces.size());
    EXPECT_EQ(std::memcmp(got.vertices.data(), expected.vertices.data(), got.vertices.size() * sizeof(tagVornVertex)),
              0);
    EXPECT_EQ(std::memcmp(got.faces.data(), expected.faces.data(), got.faces.size() * sizeof(tagVornTriangle)), 0);

    // Everything else equal, except the key parameters the older version lacks.
    std::vector<std::string> before = Dump(saved.Top()), after = Dump(loaded.Top());
    const auto keep = [](const std::string& line) { return line.find("  vertex ") != 0 && line.find("  face ") != 0; };
    const auto strip = [&](std::vector<std::string>& lines) {
        std::vector<std::string> kept;
        for (std::string line : lines)
            if (keep(line)) {
                if (const size_t params = line.find(" params "); params != std::string::npos)
                    line.resize(params);
                kept.push_back(line);
            }
        lines = kept;
    };
    bool savedHadParams = false;
    for (const std::string& line : before)
        savedHadParams |= line.find("params 0.5 -0.25 0.125") != std::string::npos;
    EXPECT_TRUE(savedHadParams);
    strip(before);
    strip(after);
    EXPECT_EQ(before, after) << DumpDifference(before, after);
}

// Key lists are read where they lie in the parsed bytes: a document parsed
// from a stream keeps them readable once the stream is gone, and reads them
// as a document over the file's own bytes does.
TEST(UghRoundTrip, KeyListsOfAParsedStreamOutliveTheStream)
{
    ReportedMessages messages;
    TempFile file("keys.ugh");
    OwnedCharacter saved;
    Fill(saved.Get());
    ASSERT_EQ(WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr), kUghOk);
    std::vector<BYTE> bytes = file.Read();

    CUghDocument fromFile;
    ASSERT_FALSE(fromFile.Parse(bytes.data(), bytes.size()).Failed());
    CUghDocument fromStream;
    {
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
        ASSERT_EQ(WriteExact(stream.Get(), bytes.data(), bytes.size()), S_OK);
        ASSERT_FALSE(fromStream.Parse(stream.Get()).Failed());
        // The stream's memory is overwritten and freed before the keys are read.
        HGLOBAL block = nullptr;
        ASSERT_EQ(GetHGlobalFromStream(stream.Get(), &block), S_OK);
        if (void* data = GlobalLock(block)) {
            std::memset(data, 0xA5, bytes.size());
            GlobalUnlock(block);
        }
    }
    ASSERT_EQ(fromStream.Nodes().size(), fromFile.Nodes().size());
    bool sawParams = false;
    size_t keys = 0;
    for (size_t n = 0; n < fromFile.Nodes().size(); ++n) {
        const UghKeyList* expected = fromFile.Nodes()[n].keyList.get();
        const UghKeyList* got = fromStream.Nodes()[n].keyList.get();
        ASSERT_EQ(got == nullptr, expected == nullptr);
        if (!expected)
            continue;
        EXPECT_EQ(got->numFrames, expected->numFrames);
        ASSERT_EQ(got->count, expected->count);
        for (size_t k = 0; k < expected->count; ++k) {
            const UghKey a = got->Key(k), b = expected->Key(k);
            EXPECT_EQ(a.frame, b.frame);
            EXPECT_EQ(std::memcmp(a.xyz, b.xyz, sizeof a.xyz), 0);
            EXPECT_EQ(a.hasParams, b.hasParams);
            EXPECT_EQ(std::memcmp(&a.params, &b.params, sizeof a.params), 0);
            sawParams |= b.params.tension == 0.5f;
            ++keys;
        }
        // Keys ascend and lie on the list's frames.
        for (size_t k = 0; k + 1 < expected->count; ++k)
            EXPECT_LT(expected->Key(k).frame, expected->Key(k + 1).frame);
    }
    EXPECT_GT(keys, 0u);
    EXPECT_TRUE(sawParams) << "the filled character's parameters were read";
}

TEST(UghRoundTrip, AFailedSaveLeavesTheOldFile)
{
    TempFile file("kept.ugh");
    OwnedCharacter first;
    Fill(first.Get());
    ASSERT_EQ(WriteUghFile(file.Path(), first.Get(), nullptr, nullptr), kUghOk);
    const std::vector<BYTE> kept = file.Read();

    // A character that is never saved cannot be written.
    OwnedCharacter unsaved;
    ASSERT_EQ(unsaved.Top()->SetFlags(kFlagNoPersist, kFlagNoPersist), S_OK);
    EXPECT_EQ(WriteUghFile(file.Path(), unsaved.Get(), nullptr, nullptr), kUghFailed);
    EXPECT_EQ(file.Read(), kept);

    // A folder that does not exist takes no file.
    EXPECT_EQ(WriteUghFile("Z:\\no\\such\\folder\\file.ugh", first.Get(), nullptr, nullptr), kUghFailed);
    EXPECT_EQ(WriteUghFile(file.Path(), nullptr, nullptr, nullptr), kUghFailed);
    EXPECT_EQ(WriteUghFile("", first.Get(), nullptr, nullptr), kUghFailed);
    EXPECT_EQ(file.Read(), kept);
}

// A chain of any depth the tree holds is saved into a file that opens
// again: writing, parsing and rebuilding follow the chain without calling
// themselves once per level, so a small stack does.
TEST(UghRoundTrip, AVeryDeepChainIsSavedAndLoaded)
{
    constexpr int kLevels = 100000;
    TempFile file("deep.ugh");
    OwnedCharacter saved;
    ComPtr<IUserObject> at(saved.Top());
    for (int level = 0; level < kLevels; ++level) {
        ComPtr<IUserObject> child;
        ASSERT_EQ(at->CreateChildByName(level + 1 == kLevels ? L"Bottom" : L"Deeper", L"Folder", nullptr, child.put()),
                  S_OK)
            << level;
        at = child;
    }
    OwnedCharacter loaded;
    int written = kUghFailed, read = kUghFailed;
    OnSmallStack(kSmallStackBytes, [&] {
        written = WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr);
        read = ReadUghFile(file.Path(), loaded.Get(), nullptr, nullptr);
    });
    ASSERT_EQ(written, kUghOk);
    ASSERT_EQ(read, kUghOk);
    ComPtr<IUserObject> chain;
    ASSERT_EQ(loaded.Top()->GetChildByName(L"Deeper", chain.put()), S_OK);
    int levels = 1;
    for (ComPtr<IUserObject> below; chain->GetFirstChild(below.put()) == S_OK && below; chain = below)
        ++levels;
    EXPECT_EQ(levels, kLevels);
    EXPECT_EQ(NameOf(chain.Get()), L"Bottom");
}

// A file may carry schema classes with methods and script text; loading
// adds them as objects and runs nothing: no method is called, no custom
// event raised, and listeners hear the new objects only once all is built.
TEST(UghRoundTrip, SchemaAndScriptsInAFileArriveAsObjectsAndNothingRuns)
{
    TempFile file("scripts.ugh");
    OwnedCharacter saved;
    Fill(saved.Get());
    const wchar_t* greeterSchema = LR"(<schema>
      <ClassFolder name="Classes"><Class name="Greeter">
        <Property name="Code" DataType="datatype:Text"/>
        <Property name="Mood" DataType="datatype:Long"/>
        <Method name="Greet"/>
      </Class></ClassFolder>
      <Folder name="Greetings"/>
    </schema>)";
    ASSERT_EQ(saved.Root()->MergeSchemaXML(greeterSchema), S_OK);
    ComPtr<IUserObject> script;
    ASSERT_EQ(At(saved.Top(), L"./Schema/Greetings")->CreateChildByName(L"Hi", L"Greeter", nullptr, script.put()),
              S_OK);
    VARIANT code;
    V_VT(&code) = VT_BSTR;
    V_BSTR(&code) = SysAllocString(L"Kinovane.Quit()");
    ASSERT_EQ(script->SetValueByName(L"Code", &code), S_OK);
    VariantClear(&code);
    ASSERT_EQ(WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr), kUghOk);

    OwnedCharacter loaded;
    EventLog log;
    ComPtr<CTestListener> listener;
    listener.Attach(new CTestListener(log, L"all", [&](tagVornEvent& event) {
        // Whatever a listener hears, the character is complete by then.
        if (event.type == eventInsert)
            log.Note(At(loaded.Top(), L"./Schema/Greetings/Hi") ? L"complete" : L"partial");
    }));
    DWORD cookie = 0;
    ASSERT_EQ(loaded.Top()->Listen(listener.Get(), 0xFFFFFFFF, 3, ltInstance, nullptr, &cookie), S_OK);
    ASSERT_EQ(ReadUghFile(file.Path(), loaded.Get(), nullptr, nullptr), kUghOk);
    loaded.Top()->StopListening(cookie);

    ComPtr<IUserClass> greeter;
    EXPECT_EQ(loaded.Top()->GetClassByName(L"Greeter", greeter.put()), S_OK);
    ComPtr<IUserObject> hi = At(loaded.Top(), L"./Schema/Greetings/Hi");
    ASSERT_TRUE(hi);
    EXPECT_EQ(TextOf(hi.Get(), L"Code"), L"Kinovane.Quit()");
    for (const Heard& heard : log.heard) {
        EXPECT_NE(heard.type, eventMethodCall);
        EXPECT_NE(heard.type, eventCustom);
    }
    EXPECT_NE(log.Lines().find(L"complete"), std::wstring::npos);
    EXPECT_EQ(log.Lines().find(L"partial"), std::wstring::npos);
    const std::vector<std::string> before = Dump(saved.Top()), after = Dump(loaded.Top());
    EXPECT_EQ(before, after) << DumpDifference(before, after);
}

// Values arrive as their properties take them: a default value without a
// target, or whose target the file does not carry, reads back as it was
// saved, and a second save and load change nothing.
TEST(UghRoundTrip, ValuesArriveAsTheirPropertiesTakeThemAndReadBackAgain)
{
    TempFile file("values.ugh"), again("values_again.ugh");
    OwnedCharacter saved;
    ASSERT_EQ(saved.Root()->MergeSchemaXML(LR"(<schema>
      <ClassFolder name="Classes"><Class name="Greeter">
        <Property name="Mood" DataType="datatype:Long"/>
        <DefaultValue Target="Mood" Value="3"/>
      </Class></ClassFolder>
    </schema>)"),
              S_OK);
    ComPtr<IUserObject> greeter = At(saved.Top(), L"./Schema/Classes/Greeter");
    ASSERT_TRUE(greeter);
    ComPtr<IUserObject> bare;
    ASSERT_EQ(greeter->CreateChildByName(L"bare", L"DefaultValue", nullptr, bare.put()), S_OK);
    ASSERT_EQ(WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr), kUghOk);

    OwnedCharacter loaded;
    ASSERT_EQ(ReadUghFile(file.Path(), loaded.Get(), nullptr, nullptr), kUghOk);
    const std::vector<std::string> before = Dump(saved.Top()), after = Dump(loaded.Top());
    EXPECT_EQ(before, after) << DumpDifference(before, after);
    ASSERT_EQ(WriteUghFile(again.Path(), loaded.Get(), nullptr, nullptr), kUghOk);
    OwnedCharacter reloaded;
    ASSERT_EQ(ReadUghFile(again.Path(), reloaded.Get(), nullptr, nullptr), kUghOk);
    const std::vector<std::string> reread = Dump(reloaded.Top());
    EXPECT_EQ(after, reread) << DumpDifference(after, reread);
    // The kind of each value, which the dump's text does not show.
    for (IUserObject* top : {saved.Top(), loaded.Top(), reloaded.Top()}) {
        ComPtr<IUserObject> copy = At(top, L"./Schema/Classes/Greeter/bare");
        ASSERT_TRUE(copy);
        VARIANT target;
        VariantInit(&target);
        ASSERT_EQ(copy->GetValueByName(L"Target", &target), S_OK);
        EXPECT_EQ(V_VT(&target), VT_DISPATCH);
        EXPECT_EQ(V_DISPATCH(&target), nullptr);
        VariantClear(&target);
    }
}

// Objects flagged Merge bind to an existing child of the same name; objects
// with key values bind to an existing child of the same class, name and
// keys (integer keys compare across integer types); others are new.
TEST(UghRoundTrip, KeyListsTheFileDoesNotCarryFollowTheLoadedMesh)
{
    ReportedMessages messages;
    TempFile file("cube.ugh");
    {
        // A file whose mesh is a cube, without animations.
        OwnedCharacter cube;
        ComPtr<IMesh> mesh;
        ASSERT_EQ(cube.Get()->GetDefaultMesh(mesh.put()), S_OK);
        ASSERT_EQ(mesh->CreateCube(2, 2, 2, TRUE), S_OK);
        ASSERT_EQ(WriteUghFile(file.Path(), cube.Get(), nullptr, nullptr), kUghOk);
    }
    // The target's mesh has four vertices and two keys of "Wave".
    OwnedCharacter target;
    const FilledCharacter filled = Fill(target.Get());
    ComPtr<IMesh> mesh;
    ASSERT_EQ(target.Get()->GetDefaultMesh(mesh.put()), S_OK);
    ComPtr<IMeshAnimation> vertexAnimation;
    ASSERT_EQ(mesh.As(&vertexAnimation), S_OK);
    ComPtr<IMeshKeyList> keys;
    ASSERT_EQ(vertexAnimation->GetMeshKeyList(filled.wave.Get(), keys.put()), S_OK);
    auto keyPositions = [&](LONG frame) {
        ComPtr<IMeshKey> key;
        LONG count = 0;
        std::vector<tagVertex3d> out;
        if (SUCCEEDED(keys->GetKeyValue(frame, key.put())) && key && SUCCEEDED(key->GetNumVertices(&count))) {
            out.resize(static_cast<size_t>(count));
            if (count)
                key->GetVertexRange(out.data(), 0, count);
        }
        return out;
    };
    const std::vector<tagVertex3d> before[] = {keyPositions(2), keyPositions(6)};
    ASSERT_EQ(before[0].size(), 4u);

    ASSERT_EQ(ReadUghFile(file.Path(), target.Get(), nullptr, nullptr), kUghOk);
    std::vector<tagVertex3d> meshPositions;
    {
        CMeshLock lock(mesh.Get());
        for (LONG v = 0; v < lock.vertexCount; ++v)
            meshPositions.push_back({lock.vertices[v].x, lock.vertices[v].y, lock.vertices[v].z});
    }
    ASSERT_GT(meshPositions.size(), 4u);
    const LONG frames[] = {2, 6};
    for (size_t k = 0; k < 2; ++k) {
        const std::vector<tagVertex3d> after = keyPositions(frames[k]);
        ASSERT_EQ(after.size(), meshPositions.size()) << "frame " << frames[k];
        // The key keeps its own positions and takes the mesh's for the new vertices.
        for (size_t v = 0; v < after.size(); ++v) {
            const tagVertex3d& wanted = v < 4 ? before[k][v] : meshPositions[v];
            EXPECT_TRUE(std::memcmp(&after[v], &wanted, sizeof wanted) == 0)
                << "frame " << frames[k] << " vertex " << v;
        }
    }

    // What the load left saves to a file that reads back equal.
    TempFile again("cube_again.ugh");
    ASSERT_EQ(WriteUghFile(again.Path(), target.Get(), nullptr, nullptr), kUghOk);
    OwnedCharacter back;
    ASSERT_EQ(ReadUghFile(again.Path(), back.Get(), nullptr, nullptr), kUghOk);
    const std::vector<std::string> loaded = Dump(target.Top());
    const std::vector<std::string> reread = Dump(back.Top());
    EXPECT_EQ(loaded, reread) << DumpDifference(loaded, reread);
    EXPECT_TRUE(messages.shown.empty());
}

TEST(UghRoundTrip, MergeAndKeyedObjectsBindToWhatTheTargetHas)
{
    TempFile file("merge.ugh");
    const wchar_t* schema = LR"(<schema>
      <ClassFolder name="Classes">
        <Class name="Gadget"><Property name="Serial" DataType="datatype:Long" PropFlags="ID"/>
          <Property name="Label" DataType="datatype:Text"/></Class>
        <Class name="Widget"><Property name="Label" DataType="datatype:Text"/></Class>
      </ClassFolder>
      <Folder name="Parts" Flags="Merge"/>
    </schema>)";
    OwnedCharacter saved, target;
    ASSERT_EQ(saved.Root()->MergeSchemaXML(schema), S_OK);
    ASSERT_EQ(target.Root()->MergeSchemaXML(schema), S_OK);
    const auto make = [](IUserObject* top, const wchar_t* cls, const wchar_t* name, const wchar_t* property,
                         VARIANT value) {
        ComPtr<IUserObject> parts = At(top, L"./Schema/Parts"), made;
        EXPECT_EQ(parts->CreateChildByName(name, cls, nullptr, made.put()), S_OK);
        EXPECT_EQ(made->SetValueByName(property, &value), S_OK);
        return made;
    };
    const auto text = [](const wchar_t* t) {
        VARIANT v;
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = const_cast<BSTR>(t); // read by SetValueByName only
        return v;
    };
    const auto integer = [](VARTYPE type, LONG n) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = type;
        if (type == VT_I2)
            V_I2(&v) = SHORT(n);
        else
            V_I4(&v) = n;
        return v;
    };
    // In the file: gadgets G5 keyed 5 and G6 keyed 6, and a widget W; every
    // object a user makes carries Merge, and every class's name identifies.
    ComPtr<IUserObject> g5 = make(saved.Top(), L"Gadget", L"G5", L"Serial", integer(VT_I4, 5));
    VARIANT filled = text(L"filled");
    ASSERT_EQ(g5->SetValueByName(L"Label", &filled), S_OK);
    make(saved.Top(), L"Gadget", L"G6", L"Serial", integer(VT_I4, 6));
    make(saved.Top(), L"Widget", L"W", L"Label", text(L"from file"));
    ASSERT_EQ(WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr), kUghOk);
    // In the target: G5 keyed 5 (stored as a shorter integer), G6 keyed 7, W.
    make(target.Top(), L"Gadget", L"G5", L"Serial", integer(VT_I2, 5));
    make(target.Top(), L"Gadget", L"G6", L"Serial", integer(VT_I4, 7));
    make(target.Top(), L"Widget", L"W", L"Label", text(L"own"));
    ASSERT_EQ(ReadUghFile(file.Path(), target.Get(), nullptr, nullptr), kUghOk);

    std::vector<std::wstring> names;
    std::wstring parts;
    ComPtr<IUserObject> child;
    for (HRESULT hr = At(target.Top(), L"./Schema/Parts")->GetFirstChild(child.put()); hr == S_OK && child;) {
        names.push_back(NameOf(child.Get()));
        VARIANT serial;
        VariantInit(&serial);
        std::wstring key = L"-";
        if (SUCCEEDED(child->GetValueByName(L"Serial", &serial)) &&
            SUCCEEDED(VariantChangeType(&serial, &serial, 0, VT_I4)))
            key = std::to_wstring(V_I4(&serial));
        VariantClear(&serial);
        parts += key + L"=" + TextOf(child.Get(), L"Label") + L" ";
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    // G5 matches by name and key and is filled; G6 keyed 6 matches nothing
    // and is new, before W, with a name of its own; W merges by name.
    EXPECT_EQ(parts, L"5=filled 7= 6= -=from file ");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], L"G5");
    EXPECT_EQ(names[1], L"G6");
    EXPECT_NE(names[2], L"G6");
    EXPECT_EQ(names[3], L"W");
}

} // namespace
} // namespace kinovane::testing
