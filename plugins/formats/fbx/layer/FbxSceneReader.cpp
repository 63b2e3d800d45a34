// The meaning of a 7.x file's records: objects joined by connections
// (models, geometry, materials, textures, skin deformers and their
// clusters, animation stacks, layers, curve nodes and curves) and the
// global settings' time mode. Every index a file gives is checked against
// its array, and a file whose model parents loop is refused, so that a
// scene this gives back can be walked without further checks.
#include "FbxContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kinovane::fbx {

namespace {

// The value at `i` as a number or text, with a fallback when missing.
double NumberAt(const FbxRecord& record, std::size_t i, double fallback = 0.0) noexcept
{
    return i < record.values.size() && FbxIsNumber(record.values[i]) ? FbxNumber(record.values[i]) : fallback;
}

// The text value at `i` in place (empty when it is no text): the reader
// compares most texts it meets with a word and keeps few, so it copies
// only those it keeps.
std::string_view TextAt(const FbxRecord& record, std::size_t i) noexcept
{
    if (i >= record.values.size() || record.values[i].type != 'S')
        return {};
    const FbxBytes& bytes = record.values[i].bytes;
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string_view ChildText(const FbxRecord& record, const char* name) noexcept
{
    const FbxRecord* child = record.Child(name);
    return child ? TextAt(*child, 0) : std::string_view();
}

// An object's own name: binary files write "name\0\1Class", text files
// "Class::name".
std::string PlainName(std::string_view stored)
{
    const std::size_t binary = stored.find(std::string_view("\0\x01", 2));
    if (binary != std::string_view::npos)
        return std::string(stored.substr(0, binary));
    const std::size_t text = stored.find("::");
    return std::string(text == std::string_view::npos ? stored : stored.substr(text + 2));
}

bool IsArray(const FbxValue& value) noexcept
{
    return value.type != 0 && std::strchr("bcilfd", value.type) != nullptr;
}

// The first array value of a child record; null when there is none.
const FbxValue* ArrayOf(const FbxRecord& record, const char* name) noexcept
{
    const FbxRecord* child = record.Child(name);
    if (!child)
        return nullptr;
    for (const FbxValue& value : child->values)
        if (IsArray(value))
            return &value;
    return nullptr;
}

// Calls body(number) with number(i) giving element i of the array as a
// double, and answers what body answers. The element type is chosen once
// for the array, not once for each element: a mesh's arrays hold
// thousands of them.
template <class Body>
bool WithNumbers(const FbxValue& value, Body&& body)
{
    const std::uint8_t* bytes = value.bytes.data();
    switch (value.type) {
    case 'd':
        return body([bytes](std::size_t i) noexcept { return FbxElementAt<double>(bytes, i); });
    case 'f':
        return body([bytes](std::size_t i) noexcept { return double(FbxElementAt<float>(bytes, i)); });
    case 'l':
        return body([bytes](std::size_t i) noexcept { return double(FbxElementAt<std::int64_t>(bytes, i)); });
    case 'b':
    case 'c':
        return body([bytes](std::size_t i) noexcept { return double(bytes[i]); });
    default:
        return body([bytes](std::size_t i) noexcept { return double(FbxElementAt<std::int32_t>(bytes, i)); });
    }
}

// The same with integer(i) giving element i as an integer; reals are
// rounded down.
template <class Body>
bool WithIntegers(const FbxValue& value, Body&& body)
{
    const std::uint8_t* bytes = value.bytes.data();
    switch (value.type) {
    case 'l':
        return body([bytes](std::size_t i) noexcept { return FbxElementAt<std::int64_t>(bytes, i); });
    case 'i':
        return body([bytes](std::size_t i) noexcept { return std::int64_t(FbxElementAt<std::int32_t>(bytes, i)); });
    case 'b':
    case 'c':
        return body([bytes](std::size_t i) noexcept { return std::int64_t(bytes[i]); });
    case 'f':
        return body([bytes](std::size_t i) noexcept {
            return std::int64_t(std::floor(double(FbxElementAt<float>(bytes, i))));
        });
    default:
        return body(
            [bytes](std::size_t i) noexcept { return std::int64_t(std::floor(FbxElementAt<double>(bytes, i))); });
    }
}

std::string_view TextView(const FbxValue& value) noexcept
{
    return {reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()};
}

// A Properties70 list by name (a P record: name, type, label, flags,
// values). An object holds a few dozen properties and is asked for a few:
// a walk through them costs less than an index of their names would.
class PropertyList {
public:
    explicit PropertyList(const FbxRecord& object) : list_(object.Child("Properties70")) {}

    // The first property of that name, as an index would keep it.
    const FbxRecord* Find(std::string_view name) const noexcept
    {
        if (list_)
            for (const FbxRecord& p : list_->children)
                if (p.name == "P" && !p.values.empty() && p.values[0].type == 'S' && TextView(p.values[0]) == name)
                    return &p;
        return nullptr;
    }
    double Number(std::string_view name, double fallback) const noexcept
    {
        const FbxRecord* p = Find(name);
        return p ? NumberAt(*p, 4, fallback) : fallback;
    }
    FbxVector3 Vector(std::string_view name, const FbxVector3& fallback) const noexcept
    {
        const FbxRecord* p = Find(name);
        if (!p)
            return fallback;
        return {NumberAt(*p, 4, fallback[0]), NumberAt(*p, 5, fallback[1]), NumberAt(*p, 6, fallback[2])};
    }

private:
    const FbxRecord* list_;
};

struct Link {
    std::int64_t child = 0, parent = 0;
    std::string_view property; // empty for object-to-object; the text lies in the records
};

// Values by object ID in one sorted block; where a file gives an ID twice,
// the later object wins, as an assignment into a map would leave it.
template <class T>
class IdIndex {
public:
    void Add(std::int64_t id, T value) { entries_.push_back({id, value}); }
    void Seal()
    {
        FbxKeepLastOfEachKey(entries_, [](const Entry& e) { return e.id; });
    }
    const T* Find(std::int64_t id) const noexcept
    {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                                         [](const Entry& e, std::int64_t wanted) { return e.id < wanted; });
        return at != entries_.end() && at->id == id ? &at->value : nullptr;
    }

private:
    struct Entry {
        std::int64_t id;
        T value;
    };
    std::vector<Entry> entries_;
};

// The links by their parent's or their child's ID, each in file order.
class LinkIndex {
public:
    void Build(const std::vector<Link>& links, std::int64_t Link::*key)
    {
        links_ = &links;
        key_ = key;
        order_.resize(links.size());
        for (std::size_t i = 0; i < links.size(); ++i)
            order_[i] = std::uint32_t(i);
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return links[a].*key < links[b].*key; });
    }
    // Calls visit(link) for each link of that ID in file order; stops when
    // visit answers false.
    template <class Visit>
    void Each(std::int64_t id, Visit&& visit) const
    {
        const auto first = std::lower_bound(order_.begin(), order_.end(), id,
                                            [&](std::uint32_t i, std::int64_t v) { return (*links_)[i].*key_ < v; });
        for (auto at = first; at != order_.end() && (*links_)[*at].*key_ == id; ++at)
            if (!visit((*links_)[*at]))
                return;
    }

