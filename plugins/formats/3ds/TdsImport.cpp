/*
 * Turns a 3DS chunk tree into a character in two stages. Reader walks the nested chunks into a
 * TdsFile and checks counts, indices and the parent hierarchy on the way, so a damaged file is
 * refused before the target is touched. Builder then makes the materials, bones and mesh data from
 * that TdsFile. Its steps share lists filled along the way: the bones must exist before the meshes
 * that name their ids, and the materials before the face groups that look them up. Import joins
 * both stages and reports when meshes were left out for the vertex limit.
 */
#include "TdsFormats.h"
#include "ByteCursor.h"
#include "com/BestEffort.h"
#include "FileStream.h"
#include "FormatImport.h"
#include "FormatHandlers.h"
#include "FormatReading.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kinovane::tds {

namespace {

// A file point (x, y, z) is the editor's (x, z, -y).
std::array<float, 3> EditorPoint(float x, float y, float z)
{
    return {x, z, -y};
}

// An object matrix turned into the editor's axes like its points, so that
// a bone sits where its mesh is: C^T M C with p C = (x, z, -y).
std::array<float, 16> EditorMatrix(const float m[12])
{
    // The file gives four rows of three values. The fourth column stays as the constructor leaves
    // it, which the code here takes to be the identity's.
    CMat4 file;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            file(row, col) = m[row * 3 + col];
    // With row vectors, axes(2, 1) = 1 sends z to the second place and axes(1, 2) = -1 sends y,
    // negated, to the third. The two cleared elements are the diagonal ones that would otherwise
    // let y and z through unchanged.
    CMat4 axes, back;
    axes.m[5] = axes.m[10] = 0.0f;
    axes(2, 1) = 1.0f, axes(1, 2) = -1.0f;
    // The transpose of `axes`, which for a pure rotation is also its inverse.
    back.m[5] = back.m[10] = 0.0f;
    back(1, 2) = 1.0f, back(2, 1) = -1.0f;
    // The order matters: first back * file, then that product * axes. A file translation row (1,
    // 2, 3) comes out as (1, 3, -2), just as EditorPoint turns a point.
    back.Multiply(file);
    back.Multiply(axes);
    std::array<float, 16> out;
    std::copy(back.m, back.m + 16, out.begin());
    return out;
}

// A colour component from 0..1 to 0..255, truncated: 0.5 gives 127. The clamp comes before the
// cast because converting a float outside the integer's range is undefined; NaN and infinities
// give 0.
std::uint32_t ColourByte(float value)
{
    return std::isfinite(value) ? std::uint32_t(std::clamp(value * 255.0f, 0.0f, 255.0f)) : 0u;
}

// Recursive reader of the chunk tree. Each handler is given the end of its own chunk and measures
// every count against it before reading, while Chunks moves the cursor from one sibling to the
// next. Results go straight into the caller's TdsFile, so after a refusal that file may be partly
// filled.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, TdsFile& file, kit::FormatError& error)
        : cursor_(bytes.data(), bytes.size()), file_(file), error_(error)
    {
    }

    bool Read()
    {
        // The size is tested first, so the id is read only when a whole header is there.
        if (cursor_.Size() < 6 || cursor_.U16() != 0x4D4D)
            return Refuse("no main chunk", ReadFault::Unsupported);
        // Back to the start, so that Walk meets the main chunk as an ordinary chunk and Header
        // checks its length too.
        cursor_.Seek(0);
        if (!Walk(cursor_.Size()))
            return false;
        // Parents are resolved only after the whole file is read, because a node names its object
        // and its parent node by name and id, wherever they stand in the file.
        return Check() && Hierarchy();
    }

private:
    // Keeps the first refusal, where the cursor stands.
    bool Refuse(const char* what, ReadFault fault = ReadFault::Corrupt)
    {
        if (!error_.Failed())
            error_ = kit::FormatError::AtByte(fault, what, cursor_.Position());
        // False in every case, so that a caller can return the call directly or chain it with ||,
        // as Fits does.
        return false;
    }

    // The chunk at the cursor: its id and where it ends, within `end`.
    bool Header(std::size_t end, std::uint16_t& id, std::size_t& chunkEnd)
    {
        // `at` must not lie beyond `end`, or the unsigned difference would wrap; Chunks ensures
        // that by calling only while the cursor is before `end`.
        const std::size_t at = cursor_.Position();
        if (end - at < 6)
            return Refuse("a chunk header beyond its parent");
        id = cursor_.U16();
        const std::uint32_t length = cursor_.U32();
        // The length counts the six header bytes themselves. Refusing less also makes each chunk
        // end behind its start, so the loop in Chunks always moves on.
        if (length < 6)
            return Refuse("a chunk shorter than its header");
        // Compared with the room left rather than by adding to `at`, so a huge length cannot wrap
        // around and pass.
        if (length > end - at)
            return Refuse("a chunk beyond its parent or the file");
        chunkEnd = at + length;
        return cursor_.Ok();
    }

