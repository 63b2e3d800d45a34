// The scene as the records of a 7.4 binary file: header extension, global
// settings, definitions, objects, connections and takes. What the layer's
// numbers become in the file is its own choice: skin links of mode 0 are
// normalized clusters (the readers' default, so no mode is written),
// shading mode 4 is the letter "T", texture mapping 6 is UV mapping, and
// skeletons of type 0 are limb nodes whose attribute is a root.
#include "FbxContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace kinovane::fbx {

namespace {

// Rounds to the nearest tick instead of truncating, so a time that falls a hair below a whole tick
// through floating point error still lands on that tick.
std::int64_t Ticks(double seconds)
{
    return std::int64_t(std::llround(seconds * kFbxTicksPerSecond));
}

// "name", the two separator bytes and the class, as object names are kept.
std::string ObjectName(const std::string& name, const char* kind)
{
    std::string text = name;
    text.push_back('\0');
    text.push_back('\x01');
    return text + kind;
}

std::vector<double> Doubles(const FbxMatrix& m)
{
    return std::vector<double>(m.begin(), m.end());
}

// A Properties70 list.
class Properties {
public:
    // The list joins the parent as soon as the object is constructed, which fixes its place among
    // the parent's children and leaves an empty Properties70 when nothing is added.
    explicit Properties(FbxRecord& parent) : list_(parent.Add("Properties70")) {}

    // Writes the four leading strings that a property starts with and returns the record, so that
    // the caller can chain as many values as the type needs.
    FbxRecord& P(const char* name, const char* type, const char* label, const char* flags)
    {
        return list_.Add("P").Text(name).Text(type).Text(label).Text(flags);
    }
    void Int(const char* name, std::int32_t value) { P(name, "int", "Integer", "").Int(value); }
    void Enum(const char* name, std::int32_t value) { P(name, "enum", "", "").Int(value); }
    // Stored as a 32-bit integer of 1 or 0, like the other small property types here.
    void Bool(const char* name, bool value) { P(name, "bool", "", "").Int(value ? 1 : 0); }
    void Number(const char* name, double value) { P(name, "double", "Number", "").Double(value); }
    // Takes ticks, not seconds; callers convert with Ticks first.
    void Time(const char* name, std::int64_t ticks) { P(name, "KTime", "Time", "").Long(ticks); }
    void Text(const char* name, const std::string& value) { P(name, "KString", "", "").Text(value); }
    // The flag "A" marks a property as animatable, which suits the local transforms and colours
    // written through this method.
    void Vector(const char* name, const char* type, const FbxVector3& v, const char* flags = "A")
    {
        P(name, type, "", flags).Double(v[0]).Double(v[1]).Double(v[2]);
    }
    void Colour(const char* name, const FbxColour& c) { Vector(name, "Color", {c[0], c[1], c[2]}); }

private:
    FbxRecord& list_;
};

// Builds the object and connection lists side by side: each object gets a fresh id and a count as
// it is added, and links between objects are separate records that name two ids. Build sets the
// order, since later steps read ids and pairs that earlier ones leave in the fields.
class SceneRecords {
public:
    explicit SceneRecords(const FbxScene& scene) : scene_(scene) {}

    // Nodes must run first, as it fills nodeIds_, meshMaterials_ and colourMaps_. Materials then
    // needs meshMaterials_, Textures needs materialIds_ and colourMaps_, and Takes needs nodeIds_.
    FbxRecordList Build()
    {
        FbxRecordList top;
        Header(top);
        Settings(top.emplace_back());
        FbxRecord objects;
        objects.name = "Objects";
        FbxRecord connections;
        connections.name = "Connections";
        // The helpers append through these pointers to locals of this method, so Object and
        // Connect may be called only until the two records are moved into the result.
        objects_ = &objects;
        connections_ = &connections;
        Nodes();
        Materials();
        Textures();
        Takes();
        // Definitions stands before the objects in the file but is made after them, because its
        // counts are complete only when the last object has been added.
        top.push_back(Definitions());
        top.push_back(std::move(objects));
        top.push_back(std::move(connections));
        TakesList(top.emplace_back());
        return top;
    }

private:
    std::int64_t NewId() { return nextId_++; }

