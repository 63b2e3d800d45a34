// Resource IDs of the "Edit Script" window.
#pragma once

#define IDD_SCRIPT_EDITOR 399
#define IDM_SCRIPT_EDITOR 347
#define IDB_SCRIPT_EDITOR_BUTTONS 349
#define IDC_SCRIPT_DECLARATION 1217
#define IDC_SCRIPT_APPLY 201
