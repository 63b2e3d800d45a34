// Where the plug-in's lines about texture files go: to the Output of the host
// that registered with the plug-in at load (its RegisterEventHandlers), so
// that a person sees why a texture was refused or warned about; without one,
// to the debugger's output.
#pragma once

#include "Kinovane_h.h"

#include <string>

namespace kinovane {

// With `starting`, the host becomes the one reported to; without, the host
// is forgotten (the one before it, still registered, is reported to again).
// The host is not held: the plug-in host registers it for as long as it lives.
void RegisterReportHost(IEditCharacter* host, bool starting) noexcept;

// Hands the line to the host's OutputText, or to the debugger without a host.
void ReportToHost(const std::string& line) noexcept;

} // namespace kinovane
