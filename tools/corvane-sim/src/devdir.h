// devdir.h - who owns a device directory. The owner holds a lock (flock) on DIR/.corvane-sim.lock
// for its whole life, with its pid written in the file. The kernel drops the lock when the
// owner dies, however it dies, so a new simulator tells the nodes of an owner that is gone
// (after a SIGKILL) from those of a live one.
#pragma once

#include <string>

namespace sim {

struct DirClaim {
    int lockFd = -1;    // held until the process ends; -1 when refused
    std::string error;  // why the directory was refused
};

// Takes `dir` (which exists) for this process. COM4 (a symlink) and MIO1 (a FIFO) left there by
// an owner that is gone are removed; a live owner's directory is refused, naming its pid.
DirClaim claimDeviceDir(const std::string& dir);

// The lock file's path in `dir`.
std::string lockFilePath(const std::string& dir);

}  // namespace sim
