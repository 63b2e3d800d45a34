#include "UghBuild.h"

#include "classes/BuiltinClassIDs.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshObject.h"
#include "schema/SchemaText.h"
#include "VariantsEqual.h"
#include "tree/ObjectFlags.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kinovane {

namespace {

std::wstring ClassNameOf(IUserObject* object)
{
    ComPtr<IUserClass> cls;
    BSTR name = nullptr;
    if (FAILED(object->GetClass(cls.put())) || !cls || FAILED(cls->get_Name(&name)))
        return {};
    std::wstring text = name ? name : L"";
    SysFreeString(name);
    return text;
}

std::wstring NameOf(IUserObject* object)
{
    wchar_t name[260] = {};
    object->GetName(name, 260);
    return name;
}

// The PropFlags of the property "name" of the object's class, if it has one.
std::optional<DWORD> NamePropertyFlags(IUserObject* object)
{
    ComPtr<IUserClass> cls;
    ComPtr<IUserProperty> property;
    DWORD flags = 0;
    if (FAILED(object->GetClass(cls.put())) || !cls || cls->ClassGetPropertyByName(L"name", property.put()) != S_OK ||
        !property || FAILED(property->get_PropFlags(&flags)))
        return std::nullopt;
    return flags;
}

class CBlockEvents {
public:
    explicit CBlockEvents(IUserObject* object) noexcept
    {
        if (object && SUCCEEDED(object->GetRoot(root_.put())) && root_)
            root_->BlockEvents(TRUE);
    }
    ~CBlockEvents()
    {
        if (root_)
            root_->BlockEvents(FALSE);
    }
    CBlockEvents(const CBlockEvents&) = delete;
    CBlockEvents& operator=(const CBlockEvents&) = delete;

private:
    ComPtr<IUserClassRoot> root_;
};

// Every key of the object's mesh key lists rebuilds its normals when next
// read: they were made for faces the object no longer has.
void MarkKeyNormalsStale(IUserObject* mesh)
{
    constexpr ULONG kNormalsStale = 2;
    ComPtr<IUserObject> child;
    for (HRESULT hr = mesh->GetFirstChild(child.put()); hr == S_OK && child;) {
        if (ComPtr<IMeshKeyList> list; SUCCEEDED(child->QueryInterface(IID_PPV_ARGS(list.put())))) {
            LONG frame = -1;
            for (HRESULT at = list->GetFirstFrame(&frame); at == S_OK && frame >= 0;
                 at = list->GetNextFrame(frame, &frame))
                list->SetKeyFlags(frame, kNormalsStale, kNormalsStale);
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
}

} // namespace

void CUghBuilder::Build(IUserObject* target)
{
    if (doc_.Nodes().empty() || !target)
        return;
    UghNode& root = doc_.Nodes().front();
    BindUnkeyed(root, target, false);
    BindUnkeyed(root, target, true);
    MatchOrCreateKeyed(root, target);
    for (const UghNode& node : doc_.Nodes())
        PlaceInFileOrder(node);
    for (UghNode& node : doc_.Nodes()) // the vector holds the nodes in pre-order
        ApplyNodeValues(node);
}

// ---- Node helpers ----

DWORD CUghBuilder::NodePropFlags(UghNode& node)
{
    if (!node.propFlags) {
        node.propFlags = 0;
        VARIANT value;
        VariantInit(&value);
        if (const UghValue* stored = NamedValue(node, "PropFlags"); stored && ToVariant(*stored, value)) {
            if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_UI4)))
                node.propFlags = V_UI4(&value);
            VariantClear(&value);
        }
    }
    return *node.propFlags;
}

bool CUghBuilder::HasKeyProperty(const UghNode& node)
{
    for (const UghValue& value : node.values)
        if (UghNode* property = PropertyNode(value); property && (NodePropFlags(*property) & kPropID))
            return true;
    return false;
}

