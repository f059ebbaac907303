// trace.cpp - the debug trace on standard error and to the debugger (OutputDebugString).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lintara/platform/netplat.h"

namespace netplat {

void Trace(const char* pszFile, int nLine, const char* pszText) {
    const char* pszBase = pszFile;
    for (const char* p = pszFile; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            pszBase = p + 1;
        }
    }
    const std::string line = std::string(pszBase) + "(" + std::to_string(nLine) + "): " + pszText;
    std::fputs(line.c_str(), stderr);
    // The texts are UTF-8; a debugger shows the wide form.
    const int nWide =
        ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(nWide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                          nWide);
    ::OutputDebugStringW(wide.c_str());
}

}  // namespace netplat
