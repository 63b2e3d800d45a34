// Application of a schema document to an object tree: which elements create
// objects, which find and update existing ones, and in which order the
// attributes are set.
#pragma once

#include <windows.h>

#include "XmlResult.h"

class CXmlDocument;

namespace kinovane {

class CUserClassRoot;
class CUserObject;

// Element nesting that schema application follows, counted over the
// applications that run inside one another (the default children of new
// objects apply their own documents). The reader refuses deeper documents,
// so every document it accepts can be applied at the top.
inline constexpr int kMaxSchemaLevels = kXmlMaxDepth;
// Applications that may run inside one another: a class whose default
// children create instances of itself stops here instead of exhausting the stack.
inline constexpr int kMaxSchemaApplications = 32;
// The result of an application that reached one of the bounds above.
inline constexpr HRESULT kErrSchemaTooDeep = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0201);

// Applies every top-level element of the document under `parent`; the caller
// holds the object-tree lock and records the root's events. Returns the
// result of the last top-level element.
HRESULT ApplySchemaElements(CUserClassRoot& root, CXmlDocument& document, CUserObject* parent, DWORD flags, DWORD mask,
                            DWORD value, bool move, const char* version) noexcept;

} // namespace kinovane