    // Calls `handle(id, end)` for each chunk up to `end`, then goes on
    // behind the chunk; false when a chunk or its handler is damaged.
    template <class Handle>
    bool Chunks(std::size_t end, Handle&& handle)
    {
        while (cursor_.Position() < end) {
            std::uint16_t id = 0;
            std::size_t chunkEnd = 0;
            if (!Header(end, id, chunkEnd) || !handle(id, chunkEnd))
                return false;
            // Catches a handler that read past its own chunk into the next one, even where the
            // file itself still had bytes.
            if (!cursor_.Ok() || cursor_.Position() > chunkEnd)
                return Refuse("a chunk's data beyond its end");
            // A handler may read less than its chunk holds, or nothing at all; the seek steps over
            // the rest. This is how unknown chunks are skipped.
            cursor_.Seek(chunkEnd);
        }
        return true;
    }

    bool Walk(std::size_t end)
    {
        // One switch serves every level: container ids are descended into wherever they occur, and
        // an id without a case is passed over whole.
        return Chunks(end, [&](std::uint16_t id, std::size_t chunkEnd) {
            switch (id) {
            case 0x4D4D:
            case 0x3D3D:
            case 0xB000:
            // The keyframer's nodes of every kind, cameras and lights too,
            // so that an object under a camera finds its parent.
            case 0xB001:
            case 0xB002:
            case 0xB003:
            case 0xB004:
            case 0xB005:
            case 0xB006:
            case 0xB007:
                return Walk(chunkEnd);
            case 0xAFFF:
                return Material(chunkEnd);
            case 0x4000:
                return Object(chunkEnd);
            case 0xB030:
                if (!Fits(chunkEnd, 2))
                    return false;
                // Starts a new node with no header yet. The 0xB010 chunk that follows fills in the
                // newest node, so the id chunk has to come first.
                file_.nodes.push_back({cursor_.I16(), false, {}, -1});
                return true;
            case 0xB010: {
                std::string name = String(chunkEnd);
                if (!Fits(chunkEnd, 6))
                    return false;
                // Two words that are not used stand before the parent id.
                cursor_.U16();
                cursor_.U16();
                // Read as signed, so that 0xFFFF becomes -1, the value Hierarchy takes as no
                // parent.
                const int parent = cursor_.I16();
                if (!file_.nodes.empty()) {
                    file_.nodes.back().hasHeader = true;
                    file_.nodes.back().name = std::move(name);
                    file_.nodes.back().parent = parent;
                }
                return true;
            }
            default:
                return true;
            }
        });
    }

    bool Fits(std::size_t end, std::size_t bytes)
    {
        // The cursor must not be past `end`, as the difference is unsigned. On failure the refusal
        // is recorded here, so callers only return false.
        return end - cursor_.Position() >= bytes || Refuse("a list beyond its chunk");
    }

