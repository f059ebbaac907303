// file_settings.h - the settings on Linux: one file in the toolkit's configuration format,
// $XDG_CONFIG_HOME/lintara/lintara.conf (~/.config when the variable is unset or empty).
// Read once when made, line by line: a line that is no UTF-8 text is left out, not the file.
// Flush writes a temporary file beside it, puts it on the disk and renames it over the old one,
// so that a failed write or a crash leaves the last good file; a file that is there but could
// not be read is never written over.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings.h"

class wxFileConfig;

class CFileSettings : public ISettings {
public:
    // A missing, unreadable or broken file gives what reads of it (and a trace, and a Problem
    // for the operator), never an error.
    explicit CFileSettings(std::filesystem::path path = DefaultPath());
    ~CFileSettings() override;

    static std::filesystem::path DefaultPath();
    const std::filesystem::path& Path() const { return m_path; }

    std::optional<std::string> Read(const std::string& strKey) const override;
    void Write(const std::string& strKey, const std::string& strValue) override;
    void Remove(const std::string& strKey) override;
    bool Flush() override;
    std::string Problem() const override;

private:
    std::filesystem::path m_path;
    bool m_bKeepOff = false;  // a file that is there but could not be read is never replaced
    std::string m_strProblem;
    std::unique_ptr<wxFileConfig> m_pConfig;
};
