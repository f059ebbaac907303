// settings_store.cpp - the settings store on POSIX files.
#include "corvane/platform/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::platform {

namespace {

constexpr int kDwordBytes = 4;

std::optional<std::string> keyDirectory(const std::string& key) {
    std::string root;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config != '\0') {
        root = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            return std::nullopt;
        }
        root = std::string(home) + "/.config";
    }
    return root + "/corvane/HKEY_CURRENT_USER/" + key;
}

// The key's directory, opened so that the value is looked up in the directory that was found
// even if the path changes meanwhile.
int openKey(const std::string& key) {
    const auto directory = keyDirectory(key);
    if (!directory) {
        return -1;
    }
    return ::open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool writeAll(int fd, const unsigned char* bytes, int count) {
    while (count > 0) {
        const ssize_t wrote = ::write(fd, bytes, static_cast<std::size_t>(count));
        if (wrote < 0) {
            return false;
        }
        bytes += wrote;
        count -= static_cast<int>(wrote);
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> SettingsStore_readDword(const std::string& key,
                                                     const std::string& value) {
    const int keyFd = openKey(key);
    if (keyFd < 0) {
        return std::nullopt;
    }
    const int valueFd = ::openat(keyFd, value.c_str(), O_RDONLY | O_CLOEXEC);
    ::close(keyFd);
    if (valueFd < 0) {
        return std::nullopt;
    }
    // One byte more than a number needs, to tell a longer value from a 4-byte one.
    unsigned char bytes[kDwordBytes + 1];
    int have = 0;
    while (have < static_cast<int>(sizeof bytes)) {
        const ssize_t got = ::read(valueFd, bytes + have, sizeof bytes - have);
        if (got <= 0) {
            if (got < 0) {
                have = -1;
            }
            break;
        }
        have += static_cast<int>(got);
    }
    ::close(valueFd);
    if (have < 0 || have > kDwordBytes) {
        return std::nullopt;
    }
    // A shorter value fills the low bytes of a number that starts at 0.
    std::uint32_t number = 0;
    for (int i = 0; i < have; ++i) {
        number |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return number;
}

bool SettingsStore_writeDword(const std::string& key, const std::string& value,
                              std::uint32_t number) {
    const auto directory = keyDirectory(key);
    if (!directory) {
        return false;
    }
    const int keyFd = ::open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (keyFd < 0) {
        return false;
    }
    // In the key's own directory, so that the rename stays on one file system.
    std::string temporary = *directory + "/." + value + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        ::close(keyFd);
        return false;
    }
    // The new file takes the old one's mode and owner (mkostemp makes it 0600, ours). An owner
    // we may not give it (another user's file) leaves it ours.
    struct stat old {};
    if (::fstatat(keyFd, value.c_str(), &old, 0) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    }
    const unsigned char bytes[kDwordBytes] = {
        static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
        static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    bool stored = writeAll(fd, bytes, kDwordBytes) && ::fsync(fd) == 0;
    stored = ::close(fd) == 0 && stored;
    stored = stored && ::rename(temporary.c_str(), (*directory + "/" + value).c_str()) == 0;
    if (!stored) {
        ::unlink(temporary.c_str());
    }
    ::close(keyFd);
    return stored;
}

}  // namespace corvane::platform
