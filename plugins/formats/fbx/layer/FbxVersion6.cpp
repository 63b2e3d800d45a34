// Files of version 6 name their objects instead of numbering them, keep a
// mesh's geometry inside its model, list properties as Properties60 and
// keep animation in Takes, a take holding each model's channels ("T", "R",
// "S" under "Transform", each with "X", "Y", "Z" curves of keys). This
// rewrites such records in the terms of version 7 (numbered objects,
// Geometry objects, Properties70, animation stacks, layers, curve nodes
// and curves), so that one reader gives both their meaning.
#include "FbxContext.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

namespace kinovane::fbx {

namespace {

// The numbers of a record: its array, or its scalar values.
std::vector<double> Numbers(const FbxRecord& record)
{
    // Works through the record's values in order, so a list stored as one array and a list written
    // as separate scalars give the same result. Values that are neither, such as text, are passed
    // over without an error.
    std::vector<double> numbers;
    for (const FbxValue& value : record.values) {
        // The test for zero comes first because strchr also finds the terminating null of its
        // string, so a type of 0 would otherwise count as an array.
        if (value.type != 0 && std::strchr("bcilfd", value.type)) {
            for (std::size_t i = 0; i < value.count; ++i)
                numbers.push_back(value.type == 'l'                        ? double(value.LongAt(i))
                                  : value.type == 'i'                      ? double(value.IntAt(i))
                                  : value.type == 'f' || value.type == 'd' ? value.DoubleAt(i)
                                                                           : double(value.bytes[i]));
        } else if (FbxIsNumber(value)) {
            numbers.push_back(FbxNumber(value));
        }
    }
    return numbers;
}

// The records that hold arrays of integers, and those of reals.
bool IsIntegerList(const std::string& name)
{
    // Arrays consults these names at every depth, so a list inside a layer element is converted as
    // well as one directly under an object. A name missing from both lists has its values copied
    // as they are.
    return name == "PolygonVertexIndex" || name == "UVIndex" || name == "Materials" || name == "Indexes" ||
           name == "TextureId" || name == "NormalsIndex" || name == "Edges";
}
bool IsRealList(const std::string& name)
{
    return name == "Vertices" || name == "UV" || name == "Weights" || name == "Normals" || name == "Transform" ||
           name == "TransformLink" || name == "Matrix";
}

// Serves one conversion. Run numbers the named objects, then converts objects, connections and
// takes in that order, since each stage looks up what an earlier one recorded. The helpers write
// through objects_ and connections_, which point at locals of Run, so they may be called only
// while Run is working.
class Version6 {
public:
    Version6(const FbxRecordList& old, FbxRecordList& modern, ReadError& error)
        : old_(old), modern_(modern), error_(error)
    {
    }

    bool Run()
    {
        FbxRecord objects, connections;
        objects.name = "Objects";
        connections.name = "Connections";
        objects_ = &objects;
        connections_ = &connections;
        for (const FbxRecord& record : old_) {
            // These three are rebuilt or replaced below; other top-level records are copied, and
            // the new Objects and Connections go in after them.
            if (record.name == "Objects" || record.name == "Connections" || record.name == "Takes")
                continue;
            if (record.name == "GlobalSettings") {
                modern_.push_back(record);
                // The copied settings keep their old children, and the converted property list is
                // added beside them.
                modern_.back().children.push_back(Properties70(record));
                continue;
            }
            modern_.push_back(record);
        }
        const FbxRecord* oldObjects = Top("Objects");
        if (!oldObjects)
            return Fail("an FBX file without objects");
        // Names first, so that connections and takes may name any object.
        for (const FbxRecord& object : oldObjects->children)
            if (!object.values.empty() && object.values[0].type == 'S')
                ids_.emplace(object.values[0].Text(), nextId_++);
        // This has to come before the connections, because it fills geometryOf_, which the skin
        // case below looks up.
        for (const FbxRecord& object : oldObjects->children)
            if (!Object(object))
                return false;
        if (const FbxRecord* old = Top("Connections"))
            for (const FbxRecord& c : old->children) {
                if (c.name != "Connect" || c.values.size() < 3)
                    continue;
                // An unknown child drops the connection, while an unknown parent becomes 0 and so
                // ties the child to the root.
                const std::int64_t child = IdOf(FbxTextAt(c, 1));
                std::int64_t parent = IdOf(FbxTextAt(c, 2));
                if (child == 0)
                    continue;
                // A skin hangs from the mesh's model here, from its
                // geometry in version 7.
                if (FbxTextAt(c, 1).rfind("Deformer::", 0) == 0)
                    if (const auto geometry = geometryOf_.find(parent); geometry != geometryOf_.end())
                        parent = geometry->second;
                // Only "OP" keeps its kind, and with it the property name from the fourth value.
                // Any other kind is written as a plain object link.
                FbxRecord& added =
                    connections.Add("C").Text(FbxTextAt(c, 0) == "OP" ? "OP" : "OO").Long(child).Long(parent);
                if (FbxTextAt(c, 0) == "OP")
                    added.Text(FbxTextAt(c, 3));
            }
        if (const FbxRecord* takes = Top("Takes"))
            for (const FbxRecord& take : takes->children)
                if (take.name == "Take" && !Take(take))
                    return false;
        // Moved only once everything has succeeded, because until here the helpers still add to
        // both records.
        modern_.push_back(std::move(objects));
        modern_.push_back(std::move(connections));
        return true;
    }

private:
    bool Fail(const char* what)
    {
        // Returns false so that a caller can record the fault and leave in one statement. The
        // false then passes up through each caller to Run.
        error_.fault = ReadFault::Corrupt;
        error_.what = what;
        return false;
    }

