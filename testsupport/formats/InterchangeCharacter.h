// A character that holds everything an interchange file may carry: the
// native-file tests' filled character (three nested bones, materials with a
// texture layer, a skinned mesh, two keyed animations) with events on both
// animations, keys in the second, an attachment, joint limits, a second
// texture and layer, a face group and a smoothing group its faces use.
#pragma once

#include "CharacterFixture.h"

namespace kinovane::testing {

// Extends the character that Fill makes and returns the same record, so callers can still reach
// its bones, animations and materials. Things are made before what refers to them: the bump
// texture before the layer that takes it, the groups before the faces that carry their IDs. Failed
// EXPECT checks do not stop the work, so one fault can bring on others.
inline FilledCharacter FillForInterchange(ICharacter* character)
{
    FilledCharacter made = Fill(character);
    {
        Bstr step(L"Step"), left(L"left foot"), wave(L"Hello"), none(L"");
        ComPtr<IEvent> event;
        EXPECT_EQ(made.walk->CreateEvent(step.b, left.b, event.put()), S_OK);
        EXPECT_EQ(event->put_Frame(1), S_OK);
        // Lets go of the first event before the pointer is filled again. The animation walk ends
        // up with events at frames 1 and 12, wave with one at frame 3.
        event = nullptr;
        EXPECT_EQ(made.walk->CreateEvent(step.b, none.b, event.put()), S_OK);
        EXPECT_EQ(event->put_Frame(12), S_OK);
        event = nullptr;
        EXPECT_EQ(made.wave->CreateEvent(wave.b, left.b, event.put()), S_OK);
        EXPECT_EQ(event->put_Frame(3), S_OK);
    }
    made.walk->put_Looping(VARIANT_TRUE);
    made.head->put_JointType(7);
    // The three values differ, so a reader or writer that mixes up these fields shows in a
    // comparison.
    made.head->put_PitchStart(-0.5f);
    made.head->put_PitchSweep(1.0f);
    made.head->put_YawSweep(0.25f);
    {
        Bstr hand(L"Hat");
        CMat4 place;
        place.Identity();
        // Element 13 is 3 * 4 + 1, the second of the last four floats; the rest stays identity, so
        // a transposed or dropped matrix can be told apart.
        place.m[13] = 0.75f;
        ComPtr<IUnknown> attachment;
        EXPECT_EQ(made.head->CreateAttachment(hand.b, reinterpret_cast<tagMatrix*>(place.m), attachment.put()), S_OK);
    }
    // Key lists are looked up by bone ID, so the spine's is fetched first.
    BYTE spine = 0;
    made.spine->get_ID(&spine);
    ComPtr<IAnimKeyList> keys;
    EXPECT_EQ(made.wave->GetAnimKeyList(spine, keys.put()), S_OK);
    if (keys) {
        ComPtr<IUnknown> rotation;
        keys->GetRotationList(rotation.put());
        ComPtr<IKeyFrameList> r;
        EXPECT_EQ(rotation.As(&r), S_OK);
        // Two rotation keys: identity at frame 1 and a turn about two axes at frame 4. The 16 is
        // the number of floats in the matrix.
        CMat4 turn;
        turn.Identity();
        EXPECT_EQ(r->CreateFrame(1, turn.m, 16), S_OK);
        turn.RotationXYZ(0.5f, 0.0f, -0.25f);
        EXPECT_EQ(r->CreateFrame(4, turn.m, 16), S_OK);
    }

    ComPtr<IModel> model;
    EXPECT_EQ(character->GetModel(model.put()), S_OK);
    ComPtr<ITexture> bump;
    ComPtr<IGroup> group;
    ComPtr<ISmoothingGroup> smooth;
    {
        Bstr t(L"Bump"), p(L"textures\\bump.bmp"), g(L"Torso"), s(L"Smooth");
        EXPECT_EQ(model->CreateTexture(t.b, p.b, 0, bump.put()), S_OK);
        EXPECT_EQ(model->CreateGroup(g.b, group.put()), S_OK);
        EXPECT_EQ(model->CreateSmoothingGroup(s.b, 45.0f, smooth.put()), S_OK);
    }
    ComPtr<ITextureLayer> layer;
    EXPECT_EQ(made.skin->CreateTextureLayer(3, bump.Get(), layer.put()), S_OK);
    // The three low bytes differ in each colour, so swapped channels would show.
    made.cloth->put_Ambient(0x00102030);
    made.cloth->put_Emissive(0x00040506);

    ComPtr<IMesh> mesh;
    EXPECT_EQ(character->GetDefaultMesh(mesh.put()), S_OK);
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG vertexCount = 0, faceCount = 0;
    // The arrays are edited in place and may be used only until UnlockMesh.
    if (SUCCEEDED(mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount))) {
        for (LONG f = 0; f < faceCount; ++f) {
            faces[f].groupID = IdOf(group.Get());
            // Face 0 gets ULONG(-1) in place of the group's ID, and face 1 onwards get the ID, so
            // the mesh has faces both with and without the smoothing group.
            faces[f].smoothID = f ? IdOf(smooth.Get()) : ULONG(-1);
            faces[f].normals[0] = {0.0f, 1.0f, 0.0f};
            faces[f].faceNormal = {0.0f, 0.0f, 1.0f};
        }
        mesh->UnlockMesh();
    }
    return made;
}

} // namespace kinovane::testing
