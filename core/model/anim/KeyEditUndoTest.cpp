#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "KeyListsTree.h"
#include "anim/KeyUndoUnit.h"
#include "meshkeys/MeshKeyUndo.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

constexpr ULONG kSelected = 1;

// A skeletal key track and a mesh key list of one character, with undo.
class KeyEditUndo : public KeyListsTree {
protected:
    // Both lists emptied, then the track's keys at 4 (x 5, flags 7) and 8
    // (x 2, flags 0) and the mesh's keys at 3 (pose 1, selected) and 8
    // (pose 2), each mesh key named by a letter for the state text.
    void Reset()
    {
        track_->RemoveAllFrames();
        meshKeys_->RemoveAllFrames();
        Track(4, 5, 7);
        Track(8, 2, 0);
        MeshKey(3, 1, kSelected);
        MeshKey(8, 2, 0);
        names_.clear();
        named_.clear();
        Name(3, 'a');
        Name(8, 'b');
        handler_->Clear();
    }
    void Track(LONG frame, float x, ULONG flags)
    {
        const float v[3] = {x, 0, 0};
        const tagKeyParams params{flags, 0, 0, 0, 0, 0};
        ASSERT_EQ(track_->CreateFrameEx(frame, &params, v, 3), S_OK);
    }
    void MeshKey(LONG frame, float x, ULONG flags)
    {
        std::vector<tagVertex3d> pose = Pose(x);
        ASSERT_EQ(meshKeys_->CreateFrame(frame, pose.data(), 3, nullptr), S_OK);
        ASSERT_EQ(meshKeys_->SetKeyFlags(frame, kSelected, flags), S_OK);
    }
    void Name(LONG frame, char name)
    {
        ComPtr<IMeshKey> key;
        ASSERT_EQ(meshKeys_->GetKeyValue(frame, key.put()), S_OK);
        names_[key.Get()] = name;
        // Held, so that a key made later cannot take a named key's address
        // and pass for it.
        named_.push_back(key);
    }

    // "frame:x:selected:object" of every mesh key; the object is the letter
    // of a named key, "?" for another.
    std::string MeshState()
    {
        std::string out;
        LONG f = -1;
        for (meshKeys_->GetFirstFrame(&f); f >= 0; meshKeys_->GetNextFrame(f, &f)) {
            tagVertex3d v[3] = {};
            ULONG flags = 0;
            ComPtr<IMeshKey> key;
            meshKeys_->GetVertices(f, v, nullptr, 3);
            meshKeys_->GetKeyFlags(f, kSelected, &flags);
            meshKeys_->GetKeyValue(f, key.put());
            auto name = names_.find(key.Get());
            out += (out.empty() ? "" : " ") + std::to_string(f) + ":" + std::to_string(int(v[0].x)) + ":" +
                   std::to_string(flags) + ":" + (name == names_.end() ? '?' : name->second);
        }
        return out;
    }
    std::string State() { return TrackState() + " | " + MeshState(); }

    std::map<IMeshKey*, char> names_;
    std::vector<ComPtr<IMeshKey>> named_;
};

