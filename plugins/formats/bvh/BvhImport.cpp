/*
 * Turns a parsed BVH file into bones and one animation on a character. Import hands
 * kit::ImportFile three callbacks: one parses the bytes, one builds the character and one words
 * the error for the user. BuildCharacter works in a fixed order, since keys need both a bone and
 * an animation: bones first, then the animation, then Keys once for each bone that was made and
 * has channels. The value table of the file is shared by all joints, so a running column index
 * tells Keys which part of a frame belongs to its joint.
 */
#include "BvhFormats.h"

#include "FormatImport.h"
#include "FormatHandlers.h"
#include "KeyFrameListInterface.h"
#include "KitMath.h"
#include "ObjectWalk.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <new>
#include <vector>

namespace kinovane::bvh {

namespace {

// The file name up to its first '.', at most 63 characters.
std::string AnimationName(const std::string& path)
{
    // A path without a separator is taken whole. "C:\takes\walk.v2.bvh" gives "walk", as the cut
    // is made at the first dot and not at the extension.
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    return name.substr(0, 63);
}

// Writes the keys of one joint. `first` is the column of the joint's first channel within a
// frame's row; a bone that lacks one of its three lists gets no keys at all.
void Keys(const BvhFile& file, const BvhJoint& joint, std::size_t first, IBone* bone, IAnimation* animation)
{
    const ComPtr<IAnimKeyList> keys = kit::KeyListsOf(bone, animation);
    if (!keys)
        return;
    const ComPtr<IKeyFrameList> rotation = kit::KeyFramesOf(keys.Get(), &IAnimKeyList::GetRotationList);
    const ComPtr<IKeyFrameList> translation = kit::KeyFramesOf(keys.Get(), &IAnimKeyList::GetTranslationList);
    const ComPtr<IKeyFrameList> scaling = kit::KeyFramesOf(keys.Get(), &IAnimKeyList::GetScalingList);
    if (!rotation || !translation || !scaling)
        return;
    const kit::CFrameRun run(rotation.Get());
    // A channel code splits into a group (code / 3: position, rotation, scale) and an axis (code %
    // 3). kYRotation is 4, so it is group 1, axis 1.
    bool groups[3] = {};
    for (int code : joint.channels)
        groups[code / 3] = true;
    for (std::size_t frame = 0; frame < file.frames; ++frame) {
        // The table is row after row of channelTotal values. With 9 channels and a joint starting
        // at column 6, frame index 1 begins at 1 * 9 + 6 = 15.
        const float* values = file.values.data() + frame * file.channelTotal + first;
        // An axis without a channel keeps its neutral value, so a joint with Yscale alone still
        // gets a complete key with 1 for X and Z.
        float position[3] = {}, angles[3] = {}, scale[3] = {1.0f, 1.0f, 1.0f};
        float* slots[3] = {position, angles, scale};
        for (std::size_t c = 0; c < joint.channels.size(); ++c)
            slots[joint.channels[c] / 3][joint.channels[c] % 3] = values[c];
        // Key frames are numbered from 1, rows of the table from 0.
        const LONG number = LONG(frame + 1);
        if (groups[1]) {
            // The channels' rotations from the last to the first, row vectors:
            // for "Zrotation Xrotation Yrotation" Y turns first. Each turns
            // two columns in place: a frame of a long take holds a rotation
            // for every joint.
            CMat4 g;
            for (auto code = joint.channels.rbegin(); code != joint.channels.rend(); ++code) {
                // Degrees become radians in double and are narrowed once, at the end.
                const float radians = float(double(angles[*code - kXRotation]) * 0.017453292519944444);
                if (*code == kXRotation)
                    g.MultiplyRotationX(radians);
                else if (*code == kYRotation)
                    g.MultiplyRotationY(radians);
                else if (*code == kZRotation)
                    g.MultiplyRotationZ(radians);
            }
            rotation->CreateFrame(number, g.m, 16);
        }
        if (groups[0])
            translation->CreateFrame(number, position, 3);
        if (groups[2])
            scaling->CreateFrame(number, scale, 3);
    }
}

} // namespace

int BuildCharacter(const BvhFile& file, const std::string& animationName, ICharacter* target)
{
    if (!target)
        return 1;
    try {
        ComPtr<ISkeleton> skeleton;
        if (FAILED(target->GetSkeleton(skeleton.put())) || !skeleton)
            return 0;
        // Runs parallel to file.joints. The reader appends a joint after the one that encloses it,
        // so a parent's entry is already filled when its children come up.
        std::vector<ComPtr<IBone>> bones(file.joints.size());
        for (std::size_t i = 0; i < file.joints.size(); ++i) {
            const BvhJoint& joint = file.joints[i];
            float matrix[16];
            kit::Matrix4Identity(matrix);
            // Row vectors keep the translation in elements 12 to 14; the rest stays identity,
            // because a BVH joint has an offset but no rest rotation.
            std::copy(joint.offset, joint.offset + 3, matrix + 12);
            tagMatrix local;
            std::copy(matrix, matrix + 16, local.m);
            CBstr name = kit::AnsiBstr(joint.name);
            // Roots have parent -1 and go straight to the skeleton, as does a joint whose parent
            // bone was not made.
            IBone* parent = joint.parent >= 0 ? bones[std::size_t(joint.parent)].Get() : nullptr;
            if (parent)
                parent->CreateBone(name.Get(), 0, &local, bones[i].put());
            else
                skeleton->CreateBone(name.Get(), 0, &local, bones[i].put());
        }
        ComPtr<IAnimation> animation;
        CBstr name = kit::AnsiBstr(animationName);
        if (FAILED(target->CreateAnimation(name.Get(), animation.put())) || !animation)
            return 0;
        // A frame time of .04 gives 25 frames a second. A missing, zero or negative time falls
        // back to 20, which also avoids the division by zero.
        kinovane::BestEffort(
            animation->put_FPS(file.hasFrameTime && file.frameTime > 0.0 ? float(1.0 / file.frameTime) : 20.0f));
        kinovane::BestEffort(animation->put_NumFrames(LONG(file.frames)));
        std::size_t first = 0;
        for (std::size_t i = 0; i < file.joints.size(); ++i) {
            if (bones[i] && !file.joints[i].channels.empty())
                Keys(file, file.joints[i], first, bones[i].Get(), animation.Get());
            // Advances for skipped joints too; otherwise the joints after them would read their
            // neighbours' columns.
            first += file.joints[i].channels.size();
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

CReplaceable<BvhErrorReporter>& BvhErrorReport()
{
    static CReplaceable<BvhErrorReporter> report;
    return report;
}

int CBvhImport::Import(const char* path, ICharacter* target, ICharacter*, HWND window)
{
    auto read = [](std::span<const std::uint8_t> bytes, BvhFile& file, kit::FormatError& error) {
        if (!ReadBvhFile(bytes, file, error))
            return false;
        // Reached only once the whole file has been accepted, so a refused file leaves no note
        // with the host.
        if (file.ignoredLines) {
            const std::wstring note = L"BVH import: " + std::to_wstring(file.ignoredLines) +
                                      L" lines after the last frame that \"Frames:\" announces are ignored.";
            kit::OutputToRunningHost(note.c_str());
        }
        return true;
    };
    // A refused file is told to the user with its line, and answered -1.
    auto answer = [window](const kit::FormatError& error) {
        if (error.fault == ReadFault::Io)
            return kit::ImportResultOf(error);
        const std::string message = std::string(error.what) + " (line number: " + std::to_string(error.line) + ")";
        // A reporter that has been set takes the place of the message box. With neither reporter
        // nor window the result -1 is the only sign.
        if (const BvhErrorReporter report = BvhErrorReport().Current())
            report(window, message);
        else if (window)
            MessageBoxA(window, message.c_str(), "Import BVH", MB_OK);
        return -1;
    };
    return kit::ImportFile<BvhFile>(
        path, read, [&](const BvhFile& file) { return BuildCharacter(file, AnimationName(path), target); }, answer);
}

} // namespace kinovane::bvh