    // "OO" links object to object, with the child's id first. Swapping the arguments would reverse
    // the hierarchy without any error here.
    void Connect(std::int64_t child, std::int64_t parent)
    {
        connections_->Add("C").Text("OO").Long(child).Long(parent);
    }
    // "OP" links an object to one named property of the parent, as a texture to "DiffuseColor" or
    // a curve to "d|X".
    void ConnectProperty(std::int64_t child, std::int64_t parent, const char* property)
    {
        connections_->Add("C").Text("OP").Long(child).Long(parent).Text(property);
    }
    // Adding objects through this method keeps counts_ in step with the list. The kind goes into
    // the name after the separator, while the type is the third value. Callers finish one record
    // before asking for the next, so no returned reference has to survive a later append.
    FbxRecord& Object(const char* record, std::int64_t id, const std::string& name, const char* kind, const char* type)
    {
        ++counts_[record];
        return objects_->Add(record).Long(id).Text(ObjectName(name, kind)).Text(type);
    }

    void Header(FbxRecordList& top)
    {
        const auto& t = scene_.created;
        FbxRecord& header = top.emplace_back();
        header.name = "FBXHeaderExtension";
        header.Add("FBXHeaderVersion").Int(1003);
        header.Add("FBXVersion").Int(std::int32_t(kFbxVersion));
        header.Add("EncryptionType").Int(0);
        FbxRecord& stamp = header.Add("CreationTimeStamp");
        stamp.Add("Version").Int(1000);
        const char* fields[] = {"Year", "Month", "Day", "Hour", "Minute", "Second", "Millisecond"};
        // The names pair with the time's parts by position, so the parts must stay in the order
        // year to millisecond and may not outnumber the names.
        for (std::size_t i = 0; i < t.size(); ++i)
            stamp.Add(fields[i]).Int(t[i]);
        header.Add("Creator").Text(kCreator);

        FbxRecord& id = top.emplace_back();
        id.name = "FileId";
        // The file id is 16 raw bytes derived from the creation time: each part takes two bytes,
        // low byte first. The year 2024 is 0x07E8 and is stored as E8 07. Seven parts fill 14
        // bytes and the last two stay zero.
        FbxValue& raw = id.values.emplace_back();
        raw.type = 'R';
        raw.bytes.Assign(16, 0);
        for (std::size_t i = 0; i < t.size(); ++i)
            raw.bytes[i * 2] = std::uint8_t(t[i]), raw.bytes[i * 2 + 1] = std::uint8_t(t[i] >> 8);
        char when[64];
        // Gives text such as "2024-03-05 07:08:09:010", 23 characters, with the milliseconds
        // padded to three digits after a colon.
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t[0], t[1], t[2], t[3], t[4], t[5],
                      t[6]);
        FbxRecord& created = top.emplace_back();
        created.name = "CreationTime";
        created.Text(when);
        FbxRecord& creator = top.emplace_back();
        creator.name = "Creator";
        creator.Text(kCreator);
    }

