// settings_registry_test.cpp - the backlight level in the registry (the Windows build). Each
// case sees HKEY_CURRENT_USER as a scratch key of its own (RegOverridePredefKey), so that the
// cases running at once, and the user's real settings, stay apart.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "corvane/corvane.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr wchar_t kKey[] = L"ControlPanel\\BackLight";
constexpr wchar_t kValue[] = L"BattLightLever";

class BackLight : public ::testing::Test {
protected:
    void SetUp() override {
        scratchName_ = L"Software\\corvane-tests\\" + std::to_wstring(::GetCurrentProcessId()) +
                       L"-" + std::to_wstring(::GetTickCount64());
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, scratchName_.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &scratch_, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, scratch_), ERROR_SUCCESS);
        ASSERT_EQ(::RegCreateKeyExW(scratch_, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                    nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (scratch_ != nullptr) {
            ::RegCloseKey(scratch_);
            ::RegDeleteTreeW(HKEY_CURRENT_USER, scratchName_.c_str());
        }
    }

    void store(DWORD type, const Bytes& bytes) const {
        ASSERT_EQ(
            ::RegSetValueExW(key_, kValue, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
    }

    // The value's type and bytes; type 0 when it is missing.
    std::pair<DWORD, Bytes> stored() const {
        DWORD type = 0;
        unsigned char bytes[64];
        DWORD size = sizeof bytes;
        if (::RegQueryValueExW(key_, kValue, nullptr, &type, bytes, &size) != ERROR_SUCCESS) {
            return {0, {}};
        }
        return {type, Bytes(bytes, bytes + size)};
    }

    bool keyExists(const wchar_t* path) const {
        HKEY k = nullptr;
        if (::RegOpenKeyExW(scratch_, path, 0, KEY_READ, &k) != ERROR_SUCCESS) {
            return false;
        }
        ::RegCloseKey(k);
        return true;
    }

    std::wstring scratchName_;
    HKEY scratch_ = nullptr;
    HKEY key_ = nullptr;
};

struct LevelCase {
    int level;
    std::uint8_t result;
};

TEST_F(BackLight, StoresOnlyLevelsOneToTenAsDword) {
    const LevelCase cases[] = {{0, 0}, {11, 0}, {-1, 0}, {1, 1}, {10, 1}, {7, 1}};
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        store(REG_DWORD, {0x05, 0x00, 0x00, 0x00});
        EXPECT_EQ(SetBackLightLevel(c.level), c.result);
        const Bytes expected = c.result == 1 ? Bytes{static_cast<unsigned char>(c.level), 0, 0, 0}
                                             : Bytes{0x05, 0x00, 0x00, 0x00};
        EXPECT_EQ(stored(), std::make_pair(DWORD{REG_DWORD}, expected));
    }
}

TEST_F(BackLight, ReadsBackWhatWasSetIntoAnExistingKey) {
    ASSERT_EQ(stored().first, 0u);
    ASSERT_EQ(SetBackLightLevel(7), 1);
    EXPECT_EQ(stored(), std::make_pair(DWORD{REG_DWORD}, Bytes{7, 0, 0, 0}));
    EXPECT_EQ(GetBackLightLevel(), 7);
}

struct StoredCase {
    const char* name;
    DWORD type;
    Bytes bytes;
    int level;
};

// A number's bytes read as on Linux; a value of another type is refused as a missing one.
TEST_F(BackLight, ReadsANumberAndRefusesAValueOfAnotherTypeOrSize) {
    const StoredCase cases[] = {
        {"written_by_someone_else", REG_DWORD, {25, 0, 0, 0}, 25},
        {"little_endian", REG_DWORD, {0x34, 0x12, 0x00, 0x00}, 0x1234},
        {"binary_of_4", REG_BINARY, {9, 0, 0, 0}, 9},
        {"longer_than_4", REG_BINARY, {7, 0, 0, 0, 0}, -1},
        {"two_bytes", REG_BINARY, {0x34, 0x12}, 0x1234},
        {"empty", REG_BINARY, {}, 0},
        {"text_of_a_digit", REG_SZ, {'7', 0, 0, 0}, -1},
        {"text_of_one_byte", REG_SZ, {'7'}, -1},
        {"qword", REG_QWORD, {7, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"big_endian_dword", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 7}, -1},
        {"dword_of_2_bytes", REG_DWORD, {7, 0}, -1},
        {"no_type", REG_NONE, {7, 0, 0, 0}, -1},
        {"all_ones", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {"above_int32", REG_DWORD, {0x00, 0x00, 0x00, 0x80}, -1},
        {"int32_max", REG_DWORD, {0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.type, c.bytes);
        EXPECT_EQ(GetBackLightLevel(), c.level);
    }
}

TEST_F(BackLight, MissingValueReadsMinusOne) {
    EXPECT_EQ(GetBackLightLevel(), -1);
}

TEST_F(BackLight, MissingKeyIsNeverCreated) {
    ::RegCloseKey(key_);
    key_ = nullptr;
    ASSERT_EQ(::RegDeleteTreeW(scratch_, L"ControlPanel"), ERROR_SUCCESS);
    EXPECT_EQ(GetBackLightLevel(), -1);
    EXPECT_EQ(SetBackLightLevel(5), 0);
    EXPECT_FALSE(keyExists(L"ControlPanel"));
}

}  // namespace
