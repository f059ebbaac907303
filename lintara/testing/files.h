// files.h - a folder of a test's own, and reading back what was written into it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_state.h"

namespace lt {

// A fresh folder in the system's temporary folder, its name starting with the prefix; empty
// when none could be made. The caller removes it.
inline std::filesystem::path MakeTempDir(const std::string& strPrefix) {
    return NativeTempDir(strPrefix);
}

// The file byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of what a folder holds, sorted.
inline std::vector<std::string> FileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace lt
