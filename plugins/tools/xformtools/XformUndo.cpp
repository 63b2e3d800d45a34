/*
 * Keeps a copy of a mesh's corner normals and trades it with the mesh's own on each undo or redo.
 * Init fills the copy under a mesh lock; Do finds the mesh again and swaps under a fresh lock, so
 * one buffer serves both directions.
 */
#include "XformUndo.h"

#include "Module.h"
#include "PluginUndoUnit.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <vector>

namespace kinovane::xformtools {

namespace {

class CFaceNormalsUndoUnit final : public CPluginUndoUnit {
public:
    HRESULT Init(IMesh* mesh, const wchar_t* description)
    {
        if (HRESULT hr = Bind(mesh, description); FAILED(hr))
            return hr;
        CMeshLock lock(mesh);
        if (!lock.Locked())
            return E_FAIL;
        // Normals lie flat, three to a face: corner c of face f is entry f * 3 + c, so corner 1 of
        // face 2 is entry 7.
        normals_.reserve(size_t(lock.faceCount) * 3);
        for (LONG f = 0; f < lock.faceCount; ++f)
            normals_.insert(normals_.end(), lock.faces[f].normals, lock.faces[f].normals + 3);
        return S_OK;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        const ComPtr<IMesh> mesh = Target<IMesh>();
        // A mesh that can no longer be found counts as success: nothing is swapped and no change
        // is announced.
        if (!mesh)
            return S_OK;
        {
            CMeshLock lock(mesh.Get());
            // Faces added since are left alone, faces removed are not written.
            const LONG faces = std::min(lock.faceCount, LONG(normals_.size() / 3));
            for (LONG f = 0; f < faces; ++f)
                for (int c = 0; c < 3; ++c)
                    std::swap(lock.faces[f].normals[c], normals_[size_t(f) * 3 + size_t(c)]);
        }
        // The change is announced once the mesh is unlocked: it is refused while locked.
        mesh->FireChangeEvent();
        return S_OK;
    }

private:
    std::vector<tagVertex3d> normals_;
    CModuleLock lock_;
};

} // namespace

HRESULT AddFaceNormalsUndoUnit(IMesh* mesh, const wchar_t* description) noexcept
{
    if (!mesh)
        return E_FAIL;
    return AddPluginUndoUnit<CFaceNormalsUndoUnit>(
        mesh, [&](CFaceNormalsUndoUnit& unit) { return unit.Init(mesh, description); });
}

} // namespace kinovane::xformtools