private:
    const std::vector<Link>* links_ = nullptr;
    std::int64_t Link::*key_ = nullptr;
    std::vector<std::uint32_t> order_;
};

class SceneReader {
public:
    SceneReader(const FbxRecordList& top, FbxScene& scene, ReadError& error) : top_(top), scene_(scene), error_(error)
    {
    }

    bool Run()
    {
        const FbxRecord* header = Top("FBXHeaderExtension");
        if (header && NumberAt(header->Child("EncryptionType") ? *header->Child("EncryptionType") : *header, 0) != 0)
            return Fail(ReadFault::Unsupported, "a protected FBX file");
        const FbxRecord* objects = Top("Objects");
        if (!objects)
            return Fail(ReadFault::Unsupported, "an FBX file without objects");
        Settings();
        Connections();
        for (const FbxRecord& object : objects->children)
            if (!object.values.empty() && FbxIsNumber(object.values[0]))
                objects_.Add(object.values[0].integer, &object);
        objects_.Seal();
        return Models(*objects) && Parents() && Materials(*objects) && Geometry(*objects) && Takes(*objects);
    }

private:
    bool Fail(ReadFault fault, const char* what)
    {
        error_.fault = fault;
        error_.what = what;
        return false;
    }

    const FbxRecord* Top(const char* name) const
    {
        for (const FbxRecord& record : top_)
            if (record.name == name)
                return &record;
        return nullptr;
    }

