// session_fixture.h - a console session on the fake view for the core's tests: the local
// time zone fixed, the batch clock the view's, chunks handed over as the queue would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "console_session.h"
#include "fake_view.h"
#include "lintara/testing/host_state.h"

// 2026-12-24 21:05:09 UTC and 7 ms: a clock below 100 ms shows whether the field is padded.
inline constexpr std::int64_t kFixedMs = 1798146309007;

// Bytes that differ from offset to offset, the same for the same seed.
inline std::string Pattern(std::size_t nBytes, unsigned nSeed) {
    std::string bytes(nBytes, '\0');
    unsigned x = nSeed;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Not started: the test calls Init when it has set what Init reads.
class SessionFixture : public testing::Test {
protected:
    // Where the process cannot set its zone (Windows), the test run gives it UTC.
    static void SetUpTestSuite() { lt::UseTimeZone("UTC0"); }
    void SetUp() override {
        m_view.m_pSession = &m_session;
        m_session.Ingest().SetClock([this] { return m_view.Now(); });
    }
    void Init() { m_session.Init(); }

    // A chunk as the queue hands it over.
    void Chunk(const std::string& address, const std::string& bytes, std::int64_t nTimeMs = 0) {
        RecvChunk chunk;
        chunk.address = address;
        chunk.bytes = bytes;
        chunk.nTimeMs = nTimeMs;
        m_session.OnChunk(chunk);
    }
    void Chunk(const std::string& bytes) { Chunk("10.0.0.1", bytes); }
    std::string Row(std::size_t n) { return m_session.Recv().Rows().Text(n); }
    std::string Shown() { return m_view.m_text[IDC_STATUS_LINE]; }

    CFakeView m_view;
    CConsoleSession m_session{m_view};
};

// Started as the dialog starts it.
class StartedSessionFixture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        Init();
    }
};
