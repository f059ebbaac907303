// Who owns a device directory: a live owner keeps it, the leftovers of a dead one are replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "devdir.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

class DeviceDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/corvane-sim-dir-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // What a simulator that was killed leaves behind: its nodes and its lock file.
    void leaveNodesOfADeadOwner() {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The claim is made in the child so that the lock goes when the child dies. SIGKILL
            // leaves it no chance to clean up.
            const DirClaim claim = claimDeviceDir(dir_);
            // A failed setup leaves by _exit(1), which the parent tells from the SIGKILL it
            // expects.
            if (claim.lockFd < 0 || ::symlink("/dev/null", (dir_ + "/COM4").c_str()) != 0 ||
                ::mkfifo((dir_ + "/MIO1").c_str(), 0666) != 0) {
                ::_exit(1);
            }
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // symlink_status() looks at the link itself; plain exists() would follow it to /dev/null.
        ASSERT_TRUE(fs::exists(fs::symlink_status(dir_ + "/COM4")));
        ASSERT_TRUE(fs::exists(dir_ + "/MIO1"));
    }

    std::string dir_;
};

TEST_F(DeviceDir, LiveOwnerKeepsItAndIsNamed) {
    const DirClaim first = claimDeviceDir(dir_);
    ASSERT_GE(first.lockFd, 0) << first.error;
    // Both claims come from one process, so the lock must hold between claims and not just between
    // processes, and the pid named is the test's own.
    const DirClaim second = claimDeviceDir(dir_);
    EXPECT_LT(second.lockFd, 0);
    EXPECT_EQ(second.error,
              dir_ + " is served by another simulator (pid " + std::to_string(::getpid()) + ")");
    ::close(first.lockFd);
    const DirClaim after = claimDeviceDir(dir_);
    EXPECT_GE(after.lockFd, 0) << "the owner has let go: " << after.error;
    ::close(after.lockFd);
}

TEST_F(DeviceDir, NodesOfAnOwnerThatIsGoneAreReplaced) {
    leaveNodesOfADeadOwner();
    const DirClaim claim = claimDeviceDir(dir_);
    ASSERT_GE(claim.lockFd, 0) << claim.error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ + "/COM4")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ + "/MIO1")));
    ::close(claim.lockFd);
}

TEST_F(DeviceDir, NodesThatAreNotOursStay) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // claim. It has the name of a node but is a regular file, and that decides.
    std::ofstream(dir_ + "/COM4") << "someone's file";
    const DirClaim claim = claimDeviceDir(dir_);
    ASSERT_GE(claim.lockFd, 0) << claim.error;
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/COM4"));
    ::close(claim.lockFd);
}

}  // namespace
}  // namespace sim
