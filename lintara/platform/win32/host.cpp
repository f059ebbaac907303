// host.cpp - the console's host services on Windows: code page 936, GetAdaptersAddresses, the
// environment, the tick count and local time.
#include <windows.h>
#include <winsock2.h>

#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <cstring>

#include "lintara/platform/host.h"
#include "lintara/platform/netplat.h"

namespace hostplat {

namespace {

constexpr UINT kCodePage = 936;  // the ANSI code page of Chinese (PRC)

// One character of code page 936 from exactly nBytes bytes, or false.
bool DecodeOne(const char* p, int nBytes, std::wstring* pOut) {
    wchar_t buf[2];
    const int n = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, p, nBytes, buf, 2);
    // MB_ERR_INVALID_CHARS makes a bad sequence fail instead of being converted to a substitute.
    // *pOut is then unchanged, and the caller can put its own replacement there.
    if (n <= 0) {
        return false;
    }
    pOut->append(buf, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

std::wstring DecodeGb18030(std::string_view bytes) {
    static_assert(sizeof(wchar_t) == 2, "wide text is UTF-16 here");
    std::wstring out;
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered before the
    // call.
    if (bytes.empty()) {
        return out;
    }
    // Mostly the whole chunk converts in one call.
    const int nIn = static_cast<int>(bytes.size());
    // Without an output buffer the call only measures. One bad sequence anywhere gives 0 and sends
    // the whole chunk to the loop below.
    const int nWide =
        ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), nIn, nullptr, 0);
    if (nWide > 0) {
        out.resize(static_cast<std::size_t>(nWide));
        ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), nIn, out.data(),
                              nWide);
        return out;
    }
    // Otherwise character by character: what does not convert shows one replacement a byte.
    for (std::size_t i = 0; i < bytes.size();) {
        // For D6 20 78 the pair D6 20 does not convert and D6 is a lead byte, so it becomes one
        // replacement and i moves by one. The blank and the x then pass as ASCII.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
        } else if (i + 1 < bytes.size() && ::IsDBCSLeadByteEx(kCodePage, c) &&
                   DecodeOne(bytes.data() + i, 2, &out)) {
            i += 2;
        } else if (!::IsDBCSLeadByteEx(kCodePage, c) && DecodeOne(bytes.data() + i, 1, &out)) {
            ++i;
        } else {
            out.push_back(kReplacement);
            ++i;
        }
    }
    return out;
}

namespace {

// Calls fn with each unicast address of nFamily on the adapters that are up, loopback left out.
template <class Fn>
void ForEachAdapterAddress(ULONG nFamily, Fn fn) {
    ULONG nSize = 16 * 1024;
    std::vector<unsigned char> buf;
    ULONG nResult = ERROR_BUFFER_OVERFLOW;
    const ULONG nFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                         GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    for (int nTry = 0; nTry < 4 && nResult == ERROR_BUFFER_OVERFLOW; ++nTry) {
        buf.resize(nSize);
        nResult = ::GetAdaptersAddresses(
            nFamily, nFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &nSize);
    }
    if (nResult != NO_ERROR) {
        return;
    }
    for (auto* p = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buf.data()); p != nullptr;
         p = p->Next) {
        if (p->OperStatus != IfOperStatusUp || p->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
            continue;
        }
        for (const IP_ADAPTER_UNICAST_ADDRESS* a = p->FirstUnicastAddress; a != nullptr;
             a = a->Next) {
            const sockaddr* pAddr = a->Address.lpSockaddr;
            if (pAddr != nullptr && pAddr->sa_family == nFamily) {
                fn(pAddr);
            }
        }
    }
}

}  // namespace

std::vector<Ipv4Bytes> LocalInterfaceAddresses() {
    std::vector<Ipv4Bytes> result;
    ForEachAdapterAddress(AF_INET, [&](const sockaddr* pAddr) {
        Ipv4Bytes bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(pAddr)->sin_addr.s_addr,
                    bytes.size());
        if (bytes[0] != 127) {
            result.push_back(bytes);
        }
    });
    return result;
}

std::vector<Ipv6Bytes> LocalInterfaceAddresses6() {
    std::vector<Ipv6Bytes> result;
    ForEachAdapterAddress(AF_INET6, [&](const sockaddr* pAddr) {
        Ipv6Bytes bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(pAddr)->sin6_addr,
                    bytes.size());
        // Link-local (fe80::/10) and loopback (::1) are of no use to a peer elsewhere.
        const bool bLinkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
        const bool bLoopback = bytes == Ipv6Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        if (!bLinkLocal && !bLoopback) {
            result.push_back(bytes);
        }
    });
    return result;
}

void SetEnvironmentDefault(const char* pszName, const char* pszValue) {
    // A value that is already set wins over the default.
    if (std::getenv(pszName) == nullptr) {
        _putenv((std::string(pszName) + "=" + pszValue).c_str());
    }
}

// The clock the window messages are stamped with.
std::uint32_t MonotonicMilliseconds() {
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days; differences should
    // be taken in unsigned 32-bit arithmetic.
    return static_cast<std::uint32_t>(::GetTickCount64());
}

