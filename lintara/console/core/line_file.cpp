// line_file.cpp - saving and recording lines. The file streams take the path as it is, so a
// name is never narrowed on a system whose paths are wide.
#include "line_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "lintara/platform/host.h"

namespace {

std::string Reason(int nError) {
    return std::generic_category().message(nError);
}

int LastErrorOr(int nDefault) {
    return errno != 0 ? errno : nDefault;
}

// A name beside the target that no other save uses at the same time.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 s_random{std::random_device{}()};
    char szSuffix[32];
    std::snprintf(szSuffix, sizeof szSuffix, ".%016llx.tmp",
                  static_cast<unsigned long long>(s_random()));
    std::filesystem::path temp = path;
    temp += szSuffix;
    return temp;
}

bool WriteAll(std::filebuf& file, std::string_view bytes) {
    return file.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) ==
           static_cast<std::streamsize>(bytes.size());
}

}  // namespace

bool SaveLines(const std::filesystem::path& path, const std::function<bool(std::string&)>& next,
               std::string& strError) {
    if (path.empty() || !path.has_filename()) {
        strError = Reason(EISDIR);
        return false;
    }
    const std::filesystem::path temp = TemporaryBeside(path);
    std::error_code ec;
    // Never write into a file that is there already.
    if (std::filesystem::exists(temp, ec)) {
        strError = Reason(EEXIST);
        return false;
    }
    std::filebuf file;
    errno = 0;
    if (file.open(temp, std::ios::out | std::ios::binary | std::ios::trunc) == nullptr) {
        strError = Reason(LastErrorOr(EIO));
        return false;
    }
    int nError = 0;
    std::string line;
    while (nError == 0 && next(line)) {
        line.push_back('\n');
        errno = 0;
        if (!WriteAll(file, line)) {
            nError = LastErrorOr(EIO);
        }
    }
    errno = 0;
    if (nError == 0 && file.pubsync() != 0) {
        nError = LastErrorOr(EIO);
    }
    errno = 0;
    if (file.close() == nullptr && nError == 0) {
        nError = LastErrorOr(EIO);
    }
    std::string strSync;
    if (nError == 0) {
        // On the disk before the rename: a crash after it must find the new file whole.
        strSync = hostplat::SyncToDisk(temp);
    }
    if (nError == 0 && strSync.empty()) {
        // One step that replaces the old file: there is always one whole file at path.
        std::filesystem::rename(temp, path, ec);
        if (!ec) {
            hostplat::SyncFolder(path.parent_path());
            return true;
        }
        strError = ec.message();
    } else {
        strError = nError != 0 ? Reason(nError) : strSync;
    }
    std::filesystem::remove(temp, ec);
    return false;
}

bool CLineRecorder::Open(const std::filesystem::path& path, std::string& strError) {
    Close();
    strError = m_file.Open(path);
    if (!strError.empty()) {
        return false;
    }
    m_path = path;
    return true;
}

bool CLineRecorder::Append(std::string_view line, std::string& strError) {
    std::string strLine(line);
    strLine.push_back('\n');
    strError = m_file.Append(strLine);
    return strError.empty();
}

void CLineRecorder::Close() {
    m_file.Close();
}
