// A short list of reference-counted items taken under the tree lock, each
// with a reference, so that they can be used after the lock is released even
// when listeners change the tree meanwhile. Event delivery makes several of
// these for every event: the common sizes fit in the list itself and only a
// deep tree or a crowded listener list reaches the heap.
#pragma once

#include "com/HeldReference.h"

#include <cstddef>
#include <new>
#include <utility>

namespace kinovane {

template <typename T, size_t InlineCount = 16>
class CHeldSnapshot {
public:
    CHeldSnapshot() noexcept = default;
    ~CHeldSnapshot()
    {
        Clear();
        if (items_ != inline_)
            Release(items_, capacity_);
    }
    CHeldSnapshot(const CHeldSnapshot&) = delete;
    CHeldSnapshot& operator=(const CHeldSnapshot&) = delete;

    // Appends the item with a new reference; false when there is no room and none can be had.
    bool Add(T* item) noexcept
    {
        if (count_ == capacity_ && !Grow())
            return false;
        NewReference(item);
        items_[count_++] = item;
        return true;
    }

    void Clear() noexcept
    {
        while (count_ > 0)
            ReleaseReference(items_[--count_]);
    }

    size_t Count() const noexcept { return count_; }
    bool Empty() const noexcept { return count_ == 0; }
    T* operator[](size_t index) const noexcept { return items_[index]; }
    T* Last() const noexcept { return count_ ? items_[count_ - 1] : nullptr; }
    bool Contains(const T* item) const noexcept
    {
        for (size_t i = 0; i < count_; ++i)
            if (items_[i] == item)
                return true;
        return false;
    }

private:
    // The largest list a snapshot of this thread has let go of, kept for
    // the next one that outgrows its inline room: delivering every event to
    // thousands of listeners would otherwise take and free a list as large
    // as theirs from the heap each time, which at 10,000 listeners about
    // doubled the cost per listener.
    struct SpareList {
        T** items = nullptr;
        size_t capacity = 0;
        bool* gone = nullptr;
        ~SpareList()
        {
            delete[] items;
            *gone = true;
        }
    };
    // Null once the thread's spare has been destroyed (a snapshot ending
    // during the thread's exit).
    static SpareList* Spare() noexcept
    {
        thread_local bool gone = false;
        thread_local SpareList spare{nullptr, 0, &gone};
        return gone ? nullptr : &spare;
    }
    static void Release(T** list, size_t size) noexcept
    {
        SpareList* spare = Spare();
        if (!spare || size <= spare->capacity) {
            delete[] list;
            return;
        }
        delete[] spare->items;
        spare->items = list;
        spare->capacity = size;
    }

    bool Grow() noexcept
    {
        size_t bigger = capacity_ * 2;
        T** grown = nullptr;
        if (SpareList* spare = Spare(); spare && spare->capacity >= bigger) {
            grown = std::exchange(spare->items, nullptr);
            bigger = std::exchange(spare->capacity, 0);
        } else if (!(grown = new (std::nothrow) T*[bigger])) {
            return false;
        }
        for (size_t i = 0; i < count_; ++i)
            grown[i] = items_[i];
        if (items_ != inline_)
            Release(items_, capacity_);
        items_ = grown;
        capacity_ = bigger;
        return true;
    }

    T* inline_[InlineCount];
    T** items_ = inline_;
    size_t count_ = 0;
    size_t capacity_ = InlineCount;
};

} // namespace kinovane
