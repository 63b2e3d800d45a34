// Characters for the native-file tests: a started character root, one filled
// with a skeleton, a skinned mesh, materials, textures and keyed skeletal and
// vertex animations, and a dump of a whole character as text lines in which
// objects are named by path (never by ID), so that two characters compare
// equal when they hold the same things.
#pragma once

#include <gtest/gtest.h>

#include "KeyFrameListInterface.h"
#include "TestBstr.h"
#include "MeshAnimation.h"
#include "TestTree.h"
#include "character/Character.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"
#include "tree/ProgramServices.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kinovane::testing {

// A started character that shuts down with this owner.
class OwnedCharacter {
public:
    // InitRoot has to come before Startup, and the two other interfaces are asked for only on the
    // started root. Failures are reported but do not stop the construction, so a test may go on
    // with a root that did not start.
    OwnedCharacter()
    {
        auto* record = new CCharacter();
        root_.Attach(static_cast<IUserClassRoot*>(record));
        EXPECT_EQ(record->InitRoot(nullptr, L"Character"), S_OK);
        EXPECT_EQ(root_->Startup(), S_OK);
        EXPECT_EQ(root_.As(&top_), S_OK);
        EXPECT_EQ(root_.As(&character_), S_OK);
    }
    ~OwnedCharacter()
    {
        // The extra interfaces are let go before Shutdown. root_ is needed for that call, so its
        // own reference goes last, when the member is destroyed.
        character_ = nullptr;
        top_ = nullptr;
        root_->Shutdown();
    }
    OwnedCharacter(const OwnedCharacter&) = delete;
    OwnedCharacter& operator=(const OwnedCharacter&) = delete;

    // These getters lend their pointers without adding a reference. They are good only while this
    // owner lives, and the caller must not release them.
    ICharacter* Get() const { return character_.Get(); }
    IUserObject* Top() const { return top_.Get(); }
    IUserClassRoot* Root() const { return root_.Get(); }

private:
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_;
    ComPtr<ICharacter> character_;
};

// A null object gives a null result, and so does one without IUserObject, with no test failure
// raised. ValueText relies on this for references that are empty.
inline ComPtr<IUserObject> UserObjectOf(IUnknown* object)
{
    ComPtr<IUserObject> user;
    if (object)
        object->QueryInterface(IID_PPV_ARGS(user.put()));
    return user;
}

// What the filled character holds, for tests that look at one part.
struct FilledCharacter {
    // Filled in by Fill with owning references, so a test can reach one part without looking it up
    // by path.
    ComPtr<IBone> hips, spine, head;
    ComPtr<IMaterial> skin, cloth;
    ComPtr<ITexture> skinMap;
    ComPtr<IAnimation> walk, wave;
};

