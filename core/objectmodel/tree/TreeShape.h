// A count that moves on whenever any tree changes shape (a child linked or
// unlinked, an object's table entry changed): a cache of a walk over a tree
// keeps the count it was built at and walks again once it has moved.
#pragma once

#include <cstdint>

namespace kinovane {

uint64_t TreeShapeStamp() noexcept;
void NoteTreeShapeChange() noexcept;

} // namespace kinovane
