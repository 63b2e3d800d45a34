/*
 * Turns a parsed dotXSI scene into textures, materials and one mesh piece on a character. The
 * importers read the whole file into an XsiScene first; BuildXsiScene then checks for room and
 * hands a Builder the model and mesh. The Builder lays the vertices and triangles of all mesh
 * models into two shared arrays, makes the textures and materials, and only then writes real ids
 * into the faces and appends the piece.
 */
#include "XsiFormats.h"

#include "FormatImport.h"
#include "FormatReading.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"

#include <cmath>
#include <new>

namespace kinovane::xsi {

namespace {

// Rounds each channel to 0..255 and puts the first in the lowest byte: 0.5 gives trunc(128.0) =
// 128, so 0.5 0.25 1 1 packs to 0xFFFF4080. The clamp works on the float, before the cast, because
// casting a negative or too large float to an unsigned integer is undefined.
std::uint32_t Packed(const XsiColour& colour)
{
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const float scaled = std::trunc(colour[i] * 255.0f + 0.5f);
        const std::uint32_t channel = scaled >= 255.0f ? 255u : scaled > 0.0f ? std::uint32_t(scaled) : 0u;
        packed |= channel << (8 * i);
    }
    return packed;
}

// Adds to the caller's total, which must start at 0. It walks the same tree as Builder::Gather, so
// the room asked for matches the vertices that Lay adds.
void Count(const std::vector<XsiModel>& models, std::size_t& vertices)
{
    for (const XsiModel& model : models) {
        if (model.primitive == xsiTypeMesh)
            vertices += model.mesh.shape.positions.size();
        Count(model.children, vertices);
    }
}

class Builder {
    // Marks a laid-out face whose list gives no normals until its smoothing group exists.
    static constexpr ULONG kWithoutNormals = ULONG(-2);

public:
    // Keeps references and raw pointers, so the scene, folder, model and mesh must outlive the
    // Builder. An id of ULONG(-1) means that the record has no material in the model.
    Builder(const XsiScene& scene, const std::string& folder, IModel* model, IMesh* mesh)
        : scene_(scene), folder_(folder), model_(model), mesh_(mesh), made_(scene.materials.size(), false),
          materialIds_(scene.materials.size(), ULONG(-1))
    {
    }

    int Run()
    {
        // The faces are laid out first: every record exists before the
        // character changes.
        std::vector<const XsiModel*> meshes;
        Gather(scene_.models, meshes);
        std::size_t vertices = 0, faces = 0;
        for (const XsiModel* model : meshes) {
            vertices += model->mesh.shape.positions.size();
            // A polygon or strip of n corners gives n - 2 triangles: 5 corners give 3, while 2
            // corners give none.
            for (const XsiFaceList& list : model->mesh.lists)
                for (const int size : list.sizes)
                    faces += size >= 3 ? std::size_t(size) - 2 : 0;
        }
        vertices_.reserve(vertices);
        faces_.reserve(faces);
        for (const XsiModel* model : meshes)
            Lay(model->mesh);

        for (const XsiImage& image : scene_.images) {
            const CBstr name = kit::AnsiBstr(image.name.substr(0, 63)),
                        path = kit::AnsiBstr(kit::LocalFilePath(folder_, image.sourceFile));
            ComPtr<ITexture> texture;
            model_->CreateTexture(name.Get(), path.Get(), 0, texture.put());
        }
        for (std::size_t k = 0; k < scene_.materials.size(); ++k)
            Material(k);
        Globals(scene_.models);

        // Faces without normals get theirs from one smoothing group.
        ULONG smoothing = ULONG(-1);
        if (withoutNormals_) {
            ComPtr<ISmoothingGroup> group;
            if (SUCCEEDED(model_->CreateSmoothingGroup(nullptr, 180.0f, group.put())))
                smoothing = kit::IdOf(group.Get());
        }
        // Needs all materials made: until now matID held an index into scene_.materials. A
        // material that could not be created left ULONG(-1) in materialIds_, so its faces end up
        // without one.
        for (tagVornTriangle& face : faces_) {
            face.matID = face.matID == ULONG(-1) ? ULONG(-1) : materialIds_[face.matID];
            if (face.smoothID == kWithoutNormals)
                face.smoothID = smoothing;
        }
        // A scene without mesh vertices still brings its textures and materials.
        if (vertices_.empty())
            return 0;
        ComPtr<IMesh> piece;
        if (FAILED(mesh_->CreateMesh(piece.put())) || !piece ||
            FAILED(piece->SetData(vertices_.data(), LONG(vertices_.size()), faces_.data(), LONG(faces_.size()), 0)) ||
            FAILED(mesh_->AppendMesh(piece.Get(), 0)))
            return 3;
        // Runs after AppendMesh because it is called on the target mesh, which has the new faces
        // only from then on.
        if (withoutNormals_)
            mesh_->CreateVertexNormals(model_);
        return 0;
    }

private:
    // Parents come before their children, which fixes the vertex order. The pointers lead into
    // scene_, whose vectors must not change while they are in use.
    static void Gather(const std::vector<XsiModel>& models, std::vector<const XsiModel*>& meshes)
    {
        for (const XsiModel& model : models) {
            if (model.primitive == xsiTypeMesh)
                meshes.push_back(&model);
            Gather(model.children, meshes);
        }
    }

