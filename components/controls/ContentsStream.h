// A control kept in a storage keeps its property stream as the storage's
// stream "Contents"; these read and write that stream through the control's
// stream persistence.
#pragma once

#include <ocidl.h>

namespace kinovane {

inline constexpr wchar_t kContentsStreamName[] = L"Contents";

// E_POINTER for a null storage or control; otherwise the storage's error
// (opening a missing stream, creating one) or the control's. Saving replaces
// an existing "Contents" stream before the control writes: a failed save
// leaves a new, partly written stream.
HRESULT LoadFromContents(IStorage* storage, IPersistStreamInit* control) noexcept;
HRESULT SaveToContents(IStorage* storage, IPersistStreamInit* control, BOOL clearDirty) noexcept;

} // namespace kinovane
