// census.h - where the connections' lifetimes are reported. The program links hooks that do
// nothing (census_off.cpp); the tests link lintara/testing/census.cpp, which counts.
#pragma once

namespace census {

void ConnectionConstructed();  // Any thread.
void ConnectionDestroyed();    // Any thread.

}  // namespace census