    void Settings()
    {
        const FbxRecord* settings = Top("GlobalSettings");
        if (!settings)
            return;
        const PropertyList p(*settings);
        scene_.timeMode = int(p.Number("TimeMode", 0));
        scene_.customFrameRate = p.Number("CustomFrameRate", -1.0);
    }

    void Connections()
    {
        const FbxRecord* connections = Top("Connections");
        if (!connections)
            return;
        for (const FbxRecord& c : connections->children) {
            if (c.name != "C" || c.values.size() < 3 || !FbxIsNumber(c.values[1]) || !FbxIsNumber(c.values[2]))
                continue;
            const std::string_view kind = c.values[0].type == 'S' ? TextView(c.values[0]) : std::string_view();
            Link link{c.values[1].integer, c.values[2].integer, {}};
            if (kind == "OP")
                link.property = c.values.size() > 3 && c.values[3].type == 'S' ? TextView(c.values[3]) : "";
            else if (kind != "OO")
                continue;
            links_.push_back(link);
        }
        byParent_.Build(links_, &Link::parent);
        byChild_.Build(links_, &Link::child);
    }

    // Calls visit(object) for the objects of a kind joined under `parent`
    // (through `property` when one is given), in connection order; stops
    // when visit answers false.
    template <class Visit>
    void EachChildOf(std::int64_t parent, const char* kind, const char* property, Visit&& visit)
    {
        byParent_.Each(parent, [&](const Link& link) {
            if (property && link.property != property)
                return true;
            const FbxRecord* const* object = objects_.Find(link.child);
            return !(object && (*object)->name == kind) || visit(**object);
        });
    }

    // The same as a list, for callers that leave a walk midway.
    std::vector<const FbxRecord*> ChildrenOf(std::int64_t parent, const char* kind)
    {
        std::vector<const FbxRecord*> found;
        EachChildOf(parent, kind, nullptr, [&](const FbxRecord& object) {
            found.push_back(&object);
            return true;
        });
        return found;
    }

    static std::int64_t IdOf(const FbxRecord& object) noexcept { return object.values[0].integer; }

    bool Models(const FbxRecord& objects)
    {
        for (const FbxRecord& object : objects.children) {
            if (object.name != "Model" || object.values.empty() || !FbxIsNumber(object.values[0]))
                continue;
            const std::size_t index = scene_.nodes.size();
            FbxNode& node = scene_.nodes.emplace_back();
            node.name = PlainName(TextAt(object, 1));
            const std::string_view type = TextAt(object, 2);
            if (type == "LimbNode" || type == "Limb" || type == "Root" || type == "Skeleton")
                node.attribute = FbxAttribute::Skeleton;
            else if (type == "Mesh")
                node.attribute = FbxAttribute::Mesh; // confirmed by its geometry below
            const PropertyList p(object);
            node.translation = p.Vector("Lcl Translation", {0, 0, 0});
            node.rotation = p.Vector("Lcl Rotation", {0, 0, 0});
            node.scaling = p.Vector("Lcl Scaling", {1, 1, 1});
            node.geometricTranslation = p.Vector("GeometricTranslation", {0, 0, 0});
            node.geometricRotation = p.Vector("GeometricRotation", {0, 0, 0});
            node.geometricScaling = p.Vector("GeometricScaling", {1, 1, 1});
            node.rotationOrder = int(p.Number("RotationOrder", 0));
            nodeOf_.Add(IdOf(object), index);
        }
        nodeOf_.Seal();
        return true;
    }

