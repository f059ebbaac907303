// host.h - the host services the console stands on: text conversion, the host's addresses,
// the environment, a clock and the local time. Implemented by a backend folder beside this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hostplat {

// Stands for a byte sequence that could not be read.
inline constexpr wchar_t kReplacement = 0xFFFD;

// The bytes read as GB18030; each byte of a sequence that is not GB18030 becomes one
// kReplacement. Without a converter every non-ASCII byte does. Never fails.
std::wstring DecodeGb18030(std::string_view bytes);

using Ipv4Bytes = std::array<std::uint8_t, 4>;

// The IPv4 addresses of the interfaces that are up, loopback left out, in system order.
std::vector<Ipv4Bytes> LocalInterfaceAddresses();

using Ipv6Bytes = std::array<std::uint8_t, 16>;

// The IPv6 addresses of the interfaces that are up, in system order: loopback left out, and
// link-local ones too (a peer could reach them only by naming its own interface).
std::vector<Ipv6Bytes> LocalInterfaceAddresses6();

// Sets an environment variable unless it is set already. Before any thread starts.
void SetEnvironmentDefault(const char* pszName, const char* pszValue);

// The monotonic clock in milliseconds, truncated to 32 bits (the X server stamps its events
// so).
std::uint32_t MonotonicMilliseconds();

struct LocalTime {
    int nYear, nMonth, nDay;  // month 1..12, day 1..31
    int nHour, nMinute, nSecond, nMillisecond;
};

// Milliseconds since 1970-01-01 00:00 UTC (std::chrono::system_clock) as the host's local
// time, for time stamps. Any thread.
LocalTime ToLocalTime(std::int64_t nUnixMilliseconds);

// Puts what was written to the closed file at path on the disk before it returns: empty, or
// the system's words for why not.
std::string SyncToDisk(const std::filesystem::path& path);
// Puts a rename into the folder on the disk where the system can; nothing to report.
void SyncFolder(const std::filesystem::path& folder);

// A file that whole records are appended to, each written out at once. A write that fails is
// taken back, so that the file ends with whole records, and a file that is no longer at its
// path (its folder removed, the file deleted or replaced) fails the next write: what is written
// to a file nobody can find is lost. Errors are the system's words. One thread at a time.
class CAppendFile {
public:
    CAppendFile() = default;
    ~CAppendFile() { Close(); }
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    // Opens path at its end, creating it when it does not exist: empty, or why not.
    std::string Open(const std::filesystem::path& path);
    // All of bytes at the end, or nothing of them: empty, or why not.
    std::string Append(std::string_view bytes);
    void Close();
    bool IsOpen() const { return m_nHandle != kClosed; }

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_nHandle = kClosed;
    std::filesystem::path m_path;
};

}  // namespace hostplat
