// A control kept in a storage keeps its property stream as the storage's
// stream "Contents"; these read and write that stream through the control's
// stream persistence.
#pragma once

#include <ocidl.h>

namespace kinovane {

inline constexpr wchar_t kContentsStreamName[] = L"Contents";

HRESULT LoadFromContents(IStorage* storage, IPersistStreamInit* control) noexcept;
HRESULT SaveToContents(IStorage* storage, IPersistStreamInit* control, BOOL clearDirty) noexcept;

} // namespace kinovane