    // Up to its terminator or the chunk's end.
    std::string String(std::size_t end)
    {
        const std::uint8_t* start = cursor_.Here();
        const std::size_t room = end - cursor_.Position();
        // The search stops at the chunk's end, so a name without a terminator takes the rest of
        // the chunk instead of running on into the next.
        const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(start, 0, room));
        const std::size_t length = zero ? std::size_t(zero - start) : room;
        // The terminator is stepped over but not kept: "Box" with its zero gives length 3 and
        // moves the cursor by 4.
        cursor_.Skip(zero ? length + 1 : length);
        return std::string(reinterpret_cast<const char*>(start), length);
    }

    bool Colour(std::size_t end, bool& has, std::uint32_t& colour)
    {
        // The float forms before the byte forms.
        int best = 5;
        // `best` starts above every rank in `order`, so the first known form is accepted. After
        // that only a lower rank replaces it: 0x0011 (rank 2) gives way to a later 0x0010 (rank
        // 0), but not the other way round, and a repeated form is ignored.
        std::uint32_t found = 0;
        const bool ok = Chunks(end, [&](std::uint16_t id, std::size_t chunkEnd) {
            static const std::uint16_t order[] = {0x0010, 0x0013, 0x0011, 0x0012};
            const int rank = int(std::find(order, order + 4, id) - order);
            if (rank >= 4 || rank >= best)
                return true;
            std::uint32_t c[3];
            if (id == 0x0010 || id == 0x0013) {
                if (!Fits(chunkEnd, 12))
                    return false;
                for (std::uint32_t& v : c)
                    v = ColourByte(cursor_.F32());
            } else {
                if (!Fits(chunkEnd, 3))
                    return false;
                for (std::uint32_t& v : c)
                    v = cursor_.U8();
            }
            best = rank;
            // The first component goes into the lowest byte and the top byte is full: (255, 128,
            // 0) becomes 0xFF0080FF.
            found = 0xFF000000u | c[2] << 16 | c[1] << 8 | c[0];
            return true;
        });
        // Set as soon as the chunk is present, even if it held no known form; the colour is then
        // 0.
        has = true;
        colour = best < 5 ? found : 0;
        return ok;
    }

    bool Percentage(std::size_t end, bool& has, float& value)
    {
        // A chunk with neither number form counts as a given value of 0.
        value = 0.0f;
        has = true;
        return Chunks(end, [&](std::uint16_t id, std::size_t chunkEnd) {
            if (id == 0x0030) {
                if (!Fits(chunkEnd, 2))
                    return false;
                // The integer form counts hundredths, so 50 becomes 0.5. The float form below is
                // taken as it stands, already a fraction.
                value = float(cursor_.I16()) * 0.01f;
            } else if (id == 0x0031) {
                if (!Fits(chunkEnd, 4))
                    return false;
                value = cursor_.F32();
                if (!std::isfinite(value))
                    return Refuse("a percentage that is not a number");
            }
            return true;
        });
    }

    bool Material(std::size_t end)
    {
        // The reference stays valid through the nested chunks because none of their handlers adds
        // another material.
        TdsMaterial& m = file_.materials.emplace_back();
        return Chunks(end, [&](std::uint16_t id, std::size_t chunkEnd) {
            switch (id) {
            case 0xA000:
                m.name = String(chunkEnd);
                return true;
            case 0xA010:
                return Colour(chunkEnd, m.values.hasAmbient, m.values.ambient);
            case 0xA020:
                return Colour(chunkEnd, m.values.hasDiffuse, m.values.diffuse);
            case 0xA030:
                return Colour(chunkEnd, m.values.hasSpecular, m.values.specular);
            case 0xA080:
                return Colour(chunkEnd, m.values.hasEmissive, m.values.emissive);
            case 0xA040:
                if (!Percentage(chunkEnd, m.values.hasShininess, m.values.shininess))
                    return false;
                // Fraction to the material's scale: a file value of 50 percent becomes 0.5 and
                // then 64.
                m.values.shininess *= 128.0f;
                return true;
            case 0xA050:
                return Percentage(chunkEnd, m.values.hasTransparency, m.values.transparency);
            case 0xA081:
                m.twoSided = true;
                return true;
            case 0xA200:
                // Of the map's own chunks only the file name is used.
                return Chunks(chunkEnd, [&](std::uint16_t sub, std::size_t subEnd) {
                    if (sub == 0xA300) {
                        m.hasMap = true;
                        m.map = String(subEnd);
                    }
                    return true;
                });
            default:
                return true;
            }
        });
    }

    bool Object(std::size_t end)
    {
        TdsObject& object = file_.objects.emplace_back();
        // The name stands as plain data in front of the object's chunks, so it must be consumed
        // before Chunks can find the first header.
        object.name = String(end);
        const std::size_t index = file_.objects.size() - 1;
        // An object without a triangle mesh still stays in the list and later gets a bone, so it
        // can serve as a parent.
        return Chunks(end,
                      [&](std::uint16_t id, std::size_t chunkEnd) { return id != 0x4100 || TriMesh(chunkEnd, index); });
    }

    bool TriMesh(std::size_t end, std::size_t objectIndex)
    {
        // Collected locally and moved into the object only after all its chunks are read and its
        // indices checked.
        TdsMesh mesh;
        // The total also counts skipped lists, so once it has passed the limit every later mesh is
        // skipped, however small. With 60,000 points read, a list of 6,000 is left out and raises
        // the total to 66,000; a following mesh of 10 points is left out as well.
        mesh.skipped = file_.vertexTotal >= 65536;
        bool facesRead = false;
        auto meshChunk = [&](std::uint16_t id, std::size_t chunkEnd) -> bool {
            switch (id) {
            case 0x4110: {
                if (!Fits(chunkEnd, 2))
                    return false;
                // A 16-bit count, so n * 12 cannot overflow. The room is checked before the vector
                // grows, which ties the allocation to data that is really present.
                const std::size_t n = cursor_.U16();
                if (!Fits(chunkEnd, n * 12))
                    return false;
                if (mesh.skipped || file_.vertexTotal + long(n) >= 65536) {
                    mesh.skipped = true;
                    cursor_.Skip(n * 12);
                } else {
                    mesh.points.resize(n);
                    for (auto& p : mesh.points) {
                        const float x = cursor_.F32(), y = cursor_.F32(), z = cursor_.F32();
                        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                            return Refuse("a point that is not a number");
                        p = EditorPoint(x, y, z);
                    }
                }
                file_.vertexTotal += long(n);
                return true;
            }
            case 0x4120: {
                if (!Fits(chunkEnd, 2))
                    return false;
                const std::size_t n = cursor_.U16();
                if (!Fits(chunkEnd, n * 8))
                    return false;
                mesh.faces.resize(n);
                for (TdsFace& f : mesh.faces) {
                    f.a = cursor_.U16(), f.b = cursor_.U16(), f.c = cursor_.U16();
                    // The fourth word of each face record is not used, but it has to be read to
                    // reach the next face.
                    cursor_.U16();
                }
                // Set before the nested chunks are walked, because a smoothing chunk among them is
                // refused until the faces are known.
                facesRead = true;
                // The face list's own chunks follow its faces.
                return Chunks(chunkEnd, [&](std::uint16_t sub, std::size_t subEnd) {
                    return FaceChunk(sub, subEnd, mesh, facesRead);
                });
            }
            case 0x4140: {
                if (!Fits(chunkEnd, 2))
                    return false;
                // This count need not match the number of points; Write applies only the
                // coordinates that have both.
                const std::size_t n = cursor_.U16();
                if (!Fits(chunkEnd, n * 8))
                    return false;
                mesh.uvs.resize(n);
                for (auto& uv : mesh.uvs) {
                    uv[0] = cursor_.F32(), uv[1] = cursor_.F32();
                    if (!std::isfinite(uv[0]) || !std::isfinite(uv[1]))
                        return Refuse("a texture coordinate that is not a number");
                }
                return true;
            }
            case 0x4160: {
                if (!Fits(chunkEnd, 48))
                    return false;
                float m[12];
                for (float& v : m) {
                    v = cursor_.F32();
                    if (!std::isfinite(v))
                        return Refuse("an object matrix that is not a number");
                }
                // Stored on the object rather than on the mesh, so the bone keeps its place even
                // when the mesh is skipped.
                TdsObject& object = file_.objects[objectIndex];
                object.hasMatrix = true;
                object.matrix = EditorMatrix(m);
                return true;
            }
            default:
                // Material groups and smoothing masks are accepted beside the face list as well as
                // inside it.
                return FaceChunk(id, chunkEnd, mesh, facesRead);
            }
        };
        if (!Chunks(end, meshChunk))
            return false;
        // A skipped mesh is emptied completely. Its faces would otherwise refer to points that
        // were never read, and the index check below would refuse the whole file.
        if (mesh.skipped) {
            mesh = TdsMesh();
            mesh.skipped = true;
        }
        // Checked after the last chunk, since the points and the faces may come in either order.
        for (const TdsFace& f : mesh.faces)
            if (f.a >= mesh.points.size() || f.b >= mesh.points.size() || f.c >= mesh.points.size())
                return Refuse("a face index beyond the points");
        file_.objects[objectIndex].meshes.push_back(std::move(mesh));
        return true;
    }

    bool FaceChunk(std::uint16_t id, std::size_t end, TdsMesh& mesh, bool facesRead)
    {
        if (id == 0x4130) {
            TdsMaterialGroup group;
            group.material = String(end);
            if (!Fits(end, 2))
                return false;
            const std::size_t n = cursor_.U16();
            if (!Fits(end, n * 2))
                return false;
            group.faces.resize(n);
            for (std::uint16_t& face : group.faces) {
                face = cursor_.U16();
                // Tested against the faces read so far, so a group that comes before the face list
                // is refused as soon as it names a face.
                if (face >= mesh.faces.size())
                    return Refuse("a material group's face beyond the faces");
            }
            mesh.materialGroups.push_back(std::move(group));
        } else if (id == 0x4150) {
            // The chunk carries no count of its own: it holds one 32-bit mask per face. If Fits
            // fails, its own reason is already recorded and stays, since Refuse keeps the first.
            if (!facesRead || !Fits(end, mesh.faces.size() * 4))
                return Refuse("smoothing groups beyond their chunk or before the faces");
            mesh.smoothing.resize(mesh.faces.size());
            for (std::uint32_t& mask : mesh.smoothing)
                mask = cursor_.U32();
        }
        return true;
    }

    bool Check()
    {
        // A read past the data leaves the cursor failed without a refusal from this class; the
        // cursor's own error is then passed on.
        if (!cursor_.Ok() && !error_.Failed())
            error_ = cursor_.Error();
        return cursor_.Ok();
    }

    // The first object of a name, as the skeleton finds a bone by name.
    int ObjectNamed(const std::string& name) const
    {
        for (std::size_t i = 0; i < file_.objects.size(); ++i)
            if (file_.objects[i].name == name)
                return int(i);
        return -1;
    }

    // The keyframer's parents as objects; a hierarchy that runs in a
    // circle is refused before anything is moved.
    bool Hierarchy()
    {
        // For example, with objects A and B and nodes (id 0, A, no parent) and (id 1, B, parent 0)
        // the result is {-1, 0}.
        std::vector<int> parents(file_.objects.size(), -1);
        for (const TdsNode& node : file_.nodes) {
            if (!node.hasHeader || node.parent == -1)
                continue;
            const int child = ObjectNamed(node.name);
            const auto parentNode = std::find_if(file_.nodes.begin(), file_.nodes.end(),
                                                 [&](const TdsNode& n) { return n.id == node.parent; });
            // A node whose name or parent has no object, such as one under a camera that is not
            // among the objects, is passed over, and its object stays at the top level.
            if (child < 0 || parentNode == file_.nodes.end() || !parentNode->hasHeader)
                continue;
            const int parent = ObjectNamed(parentNode->name);
            if (parent >= 0)
                parents[std::size_t(child)] = parent;
        }
        // Follows the parents from each object. Coming back to the start is a circle; the step
        // count catches a chain that runs into a circle elsewhere. With parents 0 to 1, 1 to 2 and
        // 2 to 1, the walk from 0 never meets 0 again, but its fourth step exceeds the three
        // objects.
        for (std::size_t start = 0; start < parents.size(); ++start) {
            std::size_t steps = 0;
            for (int at = parents[start]; at >= 0; at = parents[std::size_t(at)])
                if (std::size_t(at) == start || ++steps > parents.size())
                    return Refuse("a node hierarchy that runs in a circle");
        }
        file_.parents = std::move(parents);
        return true;
    }

    CByteCursor cursor_;
    TdsFile& file_;
    kit::FormatError& error_;
};

