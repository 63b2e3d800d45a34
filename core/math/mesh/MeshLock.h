// A scoped lock of a mesh holding what LockMesh handed out. It takes no
// reference of its own: the caller keeps the mesh alive.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

class CMeshLock {
public:
    explicit CMeshLock(IMesh* mesh) noexcept : mesh_(mesh)
    {
        if (mesh_ && FAILED(mesh_->LockMesh(&vertices, &vertexCount, &faces, &faceCount)))
            mesh_ = nullptr;
    }
    ~CMeshLock() { Unlock(); }
    CMeshLock(const CMeshLock&) = delete;
    CMeshLock& operator=(const CMeshLock&) = delete;

    bool Locked() const noexcept { return mesh_ != nullptr; }
    // Unlocks now and gives the mesh back; the record is cleared.
    IMesh* Unlock() noexcept
    {
        IMesh* mesh = mesh_;
        if (mesh_)
            mesh_->UnlockMesh();
        mesh_ = nullptr;
        vertices = nullptr;
        faces = nullptr;
        vertexCount = faceCount = 0;
        return mesh;
    }

    tagVornVertex* vertices = nullptr;
    LONG vertexCount = 0;
    tagVornTriangle* faces = nullptr;
    LONG faceCount = 0;

private:
    IMesh* mesh_;
};

} // namespace kinovane