const UghValue* CUghBuilder::NamedValue(const UghNode& node, const char* name)
{
    for (const UghValue& value : node.values)
        if (const UghNode* property = PropertyNode(value); property && _stricmp(property->name.c_str(), name) == 0)
            return &value;
    return nullptr;
}

bool CUghBuilder::ToVariant(const UghValue& value, VARIANT& out)
{
    VariantInit(&out);
    switch (value.type) {
    case VT_EMPTY:
        return false;
    case VT_BSTR: {
        const std::wstring text = AnsiToWide(value.text);
        V_VT(&out) = VT_BSTR;
        V_BSTR(&out) = SysAllocStringLen(text.data(), UINT(text.size()));
        if (!V_BSTR(&out)) {
            V_VT(&out) = VT_EMPTY;
            return false;
        }
        return true;
    }
    case VT_DISPATCH: {
        // A reference to an object the load did not bind arrives as null.
        V_VT(&out) = VT_DISPATCH;
        V_DISPATCH(&out) = nullptr;
        if (UghNode* referred = doc_.Find(value.objectID); referred && referred->bound)
            BestEffort(referred->bound->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&out))));
        return true;
    }
    default:
        V_VT(&out) = value.type;
        std::memcpy(&out.llVal, &value.bits, sizeof value.bits);
        return true;
    }
}

ComPtr<IUserObject> CUghBuilder::NextBoundSibling(const UghNode& node)
{
    for (int next = node.nextSibling; next >= 0; next = doc_.Nodes()[size_t(next)].nextSibling)
        if (const UghNode& sibling = doc_.Nodes()[size_t(next)]; sibling.bound)
            return sibling.bound;
    return nullptr;
}

// Objects that existed before their node was bound (a bone's key list made
// for every animation as the bone is created, a Merge child) keep the place
// they were made in; the file's order of children is put back so that a
// loaded character reads as the saved one did. Children the file does not
// name stay where they are, and nothing moves when the order already holds.
void CUghBuilder::PlaceInFileOrder(const UghNode& node)
{
    if (!node.bound || node.firstChild < 0)
        return;
    std::vector<IUserObject*> wanted;
    for (int c = node.firstChild; c >= 0; c = doc_.Nodes()[size_t(c)].nextSibling) {
        IUserObject* child = doc_.Nodes()[size_t(c)].bound.Get();
        if (child && std::find(wanted.begin(), wanted.end(), child) == wanted.end())
            wanted.push_back(child);
    }
    if (wanted.size() < 2)
        return;
    size_t nextExpected = 0;
    bool inOrder = true;
    ComPtr<IUserObject> child;
    for (HRESULT hr = node.bound->GetFirstChild(child.put()); hr == S_OK && child && inOrder;) {
        const auto at = std::find(wanted.begin(), wanted.end(), child.Get());
        if (at != wanted.end()) {
            inOrder = size_t(at - wanted.begin()) == nextExpected;
            ++nextExpected;
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    if (inOrder)
        return;
    // The last child keeps its place; each earlier one goes before the next.
    for (size_t i = wanted.size() - 1; i-- > 0;)
        node.bound->MoveChild(wanted[i], wanted[i + 1]);
}

void CUghBuilder::MapBoneID(UghNode& node)
{
    ComPtr<IBone> bone;
    const UghValue* stored = NamedValue(node, "ID");
    VARIANT value;
    if (!stored || FAILED(node.bound->QueryInterface(IID_PPV_ARGS(bone.put()))) || !ToVariant(*stored, value))
        return;
    if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_UI1))) {
        BYTE id = 0;
        if (SUCCEEDED(bone->get_ID(&id)))
            boneMap_[V_UI1(&value)] = id;
    }
    VariantClear(&value);
}

DWORD CUghBuilder::RemapObjectID(DWORD fileID) noexcept
{
    UghNode* node = doc_.Find(fileID);
    DWORD id = DWORD(-1);
    if (!node || !node->bound || FAILED(node->bound->GetID(&id)))
        return DWORD(-1);
    return id;
}

// ---- Binding and creation ----

