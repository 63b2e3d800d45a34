// Recycling of undo units. Dragging a slider or typing a value makes and drops
// units at a high rate, so the frequent kinds live in blocks of 256 that are
// reused instead of going back to the heap. A unit handed out keeps its pool
// alive; the pool goes when its owner and the last of its units let go.
#pragma once

#include <oleidl.h>

#include "com/HeldReference.h"
#include "com/ComObject.h"
#include "undo/UndoDescription.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kinovane {

template <typename Unit>
class CUndoUnitPool;

// The IUnknown and IOleUndoUnit plumbing of a pooled unit, which may answer
// further interfaces: `Entries`, declared as CComObject's are and looked up
// the same way. Only the lifetime is the pool's own: the last Release hands
// the unit back for its next use instead of deleting it. `Unit` derives from
// this and supplies Do and Clear (drops what the unit keeps).
template <typename Unit, typename... Entries>
class CPooledUndoUnit : public IOleUndoUnit, public com_detail::EntryBase<Entries>::Type... {
public:
    using Pool = CUndoUnitPool<Unit>;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = iid == __uuidof(IUnknown) || iid == __uuidof(IOleUndoUnit)
                   ? static_cast<IOleUndoUnit*>(this)
                   : com_detail::FindEntry<Entries...>(this, iid);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() noexcept override
    {
        const ULONG left = --references_;
        if (left == 0) {
            static_cast<Unit*>(this)->Clear();
            description_.clear();
            description_.shrink_to_fit();
            // The pool may die with this reference, and this unit with it:
            // nothing of the unit is touched after the hand-back.
            std::shared_ptr<Pool> pool = std::move(pool_);
            pool->GiveBack(static_cast<Unit*>(this));
        }
        return left;
    }

    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override { return CopyUnitDescription(description_, pBstr); }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

protected:
    friend class CUndoUnitPool<Unit>;

    std::wstring description_;

private:
    std::atomic<ULONG> references_{0};
    std::shared_ptr<Pool> pool_;
};

template <typename Unit>
class CUndoUnitPool : public std::enable_shared_from_this<CUndoUnitPool<Unit>> {
public:
    static constexpr size_t kUnitsPerBlock = 256;

    static std::shared_ptr<CUndoUnitPool> Create() noexcept
    {
        try {
            return std::shared_ptr<CUndoUnitPool>(new CUndoUnitPool());
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // A cleared unit with one reference (the caller's), or null when no block
    // can be made. The most recently added block with room serves first.
    Unit* Take() noexcept
    {
        Block* block = nullptr;
        for (auto it = blocks_.rbegin(); it != blocks_.rend() && !block; ++it)
            if (!(*it)->free.empty())
                block = it->get();
        if (!block && !(block = Grow()))
            return nullptr;
        Unit* unit = block->free.back();
        block->free.pop_back();
        unit->pool_ = this->shared_from_this();
        NewReference(unit);
        return unit;
    }

    // The unit's last reference went; it is ready for its next use.
    void GiveBack(Unit* unit) noexcept
    {
        for (auto& block : blocks_) {
            if (unit >= block->units && unit < block->units + kUnitsPerBlock) {
                block->free.push_back(unit); // capacity reserved: cannot throw
                return;
            }
        }
    }

private:
    CUndoUnitPool() = default;

    struct Block {
        Unit units[kUnitsPerBlock];
        std::vector<Unit*> free;
    };

    Block* Grow() noexcept
    {
        try {
            auto block = std::make_unique<Block>();
            block->free.reserve(kUnitsPerBlock);
            // Highest address last, so units are handed out from the front.
            for (size_t i = kUnitsPerBlock; i > 0; --i)
                block->free.push_back(&block->units[i - 1]);
            blocks_.push_back(std::move(block));
            return blocks_.back().get();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    std::vector<std::unique_ptr<Block>> blocks_;
};

} // namespace kinovane
