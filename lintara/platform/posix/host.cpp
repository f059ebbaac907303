// host.cpp - the console's host services on POSIX: iconv, getifaddrs, the environment, the
// monotonic clock and local time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <iconv.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "lintara/platform/host.h"

namespace hostplat {

namespace {

// Opening a converter costs more than converting a chunk: one per thread, kept.
class CGb18030Converter {
public:
    // A failed iconv_open yields (iconv_t)-1 rather than null, so the object may exist without a
    // converter. Callers ask IsOpen() before Get(), and the destructor closes only what was
    // opened.
    CGb18030Converter() : m_cd(iconv_open("WCHAR_T", "GB18030")) {}
    ~CGb18030Converter() {
        if (IsOpen()) {
            iconv_close(m_cd);
        }
    }
    // The object owns the descriptor, and a copy would make iconv_close run twice on the same one.
    CGb18030Converter(const CGb18030Converter&) = delete;
    CGb18030Converter& operator=(const CGb18030Converter&) = delete;

    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

}  // namespace

std::wstring DecodeGb18030(std::string_view bytes) {
    static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 here");
    std::wstring out;
    // A conversion descriptor carries state from call to call, so threads must not share one. This
    // one opens at the thread's first call and closes when the thread ends; a failed open is not
    // tried again on that thread.
    thread_local CGb18030Converter converter;
    if (!converter.IsOpen()) {
        // Without the converter every non-ASCII byte is shown as unreadable, never dropped.
        for (unsigned char c : bytes) {
            out.push_back(c < 0x80 ? static_cast<wchar_t>(c) : kReplacement);
        }
        return out;
    }
    iconv_t cd = converter.Get();
    // Null arguments put the kept converter back to its initial state, so nothing of an earlier
    // call on this thread leaks into this text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(bytes);
    char* pIn = in.data();
    std::size_t nIn = in.size();
    // One input byte never gives more than one wide character.
    std::wstring buf(in.size() + 1, L'\0');
    while (nIn > 0) {
        char* pOut = reinterpret_cast<char*>(buf.data());
        std::size_t nOut = buf.size() * sizeof(wchar_t);
        const std::size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        // Append before looking at r: when iconv stops at a bad byte, what it converted ahead of
        // it is already in buf. pOut marks the end of that output. For 'A', 0xFF, 'B' the first
        // round appends "A", then 0xFF becomes kReplacement, and the next round appends "B".
        out.append(buf.data(), reinterpret_cast<wchar_t*>(pOut) - buf.data());
        if (r == static_cast<std::size_t>(-1)) {
            // Only the output ran out. pIn and nIn already stand behind the converted part, and
            // the next round reuses buf from its start.
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or a sequence cut off at the end: show one replacement, skip one byte.
            out.push_back(kReplacement);
            // iconv leaves pIn at the start of the sequence it refused. Stepping one byte shortens
            // nIn on each failure, so the loop ends, and the byte after it gets its own chance to
            // start a character.
            ++pIn;
            --nIn;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::vector<Ipv4Bytes> LocalInterfaceAddresses() {
    std::vector<Ipv4Bytes> result;
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) {
        return result;
    }
    for (const ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        // The list has one entry per address, not per interface: an interface with two IPv4
        // addresses gives two results, and an entry without an address has a null ifa_addr.
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        if ((p->ifa_flags & IFF_UP) == 0 || (p->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* pIn = reinterpret_cast<const sockaddr_in*>(p->ifa_addr);
        Ipv4Bytes bytes;
        std::memcpy(bytes.data(), &pIn->sin_addr.s_addr, bytes.size());
        result.push_back(bytes);
    }
    freeifaddrs(pList);
    return result;
}

std::vector<Ipv6Bytes> LocalInterfaceAddresses6() {
    std::vector<Ipv6Bytes> result;
    ifaddrs* pList = nullptr;
    // A failed query and a host without a suitable interface both give an empty vector.
    if (getifaddrs(&pList) != 0) {
        return result;
    }
    for (const ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET6 ||
            (p->ifa_flags & IFF_UP) == 0 || (p->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* pIn = reinterpret_cast<const sockaddr_in6*>(p->ifa_addr);
        // The flags describe the interface, this test the address itself: an interface that is up
        // usually has a link-local address beside its routable ones.
        if (IN6_IS_ADDR_LINKLOCAL(&pIn->sin6_addr) || IN6_IS_ADDR_LOOPBACK(&pIn->sin6_addr)) {
            continue;
        }
        Ipv6Bytes bytes;
        std::memcpy(bytes.data(), &pIn->sin6_addr, bytes.size());
        result.push_back(bytes);
    }
    freeifaddrs(pList);
    return result;
}

void SetEnvironmentDefault(const char* pszName, const char* pszValue) {
    ::setenv(pszName, pszValue, 0);
}

std::uint32_t MonotonicMilliseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before the multiplication, and only the final cast drops the high bits.
    // The value wraps to 0 after 2^32 ms, about 49.7 days, so compare two stamps by unsigned
    // subtraction, not by size.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

LocalTime ToLocalTime(std::int64_t nUnixMilliseconds) {
    // Floor division, so that an instant before 1970 keeps a millisecond part of 0..999.
    std::int64_t nSeconds = nUnixMilliseconds / 1000;
    std::int64_t nMillis = nUnixMilliseconds % 1000;
    // For -1 the division gives 0 and the remainder -1; the correction makes them second -1 and
    // 999 ms, which is 23:59:59.999 UTC on the last day of 1969.
    if (nMillis < 0) {
        nMillis += 1000;
        --nSeconds;
    }
    const time_t t = static_cast<time_t>(nSeconds);
    tm parts{};
    if (::localtime_r(&t, &parts) == nullptr) {
        // A time the C library cannot break down, such as a year too large for tm, gives the first
        // day of 1970 with the milliseconds kept.
        return LocalTime{1970, 1, 1, 0, 0, 0, static_cast<int>(nMillis)};
    }
    return LocalTime{
        parts.tm_year + 1900, parts.tm_mon + 1,         parts.tm_mday, parts.tm_hour, parts.tm_min,
        parts.tm_sec,         static_cast<int>(nMillis)};
}

std::string SyncToDisk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::generic_category().message(errno);
    }
    const int nResult = ::fsync(fd);
    // Saved before close, which may overwrite errno.
    const int nError = errno;
    ::close(fd);
    return nResult == 0 ? std::string() : std::generic_category().message(nError);
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string CAppendFile::Open(const std::filesystem::path& path) {
    // The old file is released first, so a failed Open leaves the object closed, not on its former
    // file.
    Close();
    // With O_APPEND each write goes to the file's current end, so after Append cuts a partial
    // record off, the next one lands there without a seek.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::generic_category().message(errno);
    }
    m_nHandle = fd;
    m_path = path;
    return std::string();
}

std::string CAppendFile::Append(std::string_view bytes) {
    if (!IsOpen()) {
        return std::generic_category().message(EBADF);
    }
    const int fd = static_cast<int>(m_nHandle);
    struct stat mine;
    struct stat there;
    // Taken anew for each record: st_size is the length to return to if this write fails, and the
    // device and inode identify the open file for the comparison with the path.
    if (::fstat(fd, &mine) != 0) {
        return std::generic_category().message(errno);
    }
    // The folder removed or the file replaced: writing on would go where nobody looks.
    if (mine.st_nlink == 0 || ::stat(m_path.c_str(), &there) != 0 || there.st_dev != mine.st_dev ||
        there.st_ino != mine.st_ino) {
        return std::generic_category().message(ENOENT);
    }
    std::size_t nDone = 0;
    while (nDone < bytes.size()) {
        // write may take only part of the record, so nDone advances by what was taken and the rest
        // is offered again. If a file of 1000 bytes gets 50 of an 80-byte record and the disk
        // fills up, the cut below brings it back to 1000.
        const ssize_t n = ::write(fd, bytes.data() + nDone, bytes.size() - nDone);
        if (n > 0) {
            nDone += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing without an error is reported as a full disk, so the loop
        // cannot spin.
        const int nError = n < 0 ? errno : ENOSPC;
        // What went out of this record is taken back; a device has no end to cut.
        if (nDone > 0 && S_ISREG(mine.st_mode)) {
            (void)::ftruncate(fd, mine.st_size);
        }
        return std::generic_category().message(nError);
    }
    return std::string();
}

void CAppendFile::Close() {
    if (IsOpen()) {
        ::close(static_cast<int>(m_nHandle));
        // Makes a second Close, or the destructor after it, do nothing; the system may have given
        // the same number to another file by then.
        m_nHandle = kClosed;
    }
}

}  // namespace hostplat
