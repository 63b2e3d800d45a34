// The rows of the tool box and the collection editor in the library's class
// table, kept apart so that the table itself changes by two lines.
#pragma once

#include "ToolBox.h"
#include "../collectioneditor/CollectionEditor.h"
#include "com/ComAggregatable.h"

#define KINOVANE_TOOLBOX_CLASS_OBJECTS                                                                                 \
    CClassFactory g_toolBoxClass(&CreateAggregatable<CToolBox>);                                                       \
    CClassFactory g_toolInfoClass(&CreateAggregatable<CToolInfo>);                                                     \
    CClassFactory g_toolGroupClass(&CreateAggregatable<CToolGroup>);                                                   \
    CClassFactory g_collectionEditorClass(&CreateAggregatable<CCollectionEditor>);

#define KINOVANE_TOOLBOX_CLASS_ROWS                                                                                    \
    {&CLSID_QdToolBox, &g_toolBoxClass}, {&CLSID_QdToolInfo, &g_toolInfoClass},                                        \
        {&CLSID_QdToolGroup, &g_toolGroupClass}, {&CLSID_QdCollectionEditor, &g_collectionEditorClass},