    void Settings(FbxRecord& settings)
    {
        settings.name = "GlobalSettings";
        settings.Add("Version").Int(1000);
        Properties p(settings);
        // Axis numbers count X, Y, Z from 0, so this declares Y up, Z to the front and X to the
        // side. The scene's transforms and points are written without conversion, so they have to
        // be in this system already.
        p.Int("UpAxis", 1);
        p.Int("UpAxisSign", 1);
        p.Int("FrontAxis", 2);
        p.Int("FrontAxisSign", 1);
        p.Int("CoordAxis", 0);
        p.Int("CoordAxisSign", 1);
        // A factor of 1.0 means one unit is a centimetre. Lengths are not rescaled on the way out.
        p.Number("UnitScaleFactor", 1.0);
        p.Number("OriginalUnitScaleFactor", 1.0);
        p.Enum("TimeMode", scene_.timeMode);
        // The time span runs from 0 to the latest end of the takes. Takes ending at 2.0 and 3.5
        // seconds give 3.5, and a scene without takes gives an empty span.
        double stop = 0.0;
        for (const FbxTake& take : scene_.takes)
            stop = std::max(stop, TakeStop(take));
        p.Time("TimeSpanStart", 0);
        p.Time("TimeSpanStop", Ticks(stop));
        // The rate of the mode, as files of standard modes write it too.
        const double rate =
            scene_.timeMode == kFbxCustomTimeMode ? scene_.customFrameRate : FbxTimeModeRate(scene_.timeMode);
        // A rate of zero or less is not usable as a frame rate and goes out as -1.0, the format's
        // value for no custom rate.
        p.Number("CustomFrameRate", rate > 0.0 ? rate : -1.0);
    }

    FbxRecord Definitions()
    {
        FbxRecord definitions;
        definitions.name = "Definitions";
        definitions.Add("Version").Int(100);
        // Starts at 1 for the global settings, which are not made through Object and so are
        // missing from counts_. Three models and one geometry give a total of 5.
        std::int32_t total = 1;
        for (const auto& [kind, count] : counts_)
            total += count;
        definitions.Add("Count").Int(total);
        definitions.Add("ObjectType").Text("GlobalSettings").Add("Count").Int(1);
        for (const auto& [kind, count] : counts_)
            definitions.Add("ObjectType").Text(kind).Add("Count").Int(count);
        return definitions;
    }

    void Nodes()
    {
        // Entry 0 is the scene's root. It gets no record and keeps id 0, which is how the format
        // names the root, so nodes whose parent is 0 hang directly from the scene.
        nodeIds_.assign(scene_.nodes.size(), 0);
        // Ids are handed out in a pass of their own so that a node can connect to its parent even
        // when the parent comes later in the array.
        for (std::size_t i = 1; i < scene_.nodes.size(); ++i)
            nodeIds_[i] = NewId();
        for (std::size_t i = 1; i < scene_.nodes.size(); ++i)
            Node(i);
        // Meshes after every node, so that their links find their nodes.
        for (std::size_t i = 1; i < scene_.nodes.size(); ++i)
            if (scene_.nodes[i].attribute == FbxAttribute::Mesh && scene_.nodes[i].mesh < scene_.meshes.size())
                Mesh(i, scene_.meshes[scene_.nodes[i].mesh]);
    }

    // Writes the model, its link to the parent and, for skeleton nodes, the attribute. The parent
    // must be a valid index into the nodes, since it is used unchecked. Geometry is added later by
    // Mesh.
    void Node(std::size_t index)
    {
        const FbxNode& node = scene_.nodes[index];
        const char* kind = node.attribute == FbxAttribute::Skeleton ? "LimbNode"
                           : node.attribute == FbxAttribute::Mesh   ? "Mesh"
                                                                    : "Null";
        FbxRecord& model = Object("Model", nodeIds_[index], node.name, "Model", kind);
        model.Add("Version").Int(232);
        Properties p(model);
        p.Enum("RotationOrder", node.rotationOrder);
        // Type 1 is the RSrs order, in which the parent's rotation and scaling both apply before
        // the child's own.
        p.Enum("InheritType", 1);
        p.Int("DefaultAttributeIndex", 0);
        p.Vector("Lcl Translation", "Lcl Translation", node.translation);
        p.Vector("Lcl Rotation", "Lcl Rotation", node.rotation);
        p.Vector("Lcl Scaling", "Lcl Scaling", node.scaling);
        model.Add("MultiLayer").Int(0);
        model.Add("MultiTake").Int(0);
        model.Add("Shading").Char(node.shading == 4 ? 'T' : 'Y');
        model.Add("Culling").Text("CullingOff");
        Connect(nodeIds_[index], nodeIds_[node.parent]);

        // The model alone says "LimbNode" for every skeleton node; which sort of joint it is lives
        // in this separate attribute object, connected to the model as its child.
        if (node.attribute == FbxAttribute::Skeleton) {
            const std::int64_t id = NewId();
            static const char* const kTypes[] = {"Root", "Limb", "LimbNode", "Effector"};
            // Types outside 0 to 3 fall back to "LimbNode", which also keeps the table lookup in
            // range.
            const char* type =
                node.skeleton.type >= 0 && node.skeleton.type < 4 ? kTypes[node.skeleton.type] : "LimbNode";
            FbxRecord& attribute = Object("NodeAttribute", id, node.name, "NodeAttribute", type);
            Properties a(attribute);
            // Written through P because the limb colour needs the type "ColorRGB" and no
            // animatable flag, which Colour does not give.
            a.P("Color", "ColorRGB", "Color", "")
                .Double(node.skeleton.limbColour[0])
                .Double(node.skeleton.limbColour[1])
                .Double(node.skeleton.limbColour[2]);
            attribute.Add("TypeFlags").Text("Skeleton");
            Connect(id, nodeIds_[index]);
        }
    }

