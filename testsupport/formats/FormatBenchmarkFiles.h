// What the format benchmarks share: a file's bytes, and assimp's import
// time of a file as the benchmark's host script wrote it beside the files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kinovane::testing {

inline std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

// assimp's times by file name from "assimp.txt" in the folder; a negative
// time for a file it has none for.
inline double AssimpSeconds(const std::string& folder, const std::string& name)
{
    double seconds = -1.0;
    if (FILE* file = std::fopen((folder + "\\assimp.txt").c_str(), "rb")) {
        char found[256];
        double value = 0;
        while (std::fscanf(file, "%255s %lf", found, &value) == 2)
            if (name == found)
                seconds = value;
        std::fclose(file);
    }
    return seconds;
}

} // namespace kinovane::testing
