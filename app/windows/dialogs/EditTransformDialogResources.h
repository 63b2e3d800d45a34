// Resource numbers of the Edit Transform dialog, shared by its template and its code.
#pragma once

#define IDD_EDIT_TRANSFORM 451
#define IDC_TRANSFORM_TAB 1201
#define IDC_TRANSFORM_ROTATE_X 803
#define IDC_TRANSFORM_POSITION_X 806
#define IDC_TRANSFORM_SCALE_X 809
#define IDC_TRANSFORM_COPY 1035
#define IDC_TRANSFORM_PASTE 1202