    const FbxRecord* Top(const char* name) const
    {
        // The first record of that name wins.
        for (const FbxRecord& record : old_)
            if (record.name == name)
                return &record;
        return nullptr;
    }

    // The scene's root and unknown names are the root, 0.
    std::int64_t IdOf(const std::string& name) const
    {
        const auto found = ids_.find(name);
        return found == ids_.end() ? 0 : found->second;
    }

    // Properties60 ("Property: name, type, flags, values") as Properties70
    // ("P: name, type, label, flags, values").
    static FbxRecord Properties70(const FbxRecord& object)
    {
        FbxRecord list;
        list.name = "Properties70";
        if (const FbxRecord* old = object.Child("Properties60"))
            for (const FbxRecord& p : old->children) {
                // The old form needs name, type and flags, so a shorter entry is skipped. With the
                // empty label put in, the values move from index 3 to index 4: "Lcl Scaling",
                // type, flags, 1, 1, 1 becomes "Lcl Scaling", type, "", flags, 1, 1, 1. An object
                // without Properties60 gets an empty list.
                if (p.name != "Property" || p.values.size() < 3)
                    continue;
                FbxRecord& added = list.Add("P");
                added.values.push_back(p.values[0]);
                added.values.push_back(p.values[1]);
                added.Text("");
                for (std::size_t i = 2; i < p.values.size(); ++i)
                    added.values.push_back(p.values[i]);
            }
        return list;
    }

    // A copy whose number lists are arrays.
    bool Arrays(const FbxRecord& from, FbxRecord& to, std::size_t depth = 0)
    {
        // The depth starts at 0 for the record handed in and grows by one per level, which bounds
        // the recursion on a deeply nested file.
        if (depth > kFbxMaxDepth)
            return Fail("FBX records nested too deep");
        to.name = from.name;
        to.block = from.block;
        if (IsIntegerList(from.name)) {
            std::vector<std::int32_t> ints;
            for (double v : Numbers(from)) {
                // Written as a negated comparison so that NaN fails too, and done before the cast,
                // which is undefined for a value out of range. Negative values pass, as polygon
                // corners need them to mark the end of a face. The limit is 2147483647 either way,
                // so -2147483648 is refused.
                if (!(std::fabs(v) <= double(std::numeric_limits<std::int32_t>::max())))
                    return Fail("an FBX index outside 32 bits");
                ints.push_back(std::int32_t(v));
            }
            to.Ints(ints);
        } else if (IsRealList(from.name)) {
            to.Doubles(Numbers(from));
        } else {
            to.values = from.values;
        }
        // Each child is finished before the next is appended, so the reference passed down is not
        // used after the list grows again.
        for (const FbxRecord& child : from.children)
            if (!Arrays(child, to.children.emplace_back(), depth + 1))
                return false;
        return true;
    }

