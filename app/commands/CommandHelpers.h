// Small reads the commands share: the current object as an interface, a hook
// called when the frame gave one, the selection counts of a mesh.
#pragma once

#include "CommandContext.h"
#include "com/BestEffort.h"

#include <type_traits>

namespace kinovane::commands {

// The current object queried for `Interface`; null when it is missing or of
// another kind.
template <typename Interface>
ComPtr<Interface> CurrentAs(const CommandContext& context) noexcept
{
    ComPtr<Interface> wanted;
    if (context.current)
        BestEffort(context.current->QueryInterface(__uuidof(Interface), wanted.put_void()));
    return wanted;
}

template <typename... Args>
void CallHook(const std::function<void(Args...)>& hook, std::type_identity_t<Args>... args) noexcept
{
    if (hook)
        hook(args...);
}

// The selected vertex and face counts of a mesh (0 without one).
LONG SelectedVertexCount(IMesh* mesh) noexcept;
LONG SelectedFaceCount(IMesh* mesh) noexcept;

} // namespace kinovane::commands
