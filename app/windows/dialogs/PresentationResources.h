// Resource numbers of the splash, the About box and the Tip of the Day.
#pragma once

#define IDD_SPLASH 404
#define IDD_ABOUT 303
#define IDD_TIP_OF_THE_DAY 277

#define IDB_SPLASH 356
#define IDB_ABOUT 287
#define IDB_TIP 276

#define IDC_ABOUT_PICTURE 1221
#define IDC_ABOUT_PRODUCT 363
#define IDC_ABOUT_COPYRIGHT 1220
#define IDC_ABOUT_CREDITS 366

#define IDC_TIP_NEXT 276
#define IDC_TIP_PREV 277
#define IDC_TIP_SHOW_AT_STARTUP 278

#define IDS_TIP_TITLE 203
