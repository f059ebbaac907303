// trace.cpp - the debug trace on standard error.
#include <cstdio>
#include <cstring>

#include "lintara/platform/netplat.h"

namespace netplat {

void Trace(const char* pszFile, int nLine, const char* pszText) {
    const char* pszBase = std::strrchr(pszFile, '/');
    pszBase = pszBase != nullptr ? pszBase + 1 : pszFile;
    std::fprintf(stderr, "%s(%d): %s", pszBase, nLine, pszText);
}

}  // namespace netplat
