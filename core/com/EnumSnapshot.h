// Enumerators over a snapshot of items taken when the enumerator is made, so
// that later changes do not disturb an enumeration in progress and the items
// stay alive while it exists. One shape serves objects, strings and the hit
// results of the views; only the item kind and its copy rule differ.
#pragma once

#include "com/ComObject.h"
#include <oleauto.h>
#include "com/ComPtr.h"
#include <algorithm>
#include <type_traits>
#include <vector>

namespace kinovane {

// Copy rules: interface items get a reference, strings a copy in task memory
// (what IEnumString's callers free), plain values a copy.
template <typename Item>
struct SnapshotItemTraits {
    // Plain values are copied as a block: the views hand out tens of
    // thousands of indices at a time.
    static constexpr bool kBlockCopy = std::is_trivially_copyable_v<Item>;
    static HRESULT Copy(const Item& from, Item* to) noexcept
    {
        *to = from;
        return S_OK;
    }
    static void Free(Item&) noexcept {}
};
template <typename Interface>
struct SnapshotItemTraits<Interface*> {
    static HRESULT Copy(Interface* from, Interface** to) noexcept
    {
        if (from)
            from->AddRef();
        *to = from;
        return S_OK;
    }
    static void Free(Interface*& item) noexcept
    {
        if (item)
            item->Release();
        item = nullptr;
    }
};
template <>
struct SnapshotItemTraits<LPOLESTR> {
    static HRESULT Copy(LPOLESTR from, LPOLESTR* to) noexcept
    {
        *to = nullptr;
        if (!from)
            return S_OK;
        const size_t bytes = (wcslen(from) + 1) * sizeof(wchar_t);
        *to = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*to)
            return E_OUTOFMEMORY;
        memcpy(*to, from, bytes);
        return S_OK;
    }
    static void Free(LPOLESTR& item) noexcept
    {
        CoTaskMemFree(item);
        item = nullptr;
    }
};

template <typename Interface, typename Item, typename Traits = SnapshotItemTraits<Item>>
class CEnumSnapshot final : public CComObject<Interface> {
public:
    // Makes an enumerator over copies of the items. E_OUTOFMEMORY when the
    // enumerator or any copy cannot be made: a caller is never handed a
    // silently empty enumeration.
    static HRESULT Create(const Item* items, size_t count, IUnknown* owner, Interface** out) noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        auto* made = new (std::nothrow) CEnumSnapshot(owner);
        if (!made)
            return E_OUTOFMEMORY;
        ComPtr<Interface> holder;
        holder.Attach(made);
        if (HRESULT hr = made->CopyItems(items, count, 0); FAILED(hr))
            return hr;
        *out = holder.Detach();
        return S_OK;
    }

    // Makes an enumerator that keeps `items` themselves, for plain values
    // listed only to be handed out: a pick of tens of thousands of indices
    // is not copied again. E_OUTOFMEMORY when the enumerator cannot be made.
    static HRESULT Adopt(std::vector<Item>&& items, IUnknown* owner, Interface** out) noexcept
    {
        static_assert(BlockCopy(), "only plain values are handed over whole");
        if (!out)
            return E_POINTER;
        *out = nullptr;
        auto* made = new (std::nothrow) CEnumSnapshot(owner);
        if (!made)
            return E_OUTOFMEMORY;
        made->items_ = std::move(items);
        *out = made;
        return S_OK;
    }

    STDMETHODIMP Reset() noexcept override
    {
        Guard guard(this);
        cursor_ = 0;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG count) noexcept override
    {
        Guard guard(this);
        if (count < items_.size() - cursor_) {
            cursor_ += count;
            return S_OK;
        }
        cursor_ = items_.size();
        return S_FALSE;
    }
    STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) noexcept override
    {
        if (!out || (count != 1 && !fetched))
            return E_POINTER;
        Guard guard(this);
        ULONG copied = 0;
        if constexpr (BlockCopy()) {
            copied = ULONG(std::min<size_t>(count, items_.size() - cursor_));
            std::copy_n(items_.data() + cursor_, copied, out);
            cursor_ += copied;
        }
        while (copied < count && cursor_ < items_.size()) {
            if (FAILED(Traits::Copy(items_[cursor_], &out[copied]))) {
                for (ULONG i = 0; i < copied; ++i)
                    Traits::Free(out[i]);
                return E_OUTOFMEMORY;
            }
            ++copied;
            ++cursor_;
        }
        if (fetched)
            *fetched = copied;
        return copied == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Clone(Interface** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        Guard guard(this);
        auto* made = new (std::nothrow) CEnumSnapshot(owner_.Get());
        if (!made)
            return E_OUTOFMEMORY;
        ComPtr<Interface> holder;
        holder.Attach(made);
        if (HRESULT hr = made->CopyItems(items_.data(), items_.size(), cursor_); FAILED(hr))
            return hr;
        *out = holder.Detach();
        return S_OK;
    }

private:
    explicit CEnumSnapshot(IUnknown* owner) noexcept : owner_(owner) { InitializeCriticalSection(&section_); }
    ~CEnumSnapshot() override
    {
        for (Item& item : items_)
            Traits::Free(item);
        DeleteCriticalSection(&section_);
    }

    static constexpr bool BlockCopy() noexcept
    {
        if constexpr (requires { Traits::kBlockCopy; })
            return Traits::kBlockCopy;
        return false;
    }

    HRESULT CopyItems(const Item* items, size_t count, size_t cursor) noexcept
    {
        try {
            if constexpr (BlockCopy()) {
                items_.assign(items, items + count);
                cursor_ = cursor;
                return S_OK;
            }
            items_.reserve(count);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (size_t i = 0; i < count; ++i) {
            Item copy{};
            if (FAILED(Traits::Copy(items[i], &copy)))
                return E_OUTOFMEMORY;
            items_.push_back(copy);
        }
        cursor_ = cursor;
        return S_OK;
    }

    // One enumerator may be used from several threads.
    struct Guard {
        explicit Guard(CEnumSnapshot* e) noexcept : e_(e) { EnterCriticalSection(&e_->section_); }
        ~Guard() { LeaveCriticalSection(&e_->section_); }
        CEnumSnapshot* e_;
    };

    CRITICAL_SECTION section_;
    ComPtr<IUnknown> owner_;
    std::vector<Item> items_;
    size_t cursor_ = 0;
};

} // namespace kinovane

namespace kinovane {

// VARIANT items (the enumerations of automation collections) are copied
// with their own references and strings.
template <>
struct SnapshotItemTraits<VARIANT> {
    static HRESULT Copy(const VARIANT& from, VARIANT* to) noexcept
    {
        VariantInit(to);
        return VariantCopy(to, const_cast<VARIANT*>(&from));
    }
    static void Free(VARIANT& item) noexcept { VariantClear(&item); }
};

} // namespace kinovane
