// The small models the inverse-kinematics tool draws over locked and anchored
// bones ("locked.arg", "anchor.arg" beside the program): only the first mesh
// of the file is read, its vertex positions and triangles. The reader is
// bounded: every count is held against the bytes left, nodes nest at most
// kMaxMarkerDepth deep and every face index must name a vertex.
#pragma once

#include "ReadError.h"
#include "math/Math3d.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kinovane {

inline constexpr std::uint32_t kMarkerNewestVersion = 0x00010002;
inline constexpr int kMaxMarkerDepth = 32;

struct MarkerModel {
    std::vector<tagVertex3d> vertices;
    std::vector<std::array<std::uint16_t, 3>> faces;
    bool Empty() const noexcept { return faces.empty(); }
};

// Reads the model from the file's bytes; on any refusal the model is left
// empty and the error names what was wrong.
ReadError ReadMarkerModel(std::span<const std::uint8_t> bytes, MarkerModel& model) noexcept;

// The model of the file, empty when the file is missing or refused (a
// refusal is written to the host's log when a host is given).
MarkerModel LoadMarkerModel(const wchar_t* path, IEditCharacter* host) noexcept;

} // namespace kinovane
