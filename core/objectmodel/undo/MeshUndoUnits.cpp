// Undo units of meshes: a whole copy, chosen fields of every record, or the
// selection and hidden bits a change turned.
#include "undo/UndoUnits.h"

#include "MeshRecordExchange.h"
#include "com/BestEffort.h"

#include <cstddef>
#include <cstring>

namespace kinovane {

namespace {

// One field of every record, swapped with its kept copy or (when `keep`)
// copied to it. The field's size is known to the compiler: a copy of a few
// bytes is then a load and a store, where a copy of a size known only at run
// time costs a call per record, several times the pass over the records that
// a gesture on a large mesh makes anyway.
using ExchangeFieldFn = void (*)(BYTE* records, LONG count, size_t offset, BYTE* kept, bool keep) noexcept;

template <typename Record, size_t Size>
void ExchangeField(BYTE* records, LONG count, size_t offset, BYTE* kept, bool keep) noexcept
{
    BYTE* field = records + offset;
    if (keep) {
        for (LONG r = 0; r < count; ++r, field += sizeof(Record), kept += Size)
            std::memcpy(kept, field, Size);
        return;
    }
    for (LONG r = 0; r < count; ++r, field += sizeof(Record), kept += Size) {
        BYTE swap[Size];
        std::memcpy(swap, field, Size);
        std::memcpy(field, kept, Size);
        std::memcpy(kept, swap, Size);
    }
}

struct FieldSpan {
    DWORD bit;
    size_t offset;
    size_t size;
    ExchangeFieldFn exchange;
};

template <typename Record, size_t Size>
constexpr FieldSpan Field(DWORD bit, size_t offset) noexcept
{
    return {bit, offset, Size, &ExchangeField<Record, Size>};
}

// The vertex fields a unit can keep, by bit of its vertex mask.
constexpr FieldSpan kVertexFields[] = {
    Field<tagVornVertex, 3 * sizeof(float)>(1, offsetof(tagVornVertex, x)),
    Field<tagVornVertex, 3 * sizeof(float) + 4>(2, offsetof(tagVornVertex, blend0)),
    Field<tagVornVertex, sizeof(USHORT)>(4, offsetof(tagVornVertex, flags)),
    Field<tagVornVertex, sizeof(USHORT)>(8, offsetof(tagVornVertex, selGroup)),
};

// The face fields, by bit of its face mask. The face normal is never kept.
constexpr FieldSpan kFaceFields[] = {
    Field<tagVornTriangle, sizeof(ULONG)>(0x1, offsetof(tagVornTriangle, groupID)),
    Field<tagVornTriangle, sizeof(ULONG)>(0x2, offsetof(tagVornTriangle, matID)),
    Field<tagVornTriangle, sizeof(tagVertex2d) * 3>(0x4, offsetof(tagVornTriangle, uv)),
    Field<tagVornTriangle, sizeof(tagVertex3d) * 3>(0x8, offsetof(tagVornTriangle, normals)),
    Field<tagVornTriangle, sizeof(USHORT)>(0x10, offsetof(tagVornTriangle, flags)),
    Field<tagVornTriangle, sizeof(USHORT) * 3>(0x20, offsetof(tagVornTriangle, index)),
    Field<tagVornTriangle, sizeof(ULONG)>(0x40, offsetof(tagVornTriangle, smoothID)),
    Field<tagVornTriangle, sizeof(ULONG) * 3>(0x80, offsetof(tagVornTriangle, diffuse)),
    Field<tagVornTriangle, sizeof(ULONG) * 3>(0x100, offsetof(tagVornTriangle, specular)),
    Field<tagVornTriangle, sizeof(USHORT) * 3>(0x200, offsetof(tagVornTriangle, uvgroup)),
    Field<tagVornTriangle, sizeof(USHORT)>(0x400, offsetof(tagVornTriangle, selGroup)),
};

// Corner normals kept: the unit also has the normals rebuilt when applied.
constexpr DWORD kFaceNormalsField = 0x8;
// The fields that the mesh's table of normals is derived from.
constexpr DWORD kNormalTableFields = kFaceNormalsField | 0x20;
constexpr DWORD kMeshNormalsFlag = 2;

template <typename Record, size_t N>
void ExchangeFields(const FieldSpan (&fields)[N], DWORD mask, Record* records, LONG count,
                    std::unique_ptr<BYTE[]> (&arrays)[N], bool keep) noexcept
{
    for (size_t i = 0; i < N; ++i)
        if (mask & fields[i].bit)
            fields[i].exchange(reinterpret_cast<BYTE*>(records), count, fields[i].offset, arrays[i].get(), keep);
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

// Runs `change` over the mesh's records while the mesh holds the counts a
// unit recorded (a negative count: any); E_FAIL, with nothing changed, when
// it holds others.
template <typename Change>
HRESULT ChangeRecords(IMesh* mesh, LONG vertexCount, LONG faceCount, Change&& change) noexcept
{
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG vertexCountNow = 0, faceCountNow = 0;
    if (HRESULT hr = mesh->LockMesh(&vertices, &vertexCountNow, &faces, &faceCountNow); FAILED(hr))
        return hr;
    const bool same = vertexCountNow == vertexCount && (faceCount < 0 || faceCountNow == faceCount);
    if (same)
        change(vertices, faces);
    mesh->UnlockMesh();
    return same ? S_OK : E_FAIL;
}

} // namespace

HRESULT CMeshUnitBase::Bind(std::wstring description, IEditCharacter* host, IUserObject* object,
                            DWORD meshFlags) noexcept
{
    root_ = RootObjectOf(object);
    if (!root_ || !MeshOf(object))
        return E_FAIL;
    objectId_ = ObjectIdOf(object);
    meshFlags_ = meshFlags;
    host_ = ComPtr<IEditCharacter>(host);
    description_ = std::move(description);
    return S_OK;
}

ComPtr<IMesh> CMeshUnitBase::RecordedMesh() const noexcept
{
    return MeshOf(LookupObject(root_.Get(), objectId_).Get());
}

HRESULT CMeshUndoUnit::Init(std::wstring description, IEditCharacter* host, IUserObject* object,
                            DWORD meshFlags) noexcept
{
    if (HRESULT hr = Bind(std::move(description), host, object, meshFlags); FAILED(hr))
        return hr;
    ComPtr<IMesh> mesh = MeshOf(object);
    // A copy with the mesh's room, so that undo, trading it back, leaves the
    // mesh the room an edit grew it to.
    ComPtr<IMeshRecordExchange> exchange;
    HRESULT hr = SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(exchange.put())))
                     ? exchange->CopyForExchange(CopyFlags(meshFlags), copy_.put())
                     : mesh->Clone(CopyFlags(meshFlags), copy_.put());
    return hr;
}