    bool Parents()
    {
        std::vector<bool> parentSet(scene_.nodes.size());
        for (const Link& link : links_) {
            const std::size_t* child = nodeOf_.Find(link.child);
            if (!child || !link.property.empty() || parentSet[*child])
                continue;
            if (const std::size_t* parent = nodeOf_.Find(link.parent)) {
                scene_.nodes[*child].parent = *parent;
                parentSet[*child] = true;
            } else if (link.parent == 0) {
                parentSet[*child] = true;
            }
        }
        // A chain of parents longer than the node count loops.
        for (std::size_t i = 1; i < scene_.nodes.size(); ++i) {
            std::size_t at = i, steps = 0;
            while (at != 0 && steps <= scene_.nodes.size()) {
                at = scene_.nodes[at].parent;
                ++steps;
            }
            if (at != 0)
                return Fail(ReadFault::Corrupt, "a cycle in the FBX connections");
        }
        for (std::size_t i = 1; i < scene_.nodes.size(); ++i)
            scene_.nodes[scene_.nodes[i].parent].children.push_back(i);
        return true;
    }

    bool Materials(const FbxRecord& objects)
    {
        IdIndex<std::size_t> textures;
        for (const FbxRecord& object : objects.children) {
            if (object.name != "Texture" || object.values.empty() || !FbxIsNumber(object.values[0]))
                continue;
            FbxTexture& texture = scene_.textures.emplace_back();
            texture.name = PlainName(TextAt(object, 1));
            std::string_view fileName = ChildText(object, "FileName");
            if (fileName.empty())
                fileName = ChildText(object, "RelativeFilename");
            texture.fileName = fileName;
            textures.Add(IdOf(object), scene_.textures.size() - 1);
        }
        textures.Seal();
        for (const FbxRecord& object : objects.children) {
            if (object.name != "Material" || object.values.empty() || !FbxIsNumber(object.values[0]))
                continue;
            FbxMaterial& material = scene_.materials.emplace_back();
            material.name = PlainName(TextAt(object, 1));
            const PropertyList p(object);
            auto colour = [&](const char* name, const char* fallback, const FbxColour& otherwise) {
                FbxVector3 rgb = p.Vector(name, {-1, -1, -1});
                if (rgb[0] < 0)
                    rgb = p.Vector(fallback, {otherwise[0], otherwise[1], otherwise[2]});
                return FbxColour{rgb[0], rgb[1], rgb[2], 1.0};
            };
            material.ambient = colour("AmbientColor", "Ambient", material.ambient);
            material.diffuse = colour("DiffuseColor", "Diffuse", material.diffuse);
            material.specular = colour("SpecularColor", "Specular", material.specular);
            material.emissive = colour("EmissiveColor", "Emissive", material.emissive);
            const double transparency = p.Number("TransparencyFactor", 0.0);
            material.opacity = p.Number("Opacity", 1.0 - transparency);
            material.shininess = p.Number("Shininess", p.Number("ShininessExponent", 0.0));
            materialOf_.Add(IdOf(object), scene_.materials.size() - 1);
            byParent_.Each(IdOf(object), [&](const Link& link) {
                if (link.property != "DiffuseColor")
                    return true;
                const std::size_t* texture = textures.Find(link.child);
                if (texture)
                    material.colourMap = std::ptrdiff_t(*texture);
                return !texture;
            });
        }
        materialOf_.Seal();
        return true;
    }

