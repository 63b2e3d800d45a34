/*
 * Turns a character into BVH text: a joint hierarchy with rest offsets, then one line of channel
 * values per sampled frame, with all animations joined into one clip. WriteBvh checks the path and
 * saves what BvhText returns; BvhText runs a Writer once, which gathers the bones, writes the
 * hierarchy and then the motion. The order of joints_ ties the two parts together, since values
 * are matched to channels by position alone. Variant 1 gives every joint nine channels, otherwise
 * roots have six and other joints three.
 */
#include "BvhFormats.h"

#include "FormatFiles.h"
#include "FormatHandlers.h"
#include "KitMath.h"
#include "ObjectWalk.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <new>
#include <set>
#include <vector>

namespace kinovane::bvh {

namespace {

constexpr double kDegreesPerRadian = 180.0 * 0.3183098861837697;

// `children` holds indices into joints_ and not pointers, because that vector still grows while
// the bones are gathered.
struct Joint {
    ComPtr<IBone> bone;
    std::string name;
    BYTE id = 0;
    int depth = 0;
    std::vector<std::size_t> children;
};

struct Take {
    ComPtr<IAnimation> animation;
    LONG frames = 0;
    float fps = 0.0f;
    // Frames written at the file's frame time: the animation's duration kept.
    LONG written = 0;
    std::vector<ComPtr<IAnimKeyList>> keys; // by joint
};

// Letters and digits kept, every other character '_', and a name already
// taken made unique with a number: readers find joints by name.
std::string FileName(const std::string& name, std::set<std::string>& taken)
{
    // Cleaning can make different names equal: "L Arm" and "L.Arm" both become "L_Arm", and the
    // second is written as "L_Arm_2". The suffix is added after the cut to 63 characters, so a
    // name may end up slightly longer.
    std::string clean = name.substr(0, 63);
    for (char& c : clean)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    if (clean.empty())
        clean = "_";
    std::string unique = clean;
    for (int n = 2; !taken.insert(unique).second; ++n)
        unique = clean + "_" + std::to_string(n);
    return unique;
}

// Good for one call of Text, which moves the finished string out. The source is borrowed and may
// be null: the result is then an empty hierarchy and 0 frames.
class Writer {
public:
    Writer(ICharacter* source, std::int32_t variant) : source_(source), poser_(variant == 1) {}

    std::string Text()
    {
        ComPtr<ISkeleton> skeleton;
        if (source_)
            source_->GetSkeleton(skeleton.put());
        // Bone IDs are bytes, so 256 entries cover any ID. Starting from identity gives an ID that
        // the skeleton does not fill a neutral rest pose.
        for (tagMatrix& m : rest_)
            kit::Matrix4Identity(m.m);
        if (skeleton) {
            ULONG used[256] = {};
            skeleton->BuildLocalTransformList(rest_, used, 256);
            Gather(skeleton.Get(), 0, 0);
        }
        out_ += "HIERARCHY\r\n";
        for (std::size_t i = 0; i < joints_.size(); ++i)
            if (joints_[i].depth == 0)
                Block(i, 0);
        Motion();
        return std::move(out_);
    }

private:
    // The bones depth first, a bone before its children: the order of the
    // blocks and of every frame line's values.
    void Gather(IUnknown* parent, int depth, std::size_t parentIndex)
    {
        kit::EachChild<IBone>(parent, [&](IBone* bone) {
            const std::size_t index = joints_.size();
            if (depth > 0)
                joints_[parentIndex].children.push_back(index);
            // This reference is valid only until the recursive call, which may reallocate joints_.
            // All fields are therefore set first, and the child level is given the index.
            Joint& joint = joints_.emplace_back();
            joint.bone = ComPtr<IBone>(bone);
            joint.name = FileName(kit::ObjectName(bone, 64), names_);
            kinovane::BestEffort(bone->get_ID(&joint.id));
            joint.depth = depth;
            Gather(bone, depth + 1, index);
        });
    }

    void Tabs(int count) { out_.append(std::size_t(count), '\t'); }