LocalTime ToLocalTime(std::int64_t nUnixMilliseconds) {
    // Floor division, so that an instant before 1970 keeps a millisecond part of 0..999.
    std::int64_t nSeconds = nUnixMilliseconds / 1000;
    std::int64_t nMillis = nUnixMilliseconds % 1000;
    // Division truncates toward zero: -1 gives 0 seconds and -1 ms, corrected here to second -1
    // and 999 ms.
    if (nMillis < 0) {
        nMillis += 1000;
        --nSeconds;
    }
    const LocalTime fallback{1970, 1, 1, 0, 0, 0, static_cast<int>(nMillis)};
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
    // FILETIME counts from 1601. An earlier instant would make the sum below negative and, once
    // unsigned, a huge tick count.
    if (nSeconds < -kSecondsFrom1601To1970) {
        return fallback;
    }
    // A tick is 100 ns, so Unix second 0 becomes 116444736000000000.
    const std::uint64_t nTicks =
        static_cast<std::uint64_t>(nSeconds + kSecondsFrom1601To1970) * 10000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(nTicks);
    ft.dwHighDateTime = static_cast<DWORD>(nTicks >> 32);
    SYSTEMTIME utc, local;
    // The null zone means the system's current one. The ticks hold whole seconds only, so the
    // milliseconds in the result come from nMillis.
    if (!::FileTimeToSystemTime(&ft, &utc) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        return fallback;
    }
    return LocalTime{local.wYear,
                     local.wMonth,
                     local.wDay,
                     local.wHour,
                     local.wMinute,
                     local.wSecond,
                     static_cast<int>(nMillis)};
}

std::string SyncToDisk(const std::filesystem::path& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return netplat::ErrorText(static_cast<int>(::GetLastError()));
    }
    const bool bFlushed = ::FlushFileBuffers(h) != FALSE;
    const DWORD nError = ::GetLastError();
    ::CloseHandle(h);
    return bFlushed ? std::string() : netplat::ErrorText(static_cast<int>(nError));
}

// A rename on NTFS is journalled with the file system's metadata; a folder has no handle to
// flush.
void SyncFolder(const std::filesystem::path&) {}

std::string CAppendFile::Open(const std::filesystem::path& path) {
    Close();
    // Others may read it, and delete it: the next write then says the file is gone.
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return netplat::ErrorText(static_cast<int>(::GetLastError()));
    }
    ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    m_nHandle = reinterpret_cast<std::intptr_t>(h);
    m_path = path;
    return std::string();
}

std::string CAppendFile::Append(std::string_view bytes) {
    if (!IsOpen()) {
        return netplat::ErrorText(ERROR_INVALID_HANDLE);
    }
    const HANDLE h = reinterpret_cast<HANDLE>(m_nHandle);
    // Deleted, its folder removed or another file renamed over it: writing on would go where
    // nobody looks. What is at the path now must be this file.
    BY_HANDLE_FILE_INFORMATION mine;
    if (::GetFileInformationByHandle(h, &mine) == FALSE) {
        return netplat::ErrorText(static_cast<int>(::GetLastError()));
    }
    const HANDLE there =
        ::CreateFileW(m_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION now;
    const bool bKnown = there != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(there, &now);
    if (there != INVALID_HANDLE_VALUE) {
        ::CloseHandle(there);
    }
    if (!bKnown || now.dwVolumeSerialNumber != mine.dwVolumeSerialNumber ||
        now.nFileIndexHigh != mine.nFileIndexHigh || now.nFileIndexLow != mine.nFileIndexLow) {
        return netplat::ErrorText(ERROR_FILE_NOT_FOUND);
    }
    LARGE_INTEGER end;
    end.QuadPart = 0;
    if (::SetFilePointerEx(h, end, &end, FILE_END) == FALSE) {
        return netplat::ErrorText(static_cast<int>(::GetLastError()));
    }
    std::size_t nDone = 0;
    while (nDone < bytes.size()) {
        const std::size_t nLeft = bytes.size() - nDone;
        const DWORD nPart = nLeft > 0x40000000u ? 0x40000000u : static_cast<DWORD>(nLeft);
        DWORD nWritten = 0;
        const BOOL bWritten = ::WriteFile(h, bytes.data() + nDone, nPart, &nWritten, nullptr);
        if (bWritten == FALSE || nWritten == 0) {
            const DWORD nError = bWritten == FALSE ? ::GetLastError() : ERROR_DISK_FULL;
            // What went out of this record is taken back.
            if (::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) != FALSE) {
                ::SetEndOfFile(h);
            }
            return netplat::ErrorText(static_cast<int>(nError));
        }
        nDone += nWritten;
    }
    return std::string();
}

void CAppendFile::Close() {
    if (IsOpen()) {
        ::CloseHandle(reinterpret_cast<HANDLE>(m_nHandle));
        m_nHandle = kClosed;
    }
}

}  // namespace hostplat