    // Called once for each node that uses a mesh, so a mesh shared by two nodes is written as two
    // geometries. Materials and textures have no ids yet at this point; their pairs are stored for
    // Materials and Textures to connect.
    void Mesh(std::size_t index, const FbxMesh& mesh)
    {
        const std::int64_t id = NewId();
        FbxRecord& geometry = Object("Geometry", id, "", "Geometry", "Mesh");
        // Made only for its constructor, which adds the empty Properties70 list.
        const Properties noProperties(geometry);
        geometry.Add("GeometryVersion").Int(124);
        std::vector<double> points;
        points.reserve(mesh.controlPoints.size() * 3);
        for (const auto& p : mesh.controlPoints)
            points.insert(points.end(), {p[0], p[1], p[2]});
        geometry.Add("Vertices").Doubles(points);
        // The last corner of each polygon is stored as -(index + 1).
        std::vector<std::int32_t> corners = mesh.corners;
        // A quad 0, 1, 2, 3 is stored as 0, 1, 2, -4. Adding one before negating lets vertex 0 be
        // marked too, as -1. Empty polygons and those that run past the corner array are left
        // unmarked, which avoids writing outside it.
        for (const FbxPolygon& polygon : mesh.polygons)
            if (polygon.count && polygon.first + polygon.count <= corners.size())
                corners[polygon.first + polygon.count - 1] = -corners[polygon.first + polygon.count - 1] - 1;
        geometry.Add("PolygonVertexIndex").Ints(corners);

        const FbxMeshLayer& layer = mesh.layer0;
        // The layer lists the elements that exist. It is built apart because it has to follow them
        // in the geometry, and is appended once all are in.
        FbxRecord layerRecord;
        layerRecord.name = "Layer";
        layerRecord.Int(0);
        layerRecord.Add("Version").Int(100);
        // Adds one element to the geometry and its entry to the layer in a single step, so the two
        // cannot disagree. The caller appends the data arrays to the returned record before asking
        // for another element.
        auto element = [&](const char* type, FbxMapping mapping, FbxReference reference) -> FbxRecord& {
            FbxRecord& e = geometry.Add(type).Int(0);
            e.Add("Version").Int(101);
            e.Add("Name").Text("");
            e.Add("MappingInformationType").Text(FbxMappingWord(mapping));
            e.Add("ReferenceInformationType").Text(FbxReferenceWord(reference));
            FbxRecord& entry = layerRecord.Add("LayerElement");
            entry.Add("Type").Text(type);
            entry.Add("TypedIndex").Int(0);
            return e;
        };
        if (layer.hasMaterials) {
            // One index for each polygon, in polygon order. An index counts in the layer's own
            // material array, not in the scene's.
            std::vector<std::int32_t> indices;
            indices.reserve(mesh.polygons.size());
            for (const FbxPolygon& polygon : mesh.polygons)
                indices.push_back(polygon.material);
            element("LayerElementMaterial", layer.materialMapping, layer.materialReference)
                .Add("Materials")
                .Ints(indices);
        }
        if (layer.hasUVs) {
            FbxRecord& uv = element("LayerElementUV", layer.uvMapping, layer.uvReference);
            std::vector<double> values;
            values.reserve(layer.uvs.size() * 2);
            for (const auto& pair : layer.uvs)
                values.insert(values.end(), {pair[0], pair[1]});
            // The pairs are flattened, but the indices still count pairs: index 3 refers to
            // doubles 6 and 7 of this array.
            uv.Add("UV").Doubles(values);
            uv.Add("UVIndex").Ints(mesh.cornerUVs);
        }
        if (layer.hasTextures) {
            FbxRecord& texture = element("LayerElementTexture", layer.textureMapping, layer.textureReference);
            // The position in the table is the blend mode's number. Numbers outside it are written
            // as "Translucent".
            static const char* const kBlends[] = {"Translucent", "Add", "Modulate", "Modulate2"};
            texture.Add("BlendMode")
                .Text(layer.textureBlendMode >= 0 && layer.textureBlendMode < 4 ? kBlends[layer.textureBlendMode]
                                                                                : "Translucent");
            texture.Add("TextureAlpha").Double(layer.textureAlpha);
            std::vector<std::int32_t> indices;
            indices.reserve(mesh.polygons.size());
            for (const FbxPolygon& polygon : mesh.polygons)
                indices.push_back(polygon.texture);
            texture.Add("TextureId").Ints(indices);
        }
        geometry.children.push_back(std::move(layerRecord));
        Connect(id, nodeIds_[index]);

        // Materials hang from the node in the order of the layer's array,
        // which is what the polygons' material indices count in.
        for (std::size_t m : layer.materials)
            if (m < scene_.materials.size())
                meshMaterials_.emplace_back(m, nodeIds_[index]);
        // A polygon's texture is its material's colour map.
        for (const FbxPolygon& polygon : mesh.polygons)
            if (polygon.material >= 0 && polygon.texture >= 0 &&
                std::size_t(polygon.material) < layer.materials.size() &&
                std::size_t(polygon.texture) < layer.textures.size())
                colourMaps_.emplace(layer.materials[std::size_t(polygon.material)],
                                    layer.textures[std::size_t(polygon.texture)]);

        // A mesh without links is rigid and gets no skin. Otherwise one skin hangs from the
        // geometry, a cluster for each usable link hangs from the skin, and the influencing node
        // hangs from its cluster.
        if (mesh.links.empty())
            return;
        const std::int64_t skin = NewId();
        FbxRecord& deformer = Object("Deformer", skin, "", "Deformer", "Skin");
        deformer.Add("Version").Int(101);
        deformer.Add("Link_DeformAcuracy").Double(50.0);
        Connect(skin, id);
        for (const FbxLink& link : mesh.links) {
            // The root has no model record to act as a bone, and a node past the end has no id, so
            // such links are dropped.
            if (link.node == 0 || link.node >= scene_.nodes.size())
                continue;
            const std::int64_t cluster = NewId();
            FbxRecord& record = Object("Deformer", cluster, scene_.nodes[link.node].name, "SubDeformer", "Cluster");
            record.Add("Version").Int(100);
            record.Add("UserData").Text("").Text("");
            // Weights pair with control point indices by position. If the lengths differ the
            // cluster is still written with its matrices, but without influences.
            if (!link.indices.empty() && link.indices.size() == link.weights.size()) {
                record.Add("Indexes").Ints(link.indices);
                record.Add("Weights").Doubles(link.weights);
            }
            // The mesh's bind matrix seen from the node, and the node's own.
            record.Add("Transform").Doubles(Doubles(FbxMultiply(link.transform, FbxInverse(link.transformLink))));
            record.Add("TransformLink").Doubles(Doubles(link.transformLink));
            Connect(cluster, skin);
            // The node goes in as the child here, although it drives the cluster. This is in
            // addition to its place in the node hierarchy.
            Connect(nodeIds_[link.node], cluster);
        }
    }