// Fills a new character: three bones in a chain with local matrices, two
// materials (one with a texture layer), a texture, a mesh of two faces whose
// vertices are weighted to the bones, two animations with rotation, scaling
// and translation keys and one mesh key list with two keys.
inline FilledCharacter Fill(ICharacter* character)
{
    FilledCharacter made;
    ComPtr<ISkeleton> skeleton;
    EXPECT_EQ(character->GetSkeleton(skeleton.put()), S_OK);
    CMat4 local;
    local.Identity();
    local.m[12] = 1.0f, local.m[13] = 2.0f, local.m[14] = 3.0f;
    {
        Bstr n(L"Hips");
        EXPECT_EQ(skeleton->CreateBone(n.b, 0, &local, made.hips.put()), S_OK);
    }
    // Spine and Head are both created with this matrix. As it is local, Head is placed relative to
    // Spine and not to Hips.
    local.RotationXYZ(0.5f, 0.25f, 0.0f);
    local.m[13] = 4.0f;
    {
        Bstr n(L"Spine");
        EXPECT_EQ(made.hips->CreateBone(n.b, 0, &local, made.spine.put()), S_OK);
        Bstr h(L"Head");
        EXPECT_EQ(made.spine->CreateBone(h.b, 0, &local, made.head.put()), S_OK);
    }

    ComPtr<IModel> model;
    EXPECT_EQ(character->GetModel(model.put()), S_OK);
    {
        Bstr t(L"SkinMap"), p(L"textures\\skin.bmp");
        EXPECT_EQ(model->CreateTexture(t.b, p.b, 0, made.skinMap.put()), S_OK);
        Bstr s(L"Skin"), c(L"Cloth");
        EXPECT_EQ(model->CreateMaterial(s.b, made.skin.put()), S_OK);
        EXPECT_EQ(model->CreateMaterial(c.b, made.cloth.put()), S_OK);
    }
    made.skin->put_diffuse(0x00336699);
    made.skin->put_Shininess(40.0f);
    made.cloth->put_Transparency(0.5f);
    ComPtr<ITextureLayer> layer;
    EXPECT_EQ(made.skin->CreateTextureLayer(0, made.skinMap.Get(), layer.put()), S_OK);

    ComPtr<IMesh> mesh;
    EXPECT_EQ(character->GetDefaultMesh(mesh.put()), S_OK);
    // Vertices refer to bones by their byte ID, so the IDs are read back from the new bones and
    // not assumed.
    BYTE bones[3] = {};
    made.hips->get_ID(&bones[0]);
    made.spine->get_ID(&bones[1]);
    made.head->get_ID(&bones[2]);
    std::vector<tagVornVertex> vertices(4);
    for (size_t i = 0; i < vertices.size(); ++i) {
        tagVornVertex& v = vertices[i];
        // Vertex 3, for example, lies at (3, 1, 1.5), with Hips (3 % 3 = 0) in slot 0 and Spine (4
        // % 3 = 1) in slot 1. The fields not set here stay zero from the vector's initialisation.
        v.x = float(i), v.y = float(i % 2), v.z = 0.5f * float(i);
        v.matrixIndex[0] = bones[i % 3];
        v.matrixIndex[1] = bones[(i + 1) % 3];
        v.blend0 = 0.75f;
        v.selGroup = USHORT(i);
    }
    std::vector<tagVornTriangle> faces(2);
    for (size_t f = 0; f < faces.size(); ++f) {
        // The record is initialised first, and the fields set below then replace its defaults.
        InitTriangleRecord(faces[f]);
        // Face 0 uses vertices 0, 1, 2 and the Skin material, face 1 uses vertices 1, 2, 3 and
        // Cloth. They share the edge from 1 to 2, and the four vertices are just enough for them.
        faces[f].index[0] = USHORT(f), faces[f].index[1] = USHORT(f + 1), faces[f].index[2] = USHORT(f + 2);
        faces[f].matID = IdOf(f ? made.cloth.Get() : made.skin.Get());
        faces[f].uv[1].x = 0.5f;
        faces[f].diffuse[2] = 0xFF00FF00u;
    }
    EXPECT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0), S_OK);

    // Each row points at the member of `made` that receives its animation, so the loop fills the
    // result directly.
    const struct {
        const wchar_t* name;
        LONG frames;
        ComPtr<IAnimation>* out;
    } animations[] = {{L"Walk", 20, &made.walk}, {L"Wave", 8, &made.wave}};
    for (const auto& a : animations) {
        Bstr n(a.name);
        EXPECT_EQ(character->CreateAnimation(n.b, a.out->put()), S_OK);
        EXPECT_EQ((*a.out)->put_NumFrames(a.frames), S_OK);
        EXPECT_EQ((*a.out)->put_FPS(25.0f), S_OK);
    }
    ComPtr<IAnimKeyList> keys;
    // Only Spine (bones[1]) in Walk gets keys here.
    EXPECT_EQ(made.walk->GetAnimKeyList(bones[1], keys.put()), S_OK);
    // EXPECT does not stop the function, so a missing list is skipped here to avoid a call through
    // null.
    if (keys) {
        ComPtr<IUnknown> rotation, scaling, translation;
        keys->GetRotationList(rotation.put());
        keys->GetScalingList(scaling.put());
        keys->GetTranslationList(translation.put());
        ComPtr<IKeyFrameList> r, s, t;
        EXPECT_EQ(rotation.As(&r), S_OK);
        EXPECT_EQ(scaling.As(&s), S_OK);
        EXPECT_EQ(translation.As(&t), S_OK);
        CMat4 turn;
        turn.RotationXYZ(0.1f, 0.2f, 0.3f);
        // A rotation key is given as a whole matrix of 16 floats, while scaling and translation
        // keys take 3.
        EXPECT_EQ(r->CreateFrame(5, turn.m, 16), S_OK);
        const float grow[3] = {1.0f, 2.0f, 1.5f};
        EXPECT_EQ(s->CreateFrame(10, grow, 3), S_OK);
        const float move[3] = {0.0f, 1.0f, -1.0f};
        EXPECT_EQ(t->CreateFrame(1, move, 3), S_OK);
        // The key sits on frame 20 of a 20 frame animation, so it covers the upper end of the
        // range. It reuses the scaling numbers, which makes the move (1, 2, 1.5).
        EXPECT_EQ(t->CreateFrame(20, grow, 3), S_OK);
        tagKeyParams params{0, 0.5f, -0.25f, 0.125f, 0.0f, 1.0f};
        // The parameters belong to a key, so the key at frame 20 is created first.
        EXPECT_EQ(t->SetParams(20, &params), S_OK);
    }
    ComPtr<IMeshAnimation> vertexAnimation;
    EXPECT_EQ(mesh.As(&vertexAnimation), S_OK);
    ComPtr<IMeshKeyList> meshKeys;
    // The vertex keys are tied to Wave, so one animation holds the bone keys and the other the
    // mesh keys.
    EXPECT_EQ(vertexAnimation->CreateMeshKeyList(made.wave.Get(), meshKeys.put()), S_OK);
    if (meshKeys) {
        std::vector<tagVertex3d> positions(4);
        // Vertex 3 goes to (3, 1, -3). For vertex 0 the z value is negative zero, which the dump
        // prints as "-0", so losing the sign of a zero shows up as a difference.
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = {float(i), 1.0f, -float(i)};
        ComPtr<IMeshKey> key;
        EXPECT_EQ(meshKeys->CreateFrame(2, positions.data(), LONG(positions.size()), key.put()), S_OK);
        // The second key differs from the first in this one value, 1 against 7.
        positions[3].y = 7.0f;
        key = nullptr;
        EXPECT_EQ(meshKeys->CreateFrame(6, positions.data(), LONG(positions.size()), key.put()), S_OK);
    }
    return made;
}

