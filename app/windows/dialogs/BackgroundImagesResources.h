// Resource numbers of the "Set Background Images" dialog, shared by its
// template and code.
#pragma once

#define IDD_BACKGROUND_IMAGES 288

#define IDC_BACK_VIEWS 202
#define IDC_BACK_SCALE 205
#define IDC_BACK_OFFSET_Y 206
#define IDC_BACK_BROWSE 281
#define IDC_BACK_CLEAR 282
#define IDC_BACK_OFFSET_X_SPIN 285
#define IDC_BACK_PATH 286
#define IDC_BACK_OFFSET_Y_SPIN 287
#define IDC_BACK_SCALE_SPIN 288
#define IDC_BACK_OFFSET_X 289