CReplaceable<TdsReporter>& ReporterSlot()
{
    // Created on first use and shared by ReplaceTdsReporter and Import.
    static CReplaceable<TdsReporter> slot;
    return slot;
}

// Makes the parts of the character from a finished TdsFile. It borrows the file and the interface
// pointers, which BuildTds holds for the builder's lifetime. Materials and Bones come before
// Meshes, and Bones before Hierarchy, because the later steps read materials_ and bones_.
class Builder {
public:
    Builder(const TdsFile& file, IModel* model, ISkeleton* skeleton, IMesh* mesh)
        : file_(file), model_(model), skeleton_(skeleton), mesh_(mesh)
    {
    }

    void Materials()
    {
        for (const TdsMaterial& record : file_.materials) {
            const CBstr name = kit::AnsiBstr(record.name);
            ComPtr<IMaterial> material;
            if (FAILED(model_->CreateMaterial(name.Get(), material.put())) || !material) {
                materials_.push_back({ULONG(-1), false});
                continue;
            }
            // Two-sidedness is remembered here by material id and not passed to the material;
            // Place and Write act on it by adding back faces.
            materials_.push_back({kit::IdOf(material.Get()), record.twoSided});
            kit::ApplyMaterialValues(material.Get(), record.values);
            if (record.hasMap) {
                const CBstr path = kit::AnsiBstr(record.map);
                ComPtr<ITexture> texture;
                if (SUCCEEDED(model_->CreateTexture(nullptr, path.Get(), 0, texture.put())) && texture) {
                    ComPtr<ITextureLayer> layer;
                    material->CreateTextureLayer(0, texture.Get(), layer.put());
                }
            }
        }
    }

