// Resource numbers of the Merge dialog, shared by its template and its code.
#pragma once

#define IDD_MERGE 300
#define IDC_MERGE_TREE 243
#define IDC_MERGE_CHECK_ALL 3
#define IDC_MERGE_EXTENSIONS 1002
#define IDC_MERGE_NAME 359
#define IDC_MERGE_VERSION 364
#define IDC_MERGE_GUID 1003
#define IDC_MERGE_SHOW_HIDDEN 391
#define IDC_MERGE_OPTIONS 33166
