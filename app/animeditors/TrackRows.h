// The rows of a key track view: a fixed table of 1024 rows through which the
// row tree is threaded by index links, and the skeletal view's rows built
// from a skeleton and an animation. A row's index never changes: the key
// lists of bone b sit at rows b + 256, b + 512 and b + 768 whatever is shown.
#pragma once

#include "Kinovane_h.h"
#include "KeyFrameListInterface.h"
#include "com/ComPtr.h"

#include <array>
#include <vector>

namespace kinovane::animeditors {

inline constexpr int kRowCount = 1024;
inline constexpr int kNoRow = -1;

enum RowFlags : BYTE {
    kRowExpanded = 1,
    kRowSelected = 2,
    kRowVisible = 4, // recomputed by every collection
    kRowListed = 8,  // the row takes part in the tree
};

// ShowKeys: which kinds of key list have listed rows.
enum ShowKeys : USHORT { kShowRotations = 1, kShowTranslations = 2, kShowScaling = 4, kShowAll = 7 };

// The kinds of skeletal key list, as GetFrameList numbers them.
enum KeyKind : SHORT { kRotationKeys = 0, kTranslationKeys = 1, kScalingKeys = 2 };

// The row of the key list of one kind of a bone.
constexpr int KeyListRow(int boneID, int kind) noexcept
{
    return boneID + 256 * (kind + 1);
}

struct CTrackRow {
    BYTE flags = kRowExpanded;
    int parent = kNoRow;
    int firstChild = kNoRow;
    int lastChild = kNoRow;
    int nextSibling = kNoRow;
    LONG index = 0;
    BYTE boneID = 0;
    SHORT kind = 0;
    LONG firstFrame = -1;
    LONG lastFrame = -1;
    ComPtr<IUserObject> object;

    // Listed and expanded, without links, frames or object.
    void Reset() noexcept;
    // The key list the row stands for; null for other rows.
    ComPtr<IKeyFrameList> KeyList() const noexcept;
    // The mesh-key list the row stands for; null for other rows.
    ComPtr<IMeshKeyList> MeshKeyList() const noexcept;
};

class CTrackRows {
public:
    CTrackRow& operator[](int row) noexcept { return rows_[size_t(row)]; }
    const CTrackRow& operator[](int row) const noexcept { return rows_[size_t(row)]; }

    void ResetAll() noexcept;
    void SetRowFlags(int row, BYTE mask, BYTE value) noexcept;
    void SetRowFlagsRecursive(int row, BYTE mask, BYTE value) noexcept;
    void AppendChild(int parent, int row) noexcept;
    // The rows of the subtree of `start` in pre-order whose flags AND mask
    // equal value; the visible flag of every row walked is recomputed first.
    int CollectRows(int start, BYTE mask, BYTE value, std::vector<int>& out) noexcept;
    int Depth(int row) const noexcept;
    // Every row of the subtree of `start` (listed or not), children before
    // their parents.
    void CollectPostOrder(int start, std::vector<int>& out) const;

    // The skeletal rows: row 0 the skeleton, bone rows by ID, key-list rows
    // under their bones, listed as `showKeys` says. Bones keep their tree.
    void BuildSkeletalRows(USHORT showKeys, ISkeleton* skeleton, IAnimation* animation) noexcept;

    // The mesh rows: row 0 the folder that holds `mesh`, then each mesh in it
    // (and in the meshes below) with a row for its key list of the animation
    // under it, in creation order. Rows keep their flags, so expanded and
    // selected rows stay so across a rebuild; answers the row count.
    int BuildMeshRows(IMesh* mesh, IAnimation* animation) noexcept;

private:
    void BuildMeshChildren(IUserObject* parent, int parentRow, IAnimation* animation, int& next) noexcept;
    void BuildBoneRows(IUserObject* parent, int parentRow, USHORT showKeys, IAnimation* animation) noexcept;

    std::array<CTrackRow, kRowCount> rows_;
};

} // namespace kinovane::animeditors
