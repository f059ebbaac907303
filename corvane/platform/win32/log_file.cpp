// log_file.cpp - log_file.h on Windows: the C runtime's fopen knows no "e", so the file's handle
// is made non-inheritable once it is open.
#include <io.h>
#include <windows.h>

#include "corvane/platform/log_file.h"

namespace corvane::platform {

std::FILE* openLogFile(const char* path) {
    std::FILE* file = std::fopen(path, "a");
    if (file != nullptr) {
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
        if (handle != INVALID_HANDLE_VALUE) {
            ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
        }
    }
    return file;
}

}  // namespace corvane::platform
