// The making half of the COLLADA importer and its entry: records a document
// gave are turned into the target's textures, materials, bones and mesh.
#include "ColladaFormats.h"

#include "FormatImport.h"
#include "FormatReading.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "XmlDocument.h"

#include <cmath>
#include <new>
#include <vector>

namespace kinovane::collada {

namespace {

using kit::IdOf;

// Multiplies a direction as a row vector by the upper three rows of the matrix and leaves out row
// 3, the translation, so moving a part does not bend its normals. The result is scaled to unit
// length, except that a zero vector is returned as it is, since it has no length to divide by.
tagVertex3d Turned(const CMat4& m, const tagVertex3d& v)
{
    CVec3 out(v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0), v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
              v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2));
    return out.LengthSquared() > 0.0f ? out.Normalized() : out;
}

// A part's vertex and face records, made before the character changes.
struct PartRecords {
    // Both lists run parallel to the part's positions and faces. Place relies on this when it
    // writes IDs and weights back by the same index.
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
};

// Moves positions by the full bind shape, translation included: with 10 in m(3, 0) the point (0,
// 0, 0) becomes (10, 0, 0). Material, group and bone IDs are still unknown at this point and are
// filled in later by Place.
PartRecords Records(const ColladaPart& part)
{
    PartRecords records;
    records.vertices.resize(part.positions.size());
    for (std::size_t i = 0; i < part.positions.size(); ++i) {
        const auto& p = part.positions[i];
        const CMat4& m = part.bindShape;
        tagVornVertex& vertex = records.vertices[i];
        vertex = {};
        vertex.x = p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0);
        vertex.y = p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1);
        vertex.z = p[0] * m(0, 2) + p[1] * m(1, 2) + p[2] * m(2, 2) + m(3, 2);
    }
    records.faces.resize(part.faces.size());
    for (std::size_t f = 0; f < part.faces.size(); ++f) {
        const ColladaFace& from = part.faces[f];
        tagVornTriangle& face = records.faces[f];
        face = {};
        for (std::size_t c = 0; c < 3; ++c) {
            face.index[c] = from.vertex[c];
            face.normals[c] = Turned(part.bindShape, from.normal[c]);
            face.uv[c] = from.uv[c];
        }
        // The face normal is taken from the moved vertices, so the vertex loop has to finish
        // first. The indices are used unchecked: each must be below the number of the part's
        // positions.
        face.faceNormal = kit::FaceNormalOf(records.vertices[face.index[0]], records.vertices[face.index[1]],
                                            records.vertices[face.index[2]]);
    }
    return records;
}

// Serves a single Run: the ID lists are appended to and never cleared, so a second call would add
// its entries after the first ones.
class Builder {
public:
    Builder(const ColladaScene& scene, IModel* model, IMesh* mesh, ISkeleton* skeleton)
        : scene_(scene), model_(model), mesh_(mesh), skeleton_(skeleton)
    {
    }

    int Run()
    {
        // Every record is made before the character changes.
        std::vector<PartRecords> parts;
        parts.reserve(scene_.parts.size());
        for (const ColladaPart& part : scene_.parts)
            parts.push_back(Records(part));

        // The order matters: Materials looks up textures_, and Place below needs the IDs that
        // Materials, Bones and Groups collect.
        Textures();
        Materials();
        Bones();
        Groups();
        bool anyWithoutNormals = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const ColladaPart& part = scene_.parts[i];
            if (part.faces.empty() && part.positions.empty())
                continue;
            // The IDs must be in the records before SetData hands them to the new piece.
            Place(part, parts[i]);
            ComPtr<IMesh> piece;
            // A part's face indices count from its own first vertex, so it is filled as a separate
            // mesh and then appended to the default one. A failure in any of the three steps ends
            // the run with 3.
            if (FAILED(mesh_->CreateMesh(piece.put())) || !piece ||
                FAILED(piece->SetData(parts[i].vertices.data(), LONG(parts[i].vertices.size()), parts[i].faces.data(),
                                      LONG(parts[i].faces.size()), 0)) ||
                FAILED(mesh_->AppendMesh(piece.Get(), 0)))
                return 3;
            anyWithoutNormals = anyWithoutNormals || (!part.hasNormals && !part.faces.empty());
        }
        // This waits until all parts are appended and is done at most once. One part that has
        // faces but no normals is enough to ask for it.
        if (anyWithoutNormals)
            mesh_->CreateVertexNormals(model_);
        return 0;
    }

