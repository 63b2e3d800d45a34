// Undo units of meshes: a whole copy, or chosen fields of every record.
#include "undo/UndoUnits.h"

#include "MeshRecordExchange.h"
#include "com/BestEffort.h"

#include <cstddef>
#include <cstring>

namespace kinovane {

namespace {

struct FieldSpan {
    DWORD bit;
    size_t offset;
    size_t size;
};

// The vertex fields a unit can keep, by bit of its vertex mask.
constexpr FieldSpan kVertexFields[] = {
    {1, offsetof(tagVornVertex, x), 3 * sizeof(float)},
    {2, offsetof(tagVornVertex, blend0), 3 * sizeof(float) + 4},
    {4, offsetof(tagVornVertex, flags), sizeof(USHORT)},
    {8, offsetof(tagVornVertex, selGroup), sizeof(USHORT)},
};

// The face fields, by bit of its face mask. The face normal is never kept.
constexpr FieldSpan kFaceFields[] = {
    {0x1, offsetof(tagVornTriangle, groupID), sizeof(ULONG)},
    {0x2, offsetof(tagVornTriangle, matID), sizeof(ULONG)},
    {0x4, offsetof(tagVornTriangle, uv), sizeof(tagVertex2d) * 3},
    {0x8, offsetof(tagVornTriangle, normals), sizeof(tagVertex3d) * 3},
    {0x10, offsetof(tagVornTriangle, flags), sizeof(USHORT)},
    {0x20, offsetof(tagVornTriangle, index), sizeof(USHORT) * 3},
    {0x40, offsetof(tagVornTriangle, smoothID), sizeof(ULONG)},
    {0x80, offsetof(tagVornTriangle, diffuse), sizeof(ULONG) * 3},
    {0x100, offsetof(tagVornTriangle, specular), sizeof(ULONG) * 3},
    {0x200, offsetof(tagVornTriangle, uvgroup), sizeof(USHORT) * 3},
    {0x400, offsetof(tagVornTriangle, selGroup), sizeof(USHORT)},
};

// Corner normals kept: the unit also has the normals rebuilt when applied.
constexpr DWORD kFaceNormalsField = 0x8;
// The fields that the mesh's table of normals is derived from.
constexpr DWORD kNormalTableFields = kFaceNormalsField | 0x20;
constexpr DWORD kMeshNormalsFlag = 2;

template <typename Record, size_t N>
void ExchangeFields(const FieldSpan (&fields)[N], DWORD mask, Record* records, LONG count,
                    std::vector<std::vector<BYTE>>& arrays, bool keep) noexcept
{
    for (size_t i = 0; i < N; ++i) {
        if (!(mask & fields[i].bit))
            continue;
        BYTE* kept = arrays[i].data();
        const size_t size = fields[i].size;
        for (LONG r = 0; r < count; ++r) {
            BYTE* field = reinterpret_cast<BYTE*>(&records[r]) + fields[i].offset;
            BYTE* slot = kept + size_t(r) * size;
            if (keep) {
                std::memcpy(slot, field, size);
            } else {
                BYTE swap[64];
                std::memcpy(swap, field, size);
                std::memcpy(field, slot, size);
                std::memcpy(slot, swap, size);
            }
        }
    }
}

ComPtr<IMesh> MeshOf(IUserObject* object) noexcept
{
    ComPtr<IMesh> mesh;
    if (object)
        BestEffort(object->QueryInterface(IID_PPV_ARGS(mesh.put())));
    return mesh;
}

// What the kept copy holds. A mesh refuses faces that name vertices it
// lacks, so a copy of the faces alone would hold no faces at all: it keeps
// the vertices too, and only the faces are given back.
DWORD CopyFlags(DWORD meshFlags) noexcept
{
    return (meshFlags & MESH_NO_TRIS) ? meshFlags : meshFlags & ~DWORD(MESH_NO_VERTS);
}

} // namespace

HRESULT CMeshUndoUnit::Init(std::wstring description, IEditCharacter* host, IUserObject* object,
                            DWORD meshFlags) noexcept
{
    root_ = RootObjectOf(object);
    ComPtr<IMesh> mesh = MeshOf(object);
    if (!root_ || !mesh)
        return E_FAIL;
    objectId_ = ObjectIdOf(object);
    meshFlags_ = meshFlags;
    // A copy with the mesh's room, so that undo, trading it back, leaves the
    // mesh the room an edit grew it to.
    ComPtr<IMeshRecordExchange> exchange;
    HRESULT hr = SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(exchange.put())))
                     ? exchange->CopyForExchange(CopyFlags(meshFlags), copy_.put())
                     : mesh->Clone(CopyFlags(meshFlags), copy_.put());
    if (FAILED(hr))
        return hr;
    host_ = ComPtr<IEditCharacter>(host);
    description_ = std::move(description);
    return S_OK;
}

