// line_file.cpp - saving and recording lines.
#include "line_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace {

std::string Reason(int nError) {
    return std::generic_category().message(nError);
}

// A name beside the target that no other save uses at the same time.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
    // One generator per thread needs no lock. Its 64-bit value gives 16 hex digits, so the suffix
    // has 21 characters and fits the buffer with its terminator.
    static thread_local std::mt19937_64 s_random{std::random_device{}()};
    char szSuffix[32];
    std::snprintf(szSuffix, sizeof szSuffix, ".%016llx.tmp",
                  static_cast<unsigned long long>(s_random()));
    std::filesystem::path temp = path;
    temp += szSuffix;
    return temp;
}

}  // namespace

// Writes to a temporary file in the target's directory and renames it over the target only when
// the writes, the flush and the close have succeeded, so a failed save leaves an existing target
// as it was. next fills one line per call and returns false at the end; after a write error it is
// not asked again.
bool SaveLines(const std::filesystem::path& path, const std::function<bool(std::string&)>& next,
               std::string& strError) {
    if (path.empty() || !path.has_filename()) {
        strError = Reason(EISDIR);
        return false;
    }
    const std::filesystem::path temp = TemporaryBeside(path);
    // "x": never write into a file that is there already.
    std::FILE* pFile = std::fopen(temp.c_str(), "wbx");
    if (pFile == nullptr) {
        strError = Reason(errno);
        return false;
    }
    int nError = 0;
    std::string line;
    while (nError == 0 && next(line)) {
        line.push_back('\n');
        if (std::fwrite(line.data(), 1, line.size(), pFile) != line.size()) {
            nError = errno != 0 ? errno : EIO;
        }
    }
    if (nError == 0 && std::fflush(pFile) != 0) {
        nError = errno != 0 ? errno : EIO;
    }
    // The file is closed after an error too, but the first error stays the reported one.
    if (std::fclose(pFile) != 0 && nError == 0) {
        nError = errno != 0 ? errno : EIO;
    }
    std::error_code ec;
    if (nError == 0) {
        std::filesystem::rename(temp, path, ec);
        if (!ec) {
            return true;
        }
        strError = ec.message();
    } else {
        strError = Reason(nError);
    }
    // strError is already set, so reusing ec here cannot hide the cause of the failure.
    std::filesystem::remove(temp, ec);
    return false;
}

bool CLineRecorder::Open(const std::filesystem::path& path, std::string& strError) {
    Close();
    errno = 0;
    m_pFile = std::fopen(path.c_str(), "ab");
    if (m_pFile == nullptr) {
        strError = Reason(errno != 0 ? errno : EIO);
        return false;
    }
    m_path = path;
    return true;
}

bool CLineRecorder::Append(std::string_view line, std::string& strError) {
    if (m_pFile == nullptr) {
        strError = Reason(EBADF);
        return false;
    }
    // Cleared first, because a short write need not set errno and an old value would then name the
    // wrong cause. The flush after each line makes a full disk show at the line that met it.
    errno = 0;
    const bool bWritten = std::fwrite(line.data(), 1, line.size(), m_pFile) == line.size() &&
                          std::fputc('\n', m_pFile) != EOF && std::fflush(m_pFile) == 0;
    if (!bWritten) {
        strError = Reason(errno != 0 ? errno : EIO);
        // What is still buffered would fail again at the close.
        return false;
    }
    return true;
}

void CLineRecorder::Close() {
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}
