// census.cpp - the server's census hooks for the tests: they count.
#include "lintara/testing/census.h"

#include <atomic>

#include "lintara/server/census.h"

namespace {

std::atomic<std::uint64_t> g_nConstructed{0};
std::atomic<std::uint64_t> g_nDestroyed{0};

}  // namespace

namespace census {

void ConnectionConstructed() {
    g_nConstructed.fetch_add(1);
}

void ConnectionDestroyed() {
    g_nDestroyed.fetch_add(1);
}

}  // namespace census

namespace lt {

std::uint64_t ConnectionsConstructed() {
    return g_nConstructed.load();
}

std::uint64_t ConnectionsDestroyed() {
    return g_nDestroyed.load();
}

}  // namespace lt
