// console_core_rate.cpp - the server core alone, for the flood benchmark where the dialog runs
// under wine: listens on a port of the system's choosing with an owner that only counts, prints
// "port N", then every 100 ms "chunks C bytes B" (what the receive threads handed over so far),
// and ends after the seconds given.
//   console_core_rate SECONDS
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tcpcustom.h"
#include "tcplistener.h"

namespace {

std::atomic<unsigned long long> g_nChunks{0};
std::atomic<unsigned long long> g_nBytes{0};

void OnReceive(void*, CTcpCustom*, const char*, int nLength) {
    g_nChunks.fetch_add(1, std::memory_order_relaxed);
    g_nBytes.fetch_add(static_cast<unsigned long long>(nLength), std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
    const int nSeconds = argc > 1 ? std::atoi(argv[1]) : 0;
    if (nSeconds <= 0) {
        std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }
    CTcpListener server;
    server.m_pfnOnReceive = OnReceive;
    if (server.Open() != 1) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("port %d\n", server.BoundPort());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::printf("chunks %llu bytes %llu\n", g_nChunks.load(), g_nBytes.load());
        std::fflush(stdout);
    }
    server.Close(1, L"");
    return 0;
}
