#pragma once

// What a reference check (cmake/ReferenceChecks.cmake) hands the Wine case it
// runs: the path of the file the case writes for the reference, or reads the
// reference's findings from.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// Empty when the case runs in its program's own suite, outside its check: the
// case then skips itself (GTEST_SKIP), and the check counts a skip as a fault.
inline std::string ReferenceFilePath()
{
    const char* path = std::getenv("KINOVANE_REFERENCE_FILE");
    return path ? path : "";
}

// A sample model of Debian's test models (assimp-testmodels), e.g.
// "OBJ/spider.obj", as a Windows program under Wine opens it: Wine shows the
// host's root as drive Z:.
inline std::string ReferenceSamplePath(const std::string& relative)
{
    std::string path = "Z:\\usr\\share\\assimp\\models\\" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Reads "name number" lines, as tools/reference/assimp-counts.sh writes them;
// empty when the file cannot be read.
inline std::map<std::string, long long> ReadReferenceCounts(const std::string& path)
{
    std::map<std::string, long long> counts;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return counts;
    char name[64];
    long long value = 0;
    while (std::fscanf(file, "%63s %lld", name, &value) == 2)
        counts[name] = value;
    std::fclose(file);
    return counts;
}
