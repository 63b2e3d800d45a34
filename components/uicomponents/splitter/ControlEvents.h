// Forwarding the events of a pane's hosted control to the splitter's host:
// one sink per connection point of the control whose interface its type
// library describes as a dispatch interface.
#pragma once

#include <oaidl.h>
#include <vector>

namespace kinovane {

class CPane;
class CControlEventSink;

// Connects a sink to every dispatch event interface of the control that the
// control's own type library describes; empty when the control has no type
// information or connection points. Sinks that cannot be made or advised are
// left out silently. The pane is not counted: disconnect before it goes.
std::vector<CControlEventSink*> ConnectEventSinks(CPane* pane, IDispatch* control) noexcept;
// Disconnects and releases the sinks and empties the list.
void DisconnectEventSinks(std::vector<CControlEventSink*>& sinks) noexcept;

} // namespace kinovane