void CUghBuilder::Bind(UghNode& node, IUserObject* object)
{
    if (!object || node.bound)
        return;
    node.bound = ComPtr<IUserObject>(object);
    if (node.classID == kUghClassBone)
        MapBoneID(node);
}

void CUghBuilder::BindOrCreate(UghNode& node, IUserObject* object)
{
    if (object) {
        Bind(node, object);
        return;
    }
    if (node.bound || node.parent < 0)
        return;
    UghNode& parent = doc_.Nodes()[size_t(node.parent)];
    UghNode* cls = ClassNode(node);
    if (!parent.bound || !cls)
        return; // a class the file does not describe: the node stays unbound
    const ComPtr<IUserObject> before = NextBoundSibling(node);
    ComPtr<IUserObject> created;
    if (SUCCEEDED(parent.bound->CreateChildByName(AnsiToWide(node.name).c_str(), AnsiToWide(cls->name).c_str(),
                                                  before.Get(), created.put())) &&
        created)
        Bind(node, created.Get());
}

ComPtr<IUserObject> CUghBuilder::ExistingByName(UghNode& node, IUserObject* parent)
{
    ComPtr<IUserObject> found;
    if (!(node.flags & kFlagMerge) || !parent)
        return found;
    if (parent->GetChildByName(AnsiToWide(node.name).c_str(), found.put()) != S_OK)
        found = nullptr;
    return found;
}

namespace {

// Visits `top` with `object`, then, below each node whose visit answers
// true, its children in file order and pre-order. The object a child is
// visited with is picked at the child's turn, after its earlier siblings'
// subtrees, as a recursion would; a child without one (nullopt) is left
// out with its subtree. Without recursion: a file may nest as deep as the
// tree that was saved.
template <typename Visit, typename Pick>
void WalkNodes(std::vector<UghNode>& nodes, UghNode& top, IUserObject* object, Visit&& visit, Pick&& pick)
{
    struct Level {
        UghNode* node;
        int next;
    };
    std::vector<Level> levels;
    if (visit(top, object))
        levels.push_back({&top, top.firstChild});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < 0) {
            levels.pop_back();
            continue;
        }
        UghNode& parent = *level.node;
        UghNode& child = nodes[size_t(level.next)];
        level.next = child.nextSibling;
        const std::optional<ComPtr<IUserObject>> picked = pick(parent, child);
        if (picked && visit(child, picked->Get()))
            levels.push_back({&child, child.firstChild});
    }
}

} // namespace

void CUghBuilder::BindUnkeyed(UghNode& node, IUserObject* object, bool create)
{
    // Key nodes wait for the matching step; a Merge child takes the existing
    // child of its name, any other child a new object (when creating).
    WalkNodes(
        doc_.Nodes(), node, object,
        [&](UghNode& at, IUserObject* existing) {
            if (create)
                BindOrCreate(at, existing);
            else
                Bind(at, existing);
            return at.bound != nullptr;
        },
        [&](UghNode& parent, UghNode& child) -> std::optional<ComPtr<IUserObject>> {
            if (HasKeyProperty(child))
                return std::nullopt;
            return ExistingByName(child, parent.bound.Get());
        });
}

void CUghBuilder::MatchOrCreateKeyed(UghNode& node, IUserObject* object)
{
    WalkNodes(
        doc_.Nodes(), node, object,
        [&](UghNode& at, IUserObject* match) {
            BindOrCreate(at, match);
            return at.bound != nullptr;
        },
        [&](UghNode& parent, UghNode& child) -> std::optional<ComPtr<IUserObject>> {
            ComPtr<IUserObject> match;
            if (child.bound)
                return match;
            ComPtr<IUserObject> candidate;
            for (HRESULT hr = parent.bound->GetFirstChild(candidate.put()); hr == S_OK && candidate;) {
                if (MatchesNode(child, candidate.Get()))
                    return candidate;
                ComPtr<IUserObject> next;
                hr = candidate->GetNextSibling(next.put());
                candidate = next;
            }
            return match;
        });
}

