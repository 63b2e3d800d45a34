// Resource numbers of the "Edit Vertex" dialog, shared by its template and
// code.
#pragma once

#define IDD_EDIT_VERTEX 236

#define IDC_VERTEX_X 201
#define IDC_VERTEX_Y 202
#define IDC_VERTEX_Z 203
#define IDC_VERTEX_COUNT 1008
