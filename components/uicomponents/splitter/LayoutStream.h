// The splitter's saved layout: the nesting of pane arrays and tab panes,
// every rectangle, size and flag, and every pane's header, state and
// buttons, as a little-endian byte stream that begins with the version 100.
// Panes are named by their ID and never made from the stream.
//
// Reading checks the whole stream before anything changes: a short stream,
// a count beyond what it holds, an unknown version, child kind or pane ID,
// a pane named twice, a value out of range or a picture of another class
// than the standard picture is refused, and the tree stays as it was.
#pragma once

#include "PaneButton.h"
#include "SplitterNode.h"
#include "ReadError.h"

#include <objidl.h>
#include <functional>
#include <vector>

namespace kinovane {

inline constexpr ULONG kLayoutVersion = 100;

// The panes of the tree in pre-order, containers descended into; no
// references are added. Empty when memory runs out.
std::vector<CPane*> CollectPanes(CSplitterNode* root) noexcept;

// The whole layout of the tree under root for a window of that client size;
// `bytes` is replaced (and may hold a partial layout after a failure).
HRESULT WriteLayout(CPaneArray* root, SIZE client, std::vector<BYTE>& bytes) noexcept;

// Reads a layout written by WriteLayout and, when it is sound throughout,
// moves the existing panes into the tree it describes (site makes the new
// containers). beforeChange runs once the layout has been found sound, just
// before the tree changes. consumed is the number of bytes the layout took;
// error says why a layout was refused (E_FAIL for bytes that are no sound
// layout, STG_E_READFAULT when the memory for a picture's data runs out).
HRESULT ReadAndApplyLayout(ISplitterSite& site, CPaneArray* root, SIZE client, const BYTE* data, size_t size,
                           const std::function<void()>& beforeChange, size_t& consumed, ReadError& error) noexcept;

// One node's or one button's record, through a stream. Loading reads the rest
// of the stream (up to the layout limit), checks the record whole, and on
// success leaves the stream just after it; a refused record changes nothing
// and leaves the stream where it was. E_INVALIDARG for a null stream. A
// container record read without a site is refused with E_FAIL, but only after
// the stream has been moved past it.
HRESULT SaveNodeRecord(CSplitterNode& node, IStream* stream) noexcept;
HRESULT LoadNodeRecord(CSplitterNode& node, IStream* stream) noexcept;
HRESULT SaveButtonRecord(CPaneButton& button, IStream* stream) noexcept;
HRESULT LoadButtonRecord(CPaneButton& button, IStream* stream) noexcept;

// Stream helpers shared with the splitter's own persistence.
// Everything from the stream's position to its end, up to limit bytes;
// E_OUTOFMEMORY for a longer stream.
HRESULT ReadRest(IStream* stream, std::vector<BYTE>& bytes, size_t limit) noexcept;
// Moves the stream's position back to just after `used` of the bytes read;
// a failed seek is ignored.
void RewindUnused(IStream* stream, size_t read, size_t used) noexcept;

// An OLE object (a font or a picture) as a variant record: type 9, then its
// class ID and persistent data, or 16 zero bytes for none.
HRESULT AppendObjectRecord(std::vector<BYTE>& bytes, IUnknown* object) noexcept;

} // namespace kinovane
