/*
 * Grows, trims and searches the vectors behind undo and redo. ReleaseAllUnits, DropOldest and
 * RemoveTopmost first move the references out into a local, so the release on return meets a stack
 * already in its new state.
 */
#include "UndoUnitStack.h"
#include "UndoUnitSearch.h"
#include <algorithm>
#include <iterator>

namespace kinovane {

void ReleaseAllUnits(UndoUnitStack& stack) noexcept
{
    UndoUnitStack released;
    released.swap(stack);
}

void ReserveOneMore(UndoUnitStack& stack)
{
    if (stack.size() < stack.capacity())
        return;
    // A stack without capacity gets room for 16; when 16 are in, the next call reserves 32, then
    // 64.
    constexpr size_t kFirstCapacity = 16;
    stack.reserve(std::max(kFirstCapacity, stack.size() * 2));
}

void DropOldest(UndoUnitStack& stack, size_t count)
{
    count = std::min(count, stack.size());
    if (count == 0)
        return;
    UndoUnitStack dropped(std::make_move_iterator(stack.begin()),
                          std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(count)));
    stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(count));
}

bool RemoveTopmost(UndoUnitStack& stack, IOleUndoUnit* unit) noexcept
{
    for (size_t index = stack.size(); index-- > 0;) {
        if (stack[index].Get() == unit) {
            ComPtr<IOleUndoUnit> removed = std::move(stack[index]);
            stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(index));
            return true;
        }
    }
    return false;
}

bool DiscardThrough(UndoUnitStack& stack, IOleUndoUnit* unit) noexcept
{
    // A unit asked by FindUnit may change the stack: every step re-reads it.
    for (size_t index = 0; index < stack.size(); ++index) {
        ComPtr<IOleUndoUnit> entry = stack[index];
        if (!HoldsUndoUnit(entry.Get(), unit))
            continue;
        // FindUnit may have shortened the stack: with a match at index 3 and two entries left, the
        // count is 2, not 4.
        const size_t count = std::min(index + 1, stack.size());
        stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(count));
        return true;
    }
    return false;
}

} // namespace kinovane
