// Resource numbers of the Find Object dialog, shared by its template and its code.
#pragma once

#define IDD_FIND_OBJECT 346
#define IDC_FIND_TEXT 359
#define IDC_FIND_PREV 382
#define IDC_FIND_NEXT 383
#define IDC_FIND_MATCH_CASE 385
#define IDC_FIND_WHOLE_WORD 386
