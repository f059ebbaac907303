// log_file.h - the frame log's file, opened for appending and kept from the programs that the
// application starts. Each backend has its own way of saying so ("e" for fopen on POSIX, a handle
// flag on Windows, whose C runtime has no such mode).
#pragma once

#include <cstdio>

namespace corvane::platform {

// nullptr with errno set when the file cannot be opened.
std::FILE* openLogFile(const char* path);

}  // namespace corvane::platform
