// Costs of the Keyframe Editor: painting the key grid and the mesh-key grid
// for 10 to 1,000 rows of 200 frames beside plain GDI fills of the same cells,
// moving 1,000 and 10,000 selected keys as one undoable drag beside plain
// key-list moves of the same keys, and pasting a mesh key of 1,000 to 60,000
// vertices as one undo step beside writing the same positions as a new key. Built, not run by the tests; run it by hand
// under Wine: keyeditor_bench.exe (a GoogleTest program: its one case prints the figures).
#include "BenchmarkTiming.h"
#include "CommandHost.h"
#include "KeyTrackView.h"
#include "MeshAnimation.h"
#include "MeshKeyTrackView.h"
#include "TestBstr.h"
#include "WindowCapture.h"

#include <cstdio>

using namespace kinovane;
using namespace kinovane::animeditors;
using namespace kinovane::testing;

namespace {

constexpr int kBones = 250;
constexpr LONG kFrames = 200;
constexpr int kWidth = 5; // pixels a frame: the 1,000-row picture stays near 60 MB

class CBenchOwner final : public IKeyViewOwner {
public:
    explicit CBenchOwner(IEditCharacter* host) : host_(host) {}
    IEditCharacter* Host() override { return host_; }
    USHORT ShowKeys() override { return kShowAll; }
    void EnablePaste(bool, bool) override {}
    void ScheduleMenuUpdate() override {}
    void EditKeyValues() override {}

private:
    IEditCharacter* host_;
};

class KeyEditorBench : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        for (int id = 1; id <= kBones; ++id) {
            ComPtr<IBone> bone;
            Bstr name((L"Bone" + std::to_wstring(id)).c_str());
            ASSERT_EQ(skeleton_->CreateBone(name.b, BYTE(id), nullptr, bone.put()), S_OK);
        }
        Bstr walk(L"Walk");
        ASSERT_EQ(character_->CreateAnimation(walk.b, walk_.put()), S_OK);
        ASSERT_EQ(walk_->put_NumFrames(kFrames + 2), S_OK);
        handler_->Clear();
    }
    void TearDown() override
    {
        walk_ = nullptr;
        CommandFixture::TearDown();
    }
    ComPtr<IKeyFrameList> List(CTrackRows& rows, int bone, int kind) { return rows[KeyListRow(bone, kind)].KeyList(); }

    ComPtr<IAnimation> walk_;
};

} // namespace

