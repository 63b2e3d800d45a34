// Walks over a subtree that follow the parent and sibling links instead of
// calling themselves once per level: a chain of any depth costs no stack.
// The walks read the links of an object after its callbacks, so a callback
// may change the object's values but must leave the links of the subtree
// as they are.
#pragma once

namespace kinovane {

// Pre-order from `top`: `enter(object)` for each object, and unless it
// returns false, the object's children after it; `leave(object)` once the
// object's subtree is done (children before their parent, as a recursion
// would return). Both are called for `top` itself.
template <typename Object, typename Enter, typename Leave>
void VisitSubtree(Object* top, Enter&& enter, Leave&& leave)
{
    Object* at = top;
    for (;;) {
        if (enter(at) && at->FirstChild()) {
            at = at->FirstChild();
            continue;
        }
        for (;;) {
            leave(at);
            if (at == top)
                return;
            if (Object* next = at->NextSibling()) {
                at = next;
                break;
            }
            at = at->Parent();
        }
    }
}

// Pre-order over the whole subtree.
template <typename Object, typename Visit>
void ForEachInSubtree(Object* top, Visit&& visit)
{
    VisitSubtree(
        top,
        [&](Object* object) {
            visit(object);
            return true;
        },
        [](Object*) {});
}

// Children before their parent, the last child first, ending with `top`:
// the order in which a subtree is taken apart.
template <typename Object, typename Visit>
void ForEachDeepestLastFirst(Object* top, Visit&& visit)
{
    Object* at = top;
    while (at->LastChild())
        at = at->LastChild();
    for (;;) {
        // The links are read before the visit, which may end the object's
        // place among its siblings.
        Object* const previous = at == top ? nullptr : at->PrevSibling();
        Object* const parent = at->Parent();
        const bool last = at == top;
        visit(at);
        if (last)
            return;
        if (previous) {
            at = previous;
            while (at->LastChild())
                at = at->LastChild();
        } else {
            at = parent;
        }
    }
}

} // namespace kinovane