    bool Geometry(const FbxRecord& objects)
    {
        std::vector<bool> meshed(scene_.nodes.size());
        for (const FbxRecord& object : objects.children) {
            if (object.name != "Geometry" || object.values.empty() || !FbxIsNumber(object.values[0]) ||
                TextAt(object, 2) != "Mesh")
                continue;
            bool ok = true;
            byChild_.Each(IdOf(object), [&](const Link& link) {
                if (!link.property.empty())
                    return true;
                const std::size_t* node = nodeOf_.Find(link.parent);
                if (!node || scene_.nodes[*node].attribute != FbxAttribute::Mesh || meshed[*node])
                    return true;
                meshed[*node] = true;
                FbxMesh mesh;
                if (!Mesh(object, link.parent, mesh))
                    return ok = false;
                scene_.nodes[*node].mesh = scene_.meshes.size();
                scene_.meshes.push_back(std::move(mesh));
                return true;
            });
            if (!ok)
                return false;
        }
        // A mesh model without geometry is a plain node.
        for (std::size_t i = 1; i < scene_.nodes.size(); ++i)
            if (scene_.nodes[i].attribute == FbxAttribute::Mesh && !meshed[i])
                scene_.nodes[i].attribute = FbxAttribute::None;
        return true;
    }

    bool Mesh(const FbxRecord& geometry, std::int64_t modelId, FbxMesh& mesh)
    {
        const FbxValue* points = ArrayOf(geometry, "Vertices");
        const FbxValue* indices = ArrayOf(geometry, "PolygonVertexIndex");
        if (points) {
            if (points->count % 3 != 0)
                return Fail(ReadFault::Corrupt, "FBX vertices that are not triples");
            mesh.controlPoints.resize(points->count / 3);
            WithNumbers(*points, [&](auto number) {
                std::array<double, 4>* point = mesh.controlPoints.data();
                for (std::size_t i = 0; i < mesh.controlPoints.size(); ++i)
                    point[i] = {number(i * 3), number(i * 3 + 1), number(i * 3 + 2), 1.0};
                return true;
            });
        }
        const std::size_t pointCount = mesh.controlPoints.size();
        if (indices) {
            mesh.corners.resize(indices->count);
            const bool inside = WithIntegers(*indices, [&](auto integer) {
                std::int32_t* corner = mesh.corners.data();
                const std::size_t count = mesh.corners.size();
                FbxPolygon polygon;
                for (std::size_t i = 0; i < count; ++i) {
                    std::int64_t index = integer(i);
                    const bool last = index < 0;
                    if (last)
                        index = -index - 1;
                    if (std::uint64_t(index) >= pointCount)
                        return false;
                    corner[i] = std::int32_t(index);
                    ++polygon.count;
                    if (last || i + 1 == count) {
                        mesh.polygons.push_back(polygon);
                        polygon = FbxPolygon{};
                        polygon.first = std::uint32_t(i + 1);
                    }
                }
                return true;
            });
            if (!inside)
                return Fail(ReadFault::Corrupt, "an FBX polygon corner outside the vertices");
        }
        return UVs(geometry, mesh) && MaterialIndices(geometry, modelId, mesh) && Skin(geometry, mesh);
    }

    static FbxMapping MappingOf(std::string_view word) noexcept
    {
        if (word == "ByPolygonVertex")
            return FbxMapping::ByPolygonVertex;
        if (word == "ByVertice" || word == "ByVertex" || word == "ByControlPoint")
            return FbxMapping::ByControlPoint;
        if (word == "ByPolygon")
            return FbxMapping::ByPolygon;
        if (word == "AllSame")
            return FbxMapping::AllSame;
        return FbxMapping::None;
    }