    void Materials()
    {
        materialIds_.assign(scene_.materials.size(), 0);
        for (std::size_t i = 0; i < scene_.materials.size(); ++i) {
            const FbxMaterial& material = scene_.materials[i];
            materialIds_[i] = NewId();
            FbxRecord& record = Object("Material", materialIds_[i], material.name, "Material", "");
            record.Add("Version").Int(102);
            record.Add("ShadingModel").Text(material.shadingModel);
            record.Add("MultiLayer").Int(0);
            Properties p(record);
            p.Text("ShadingModel", material.shadingModel);
            p.Colour("AmbientColor", material.ambient);
            p.Colour("DiffuseColor", material.diffuse);
            p.Colour("SpecularColor", material.specular);
            p.Colour("EmissiveColor", material.emissive);
            p.Number("Opacity", material.opacity);
            // Opacity is written both ways round for readers that use either one: 0.25 gives a
            // transparency factor of 0.75.
            p.Number("TransparencyFactor", 1.0 - material.opacity);
            p.Number("Shininess", material.shininess);
            p.Number("ShininessExponent", material.shininess);
        }
        // Connecting in stored order keeps each node's materials in the order of its layer,
        // because the order of the connections is what gives a material its index on the node.
        for (const auto& [material, node] : meshMaterials_)
            Connect(materialIds_[material], node);
    }

