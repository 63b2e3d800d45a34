// Resource IDs of the "Edit Script" window.
#pragma once

#define IDD_SCRIPT_EDITOR 399
#define IDM_SCRIPT_EDITOR 347
#define IDB_SCRIPT_EDITOR_BUTTONS 349
#define IDC_SCRIPT_DECLARATION 1217
#define IDC_SCRIPT_APPLY 201

// The texts of the code editor's context menu.
#define IDS_SCRIPT_CUT 113
#define IDS_SCRIPT_COPY 114
#define IDS_SCRIPT_PASTE 115
#define IDS_SCRIPT_DELETE 116
#define IDS_SCRIPT_SELECT_ALL 292
#define IDS_SCRIPT_BREAKPOINT 356
