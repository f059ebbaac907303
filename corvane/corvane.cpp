// corvane.cpp - the library's sample exports. Everything else lives in the parts it links.
#include "corvane/corvane.h"

CCorvane::CCorvane() {}

CCorvane& CCorvane::operator=(const CCorvane& /*other*/) {
    return *this;
}

int32_t fnCorvane() {
    return 42;
}

int32_t nCorvane = 0;
