// registry_settings_test.cpp - the settings in the current user's registry key: what is written
// reads back whole through a fresh key, and values that another program left read as they are.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "registry_settings.h"

namespace {

// Keys of this test's own beside those of the program, removed again.
const std::string kPrefix = "registry_settings_test/";

class RegistrySettingsTest : public testing::Test {
protected:
    void TearDown() override {
        CRegistrySettings settings;
        for (const std::string& strKey : m_written) {
            settings.Remove(strKey);
        }
    }
    std::string Key(const std::string& strName) {
        m_written.push_back(kPrefix + strName);
        return m_written.back();
    }

    std::vector<std::string> m_written;
};

TEST_F(RegistrySettingsTest, WhatIsWrittenReadsBackWholeThroughAFreshKey) {
    const struct {
        const char* pszName;
        std::string value;
    } cases[] = {
        {"port", "8001"},
        {"empty", ""},
        {"reply", "\xe5\x9b\x9e\xe5\xa4\x8d\xe5\x86\x85\xe5\xae\xb9\xef\xbc\x9a ok"},
        {"long", std::string(4000, 'x') + "end"},
    };
    {
        CRegistrySettings settings;
        for (const auto& c : cases) {
            settings.Write(Key(c.pszName), c.value);
        }
        EXPECT_TRUE(settings.Flush());
    }
    const CRegistrySettings settings;
    for (const auto& c : cases) {
        EXPECT_EQ(settings.Read(kPrefix + c.pszName), std::optional<std::string>(c.value))
            << c.pszName;
    }
}

TEST_F(RegistrySettingsTest, ValuesAnotherProgramLeftReadAsTheyAreOrNotAtAll) {
    HKEY hKey = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Lintara", 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const wchar_t szPort[] = L"8001";
    const DWORD nNumber = 8001;
    const struct {
        const char* pszName;
        DWORD nType;
        const void* pData;
        DWORD nBytes;
        std::optional<std::string> read;
    } cases[] = {
        {"terminated", REG_SZ, szPort, sizeof szPort, "8001"},
        {"unterminated", REG_SZ, szPort, sizeof szPort - sizeof(wchar_t), "8001"},
        {"number", REG_DWORD, &nNumber, sizeof nNumber, std::nullopt},
        {"bytes", REG_BINARY, szPort, sizeof szPort, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string strKey = Key(c.pszName);
        const std::wstring name(strKey.begin(), strKey.end());
        ASSERT_EQ(::RegSetValueExW(hKey, name.c_str(), 0, c.nType,
                                   static_cast<const BYTE*>(c.pData), c.nBytes),
                  ERROR_SUCCESS);
    }
    ::RegCloseKey(hKey);
    const CRegistrySettings settings;
    for (const auto& c : cases) {
        EXPECT_EQ(settings.Read(kPrefix + c.pszName), c.read) << c.pszName;
    }
}

}  // namespace