bool CUghBuilder::MatchesNode(UghNode& node, IUserObject* candidate)
{
    UghNode* cls = ClassNode(node);
    if (!cls || _wcsicmp(ClassNameOf(candidate).c_str(), AnsiToWide(cls->name).c_str()) != 0)
        return false;
    int keys = 0;
    const std::optional<DWORD> nameFlags = NamePropertyFlags(candidate);
    if (nameFlags && (*nameFlags & kPropID)) {
        if (_wcsicmp(NameOf(candidate).c_str(), AnsiToWide(node.name).c_str()) != 0)
            return false;
        ++keys;
    }
    for (const UghValue& stored : node.values) {
        UghNode* property = PropertyNode(stored);
        if (!property || !(NodePropFlags(*property) & kPropID))
            continue;
        VARIANT mine, theirs;
        VariantInit(&theirs);
        if (!ToVariant(stored, mine))
            return false;
        const bool equal = SUCCEEDED(candidate->GetValueByName(AnsiToWide(property->name).c_str(), &theirs)) &&
                           VariantsEqual(mine, theirs);
        VariantClear(&mine);
        VariantClear(&theirs);
        if (!equal)
            return false;
        ++keys;
    }
    return keys > 0 || _wcsicmp(NameOf(candidate).c_str(), AnsiToWide(node.name).c_str()) == 0;
}

// ---- Values and payloads ----

void CUghBuilder::ApplyNodeValues(UghNode& node)
{
    if (!node.bound)
        return;
    IUserObject* object = node.bound.Get();
    CBlockEvents blocked(object);
    const std::optional<DWORD> nameFlags = NamePropertyFlags(object);
    if (nameFlags && !(*nameFlags & kPropID))
        object->SetName(AnsiToWide(node.name).c_str());
    ComPtr<IBone> bone;
    const bool isBone = SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(bone.put())));
    for (const UghValue& stored : node.values) {
        UghNode* property = PropertyNode(stored);
        VARIANT value;
        if (!property || !ToVariant(stored, value))
            continue;
        // A bone keeps the ID the load gave it: the vertices were mapped to it.
        if (!(isBone && _stricmp(property->name.c_str(), "ID") == 0))
            object->SetValueByName(AnsiToWide(property->name).c_str(), &value);
        VariantClear(&value);
    }
    switch (node.classID) {
    case kUghClassMesh:
        ApplyMesh(node);
        break;
    case kUghClassMatrix:
        if (ComPtr<IMatrix4x4> matrix; node.matrix && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(matrix.put()))))
            matrix->SetMatrix(&*node.matrix);
        break;
    case kUghClassRotateKeys:
    case kUghClassScaleKeys:
    case kUghClassTranslateKeys:
        ApplyKeyList(node);
        break;
    case kUghClassMeshKeyList:
        ApplyMeshKeyList(node);
        break;
    default:
        break;
    }
}

