// Delivery of one event record to the listeners of a tree.
//
// At each object the class listeners of a class hierarchy are asked first
// (the class, then its bases depth first, "Instance" last), until one marks
// the event handled; then the object's own listeners, which hear the event
// even when it is handled. The object that raised the event is asked in the
// source phase and its ancestors, nearest first, in the bubble phase.
//
// Listeners are called without any hold of the tree lock taken by the
// delivery: what is to be called is collected under the lock, with
// references, and called afterwards, so listeners may listen, unlisten, raise
// events and change the tree. A caller that holds the lock keeps it.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

namespace kinovane {

class CUserClassRoot;
class CUserObject;

// A record of the given type about the object, zeroed otherwise.
tagVornEvent MakeEvent(tagVornEventType type, CUserObject* object, bool canPreventDefault = false) noexcept;

// Every raiser hands out tree objects to listeners as IUserObject, or null.
IUserObject* AsInterface(CUserObject* object) noexcept;
// A property object as IUserProperty, or null; the tree keeps it alive.
IUserProperty* AsPropertyInterface(CUserObject* property) noexcept;

// The property object that the object's GetPropertyByName names, found in
// the object's root; null when there is none.
ComPtr<CUserObject> PropertyByName(CUserObject* object, const wchar_t* name) noexcept;

// The results of a dispatch: E_FAIL when an object it needs is not
// registered in the root (nothing is delivered then), else S_OK; whether a
// listener prevented the default is in event.preventDefault.
namespace dispatch {

// At the object with its own class, bubbling up with each ancestor's own class.
HRESULT Fire(CUserClassRoot& root, CUserObject* object, tagVornEvent& event, bool bubble) noexcept;

// Events that carry a filter object: only records without a filter object
// or naming this one hear them, and the ancestors are asked with `cls` too.
// Given `filterListenerFailure` (S_OK on the way in), it receives the first
// failure answered by a listener registered for the filter object; every
// listener is asked all the same.
HRESULT FireFiltered(CUserClassRoot& root, CUserObject* object, CUserObject* cls, CUserObject* filter,
                     tagVornEvent& event, bool bubble, HRESULT* filterListenerFailure = nullptr) noexcept;

// A move: the source phase at the moved object in its new place, then the
// bubble phase along the old parent's chain and the new parent's chain up to
// where they meet, each ancestor once.
HRESULT FireMove(CUserClassRoot& root, CUserObject* object, CUserObject* oldParent, CUserObject* newParent,
                 tagVornEvent& event) noexcept;

// The source phase at the object alone, without any registration check (the render walk).
HRESULT DeliverAlone(CUserObject* object, tagVornEvent& event) noexcept;

} // namespace dispatch
} // namespace kinovane