    // Each texture becomes two objects, the texture with its mapping and a video clip with the
    // file, joined by a connection. The links to materials follow once all texture ids are known.
    void Textures()
    {
        std::vector<std::int64_t> textureIds(scene_.textures.size(), 0);
        for (std::size_t i = 0; i < scene_.textures.size(); ++i) {
            const FbxTexture& texture = scene_.textures[i];
            textureIds[i] = NewId();
            FbxRecord& record = Object("Texture", textureIds[i], texture.name, "Texture", "");
            record.Add("Type").Text("TextureVideoClip");
            record.Add("Version").Int(202);
            record.Add("TextureName").Text(ObjectName(texture.name, "Texture"));
            Properties p(record);
            p.Enum("TextureTypeUse", texture.use);
            p.Enum("CurrentMappingType", texture.mapping);
            p.Bool("UVSwap", texture.swapUV);
            // The scene keeps two components where the property takes three. The third is the
            // neutral value, 0 for translation and 1 for scaling below.
            p.Vector("Translation", "Vector", {texture.translation[0], texture.translation[1], 0.0});
            p.Vector("Rotation", "Vector", texture.rotation);
            p.Vector("Scaling", "Vector", {texture.scale[0], texture.scale[1], 1.0});
            // This is the same name that the clip gets below, so both lines must use the same
            // texture name and class.
            record.Add("Media").Text(ObjectName(texture.name, "Video"));
            record.Add("FileName").Text(texture.fileName);
            record.Add("RelativeFilename").Text(texture.fileName);
            record.Add("ModelUVTranslation").Double(texture.translation[0]).Double(texture.translation[1]);
            record.Add("ModelUVScaling").Double(texture.scale[0]).Double(texture.scale[1]);
            record.Add("Texture_Alpha_Source").Text(texture.alphaSource == 0 ? "None" : "Alpha_Black");
            record.Add("Cropping")
                .Int(texture.cropping[0])
                .Int(texture.cropping[1])
                .Int(texture.cropping[2])
                .Int(texture.cropping[3]);

            const std::int64_t video = NewId();
            FbxRecord& clip = Object("Video", video, texture.name, "Video", "Clip");
            clip.Add("Type").Text("Clip");
            Properties(clip).P("Path", "KString", "XRefUrl", "").Text(texture.fileName);
            clip.Add("UseMipMap").Int(0);
            clip.Add("Filename").Text(texture.fileName);
            clip.Add("RelativeFilename").Text(texture.fileName);
            Connect(video, textureIds[i]);
        }
        // The pairs come from the meshes' layers, whose entries were not checked against the
        // scene's arrays, so both indices are tested before the ids are looked up.
        for (const auto& [material, texture] : colourMaps_)
            if (material < materialIds_.size() && texture < textureIds.size())
                ConnectProperty(textureIds[texture], materialIds_[material], "DiffuseColor");
    }

