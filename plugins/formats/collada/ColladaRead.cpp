// The reading half of the COLLADA importer: the document's libraries, its
// meshes and skins turned into plain records, every index checked, before
// anything is made.
#include "ColladaFormats.h"
#include "ColladaValues.h"

#include "XmlDocument.h"
#include "XmlText.h"

#include <algorithm>
#include <new>
#include <cstdlib>
#include <unordered_map>

namespace kinovane::collada {

namespace {

// Names of textures, materials and bones are cut as the character keeps them.
constexpr std::size_t kNameLength = 63;

// A null element is answered with false, so callers can pass the result of Resolve or FirstChild
// straight in without testing it first.
bool Is(const CXmlElement* element, const char* tag)
{
    return element && EqualsNoCase(element->GetTag(), tag);
}

// Looks at direct children only and gives the first match in document order, or null when there is
// none.
CXmlElement* FirstChild(const CXmlElement& parent, const char* tag)
{
    for (CXmlElement* child = parent.GetFirstChild(); child; child = child->GetNextSibling())
        if (Is(child, tag))
            return child;
    return nullptr;
}

// Visits matching direct children in document order. The next sibling is read after the visitor
// returns, so a visitor must leave the child linked in its place.
template <class Visit>
void EachChild(const CXmlElement& parent, const char* tag, Visit&& visit)
{
    for (CXmlElement* child = parent.GetFirstChild(); child; child = child->GetNextSibling())
        if (Is(child, tag))
            visit(*child);
}

// A count or offset attribute; `fallback` when absent, negative or no number.
std::size_t SizeAttribute(const CXmlElement& element, const char* name, std::size_t fallback)
{
    const std::string& text = element.GetAttribute(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    // Parsing stops at the first character that is no digit, so "12abc" gives 12; text without a
    // leading number leaves end at the start and takes the fallback.
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() || value < 0 ? fallback : std::size_t(value);
}

// Folds ASCII letters only and leaves other bytes as they are. Keys of ids_ and symbols_ are
// folded here both when stored and when looked up; dropping either side would make mixed-case
// references miss.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string Cut(const std::string& name)
{
    return name.substr(0, kNameLength);
}

// Floats of a "source" as its accessor lays them out: item i's value k at
// offset + i × stride + k.
struct FloatSource {
    // Borrowed from the value store; null means there is no float array, which Count reports as
    // zero items.
    const std::vector<float>* values = nullptr;
    // The default for declared is the largest size, so a source without a count is limited only by
    // the floats it really holds.
    std::size_t stride = 1, offset = 0, declared = std::size_t(-1);

    // Items that hold their first `width` values (fewer when the stride is smaller).
    std::size_t Count(std::size_t width) const
    {
        if (!values)
            return 0;
        // At least one value per item is required, and no more than the stride, because At
        // supplies zero for places beyond it.
        const std::size_t used = std::max<std::size_t>(1, std::min(width, stride));
        if (values->size() < offset + used)
            return 0;
        // The last item needs only its used values, not a full stride. With 11 floats, offset 0,
        // stride 4 and width 3 this gives (11 - 0 - 3) / 4 + 1 = 3 items, the last at floats 8 to
        // 10. The subtraction cannot wrap because of the test above, and a declared count can
        // lower the result but not raise it.
        return std::min(declared, (values->size() - offset - used) / stride + 1);
    }
    // Does not check the item: callers must first hold it below Count for the width they read. A
    // place past the stride reads as zero, so a source with stride 2 gives a third component of 0
    // instead of a value from the next item.
    float At(std::size_t item, std::size_t k) const
    {
        return k < stride ? (*values)[offset + item * stride + k] : 0.0f;
    }
};

// One "input" element with its source already resolved. The source is null when the reference
// matches no id; Floats and Names accept that.
struct Input {
    std::string semantic;
    std::size_t offset = 0;
    CXmlElement* source = nullptr;
};

// Holds the lookup tables that tie the passes together: each pass fills maps from elements or
// names to indices in the scene, and later passes look them up. An instance serves one document
// and one Run.
class Reader {
public:
    Reader(CXmlElement& root, const std::string& folder, ColladaScene& scene)
        : root_(root), folder_(folder), scene_(scene)
    {
    }

    bool Run(kit::FormatError& error)
    {
        // The order matters. Libraries resolves references through the id table, Geometries needs
        // the materials that Libraries recorded, and Skin needs both the parts and the joints.
        // Moved earlier, a pass would find its tables empty and quietly leave things out.
        IndexIds(root_);
        Libraries();
        Geometries(root_);
        if (CXmlElement* controllers = root_.FindElement("library_controllers"))
            EachChild(*controllers, "controller", [&](CXmlElement& controller) {
                if (CXmlElement* skin = FirstChild(controller, "skin"))
                    Skin(*skin);
            });
        // The limit is on the sum over all parts, not on each part. It is tested after reading, so
        // on failure the scene already holds records and the caller must go by the returned false.
        std::size_t vertices = 0;
        for (const ColladaPart& part : scene_.parts)
            vertices += part.positions.size();
        if (vertices > kMaxColladaVertices) {
            error = kit::FormatError::AtByte(ReadFault::LimitExceeded, "more than 65,536 vertices", 0);
            return false;
        }
        return true;
    }

private:
    // ---- references

    // Every element in document order, walked by its links: no stack grows
    // with the document's depth.
    void IndexIds(CXmlElement& root)
    {
        // Preorder walk. For a root with children A and C, where A holds B, the visits are root,
        // A, B, C: B has no sibling, so the walk climbs to A and moves on to C, then climbs from C
        // to the root and ends.
        for (CXmlElement* at = &root; at;) {
            // The first element with an id keeps it, since emplace does not replace an entry;
            // later duplicates cannot be reached by reference.
            if (const std::string& id = at->GetAttribute("id"); !id.empty())
                ids_.emplace(Lower(id), at);
            // Bindings are gathered from the whole document, so one symbol has one meaning
            // throughout: the first binding met.
            if (Is(at, "instance_material")) {
                if (const std::string& symbol = at->GetAttribute("symbol"); !symbol.empty())
                    symbols_.emplace(Lower(symbol), at);
            }
            if (CXmlElement* child = at->GetFirstChild()) {
                at = child;
                continue;
            }
            // Testing for the root before looking for siblings keeps the walk inside the root's
            // subtree.
            while (at != &root && !at->GetNextSibling())
                at = at->GetParent();
            at = at == &root ? nullptr : at->GetNextSibling();
        }
    }

    // "#id" (or a bare id) to its element; null when nothing has that id.
    CXmlElement* Resolve(const std::string& reference) const
    {
        std::string_view id = reference;
        if (!id.empty() && id[0] == '#')
            id.remove_prefix(1);
        if (id.empty())
            return nullptr;
        // The lookup ignores ASCII case, matching the folded keys that IndexIds stores.
        const auto found = ids_.find(Lower(std::string(id)));
        return found == ids_.end() ? nullptr : found->second;
    }

    // Keeps document order, which Find relies on to choose the first of several inputs with the
    // same semantic.
    std::vector<Input> Inputs(const CXmlElement& parent) const
    {
        std::vector<Input> inputs;
        EachChild(parent, "input", [&](CXmlElement& input) {
            inputs.push_back({input.GetAttribute("semantic"), SizeAttribute(input, "offset", 0),
                              Resolve(input.GetAttribute("source"))});
        });
        return inputs;
    }

    // Where a mesh lists several TEXCOORD inputs, the first one is the set that gets used. The
    // pointer refers into the vector passed in and is good only as long as that vector is.
    static const Input* Find(const std::vector<Input>& inputs, const char* semantic)
    {
        for (const Input& input : inputs)
            if (EqualsNoCase(input.semantic, semantic))
                return &input;
        return nullptr;
    }

    // `width` values an item: the stride of a source without an accessor.
    FloatSource Floats(CXmlElement* source, std::size_t width)
    {
        FloatSource floats;
        floats.stride = width;
        CXmlElement* array = source ? source->FindElement("float_array") : nullptr;
        if (!array)
            return floats;
        // Only the address is kept, and callers hold it while further arrays are parsed, so the
        // value store must keep earlier results in place.
        floats.values = &values_.ParseFloatArray(*array).floats;
        if (const CXmlElement* accessor = source->FindElement("accessor")) {
            // An accessor without a stride means 1, not the width asked for. A stride of 0 is
            // raised to 1 because Count divides by it.
            floats.stride = std::max<std::size_t>(1, SizeAttribute(*accessor, "stride", 1));
            floats.offset = SizeAttribute(*accessor, "offset", 0);
            floats.declared = SizeAttribute(*accessor, "count", std::size_t(-1));
        }
        return floats;
    }

    // Joint names come from a name array or, failing that, an id reference array. Null means the
    // source is missing or holds neither.
    const std::vector<std::string>* Names(CXmlElement* source)
    {
        if (!source)
            return nullptr;
        CXmlElement* array = source->FindElement("name_array");
        if (!array)
            array = source->FindElement("idref_array");
        return array ? &values_.ParseNameArray(*array).names : nullptr;
    }

    // Reads just the first child with this tag, which suits "vcount", "v" and the single "p" of
    // triangles and polylists; Primitive walks the repeated "p" lists of the other kinds itself.
    const std::vector<std::int32_t>* Integers(const CXmlElement& parent, const char* tag)
    {
        CXmlElement* list = FirstChild(parent, tag);
        return list ? &values_.ParseIntArray(*list).integers : nullptr;
    }

    // ---- libraries

    void Libraries()
    {
        // Images first: materials find their textures among them wherever
        // the libraries stand in the document.
        for (CXmlElement* child = root_.GetFirstChild(); child; child = child->GetNextSibling()) {
            if (Is(child, "library_images"))
                EachChild(*child, "image", [&](CXmlElement& image) { Image(image); });
            else if (Is(child, "library_effects"))
                EachChild(*child, "effect", [&](CXmlElement& effect) {
                    EachChild(effect, "image", [&](CXmlElement& image) { Image(image); });
                });
        }
        bool sceneSeen = false;
        for (CXmlElement* child = root_.GetFirstChild(); child; child = child->GetNextSibling()) {
            if (Is(child, "library_materials")) {
                EachChild(*child, "material", [&](CXmlElement& material) { Material(material); });
            } else if (Is(child, "library_nodes")) {
                EachChild(*child, "node", [&](CXmlElement& node) { Node(node, -1); });
            } else if (Is(child, "scene")) {
                // The element's presence is what counts: a "scene" whose url leads to no visual
                // scene still turns off the fallback below.
                sceneSeen = true;
                EachChild(*child, "instance_visual_scene", [&](CXmlElement& instance) {
                    if (CXmlElement* visual = Resolve(instance.GetAttribute("url")); Is(visual, "visual_scene"))
                        EachChild(*visual, "node", [&](CXmlElement& node) { Node(node, -1); });
                });
            }
        }
        // A document without a "scene" shows all its visual scenes.
        if (!sceneSeen)
            EachChild(root_, "library_visual_scenes", [&](CXmlElement& library) {
                EachChild(library, "visual_scene", [&](CXmlElement& visual) {
                    EachChild(visual, "node", [&](CXmlElement& node) { Node(node, -1); });
                });
            });
    }

    // One texture per image element. The name attribute is preferred and the id stands in when it
    // is empty; the path is left unset when there is no "init_from".
    void Image(CXmlElement& image)
    {
        if (images_.count(&image))
            return;
        ColladaTexture texture;
        texture.name = Cut(image.GetNameAttribute().empty() ? image.GetAttribute("id") : image.GetNameAttribute());
        if (const CXmlElement* from = FirstChild(image, "init_from")) {
            // COLLADA 1.5 puts the path in a "ref" child.
            const CXmlElement* ref = FirstChild(*from, "ref");
            texture.path = kit::LocalFilePath(folder_, ref ? ref->GetText() : from->GetText());
        }
        // The index is taken before the push, so it is the place the new record is about to fill.
        // Material and Mesh number their records the same way.
        images_.emplace(&image, int(scene_.textures.size()));
        scene_.textures.push_back(std::move(texture));
    }

    // Null is a fair argument: the map holds addresses of real elements only, so it gives -1.
    int TextureOf(const CXmlElement* image) const
    {
        const auto found = images_.find(image);
        return found == images_.end() ? -1 : found->second;
    }

    // A reference by id wins over a texture's name. The name comparison is case-sensitive, and -1
    // means neither matched.
    int TextureNamed(const std::string& name) const
    {
        if (const int byId = TextureOf(Resolve(name)); byId >= 0)
            return byId;
        for (std::size_t i = 0; i < scene_.textures.size(); ++i)
            if (scene_.textures[i].name == name)
                return int(i);
        return -1;
    }

    // The record is added even when no effect resolves, so that primitives can still refer to the
    // material by its index.
    void Material(CXmlElement& element)
    {
        ColladaMaterial material;
        material.name =
            Cut(element.GetNameAttribute().empty() ? element.GetAttribute("id") : element.GetNameAttribute());
        EachChild(element, "instance_effect", [&](CXmlElement& instance) {
            if (CXmlElement* effect = Resolve(instance.GetAttribute("url")); Is(effect, "effect"))
                Effect(*effect, material);
        });
        materials_.emplace(&element, int(scene_.materials.size()));
        scene_.materials.push_back(std::move(material));
    }

    // The texture is tried in three steps, each later one only if the index is still negative.
    // Colours and shininess are set together with their flags, so an absent value stays marked as
    // absent.
    void Effect(const CXmlElement& effect, ColladaMaterial& material)
    {
        // The colour map: a surface's "init_from" (1.4), a sampler's
        // "instance_image" (1.5), or a "texture" naming the image itself.
        if (const CXmlElement* from = effect.FindElement("init_from"); from && !from->GetText().empty())
            material.texture = TextureNamed(from->GetText());
        if (material.texture < 0)
            if (const CXmlElement* instance = effect.FindElement("instance_image"))
                material.texture = TextureOf(Resolve(instance->GetAttribute("url")));
        if (material.texture < 0)
            if (const CXmlElement* texture = effect.FindElement("texture"))
                material.texture = TextureNamed(texture->GetAttribute("texture"));

        kit::MaterialValues& values = material.values;
        // A colour given only as a texture leaves the material's own.
        auto colour = [&](const char* tag, bool& has, std::uint32_t& value) {
            if (const CXmlElement* found = effect.FindElement(tag); found && found->FindElement("color")) {
                has = true;
                value = ReadColorChild(*found);
            }
        };
        colour("emission", values.hasEmissive, values.emissive);
        colour("ambient", values.hasAmbient, values.ambient);
        colour("diffuse", values.hasDiffuse, values.diffuse);
        colour("specular", values.hasSpecular, values.specular);
        if (const CXmlElement* shininess = effect.FindElement("shininess");
            shininess && shininess->FindElement("float")) {
            values.hasShininess = true;
            values.shininess = ReadFloatChild(*shininess);
        }
    }

    // The parent is an index into the scene's bones, -1 at the top. A node that is no joint passes
    // its parent through, so a joint below it hangs from the nearest joint above. Each record is
    // pushed before its children are visited, which puts a parent at a lower index than its
    // children.
    void Node(const CXmlElement& node, int parent)
    {
        int bone = parent;
        if (EqualsNoCase(node.GetAttribute("type"), "JOINT")) {
            bone = int(scene_.bones.size());
            ColladaBone record;
            record.name = Cut(node.GetAttribute("id"));
            record.parent = parent;
            scene_.bones.push_back(std::move(record));
            // Skins name their joints by id, sid or name, as their writers chose.
            for (const char* key : {"id", "sid", "name"})
                if (const std::string& value = node.GetAttribute(key); !value.empty())
                    jointKeys_.emplace(std::string(key) + ":" + value, bone);
        }
        EachChild(node, "node", [&](CXmlElement& child) { Node(child, bone); });
    }

    // Tries the three kinds of key in turn, so an id match beats a sid match and a sid match beats
    // a name, wherever the joints stand in the document. The prefix, as in "sid:hip", keeps equal
    // text of different kinds apart. Case matters here, unlike in Resolve.
    int BoneOfJoint(const std::string& name) const
    {
        for (const char* key : {"id", "sid", "name"})
            if (const auto found = jointKeys_.find(std::string(key) + ":" + name); found != jointKeys_.end())
                return found->second;
        return -1;
    }

    // ---- geometry

    void Geometries(CXmlElement& element)
    {
        // A mesh is read wherever it stands below the element, and the search does not go on
        // inside it.
        for (CXmlElement* child = element.GetFirstChild(); child; child = child->GetNextSibling()) {
            if (Is(child, "mesh") || Is(child, "convex_mesh"))
                Mesh(*child);
            else
                Geometries(*child);
        }
    }

    void Mesh(CXmlElement& mesh)
    {
        // Keyed by the mesh's parent, because that is the element a skin's "source" refers to. A
        // part is added even when it turns out to have no positions, so the index stays right.
        geometries_.emplace(mesh.GetParent(), int(scene_.parts.size()));
        scene_.parts.emplace_back();
        ColladaPart& part = scene_.parts.back();
        VertexSources vertexLevel;
        if (const CXmlElement* vertices = FirstChild(mesh, "vertices")) {
            const std::vector<Input> inputs = Inputs(*vertices);
            if (const Input* position = Find(inputs, "POSITION")) {
                const FloatSource floats = Floats(position->source, 3);
                // Count is zero for a missing source, and the part then has no positions; Face
                // drops whatever refers to them.
                const std::size_t count = floats.Count(3);
                part.positions.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    part.positions[i] = {floats.At(i, 0), floats.At(i, 1), floats.At(i, 2)};
            }
            if (const Input* normal = Find(inputs, "NORMAL"))
                vertexLevel.normals = Floats(normal->source, 3);
            if (const Input* uv = Find(inputs, "TEXCOORD"))
                vertexLevel.uvs = Floats(uv->source, 2);
        }
        for (CXmlElement* child = mesh.GetFirstChild(); child; child = child->GetNextSibling())
            for (const char* kind : {"triangles", "polylist", "polygons", "tristrips", "trifans"})
                if (Is(child, kind))
                    Primitive(*child, part, vertexLevel);
    }

    // Normals and texture coordinates listed under "vertices": they are indexed by the vertex
    // itself and serve primitives that bring none of their own.
    struct VertexSources {
        FloatSource normals, uvs;
    };

    // The corners of one primitive element and how to read them.
    struct Corners {
        // The flat index list, borrowed; null counts as no corners.
        const std::vector<std::int32_t>* p = nullptr;
        std::size_t stride = 1, vertex = 0, normal = 0, uv = 0;
        const FloatSource* normals = nullptr; // null: none
        const FloatSource* uvs = nullptr;
        bool normalByVertex = false, uvByVertex = false;
        // An incomplete corner at the end is not counted: 10 indices with a stride of 3 make 3
        // corners.
        std::size_t Count() const { return p ? p->size() / stride : 0; }
        std::int32_t At(std::size_t corner, std::size_t offset) const { return (*p)[corner * stride + offset]; }
    };

    // Works out how the corners are laid out, then cuts the element into triangles by its kind;
    // Face checks and stores each one.
    void Primitive(const CXmlElement& element, ColladaPart& part, const VertexSources& vertexLevel)
    {
        const std::vector<Input> inputs = Inputs(element);
        const Input* vertex = Find(inputs, "VERTEX");
        // Corners without a vertex index make no faces.
        if (!vertex)
            return;
        Corners corners;
        // Inputs may share an offset, so the stride comes from the largest offset and not from the
        // number of inputs. Offsets 0, 1, 2 and 2 give 3 indices a corner. It also keeps each
        // offset below the stride, which Corners::At needs to stay within the corner.
        for (const Input& input : inputs)
            corners.stride = std::max(corners.stride, input.offset + 1);
        corners.vertex = vertex->offset;
        // Declared out here because the corners keep pointers to them until the last face is made.
        FloatSource normals, uvs;
        if (const Input* normal = Find(inputs, "NORMAL")) {
            normals = Floats(normal->source, 3);
            corners.normals = &normals;
            corners.normal = normal->offset;
        } else if (vertexLevel.normals.values) {
            corners.normals = &vertexLevel.normals;
            corners.normalByVertex = true;
        }
        if (const Input* uv = Find(inputs, "TEXCOORD")) {
            uvs = Floats(uv->source, 2);
            corners.uvs = &uvs;
            corners.uv = uv->offset;
        } else if (vertexLevel.uvs.values) {
            corners.uvs = &vertexLevel.uvs;
            corners.uvByVertex = true;
        }
        if (corners.normals)
            part.hasNormals = true;
        // One counter runs across the whole scene, so faces share a group only when they come from
        // the same primitive element.
        const int group = scene_.groups++;
        const int material = MaterialOfSymbol(element.GetAttribute("material"));
        // The last two corners change places, which reverses the winding: corners 0, 1, 2 are
        // stored as 0, 2, 1. The branches below pass corners in the file's own order and leave the
        // turn to this one place.
        auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
            Face(part, corners, {a, c, b}, material, group);
        };

        if (Is(&element, "triangles")) {
            corners.p = Integers(element, "p");
            // Corners left over after the last full triple are ignored: with 8 corners, triangles
            // start at 0 and 3 only.
            for (std::size_t c = 0; c + 3 <= corners.Count(); c += 3)
                triangle(c, c + 1, c + 2);
        } else if (Is(&element, "polylist")) {
            corners.p = Integers(element, "p");
            const std::vector<std::int32_t>* counts = Integers(element, "vcount");
            if (!counts || !corners.p)
                return;
            std::size_t start = 0;
            for (const std::int32_t n : *counts) {
                // The start stays at or below the corner count, so the subtraction cannot wrap. A
                // negative or overlong count ends the list, since the start of later polygons
                // would no longer be known; faces already made are kept.
                if (n < 0 || std::size_t(n) > corners.Count() - start)
                    break;
                // Fans out from the polygon's first corner. Five corners starting at 4 give (4, 5,
                // 6), (4, 6, 7) and (4, 7, 8), and the next polygon starts at 9. Counts below 3
                // make no triangle but still move the start on.
                for (std::size_t k = 2; k < std::size_t(n); ++k)
                    triangle(start, start + k - 1, start + k);
                start += std::size_t(n);
            }
        } else {
            // One polygon, strip or fan per "p".
            const bool strip = Is(&element, "tristrips");
            for (CXmlElement* list = element.GetFirstChild(); list; list = list->GetNextSibling()) {
                if (!Is(list, "p"))
                    continue;
                corners.p = &values_.ParseIntArray(*list).integers;
                // Fans and polygons share corner 0. In a strip each second triangle would face the
                // other way, so its first two corners are exchanged: (0, 1, 2), (2, 1, 3), (2, 3,
                // 4).
                for (std::size_t k = 2; k < corners.Count(); ++k) {
                    if (!strip)
                        triangle(0, k - 1, k);
                    else if (k % 2 == 0)
                        triangle(k - 2, k - 1, k);
                    else
                        triangle(k - 1, k - 2, k);
                }
            }
        }
    }

    // A face whose corners index past their arrays is left out.
    void Face(ColladaPart& part, const Corners& corners, std::array<std::size_t, 3> order, int material, int group)
    {
        // Built in a local and pushed only after all three corners pass, so an early return leaves
        // no half-filled face in the part.
        ColladaFace face;
        face.material = material;
        face.group = group;
        for (int i = 0; i < 3; ++i) {
            const std::size_t corner = order[std::size_t(i)];
            const std::int32_t vertex = corners.At(corner, corners.vertex);
            if (vertex < 0 || std::size_t(vertex) >= part.positions.size())
                return;
            // The index is cut to 16 bits. In a part too large for that it could wrap, but Run
            // refuses the scene afterwards by its vertex total.
            face.vertex[std::size_t(i)] = std::uint16_t(vertex);
            if (corners.normals) {
                // Vertex-level normals reuse the position index, while the primitive's own have an
                // index in the corner. The texture coordinates below follow the same rule.
                const std::int32_t n = corners.normalByVertex ? vertex : corners.At(corner, corners.normal);
                if (n < 0 || std::size_t(n) >= corners.normals->Count(3))
                    return;
                face.normal[std::size_t(i)] = {corners.normals->At(std::size_t(n), 0),
                                               corners.normals->At(std::size_t(n), 1),
                                               corners.normals->At(std::size_t(n), 2)};
            }
            if (corners.uvs) {
                const std::int32_t t = corners.uvByVertex ? vertex : corners.At(corner, corners.uv);
                if (t < 0 || std::size_t(t) >= corners.uvs->Count(2))
                    return;
                // The second coordinate is turned over: 0.25 in the file becomes 0.75.
                face.uv[std::size_t(i)] = {corners.uvs->At(std::size_t(t), 0),
                                           1.0f - corners.uvs->At(std::size_t(t), 1)};
            }
        }
        part.faces.push_back(face);
    }

    // A primitive's "material" is a symbol bound by an "instance_material"
    // to a material; a document without the binding may name the material
    // itself.
    int MaterialOfSymbol(const std::string& symbol) const
    {
        if (symbol.empty())
            return -1;
        // The order is the bound target, then the symbol taken as an id, then an exact match on a
        // material's name. Null reaches the map lookup when neither reference resolves, and simply
        // misses.
        const CXmlElement* material = nullptr;
        if (const auto bound = symbols_.find(Lower(symbol)); bound != symbols_.end())
            material = Resolve(bound->second->GetAttribute("target"));
        if (!material)
            material = Resolve(symbol);
        const auto found = materials_.find(material);
        if (found != materials_.end())
            return found->second;
        for (std::size_t i = 0; i < scene_.materials.size(); ++i)
            if (scene_.materials[i].name == symbol)
                return int(i);
        return -1;
    }

    // ---- skins

    void Skin(const CXmlElement& skin)
    {
        // Only a source that Mesh recorded will do; a skin that refers to anything else is passed
        // over.
        const auto geometry = geometries_.find(Resolve(skin.GetAttribute("source")));
        if (geometry == geometries_.end())
            return;
        ColladaPart& part = scene_.parts[std::size_t(geometry->second)];
        if (const CXmlElement* bindShape = FirstChild(skin, "bind_shape_matrix")) {
            // Written for column vectors: the character's row vectors take it transposed.
            float values[16];
            ParseMatrixText(*bindShape, values);
            // In the file's row order the translation stands at values 3, 7 and 11; this puts it
            // in row 3, columns 0 to 2.
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    part.bindShape(row, column) = values[4 * column + row];
        }
        if (const CXmlElement* joints = FirstChild(skin, "joints")) {
            const std::vector<Input> inputs = Inputs(*joints);
            const Input* joint = Find(inputs, "JOINT");
            const Input* inverse = Find(inputs, "INV_BIND_MATRIX");
            const std::vector<std::string>* names = joint ? Names(joint->source) : nullptr;
            if (names && inverse) {
                const FloatSource matrices = Floats(inverse->source, 16);
                // Names and matrices pair up by position, so the shorter of the two lists sets how
                // many joints are placed.
                const std::size_t count = std::min(names->size(), matrices.Count(16));
                for (std::size_t j = 0; j < count; ++j) {
                    // A name that matches no joint is skipped, and the remaining names still line
                    // up with their matrices because both use j.
                    const int bone = BoneOfJoint((*names)[j]);
                    if (bone < 0)
                        continue;
                    CMat4 world;
                    for (int row = 0; row < 4; ++row)
                        for (int column = 0; column < 4; ++column)
                            world(row, column) = matrices.At(j, std::size_t(4 * column + row));
                    ColladaBone& record = scene_.bones[std::size_t(bone)];
                    // The file gives the inverse of the joint's bind matrix, so inverting it gives
                    // back the bone's place in the bind pose. When several skins place the same
                    // bone, the last one read stands.
                    record.world = world.GetInverse();
                    record.placed = true;
                }
            }
        }
        if (const CXmlElement* weights = FirstChild(skin, "vertex_weights"))
            VertexWeights(*weights, part);
    }

    // "vcount" says how many influences each vertex has, and "v" holds them end to end as index
    // tuples. With counts 1 and 2 and a stride of 2, vertex 0 reads the tuple at 0 and vertex 1
    // those at 2 and 4.
    void VertexWeights(const CXmlElement& element, ColladaPart& part)
    {
        const std::vector<Input> inputs = Inputs(element);
        const Input* joint = Find(inputs, "JOINT");
        const Input* weight = Find(inputs, "WEIGHT");
        const std::vector<std::int32_t>* counts = Integers(element, "vcount");
        const std::vector<std::int32_t>* pairs = Integers(element, "v");
        const std::vector<std::string>* names = joint ? Names(joint->source) : nullptr;
        if (!weight || !counts || !pairs || !names)
            return;
        const FloatSource weightValues = Floats(weight->source, 1);
        const std::size_t weightCount = weightValues.Count(1);
        // Each joint name is matched to a bone once, so the loop below only needs an index; -1
        // marks a joint without a bone.
        std::vector<int> bones(names->size());
        for (std::size_t j = 0; j < names->size(); ++j)
            bones[j] = BoneOfJoint((*names)[j]);
        std::size_t stride = 1;
        for (const Input& input : inputs)
            stride = std::max(stride, input.offset + 1);

        // One entry per position, including vertices that "vcount" does not reach.
        part.weights.resize(part.positions.size());
        std::size_t at = 0;
        for (std::size_t vertex = 0; vertex < counts->size(); ++vertex) {
            const std::int32_t influences = (*counts)[vertex];
            // The position moves on in the loop header, so a tuple skipped by the continue below
            // still counts and later vertices stay aligned.
            for (std::int32_t k = 0; k < influences; ++k, at += stride) {
                // Written as a subtraction after the size test so that nothing can wrap. With 6
                // values and a stride of 2 the last valid start is 4; a list that runs out ends
                // the reading and keeps the weights stored so far.
                if (pairs->size() < stride || at > pairs->size() - stride)
                    return;
                const std::int32_t j = (*pairs)[at + joint->offset], w = (*pairs)[at + weight->offset];
                // Joint -1 is the bind shape itself, which has no bone.
                if (vertex >= part.weights.size() || j < 0 || std::size_t(j) >= bones.size() || bones[j] < 0 || w < 0 ||
                    std::size_t(w) >= weightCount)
                    continue;
                kit::InsertBlendWeight(part.weights[vertex], bones[std::size_t(j)], weightValues.At(std::size_t(w), 0));
            }
        }
    }

    // The root, folder and scene are borrowed and must outlive the reader.
    CXmlElement& root_;
    const std::string& folder_;
    ColladaScene& scene_;
    // The arrays that FloatSource and Corners point at come from this store, so those pointers are
    // not to be kept beyond the reader.
    CColladaValueStore values_;
    std::unordered_map<std::string, CXmlElement*> ids_;
    std::unordered_map<std::string, CXmlElement*> symbols_;
    // Element to index in the scene's textures, materials and parts. Indices are stored because
    // the vectors may move their records as they grow.
    std::unordered_map<const CXmlElement*, int> images_, materials_, geometries_;
    // Prefixed joint key to bone index; the first joint to use a key keeps it.
    std::unordered_map<std::string, int> jointKeys_;
};

} // namespace

bool ReadColladaDocument(CXmlDocument& document, const std::string& folder, ColladaScene& scene,
                         kit::FormatError& error)
{
    // The root is looked up by tag; without it the document counts as unsupported and not as
    // corrupt, and the scene stays untouched.
    CXmlElement* root = document.FindElement("collada");
    if (!root) {
        error = kit::FormatError::AtByte(ReadFault::Unsupported, "no COLLADA element", 0);
        return false;
    }
    return Reader(*root, folder, scene).Run(error);
}

bool ReadColladaFile(std::span<const std::uint8_t> bytes, const std::string& folder, ColladaScene& scene,
                     kit::FormatError& error)
{
    // The document goes before the character is touched.
    CXmlDocument document;
    const int parsed = document.ParseTolerant(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Running out of memory says nothing about the file, so it is thrown instead of being reported
    // as a format error.
    if (parsed == xmlOutOfMemory)
        throw std::bad_alloc();
    if (parsed != xmlOk) {
        error = kit::FormatError::AtByte(ReadFault::Corrupt, "not an XML document", 0);
        return false;
    }
    // The document and its elements are destroyed on return, so whatever the caller needs has to
    // be in the scene by then.
    return ReadColladaDocument(document, folder, scene, error);
}

} // namespace kinovane::collada