private:
    void Textures()
    {
        // A texture that cannot be made still gets a null entry, because materials refer to
        // textures by their position in this list.
        for (const ColladaTexture& record : scene_.textures) {
            const CBstr name = kit::AnsiBstr(record.name), path = kit::AnsiBstr(record.path);
            ComPtr<ITexture> texture;
            if (FAILED(model_->CreateTexture(name.Get(), path.Get(), 0, texture.put())))
                texture = nullptr;
            textures_.push_back(std::move(texture));
        }
    }

    void Materials()
    {
        for (const ColladaMaterial& record : scene_.materials) {
            const CBstr name = kit::AnsiBstr(record.name);
            ComPtr<IMaterial> material;
            if (FAILED(model_->CreateMaterial(name.Get(), material.put())) || !material) {
                // The placeholder keeps later materials at their own index, and faces of this one
                // get the same ID as faces without a material.
                materialIds_.push_back(ULONG(-1));
                continue;
            }
            kit::ApplyMaterialValues(material.Get(), record.values);
            // The index is tested before the list is read, since -1 stands for no texture, and the
            // entry itself may be null when its creation failed.
            if (record.texture >= 0 && textures_[std::size_t(record.texture)]) {
                ComPtr<ITextureLayer> layer;
                material->CreateTextureLayer(0, textures_[std::size_t(record.texture)].Get(), layer.put());
            }
            materialIds_.push_back(IdOf(material.Get()));
        }
    }

    void Bones()
    {
        // Parents are looked up in this list while it is being filled, which works because a
        // record's parent is an earlier bone.
        std::vector<ComPtr<IBone>> bones(scene_.bones.size());
        boneIds_.assign(scene_.bones.size(), 0);
        for (std::size_t i = 0; i < scene_.bones.size(); ++i) {
            const ColladaBone& record = scene_.bones[i];
            // The bind pose relative to the parent's; a bone no skin places
            // keeps the identity.
            CMat4 local;
            if (record.placed) {
                local = record.world;
                // With row vectors the local matrix is the bone's world matrix times the inverse
                // of its parent's. A parent at y = 3 and a child at y = 5, both unrotated, give a
                // local offset of 2. Under an unplaced parent, the world matrix is used as it
                // stands.
                if (record.parent >= 0 && scene_.bones[std::size_t(record.parent)].placed)
                    local.Multiply(scene_.bones[std::size_t(record.parent)].world.GetInverse());
            }
            const CBstr name = kit::AnsiBstr(record.name);
            IBone* parent = record.parent >= 0 ? bones[std::size_t(record.parent)].Get() : nullptr;
            // A bone whose parent is absent or could not be made is created directly on the
            // skeleton.
            const HRESULT made = parent ? parent->CreateBone(name.Get(), 0, &local, bones[i].put())
                                        : skeleton_->CreateBone(name.Get(), 0, &local, bones[i].put());
            if (SUCCEEDED(made) && bones[i])
                kinovane::BestEffort(bones[i]->get_ID(&boneIds_[i]));
        }
    }

    void Groups()
    {
        // The loop index is the group number stored in the faces, so both ID lists need one entry
        // per round.
        for (int i = 0; i < scene_.groups; ++i) {
            ComPtr<IGroup> group;
            ComPtr<ISmoothingGroup> smoothing;
            model_->CreateGroup(nullptr, group.put());
            model_->CreateSmoothingGroup(nullptr, 180.0f, smoothing.put());
            groupIds_.push_back(IdOf(group.Get()));
            smoothingIds_.push_back(IdOf(smoothing.Get()));
        }
    }

    // The IDs of what was made go into the part's records.
    void Place(const ColladaPart& part, PartRecords& records) const
    {
        for (std::size_t f = 0; f < part.faces.size(); ++f) {
            const ColladaFace& from = part.faces[f];
            tagVornTriangle& face = records.faces[f];
            face.matID = from.material >= 0 ? materialIds_[std::size_t(from.material)] : ULONG(-1);
            face.groupID = from.group >= 0 ? groupIds_[std::size_t(from.group)] : ULONG(-1);
            face.smoothID = from.group >= 0 ? smoothingIds_[std::size_t(from.group)] : ULONG(-1);
        }
        // The weights may be empty or shorter than the vertices, and vertices beyond them keep the
        // zeroed blend values from Records. Weights name bones by scene index, and boneIds_
        // translates these into the target's IDs.
        for (std::size_t v = 0; v < part.weights.size() && v < records.vertices.size(); ++v)
            kit::StoreBlendWeights(part.weights[v], boneIds_.data(), boneIds_.size(), records.vertices[v]);
    }

    // The scene and the three interfaces are borrowed, so the caller has to keep them alive while
    // the builder runs.
    const ColladaScene& scene_;
    IModel* model_;
    IMesh* mesh_;
    ISkeleton* skeleton_;
    std::vector<ComPtr<ITexture>> textures_;
    std::vector<ULONG> materialIds_, groupIds_, smoothingIds_;
    std::vector<BYTE> boneIds_;
};

} // namespace

int BuildColladaScene(const ColladaScene& scene, ICharacter* target)
{
    // Positions are counted whether or not a face uses them, because each one becomes a vertex of
    // the target. The sum must be known before TargetWithRoom is asked, and that check comes
    // before any change.
    std::size_t adding = 0;
    for (const ColladaPart& part : scene.parts)
        adding += part.positions.size();
    ComPtr<IModel> model;
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    if (!kit::TargetWithRoom(target, adding, kMaxColladaVertices, model, mesh, skeleton))
        return 1;
    // Running out of memory while records or lists grow is turned into a result here, so the
    // exception does not reach the caller.
    try {
        return Builder(scene, model.Get(), mesh.Get(), skeleton.Get()).Run();
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

int ImportColladaBytes(std::span<const std::uint8_t> bytes, const std::string& folder, ICharacter* target)
{
    return kit::ImportBytes<ColladaScene>(
        bytes,
        [&](std::span<const std::uint8_t> document, ColladaScene& scene, kit::FormatError& error) {
            return ReadColladaFile(document, folder, scene, error);
        },
        [&](const ColladaScene& scene) { return BuildColladaScene(scene, target); });
}

int CColladaImport::Import(const char* path, ICharacter* target, ICharacter*, HWND)
{
    // A null path is replaced by an empty string because building a std::string from a null
    // pointer is undefined. The folder is worked out here because the reader receives only bytes
    // and could not resolve relative image paths without it.
    const std::string folder = kit::FolderOf(path ? path : "");
    return kit::ImportFile<ColladaScene>(
        path,
        [&](std::span<const std::uint8_t> document, ColladaScene& scene, kit::FormatError& error) {
            return ReadColladaFile(document, folder, scene, error);
        },
        [&](const ColladaScene& scene) { return BuildColladaScene(scene, target); });
}

} // namespace kinovane::collada
