// registry_settings.h - what the console remembers, in the registry: one string value per key
// under HKEY_CURRENT_USER\Software\Lintara ("window/width" is the value "window/width").
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "settings.h"

class CRegistrySettings final : public ISettings {
public:
    CRegistrySettings();
    ~CRegistrySettings() override;
    CRegistrySettings(const CRegistrySettings&) = delete;
    CRegistrySettings& operator=(const CRegistrySettings&) = delete;

    std::optional<std::string> Read(const std::string& strKey) const override;
    void Write(const std::string& strKey, const std::string& strValue) override;
    void Remove(const std::string& strKey) override;
    // Each write reaches the registry as it is made; a failed one is remembered here.
    bool Flush() override;

private:
    HKEY m_hKey = nullptr;
    bool m_bFailed = false;
};
