// Resource numbers of the Select Objects dialog, shared by its template and its code.
#pragma once

#define IDD_SELECT_OBJECTS_NAMED 235
#define IDC_SELECT_OBJECTS_ROWS 202
#define IDC_SELECT_OBJECTS_NEW 203
#define IDC_SELECT_OBJECTS_NAME 359
#define IDC_SELECT_OBJECTS_RENAME 1158
