/*
 * Turns the template tree of a parsed dotXSI text into an XsiScene of images, materials and nested
 * models. SceneReader walks the tree and opens a Values cursor on each template whose values it
 * needs, so the order of the calls must follow the order of the values in the file. All cursors
 * share one error: the first fault stays, later reads give zeros or empty text, and Run returns
 * false. Counts and indices that will later address arrays are checked here, and the code that
 * builds the mesh relies on that.
 */
#include "XsiScene.h"

#include <cmath>
#include <limits>

namespace kinovane::xsi {

namespace {

// Reads the values of one template in order; the first fault is kept.
class Values {
public:
    Values(const XsiTemplate& node, kit::FormatError& error) : node_(node), error_(error) {}

    // Looks at the shared error and not at this template alone, so a fault in a child also makes
    // its parent's cursor fail.
    bool Ok() const { return !error_.Failed(); }
    // Returns false so that callers can fail and answer in one step. The position is that of the
    // template, not of the single value.
    bool Fail(const char* what)
    {
        if (!error_.Failed())
            error_ = kit::FormatError::AtByte(ReadFault::Corrupt, what, node_.at);
        return false;
    }
    bool More() const { return next_ < node_.values.size(); }
    bool NextIsText() const { return More() && node_.values[next_].isText; }

