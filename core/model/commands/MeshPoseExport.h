// "Export Mesh Pose": a copy of the current character whose default mesh is
// posed at one frame of an animation, saved through an exporter the user
// picks, without animations; optionally with its bones moved to their posed
// places (without rotation). The current character is not changed.
#pragma once

#include "commands/SaveFileBrowser.h"

#include "Kinovane_h.h"

namespace kinovane {

// S_OK when the copy was saved; S_FALSE when there was nothing to export
// (no character or model) or the user cancelled; otherwise the failure of
// the host's duplicate, pose or save. The copy is always destroyed.
HRESULT ExportMeshPose(IEditCharacter* host, HWND owner, IAnimation* animation, LONG frame, bool moveBones,
                       const SaveFileBrowser& browse) noexcept;

} // namespace kinovane
