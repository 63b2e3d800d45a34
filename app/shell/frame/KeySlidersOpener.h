// The "Keyframe Sliders" window (template 231) among the windows the
// commands open, with the key tools it drives.
#pragma once

namespace kinovane::shell {

// Puts the window's opener before the one in place (once); other templates
// go on to that one.
void InstallKeySlidersOpener() noexcept;

} // namespace kinovane::shell
