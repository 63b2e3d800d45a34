// Rebuilding a parsed native character file inside a target character: by
// class names, object names and key values, with object IDs, references and
// bone IDs translated to the objects the load binds or creates.
#pragma once

#include "UghDocument.h"
#include "anim/KeyFrameList.h"

#include <vector>

namespace kinovane {

class CUghBuilder {
public:
    explicit CUghBuilder(CUghDocument& document) noexcept : doc_(document) {}

    // Runs the four steps from the file's root node, which stands for
    // `target`. Failures of single objects and values are skipped.
    void Build(IUserObject* target);

private:
    // Step 1 (create false): binds Merge nodes to the target's objects of
    // their names. Step 2 (create true): the same, and every other unkeyed
    // node gets a new object, in file order.
    void BindUnkeyed(UghNode& node, IUserObject* object, bool create);
    void MatchOrCreateKeyed(UghNode& node, IUserObject* object);
    void ApplyNodeValues(UghNode& node);

    // Binds the node to `object`, or creates its object when there is none.
    void BindOrCreate(UghNode& node, IUserObject* object);
    void Bind(UghNode& node, IUserObject* object);
    // The child of `parent` that a Merge node names, or null.
    ComPtr<IUserObject> ExistingByName(UghNode& node, IUserObject* parent);
    bool MatchesNode(UghNode& node, IUserObject* candidate);

    UghNode* ClassNode(const UghNode& node) noexcept { return doc_.Find(node.classID); }
    UghNode* PropertyNode(const UghValue& value) noexcept { return doc_.Find(value.propertyID); }
    DWORD NodePropFlags(UghNode& node);
    bool HasKeyProperty(const UghNode& node);
    // The value as the target takes it; false when it cannot be had.
    bool ToVariant(const UghValue& value, VARIANT& out);
    const UghValue* NamedValue(const UghNode& node, const char* name);
    ComPtr<IUserObject> NextBoundSibling(const UghNode& node);
    void PlaceInFileOrder(const UghNode& node);
    void MapBoneID(UghNode& node);
    DWORD RemapObjectID(DWORD fileID) noexcept;

    void ApplyMesh(UghNode& node);
    void ApplyKeyList(UghNode& node);
    void ApplyMeshKeyList(UghNode& node);

    CUghDocument& doc_;
    // The keys of the track being applied, kept for the next track.
    std::vector<float> keyValues_;
    std::vector<tagKeyParams> keyParams_;
    std::vector<CKeyFrameList::LoadedKey> loadedKeys_;
    // Entry i: the bone ID the load gave the bone whose file ID was i; 0 none.
    BYTE boneMap_[256] = {};
};

} // namespace kinovane
