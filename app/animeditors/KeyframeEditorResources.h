// The resource numbers of the Keyframe Editor: its window, menu and tool-bar
// pictures, the Insert and Remove Frames dialog, and the tips' strings.
#pragma once

#define IDD_KEYFRAME_EDITOR 200
#define IDM_KEYFRAME_EDITOR 372
#define IDB_KEYFRAME_BUTTONS 299
#define IDD_FRAMES 408
#define IDM_TRACK_ROWS 371

#define IDC_FRAMES_FRAME_LABEL 1168
#define IDC_FRAMES_COUNT_LABEL 1169
#define IDC_FRAMES_FRAME 1146
#define IDC_FRAMES_COUNT 1147
#define IDC_FRAMES_FRAME_SPIN 294
#define IDC_FRAMES_COUNT_SPIN 295
#define IDC_FRAMES_SELECTED_ROWS 387

// Tips of the tool bar, in button order.
#define IDS_KEYTIP_FIRST 62100

// The commands that only the tool bar gives (its menus' commands are named
// in the generated CommandIds.h): the kind of animation shown, playing,
// the kinds of keys shown and the grid's tools.
#define ID_KEYS_SKELETAL_ANIMATION 534
#define ID_KEYS_VERTEX_ANIMATION 535
#define ID_KEYS_GOTO_START 139
#define ID_KEYS_GOTO_END 140
#define ID_KEYS_STEP_BACKWARD 293
#define ID_KEYS_STEP_FORWARD 292
#define ID_KEYS_PLAY_BACKWARD 286
#define ID_KEYS_PLAY_FORWARD 285
#define ID_KEYS_LOOP 142
#define ID_KEYS_SHOW_ROTATIONS 360
#define ID_KEYS_SHOW_TRANSLATIONS 361
#define ID_KEYS_SHOW_SCALING 362
#define ID_KEYS_MOVE_TOOL 500
#define ID_KEYS_SLIDE_TOOL 501
#define ID_KEYS_ZOOM_TOOL 514
#define ID_KEYS_CREATE_KEYS_TOOL 359
#define ID_KEYS_CREATE_FRAME_TOOL 358
#define ID_KEYS_COPY_INITIAL_POSE_TOOL 408
#define ID_KEYS_CREATE_INITIAL_POSE_TOOL 515

// The Edit Key Values dialog.
#define IDD_KEY_VALUES 416
#define IDC_KEY_PREVIOUS 277
#define IDC_KEY_NEXT 276
#define IDC_KEY_FRAME 1009
#define IDC_KEY_BONE 1008
#define IDC_KEY_AXIS_X 1094
#define IDC_KEY_AXIS_Y 1095
#define IDC_KEY_AXIS_Z 1096
#define IDC_KEY_ROTATION_X 803
#define IDC_KEY_POSITION_X 806
#define IDC_KEY_SCALE_X 809
#define IDC_KEY_SET_ALL 3
#define IDC_KEY_PARAMS_BOX 1153
#define IDC_KEY_INOUT_BOX 1152

// The Split Animation and Append Animations dialogs.
#define IDD_SPLIT_ANIMATION 418
#define IDC_SPLIT_TEXT 1179
#define IDC_SPLIT_LOAD 1015
#define IDC_SPLIT_SAVE 1016
#define IDC_FORCE_ENDS 1186
#define IDC_SPLIT_SYNTAX 1211
#define IDC_SPLIT_EXAMPLES_1 1213
#define IDC_SPLIT_EXAMPLES_2 1212
#define IDD_APPEND_ANIMATIONS 419
#define IDC_APPEND_LIST 202
#define IDC_APPEND_UP 1184
#define IDC_APPEND_DOWN 1185
#define IDC_APPEND_NAME 359

// The Key Scripts dialog and its menu.
#define IDD_KEY_SCRIPTS 411
#define IDM_KEY_SCRIPTS 412
#define IDC_SCRIPT_TABS 381
#define IDC_SCRIPT_HEAD 1217
#define IDC_SCRIPT_TEXT 359
#define IDC_SCRIPT_WORLD 1188
#define IDC_SCRIPT_RUN 201
#define IDM_SCRIPT_NEW 32912
#define IDM_SCRIPT_OPEN 32913
#define IDM_SCRIPT_SAVE 32914
#define IDM_SCRIPT_FONT 33124

// The group choice of "Paste Blended...".
#define IDD_SELECT_OBJECTS 101
#define IDC_SELECT_LIST 202
#define IDC_SELECT_TEXT 1008
