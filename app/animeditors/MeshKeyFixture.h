// The skeletal fixture's mesh made four vertices in two faces of the groups
// 7 (vertices 0, 1, 2) and 8 (1, 2, 3), and the ten-frame animation "Morph"
// whose mesh keys hold their frame in every x, with helpers that write the
// keys and read them back as text.
#pragma once

#include "KeyEditorFixture.h"
#include "MeshAnimation.h"
#include "MeshKeyRecords.h"
#include "ModelTree.h"

#include <cmath>
#include <string>

namespace kinovane::testing {

class MeshKeyFixture : public KeyEditorFixture {
protected:
    void SetUp() override
    {
        KeyEditorFixture::SetUp();
        tagVornTriangle a = Face(0, 1, 2), b = Face(1, 3, 2);
        a.groupID = 7, b.groupID = 8;
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)}, {a, b});
        Bstr name(L"Morph");
        ASSERT_EQ(character_->CreateAnimation(name.b, morph_.put()), S_OK);
        ASSERT_EQ(morph_->put_NumFrames(10), S_OK);
        ComPtr<IMeshAnimation> meshAnimation;
        ASSERT_EQ(mesh_.As(&meshAnimation), S_OK);
        ASSERT_EQ(meshAnimation->GetMeshKeyList(morph_.Get(), list_.put()), S_OK);
        handler_->Clear();
    }
    void TearDown() override
    {
        list_ = nullptr;
        morph_ = nullptr;
        KeyEditorFixture::TearDown();
    }

    // Keys written by text as in the skeletal fixture: "2 4* 6".
    void MeshKeys(const std::string& keys)
    {
        list_->RemoveAllFrames();
        size_t at = 0;
        while (at < keys.size()) {
            size_t used = 0;
            const LONG frame = std::stol(keys.substr(at), &used);
            at += used;
            const bool selected = at < keys.size() && keys[at] == '*';
            at += selected;
            while (at < keys.size() && keys[at] == ' ')
                ++at;
            std::vector<tagVertex3d> vertices(4, tagVertex3d{float(frame), 0, 0});
            ComPtr<IMeshKey> key;
            ASSERT_EQ(list_->CreateFrame(frame, vertices.data(), 4, key.put()), S_OK);
            ASSERT_EQ(list_->SetKeyFlags(frame, kMeshKeySelected, selected ? kMeshKeySelected : 0), S_OK);
        }
        handler_->Clear();
    }
    // "frame[*]:x0,x1,x2,x3" per key, after the animation's length.
    std::string MeshState()
    {
        std::string out = "frames " + std::to_string(NumFramesOf(morph_.Get()));
        for (LONG frame : MeshKeyFrames(list_.Get())) {
            tagVertex3d v[4] = {};
            list_->GetVertexRange(frame, v, 0, 4);
            out += " " + std::to_string(frame) + (IsMeshKeySelected(list_.Get(), frame) ? "*" : "") + ":";
            for (int i = 0; i < 4; ++i)
                out += (i ? "," : "") + std::to_string(std::lround(v[i].x));
        }
        return out;
    }

    ComPtr<IAnimation> morph_;
    ComPtr<IMeshKeyList> list_;
};

} // namespace kinovane::testing