    void Block(std::size_t i, BYTE parentId)
    {
        const Joint& joint = joints_[i];
        const int d = joint.depth;
        Tabs(d);
        out_ += (d == 0 ? "ROOT " : "JOINT ") + joint.name + "\r\n";
        Tabs(d);
        out_ += "{\r\n";
        float offset[3] = {};
        // Rest matrices are taken as positions in the whole character, so the parent's is
        // subtracted: a parent at y = 10 and a child at y = 14 give OFFSET 0 4 0. Roots keep 0 0
        // 0, and their place comes from the position channels.
        if (d > 0)
            for (int axis = 0; axis < 3; ++axis)
                offset[axis] = rest_[joint.id].m[12 + axis] - rest_[parentId].m[12 + axis];
        Tabs(d + 1);
        out_ += "OFFSET " + FormatG(offset[0]) + " " + FormatG(offset[1]) + " " + FormatG(offset[2]) + "\r\n";
        Tabs(d + 1);
        // The order and number of channels must match what Values writes for the same joint, or
        // the values of all later joints shift.
        if (poser_)
            out_ += "CHANNELS 9 Xposition Yposition Zposition Zrotation Xrotation Yrotation Xscale Yscale Zscale\r\n";
        else if (d == 0)
            out_ += "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\r\n";
        else
            out_ += "CHANNELS 3 Zrotation Xrotation Yrotation\r\n";
        for (std::size_t child : joint.children)
            Block(child, joint.id);
        // A joint without children is closed by an End Site, here of zero length.
        if (joint.children.empty()) {
            Tabs(d + 1);
            out_ += "End Site\r\n";
            Tabs(d + 1);
            out_ += "{\r\n";
            Tabs(d + 2);
            out_ += "OFFSET 0 0 0\r\n";
            Tabs(d + 1);
            out_ += "}\r\n";
        }
        Tabs(d);
        out_ += "}\r\n";
    }

    void Motion()
    {
        std::vector<Take> takes;
        ComPtr<IUserObject> folder;
        if (source_ && SUCCEEDED(source_->GetAnimations(folder.put())) && folder)
            kit::EachChild<IAnimation>(folder.Get(), [&](IAnimation* animation) {
                Take& take = takes.emplace_back();
                take.animation = ComPtr<IAnimation>(animation);
                kinovane::BestEffort(animation->get_NumFrames(&take.frames));
                kinovane::BestEffort(animation->get_FPS(&take.fps));
            });
        // Every animation is sampled at the first one's rate, so that each
        // keeps its speed; a rate of 0 (or none) is 30.
        double fileFps = takes.empty() ? 30.0 : double(takes.front().fps);
        // Written as a negation so that NaN, which fails every comparison, is caught as well.
        if (!(fileFps > 0.0) || !std::isfinite(fileFps))
            fileFps = 30.0;
        long total = 0;
        for (Take& take : takes) {
            const double fps = take.fps > 0.0f && std::isfinite(take.fps) ? double(take.fps) : fileFps;
            take.fps = float(fps);
            // 60 frames at 60 fps in a 30 fps file become 60 * 30 / 60 = 30 lines. An animation
            // that has frames keeps at least one line, however short it is.
            take.written = take.frames > 0 ? std::max(1L, std::lround(double(take.frames) * fileFps / fps)) : 0;
            total += take.written;
            // One slot per joint even where no key list is found. An empty slot makes Values write
            // the neutral pose, which keeps the columns aligned.
            take.keys.resize(joints_.size());
            for (std::size_t j = 0; j < joints_.size(); ++j) {
                ComPtr<IUnknown> found;
                if (SUCCEEDED(joints_[j].bone->GetAnimKeyList(take.animation.Get(), found.put())))
                    take.keys[j] = kit::Ask<IAnimKeyList>(found.Get());
            }
        }
        // The total stands before the first frame line, so the loop above must have gone through
        // all animations by now.
        out_ += "MOTION\r\nFrames: " + std::to_string(total) + "\r\nFrame Time: ";
        char buffer[64];
        // std::to_chars ignores the locale, so the decimal sign is always a point: 30 fps gives
        // 0.033333.
        const auto [end, fault] =
            std::to_chars(buffer, buffer + sizeof buffer, 1.0 / fileFps, std::chars_format::fixed, 6);
        out_.append(buffer, fault == std::errc() ? end : buffer);
        out_ += "\r\n";
        std::vector<CMat4> restInverse(joints_.size());
        for (std::size_t j = 0; j < joints_.size(); ++j)
            restInverse[j] = CMat4(rest_[joints_[j].id]).GetInverse();
        for (const Take& take : takes)
            for (LONG k = 1; k <= take.written; ++k) {
                const double at = 1.0 + double(k - 1) * double(take.fps) / fileFps;
                const LONG frame = std::clamp(LONG(std::lround(at)), 1L, std::max(1L, take.frames));
                for (std::size_t j = 0; j < joints_.size(); ++j)
                    Values(j, take.keys[j].Get(), frame, restInverse[j]);
                out_ += "\r\n";
            }
    }

