// The exports the reference readers read (plugins/formats/fbx/CMakeLists.txt):
// walker.ugh's character, and a character of 37 bones with two animations of
// different rates and materials with layered textures.
#include "CharacterFixture.h"
#include "FormatPluginHarness.h"
#include "ReferenceFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// Each test builds a character in memory and has the plugin write it to the path from
// ReferenceFilePath(). The tests check return codes only and never open the written file. All
// three pass the same path, so a run meant to keep one test's output has to select that test.
class FbxReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a run without a
        // reference path neither checks the plugin nor exports.
        if (ReferenceFilePath().empty())
            GTEST_SKIP() << "run by its reference check";
        // A fatal failure in SetUp also keeps the body from running, so Export is reached only
        // with the plugin loaded and registered.
        ASSERT_TRUE(plugin_.Loaded()) << "Plugins\\FmtFbx.dll";
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }
    int Export(ICharacter* source) { return plugin_.Export(L"Export_fbx", ReferenceFilePath(), source); }

    CFormatPluginHarness plugin_{L"FmtFbx.dll"};
};

TEST_F(FbxReference, WritesTheWalker)
{
    OwnedCharacter character;
    const FilledCharacter made = Fill(character.Get());
    Bstr png(L"skin.png");
    ASSERT_EQ(made.skinMap->SetPath(png.b, 0), S_OK);
    ASSERT_EQ(Export(character.Get()), 0);
}

// 37 bones: a spine of 5 and four limbs of 8 from its top; 4 vertices per
// bone at its place, each weighted to its bone and that bone's parent (0.75
// and the remainder), 2 faces per bone; "Walk" at 24 fps over 30 frames and
// "Run" at 20 fps over 10, with rotation keys on every bone and translation
// keys on the first; three materials, two with a colour map and one of them
// with a second, bump layer.
TEST_F(FbxReference, WritesThirtySevenBones)
{
    OwnedCharacter character;
    ICharacter* c = character.Get();
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(c->GetSkeleton(skeleton.put()), S_OK);
    std::vector<ComPtr<IBone>> bones;
    std::vector<BYTE> parents;
    // Appends to bones and parents in step, so one index serves both. The returned pointer is
    // borrowed: the ComPtr in bones keeps the bone alive. The checks inside are EXPECT because
    // ASSERT returns without a value, which a lambda that returns a pointer can't do.
    auto add = [&](IBone* parent, int index) {
        CMat4 local;
        local.RotationXYZ(0.0f, 0.0f, 0.1f * float(index % 5));
        local.m[13] = 1.0f;
        const std::wstring name = L"bone" + std::to_wstring(index);
        Bstr text(name.c_str());
        ComPtr<IBone> bone;
        if (parent)
            EXPECT_EQ(parent->CreateBone(text.b, 0, &local, bone.put()), S_OK);
        else
            EXPECT_EQ(skeleton->CreateBone(text.b, 0, &local, bone.put()), S_OK);
        // Stays 0 for the root; the vertex weights below read 0 as "no parent".
        BYTE parentId = 0;
        if (parent)
            parent->get_ID(&parentId);
        parents.push_back(parentId);
        bones.push_back(bone);
        return bone.Get();
    };
    // Null makes the first call create the root on the skeleton. After the loop top is bone 4,
    // from which all the limbs branch.
    IBone* top = nullptr;
    for (int i = 0; i < 5; ++i)
        top = add(top, i);
    for (int limb = 0; limb < 4; ++limb) {
        IBone* parent = top;
        // Limb 2, for example, takes indices 21 to 28, and the last limb ends at 36.
        for (int i = 0; i < 8; ++i)
            parent = add(parent, 5 + limb * 8 + i);
    }
    ASSERT_EQ(bones.size(), 37u);

    ComPtr<IModel> model;
    ASSERT_EQ(c->GetModel(model.put()), S_OK);
    ComPtr<ITexture> colour, bump;
    ComPtr<IMaterial> materials[3];
    {
        Bstr a(L"Colour"), ap(L"colour.png"), b(L"Bump"), bp(L"bump.png");
        ASSERT_EQ(model->CreateTexture(a.b, ap.b, 0, colour.put()), S_OK);
        ASSERT_EQ(model->CreateTexture(b.b, bp.b, 0, bump.put()), S_OK);
        const wchar_t* names[] = {L"Body", L"Cloth", L"Plain"};
        for (int m = 0; m < 3; ++m) {
            Bstr n(names[m]);
            ASSERT_EQ(model->CreateMaterial(n.b, materials[m].put()), S_OK);
            // The product is taken on the whole integer, giving 0x204060, 0x4080C0 and 0x60C120;
            // in the last, the low byte carries into the next.
            materials[m]->put_diffuse(OLE_COLOR(0x00204060 * (m + 1)));
        }
        ComPtr<ITextureLayer> layer;
        // Slot 0 takes the colour map and slot 3 the bump map. The first two materials share one
        // colour texture, and the third gets no layer.
        ASSERT_EQ(materials[0]->CreateTextureLayer(0, colour.Get(), layer.put()), S_OK);
        layer = nullptr;
        ASSERT_EQ(materials[0]->CreateTextureLayer(3, bump.Get(), layer.put()), S_OK);
        layer = nullptr;
        ASSERT_EQ(materials[1]->CreateTextureLayer(0, colour.Get(), layer.put()), S_OK);
    }

    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
    for (std::size_t b = 0; b < bones.size(); ++b) {
        BYTE id = 0;
        bones[b]->get_ID(&id);
        // Faces index the whole mesh, so each bone notes where its own four vertices start: bone 2
        // starts at 8. The total of 148 fits easily in a USHORT.
        const USHORT first = USHORT(vertices.size());
        for (int corner = 0; corner < 4; ++corner) {
            tagVornVertex v{};
            v.x = float(b) + float(corner % 2), v.y = float(corner / 2), v.z = 0.1f * float(b);
            v.matrixIndex[0] = id;
            // A child bone keeps 0.75 and leaves 0.25 to the parent in matrixIndex[3]. The root
            // has no parent to share with and takes the full 1.0. Slots 1 and 2 stay 0 from the
            // initializer.
            v.blend0 = parents[b] ? 0.75f : 1.0f;
            v.matrixIndex[3] = parents[b];
            vertices.push_back(v);
        }
        for (int f = 0; f < 2; ++f) {
            tagVornTriangle face;
            // The record is declared without an initializer, so this call has to come before the
            // fields are set.
            InitTriangleRecord(face);
            face.index[0] = first, face.index[1] = USHORT(first + 1 + f), face.index[2] = USHORT(first + 2 + f);
            // Materials rotate by bone: bones 0, 3, 6 and so on use the first, which gives 26, 24
            // and 24 of the 74 faces.
            face.matID = IdOf(materials[b % 3].Get());
            for (int k = 0; k < 3; ++k)
                face.uv[k] = {0.25f * float(k), 0.5f};
            faces.push_back(face);
        }
    }
    ComPtr<IMesh> mesh;
    ASSERT_EQ(c->GetDefaultMesh(mesh.put()), S_OK);
    ASSERT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0), S_OK);

    const struct {
        const wchar_t* name;
        float fps;
        LONG frames;
    } animations[] = {{L"Walk", 24.0f, 30}, {L"Run", 20.0f, 10}};
    for (const auto& a : animations) {
        ComPtr<IAnimation> animation;
        Bstr n(a.name);
        ASSERT_EQ(c->CreateAnimation(n.b, animation.put()), S_OK);
        animation->put_FPS(a.fps);
        animation->put_NumFrames(a.frames);
        for (std::size_t b = 0; b < bones.size(); ++b) {
            BYTE id = 0;
            bones[b]->get_ID(&id);
            ComPtr<IAnimKeyList> keys;
            ASSERT_EQ(animation->GetAnimKeyList(id, keys.put()), S_OK);
            ComPtr<IUnknown> rotation, translation;
            keys->GetRotationList(rotation.put());
            keys->GetTranslationList(translation.put());
            ComPtr<IKeyFrameList> r, t;
            ASSERT_EQ(rotation.As(&r), S_OK);
            ASSERT_EQ(translation.As(&t), S_OK);
            // Frames count from 1, so Walk is keyed at 1, 15 and 30 and Run at 1, 5 and 10.
            // LONG(1) gives the list a single element type.
            for (LONG frame : {LONG(1), a.frames / 2, a.frames}) {
                CMat4 turn;
                // The first angle grows with the frame and reaches 0.3 at the end of either
                // animation; in Walk it is 0.15 at frame 15. The last angle depends on the bone
                // alone, so bones differ even at the same frame.
                turn.RotationXYZ(0.3f * float(frame) / float(a.frames), 0.0f, 0.05f * float(b));
                // A rotation key is passed as a full matrix of 16 floats, while a translation key
                // below has 3.
                EXPECT_EQ(r->CreateFrame(frame, turn.m, 16), S_OK);
            }
            // Only the root moves, from the origin to 2 on the third axis between the first and
            // last frames.
            if (b == 0) {
                const float at[3] = {0.0f, 0.0f, 0.0f}, moved[3] = {0.0f, 0.0f, 2.0f};
                EXPECT_EQ(t->CreateFrame(1, at, 3), S_OK);
                EXPECT_EQ(t->CreateFrame(a.frames, moved, 3), S_OK);
            }
        }
    }
    ASSERT_EQ(Export(c), 0);
}

