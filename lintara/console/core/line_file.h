// line_file.h - the received lines in files: a whole save that replaces its target at once,
// and a recording appended to line by line. UTF-8, each line ended by LF.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "lintara/platform/host.h"

// Writes the lines that next() gives (false: no more) to a temporary file beside path and
// renames it over path, so that a failed save leaves neither a half file nor the temporary
// one. False on failure, strError then holds the system's reason.
bool SaveLines(const std::filesystem::path& path, const std::function<bool(std::string&)>& next,
               std::string& strError);

// A file that every received line is appended to, each written out at once and whole (a line
// that could not be written whole is taken back); a file whose folder was removed fails.
class CLineRecorder {
public:
    CLineRecorder() = default;
    ~CLineRecorder() { Close(); }
    CLineRecorder(const CLineRecorder&) = delete;
    CLineRecorder& operator=(const CLineRecorder&) = delete;

    // Opens path for appending, creating it when it does not exist.
    bool Open(const std::filesystem::path& path, std::string& strError);
    // False when the line could not be written out; the file stays open until Close.
    bool Append(std::string_view line, std::string& strError);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    hostplat::CAppendFile m_file;
    std::filesystem::path m_path;
};