    void Bones()
    {
        for (const TdsObject& object : file_.objects) {
            const CBstr name = kit::AnsiBstr(object.name);
            ComPtr<IBone> bone;
            skeleton_->CreateBone(name.Get(), 0, nullptr, bone.put());
            BYTE id = 0;
            if (bone)
                kinovane::BestEffort(bone->get_ID(&id));
            // An entry is added even when no bone was made, because bones_ is indexed by object
            // number. Its id is then 0.
            bones_.push_back({bone, id});
        }
    }

    void Meshes()
    {
        // What each object's records need in the tree (its face group,
        // materials, smoothing groups) is made first: the tree's lock is
        // always taken before a mesh's, and the records are then written
        // under the default mesh's lock.
        std::vector<Placed> placed;
        std::size_t points = 0, triangles = 0;
        for (std::size_t o = 0; o < file_.objects.size(); ++o)
            for (const TdsMesh& record : file_.objects[o].meshes)
                if (!record.skipped) {
                    // The record is kept by pointer, which holds because the file is constant and
                    // outlives the build. The face count taken from the entry includes the backs
                    // of two-sided faces.
                    placed.push_back(Place(record, bones_[o].id));
                    points += record.points.size(), triangles += placed.back().faces;
                }
        if (!placed.empty()) {
            // Straight into the default mesh's arrays, grown once for every
            // object: a mesh of each object's own, appended, would have its
            // records initialised, written, and copied again.
            LONG vertices = 0, faces = 0;
            // Room is made behind what the mesh already holds. A failure here or below is thrown
            // as bad_alloc, which BuildTds turns into code 3.
            if (FAILED(mesh_->GetVertexCount(&vertices)) || FAILED(mesh_->GetFaceCount(&faces)) ||
                FAILED(mesh_->ReallocData(vertices + LONG(points), faces + LONG(triangles), TRUE)))
                throw std::bad_alloc();
            {
                CMeshLock lock(mesh_);
                if (!lock.Locked() || (points > 0 && !lock.vertices) || (triangles > 0 && !lock.faces))
                    throw std::bad_alloc();
                // The new records follow the existing ones: with 8 vertices present and a first
                // record of 100 points, the second record starts at 108. The narrowing to USHORT
                // holds because BuildTds has checked the total.
                std::size_t vertex = std::size_t(vertices), face = std::size_t(faces);
                for (const Placed& entry : placed) {
                    Write(entry, lock.vertices + vertex, USHORT(vertex), lock.faces + face);
                    vertex += entry.record->points.size(), face += entry.faces;
                }
            }
            // The counts are raised only after the records are written and the lock's block has
            // ended.
            if (FAILED(mesh_->SetVertexCount(vertices + LONG(points))) ||
                FAILED(mesh_->SetFaceCount(faces + LONG(triangles))))
                throw std::bad_alloc();
        }
        // Once, with the smoothing groups' thresholds: a pass without them
        // first would be overwritten.
        mesh_->CreateVertexNormals(model_);
    }