    // With duplicate names the first record wins; -1 means that no record has the name.
    int MaterialNamed(const std::string& name) const
    {
        for (std::size_t k = 0; k < scene_.materials.size(); ++k)
            if (scene_.materials[k].name == name)
                return int(k);
        return -1;
    }

    // Each material is made once, whether the library or a model names it.
    void Material(std::size_t k)
    {
        if (made_[k])
            return;
        // Set before the attempt, so a material that fails is not tried again when a model names
        // it.
        made_[k] = true;
        const XsiMaterial& record = scene_.materials[k];
        const CBstr name = kit::AnsiBstr(record.name.substr(0, 63));
        ComPtr<IMaterial> material;
        if (FAILED(model_->CreateMaterial(name.Get(), material.put())) || !material)
            return;
        materialIds_[k] = kit::IdOf(material.Get());
        // A shader material record is read with its name alone, so there are no colours to pass
        // on.
        if (record.type != xsiTypeMaterial)
            return;
        if (record.hasTexture) {
            kinovane::BestEffort(material->put_Transparency(record.texture.transparency));
            kinovane::BestEffort(material->put_Shininess(record.texture.reflectivity));
            const CBstr textureName = kit::AnsiBstr(record.texture.name.substr(0, 63)),
                        path = kit::AnsiBstr(kit::LocalFilePath(folder_, record.texture.imageFile));
            ComPtr<ITexture> texture;
            if (SUCCEEDED(model_->CreateTexture(textureName.Get(), path.Get(), 0, texture.put())) && texture) {
                ComPtr<ITextureLayer> layer;
                material->CreateTextureLayer(0, texture.Get(), layer.put());
            }
        }
        kinovane::BestEffort(material->put_Ambient(Packed(record.ambient)));
        kinovane::BestEffort(material->put_diffuse(Packed(record.diffuse)));
        kinovane::BestEffort(material->put_Emissive(Packed(record.emissive)));
        kinovane::BestEffort(material->put_specular(Packed(record.specular)));
    }

    void Globals(const std::vector<XsiModel>& models)
    {
        for (const XsiModel& model : models) {
            if (!model.globalMaterial.empty())
                if (const int k = MaterialNamed(model.globalMaterial); k >= 0)
                    Material(std::size_t(k));
            Globals(model.children);
        }
    }

