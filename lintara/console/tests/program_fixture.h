// program_fixture.h - what the end-to-end tests of the built program share: the program on a
// private X server with its window in focus, a folder of the test's own that also holds the
// program's standard error (shown when a test fails), and the waits.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "lintara/testing/files.h"
#include "lintara/testing/peer.h"
#include "lintara/testing/program_on_x.h"

#ifndef LINTARA_EXE
#error "LINTARA_EXE names the program under test"
#endif

using lt::CPeer;
using lt::FreePort;
using lt::RunCommand;

class ProgramFixture : public testing::Test, protected lt::CProgramOnX {
protected:
    void SetUp() override {
        m_dir = lt::MakeTempDir("lintara_e2e");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(StartDisplay());
        // The program's settings live in the test's folder, which starts without any.
        ::setenv("XDG_CONFIG_HOME", ConfigDir().c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(StartAndWait());
    }

    // Starts the program (again), its standard error appended to the log, and waits for its
    // window.
    void StartAndWait() {
        const std::string strLog = LogPath().string();
        const int fdLog = ::open(strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fdLog, 0);
        ASSERT_TRUE(Program().StartProgram(LINTARA_EXE, fdLog));
        ::close(fdLog);
        ASSERT_TRUE(WaitWindow()) << (Program().IsRunning() ? "no window within a minute"
                                                            : "the program ended at start-up");
    }

    std::filesystem::path ConfigDir() const { return m_dir / "config"; }
    std::filesystem::path SettingsFile() const { return ConfigDir() / "lintara" / "lintara.conf"; }

    void TearDown() override {
        Program().Kill();
        if (m_dir.empty()) {
            return;
        }
        if (HasFailure()) {
            std::printf("-- the program's standard error:\n%s\n", lt::ReadFile(LogPath()).c_str());
        }
        std::filesystem::remove_all(m_dir);
    }

    // Exit status of the program, or -1 when it has not ended within the bound.
    int WaitExit(int nTimeoutMs) {
        return Program().WaitExit(std::chrono::milliseconds(nTimeoutMs));
    }

    // Each look asks xdotool or reads a file: a slower pace than in process.
    static bool Within(const std::function<bool()>& pred, int nTimeoutMs = 10000) {
        return lt::Eventually(pred, std::chrono::milliseconds(nTimeoutMs),
                              std::chrono::milliseconds(50));
    }

    // Until the program listens on the port, or the bound passed.
    static bool ConnectWithin(CPeer& client, int nPort, int nTimeoutMs = 10000) {
        return Within([&] { return client.Open(nPort); }, nTimeoutMs);
    }

    std::filesystem::path LogPath() const { return m_dir / "stderr.txt"; }

    std::filesystem::path m_dir;
};
