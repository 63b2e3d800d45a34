// The Edit Key Values dialog: the selected skeletal keys shown one at a time
// as numbers (rotations as Euler angles in degrees, translations and scales
// as x, y, z) and edited in their records; the editor writes the records back
// after OK.
#pragma once

#include "KeyframeRecords.h"

#include <functional>
#include <vector>

namespace kinovane::animeditors {

// Which axes the dialog edits (its "X", "Y" and "Z" boxes).
enum KeyAxes : int { kAxisX = 1, kAxisY = 2, kAxisZ = 4, kAllAxes = 7 };

// The three numbers a record shows: Euler angles in degrees, or x, y, z.
void ShownKeyValues(const KeyframeRecord& record, float out[3]) noexcept;
// Writes the flagged axes of `shown` (degrees for rotations) into the record;
// a rotation is rebuilt from its angles even with no axis flagged.
void StoreKeyValues(KeyframeRecord& record, int axes, const float shown[3]) noexcept;

// Runs dialog 416 modally over `owner` on the records; `onShow` hears each
// record as it is shown (the editor makes its frame the current one). True on
// OK, with the records edited; on Cancel they are as they were.
bool RunKeyValuesDialog(HWND owner, std::vector<KeyframeRecord>& records, ISkeleton* skeleton,
                        const std::function<void(const KeyframeRecord&)>& onShow) noexcept;

} // namespace kinovane::animeditors
