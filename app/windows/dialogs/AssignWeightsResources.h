// Resource numbers of the "Assign Influences + Weights" window, shared by its
// template and its code.
#pragma once

#define IDD_ASSIGN_WEIGHTS 319

#define IDC_AW_INFLUENCED_BY 6
#define IDC_AW_DONT_SHOW 7
#define IDC_AW_STATISTICS 202
#define IDC_AW_UPDOWN 240
#define IDC_AW_ADVANCED 241
#define IDC_AW_WEIGHT 314
#define IDC_AW_SET_WEIGHT 321
#define IDC_AW_SET_BONE 323
#define IDC_AW_SET_MORE 324
#define IDC_AW_SET_LESS 325
// Entries 0 to 3 are the bone slots, entry 4 is <any>.
#define IDC_AW_CHANNEL 1097
// Holds the gradient bar as a child window; mouse messages belong to that child.
#define IDC_AW_GRADIENT 1100
#define IDC_AW_SET_BOTH 1101
#define IDC_AW_ADJUST 1103
#define IDC_AW_COLOR 1104
#define IDC_AW_EXPLAIN 1105
#define IDC_AW_LESS_EDIT 1106
#define IDC_AW_MORE_EDIT 1107
#define IDC_AW_MORE 1108
#define IDC_AW_LESS 1109
#define IDC_AW_SHOW_HIGHLIGHTS 1110
#define IDC_AW_DESELECT_UNHIGHLIGHTED 1151
#define IDC_AW_DESELECT_HIGHLIGHTED 1152
// The item data of an entry is its bone ID, so find entries by data, not by position.
#define IDC_AW_BONE 1154