    // Bones under their keyframer parents, each matrix then relative to its parent's.
    void Hierarchy()
    {
        for (std::size_t o = 0; o < file_.parents.size(); ++o) {
            const int parent = file_.parents[o];
            if (parent < 0 || !bones_[o].bone || !bones_[std::size_t(parent)].bone)
                continue;
            const ComPtr<IUserObject> child = kit::Ask<IUserObject>(bones_[o].bone.Get());
            const ComPtr<IUserObject> under = kit::Ask<IUserObject>(bones_[std::size_t(parent)].bone.Get());
            if (child && under)
                under->MoveChild(child.Get(), nullptr);
        }
        // A second pass, after every bone has been moved. World reads the file's matrices and not
        // the bones', so the order of the objects does not matter.
        for (std::size_t o = 0; o < file_.objects.size(); ++o) {
            if (!bones_[o].bone)
                continue;
            // The file's matrices are absolute. Multiplying by the parent's inverse leaves the
            // part relative to it: a child at x = 8 under a parent at x = 5 gets 3.
            CMat4 local = World(o);
            // Reader makes one parent entry per object; the test for an empty list covers a
            // TdsFile filled in without one.
            if (const int parent = file_.parents.empty() ? -1 : file_.parents[o]; parent >= 0)
                local.Multiply(World(std::size_t(parent)).GetInverse());
            kinovane::BestEffort(bones_[o].bone->put_LocalMatrix(&local));
        }
    }

private:
    CMat4 World(std::size_t object) const
    {
        // An object without a matrix is taken to stand at the origin, unrotated.
        CMat4 world;
        if (file_.objects[object].hasMatrix)
            std::copy(file_.objects[object].matrix.begin(), file_.objects[object].matrix.end(), world.m);
        return world;
    }

    static int SmoothingBit(std::uint32_t mask)
    {
        // A face can be in several smoothing groups but gets only the lowest: mask 0x6 gives bit
        // 1. A mask of 0 gives slot 0, like mask 1.
        int bit = 0;
        while (bit < 31 && !(mask & (1u << bit)))
            ++bit;
        return mask == 0 ? 0 : bit;
    }

