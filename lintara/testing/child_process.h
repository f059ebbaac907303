// child_process.h - the one way tests and benchmarks start a child process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace lt {

class CChildProcess {
public:
    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess() { Kill(SIGKILL); }

    // Forks; the child runs fnChild and ends with its result (an exec that fails ends it with
    // 127). The child ends with this process even when this one dies. False when no process
    // could be started.
    bool Start(const std::function<int()>& fnChild) {
        m_pid = ::fork();
        if (m_pid < 0) {
            return false;
        }
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::_exit(fnChild());
        }
        return true;
    }

    // Starts a program without arguments, its standard error on fdStderr (-1: this process's,
    // "/dev/null": nothing) and, when named, one variable set in its environment.
    bool StartProgram(const char* pszPath, int fdStderr = -1, const char* pszEnvName = nullptr,
                      const char* pszEnvValue = nullptr) {
        return Start([=] {
            if (fdStderr != -1) {
                ::dup2(fdStderr, STDERR_FILENO);
            }
            if (pszEnvName != nullptr) {
                ::setenv(pszEnvName, pszEnvValue, 1);
            }
            ::execl(pszPath, pszPath, static_cast<char*>(nullptr));
            return 127;
        });
    }

    // Starts a program as StartProgram does, its standard error into a pipe: the stream that
    // reads it (the caller closes it), or null when no process could be started.
    std::FILE* StartProgramReadingStderr(const char* pszPath, const char* pszEnvName = nullptr,
                                         const char* pszEnvValue = nullptr) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return nullptr;
        }
        const bool bStarted = StartProgram(pszPath, fds[1], pszEnvName, pszEnvValue);
        ::close(fds[1]);
        if (!bStarted) {
            ::close(fds[0]);
            return nullptr;
        }
        return ::fdopen(fds[0], "r");
    }

    pid_t Pid() const { return m_pid; }
    // After it ended: whether a signal ended it (the exit status is then 128 + its number).
    bool EndedBySignal() const { return m_bSignalled; }
    // False once it has ended; an ended process is reaped here.
    bool IsRunning() { return WaitExit(std::chrono::milliseconds(0)) == -1 && m_pid > 0; }

    // Exit status (128 + signal number when a signal ended it), or -1 when it has not ended
    // within the bound. The process is reaped once it has ended.
    int WaitExit(std::chrono::milliseconds bound) {
        if (m_pid <= 0) {
            return m_nStatus;
        }
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            int nStatus = 0;
            if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
                m_pid = -1;
                Record(nStatus);
                return m_nStatus;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Sends the signal and reaps the process.
    void Kill(int nSignal = SIGKILL) {
        if (m_pid > 0) {
            ::kill(m_pid, nSignal);
            int nStatus = 0;
            ::waitpid(m_pid, &nStatus, 0);
            Record(nStatus);
            m_pid = -1;
        }
    }

private:
    void Record(int nStatus) {
        m_bSignalled = !WIFEXITED(nStatus);
        m_nStatus = m_bSignalled ? 128 + WTERMSIG(nStatus) : WEXITSTATUS(nStatus);
    }

    pid_t m_pid = -1;
    int m_nStatus = -1;
    bool m_bSignalled = false;
};

}  // namespace lt