TEST_F(KeyEditorBench, PrintsGridPaintingAndKeyMovingCosts)
{
    CBenchOwner owner(host_.Get());
    CRecordingWindow parent(800, 600, false);
    CKeyTrackView view(owner);
    ASSERT_TRUE(view.Create(parent.Handle()));
    view.SetAnimation(skeleton_.Get(), walk_.Get());
    // Every list: a key every 5 frames, every third selected.
    for (int bone = 1; bone <= kBones; ++bone)
        for (int kind = 0; kind < 3; ++kind) {
            ComPtr<IKeyFrameList> list = List(view.Rows(), bone, kind);
            ASSERT_TRUE(list);
            for (LONG frame = 1, n = 0; frame <= kFrames; frame += 5, ++n) {
                const float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(frame), 0, 0, 1};
                const tagKeyParams params{n % 3 == 0 ? kKeySelected : 0, 0, 0, 0, 0, 0};
                ASSERT_EQ(list->CreateFrameEx(frame, &params, values, 16), S_OK);
            }
        }
    view.RebuildRows();
    view.Grid().SetFrameWidth(kWidth);

    const std::vector<size_t> rowCounts = {10, 100, 1000};
    bench::PrintHeader("grid rows of 200 frames painted", rowCounts);
    std::vector<double> grid, plain;
    for (size_t rows : rowCounts) {
        const int width = kWidth * int(kFrames) + 10, height = int(rows + 1) * kRowHeight;
        CMemoryBitmap picture(width, height);
        const RECT client{0, 0, width, height};
        grid.push_back(bench::MedianPer(rows, 5, [&] { view.Grid().Draw(picture.Dc(), client); }));
        // The same cells filled one by one: a key's colour or the background,
        // and a line under each row.
        plain.push_back(bench::MedianPer(rows, 5, [&] {
            CGdiObject<HBRUSH> key(CreateSolidBrush(kKeyColor)), back(CreateSolidBrush(RGB(240, 240, 240))),
                line(CreateSolidBrush(kGridLineColor));
            for (size_t r = 1; r <= rows; ++r) {
                const int y = int(r) * kRowHeight;
                for (LONG f = 1; f <= kFrames; ++f) {
                    const RECT cell{kWidth * (f - 1), y, kWidth * f, y + kRowHeight - 1};
                    FillRect(picture.Dc(), &cell, (f % 5 == 1 && r % 4 != 1) ? key.Get() : back.Get());
                }
                const RECT under{0, y + kRowHeight - 1, width, y + kRowHeight};
                FillRect(picture.Dc(), &under, line.Get());
            }
        }));
    }
    bench::PrintRow("key grid (back buffer picture)", grid);
    bench::PrintRow("plain GDI fills of the cells", plain);
    bench::PrintGoal("grid beside plain fills at 1,000 rows", grid.back() / plain.back(), 2.0);
    bench::PrintGoal("grid cost per row, 1,000 beside 10 rows", grid.back() / grid.front(), 2.0);

    // Moving keys: lists of 100 selected keys on every other frame, moved one
    // frame to the right.
    const std::vector<size_t> keyCounts = {1000, 10000};
    bench::PrintHeader("selected keys moved one frame", keyCounts);
    std::vector<double> drags, moves;
    for (size_t keys : keyCounts) {
        std::vector<ComPtr<IKeyFrameList>> lists;
        for (int bone = 1; bone <= kBones; ++bone)
            for (int kind = 0; kind < 3; ++kind) {
                ComPtr<IKeyFrameList> list = List(view.Rows(), bone, kind);
                list->RemoveAllFrames();
                if (lists.size() * 100 >= keys)
                    continue;
                for (LONG frame = 2; frame <= kFrames; frame += 2) {
                    const float values[3] = {float(frame), 0, 0};
                    const tagKeyParams params{kKeySelected, 0, 0, 0, 0, 0};
                    list->CreateFrameEx(frame, &params, values, 3);
                }
                lists.push_back(list);
            }
        view.RebuildRows();
        DragMarks marks;
        MarkSelectedKeyRows(view.Scope(), marks);
        std::vector<double> dragRuns, moveRuns;
        for (int run = 0; run < 5; ++run) {
            dragRuns.push_back(bench::NanosecondsPer(keys, [&] {
                if (EndDrag(view.Scope(), kDragMove, 1, marks) != 1)
                    ADD_FAILURE() << "the drag moved nothing";
            }));
            ASSERT_EQ(handler_->Undo(1), S_OK);
            handler_->Clear();
            moveRuns.push_back(bench::NanosecondsPer(keys, [&] {
                for (const ComPtr<IKeyFrameList>& list : lists)
                    for (LONG frame = kFrames; frame >= 2; frame -= 2)
                        list->MoveFrame(frame, frame + 1);
            }));
            for (const ComPtr<IKeyFrameList>& list : lists)
                for (LONG frame = 3; frame <= kFrames + 1; frame += 2)
                    list->MoveFrame(frame, frame - 1);
        }
        drags.push_back(bench::Median(dragRuns));
        moves.push_back(bench::Median(moveRuns));
    }
    bench::PrintRow("drag: one undo step", drags);
    bench::PrintRow("plain MoveFrame of each key", moves);
    bench::PrintGoal("drag beside plain moves at 10,000 keys", drags.back() / moves.back(), 2.0);
    bench::PrintGoal("drag cost per key, 10,000 beside 1,000 keys", drags.back() / drags.front(), 2.0);
}

namespace {

// A mesh of `vertices` vertices (no faces) under the model, with a key list
// of `animation`.
ComPtr<IMeshKeyList> MeshWithKeys(IModel* model, IAnimation* animation, const std::wstring& name, size_t vertices,
                                  ComPtr<IMesh>& mesh)
{
    Bstr text(name.c_str());
    EXPECT_EQ(model->CreateMesh(text.b, mesh.put()), S_OK);
    std::vector<tagVornVertex> records(vertices);
    for (size_t i = 0; i < vertices; ++i)
        records[i].x = float(i), records[i].y = 1, records[i].z = 2;
    EXPECT_EQ(mesh->SetData(records.data(), LONG(records.size()), nullptr, 0, 0), S_OK);
    ComPtr<IMeshAnimation> meshAnimation;
    ComPtr<IMeshKeyList> list;
    EXPECT_EQ(mesh.As(&meshAnimation), S_OK);
    if (meshAnimation && FAILED(meshAnimation->GetMeshKeyList(animation, list.put()))) {
        EXPECT_EQ(meshAnimation->CreateMeshKeyList(animation, list.put()), S_OK);
    }
    return list;
}

} // namespace

