// log_file.cpp - log_file.h on POSIX: "e" is O_CLOEXEC.
#include "corvane/platform/log_file.h"

namespace corvane::platform {

std::FILE* openLogFile(const char* path) {
    return std::fopen(path, "ae");
}

}  // namespace corvane::platform