// ---- The dump ----

inline std::string Narrow(const std::wstring& text)
{
    // A character from 128 up becomes '?', so names that differ only in such characters look the
    // same in a dump.
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

// Null gives "(null)" while an object without a path gives an empty text, so the two stay distinct
// in a dump. The path string is freed here, and SysFreeString accepts null.
inline std::wstring PathOf(IUserObject* object)
{
    if (!object)
        return L"(null)";
    BSTR path = nullptr;
    object->GetPath(&path);
    std::wstring text = path ? path : L"";
    SysFreeString(path);
    return text;
}

// Objects by ID, for the IDs that mesh records and values hold.
class IdNames {
public:
    // Keeps a plain pointer without a reference, so `top` must outlive this object.
    explicit IdNames(IUserObject* top) : top_(top) {}
    std::string Of(DWORD id) const
    {
        // An ID of all ones is written as "-", meaning no object. An ID that finds nothing is
        // written with its number, for example "?17", so a dangling reference stays visible.
        if (id == DWORD(-1))
            return "-";
        ComPtr<IUserObject> found;
        if (top_->GetObjectByID(id, found.put()) != S_OK || !found)
            return "?" + std::to_string(id);
        return Narrow(PathOf(found.Get()));
    }

private:
    IUserObject* top_;
};

inline std::string ValueText(VARIANT& value, bool exact = false)
{
    // V_UNKNOWN also serves for VT_DISPATCH, because IDispatch derives from IUnknown and both
    // pointers share the same place in the variant.
    if (V_VT(&value) == VT_DISPATCH || V_VT(&value) == VT_UNKNOWN) {
        ComPtr<IUserObject> object = UserObjectOf(V_UNKNOWN(&value));
        return "->" + Narrow(PathOf(object.Get()));
    }
    if (V_VT(&value) == VT_R4 || V_VT(&value) == VT_R8) {
        char text[64];
        // Five significant digits hide tiny rounding differences: 0.123456 prints as "0.12346".
        // The exact form is hexadecimal and loses nothing.
        std::snprintf(text, sizeof text, exact ? "%a" : "%.5g",
                      V_VT(&value) == VT_R4 ? double(V_R4(&value)) : V_R8(&value));
        return text;
    }
    VARIANT text;
    VariantInit(&text);
    // This stays as the result when the value cannot be turned into text, so the line still shows
    // its type.
    std::string out = "(type " + std::to_string(V_VT(&value)) + ")";
    if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        out = Narrow(V_BSTR(&text) ? V_BSTR(&text) : L"");
    VariantClear(&text);
    return out;
}

// Exact: every bit of each value (hexadecimal floats).
inline std::string Floats(const float* values, int count, bool exact = false)
{
    // Values are separated by one space with none at the ends: 1 and 2.5 give "1 2.5". The short
    // form keeps four significant digits.
    std::string out;
    for (int i = 0; i < count; ++i) {
        char text[48];
        std::snprintf(text, sizeof text, exact ? "%s%a" : "%s%.4g", i ? " " : "", double(values[i]));
        out += text;
    }
    return out;
}

inline void DumpPayloads(IUserObject* object, const IdNames& ids, const std::map<BYTE, std::string>& boneNames,
                         std::vector<std::string>& lines, bool exact = false)
{
    // Bone ID 0 prints as "-" for an empty slot. A known bone prints as its path, with "#" and the
    // ID added in an exact dump, and an ID without a bone prints as "?" and the number. Without
    // the exact mode, two characters whose bones have the same paths but other IDs thus give equal
    // lines.
    const auto bone = [&](BYTE id) {
        const auto found = boneNames.find(id);
        const std::string number = exact ? "#" + std::to_string(id) : "";
        return id == 0                    ? std::string("-")
               : found == boneNames.end() ? "?" + std::to_string(id)
                                          : found->second + number;
    };
    const auto floats = [exact](const float* values, int count) { return testing::Floats(values, count, exact); };
    // The payload is chosen by the interfaces an object answers to, not by its class. The blocks
    // are independent, so an object offering several of them gets the lines of each.
    if (ComPtr<IMesh> mesh; SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(mesh.put())))) {
        // The lock lives to the end of this block, because the vertices and faces are read through
        // it.
        CMeshLock lock(mesh.Get());
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            const tagVornVertex& r = lock.vertices[v];
            if (exact) {
                std::ostringstream bytes;
                // Hex numbers are not padded, so the dot is what keeps the bytes 1, 23 apart from
                // 12, 3.
                for (size_t i = 0; i < sizeof r; ++i)
                    bytes << std::hex << int(reinterpret_cast<const BYTE*>(&r)[i]) << '.';
                lines.push_back("  vertex bytes " + bytes.str());
            }
            const float xyz[6] = {r.x, r.y, r.z, r.blend0, r.blend1, r.blend2};
            lines.push_back("  vertex " + floats(xyz, 6) + " bones " + bone(r.matrixIndex[0]) + "," +
                            bone(r.matrixIndex[1]) + "," + bone(r.matrixIndex[2]) + "," + bone(r.matrixIndex[3]) +
                            " flags " + std::to_string(r.flags) + " sel " + std::to_string(r.selGroup));
        }
        for (LONG f = 0; f < lock.faceCount; ++f) {
            // A copy, so that clearing the IDs below leaves the mesh itself untouched.
            tagVornTriangle r = lock.faces[f];
            const std::string materials = ids.Of(r.matID) + " " + ids.Of(r.groupID) + " " + ids.Of(r.smoothID);
            // The three IDs were already written as paths above. Their numbers may differ between
            // two equal characters, so they are cleared from the raw bytes unless the dump is
            // exact.
            if (!exact)
                r.matID = r.groupID = r.smoothID = 0;
            std::ostringstream bytes;
            for (size_t i = 0; i < sizeof r; ++i)
                bytes << std::hex << int(reinterpret_cast<const BYTE*>(&r)[i]) << (exact ? "." : "");
            lines.push_back("  face " + materials + " " + bytes.str());
        }
    }
    if (ComPtr<IMatrix4x4> matrix; SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(matrix.put())))) {
        tagMatrix m{};
        matrix->GetMatrix(&m);
        lines.push_back("  matrix " + floats(m.m, 16));
    }
    if (ComPtr<IKeyFrameList> list; SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(list.put())))) {
        LONG frames = 0, count = 0;
        list->GetNumFrames(&frames);
        list->GetNumValues(&count);
        lines.push_back("  frames " + std::to_string(frames));
        // The end is included: for a list that reports 20 frames, frame 20 is asked for too, which
        // is where Fill puts its last translation key.
        for (LONG f = 0; f <= frames; ++f)
            if (list->FrameExists(f) == S_OK) {
                // Room for a whole matrix, the largest key that Fill makes. GetValues is told to
                // write `count` floats, so a list must not have more than 16 values per key.
                float values[16] = {};
                tagKeyParams params{};
                list->GetValues(f, values, count);
                list->GetParams(f, &params);
                // Reads five floats in a row starting at tension, which depends on the order of
                // the fields in tagKeyParams. Inserting a field there would change what is
                // printed.
                lines.push_back("  key " + std::to_string(f) + ": " + floats(values, count) + " params " +
                                floats(&params.tension, 5));
            }
    }
    if (ComPtr<IMeshKeyList> list; SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(list.put())))) {
        LONG frames = 0;
        list->GetNumFrames(&frames);
        lines.push_back("  mesh key frames " + std::to_string(frames));
        for (LONG f = 0; f <= frames; ++f) {
            ComPtr<IMeshKey> key;
            // Most frames need not hold a key, so a frame without one is passed over and adds no
            // line.
            if (list->GetKeyValue(f, key.put()) != S_OK || !key)
                continue;
            LONG count = 0;
            key->GetNumVertices(&count);
            std::vector<tagVertex3d> positions(static_cast<size_t>(count));
            if (count)
                key->GetVertexRange(positions.data(), 0, count);
            // Stale normals are rebuilt when first read (as a save does),
            // which clears the key's stale mark: they are read before the
            // flags, so that a key whose normals wait for their rebuild
            // dumps as the same key with them rebuilt.
            std::string normalsLine;
            LONG normalCount = 0;
            if (key->GetNumNormals(&normalCount) == S_OK && normalCount > 0) {
                std::vector<tagVertex3d> normals(static_cast<size_t>(normalCount));
                key->GetNormalRange(normals.data(), 0, normalCount);
                // Reads the vectors as one run of floats, so four normals print as 12 numbers.
                // This holds only while tagVertex3d is exactly three floats.
                normalsLine = "  mesh key normals " + floats(&normals.data()->x, int(normalCount * 3));
            }
            ULONG flags = 0;
            key->GetFlags(0xFFFFFFFF, &flags);
            lines.push_back("  mesh key " + std::to_string(f) + " flags " + std::to_string(flags) + ": " +
                            floats(&positions.data()->x, int(count * 3)));
            // Added after the key's own line, although the normals were read first.
            if (!normalsLine.empty())
                lines.push_back(normalsLine);
        }
    }
}