STDMETHODIMP CMeshUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IMesh> mesh = MeshOf(LookupObject(root_.Get(), objectId_).Get());
    if (!mesh)
        return E_FAIL;
    // The mesh and the kept copy trade their records: undo and redo move
    // no record, and the copy then holds what the mesh was, as a fresh copy
    // would. A mesh of another kind is copied both ways.
    ComPtr<IMeshRecordExchange> exchange;
    HRESULT hr = E_NOINTERFACE;
    if (SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(exchange.put()))))
        hr = exchange->ExchangeRecords(copy_.Get(), meshFlags_);
    if (hr == E_NOINTERFACE) {
        ComPtr<IMesh> present;
        if (hr = mesh->Clone(CopyFlags(meshFlags_), present.put()); FAILED(hr))
            return hr;
        if (hr = mesh->SetMesh(copy_.Get(), meshFlags_); FAILED(hr))
            return hr;
        copy_ = std::move(present);
    } else if (FAILED(hr)) {
        return hr;
    }
    if (host_)
        host_->UpdateMesh(mesh.Get(), meshFlags_);
    return S_OK;
}

HRESULT CMeshFieldsUndoUnit::Init(std::wstring description, IEditCharacter* host, IUserObject* object,
                                  DWORD vertexFields, DWORD faceFields, DWORD meshFlags) noexcept
{
    root_ = RootObjectOf(object);
    ComPtr<IMesh> mesh = MeshOf(object);
    if (!root_ || !mesh)
        return E_FAIL;
    objectId_ = ObjectIdOf(object);
    vertexFields_ = vertexFields;
    faceFields_ = faceFields;
    meshFlags_ = meshFlags | ((faceFields & kFaceNormalsField) ? kMeshNormalsFlag : 0);
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    if (HRESULT hr = mesh->LockMesh(&vertices, &vertexCount_, &faces, &faceCount_); FAILED(hr))
        return hr;
    HRESULT hr = ComBoundary([&] {
        vertexArrays_.resize(std::size(kVertexFields));
        faceArrays_.resize(std::size(kFaceFields));
        for (size_t i = 0; i < std::size(kVertexFields); ++i)
            if (vertexFields_ & kVertexFields[i].bit)
                vertexArrays_[i].resize(size_t(vertexCount_) * kVertexFields[i].size);
        for (size_t i = 0; i < std::size(kFaceFields); ++i)
            if (faceFields_ & kFaceFields[i].bit)
                faceArrays_[i].resize(size_t(faceCount_) * kFaceFields[i].size);
        Exchange(vertices, faces, true);
        return S_OK;
    });
    mesh->UnlockMesh();
    if (FAILED(hr))
        return hr;
    host_ = ComPtr<IEditCharacter>(host);
    description_ = std::move(description);
    return S_OK;
}

void CMeshFieldsUndoUnit::Exchange(tagVornVertex* vertices, tagVornTriangle* faces, bool keep) noexcept
{
    ExchangeFields(kVertexFields, vertexFields_, vertices, vertexCount_, vertexArrays_, keep);
    ExchangeFields(kFaceFields, faceFields_, faces, faceCount_, faceArrays_, keep);
}

STDMETHODIMP CMeshFieldsUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IMesh> mesh = MeshOf(LookupObject(root_.Get(), objectId_).Get());
    if (!mesh)
        return E_FAIL;
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG vertexCount = 0, faceCount = 0;
    if (HRESULT hr = mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount); FAILED(hr))
        return hr;
    const bool same = vertexCount == vertexCount_ && faceCount == faceCount_;
    if (same)
        Exchange(vertices, faces, false);
    mesh->UnlockMesh();
    if (!same)
        return E_FAIL;
    // The exchange wrote the records in place: a table of normals built
    // from the faces they replaced is built again from these.
    if (faceFields_ & kNormalTableFields)
        mesh->CreateNormalInfo();
    if (host_)
        host_->UpdateMesh(mesh.Get(), meshFlags_);
    return S_OK;
}

} // namespace kinovane
