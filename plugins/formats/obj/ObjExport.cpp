/*
 * Writes a character's default mesh as OBJ text and its materials as an MTL file beside it. Export
 * builds and saves the MTL first, because the OBJ text names the library only if that save
 * succeeded. ObjText then welds positions, texture coordinates and normals into three separate
 * numbered lists, writes each list, and writes the faces sorted by material, group and smoothing
 * group with 1-based numbers into those lists. Both texts are built whole in memory before they go
 * to disk. Failures reach the caller as small result codes, with std::bad_alloc caught at the end
 * of Export.
 */
#include "ObjFormats.h"
#include "com/BestEffort.h"
#include "FileSave.h"
#include "FormatHandlers.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <numeric>
#include <tuple>

namespace kinovane::obj {

namespace {

// Text written with the C number form whatever the locale, lines ending
// in CR LF as Windows programs read them.
class TextOut {
public:
    // Each operator returns the stream so that one statement can build a line; nothing ends a line
    // except End.
    TextOut& operator<<(std::string_view text)
    {
        text_.append(text);
        return *this;
    }
    // The shortest text that reads back as the same float: six significant
    // digits would move a point of a large model by more than 1e-5.
    TextOut& operator<<(float value)
    {
        // 32 characters hold the shortest form of any float. If the conversion failed, the
        // appended range would be empty, so no half-written number gets into the text.
        char buffer[32];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        text_.append(buffer, error == std::errc() ? end : buffer);
        return *this;
    }
    // Counts and indices are cast to long where they are written: a plain int would convert
    // equally well to float and to long, and the call would be ambiguous.
    TextOut& operator<<(long value)
    {
        char buffer[24];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        text_.append(buffer, error == std::errc() ? end : buffer);
        return *this;
    }
    TextOut& End()
    {
        text_.append("\r\n");
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The two End calls at the bottom close the last comment line and add an empty one, so the
// statements start after a gap.
void Header(TextOut& out, const char* kind)
{
    out << "# Wavefront " << kind;
    out.End() << "# Created by Kinovane 1.3.3";
    out.End() << "# https://kinovane.example.org/";
    out.End().End();
}

// A name or path as one line of the file: a line end inside it would start
// a statement of its own.
std::string OneLine(std::string text)
{
    // Each character is replaced by itself, so a CR LF pair becomes two spaces: "Paint\r\nf 9 9 9"
    // turns into "Paint  f 9 9 9". The OBJ and MTL texts both take names through here, which keeps
    // "usemtl" and "newmtl" equal.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// A null object gives an empty name. The last character is set to zero after the call, so a name
// that fills the buffer still ends inside it.
std::string NameOf(IUserObject* object)
{
    wchar_t name[256] = {};
    if (object)
        object->GetName(name, LONG(std::size(name)));
    name[std::size(name) - 1] = 0;
    return OneLine(WideToAnsi(static_cast<const wchar_t*>(name)));
}

void Colour(TextOut& out, const char* keyword, OLE_COLOR colour)
{
    out << keyword;
    // An OLE_COLOR keeps red in its lowest byte, so shifts of 0, 8 and 16 give red, green and blue
    // in the order MTL wants. The factor is 1/255: a byte of 128 is written as about 0.502.
    for (int shift = 0; shift < 24; shift += 8)
        out << " " << float((colour >> shift & 0xFF) * 0.003921569f);
    out.End();
}

// The MTL text of the model's materials; empty without any.
std::string MtlText(IModel* model)
{
    // An empty result makes Export skip the MTL file and the "mtllib" line together.
    LONG count = 0;
    if (FAILED(model->get_MaterialCount(&count)) || count == 0)
        return {};
    ComPtr<IUserObject> folder;
    if (FAILED(model->GetMaterials(folder.put())) || !folder)
        return {};
    TextOut out;
    Header(out, "MTL");
    kit::EachChild<IMaterial>(folder.Get(), [&](IMaterial* material) {
        const ComPtr<IUserObject> object = kit::Ask<IUserObject>(material);
        out << "newmtl " << NameOf(object.Get());
        out.End() << "illum 2";
        // These values stay when a getter fails, so a material that cannot be read in full is
        // still written, as opaque and black where nothing was given.
        float transparency = 0.0f, shininess = 0.0f;
        OLE_COLOR ambient = 0, diffuse = 0, specular = 0, emissive = 0;
        kinovane::BestEffort(material->get_Transparency(&transparency));
        kinovane::BestEffort(material->get_Shininess(&shininess));
        kinovane::BestEffort(material->get_Ambient(&ambient));
        kinovane::BestEffort(material->get_diffuse(&diffuse));
        kinovane::BestEffort(material->get_specular(&specular));
        kinovane::BestEffort(material->get_Emissive(&emissive));
        // MTL's "d" is opacity, the reverse of the model's transparency: 0.25 transparent is
        // written as "d 0.75".
        out.End() << "d " << float(1.0f - transparency);
        out.End();
        Colour(out, "ka", ambient);
        Colour(out, "kd", diffuse);
        Colour(out, "ks", specular);
        Colour(out, "ke", emissive);
        out << "ns " << shininess;
        out.End();
        kit::EachChild<ITextureLayer>(material, [&](ITextureLayer* layer) {
            ComPtr<ITexture> texture;
            LONG type = 0;
            // A type that cannot be read stays 0 and so falls to "map_kd" below, as does any type
            // other than 1, 2 or 3.
            kinovane::BestEffort(layer->get_type(&type));
            if (FAILED(layer->get_Texture(texture.put())) || !texture)
                return;
            BSTR held = nullptr;
            if (FAILED(texture->get_path(&held)))
                return;
            const CBstr path(held);
            // A layer without a path writes no line, since a map keyword needs a file name after
            // it.
            if (TextOf(path.Get()).empty())
                return;
            out << (type == 1   ? "map_ks "
                    : type == 2 ? "map_ka "
                    : type == 3 ? "map_bump "
                                : "map_kd ")
                << OneLine(WideToAnsi(TextOf(path.Get())));
            out.End();
        });
    });
    return out.Text();
}

// Positions welded through a grid of 32 cells per axis over the bounding
// box: a vertex closer than 1e-6 to a point already made (searched in its
// cell and the 26 around it) is that point.
class PointGrid {
public:
    // All 32 x 32 x 32 = 32768 cells start at -1, an empty chain. The box only decides how points
    // spread over the cells; whether two points weld is decided by their distance.
    PointGrid(const tagVertex3d& min, const tagVertex3d& max) : min_(min), heads_(kCells * kCells * kCells, -1)
    {
        size_[0] = max.x - min.x, size_[1] = max.y - min.y, size_[2] = max.z - min.z;
    }

    // Returns the 0-based number of the point. The first vertex at a place fixes the written
    // position, and later ones are measured against it, not against each other.
    int Weld(const tagVornVertex& v)
    {
        const float p[3] = {v.x, v.y, v.z}, low[3] = {min_.x, min_.y, min_.z};
        int cell[3];
        for (int a = 0; a < 3; ++a)
            // A flat axis has one cell.
            cell[a] =
                size_[a] > 0.0f ? std::clamp(int(float(kCells - 1) * (p[a] - low[a]) / size_[a]), 0, kCells - 1) : 0;
        // Two points less than 1e-6 apart can lie on either side of a cell border, so the
        // neighbours are searched too, cut off at the edges of the grid.
        for (int z = std::max(cell[2] - 1, 0); z <= std::min(cell[2] + 1, kCells - 1); ++z)
            for (int y = std::max(cell[1] - 1, 0); y <= std::min(cell[1] + 1, kCells - 1); ++y)
                for (int x = std::max(cell[0] - 1, 0); x <= std::min(cell[0] + 1, kCells - 1); ++x)
                    for (int at = heads_[Index(x, y, z)]; at >= 0; at = points_[std::size_t(at)].next) {
                        const Point& point = points_[std::size_t(at)];
                        const float d[3] = {point.p[0] - p[0], point.p[1] - p[1], point.p[2] - p[2]};
                        // Compares squares, (1e-6)^2 = 1e-12, which saves a square root for each
                        // candidate.
                        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1e-12f)
                            return at;
                    }
        const int made = int(points_.size());
        // The new point takes the old head of its cell as its next and only then becomes the head;
        // the other way round it would link to itself and the search would never end.
        points_.push_back({{p[0], p[1], p[2]}, heads_[Index(cell[0], cell[1], cell[2])]});
        heads_[Index(cell[0], cell[1], cell[2])] = made;
        return made;
    }

    void Write(TextOut& out) const
    {
        out << "# " << long(points_.size()) << " vertices";
        out.End();
        // Written in the order of their making, so the point numbered n by Weld is the file's
        // vertex n + 1. The face lines depend on this order.
        for (const Point& point : points_) {
            out << "v " << point.p[0] << " " << point.p[1] << " " << point.p[2];
            out.End();
        }
    }

private:
    static constexpr int kCells = 32;
    // x runs fastest, then y, then z; the highest cell is 31 + 32 * (31 + 32 * 31) = 32767, the
    // last of `heads_`.
    static std::size_t Index(int x, int y, int z) { return std::size_t(x + kCells * (y + kCells * z)); }
    struct Point {
        float p[3];
        // Index of the next point in the same cell, -1 at the end of the chain. An index stays
        // valid when `points_` grows, where a pointer would not.
        int next;
    };
    tagVertex3d min_;
    float size_[3];
    std::vector<int> heads_;
    std::vector<Point> points_;
};

// Texture coordinates welded through 128 x 128 cells: closer than 1e-4 is one.
class UvGrid {
public:
    UvGrid() : heads_(kCells * kCells, -1) {}

    // The cell is found as for positions but with a fixed scale: 0.5 falls into cell 64, and
    // coordinates outside 0 to 1 collect in the edge cells, where the distance still tells them
    // apart.
    int Weld(const tagVertex2d& uv)
    {
        // The value is bounded before it is turned into an int, because converting a NaN or a huge
        // float is undefined. A value that is not finite goes to cell 0.
        const int cx = std::clamp(int(std::isfinite(uv.x) ? std::clamp(uv.x * kCells, -1.0f, float(kCells)) : 0.0f), 0,
                                  kCells - 1);
        const int cy = std::clamp(int(std::isfinite(uv.y) ? std::clamp(uv.y * kCells, -1.0f, float(kCells)) : 0.0f), 0,
                                  kCells - 1);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= kCells || y >= kCells)
                    continue;
                for (int at = heads_[std::size_t(x + kCells * y)]; at >= 0; at = entries_[std::size_t(at)].next) {
                    const Entry& e = entries_[std::size_t(at)];
                    const float du = e.uv.x - uv.x, dv = e.uv.y - uv.y;
                    // Squared again: (1e-4)^2 = 1e-8. A NaN fails this comparison, so such a
                    // coordinate gets an entry of its own.
                    if (du * du + dv * dv < 1e-8f)
                        return at;
                }
            }
        const int made = int(entries_.size());
        entries_.push_back({uv, heads_[std::size_t(cx + kCells * cy)]});
        heads_[std::size_t(cx + kCells * cy)] = made;
        return made;
    }
    std::size_t Count() const { return entries_.size(); }

