// The collections of tools and of tool groups: the editor's collection
// implementation without events, property-change links or creation methods.
#pragma once

#include "../editor/ItemCollection.h"

namespace kinovane {

class CToolInfoCollection
    : public CItemCollection<IQdToolInfoCollection, IQdToolInfo, &CLSID_QdToolInfoCollection, false> {};

class CToolGroupCollection
    : public CItemCollection<IQdToolGroupCollection, IQdToolGroup, &CLSID_QdToolGroupCollection, false> {};

} // namespace kinovane
