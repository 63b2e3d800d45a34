// What the MilkShape 3D tests share: the plug-in loaded into a recording
// host, the fixture files the build writes beside the test program, and a
// character's mesh and keys read back in plain form.
#pragma once

#include "CreateFromDll.h"
#include "FormatHandlers.h"
#include "FormatPluginHarness.h"
#include "KeyFrameListInterface.h"
#include "Ms3dFormats.h"
#include "ScratchFolder.h"
#include "TestBstr.h"
#include "TextConversion.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane::testing {

// GoogleTest makes a new fixture object for each test, so every test gets its own harness and its
// own scratch folder. The members are destroyed in reverse order, so the folder goes before the
// plug-in harness.
class Ms3dPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a test can rely on a
        // plug-in that is loaded and registered.
        ASSERT_TRUE(plugin_.Loaded()) << "Plugins\\FmtMs3d.dll with RegisterEventHandlers and GetSchema";
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }
    // The class name picks the importer inside the plug-in; the result is the plug-in's own code,
    // which the test compares.
    int Import(const std::string& path, ICharacter* target) { return plugin_.Import(L"Import_ms3d", path, target); }
    int Export(const std::string& path, ICharacter* source) { return plugin_.Export(L"Export_ms3d", path, source); }

    CFormatPluginHarness plugin_{L"FmtMs3d.dll"};
    CScratchFolder folder_;
};

// "ms3d_skinned.ms3d" or "ms3d_skinned_plain.ms3d", written by the build.
inline std::string Ms3dFixture(const char* name)
{
    return WideToAnsi(ProgramFolder()) + name;
}

// A file that cannot be opened gives an empty vector, the same as a file of no bytes, so a test
// that must tell them apart has to check the size.
inline std::vector<BYTE> ReadWhole(const std::string& path)
{
    std::vector<BYTE> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        BYTE buffer[65536];
        // Only the `got` bytes of each round are appended, so a short last block adds nothing
        // stale from the buffer. The loop ends when nothing more is read.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

struct MeshCopy {
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
};

// Both arrays are copied by value while the lock object lives, so the result can be compared after
// it is gone. Without a mesh the copy is empty.
inline MeshCopy CopyMesh(ICharacter* character)
{
    MeshCopy copy;
    ComPtr<IMesh> mesh;
    if (FAILED(character->GetDefaultMesh(mesh.put())) || !mesh)
        return copy;
    const CMeshLock lock(mesh.Get());
    if (lock.vertices)
        copy.vertices.assign(lock.vertices, lock.vertices + lock.vertexCount);
    if (lock.faces)
        copy.faces.assign(lock.faces, lock.faces + lock.faceCount);
    return copy;
}

// The result is null when there is no skeleton or nothing was put for the name, so callers test it
// before use.
inline ComPtr<IBone> BoneNamed(ICharacter* character, const wchar_t* name)
{
    ComPtr<ISkeleton> skeleton;
    ComPtr<IBone> bone;
    Bstr text(name);
    if (SUCCEEDED(character->GetSkeleton(skeleton.put())) && skeleton)
        skeleton->GetBoneByName(text.b, bone.put());
    return bone;
}

// The frames of one of a bone's lists in an animation (0 rotation,
// 1 translation), each with its first `count` values.
struct Key {
    LONG frame;
    std::vector<float> values;
};
// Walks the list from its first frame by asking for the next one after each. A missing bone,
// animation or list gives no keys instead of a failure, so tests should check the count.
inline std::vector<Key> KeysOf(IBone* bone, IAnimation* animation, int list, int count)
{
    std::vector<Key> keys;
    ComPtr<IUnknown> found;
    if (!bone || !animation || FAILED(bone->GetAnimKeyList(animation, found.put())) || !found)
        return keys;
    const ComPtr<IAnimKeyList> lists = ::kinovane::kit::Ask<IAnimKeyList>(found.Get());
    if (!lists)
        return keys;
    ComPtr<IUnknown> unknown;
    if (list == 0)
        lists->GetRotationList(unknown.put());
    else
        lists->GetTranslationList(unknown.put());
    const ComPtr<IKeyFrameList> frames = ::kinovane::kit::Ask<IKeyFrameList>(unknown.Get());
    // -1 stands for "no frame": a list that succeeds but leaves it there yields no keys.
    LONG frame = -1;
    if (!frames || FAILED(frames->GetFirstFrame(&frame)))
        return keys;
    while (frame != -1) {
        // The buffer has the full width of a value, 16 floats for a rotation and 3 for a
        // translation, and is cut to `count` only after the read. A `count` above that width would
        // be filled up with zeros.
        std::vector<float> values(std::size_t(list == 0 ? 16 : 3));
        frames->GetValues(frame, values.data(), LONG(values.size()));
        values.resize(std::size_t(count));
        keys.push_back({frame, values});
        LONG next = -1;
        // The frame must grow at each step; a next frame that is equal or lower ends the walk, so
        // it cannot go round for ever.
        if (FAILED(frames->GetNextFrame(frame, &next)) || next <= frame)
            break;
        frame = next;
    }
    return keys;
}

inline ComPtr<IAnimation> AnimationNamed(ICharacter* character, const wchar_t* name)
{
    ComPtr<IAnimation> animation;
    Bstr text(name);
    character->GetAnimByName(text.b, animation.put());
    return animation;
}

// -12345 comes back when the object does not answer as a user object or the value was not set, so
// a failed lookup shows up in a comparison instead of passing as 0.
inline LONG LongValue(IUnknown* object, const wchar_t* name)
{
    const ComPtr<IUserObject> user = ::kinovane::kit::Ask<IUserObject>(object);
    LONG value = -12345;
    if (user)
        user->GetValueLongByName(name, &value);
    return value;
}

inline std::string StringValue(IUnknown* object, const wchar_t* name)
{
    const ComPtr<IUserObject> user = ::kinovane::kit::Ask<IUserObject>(object);
    BSTR value = nullptr;
    if (user)
        user->GetValueStringByName(name, &value);
    std::string text = value ? WideToAnsi(value) : std::string("<none>");
    SysFreeString(value);
    return text;
}

} // namespace kinovane::testing