    void Write(TextOut& out) const
    {
        out << "# " << long(entries_.size()) << " texture vertices";
        out.End();
        for (const Entry& e : entries_) {
            // The mesh holds v with the opposite sign to the file: a stored -0.1 is written as
            // 0.1. The weld works on the stored values, so the sign changes only here.
            out << "vt " << e.uv.x << " " << float(-e.uv.y);
            out.End();
        }
    }

private:
    static constexpr int kCells = 128;
    struct Entry {
        tagVertex2d uv;
        int next;
    };
    std::vector<int> heads_;
    std::vector<Entry> entries_;
};

// Normals by direction: two unit normals whose dot product is within 1e-7
// of 1 are one.
class NormalHash {
public:
    NormalHash() : heads_(4096, -1) {}

    // The normal is brought to unit length first, so the dot product below measures direction
    // alone. One of zero length is kept as it is; its dot product is never above 0, so it gets its
    // own entry each time.
    int Weld(tagVertex3d n)
    {
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0.0f && std::isfinite(length))
            n = {n.x / length, n.y / length, n.z / length};
        // The bucket depends on x only: -1 gives 2048 - 2047 = 1, 0 gives 2048 and 1 gives 4095.
        // Normals with the same x therefore meet in one chain, whatever their y and z.
        const std::size_t bucket = std::size_t(
            std::clamp(2048 - int(std::isfinite(n.x) ? -2047.0f * std::clamp(n.x, -1.0f, 1.0f) : 0.0f), 1, 4095));
        for (int at = heads_[bucket]; at >= 0; at = entries_[std::size_t(at)].next) {
            const tagVertex3d& e = entries_[std::size_t(at)].n;
            const float dot = e.x * n.x + e.y * n.y + e.z * n.z;
            // Floats just below 1 are about 6e-8 apart, so this accepts a product one step below 1
            // but not two (about 1.2e-7). A product rounded to slightly above 1 passes as well.
            if (dot > 0.0f && 1.0f - dot < 1e-7f)
                return at;
        }
        const int made = int(entries_.size());
        entries_.push_back({n, heads_[bucket]});
        heads_[bucket] = made;
        return made;
    }

