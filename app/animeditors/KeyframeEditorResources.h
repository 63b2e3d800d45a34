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