TEST_F(KeyEditUndo, EachUnitGivesBackTheStateItRecordedAndItsRedoTheEdit)
{
    const float nine[3] = {9, 0, 0};
    std::vector<tagVertex3d> pose7 = Pose(7);
    const struct {
        const char* name;
        std::function<HRESULT()> record;
        std::function<void()> edit;
        const char* after;
        const char* undone;
    } cases[] = {
        {"a key created over a key keeps the key and gives back its values",
         [&] { return AddKeyUndoUnit(trackObject_.Get(), track_.Get(), 4, nine, nullptr, KeyUndoMode::Create, L""); },
         [&] { Track(4, 9, 7); }, "4:9:7 8:2:0 | 3:1:1:a 8:2:0:b", "4:5:7 8:2:0 | 3:1:1:a 8:2:0:b"},
        // The values recorded for a new key are those it has at undo time.
        {"a new key",
         [&] { return AddKeyUndoUnit(trackObject_.Get(), track_.Get(), 6, nine, nullptr, KeyUndoMode::Create, L""); },
         [&] { Track(6, 3, 1); }, "4:5:7 6:3:1 8:2:0 | 3:1:1:a 8:2:0:b", "4:5:7 8:2:0 | 3:1:1:a 8:2:0:b"},
        // A key added after the unit keeps its flags; a key's flags go back.
        {"key flags", [&] { return AddKeyFlagsUndoUnit(trackObject_.Get(), track_.Get(), L""); },
         [&] {
             Track(4, 5, 0);
             Track(8, 2, 1);
             Track(6, 3, 1);
         },
         "4:5:0 6:3:1 8:2:1 | 3:1:1:a 8:2:0:b", "4:5:7 6:3:1 8:2:0 | 3:1:1:a 8:2:0:b"},
        // Keys moved and removed come back exactly, parameters and all.
        {"a whole key track", [&] { return AddKeyTrackUndoUnit(trackObject_.Get(), track_.Get(), L""); },
         [&] {
             track_->MoveFrame(4, 6);
             track_->RemoveFrame(8);
         },
         "6:5:7 | 3:1:1:a 8:2:0:b", "4:5:7 8:2:0 | 3:1:1:a 8:2:0:b"},
        {"a mesh key created over a key",
         [&] { return AddMeshKeyUndoUnit(meshKeys_.Get(), 3, pose7.data(), 3, 0, L"", KeyUndoMode::Create); },
         [&] { meshKeys_->CreateFrame(3, pose7.data(), 3, nullptr); }, "4:5:7 8:2:0 | 3:7:1:a 8:2:0:b",
         "4:5:7 8:2:0 | 3:1:1:a 8:2:0:b"},
        // The redo gives the key the flags named at its creation.
        {"a new mesh key",
         [&] { return AddMeshKeyUndoUnit(meshKeys_.Get(), 5, nullptr, 3, kSelected, L"", KeyUndoMode::Create); },
         [&] {
             meshKeys_->CreateFrame(5, pose7.data(), 3, nullptr);
             meshKeys_->SetKeyFlags(5, kSelected, kSelected);
         },
         "4:5:7 8:2:0 | 3:1:1:a 5:7:1:? 8:2:0:b", "4:5:7 8:2:0 | 3:1:1:a 8:2:0:b"},
        {"a removed mesh key",
         [&] { return AddMeshKeyUndoUnit(meshKeys_.Get(), 3, nullptr, 3, 0, L"", KeyUndoMode::Remove); },
         [&] { meshKeys_->RemoveFrame(3); }, "4:5:7 8:2:0 | 8:2:0:b", "4:5:7 8:2:0 | 3:1:1:? 8:2:0:b"},
        {"mesh key flags", [&] { return AddMeshKeyFlagsUndoUnit(meshKeys_.Get(), L""); },
         [&] {
             meshKeys_->SetKeyFlags(3, kSelected, 0);
             meshKeys_->SetKeyFlags(8, kSelected, kSelected);
             MeshKey(5, 7, kSelected);
         },
         "4:5:7 8:2:0 | 3:1:0:a 5:7:1:? 8:2:1:b", "4:5:7 8:2:0 | 3:1:1:a 5:7:1:? 8:2:0:b"},
        // The same key objects come back at their frames.
        {"a mesh key list", [&] { return AddMeshKeyListUndoUnit(meshKeys_.Get(), L""); },
         [&] {
             meshKeys_->MoveFrame(3, 5);
             meshKeys_->RemoveFrame(8);
         },
         "4:5:7 8:2:0 | 5:1:1:?", "4:5:7 8:2:0 | 3:1:1:a 8:2:0:b"},
        {"an empty run of mesh vertices records nothing",
         [&] { return AddMeshVertexUndoUnit(meshKeys_.Get(), 3, 2, 2, L"", 0); },
         [&] { meshKeys_->SetVertices(3, pose7.data(), nullptr, 3); }, "4:5:7 8:2:0 | 3:7:1:a 8:2:0:b",
         "4:5:7 8:2:0 | 3:7:1:a 8:2:0:b"},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(c.record(), S_OK) << c.name;
        c.edit();
        EXPECT_EQ(State(), c.after) << c.name;
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.name;
        EXPECT_EQ(State(), c.undone) << c.name;
        ASSERT_EQ(handler_->Redo(1), S_OK) << c.name;
        EXPECT_EQ(State(), c.after) << c.name;
    }
}

// Takes the units the root hands on instead of an undo stack.
class CUnitCatcher final : public CTestUndoHandler {
public:
    explicit CUnitCatcher(EventLog& log) : CTestUndoHandler(log) {}
    STDMETHODIMP addUndoUnit(IOleUndoUnit* unit) noexcept override
    {
        units.emplace_back(unit);
        return S_OK;
    }
    std::vector<ComPtr<IOleUndoUnit>> units;
};

TEST_F(KeyEditUndo, UnitsTellTheirDescriptionAndRefuseANullPointer)
{
    Reset();
    EventLog log;
    ComPtr<CUnitCatcher> catcher;
    catcher.Attach(new CUnitCatcher(log));
    ASSERT_EQ(root_->SetUndoEventHandler(catcher.Get()), S_OK);
    EXPECT_EQ(AddKeyUndoUnit(trackObject_.Get(), track_.Get(), 4, nullptr, nullptr, KeyUndoMode::Change, L"k"), S_OK);
    EXPECT_EQ(AddKeyFlagsUndoUnit(trackObject_.Get(), track_.Get(), L"kf"), S_OK);
    EXPECT_EQ(AddKeyTrackUndoUnit(trackObject_.Get(), track_.Get(), L"kt"), S_OK);
    EXPECT_EQ(AddMeshVertexUndoUnit(meshKeys_.Get(), 3, 0, 3, L"mv", 0), S_OK);
    EXPECT_EQ(AddMeshKeyUndoUnit(meshKeys_.Get(), 3, nullptr, 0, 0, L"mk", KeyUndoMode::Change), S_OK);
    EXPECT_EQ(AddMeshKeyFlagsUndoUnit(meshKeys_.Get(), L"mkf"), S_OK);
    EXPECT_EQ(AddMeshKeyListUndoUnit(meshKeys_.Get(), L"mkl"), S_OK);
    // Something that is no key list of the kind asked for gets no unit.
    EXPECT_NE(AddKeyFlagsUndoUnit(trackObject_.Get(), nullptr, L""), S_OK);
    EXPECT_NE(AddMeshKeyFlagsUndoUnit(trackObject_.Get(), L""), S_OK);
    EXPECT_NE(AddMeshKeyListUndoUnit(nullptr, L""), S_OK);
    root_->SetUndoEventHandler(handler_.Get());

    std::wstring names;
    for (const ComPtr<IOleUndoUnit>& unit : catcher->units) {
        EXPECT_EQ(unit->GetDescription(nullptr), E_POINTER);
        names += UnitName(unit.Get()) + L" ";
    }
    EXPECT_EQ(names, L"k kf kt mv mk mkf mkl ");
}

} // namespace
} // namespace kinovane::testing
