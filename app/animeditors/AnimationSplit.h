// Edit > Split Animation... and Append Animations...: new animations cut from
// frame ranges of one animation, or joined from several, with copies of the
// skeletal keys of every bone and the mesh keys of the default mesh. The new
// lists get copies of the values; no key object is shared with its source.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <string>
#include <string_view>
#include <vector>

namespace kinovane::animeditors {

// One line of the range list: a name and the frames of the new animation.
struct SplitRange {
    std::wstring name;
    LONG first = 0;
    LONG last = 0;
};

// The two ways a line may be written: "Walk 1-10" or "1-10 Walk".
enum SplitSyntax : int { kSplitNameFirst = 0, kSplitFramesFirst = 1 };

// The longest line the list takes, in bytes without its line end.
inline constexpr size_t kSplitLineLimit = 255;

// Reads the range list (8-bit text; lines end in CR, LF or both; empty lines
// are passed over). Frames are clamped to 0 .. numFrames. Refuses the whole
// list, naming the line, when a line is longer than kSplitLineLimit or its
// last frame precedes its first.
bool ParseSplitRanges(std::string_view text, int syntax, LONG numFrames, std::vector<SplitRange>& out,
                      std::wstring& error);

// Creates one animation per range as the undo group "Split Animation": its
// frames are the range's, renumbered from 1, its speed the source's. With
// `forceEnds` every list also gets keys at frame 1 and at its last frame,
// interpolated from the source. Ranges whose name the character refuses are
// passed over. Answers the animations made.
std::vector<ComPtr<IAnimation>> SplitAnimation(ICharacter* character, IAnimation* source,
                                               const std::vector<SplitRange>& ranges, bool forceEnds);

// The frame info of joined animations: "name;first;last;\r\n" per part.
std::string AppendFrameInfo(const std::vector<IAnimation*>& parts);

// Joins the parts, in order, into a new animation `name` as the undo group
// "Append Animations"; with `forceEnds` each part's lists get keys at its
// first and last frame. Null when the character refuses the name.
ComPtr<IAnimation> AppendAnimations(ICharacter* character, const std::vector<IAnimation*>& parts,
                                    const std::wstring& name, bool forceEnds);

} // namespace kinovane::animeditors