// A motion without a mesh, as a BVH import leaves it: two bones keyed in
// one animation, an empty default mesh.
TEST_F(FbxReference, WritesASkeletonWithoutMesh)
{
    // The default mesh is never requested here, so the export has bones and keys but no vertices,
    // faces or materials set by the test.
    OwnedCharacter character;
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(character.Get()->GetSkeleton(skeleton.put()), S_OK);
    CMat4 local;
    local.m[13] = 1.0f;
    ComPtr<IBone> hip, knee;
    Bstr hipName(L"hip"), kneeName(L"knee"), walkName(L"Walk");
    ASSERT_EQ(skeleton->CreateBone(hipName.b, 0, &local, hip.put()), S_OK);
    ASSERT_EQ(hip->CreateBone(kneeName.b, 0, &local, knee.put()), S_OK);
    ComPtr<IAnimation> walk;
    ASSERT_EQ(character.Get()->CreateAnimation(walkName.b, walk.put()), S_OK);
    walk->put_FPS(30.0f);
    walk->put_NumFrames(31);
    BYTE id = 0;
    // The keys go on the knee; the hip keeps just its local matrix.
    knee->get_ID(&id);
    ComPtr<IAnimKeyList> keys;
    ASSERT_EQ(walk->GetAnimKeyList(id, keys.put()), S_OK);
    ComPtr<IUnknown> rotation;
    keys->GetRotationList(rotation.put());
    ComPtr<IKeyFrameList> r;
    ASSERT_EQ(rotation.As(&r), S_OK);
    // Keys at 1 and 31 are 30 steps apart, one second at 30 fps, with the angle going from 0.02 to
    // 0.62.
    for (LONG frame : {LONG(1), LONG(31)}) {
        CMat4 turn;
        turn.RotationXYZ(0.02f * float(frame), 0.0f, 0.0f);
        EXPECT_EQ(r->CreateFrame(frame, turn.m, 16), S_OK);
    }
    ASSERT_EQ(Export(character.Get()), 0);
}

} // namespace
