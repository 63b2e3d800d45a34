// The editor's rows of the library's class table, kept apart so that the
// table itself changes by two lines.
#pragma once

#include "ItemCollection.h"
#include "TextSelection.h"
#include "com/ComAggregatable.h"

namespace kinovane {
// Makes a QdEdit and runs its final construction.
HRESULT CreateEditor(IUnknown* outer, REFIID iid, void** out) noexcept;
} // namespace kinovane

// Defines one factory object for each class that the rows below name. Expand it before those rows,
// since they take the addresses of these objects, and where the names of namespace kinovane are
// visible. The editor alone goes through CreateEditor, because it needs a final construction step;
// the others use the CreateAggregatable template. The last definition brings its own semicolon.
#define KINOVANE_EDITOR_CLASS_OBJECTS                                                                                  \
    CClassFactory g_editorClass(&CreateEditor);                                                                        \
    CClassFactory g_textSelectionClass(&CreateAggregatable<CTextSelection>);                                           \
    CClassFactory g_coloredTextClass(&CreateAggregatable<CColoredText>);                                               \
    CClassFactory g_textBlockClass(&CreateAggregatable<CTextBlock>);                                                   \
    CClassFactory g_lineMarkerClass(&CreateAggregatable<CLineMarker>);                                                 \
    CClassFactory g_eventStringClass(&CreateAggregatable<CEventString>);                                               \
    CClassFactory g_textBlockCollectionClass(&CreateAggregatable<CTextBlockCollection>);                               \
    CClassFactory g_coloredTextCollectionClass(&CreateAggregatable<CColoredTextCollection>);                           \
    CClassFactory g_lineMarkerCollectionClass(&CreateAggregatable<CLineMarkerCollection>);                             \
    CClassFactory g_eventStringCollectionClass(&CreateAggregatable<CEventStringCollection>);

// Pairs class ids with the factories defined above and belongs inside a braced initialiser. The
// trailing comma lets further rows follow directly. A new class needs both an object above and a
// row here; the two lists differ in order, which does no harm because rows refer to the objects by
// name.
#define KINOVANE_EDITOR_CLASS_ROWS                                                                                     \
    {&CLSID_QdEdit, &g_editorClass}, {&CLSID_QdTextSelection, &g_textSelectionClass},                                  \
        {&CLSID_QdTextBlock, &g_textBlockClass}, {&CLSID_QdColoredText, &g_coloredTextClass},                          \
        {&CLSID_QdTextBlockCollection, &g_textBlockCollectionClass},                                                   \
        {&CLSID_QdColoredTextCollection, &g_coloredTextCollectionClass}, {&CLSID_QdLineMarker, &g_lineMarkerClass},    \
        {&CLSID_QdLineMarkerCollection, &g_lineMarkerCollectionClass}, {&CLSID_QdEventString, &g_eventStringClass},    \
        {&CLSID_QdEventStringCollection, &g_eventStringCollectionClass},
