// Resource numbers of the Batch Conversion dialog, shared by its template and its code.
#pragma once

#define IDD_BATCH_CONVERT 426

#define IDC_BATCH_FILES 202
#define IDC_BATCH_BROWSE 281
#define IDC_BATCH_REMOVE 1155
#define IDC_BATCH_FORMAT 1191
#define IDC_BATCH_ADD 1193
#define IDC_BATCH_REMOVE_ALL 1194
#define IDC_BATCH_DESTINATION 1196