    void Write(TextOut& out) const
    {
        out << "# " << long(entries_.size()) << " normals";
        out.End();
        for (const Entry& e : entries_) {
            out << "vn " << e.n.x << " " << e.n.y << " " << e.n.z;
            out.End();
        }
    }

private:
    struct Entry {
        tagVertex3d n;
        int next;
    };
    std::vector<int> heads_;
    std::vector<Entry> entries_;
};

// Widened to a signed type so that "no ID" sorts first. As a ULONG it would be 4294967295 and sort
// after all real IDs.
long long Key(ULONG id)
{
    return id == ULONG(-1) ? -1 : (long long)id;
}

// The 1-based place of the child with this ID among the folder's children; 0 for none.
long ChildPositionByID(IUserObject* folder, ULONG id)
{
    long position = 0, found = 0;
    kit::EachChild<IUserObject>(folder, [&](IUserObject* child) {
        ++position;
        DWORD childId = 0;
        // `found` is set once and then left alone; the walk goes on over the remaining children
        // without changing it. Children whose ID cannot be read are still counted, so the places
        // stay true to the folder.
        if (!found && SUCCEEDED(child->GetID(&childId)) && childId == id)
            found = position;
    });
    return found;
}

// The OBJ text of the mesh; `mtl` the MTL file's name for "mtllib", empty for none.
std::string ObjText(IUserObject* character, IModel* model, IMesh* mesh, const std::string& mtl)
{
    TextOut out;
    Header(out, "OBJ");
    if (!mtl.empty()) {
        out << "mtllib " << mtl;
        out.End();
    }
    // If the box cannot be read and both corners stay zero, every axis counts as flat and all
    // points share one cell: slower to search, but welded the same.
    tagVertex3d min{}, max{};
    kinovane::BestEffort(mesh->GetBoundingBox(1, &min, &max));
    CMeshLock lock(mesh);
    if (!lock.Locked())
        throw std::bad_alloc();
    const std::size_t faceCount = std::size_t(lock.faceCount);
    PointGrid points(min, max);
    // Maps each mesh vertex to its welded point. Faces keep mesh indices, so each face line goes
    // through this table.
    std::vector<int> pointOf(std::size_t(lock.vertexCount));
    for (std::size_t i = 0; i < pointOf.size(); ++i)
        pointOf[i] = points.Weld(lock.vertices[i]);
    points.Write(out);

    UvGrid uvs;
    // One entry per face corner, at face * 3 + corner; `normalOf` below uses the same places, so
    // one index finds both when the faces are written.
    std::vector<int> uvOf(faceCount * 3);
    for (std::size_t f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            uvOf[f * 3 + std::size_t(c)] = uvs.Weld(lock.faces[f].uv[c]);
    uvs.Write(out);

    // The corner normals the faces hold: the ones the mesh shows and an
    // import gave it.
    const bool withNormals = faceCount > 0;
    NormalHash normals;
    std::vector<int> normalOf(faceCount * 3);
    for (std::size_t f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            normalOf[f * 3 + std::size_t(c)] = normals.Weld(lock.faces[f].normals[c]);
    if (withNormals)
        normals.Write(out);

    // Faces by material, then group, then smoothing group, each in mesh order.
    std::vector<std::size_t> order(faceCount);
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Sorts face numbers, not the locked faces, so the mesh stays unchanged. Stability is what
    // keeps mesh order among faces with equal keys.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const tagVornTriangle &x = lock.faces[a], &y = lock.faces[b];
        return std::tuple(Key(x.matID), Key(x.groupID), Key(x.smoothID)) <
               std::tuple(Key(y.matID), Key(y.groupID), Key(y.smoothID));
    });
    ComPtr<IUserObject> smoothingFolder;
    kinovane::BestEffort(model->GetSmoothingGroups(smoothingFolder.put()));
    // An empty string for no ID, an unknown ID or an unnamed object; the callers then leave the
    // statement out.
    auto nameOf = [&](ULONG id) {
        ComPtr<IUserObject> object;
        return id != ULONG(-1) && SUCCEEDED(character->GetObjectByID(id, object.put())) && object ? NameOf(object.Get())
                                                                                                  : std::string();
    };
    const bool withUvs = uvs.Count() > 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const tagVornTriangle& face = lock.faces[order[i]];
        const tagVornTriangle* previous = i ? &lock.faces[order[i - 1]] : nullptr;
        // A new material also counts as a new group, and a new group also restates the smoothing
        // group, so each run of faces begins with its own statements and does not lean on the run
        // before.
        const bool newMaterial = !previous || previous->matID != face.matID;
        const bool newGroup = newMaterial || previous->groupID != face.groupID;
        if (newMaterial && face.matID != ULONG(-1))
            if (const std::string name = nameOf(face.matID); !name.empty()) {
                out << "usemtl " << name;
                out.End();
            }
        if (newGroup && face.groupID != ULONG(-1))
            if (const std::string name = nameOf(face.groupID); !name.empty()) {
                out << "g " << name;
                out.End();
            }
        // `previous` is null only for the first face, where `newGroup` is already true, so it is
        // not read there.
        if (newGroup || previous->smoothID != face.smoothID) {
            if (face.smoothID == ULONG(-1))
                out << "s off";
            else
                out << "s " << ChildPositionByID(smoothingFolder.Get(), face.smoothID);
            out.End();
        }
        out << "f";
        // Corners go out in reverse winding, first, third, second. A triangle 0 1 2 over three
        // distinct points is written "f 1/1/1 3/3/3 2/2/2".
        for (int c : {0, 2, 1}) {
            const std::size_t at = order[i] * 3 + std::size_t(c);
            const LONG vertex = face.index[c];
            // An index past the vertices is written as point 1, so `pointOf` is not read beyond
            // its end.
            out << " " << long(vertex < lock.vertexCount ? pointOf[std::size_t(vertex)] + 1 : 1);
            if (withUvs)
                out << "/" << long(uvOf[at] + 1);
            // With no texture number between them, both slashes must stay, as in "1//1"; a single
            // one would make the normal read as a texture coordinate.
            if (withNormals)
                out << (withUvs ? "/" : "//") << long(normalOf[at] + 1);
        }
        out.End();
    }
    return out.Text();
}

