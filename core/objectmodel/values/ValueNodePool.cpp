#include "values/ValueNodePool.h"

#include <algorithm>
#include <new>

namespace kinovane {

CValueNodeChunk::CValueNodeChunk()
{
    free_.reserve(kCapacity);
    used_.reserve(kCapacity);
    // In increasing address order, so the node at the highest address goes first.
    for (CValueNode& node : nodes_)
        free_.push_back(&node);
}

CValueNodeChunk::~CValueNodeChunk()
{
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
    used_.erase(at);
    VariantClear(&node->value);
    *node = CValueNode{};
    free_.push_back(node);
}

CValueNode* CValueNodePool::Allocate() noexcept
{
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it)
        if ((*it)->HasFree())
            return (*it)->Take();
    try {
        chunks_.reserve(chunks_.size() + 1);
        std::unique_ptr<CValueNodeChunk> chunk(new (std::nothrow) CValueNodeChunk());
        if (!chunk)
            return nullptr;
        chunks_.push_back(std::move(chunk));
        return chunks_.back()->Take();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ReleaseValueNode(CValueNode* node) noexcept
{
    if (node && node->chunk)
        node->chunk->ReleaseNode(node);
}

} // namespace kinovane