    // Texture coordinates resolved to one index per corner into the
    // element's values.
    bool UVs(const FbxRecord& geometry, FbxMesh& mesh)
    {
        const FbxRecord* element = geometry.Child("LayerElementUV");
        if (!element)
            return true;
        const FbxValue* values = ArrayOf(*element, "UV");
        if (!values)
            return true;
        const FbxValue* index = ArrayOf(*element, "UVIndex");
        const FbxMapping mapping = MappingOf(ChildText(*element, "MappingInformationType"));
        const bool indexed = ChildText(*element, "ReferenceInformationType") != "Direct" && index;
        mesh.layer0.uvs.resize(values->count / 2);
        WithNumbers(*values, [&](auto number) {
            std::array<double, 2>* uv = mesh.layer0.uvs.data();
            for (std::size_t i = 0; i < mesh.layer0.uvs.size(); ++i)
                uv[i] = {number(i * 2), number(i * 2 + 1)};
            return true;
        });
        if (mapping != FbxMapping::ByPolygonVertex && mapping != FbxMapping::ByControlPoint)
            return true;
        const bool byCorner = mapping == FbxMapping::ByPolygonVertex;
        const std::size_t uvCount = mesh.layer0.uvs.size();
        mesh.cornerUVs.resize(mesh.corners.size());
        // Where each corner's coordinate is: 0 when all are in their arrays,
        // else 1 for an index past the index array, 2 for a coordinate past
        // the values.
        auto resolve = [&](auto uvAt) {
            for (std::size_t c = 0; c < mesh.corners.size(); ++c) {
                const std::size_t at = byCorner ? c : std::size_t(mesh.corners[c]);
                std::int64_t uv = 0;
                if (!uvAt(at, uv))
                    return 1;
                if (uv < 0 || std::uint64_t(uv) >= uvCount)
                    return 2;
                mesh.cornerUVs[c] = std::int32_t(uv);
            }
            return 0;
        };
        int fault = 0;
        if (indexed)
            WithIntegers(*index, [&](auto integer) {
                const std::size_t indexCount = index->count;
                fault = resolve([&](std::size_t at, std::int64_t& uv) {
                    if (at >= indexCount)
                        return false;
                    uv = integer(at);
                    return true;
                });
                return true;
            });
        else
            fault = resolve([](std::size_t at, std::int64_t& uv) {
                uv = std::int64_t(at);
                return true;
            });
        if (fault == 1)
            return Fail(ReadFault::Corrupt, "an FBX texture-coordinate index outside its array");
        if (fault == 2)
            return Fail(ReadFault::Corrupt, "an FBX texture coordinate outside its array");
        mesh.layer0.hasUVs = true;
        mesh.layer0.uvMapping = FbxMapping::ByPolygonVertex;
        return true;
    }

    bool MaterialIndices(const FbxRecord& geometry, std::int64_t modelId, FbxMesh& mesh)
    {
        for (const FbxRecord* material : ChildrenOf(modelId, "Material"))
            if (const std::size_t* found = materialOf_.Find(IdOf(*material)))
                mesh.layer0.materials.push_back(*found);
        const FbxRecord* element = geometry.Child("LayerElementMaterial");
        const FbxValue* values = element ? ArrayOf(*element, "Materials") : nullptr;
        mesh.layer0.hasMaterials = !mesh.layer0.materials.empty();
        if (!values || values->count == 0 || mesh.layer0.materials.empty()) {
            // One material and no element: every polygon wears it.
            for (FbxPolygon& polygon : mesh.polygons)
                polygon.material = mesh.layer0.materials.empty() ? -1 : 0;
            return true;
        }
        const FbxMapping mapping = MappingOf(ChildText(*element, "MappingInformationType"));
        mesh.layer0.materialMapping = mapping;
        const bool byPolygon = mapping == FbxMapping::ByPolygon;
        const std::int64_t materialCount = std::int64_t(mesh.layer0.materials.size());
        const char* fault = nullptr;
        WithIntegers(*values, [&](auto integer) {
            for (std::size_t p = 0; p < mesh.polygons.size(); ++p) {
                const std::size_t at = byPolygon ? p : 0;
                if (at >= values->count) {
                    fault = "an FBX material index outside its array";
                    return false;
                }
                const std::int64_t material = integer(at);
                if (material < -1 || material >= materialCount) {
                    fault = "an FBX material outside the model's materials";
                    return false;
                }
                mesh.polygons[p].material = std::int32_t(material);
            }
            return true;
        });
        return !fault || Fail(ReadFault::Corrupt, fault);
    }

