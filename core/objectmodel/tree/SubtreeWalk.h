// Walks over a subtree that follow the parent and sibling links instead of
// calling themselves once per level: a chain of any depth costs no stack.
// The walks read the links of an object after its callbacks, so a callback
// may change the object's values but must leave the links of the subtree
// as they are.
#pragma once

namespace kinovane {

// What a visit tells the walk.
enum class VisitNext { Children, SkipChildren, Stop };

// Pre-order from `top`: `enter(object)` for each object, then the object's
// children unless it answers otherwise; `leave(object)` once the object's
// subtree is done (children before their parent, as a recursion would
// return). Both are called for `top` itself. After a Stop nothing more is
// entered or left. An object found without a parent on the way back up
// (taken out by a visit) ends the walk.
template <typename Object, typename Enter, typename Leave>
void VisitSubtree(Object* top, Enter&& enter, Leave&& leave)
{
    Object* at = top;
    for (;;) {
        const VisitNext next = enter(at);
        if (next == VisitNext::Stop)
            return;
        if (next == VisitNext::Children && at->FirstChild()) {
            at = at->FirstChild();
            continue;
        }
        for (;;) {
            leave(at);
            if (at == top)
                return;
            if (Object* sibling = at->NextSibling()) {
                at = sibling;
                break;
            }
            at = at->Parent();
            if (!at)
                return;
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
            return VisitNext::Children;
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
