// Storage of the property values of a root's objects. Values are created and
// dropped on every change, so their nodes come from chunks of 64 that are
// recycled through free lists and only go back to the heap with the root.
#pragma once

#include "Kinovane_h.h"

#include <memory>
#include <vector>

namespace kinovane {

class CUserObject;
class CValueNodeChunk;

struct CValueNode {
    CValueNodeChunk* chunk = nullptr;
    IUserProperty* property = nullptr; // not counted: the property object outlives its values
    CUserObject* propertyObject = nullptr;
    CValueNode* next = nullptr;
    VARIANT value{};
};

class CValueNodeChunk {
public:
    static constexpr int kCapacity = 64;
    CValueNodeChunk();
    ~CValueNodeChunk();
    bool HasFree() const noexcept { return !free_.empty(); }
    CValueNode* Take() noexcept;
    // Takes a node back: its value is cleared, its memory stays in the chunk.
    void ReleaseNode(CValueNode* node) noexcept;
    bool Owns(const CValueNode* node) const noexcept { return node >= nodes_ && node < nodes_ + kCapacity; }

private:
    CValueNode nodes_[kCapacity];
    std::vector<CValueNode*> free_;
    std::vector<CValueNode*> used_;
};

class CValueNodePool {
public:
    // An empty node, or null when memory runs out.
    CValueNode* Allocate() noexcept;
    size_t ChunkCount() const noexcept { return chunks_.size(); }

private:
    std::vector<std::unique_ptr<CValueNodeChunk>> chunks_;
};

// Gives a node back to the chunk that made it.
void ReleaseValueNode(CValueNode* node) noexcept;

} // namespace kinovane