    bool Skin(const FbxRecord& geometry, FbxMesh& mesh)
    {
        for (const FbxRecord* skin : ChildrenOf(IdOf(geometry), "Deformer")) {
            if (TextAt(*skin, 2) != "Skin")
                continue;
            for (const FbxRecord* cluster : ChildrenOf(IdOf(*skin), "Deformer")) {
                if (TextAt(*cluster, 2) != "Cluster")
                    continue;
                FbxLink link;
                link.node = 0;
                byParent_.Each(IdOf(*cluster), [&](const Link& c) {
                    const std::size_t* node = c.property.empty() ? nodeOf_.Find(c.child) : nullptr;
                    if (node)
                        link.node = *node;
                    return !node;
                });
                const FbxValue* indices = ArrayOf(*cluster, "Indexes");
                const FbxValue* weights = ArrayOf(*cluster, "Weights");
                if (indices && weights) {
                    if (indices->count != weights->count)
                        return Fail(ReadFault::Corrupt, "an FBX cluster whose indices and weights differ in count");
                    link.indices.resize(indices->count);
                    link.weights.resize(indices->count);
                    const std::uint64_t pointCount = mesh.controlPoints.size();
                    const bool inside = WithIntegers(*indices, [&](auto integer) {
                        std::int32_t* index = link.indices.data();
                        for (std::size_t i = 0; i < link.indices.size(); ++i) {
                            const std::int64_t point = integer(i);
                            if (point < 0 || std::uint64_t(point) >= pointCount)
                                return false;
                            index[i] = std::int32_t(point);
                        }
                        return true;
                    });
                    if (!inside)
                        return Fail(ReadFault::Corrupt, "an FBX cluster index outside the vertices");
                    WithNumbers(*weights, [&](auto number) {
                        double* weight = link.weights.data();
                        for (std::size_t i = 0; i < link.weights.size(); ++i)
                            weight[i] = number(i);
                        return true;
                    });
                }
                if (link.node != 0)
                    mesh.links.push_back(std::move(link));
            }
        }
        return true;
    }

    bool Takes(const FbxRecord& objects)
    {
        static const struct {
            const char* property;
            FbxChannel first;
        } kChannels[] = {{"Lcl Rotation", kRotationX}, {"Lcl Translation", kTranslationX}, {"Lcl Scaling", kScalingX}};
        static const char* const kAxes[] = {"d|X", "d|Y", "d|Z"};
        for (const FbxRecord& stack : objects.children) {
            if (stack.name != "AnimationStack" || stack.values.empty() || !FbxIsNumber(stack.values[0]))
                continue;
            const std::string name = PlainName(TextAt(stack, 1));
            if (scene_.TakeNamed(name))
                continue;
            const PropertyList span(stack);
            const double start = span.Number("LocalStart", 0.0) / kFbxTicksPerSecond;
            const double stop = span.Number("LocalStop", -1.0);
            scene_.takes.push_back({name, std::isfinite(start) ? start : 0.0,
                                    stop >= 0.0 && std::isfinite(stop) ? stop / kFbxTicksPerSecond : -1.0});
            // Every node that makes a bone has the take, at its own values
            // where no curve moves it.
            for (std::size_t n = 1; n < scene_.nodes.size(); ++n) {
                FbxNode& node = scene_.nodes[n];
                if (node.attribute == FbxAttribute::None)
                    continue;
                FbxTakeNode& take = node.takes.emplace_back();
                take.name = name;
                for (int a = 0; a < 3; ++a) {
                    take.curves[kRotationX + a].defaultValue = node.rotation[a];
                    take.curves[kTranslationX + a].defaultValue = node.translation[a];
                    take.curves[kScalingX + a].defaultValue = node.scaling[a];
                }
            }
            bool ok = true;
            for (const FbxRecord* layer : ChildrenOf(IdOf(stack), "AnimationLayer"))
                byParent_.Each(IdOf(*layer), [&](const Link& link) {
                    if (!link.property.empty())
                        return true;
                    const FbxRecord* const* curveNode = objects_.Find(link.child);
                    if (!curveNode || (*curveNode)->name != "AnimationCurveNode")
                        return true;
                    return ok = CurveNode(**curveNode, name, kChannels, kAxes);
                });
            if (!ok)
                return false;
        }
        return true;
    }