    // A negative stop means that the end is not set. It is then the latest last key among curves
    // of the take's name: with a start of 0 and curves ending at 1.5 and 2.0, the result is 2.0.
    // Without keys it is the start. Key times must be ascending, as only the last of each curve is
    // read.
    double TakeStop(const FbxTake& take) const
    {
        if (take.stop >= 0.0)
            return take.stop;
        double stop = take.start;
        for (const FbxNode& node : scene_.nodes)
            for (const FbxTakeNode& curves : node.takes)
                if (curves.name == take.name)
                    for (const FbxCurve& curve : curves.curves)
                        if (!curve.times.empty())
                            stop = std::max(stop, curve.times.back());
        return stop;
    }

    // Builds one chain for each take: curves feed a curve node through its axis properties, the
    // curve node drives a property of the model and belongs to the layer, and the layer belongs to
    // the stack.
    void Takes()
    {
        static const struct {
            const char* name;
            const char* property;
            // The X channel of the group. Y and Z are reached by adding 1 and 2, so each group's
            // channels must stay next to each other in that order.
            FbxChannel first;
        } kGroups[] = {{"T", "Lcl Translation", kTranslationX},
                       {"R", "Lcl Rotation", kRotationX},
                       {"S", "Lcl Scaling", kScalingX}};
        for (const FbxTake& take : scene_.takes) {
            const std::int64_t stack = NewId();
            FbxRecord& record = Object("AnimationStack", stack, take.name, "AnimStack", "");
            Properties p(record);
            const std::int64_t start = Ticks(take.start), stop = Ticks(TakeStop(take));
            p.Time("LocalStart", start);
            p.Time("LocalStop", stop);
            p.Time("ReferenceStart", start);
            p.Time("ReferenceStop", stop);
            const std::int64_t layer = NewId();
            Object("AnimationLayer", layer, "BaseLayer", "AnimLayer", "").block = true;
            Connect(layer, stack);
            for (std::size_t n = 1; n < scene_.nodes.size(); ++n) {
                // Takes are matched to a node's curves by name. If a node has several entries of
                // the same name, the last one is used.
                const FbxTakeNode* curves = nullptr;
                for (const FbxTakeNode& t : scene_.nodes[n].takes)
                    if (t.name == take.name)
                        curves = &t;
                if (!curves)
                    continue;
                for (const auto& group : kGroups) {
                    const FbxCurve* axes = &curves->curves[group.first];
                    // A group with no curve on any axis gets no curve node, and the model's static
                    // value stands. One animated axis is enough for all three to be written.
                    if (axes[0].Empty() && axes[1].Empty() && axes[2].Empty())
                        continue;
                    const std::int64_t curveNode = NewId();
                    FbxRecord& node = Object("AnimationCurveNode", curveNode, group.name, "AnimCurveNode", "");
                    Properties np(node);
                    static const char* const kAxes[] = {"d|X", "d|Y", "d|Z"};
                    // The curve node's own value for an axis is that of the first key, or the
                    // curve's default when it is empty.
                    for (int a = 0; a < 3; ++a)
                        np.P(kAxes[a], "Number", "", "A")
                            .Double(axes[a].Empty() ? axes[a].defaultValue : axes[a].values.front());
                    Connect(curveNode, layer);
                    ConnectProperty(curveNode, nodeIds_[n], group.property);
                    for (int a = 0; a < 3; ++a)
                        Curve(axes[a], curveNode, kAxes[a]);
                }
            }
        }
    }

