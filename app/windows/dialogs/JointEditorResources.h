// Resource numbers of the Joint Editor, shared by its template and its code.
#pragma once

#define IDD_JOINT_EDITOR 327
#define IDC_JE_COMMIT 3
#define IDC_JE_CREATE_PRESET 4
#define IDC_JE_PASTE 6
#define IDC_JE_APPLY 201
#define IDC_JE_PITCH_START 333
#define IDC_JE_PITCH_SWEEP 334
#define IDC_JE_YAW_START 336
#define IDC_JE_YAW_SWEEP 337
#define IDC_JE_ROLL_START 338
#define IDC_JE_ROLL_SWEEP 339
#define IDC_JE_ROLL 345
#define IDC_JE_YAW 346
#define IDC_JE_PITCH 347
#define IDC_JE_APPLY_ON_SELECTION 349
#define IDC_JE_PRESETS 396
#define IDC_JE_COPY 1035
#define IDC_JE_PITCH_PICKER 1088
#define IDC_JE_YAW_PICKER 1089
#define IDC_JE_PRESET_NAME 1090
