// Resource numbers of the object picker, shared by its template and its code.
#pragma once

#define IDD_OBJECT_PICKER 331
#define IDC_PICKER_LIST 202
#define IDC_PICKER_TREE 243
#define IDC_PICKER_CLEAR 282
#define IDC_PICKER_PATH 359
#define IDC_PICKER_TAB 381
#define IDC_PICKER_MULTI_LIST 1227