TEST_F(KeyEditorBench, PrintsMeshKeyPaintingAndPastingCosts)
{
    CBenchOwner owner(host_.Get());
    CRecordingWindow parent(800, 600, false);
    // 500 meshes of four vertices, each with keys every 5 frames: 1,000 rows.
    std::vector<ComPtr<IMesh>> meshes(500);
    for (size_t m = 0; m < meshes.size(); ++m) {
        ComPtr<IMeshKeyList> list = MeshWithKeys(model_.Get(), walk_.Get(), L"Mesh" + std::to_wstring(m), 4, meshes[m]);
        ASSERT_TRUE(list);
        std::vector<tagVertex3d> pose(4, tagVertex3d{1, 2, 3});
        for (LONG frame = 1; frame <= kFrames; frame += 5) {
            ComPtr<IMeshKey> key;
            ASSERT_EQ(list->CreateFrame(frame, pose.data(), 4, key.put()), S_OK);
            list->SetKeyFlags(frame, kMeshKeySelected, frame % 3 == 1 ? kMeshKeySelected : 0);
        }
    }
    CMeshKeyTrackView view(owner);
    ASSERT_TRUE(view.Create(parent.Handle()));
    view.SetAnimation(meshes.front().Get(), walk_.Get());
    ASSERT_GE(view.Shown().size(), 1000u);

    const std::vector<size_t> rowCounts = {10, 100, 1000};
    bench::PrintHeader("mesh-key rows of 200 frames painted", rowCounts);
    std::vector<double> grid, plain;
    for (size_t rows : rowCounts) {
        const int width = 11 * int(kFrames) + 10, height = int(rows + 1) * kRowHeight;
        CMemoryBitmap picture(width, height);
        const RECT client{0, 0, width, height};
        grid.push_back(bench::MedianPer(rows, 5, [&] { view.Grid().Draw(picture.Dc(), client); }));
        plain.push_back(bench::MedianPer(rows, 5, [&] {
            CGdiObject<HBRUSH> key(CreateSolidBrush(kKeyColor)), back(CreateSolidBrush(RGB(240, 240, 240)));
            for (size_t r = 1; r <= rows; ++r) {
                const int y = int(r) * kRowHeight;
                for (LONG f = 1; f <= kFrames; ++f) {
                    const RECT cell{11 * (f - 1), y, 11 * f, y + kRowHeight - 1};
                    FillRect(picture.Dc(), &cell, (f % 5 == 1 && r % 2 == 0) ? key.Get() : back.Get());
                }
            }
        }));
    }
    bench::PrintRow("mesh-key grid (back buffer picture)", grid);
    bench::PrintRow("plain GDI fills of the cells", plain);
    bench::PrintGoal("grid beside plain fills at 1,000 rows", grid.back() / plain.back(), 2.0);
    bench::PrintGoal("grid cost per row, 1,000 beside 10 rows", grid.back() / grid.front(), 2.0);

    // Pasting one key into a mesh of n vertices beside writing the same
    // positions into the list as a plain new key.
    // Both rows step up between 30,000 and 45,000 vertices and stay flat on
    // either side: a key of more than about half a megabyte gets memory of its
    // own from the system (fresh pages, faulted in and zeroed on first touch)
    // where a smaller one reuses the heap's. No step of the paste grows with
    // the square of the vertices; its growth is read beside the plain write's.
    const std::vector<size_t> vertexCounts = {1000, 10000, 30000, 45000, 60000};
    bench::PrintHeader("vertices of a pasted key", vertexCounts);
    std::vector<double> pastes, copies;
    for (size_t n : vertexCounts) {
        ComPtr<IMesh> mesh;
        ComPtr<IMeshKeyList> list = MeshWithKeys(model_.Get(), walk_.Get(), L"Big" + std::to_wstring(n), n, mesh);
        ASSERT_TRUE(list);
        // The records are made before the clock runs: copying them is no
        // part of a paste.
        const std::vector<MeshKeyRecord> records{{0, 1, 0, std::vector<tagVertex3d>(n, tagVertex3d{4, 5, 6})}};
        const MeshKeyScope scope{host_.Get(), walk_.Get(), mesh.Get(), list.Get()};
        std::vector<double> pasteRuns, copyRuns;
        for (int run = 0; run < 5; ++run) {
            pasteRuns.push_back(bench::NanosecondsPer(n, [&] {
                if (!PasteMeshKeys(scope, records, 7, {}))
                    ADD_FAILURE() << "the paste wrote nothing";
            }));
            list->RemoveFrame(7);
            handler_->Clear();
            copyRuns.push_back(bench::NanosecondsPer(n, [&] {
                ComPtr<IMeshKey> key;
                list->CreateFrame(7, const_cast<tagVertex3d*>(records.front().vertices.data()), LONG(n), key.put());
            }));
            list->RemoveFrame(7);
        }
        pastes.push_back(bench::Median(pasteRuns));
        copies.push_back(bench::Median(copyRuns));
    }
    bench::PrintRow("paste: one undo step", pastes);
    bench::PrintRow("plain CreateFrame of the positions", copies);
    bench::PrintGoal("paste beside plain writes at 60,000 vertices", pastes.back() / copies.back(), 2.0);
    bench::PrintGoal("paste cost per vertex, 60,000 beside 1,000, over the plain write's growth",
                     (pastes.back() / pastes.front()) / (copies.back() / copies.front()), 2.0);
}
