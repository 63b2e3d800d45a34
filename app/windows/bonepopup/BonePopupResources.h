// Resource and command IDs of the bone pop-up: the program's string table
// holds the tool tips, bitmap 395 the five button images.
#pragma once

#define IDS_BONE_ANCHORED 313
#define IDS_BONE_LOCKED 312
#define IDS_BONE_LOCK_BRANCH 314
#define IDS_BONE_UNLOCK_BRANCH 315
#define IDS_BONE_EDIT_JOINT 323
#define IDB_BONE_POPUP_BUTTONS 395

#define ID_BONE_LOCKED 482
#define ID_BONE_ANCHORED 483
#define ID_BONE_LOCK_BRANCH 484
#define ID_BONE_UNLOCK_BRANCH 485
#define ID_BONE_EDIT_JOINT 516
