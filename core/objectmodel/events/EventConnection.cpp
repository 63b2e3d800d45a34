/*
 * Registers a listener on construction and removes it on destruction. With no object, or a refused
 * Listen that leaves the cookie at 0, there is nothing to remove.
 */
#include "events/EventConnection.h"

namespace kinovane {

CEventConnection::CEventConnection(IUserObject* object, IKinovaneEvents* listener, DWORD events, DWORD phaseMask,
                                   IUserObject* filterObject, eListenerType type) noexcept
    : object_(object)
{
    if (object_)
        result_ = object_->Listen(listener, events, phaseMask, type, filterObject, &cookie_);
}

CEventConnection::~CEventConnection()
{
    if (object_ && cookie_ != 0)
        object_->StopListening(cookie_);
}

} // namespace kinovane