    // Writes one axis as parallel arrays of times and values, which must be equally long, and
    // connects it to the curve node's property for that axis.
    void Curve(const FbxCurve& curve, std::int64_t curveNode, const char* axis)
    {
        const std::int64_t id = NewId();
        FbxRecord& record = Object("AnimationCurve", id, "", "AnimCurve", "");
        record.Add("Default").Double(curve.defaultValue);
        record.Add("KeyVer").Int(4008);
        std::vector<std::int64_t> times;
        times.reserve(curve.times.size());
        for (double t : curve.times)
            times.push_back(Ticks(t));
        record.Add("KeyTime").Longs(times);
        record.Add("KeyValueFloat").Floats(curve.values);
        // Every key linear: one flag set and its data shared by all keys.
        constexpr std::int32_t kLinear = 0x00000004;
        record.Add("KeyAttrFlags").Ints({kLinear});
        record.Add("KeyAttrDataFloat").Floats({0.0f, 0.0f, 0.0f, 0.0f});
        // The number of keys that share the single flag set above. Five keys give 5; a smaller
        // number would leave the last keys without attributes.
        record.Add("KeyAttrRefCount").Ints({std::int32_t(curve.times.size())});
        ConnectProperty(id, curveNode, axis);
    }

    // The older take list, kept beside the animation stacks. It uses the same Ticks and TakeStop
    // results as Takes, so both give the same range for a take.
    void TakesList(FbxRecord& takes)
    {
        takes.name = "Takes";
        // The first take is the current one. Without takes the name is empty and the list has no
        // entries.
        takes.Add("Current").Text(scene_.takes.empty() ? "" : scene_.takes.front().name);
        for (const FbxTake& take : scene_.takes) {
            FbxRecord& record = takes.Add("Take").Text(take.name);
            record.Add("FileName").Text(take.name + ".tak");
            const std::int64_t start = Ticks(take.start), stop = Ticks(TakeStop(take));
            record.Add("LocalTime").Long(start).Long(stop);
            record.Add("ReferenceTime").Long(start).Long(stop);
        }
    }

    static constexpr const char* kCreator = "Kinovane";

    // Held by reference, so the scene has to outlive this object.
    const FbxScene& scene_;
    FbxRecord* objects_ = nullptr;
    FbxRecord* connections_ = nullptr;
    // Starts well above 0, because 0 is the root's id and must not be given to an object.
    std::int64_t nextId_ = 1000000;
    std::vector<std::int64_t> nodeIds_;
    std::vector<std::int64_t> materialIds_;
    // Scene material index and node id, in the order the meshes listed them. A vector keeps that
    // order and repeats, which the polygons' indices depend on.
    std::vector<std::pair<std::size_t, std::int64_t>> meshMaterials_;
    // Scene material index and scene texture index. Being a set, it reduces a thousand polygons
    // with the same pair to a single connection.
    std::set<std::pair<std::size_t, std::size_t>> colourMaps_;
    // Objects written so far by record name. The map's sorted keys also fix the order of the types
    // in Definitions.
    std::map<std::string, std::int32_t> counts_;
};

} // namespace

// The builder lives just for this call. The records are returned by value and hold no pointer to
// it.
FbxRecordList FbxSceneRecords(const FbxScene& scene)
{
    return SceneRecords(scene).Build();
}

// Builds the complete record tree in memory first and then turns it into bytes, with the deflate
// choice passed on unchanged.
std::vector<std::uint8_t> WriteFbxScene(const FbxScene& scene, FbxDeflate deflate)
{
    return WriteFbxRecords(FbxSceneRecords(scene), deflate);
}

} // namespace kinovane::fbx
