// Resource numbers of the Transform Options window, shared by its template and its code.
#pragma once

#define IDD_TRANSFORM_OPTIONS 463
#define IDC_TO_TAB 381
#define IDC_TO_ROTATE 204
#define IDC_TO_POSITION 1064
#define IDC_TO_SCALE 205
#define IDC_TO_ROTATE_OPTION 1065
#define IDC_TO_POSITION_OPTION 1066
#define IDC_TO_SCALE_OPTION 1067
#define IDC_TO_ROTATE_PRESET 1068
#define IDC_TO_POSITION_PRESET 1069
#define IDC_TO_SCALE_PRESET 1070
#define IDC_TO_FIELD_FIRST 803
#define IDC_TO_UNIFORM 207
#define IDC_TO_MIRROR_X 1055
#define IDC_TO_APPLY_TO 1150
#define IDC_TO_FRAMES 1151
#define IDC_TO_CORRECT 208
#define IDC_TO_APPLY 201
#define IDC_TO_DONE 1200
