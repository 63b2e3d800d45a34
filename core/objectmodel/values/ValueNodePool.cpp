/*
 * Hands out property-value nodes from chunks and takes them back for reuse. Allocate takes a node
 * from the newest chunk on a heap of chunks with room, and makes a new chunk when that heap is
 * empty and a scan finds no unlisted one. ReleaseValueNode reaches the chunk through the node's
 * back pointer, and a full chunk that gets a node back returns to the heap. The listed_ flag has
 * to match the heap, or a chunk could be listed twice.
 */
#include "values/ValueNodePool.h"

#include <algorithm>
#include <new>

namespace kinovane {

CValueNodeChunk::CValueNodeChunk(CValueNodePool* pool) : pool_(pool)
{
    free_.reserve(kCapacity);
    used_.reserve(kCapacity);
    // In increasing address order, so the node at the highest address goes first.
    for (CValueNode& node : nodes_)
        free_.push_back(&node);
}

CValueNodeChunk::~CValueNodeChunk()
{
    // VARIANT has no destructor, so a BSTR or interface reference still held by a node in use
    // would leak without this.
    for (CValueNode* node : used_)
        VariantClear(&node->value);
}

CValueNode* CValueNodeChunk::Take() noexcept
{
    CValueNode* node = free_.back();
    free_.pop_back();
    *node = CValueNode{};
    node->chunk = this;
    used_.push_back(node); // capacity reserved: cannot throw
    return node;
}

void CValueNodeChunk::ReleaseNode(CValueNode* node) noexcept
{
    auto at = std::find(used_.begin(), used_.end(), node);
    if (at == used_.end())
        return;
    // Taken out of used_ first: VariantClear can release an object whose code may come back to
    // this chunk and invalidate the iterator.
    used_.erase(at);
    VariantClear(&node->value);
    *node = CValueNode{};
    free_.push_back(node);
    if (!listed_ && pool_)
        pool_->NoteFree(this);
}

namespace {

bool MadeEarlier(const CValueNodeChunk* a, const CValueNodeChunk* b) noexcept;

} // namespace

void CValueNodePool::NoteFree(CValueNodeChunk* chunk) noexcept
{
    try {
        withFree_.push_back(chunk);
        std::push_heap(withFree_.begin(), withFree_.end(), MadeEarlier);
        chunk->listed_ = true;
    } catch (const std::bad_alloc&) {
        // Left off the list: Allocate scans for it when the list runs dry.
        unlistedFree_ = true;
    }
}

CValueNode* CValueNodePool::Allocate() noexcept
{
    while (!withFree_.empty()) {
        CValueNodeChunk* chunk = withFree_.front();
        if (chunk->HasFree()) {
            CValueNode* node = chunk->Take();
            if (!chunk->HasFree())
                Unlist();
            return node;
        }
        Unlist();
    }
    // Only a chunk that could not be listed can still have room.
    if (unlistedFree_) {
        // Reset before the scan, because NoteFree sets it again when listing still fails.
        unlistedFree_ = false;
        for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it)
            if (!(*it)->listed_ && (*it)->HasFree())
                NoteFree(it->get());
        if (!withFree_.empty())
            return Allocate();
    }
    try {
        // The nothrow form covers just the chunk's own block; the reserves in its constructor can
        // still throw, hence the catch.
        std::unique_ptr<CValueNodeChunk> chunk(new (std::nothrow) CValueNodeChunk(this));
        if (!chunk)
            return nullptr;
        // Set before NoteFree, since the heap orders chunks by it.
        chunk->index_ = chunks_.size();
        chunks_.push_back(std::move(chunk));
        CValueNodeChunk* made = chunks_.back().get();
        CValueNode* node = made->Take();
        NoteFree(made);
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CValueNodePool::Unlist() noexcept
{
    std::pop_heap(withFree_.begin(), withFree_.end(), MadeEarlier);
    withFree_.back()->listed_ = false;
    withFree_.pop_back();
}

namespace {

bool MadeEarlier(const CValueNodeChunk* a, const CValueNodeChunk* b) noexcept
{
    return a->Index() < b->Index();
}

} // namespace

void ReleaseValueNode(CValueNode* node) noexcept
{
    if (node && node->chunk)
        node->chunk->ReleaseNode(node);
}

} // namespace kinovane
