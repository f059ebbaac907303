// census_off.cpp - the program counts no connections.
#include "census.h"

namespace census {

void ConnectionConstructed() {}
void ConnectionDestroyed() {}

}  // namespace census