    bool Object(const FbxRecord& object)
    {
        // The same condition as in Run's numbering pass, so an object that gets past it has a
        // number of its own and IdOf does not give 0. Skipping the others is not an error.
        if (object.values.empty() || object.values[0].type != 'S')
            return true;
        const std::string name = object.values[0].Text();
        const std::string type = FbxTextAt(object, 1);
        const std::int64_t id = IdOf(name);
        FbxRecord& added = objects_->Add(object.name).Long(id).Text(name).Text(type);
        added.children.push_back(Properties70(object));
        // A mesh model ends up as two records: the model with its properties, and a geometry with
        // the vertices, polygons and layers. Its remaining children are not carried over. The new
        // number follows all the named ones: with three named objects, numbered 1 to 3, the first
        // geometry gets 4.
        if (object.name == "Model" && type == "Mesh") {
            // The geometry inside the model becomes its own object.
            const std::int64_t geometry = nextId_++;
            FbxRecord& mesh = objects_->Add("Geometry").Long(geometry).Text("Geometry::" + name).Text("Mesh");
            for (const FbxRecord& child : object.children)
                if (child.name == "Vertices" || child.name == "PolygonVertexIndex" ||
                    std::string_view(child.name).starts_with("LayerElement") || child.name == "Layer")
                    if (!Arrays(child, mesh.children.emplace_back()))
                        return false;
            connections_->Add("C").Text("OO").Long(geometry).Long(id);
            // Lets Run move a skin's connection from the model's number to the geometry's.
            geometryOf_[id] = geometry;
            return true;
        }
        // The name is tested first, so for Properties60, already converted above, no empty child
        // is appended.
        for (const FbxRecord& child : object.children)
            if (child.name != "Properties60" && !Arrays(child, added.children.emplace_back()))
                return false;
        return true;
    }

    // Builds one stack with one layer for the take, then for each animated model a curve node per
    // T, R or S channel, with its curves below. The links run curve to curve node, curve node to
    // both layer and model property, and layer to stack.
    bool Take(const FbxRecord& take)
    {
        static const struct {
            const char* channel;
            const char* property;
        } kChannels[] = {{"T", "Lcl Translation"}, {"R", "Lcl Rotation"}, {"S", "Lcl Scaling"}};
        static const char* const kAxes[] = {"X", "Y", "Z"};
        static const char* const kProperties[] = {"d|X", "d|Y", "d|Z"};
        const std::string name = FbxTextAt(take, 0);
        const std::int64_t stack = nextId_++, layer = nextId_++;
        FbxRecord& stackRecord = objects_->Add("AnimationStack").Long(stack).Text("AnimStack::" + name).Text("");
        // The take's span is written in the Properties70 layout, with the time as fifth value
        // after name, type, label and flags. Without two values no span is written.
        if (const FbxRecord* span = take.Child("LocalTime"); span && span->values.size() >= 2) {
            FbxRecord& p = stackRecord.Add("Properties70");
            p.Add("P")
                .Text("LocalStart")
                .Text("KTime")
                .Text("Time")
                .Text("")
                .Long(std::int64_t(FbxNumber(span->values[0])));
            p.Add("P")
                .Text("LocalStop")
                .Text("KTime")
                .Text("Time")
                .Text("")
                .Long(std::int64_t(FbxNumber(span->values[1])));
        }
        objects_->Add("AnimationLayer").Long(layer).Text("AnimLayer::BaseLayer").Text("").block = true;
        connections_->Add("C").Text("OO").Long(layer).Long(stack);
        for (const FbxRecord& model : take.children) {
            if (model.name != "Model")
                continue;
            const std::int64_t target = IdOf(FbxTextAt(model, 0));
            const FbxRecord* transform = nullptr;
            for (const FbxRecord& c : model.children)
                if (c.name == "Channel" && FbxTextAt(c, 0) == "Transform")
                    transform = &c;
            // A model that is not among the objects, or is the scene's root, has the number 0 and
            // is skipped, as is one without a Transform channel.
            if (!target || !transform)
                continue;
            for (const FbxRecord& group : transform->children) {
                if (group.name != "Channel")
                    continue;
                for (const auto& channel : kChannels) {
                    if (FbxTextAt(group, 0) != channel.channel)
                        continue;
                    const std::int64_t curveNode = nextId_++;
                    objects_->Add("AnimationCurveNode")
                        .Long(curveNode)
                        .Text(std::string("AnimCurveNode::") + channel.channel)
                        .Text("");
                    connections_->Add("C").Text("OO").Long(curveNode).Long(layer);
                    // The property name on this link tells which part of the model the node
                    // drives, "Lcl Rotation" for "R" for instance.
                    connections_->Add("C").Text("OP").Long(curveNode).Long(target).Text(channel.property);
                    // kAxes and kProperties run in parallel, so a channel "Y" matches at a = 1 and
                    // its curve is linked as "d|Y". Children with other names are ignored.
                    for (const FbxRecord& axis : group.children)
                        for (int a = 0; a < 3; ++a)
                            if (axis.name == "Channel" && FbxTextAt(axis, 0) == kAxes[a] &&
                                !Curve(axis, curveNode, kProperties[a]))
                                return false;
                }
            }
        }
        return true;
    }