STDMETHODIMP CMeshUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IMesh> mesh = RecordedMesh();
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
    TellHost(mesh.Get());
    return S_OK;
}

HRESULT CMeshFieldsUndoUnit::Init(std::wstring description, IEditCharacter* host, IUserObject* object,
                                  DWORD vertexFields, DWORD faceFields, DWORD meshFlags) noexcept
{
    if (HRESULT hr = Bind(std::move(description), host, object,
                          meshFlags | ((faceFields & kFaceNormalsField) ? kMeshNormalsFlag : 0));
        FAILED(hr))
        return hr;
    ComPtr<IMesh> mesh = MeshOf(object);
    vertexFields_ = vertexFields;
    faceFields_ = faceFields;
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    if (HRESULT hr = mesh->LockMesh(&vertices, &vertexCount_, &faces, &faceCount_); FAILED(hr))
        return hr;
    HRESULT hr = ComBoundary([&] {
        static_assert(std::size(kVertexFields) == kVertexFieldCount && std::size(kFaceFields) == kFaceFieldCount);
        for (size_t i = 0; i < std::size(kVertexFields); ++i)
            if (vertexFields_ & kVertexFields[i].bit)
                vertexArrays_[i] = std::make_unique_for_overwrite<BYTE[]>(size_t(vertexCount_) * kVertexFields[i].size);
        for (size_t i = 0; i < std::size(kFaceFields); ++i)
            if (faceFields_ & kFaceFields[i].bit)
                faceArrays_[i] = std::make_unique_for_overwrite<BYTE[]>(size_t(faceCount_) * kFaceFields[i].size);
        Exchange(vertices, faces, true);
        return S_OK;
    });
    mesh->UnlockMesh();
    return hr;
}

void CMeshFieldsUndoUnit::Exchange(tagVornVertex* vertices, tagVornTriangle* faces, bool keep) noexcept
{
    ExchangeFields(kVertexFields, vertexFields_, vertices, vertexCount_, vertexArrays_, keep);
    ExchangeFields(kFaceFields, faceFields_, faces, faceCount_, faceArrays_, keep);
}

STDMETHODIMP CMeshFieldsUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IMesh> mesh = RecordedMesh();
    if (!mesh)
        return E_FAIL;
    if (HRESULT hr =
            ChangeRecords(mesh.Get(), vertexCount_, faceCount_,
                          [&](tagVornVertex* vertices, tagVornTriangle* faces) { Exchange(vertices, faces, false); });
        FAILED(hr))
        return hr;
    // The exchange wrote the records in place: a table of normals built
    // from the faces they replaced is built again from these.
    if (faceFields_ & kNormalTableFields)
        mesh->CreateNormalInfo();
    TellHost(mesh.Get());
    return S_OK;
}

HRESULT CVertexFlagsUndoUnit::Init(std::wstring description, IEditCharacter* host, IUserObject* object,
                                   LONG vertexCount, std::vector<BYTE> turned, DWORD meshFlags) noexcept
{
    if (vertexCount < 0 || turned.size() != BytesFor(vertexCount))
        return E_INVALIDARG;
    if (HRESULT hr = Bind(std::move(description), host, object, meshFlags); FAILED(hr))
        return hr;
    vertexCount_ = vertexCount;
    turned_ = std::move(turned);
    return S_OK;
}

STDMETHODIMP CVertexFlagsUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IMesh> mesh = RecordedMesh();
    if (!mesh)
        return E_FAIL;
    if (HRESULT hr = ChangeRecords(mesh.Get(), vertexCount_, -1,
                                   [&](tagVornVertex* vertices, tagVornTriangle*) {
                                       for (size_t byte = 0; byte < turned_.size(); ++byte) {
                                           const BYTE bits = turned_[byte];
                                           if (!bits)
                                               continue;
                                           tagVornVertex* four = vertices + byte * 4;
                                           for (size_t v = 0; v < 4; ++v)
                                               if (const USHORT turn = USHORT((bits >> (v * 2)) & kKeptFlags))
                                                   four[v].flags ^= turn;
                                       }
                                   });
        FAILED(hr))
        return hr;
    TellHost(mesh.Get());
    return S_OK;
}

} // namespace kinovane
