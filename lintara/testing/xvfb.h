// xvfb.h - a private X server for a test process: started with -displayfd, so that tests
// running side by side never fight over a display number. And the X tools run from a shell.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lintara/testing/child_process.h"

namespace lt {

class CXvfb {
public:
    CXvfb() = default;
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;
    ~CXvfb() { Stop(); }

    // Starts the server and waits until it accepts clients; sets DISPLAY. False on failure.
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        const bool bStarted = m_server.Start([&] {
            close(fds[0]);
            // The server outlives nothing of ours: keep it off the test's output pipes.
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            return 127;
        });
        close(fds[1]);
        if (!bStarted) {
            close(fds[0]);
            return false;
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        m_strDisplay = ":" + number;
        setenv("DISPLAY", m_strDisplay.c_str(), 1);
        return true;
    }

    void Stop() { m_server.Kill(SIGTERM); }

    const std::string& Display() const { return m_strDisplay; }

private:
    CChildProcess m_server;
    std::string m_strDisplay;
};

// Runs a shell command (the X tools: xdotool and friends) and returns its standard output.
inline std::string RunCommand(const std::string& strCommand) {
    std::string out;
    FILE* p = popen(strCommand.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        out += buf;
    }
    pclose(p);
    return out;
}

}  // namespace lt
