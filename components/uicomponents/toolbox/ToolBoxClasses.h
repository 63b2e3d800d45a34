// The rows of the tool box and the collection editor in the library's class
// table, kept apart so that the table itself changes by two lines.
#pragma once

#include "ToolBox.h"
#include "ToolCollections.h"
#include "../collectioneditor/CollectionEditor.h"
#include "com/ComAggregatable.h"

// Defines one factory object per class, each built on the CreateAggregatable instance for that
// class. It has to be expanded before the class table, because KINOVANE_TOOLBOX_CLASS_ROWS takes
// the addresses of these objects by name.
#define KINOVANE_TOOLBOX_CLASS_OBJECTS                                                                                 \
    CClassFactory g_toolBoxClass(&CreateAggregatable<CToolBox>);                                                       \
    CClassFactory g_toolInfoClass(&CreateAggregatable<CToolInfo>);                                                     \
    CClassFactory g_toolGroupClass(&CreateAggregatable<CToolGroup>);                                                   \
    CClassFactory g_toolInfoCollectionClass(&CreateAggregatable<CToolInfoCollection>);                                 \
    CClassFactory g_toolGroupCollectionClass(&CreateAggregatable<CToolGroupCollection>);                               \
    CClassFactory g_collectionEditorClass(&CreateAggregatable<CCollectionEditor>);

// Pairs each CLSID with its factory, both by address. The trailing comma lets the rows stand among
// others in an initialiser list, so none is written after the macro where it is used. A new class
// needs an entry in both macros.
#define KINOVANE_TOOLBOX_CLASS_ROWS                                                                                    \
    {&CLSID_QdToolBox, &g_toolBoxClass}, {&CLSID_QdToolInfo, &g_toolInfoClass},                                        \
        {&CLSID_QdToolGroup, &g_toolGroupClass}, {&CLSID_QdToolInfoCollection, &g_toolInfoCollectionClass},            \
        {&CLSID_QdToolGroupCollection, &g_toolGroupCollectionClass},                                                   \
        {&CLSID_QdCollectionEditor, &g_collectionEditorClass},
