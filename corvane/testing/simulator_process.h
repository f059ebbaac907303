// simulator_process.h - the terminal simulator (tools/corvane-sim) as a child process with a
// device directory of its own, for the end-to-end tests and the transport benchmark.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::testing {

class SimulatorProcess {
public:
    SimulatorProcess() = default;
    // Stops the process (SIGTERM, then SIGKILL if it lingers), reaps it and removes the
    // directory, whatever happened before.
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts `program` with --device-dir, --log, --stop-on-eof and `arguments` in a fresh
    // temporary directory, waits for its ready line and points CORVANE_DEVICE_DIR at the
    // device directory. False with `error` set when it does not come up.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               std::string& error);
    // Stops the process; its exit status as waitpid reports it, or -1.
    int stop();
    // Closes the simulator's standard input, as this process dying would, and waits for it to
    // end by itself; its exit status, or -1 (then it is killed).
    int abandon();
    // One line of the simulator's commands on its standard input ("insert FILE", "remove
    // NAME"); false when it could not be written.
    bool command(const std::string& line);
    // False when the process did not end within its bound and had to be killed.
    bool endedByItself() const { return endedByItself_; }

    const std::string& deviceDir() const { return deviceDir_; }
    // Everything the simulator wrote to its standard error (with --log: every record and frame).
    std::string log() const;

private:
    int reap(bool terminate);

    pid_t pid_ = -1;
    int stdoutPipe_ = -1;
    int stdinPipe_ = -1;  // our end; when this process dies the simulator sees end of file
    bool endedByItself_ = true;
    std::string root_;
    std::string deviceDir_;
};

}  // namespace corvane::testing
