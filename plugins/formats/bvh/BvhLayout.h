// The Biovision Hierarchy text (".bvh") in memory: the joints of the
// HIERARCHY part and the value table of the MOTION part, with the reader
// that checks a whole file before anything is made and the writer.
#pragma once

#include "FormatError.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kinovane::bvh {

// Channel codes in the order of the file's channel names.
enum BvhChannel : int {
    kXPosition,
    kYPosition,
    kZPosition,
    kXRotation,
    kYRotation,
    kZRotation,
    kXScale,
    kYScale,
    kZScale
};

// What the character holds: no more bones, no deeper nesting, and no more
// channels than one of each.
constexpr std::size_t kMaxJoints = 255;
constexpr int kMaxDepth = 256;
constexpr std::size_t kMaxChannels = 9;

struct BvhJoint {
    std::string name; // at most 63 characters, cut at its first ':'
    int parent = -1;
    float offset[3] = {};
    std::vector<int> channels;
    int line = 0;
};

struct BvhFile {
    std::vector<BvhJoint> joints;
    bool hasFrameTime = false;
    double frameTime = 0.0;
    // The frames read, each with one value per channel of every joint in
    // joint order.
    std::size_t frames = 0;
    std::size_t channelTotal = 0;
    std::vector<float> values;
    // Lines after the frames that "Frames:" announced, not read.
    std::size_t ignoredLines = 0;
};

// Reads a whole file. False, with the message and its line (non-empty
// lines counted from 1; the message is the one the user reads) in `error`, for: "}", OFFSET, CHANNELS, JOINT or
// End Site outside a block; more than 9 channels on a bone, CHANNELS in an
// End Site, more than 256 open levels or 255 bones, a bone without a name;
// a "Frames:" count that is negative or that the rest of the file cannot
// hold; a frame line with fewer values than channels or a value that is not
// a finite number in the C form; fewer frame lines than "Frames:" says.
bool ReadBvhFile(std::span<const std::uint8_t> bytes, BvhFile& file, kit::FormatError& error);

// A number as the C library's "%g" writes it, whatever the locale.
std::string FormatG(double value);

} // namespace kinovane::bvh