    ULONG SmoothingGroup(std::uint32_t mask)
    {
        const int bit = SmoothingBit(mask);
        // 0 means not asked for yet, so each bit makes at most one group for the whole file. A
        // failure is stored as ULONG(-1) and not tried again.
        if (smoothing_[bit] == 0) {
            ComPtr<ISmoothingGroup> group;
            model_->CreateSmoothingGroup(nullptr, 180.0f, group.put());
            smoothing_[bit] = group ? kit::IdOf(group.Get()) : ULONG(-1);
        }
        return smoothing_[bit];
    }

    ULONG TwoSidedGroup()
    {
        if (twoSided_ == 0) {
            const CBstr name = kit::AnsiBstr("TwoSidedMaterials");
            ComPtr<ISmoothingGroup> group;
            model_->CreateSmoothingGroup(name.Get(), 180.0f, group.put());
            twoSided_ = group ? kit::IdOf(group.Get()) : ULONG(-1);
        }
        return twoSided_;
    }

    // The material of each of the record's material groups and whether it
    // is two-sided; ULONG(-1) for a name the model does not hold.
    std::vector<std::pair<ULONG, bool>> GroupMaterials(const TdsMesh& record)
    {
        // Has one entry per material group in the same order, since Place and Write use one index
        // for both lists.
        std::vector<std::pair<ULONG, bool>> found;
        for (const TdsMaterialGroup& materialGroup : record.materialGroups) {
            const CBstr name = kit::AnsiBstr(materialGroup.material);
            ComPtr<IMaterial> material;
            ULONG id = ULONG(-1);
            bool twoSided = false;
            if (SUCCEEDED(model_->GetMaterialByName(name.Get(), material.put())) && material) {
                id = kit::IdOf(material.Get());
                for (const auto& [known, sides] : materials_)
                    if (known == id)
                        twoSided = sides;
            }
            found.emplace_back(id, twoSided);
        }
        return found;
    }

    // One object's records and what they take in the default mesh.
    struct Placed {
        const TdsMesh* record = nullptr;
        BYTE bone = 0;
        ULONG group = 0;
        std::vector<std::pair<ULONG, bool>> materials;
        std::size_t faces = 0; // its own and the backs of two-sided ones
    };

    // The record's face group, materials and smoothing groups, made in the
    // order in which its faces name them.
    Placed Place(const TdsMesh& record, BYTE bone)
    {
        Placed entry;
        entry.record = &record;
        entry.bone = bone;
        ComPtr<IGroup> group;
        model_->CreateGroup(nullptr, group.put());
        entry.group = kit::IdOf(group.Get());
        entry.materials = GroupMaterials(record);
        const std::size_t own = record.faces.size();
        // Called only to fill smoothing_. Write runs under the mesh lock, creates nothing and
        // reads the ids from there.
        for (std::size_t f = 0; f < own && f < record.smoothing.size(); ++f)
            SmoothingGroup(record.smoothing[f]);
        // Each listing of a face under a two-sided material adds its back.
        entry.faces = own;
        // This count must match what Write appends, since the face array is grown by it. Ten faces
        // with four of them listed under a two-sided material take 14 places; a face listed twice
        // there adds two backs.
        for (std::size_t g = 0; g < entry.materials.size(); ++g)
            if (entry.materials[g].second)
                for (std::uint16_t at : record.materialGroups[g].faces)
                    entry.faces += at < own ? 1 : 0;
        if (entry.faces > own)
            TwoSidedGroup();
        return entry;
    }

