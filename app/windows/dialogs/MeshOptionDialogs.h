// The small modal dialogs of the mesh commands: "Automatic Vertex
// Assignment" assigns the vertices itself; "Clean Vertex Assignments",
// "Weld Options" and "Reduce Face Count" hand their values back to the
// command. The weld distance and the reduce angle are kept in the program's
// settings ("Epsilon", "ReduceAngle").
#pragma once

#include "Kinovane_h.h"
#include "commands/MeshCleanup.h"
#include "dialogs/MeshOptionDialogsResources.h"

#include <windows.h>

#include <string>

namespace kinovane {

// Asks which vertices to assign by which algorithm and, on OK, assigns the
// selected mesh's vertices to the host's skeleton as one undo step "Auto
// Vertex Assignment", then redraws the view. True on OK.
bool RunAutoAssignDialog(HWND owner, IEditCharacter* host, ICharacterView* view);

// Asks what to clean, starting from `choice`; true, with `choice` filled, on
// OK. Fields left disabled still hand their values back.
bool AskCleanAssignments(HWND owner, AssignmentCleanup& choice);

// Asks the weld distance, proposing the one kept last; true, with the value
// kept, on OK.
bool AskWeldDistance(HWND owner, float& epsilon);

// Asks the largest angle between face normals, proposing the one kept last;
// true, with the value kept, on OK.
bool AskReduceAngle(HWND owner, float& angle);

// The settings texts: the epsilon in fixed notation with nine decimals and
// its trailing zeros cut ("1." stays "1."), the angle with two decimals.
std::string EpsilonText(float epsilon);
std::string ReduceAngleText(float angle);
// The kept values, or the proposals 0.00001 and 15 when none is kept.
float LoadWeldDistance() noexcept;
float LoadReduceAngle() noexcept;

} // namespace kinovane