// Every object below and including `top` in order: its path, class, flags,
// every value its class declares (references as paths) and its payloads.
// Schema objects are included: the file carries the schema too. An exact
// dump adds the object and bone IDs and shows every bit of each number.
inline std::vector<std::string> Dump(IUserObject* top, bool exact = false)
{
    std::vector<std::string> lines;
    IdNames ids(top);
    // Names are gathered for the whole tree before any payload is written, since a mesh may come
    // earlier in the order than the bones its vertices name.
    std::map<BYTE, std::string> boneNames;
    std::vector<ComPtr<IUserObject>> pending{ComPtr<IUserObject>(top)};
    std::vector<ComPtr<IUserObject>> order;
    // Walks the tree with a stack instead of recursion, parents before children. If A has children
    // B and C, and B has a child D, the order is A, B, D, C.
    while (!pending.empty()) {
        ComPtr<IUserObject> at = pending.back();
        pending.pop_back();
        order.push_back(at);
        if (ComPtr<IBone> bone; SUCCEEDED(at->QueryInterface(IID_PPV_ARGS(bone.put())))) {
            BYTE id = 0;
            bone->get_ID(&id);
            boneNames[id] = Narrow(PathOf(at.Get()));
        }
        std::vector<ComPtr<IUserObject>> children;
        ComPtr<IUserObject> child;
        // The next sibling is fetched into its own pointer before `child` is replaced, because the
        // call is made on `child`. The loop ends at the first result other than S_OK.
        for (HRESULT hr = at->GetFirstChild(child.put()); hr == S_OK && child;) {
            children.push_back(child);
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        // Pushed last to first, so that the first child is on top of the stack and is taken next.
        // Sibling order therefore counts when two dumps are compared.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(*it);
    }
    for (const ComPtr<IUserObject>& object : order) {
        DWORD flags = 0;
        object->GetFlags(0xFFFF, &flags);
        ComPtr<IUserClass> cls;
        BSTR className = nullptr;
        if (SUCCEEDED(object->GetClass(cls.put())) && cls)
            cls->get_Name(&className);
        // An object made without a name gets its class's name when it is
        // created by name, as a load creates it: show both the same way.
        std::string path = Narrow(PathOf(object.Get()));
        if (!path.empty() && path.back() == '/')
            path += Narrow(className ? className : L"");
        lines.push_back(path + " [" + Narrow(className ? className : L"") + "] flags " + std::to_string(flags) +
                        (exact ? " id " + std::to_string(IdOf(object.Get())) : ""));
        // Freed before the early continue below, so that a skipped object releases its class name
        // as well.
        SysFreeString(className);
        // The object's own line has been written by now, so only its values and payloads are left
        // out. Its children have their own places in `order` and are still dumped.
        if (flags & 0x40) // not saved: nothing to compare
            continue;
        ComPtr<IEnumUserObjects> properties;
        LONG count = 0;
        if (cls && SUCCEEDED(cls->GetPropertiesAll(properties.put(), &count)) && properties) {
            ComPtr<IUserObject> property;
            ULONG got = 0;
            while (properties->Next(1, property.put(), &got) == S_OK && got == 1) {
                ComPtr<IUserProperty> face;
                // Stays 0 if the property has no IUserProperty interface, and its value is then
                // dumped like a persistent one.
                DWORD propFlags = 0;
                if (SUCCEEDED(property.As(&face)))
                    face->get_PropFlags(&propFlags);
                const std::wstring name = NameOf(property.Get());
                if (propFlags & 8) // NoPersist: not in the file
                    continue;
                VARIANT value;
                VariantInit(&value);
                // A value that cannot be read adds no line. If that happens in only one of two
                // dumps, the lines after it shift and the comparison fails.
                if (SUCCEEDED(object->GetValueByName(name.c_str(), &value)))
                    lines.push_back("  " + Narrow(name) + " = " + ValueText(value, exact));
                VariantClear(&value);
            }
        }
        DumpPayloads(object.Get(), ids, boneNames, lines, exact);
    }
    return lines;
}

// The lines of two dumps that differ, for a readable failure.
inline std::string DumpDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Lines are compared by position and never realigned, so one extra line early on can make the
    // following lines differ as well. Read the first difference first. The limit of 20 keeps the
    // message short, and equal dumps give an empty text. The labels expect the saved character's
    // dump as `a` and the loaded one's as `b`.
    std::string out;
    const size_t n = std::max(a.size(), b.size());
    int shown = 0;
    for (size_t i = 0; i < n && shown < 20; ++i) {
        const std::string left = i < a.size() ? a[i] : "(end)";
        const std::string right = i < b.size() ? b[i] : "(end)";
        if (left != right) {
            out += "line " + std::to_string(i) + ":\n  saved:  " + left + "\n  loaded: " + right + "\n";
            ++shown;
        }
    }
    return out;
}

