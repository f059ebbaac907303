// host_native.h - the POSIX side of host_state.h and of files.h's temporary folders.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lt {

inline bool UseTimeZone(const char* pszZone) {
    if (::setenv("TZ", pszZone, 1) != 0) {
        return false;
    }
    ::tzset();
    return true;
}

inline std::optional<RefusingFile> FileThatRefusesWrites() {
    return RefusingFile{"/dev/full", std::strerror(ENOSPC)};
}

// A FIFO, which blocks whoever opens it until the far end does, and a character device.
inline std::vector<std::filesystem::path> NonRegularFiles(const std::filesystem::path& dir) {
    // A FIFO that could not be made is named all the same: the test then fails on it.
    const std::filesystem::path fifo = dir / "pipe";
    ::mkfifo(fifo.c_str(), 0600);
    return {fifo, "/dev/null"};
}

// A fresh folder /tmp/<prefix>_XXXXXX that only this user may enter; empty when none could be
// made.
inline std::filesystem::path NativeTempDir(const std::string& strPrefix) {
    std::string strTemplate = "/tmp/" + strPrefix + "_XXXXXX";
    return ::mkdtemp(strTemplate.data()) != nullptr ? std::filesystem::path(strTemplate)
                                                    : std::filesystem::path();
}

}  // namespace lt