    void Lay(const XsiMesh& mesh)
    {
        // Indices in the file count from the mesh's own first point, so they are shifted by the
        // vertices laid before: with base 5, corners 0, 2, 1 become 5, 7, 6.
        const std::size_t base = vertices_.size();
        for (const auto& p : mesh.shape.positions) {
            tagVornVertex vertex{};
            vertex.x = p[0], vertex.y = p[1], vertex.z = p[2];
            vertices_.push_back(vertex);
        }
        for (const XsiFaceList& list : mesh.lists) {
            const int material = MaterialNamed(list.material);
            withoutNormals_ = withoutNormals_ || list.normals.empty();
            // Takes positions in the list's corner arrays, not vertex indices. Vertices, normals
            // and uvs run in parallel there, so one corner number finds all three; the reader has
            // checked their lengths and ranges.
            auto face = [&](std::size_t a, std::size_t b, std::size_t c) {
                tagVornTriangle made{};
                made.matID = material >= 0 ? ULONG(material) : ULONG(-1);
                made.groupID = ULONG(-1);
                made.smoothID = list.normals.empty() ? kWithoutNormals : ULONG(-1);
                const std::size_t corners[3] = {a, b, c};
                for (std::size_t i = 0; i < 3; ++i) {
                    const std::size_t corner = corners[i];
                    // The index has 16 bits, so this narrowing relies on the vertex limit that
                    // BuildXsiScene checks beforehand.
                    made.index[i] = USHORT(base + std::size_t(list.vertices[corner]));
                    if (!list.normals.empty()) {
                        const auto& n = mesh.shape.normals[std::size_t(list.normals[corner])];
                        made.normals[i] = {n[0], n[1], n[2]};
                    }
                    if (!list.uvs.empty()) {
                        const auto& uv = mesh.shape.uvs[std::size_t(list.uvs[corner])];
                        // The second coordinate is flipped: 0.75 in the file becomes 0.25.
                        made.uv[i] = {uv[0], 1.0f - uv[1]};
                    }
                }
                made.faceNormal =
                    kit::FaceNormalOf(vertices_[made.index[0]], vertices_[made.index[1]], vertices_[made.index[2]]);
                faces_.push_back(made);
            };
            std::size_t start = 0;
            for (const int size : list.sizes) {
                const std::size_t n = std::size_t(size);
                if (list.kind == XsiListKind::Triangles && n == 3)
                    face(start, start + 2, start + 1);
                // Written as j + 2 < n because n - 2 would wrap round for sizes 0 and 1. Strips
                // swap the last two corners of odd triangles to keep one facing: 0 1 2 3 4 gives
                // (0,1,2), (1,3,2), (2,3,4).
                for (std::size_t j = 0; list.kind != XsiListKind::Triangles && j + 2 < n; ++j) {
                    if (list.kind == XsiListKind::Polygons)
                        face(start, start + j + 2, start + j + 1); // a fan, turned the editor's way
                    else if (j % 2 == 0)
                        face(start + j, start + j + 1, start + j + 2);
                    else
                        face(start + j, start + j + 2, start + j + 1);
                }
                // Moves on even when the size gave no triangle, or later polygons would take the
                // wrong corners.
                start += n;
            }
        }
    }

    const XsiScene& scene_;
    const std::string& folder_;
    IModel* model_;
    IMesh* mesh_;
    std::vector<bool> made_;
    std::vector<ULONG> materialIds_; // by material record; face records hold the record until placed
    std::vector<tagVornVertex> vertices_;
    std::vector<tagVornTriangle> faces_;
    bool withoutNormals_ = false;
};

} // namespace

// Returns 0 when done, 1 when the target cannot take the scene, and 3 when memory runs out or the
// mesh piece cannot be made or appended.
int BuildXsiScene(const XsiScene& scene, const std::string& folder, ICharacter* target)
{
    std::size_t adding = 0;
    Count(scene.models, adding);
    ComPtr<IModel> model;
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    if (!kit::TargetWithRoom(target, adding, kMaxXsiVertices, model, mesh, skeleton))
        return 1;
    try {
        return Builder(scene, folder, model.Get(), mesh.Get()).Run();
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

bool ReadXsiFile(std::span<const std::uint8_t> bytes, XsiScene& scene, kit::FormatError& error)
{
    // The text goes before the character is touched.
    XsiText text;
    return ParseXsiText(bytes, text, error) && ReadXsiScene(text, scene, error);
}

int ImportXsiBytes(std::span<const std::uint8_t> bytes, const std::string& folder, ICharacter* target)
{
    return kit::ImportBytes<XsiScene>(bytes, ReadXsiFile,
                                      [&](const XsiScene& scene) { return BuildXsiScene(scene, folder, target); });
}

int CXsiImport::Import(const char* path, ICharacter* target, ICharacter*, HWND)
{
    // A null path becomes an empty string here, while ImportFile gets the path as it came.
    const std::string folder = kit::FolderOf(path ? path : "");
    return kit::ImportFile<XsiScene>(path, ReadXsiFile,
                                     [&](const XsiScene& scene) { return BuildXsiScene(scene, folder, target); });
}

} // namespace kinovane::xsi
