// file_settings.h - the settings on Linux: one file in the toolkit's configuration format,
// $XDG_CONFIG_HOME/lintara/lintara.conf (~/.config when the variable is unset or empty).
// Read once when made; Flush writes a temporary file beside it and renames it over the old
// one, so that a failed write leaves the last good file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings.h"

class wxFileConfig;

class CFileSettings : public ISettings {
public:
    // A missing, unreadable or broken file gives no values (and a trace), never an error.
    explicit CFileSettings(std::filesystem::path path = DefaultPath());
    ~CFileSettings() override;

    static std::filesystem::path DefaultPath();
    const std::filesystem::path& Path() const { return m_path; }

    std::optional<std::string> Read(const std::string& strKey) const override;
    void Write(const std::string& strKey, const std::string& strValue) override;
    void Remove(const std::string& strKey) override;
    bool Flush() override;

private:
    std::filesystem::path m_path;
    std::unique_ptr<wxFileConfig> m_pConfig;
};