    template <class Channels>
    bool CurveNode(const FbxRecord& curveNode, const std::string& take, const Channels& channels,
                   const char* const (&axes)[3])
    {
        bool ok = true;
        byChild_.Each(IdOf(curveNode), [&](const Link& target) {
            if (target.property.empty())
                return true;
            const std::size_t* node = nodeOf_.Find(target.parent);
            FbxTakeNode* takeNode = node ? scene_.nodes[*node].TakeNamed(take) : nullptr;
            if (!takeNode)
                return true;
            for (const auto& channel : channels) {
                if (target.property != channel.property)
                    continue;
                const PropertyList p(curveNode);
                for (int a = 0; a < 3; ++a) {
                    FbxCurve& curve = takeNode->curves[channel.first + a];
                    curve.defaultValue = p.Number(axes[a], curve.defaultValue);
                    EachChildOf(IdOf(curveNode), "AnimationCurve", axes[a],
                                [&](const FbxRecord& stored) { return ok = ok && Curve(stored, curve); });
                    if (!ok)
                        return false;
                }
            }
            return true;
        });
        return ok;
    }

    bool Curve(const FbxRecord& stored, FbxCurve& curve)
    {
        const FbxValue* times = ArrayOf(stored, "KeyTime");
        const FbxValue* values = ArrayOf(stored, "KeyValueFloat");
        if (const FbxRecord* fallback = stored.Child("Default"))
            curve.defaultValue = NumberAt(*fallback, 0, curve.defaultValue);
        if (!times || !values)
            return true;
        if (times->count != values->count)
            return Fail(ReadFault::Corrupt, "an FBX curve whose times and values differ in count");
        curve.times.resize(times->count);
        curve.values.resize(times->count);
        const bool forward = WithIntegers(*times, [&](auto integer) {
            double* time = curve.times.data();
            for (std::size_t i = 0; i < curve.times.size(); ++i) {
                const double seconds = double(integer(i)) / kFbxTicksPerSecond;
                if (!std::isfinite(seconds) || (i > 0 && seconds < time[i - 1]))
                    return false;
                time[i] = seconds;
            }
            return true;
        });
        if (!forward)
            return Fail(ReadFault::Corrupt, "FBX key times that go backwards");
        return WithNumbers(*values, [&](auto number) {
            float* value = curve.values.data();
            for (std::size_t i = 0; i < curve.values.size(); ++i)
                value[i] = float(number(i));
            return true;
        });
    }

    const FbxRecordList& top_;
    FbxScene& scene_;
    ReadError& error_;
    std::vector<Link> links_;
    LinkIndex byParent_, byChild_;
    IdIndex<const FbxRecord*> objects_;
    IdIndex<std::size_t> nodeOf_, materialOf_;
};

} // namespace

bool FbxSceneFromRecords(const FbxRecordList& top, FbxScene& scene, ReadError& error)
{
    scene = FbxScene();
    // Version 6 names its objects where version 7 numbers them.
    bool named = false;
    for (const FbxRecord& record : top)
        if (record.name == "Objects")
            for (const FbxRecord& object : record.children)
                named = named || (!object.values.empty() && object.values[0].type == 'S');
    FbxRecordList modern;
    if (named && !FbxRecordsFromVersion6(top, modern, error))
        return false;
    if (SceneReader(named ? modern : top, scene, error).Run())
        return true;
    scene = FbxScene();
    return false;
}

bool ReadFbxScene(std::span<const std::uint8_t> bytes, FbxScene& scene, kit::FormatError& error)
{
    // The records live only for this call, and go with their arena.
    FbxArena arena;
    FbxRecordList& top = FbxArena::Leave<FbxRecordList>();
    const bool read = IsBinaryFbx(bytes) ? ReadFbxSceneRecords(bytes, top, error) : ReadFbxText(bytes, top, error);
    if (!read) {
        scene = FbxScene();
        return false;
    }
    return FbxSceneFromRecords(top, scene, error);
}

} // namespace kinovane::fbx
