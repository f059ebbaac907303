// host_state.h - what the tests set or take of the host beyond its sockets: the time zone, a
// file that refuses every write and files that are not regular. Each backend defines these in
// its host_native.h (testing/<backend>/).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// Makes this process's local time that of the POSIX zone pszZone ("UTC0", "CST-8",
// "IST-5:30"): true when it did. Before the threads that read the local time start.
inline bool UseTimeZone(const char* pszZone);

struct RefusingFile {
    std::filesystem::path path;
    std::string strError;  // the system's words for the refusal
};

// A file that opens for appending and then refuses every write; none where the system has no
// such file.
inline std::optional<RefusingFile> FileThatRefusesWrites();

// Paths that exist and are not regular files (made in dir where they must be made): what a
// file chooser can hand over besides a file.
inline std::vector<std::filesystem::path> NonRegularFiles(const std::filesystem::path& dir);

}  // namespace lt

#include "host_native.h"  // the backend's own, from testing/<backend>/