// A message reporter that records what it is shown instead of showing it.
class ReportedMessages {
public:
    // Puts its own reporter in place and keeps the one before it for the destructor. The callback
    // holds `this`, so the object has to stay where it is, which is why copying is deleted. Nested
    // instances must end in reverse order for the right reporter to return.
    ReportedMessages()
    {
        previous_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
            // Stored as "caption: text", with a null part taken as empty.
            shown.push_back(std::wstring(caption ? caption : L"") + L": " + (text ? text : L""));
            // Answers as if the user had pressed OK, so the calling code goes on without waiting.
            return IDOK;
        });
    }
    ~ReportedMessages() { SetMessageReporter(previous_); }
    ReportedMessages(const ReportedMessages&) = delete;
    ReportedMessages& operator=(const ReportedMessages&) = delete;

    std::vector<std::wstring> shown;

private:
    MessageReporter previous_;
};

// A path in the temporary folder for one test's files, removed afterwards.
class TempFile {
public:
    explicit TempFile(const char* name)
    {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        // GetTempPathA ends the folder with a backslash, so none is added. The process ID keeps
        // test programs running side by side apart, but within one process the names have to
        // differ.
        path_ = std::string(folder) + "kinovane_" + std::to_string(GetCurrentProcessId()) + "_" + name;
        // A file left by an earlier run that had the same process ID would otherwise be taken for
        // this test's output.
        DeleteFileA(path_.c_str());
    }
    ~TempFile() { DeleteFileA(path_.c_str()); }
    const char* Path() const { return path_.c_str(); }

    // A file that cannot be opened gives an empty result, the same as an empty file.
    std::vector<BYTE> Read() const
    {
        std::vector<BYTE> bytes;
        if (FILE* f = std::fopen(path_.c_str(), "rb")) {
            BYTE buffer[65536];
            // Reads blocks of up to 64 KB and adds only the bytes received, so a short last block
            // is right. A 70000 byte file arrives as 65536 and then 4464 bytes.
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                bytes.insert(bytes.end(), buffer, buffer + got);
            std::fclose(f);
        }
        return bytes;
    }
    void Write(const std::vector<BYTE>& bytes) const
    {
        // Opening for writing empties an existing file, so an empty vector leaves a file of length
        // 0.
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_TRUE(f);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    std::string path_;
};

} // namespace kinovane::testing
