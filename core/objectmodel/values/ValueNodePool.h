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

class CValueNodePool;

class CValueNodeChunk {
public:
    static constexpr int kCapacity = 64;
    explicit CValueNodeChunk(CValueNodePool* pool);
    ~CValueNodeChunk();
    bool HasFree() const noexcept { return !free_.empty(); }
    CValueNode* Take() noexcept;
    // Takes a node back: its value is cleared, its memory stays in the chunk.
    void ReleaseNode(CValueNode* node) noexcept;
    size_t Index() const noexcept { return index_; }
    bool Owns(const CValueNode* node) const noexcept { return node >= nodes_ && node < nodes_ + kCapacity; }

private:
    friend class CValueNodePool;
    CValueNodePool* pool_;
    size_t index_ = 0; // its place among the pool's chunks
    // Whether the chunk is on its pool's list of chunks with free nodes.
    bool listed_ = false;
    CValueNode nodes_[kCapacity];
    std::vector<CValueNode*> free_;
    std::vector<CValueNode*> used_;
};

class CValueNodePool {
public:
    CValueNodePool() = default;
    CValueNodePool(const CValueNodePool&) = delete;
    CValueNodePool& operator=(const CValueNodePool&) = delete;

    // An empty node, or null when memory runs out.
    CValueNode* Allocate() noexcept;
    size_t ChunkCount() const noexcept { return chunks_.size(); }

private:
    friend class CValueNodeChunk;
    // A chunk that was full has a free node again.
    void NoteFree(CValueNodeChunk* chunk) noexcept;
    // Takes the chunk on top off the list.
    void Unlist() noexcept;

    std::vector<std::unique_ptr<CValueNodeChunk>> chunks_;
    // The chunks with free nodes as a heap, the last made on top: the last
    // chunk is asked first. A chunk that cannot be listed is found again by a scan.
    std::vector<CValueNodeChunk*> withFree_;
    bool unlistedFree_ = false;
};

// Gives a node back to the chunk that made it.
void ReleaseValueNode(CValueNode* node) noexcept;

} // namespace kinovane