    double Number(const char* what)
    {
        // A failed read returns 0 and leaves the cursor where it is. Callers may therefore read
        // several values in a row and test Ok once at the end.
        if (!Ok() || !More() || node_.values[next_].isText) {
            Fail(what);
            return 0.0;
        }
        return node_.values[next_++].number;
    }
    float Float(const char* what)
    {
        const double value = Number(what);
        // Tested before the cast, because converting a double outside the float range is
        // undefined.
        if (std::fabs(value) > std::numeric_limits<float>::max()) {
            Fail(what);
            return 0.0f;
        }
        return float(value);
    }
    // A count: a whole number from 0 to what the values left could hold.
    std::size_t Count(const char* what, std::size_t perItem = 1)
    {
        const double value = Number(what);
        // Children count towards the limit because some counts tell of child templates: an image
        // library with the one value 1 and one SI_Image has 0 values left but 1 child. The limit
        // also keeps a made-up count from sizing a huge vector. The comma expression reports the
        // fault and yields 0.
        if (!Ok() || value < 0 || value != std::floor(value) ||
            value > double(node_.values.size() - next_) / double(perItem ? perItem : 1) + node_.children.size())
            return Fail(what), 0;
        return std::size_t(value);
    }
    std::string Text(const char* what)
    {
        if (!Ok() || !NextIsText()) {
            Fail(what);
            return {};
        }
        // The value holds only a position in the template's list of texts; the cursor moves on as
        // it does for numbers.
        return node_.texts[node_.values[next_++].text];
    }
    // An index within [0, limit).
    int Index(std::size_t limit, const char* what)
    {
        const double value = Number(what);
        // With a limit of 0 every index is refused, so a list that flags normals fails on a shape
        // that has none, unless the list has no corners.
        if (!Ok() || value < 0 || value != std::floor(value) || value >= double(limit))
            return Fail(what), 0;
        return int(value);
    }

private:
    const XsiTemplate& node_;
    kit::FormatError& error_;
    // Position of the next value, moved by each successful read; values that are not kept must
    // still be read to get past them.
    std::size_t next_ = 0;
};

bool IsType(const XsiTemplate& node, const char* type)
{
    return node.type == type;
}

// "NORMAL|COLOR|TEX_COORD_UV0" as what the index arrays hold.
struct ListFlags {
    bool normals = false, colours = false;
    int uvSets = 0;
};

// Splits at the bars and passes over names it does not know. The order of the names has no effect
// on the result, and "TEX_COORD_UV0|TEX_COORD_UV1" gives uvSets 2.
ListFlags FlagsOf(const std::string& text)
{
    ListFlags flags;
    std::size_t start = 0;
    // The <= lets an empty text or one that ends in a bar run once more with an empty flag, which
    // matches nothing.
    while (start <= text.size()) {
        const std::size_t bar = text.find('|', start);
        const std::string flag = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (flag == "NORMAL")
            flags.normals = true;
        else if (flag == "COLOR")
            flags.colours = true;
        else if (flag.rfind("TEX_COORD_UV", 0) == 0)
            ++flags.uvSets;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return flags;
}

class SceneReader {
public:
    SceneReader(XsiScene& scene, kit::FormatError& error) : scene_(scene), error_(error) {}

    bool Run(const XsiText& text)
    {
        // Top-level templates of other types are passed over. The reference from emplace_back
        // stays valid during the call because nested models go into their parent's children, not
        // into scene_.models.
        for (const XsiTemplate& node : text.templates) {
            if (IsType(node, "SI_ImageLibrary"))
                ImageLibrary(node);
            else if (IsType(node, "SI_MaterialLibrary"))
                MaterialLibrary(node);
            else if (IsType(node, "SI_Model"))
                Model(node, scene_.models.emplace_back());
            if (error_.Failed())
                return false;
        }
        return true;
    }

private:
    void ImageLibrary(const XsiTemplate& node)
    {
        Values values(node, error_);
        const std::size_t count = values.Count("the image library's count");
        std::size_t images = 0;
        for (const XsiTemplate& child : node.children) {
            if (!IsType(child, "SI_Image"))
                continue;
            Values image(child, error_);
            scene_.images.push_back({child.name, image.Text("an image's source file")});
            ++images;
        }
        // Compared at the end, once the images have been counted; an earlier fault is kept in
        // place of this one.
        if (values.Ok() && images != count)
            values.Fail("the image library's count");
    }

    void MaterialLibrary(const XsiTemplate& node)
    {
        Values values(node, error_);
        const std::size_t count = values.Count("the material library's count");
        std::size_t materials = 0;
        for (const XsiTemplate& child : node.children) {
            if (IsType(child, "SI_Material"))
                Material(child);
            else if (IsType(child, "XSI_Material"))
                scene_.materials.push_back({child.name, xsiTypeShaderMaterial});
            else
                continue;
            ++materials;
        }
        if (values.Ok() && materials != count)
            values.Fail("the material library's count");
    }

    XsiColour Colour(Values& values, int channels)
    {
        // The fourth channel stays 1 when only three are read, as for specular, emissive and
        // ambient.
        XsiColour colour{0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < channels; ++i)
            colour[std::size_t(i)] = values.Float("a material colour");
        return colour;
    }

    // Reads 15 values in file order: 4 diffuse, 1 power, 3 specular, 3 emissive, 1 shading model
    // and 3 ambient. The power and shading model are dropped, but reading them keeps the later
    // colours in place.
    void Material(const XsiTemplate& node)
    {
        XsiMaterial material;
        material.name = node.name;
        Values values(node, error_);
        material.diffuse = Colour(values, 4);
        values.Float("a material's power");
        material.specular = Colour(values, 3);
        material.emissive = Colour(values, 3);
        values.Number("a material's shading model");
        material.ambient = Colour(values, 3);
        // Only the first texture is taken, since a material record has room for one.
        for (const XsiTemplate& child : node.children)
            if (IsType(child, "SI_Texture2D") && !material.hasTexture) {
                material.hasTexture = true;
                Texture(child, material.texture);
            }
        scene_.materials.push_back(std::move(material));
    }

    void Texture(const XsiTemplate& node, XsiTexture2D& texture)
    {
        Values values(node, error_);
        texture.name = node.name;
        texture.imageFile = values.Text("a texture's image file");
        // Mapping, size, crop, swap, repeat, alternate, scale and offset,
        // the projection, blending type and blending, then the amounts.
        for (int i = 0; i < 16 + 16 + 2 + 3; ++i)
            values.Float("a texture's values");
        // One text and 37 numbers have gone by, so transparency, reflectivity and roughness are
        // values 39, 40 and 41.
        texture.transparency = values.Float("a texture's transparency");
        texture.reflectivity = values.Float("a texture's reflectivity");
        // Read although nothing keeps it, so that a texture which ends before this value is
        // refused.
        values.Float("a texture's roughness");
    }

    // Recurses into child models and stops at the first fault. The order of the children does not
    // decide the primitive: a mesh always sets it, while another kind does so only if the model
    // has no geometry yet.
    void Model(const XsiTemplate& node, XsiModel& model)
    {
        model.name = node.name;
        for (const XsiTemplate& child : node.children) {
            if (error_.Failed())
                return;
            if (IsType(child, "SI_Model")) {
                Model(child, model.children.emplace_back());
            } else if (IsType(child, "SI_GlobalMaterial")) {
                Values values(child, error_);
                model.globalMaterial = values.Text("a global material's name");
            } else if (IsType(child, "SI_Mesh")) {
                model.primitive = xsiTypeMesh;
                Mesh(child, model.mesh);
            } else if (IsPrimitive(child.type) && model.primitive == xsiTypeNoGeometry) {
                model.primitive = xsiTypeOtherPrimitive;
            }
        }
    }

    static bool IsPrimitive(const std::string& type)
    {
        for (const char* kind : {"SI_Camera", "SI_Light", "SI_Patch", "SI_NurbsSurface", "SI_NurbsCurve", "SI_Curve",
                                 "SI_Null", "SI_IK_Root", "SI_IK_Joint", "SI_IK_Effector"})
            if (type == kind)
                return true;
        return false;
    }

    void Mesh(const XsiTemplate& node, XsiMesh& mesh)
    {
        bool shaped = false;
        // The shape is read in a pass of its own, wherever it stands among the children, because
        // the lists check their indices against its sizes. Only the first shape counts.
        for (const XsiTemplate& child : node.children)
            if (IsType(child, "SI_Shape") && !shaped) {
                shaped = true;
                Shape(child, mesh.shape);
            }
        // Lists are gathered by kind, so faces come out as polygons, then triangles, then strips,
        // whatever their order in the file.
        for (const char* kind : {"SI_PolygonList", "SI_TriangleList", "SI_TriStripList"})
            for (const XsiTemplate& child : node.children)
                if (IsType(child, kind) && !error_.Failed())
                    List(child, mesh);
    }

    void Shape(const XsiTemplate& node, XsiShape& shape)
    {
        Values values(node, error_);
        const std::size_t arrays = values.Count("a shape's array count");
        const std::string layout = values.Text("a shape's layout");
        if (values.Ok() && layout != "ORDERED" && layout != "INDEXED")
            values.Fail("a shape's layout");
        const bool indexed = layout == "INDEXED";
        bool haveUv = false;
        for (std::size_t a = 0; a < arrays && values.Ok(); ++a) {
            const std::size_t count = values.Count("a shape array's count");
            const std::string semantic = values.Text("a shape array's kind");
            // TEX_COORD_UV has 12 characters, so anything longer that starts with it, such as
            // TEX_COORD_UV0, is the numbered form.
            const bool numbered = semantic.size() > 12 && semantic.rfind("TEX_COORD_UV", 0) == 0;
            const bool uv = semantic == "TEX_COORD_UV" || numbered;
            // The width is the number of values per item, and 0 marks an unknown kind. Without a
            // width the reader could not tell where the next array begins, so it stops there.
            const int width = semantic == "POSITION" || semantic == "NORMAL" ? 3 : semantic == "COLOR" ? 4 : uv ? 2 : 0;
            if (!width) {
                values.Fail("a shape array of an unknown kind");
                return;
            }
            // Items start as zeros. In an indexed shape a repeated index overwrites the earlier
            // item, and a place that no item names stays zero.
            std::vector<std::array<float, 4>> items(count);
            for (std::size_t i = 0; i < count && values.Ok(); ++i) {
                const std::size_t slot = indexed ? std::size_t(values.Index(count, "a shape item's index")) : i;
                for (int k = 0; k < width; ++k)
                    items[slot][std::size_t(k)] = values.Float("a shape value");
            }
            // Colours fall through both branches: their values were read to reach the next array
            // but are not stored.
            if (semantic == "POSITION" || semantic == "NORMAL") {
                auto& target = semantic == "POSITION" ? shape.positions : shape.normals;
                for (const auto& item : items)
                    target.push_back({item[0], item[1], item[2]});
            } else if (uv && !haveUv) {
                haveUv = true;
                shape.type = numbered ? xsiTypeShape35 : xsiTypeShape;
                for (const auto& item : items)
                    shape.uvs.push_back({item[0], item[1]});
            }
        }
    }

    // Reads `corners` indices of each kind the flags name, checked against the shape.
    void Indices(Values& values, const ListFlags& flags, std::size_t corners, const XsiShape& shape, XsiFaceList& list)
    {
        // The file stores one full run of indices per kind, not mixed corner by corner. The runs
        // must be read in this order: vertices, normals, colours, then each coordinate set.
        for (std::size_t i = 0; i < corners && values.Ok(); ++i)
            list.vertices.push_back(values.Index(shape.positions.size(), "a vertex index"));
        if (flags.normals)
            for (std::size_t i = 0; i < corners && values.Ok(); ++i)
                list.normals.push_back(values.Index(shape.normals.size(), "a normal index"));
        // Colour indices have no use later, but skipping them unread would shift the coordinate
        // runs.
        if (flags.colours)
            for (std::size_t i = 0; i < corners && values.Ok(); ++i)
                values.Number("a colour index");
        for (int set = 0; set < flags.uvSets; ++set)
            for (std::size_t i = 0; i < corners && values.Ok(); ++i) {
                const int index = values.Index(set == 0 ? shape.uvs.size() : std::size_t(-1) / 2, "a coordinate index");
                // The shape holds one coordinate array, so only the first set is checked against
                // it and stored; further sets are read past.
                if (set == 0)
                    list.uvs.push_back(index);
            }
    }

    void List(const XsiTemplate& node, XsiMesh& mesh)
    {
        XsiFaceList list;
        Values values(node, error_);
        const std::size_t count = values.Count("a face list's count");
        const ListFlags flags = FlagsOf(values.Text("a face list's flags"));
        list.material = values.Text("a face list's material");
        if (IsType(node, "SI_PolygonList")) {
            list.kind = XsiListKind::Polygons;
            // The stated total must equal the sum of the sizes: 5 and 2 need 7. Indices reads by
            // this total while the faces are laid by the sizes, so a difference would send the two
            // out of step.
            const std::size_t corners = values.Count("a polygon list's corners");
            std::size_t sum = 0;
            for (std::size_t i = 0; i < count && values.Ok(); ++i) {
                list.sizes.push_back(int(values.Count("a polygon's corners")));
                sum += std::size_t(list.sizes.back());
            }
            if (values.Ok() && sum != corners)
                values.Fail("a polygon list's corners");
            Indices(values, flags, corners, mesh.shape, list);
        } else if (IsType(node, "SI_TriangleList")) {
            list.kind = XsiListKind::Triangles;
            // Triangle lists store no sizes, so each gets 3 and the corner total is three times
            // the count.
            list.sizes.assign(count, 3);
            Indices(values, flags, count * 3, mesh.shape, list);
        } else {
            list.kind = XsiListKind::Strips;
            std::size_t strips = 0;
            for (const XsiTemplate& child : node.children) {
                if (!IsType(child, "SI_TriangleStrip") || !values.Ok())
                    continue;
                ++strips;
                Values strip(child, error_);
                const std::size_t corners = strip.Count("a strip's corners");
                // A strip may state its own flags. A text at this place means that it does; a
                // number already belongs to the indices, and the list's flags apply.
                const ListFlags own = strip.NextIsText() ? FlagsOf(strip.Text("a strip's flags")) : flags;
                list.sizes.push_back(int(corners));
                Indices(strip, own, corners, mesh.shape, list);
            }
            if (values.Ok() && strips != count)
                values.Fail("a strip list's count");
        }
        // Texture coordinates of some corners only cannot be placed.
        if (!list.uvs.empty() && list.uvs.size() != list.vertices.size())
            list.uvs.clear();
        // Strips with different flags can leave normals for some corners only. Two strips of 3
        // with normals on one give 3 normals for 6 vertices, which no longer line up by corner, so
        // the list is treated as having none.
        if (!list.normals.empty() && list.normals.size() != list.vertices.size())
            list.normals.clear();
        if (values.Ok())
            mesh.lists.push_back(std::move(list));
    }

    XsiScene& scene_;
    kit::FormatError& error_;
};

} // namespace

// Returns false on the first fault and may leave the scene partly filled, so a caller must use it
// only after true.
bool ReadXsiScene(const XsiText& text, XsiScene& scene, kit::FormatError& error)
{
    return SceneReader(scene, error).Run(text);
}

} // namespace kinovane::xsi