    // The record's vertices and faces into their places in the locked mesh,
    // its faces naming its vertices from `first` on.
    void Write(const Placed& entry, tagVornVertex* vertices, USHORT first, tagVornTriangle* faces) const
    {
        const TdsMesh& record = *entry.record;
        for (std::size_t i = 0; i < record.points.size(); ++i) {
            tagVornVertex& vertex = vertices[i];
            // Clears every field first; the vertex then follows its one bone with full weight.
            vertex = {};
            vertex.x = record.points[i][0];
            vertex.y = record.points[i][1];
            vertex.z = record.points[i][2];
            vertex.matrixIndex[0] = entry.bone;
            vertex.blend0 = 1.0f;
        }
        const std::size_t own = record.faces.size();
        // A corner beyond the shorter of the two lists keeps the zero coordinates set by the
        // clearing.
        const std::size_t uvLimit = std::min(record.points.size(), record.uvs.size());
        for (std::size_t f = 0; f < own; ++f) {
            tagVornTriangle& face = faces[f];
            face = {};
            const TdsFace& file = record.faces[f];
            // Second and third corner change places, which reverses the winding; the axis change
            // alone is a rotation and leaves it as it was. Face (0, 1, 2) with `first` 108 becomes
            // 108, 110, 109, and each corner takes its texture coordinates through the same order.
            const USHORT corners[3] = {file.a, file.c, file.b};
            for (int c = 0; c < 3; ++c) {
                face.index[c] = USHORT(first + corners[c]);
                // The v coordinate is turned upside down: 0.25 becomes 0.75.
                if (corners[c] < uvLimit)
                    face.uv[c] = {record.uvs[corners[c]][0], 1.0f - record.uvs[corners[c]][1]};
            }
            // No material until a group below names this face.
            face.matID = ULONG(-1);
            face.groupID = entry.group;
            face.smoothID = f < record.smoothing.size() ? smoothing_[SmoothingBit(record.smoothing[f])] : ULONG(-1);
        }
        // Backs go behind all of the record's own faces, so the file's face numbers stay valid as
        // indices while they are added.
        std::size_t next = own;
        for (std::size_t g = 0; g < entry.materials.size(); ++g) {
            const auto [id, twoSided] = entry.materials[g];
            for (std::uint16_t at : record.materialGroups[g].faces) {
                if (at >= own)
                    continue;
                // A face listed in several groups ends up with the last one's material, while each
                // back keeps the material of the group that added it.
                faces[at].matID = id;
                if (twoSided) {
                    // The back of a two-sided face: winding and normals turned.
                    tagVornTriangle back = faces[at];
                    std::swap(back.index[1], back.index[2]);
                    std::swap(back.uv[1], back.uv[2]);
                    std::swap(back.normals[1], back.normals[2]);
                    for (tagVertex3d& n : back.normals)
                        n = {-n.x, -n.y, -n.z};
                    // Front and back share their vertices but not their smoothing group.
                    back.smoothID = twoSided_;
                    faces[next++] = back;
                }
            }
        }
    }

    struct BoneEntry {
        ComPtr<IBone> bone;
        BYTE id = 0;
    };

    const TdsFile& file_;
    IModel* model_;
    ISkeleton* skeleton_;
    IMesh* mesh_;
    std::vector<std::pair<ULONG, bool>> materials_;
    std::vector<BoneEntry> bones_;
    // Ids by mask bit: 0 for not made yet, ULONG(-1) for a failed attempt.
    ULONG smoothing_[32] = {};
    ULONG twoSided_ = 0;
};

} // namespace

bool ReadTdsFile(std::span<const std::uint8_t> bytes, TdsFile& file, kit::FormatError& error)
{
    // Both outputs are reset first, so nothing from an earlier read remains in them.
    file = TdsFile();
    error = kit::FormatError();
    return Reader(bytes, file, error).Read();
}

TdsReporter ReplaceTdsReporter(TdsReporter reporter)
{
    return ReporterSlot().Replace(std::move(reporter));
}

int BuildTds(const TdsFile& file, ICharacter* target)
{
    ComPtr<IModel> model;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IMesh> mesh;
    // These tests and the vertex count below come before the first change to the target, so code 1
    // from here leaves it as it was.
    if (!target || FAILED(target->GetModel(model.put())) || !model || FAILED(target->GetSkeleton(skeleton.put())) ||
        !skeleton || FAILED(target->GetDefaultMesh(mesh.put())) || !mesh)
        return 1;
    LONG existing = 0;
    std::size_t points = 0;
    for (const TdsObject& object : file.objects)
        for (const TdsMesh& record : object.meshes)
            points += record.points.size();
    // Face indices are 16 bits wide, so the mesh can address 65,536 vertices in total. With 60,000
    // already there, at most 5,536 more are accepted.
    if (FAILED(mesh->GetVertexCount(&existing)) || points > std::size_t(65536 - existing))
        return 1;
    try {
        ComPtr<IAnimation> animation;
        target->CreateAnimation(nullptr, animation.put());
        Builder builder(file, model.Get(), skeleton.Get(), mesh.Get());
        builder.Materials();
        builder.Bones();
        builder.Meshes();
        builder.Hierarchy();
        return 0;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

int C3dsImport::Import(const char* path, ICharacter* target, ICharacter*, HWND parent)
{
    return kit::ImportFile<TdsFile>(path, ReadTdsFile, [&](const TdsFile& file) {
        const int code = BuildTds(file, target);
        // The total passes 65,535 exactly when Reader skipped a point list. The rest has been
        // imported by then, so the code stays 0; without a parent window nothing is shown.
        if (code == 0 && file.vertexTotal > 65535 && parent) {
            const char* text = "Vertex count has exceeded maximum of 65535, aborting import";
            if (const TdsReporter reporter = ReporterSlot().Current())
                reporter(parent, text, "3DS Importer");
            else
                MessageBoxA(parent, text, "3DS Importer", MB_OK);
        }
        return code;
    });
}

} // namespace kinovane::tds