void CUghBuilder::ApplyMesh(UghNode& node)
{
    ComPtr<IMesh> mesh;
    if (!node.mesh || FAILED(node.bound->QueryInterface(IID_PPV_ARGS(mesh.put()))))
        return;
    // The file's object and bone IDs become the load's, in the parsed records.
    CMeshBuffer& read = *node.mesh;
    for (LONG f = 0; f < read.faceCount; ++f) {
        tagVornTriangle& face = read.faces[size_t(f)];
        face.matID = RemapObjectID(face.matID);
        face.groupID = RemapObjectID(face.groupID);
        face.smoothID = RemapObjectID(face.smoothID);
    }
    for (LONG v = 0; v < read.vertexCount; ++v)
        for (BYTE& bone : read.vertices[size_t(v)].matrixIndex)
            bone = boneMap_[bone];
    // This library's mesh takes the parsed records as they are; any other
    // gets a copy.
    if (CMeshObject* record = MeshRecord(mesh.Get()); !record || FAILED(record->TakeRecords(read))) {
        if (FAILED(mesh->ReallocData(read.vertexCount, read.faceCount, FALSE)) ||
            FAILED(mesh->SetVertexCount(read.vertexCount)) || FAILED(mesh->SetFaceCount(read.faceCount)))
            return;
        tagVornVertex* vertices = nullptr;
        tagVornTriangle* faces = nullptr;
        LONG vertexCount = 0, faceCount = 0;
        if (FAILED(mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount)))
            return;
        std::copy_n(read.faces.get(), std::min(read.faceCount, faceCount), faces);
        std::copy_n(read.vertices.get(), std::min(read.vertexCount, vertexCount), vertices);
        mesh->UnlockMesh();
    }
    // The normal table follows the faces read, as a new mesh's does; the
    // key lists the mesh has before its own lists are read (those the file
    // does not carry among them) follow its new vertex count, and their
    // normals are rebuilt for its new faces.
    mesh->FireChangeEvent();
    // The change leaves the normal table to be built again: it is built
    // now, once, from the faces read.
    if (CMeshLock lock(mesh.Get()); lock.Locked())
        mesh->GetNormalInfo(nullptr, nullptr, nullptr, nullptr);
    MarkKeyNormalsStale(node.bound.Get());
}

void CUghBuilder::ApplyKeyList(UghNode& node)
{
    ComPtr<IKeyFrameList> list;
    if (!node.keyList || FAILED(node.bound->QueryInterface(IID_PPV_ARGS(list.put()))))
        return;
    // A count below one is a track that was never given frames: the list
    // keeps its own (a count of no frames would now give it one frame).
    if (node.keyList->numFrames >= 1 && FAILED(list->SetNumFrames(node.keyList->numFrames)))
        return;
    const bool rotations = node.classID == kUghClassRotateKeys;
    const UghKeyList& keys = *node.keyList;
    try {
        keyValues_.resize(keys.count * 16);
        keyParams_.resize(keys.count);
        loadedKeys_.resize(keys.count);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t i = 0; i < keys.count; ++i) {
        const UghKey key = keys.Key(i);
        float* values = keyValues_.data() + i * 16;
        LONG count = 3;
        if (rotations) {
            CMat4 m;
            m.Identity();
            m.RotationXYZ(key.xyz[0], key.xyz[1], key.xyz[2]);
            std::memcpy(values, m.m, sizeof m.m);
            count = 16;
        } else {
            std::memcpy(values, key.xyz, sizeof key.xyz);
        }
        keyParams_[i] = key.params;
        loadedKeys_[i] = {key.frame, key.hasParams ? &keyParams_[i] : nullptr, values, count};
    }
    // This library's lists take the track's keys under one lock; any other
    // gets them one by one.
    if (CKeyFrameList* record = KeyFrameListRecord(list.Get())) {
        record->LoadKeys(loadedKeys_.data(), loadedKeys_.size());
        return;
    }
    for (const CKeyFrameList::LoadedKey& key : loadedKeys_) {
        if (key.params)
            list->CreateFrameEx(key.frame, key.params, key.values, key.numValues);
        else
            list->CreateFrame(key.frame, key.values, key.numValues);
    }
}

void CUghBuilder::ApplyMeshKeyList(UghNode& node)
{
    ComPtr<IMeshKeyList> list;
    if (!node.meshKeyList || FAILED(node.bound->QueryInterface(IID_PPV_ARGS(list.put()))))
        return;
    if (FAILED(list->SetNumFrames(node.meshKeyList->numFrames)))
        return;
    for (UghMeshKey& key : node.meshKeyList->keys) {
        ComPtr<IMeshKey> made;
        if (FAILED(list->CreateFrame(key.frame, key.positions.empty() ? nullptr : key.positions.data(),
                                     LONG(key.positions.size()), made.put())) ||
            !made)
            continue;
        made->SetNormals(key.normals.empty() ? nullptr : key.normals.data(), nullptr, LONG(key.normals.size()));
        made->SetFlags(0xFFFFFFFF, key.flags);
    }
}

} // namespace kinovane
