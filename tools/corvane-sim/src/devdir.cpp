/*
 * Claims a device directory through an flock on a file inside it. The lock alone decides
 * ownership, and the pid text only serves the refusal message. Leftover nodes are removed after
 * the lock is won, so those of a live owner stay untouched.
 */
#include "devdir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// Removes `path` when it is what we would have left there.
void removeLeftover(const std::string& path, bool (*ours)(mode_t)) {
    struct stat st {};
    // lstat looks at the link itself: stat would follow COM4 to its target, which may be gone. A
    // file of another kind under that name is kept.
    if (::lstat(path.c_str(), &st) == 0 && ours(st.st_mode)) {
        ::unlink(path.c_str());
    }
}

bool isLink(mode_t mode) {
    return S_ISLNK(mode);
}

bool isFifo(mode_t mode) {
    return S_ISFIFO(mode);
}

}  // namespace

std::string lockFilePath(const std::string& dir) {
    return dir + "/.corvane-sim.lock";
}

DirClaim claimDeviceDir(const std::string& dir) {
    DirClaim claim;
    const std::string lock = lockFilePath(dir);
    // No O_TRUNC here: it would wipe a live owner's pid before the lock is tried.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        claim.error = lock + ": " + std::strerror(errno);
        return claim;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        std::string owner = n > 0 ? std::string(pid, static_cast<std::size_t>(n)) : "";
        while (!owner.empty() && (owner.back() == '\n' || owner.back() == ' ')) {
            owner.pop_back();
        }
        ::close(fd);
        claim.error = dir + " is served by another simulator" +
                      (owner.empty() ? std::string() : " (pid " + owner + ")");
        return claim;
    }
    // Whoever made the nodes here is gone.
    removeLeftover(dir + "/COM4", isLink);
    removeLeftover(dir + "/MIO1", isFifo);
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, or a shorter pid would leave old digits behind: "123" over "45678" would give
    // "123", then "8".
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        claim.error = lock + ": " + std::strerror(errno);
        ::close(fd);
        return claim;
    }
    claim.lockFd = fd;
    return claim;
}

}  // namespace sim
