// The Inverse Kinematics tool's lock bar: the bone popup window, made by the
// program for the tool below it.
#pragma once

namespace kinovane::shell {

// Hands the tools the maker of their lock bar (once).
void InstallIkLockBarMaker() noexcept;

} // namespace kinovane::shell
