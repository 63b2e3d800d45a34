// Checks that edits which need the mesh's only lock refuse while the test
// holds another one, and leave the records as they were.
#pragma once

#include <gtest/gtest.h>

#include "ModelTree.h"

#include <functional>
#include <span>

namespace kinovane::testing {

inline void ExpectRefusedWhileLocked(IMesh* mesh, std::span<const std::function<HRESULT()>> edits)
{
    const MeshRecords before = RecordsOf(mesh);
    ASSERT_EQ(mesh->LockMesh(nullptr, nullptr, nullptr, nullptr), S_OK);
    for (size_t i = 0; i < edits.size(); ++i)
        EXPECT_EQ(edits[i](), E_FAIL) << "edit " << i;
    mesh->UnlockMesh();
    EXPECT_TRUE(RecordsOf(mesh) == before);
}

} // namespace kinovane::testing