    // Writes one joint's share of a frame line. Without a usable key it writes zero position, zero
    // angles and a scale of 1, so the number of values never depends on the keys.
    void Values(std::size_t j, IAnimKeyList* keys, LONG frame, const CMat4& restInverse)
    {
        double position[3] = {}, angles[3] = {}, scale[3] = {1.0, 1.0, 1.0};
        tagMatrix key{};
        if (keys && SUCCEEDED(keys->GetTransformByFrame(frame, &key))) {
            for (int axis = 0; axis < 3; ++axis)
                position[axis] = key.m[12 + axis];
            // The key is set between the inverse rest matrix and the rest matrix, because the
            // hierarchy stores offsets but no rest orientation. With an identity key the two
            // cancel out, and the rest pose comes out as zero angles.
            CMat4 w = restInverse;
            w.Multiply(key);
            w.Multiply(rest_[joints_[j].id]);
            // The length of each of the first three rows is the scale along that axis. Dividing it
            // out below leaves a pure rotation, which the Euler conversion needs.
            for (int row = 0; row < 3; ++row)
                scale[row] =
                    std::sqrt(double(w.m[row * 4]) * w.m[row * 4] + double(w.m[row * 4 + 1]) * w.m[row * 4 + 1] +
                              double(w.m[row * 4 + 2]) * w.m[row * 4 + 2]);
            CMat4 r = CMat4::FromScaling(float(scale[0]), float(scale[1]), float(scale[2])).GetInverse();
            r.Multiply(w);
            float yxz[3] = {};
            kit::Matrix4ToEuler(r.m, yxz, 12);
            // The conversion delivers Y, X, Z, while the channels are declared as Z, X, Y, so the
            // first and last values change places.
            angles[0] = yxz[2] * kDegreesPerRadian; // Z
            angles[1] = yxz[1] * kDegreesPerRadian; // X
            angles[2] = yxz[0] * kDegreesPerRadian; // Y
        }
        auto put = [&](const double* values) {
            for (int i = 0; i < 3; ++i)
                out_ += FormatG(values[i]) + " ";
        };
        if (poser_ || joints_[j].depth == 0)
            put(position);
        put(angles);
        if (poser_)
            put(scale);
    }

    ICharacter* source_;
    bool poser_;
    tagMatrix rest_[256];
    std::vector<Joint> joints_;
    std::set<std::string> names_;
    std::string out_;
};

} // namespace

std::string BvhText(ICharacter* source, std::int32_t variant)
{
    Writer writer(source, variant);
    return writer.Text();
}

int WriteBvh(const BvhExportRequest& request)
{
    if (!request.path || !*request.path)
        return 2;
    try {
        // The text and its byte copy are complete before saving starts, so running out of memory
        // while building them leaves an existing file alone and returns 3. A null or empty path
        // has already returned 2.
        const std::string text = BvhText(request.source, request.variant);
        return kit::SaveBytesReplacing(request.path, std::vector<std::uint8_t>(text.begin(), text.end()));
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

} // namespace kinovane::bvh
