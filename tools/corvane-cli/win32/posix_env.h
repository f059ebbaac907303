// posix_env.h - setenv for the Windows build of the tool, included ahead of every source, so that
// the tool's sources stay those of the Linux build. _putenv_s changes the process's environment,
// which the library reads.
#pragma once

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && getenv(name) != nullptr) {
        return 0;
    }
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