    // "Key: time, value, interpolation[, its data], ..." into times and
    // values. Linear keys are "L", constant ones "C" and a word, cubic ones
    // "U", a word and tangent numbers closed by a word.
    bool Curve(const FbxRecord& axis, std::int64_t curveNode, const char* property)
    {
        const std::int64_t id = nextId_++;
        FbxRecord& curve = objects_->Add("AnimationCurve").Long(id).Text("AnimCurve::").Text("");
        const FbxRecord* fallback = axis.Child("Default");
        // A missing or non-numeric default becomes 0. The curve is written even when the axis has
        // no keys, with this default and empty key arrays.
        curve.Add("Default").Double(fallback && !fallback->values.empty() && FbxIsNumber(fallback->values[0])
                                        ? FbxNumber(fallback->values[0])
                                        : 0.0);
        std::vector<std::int64_t> times;
        std::vector<float> values;
        if (const FbxRecord* keys = axis.Child("Key")) {
            const FbxValueList& v = keys->values;
            std::size_t i = 0;
            // Keys differ in length, so each kind must move i exactly to the next time. Take 0,
            // 1.5, L, 100, 2, C, s, 200, 3, U, a, 0, 0, n: the keys start at 0, 3 and 7, and i
            // ends at 14, giving three times and three values. Kinds and tangents serve only to
            // find the next key and are not stored.
            while (i < v.size()) {
                // Also catches a list cut off inside a key: with five values, the second key
                // starts at 3 and 3 + 2 is already past the end.
                if (i + 2 >= v.size() || !FbxIsNumber(v[i]) || !FbxIsNumber(v[i + 1]) || v[i + 2].type != 'S')
                    return Fail("an FBX key that is not a time, a value and its kind");
                times.push_back(std::int64_t(FbxNumber(v[i])));
                values.push_back(float(FbxNumber(v[i + 1])));
                const std::string kind = v[i + 2].Text();
                i += 3;
                if (kind == "C") {
                    ++i;
                } else if (kind == "U") {
                    ++i; // the tangent's word
                    // Tangent numbers are not counted, so the closing word is what separates them
                    // from the next key's time, itself a number. These steps may take i beyond the
                    // end, which simply ends the outer loop.
                    while (i < v.size() && FbxIsNumber(v[i]))
                        ++i;
                    ++i; // the word that closes it
                } else if (kind != "L") {
                    return Fail("an FBX key of unknown kind");
                }
            }
            // A cross-check on the walk above, since a misread key would usually change the number
            // found. A file without a numeric KeyCount is accepted.
            if (const FbxRecord* count = axis.Child("KeyCount");
                count && !count->values.empty() && FbxIsNumber(count->values[0]) &&
                std::int64_t(FbxNumber(count->values[0])) != std::int64_t(times.size()))
                return Fail("an FBX key list whose keys differ from its count");
        }
        curve.Add("KeyTime").Longs(times);
        curve.Add("KeyValueFloat").Floats(values);
        connections_->Add("C").Text("OP").Long(id).Long(curveNode).Text(property);
        return true;
    }

    const FbxRecordList& old_;
    FbxRecordList& modern_;
    ReadError& error_;
    FbxRecord* objects_ = nullptr;
    FbxRecord* connections_ = nullptr;
    std::map<std::string, std::int64_t> ids_;
    // From a mesh model's number to the number of the geometry taken out of it.
    std::map<std::int64_t, std::int64_t> geometryOf_;
    // Shared by named objects, geometries and animation records, so no two draw the same number.
    // It starts at 1 because 0 stands for the root.
    std::int64_t nextId_ = 1;
};

} // namespace

// On failure modern is left empty, not half converted, and error holds the reason. The two lists
// must be different objects, since modern is cleared before old is read.
bool FbxRecordsFromVersion6(const FbxRecordList& old, FbxRecordList& modern, ReadError& error)
{
    modern.clear();
    if (Version6(old, modern, error).Run())
        return true;
    modern.clear();
    return false;
}

} // namespace kinovane::fbx