// The MTL file's path: the OBJ path with its last extension replaced.
std::string MtlPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.find_last_of('.');
    // The dot counts only when it comes after the last slash: "a.b\\model" becomes
    // "a.b\\model.mtl" and "spider.v1.obj" becomes "spider.v1.mtl".
    const std::size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    return path.substr(0, cut) + ".mtl";
}

bool Save(const std::string& path, const std::string& text)
{
    const std::wstring target = AnsiToWide(path);
    // The result of the write is handed back through the callback, so an incomplete write can make
    // the whole save fail.
    return SUCCEEDED(SaveFileReplacing(target.c_str(),
                                       [&](HANDLE handle) { return WriteAllBytes(handle, text.data(), text.size()); }));
}

} // namespace

// Returns 0 when the OBJ is written, 1 without a source, model or default mesh, 2 for an empty
// path or an OBJ that cannot be saved, and 3 when memory runs out. The path is tested first, so 2
// wins over 1 when both apply.
int CObjExport::Export(const char* path, ICharacter* source, IUserObject*, HWND)
{
    if (!path || !*path)
        return 2;
    ComPtr<IModel> model;
    ComPtr<IMesh> mesh;
    const ComPtr<IUserObject> character = kit::Ask<IUserObject>(source);
    if (!source || !character || FAILED(source->GetModel(model.put())) || !model ||
        FAILED(source->GetDefaultMesh(mesh.put())) || !mesh)
        return 1;
    try {
        const std::string mtlPath = MtlPath(path);
        const std::string mtl = MtlText(model.Get());
        std::string mtlName;
        // A library that cannot be saved does not fail the export: the name stays empty and the
        // OBJ is written without "mtllib".
        if (!mtl.empty() && Save(mtlPath, mtl)) {
            // Only the file name goes into the OBJ, so the two files can be moved together to
            // another folder.
            const std::size_t slash = mtlPath.find_last_of("\\/");
            mtlName = slash == std::string::npos ? mtlPath : mtlPath.substr(slash + 1);
        }
        const std::string obj = ObjText(character.Get(), model.Get(), mesh.Get(), mtlName);
        return Save(path, obj) ? 0 : 2;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

} // namespace kinovane::obj
