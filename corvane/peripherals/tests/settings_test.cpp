// settings_test.cpp - the backlight level in the settings store, on a temporary config home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corvane/corvane.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class BackLight : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        key_ = root_ / "corvane" / "HKEY_CURRENT_USER" / "ControlPanel" / "BackLight";
        fs::create_directories(key_);
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }

    fs::path value() const { return key_ / "BattLightLever"; }

    void store(const Bytes& bytes) const {
        std::ofstream out(value(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    Bytes stored() const {
        std::ifstream in(value(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every entry of the key: a replaced value leaves no temporary file behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(key_)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    fs::path root_;
    fs::path key_;
};

struct LevelCase {
    int level;
    std::uint8_t result;
};

TEST_F(BackLight, StoresOnlyLevelsOneToTen) {
    const LevelCase cases[] = {{0, 0}, {11, 0}, {-1, 0}, {1, 1}, {10, 1}, {7, 1}};
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        store({0x05, 0x00, 0x00, 0x00});
        EXPECT_EQ(SetBackLightLevel(c.level), c.result);
        const Bytes expected = c.result == 1 ? Bytes{static_cast<unsigned char>(c.level), 0, 0, 0}
                                             : Bytes{0x05, 0x00, 0x00, 0x00};
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(entries(), std::vector<std::string>{"BattLightLever"});
    }
}

TEST_F(BackLight, ReadsBackWhatWasSet) {
    ASSERT_EQ(SetBackLightLevel(7), 1);
    EXPECT_EQ(GetBackLightLevel(), 7);
}

TEST_F(BackLight, CreatesTheValueInAnExistingKey) {
    ASSERT_FALSE(fs::exists(value()));
    EXPECT_EQ(SetBackLightLevel(3), 1);
    EXPECT_EQ(stored(), (Bytes{0x03, 0x00, 0x00, 0x00}));
}

// A rewritten value keeps the mode it had (the temporary file it is renamed from starts 0600).
TEST_F(BackLight, RewriteKeepsTheModeOfTheValue) {
    for (const fs::perms mode : {fs::perms(0644), fs::perms(0640), fs::perms(0604)}) {
        store({0x05, 0x00, 0x00, 0x00});
        fs::permissions(value(), mode);
        ASSERT_EQ(SetBackLightLevel(8), 1);
        EXPECT_EQ(fs::status(value()).permissions(), mode) << std::oct << static_cast<int>(mode);
        EXPECT_EQ(stored(), (Bytes{0x08, 0x00, 0x00, 0x00}));
    }
}

// So does its owner: an administrator's rewrite of another user's value leaves it theirs. Only
// root may give a file away; other users skip.
TEST_F(BackLight, RewriteKeepsTheOwnerOfTheValue) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the value to another user";
    }
    constexpr uid_t kOtherUser = 4321;
    constexpr gid_t kOtherGroup = 4322;
    store({0x05, 0x00, 0x00, 0x00});
    ASSERT_EQ(::chown(value().c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(SetBackLightLevel(9), 1);
    struct stat after {};
    ASSERT_EQ(::stat(value().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, kOtherUser);
    EXPECT_EQ(after.st_gid, kOtherGroup);
    EXPECT_EQ(stored(), (Bytes{0x09, 0x00, 0x00, 0x00}));
}

struct StoredCase {
    const char* name;
    Bytes bytes;
    int level;
};

TEST_F(BackLight, ReadsWhateverNumberIsStored) {
    const StoredCase cases[] = {
        {"written_by_someone_else", {25, 0, 0, 0}, 25},
        {"little_endian", {0x34, 0x12, 0x00, 0x00}, 0x1234},
        {"zero", {0, 0, 0, 0}, 0},
        {"longer_than_4", {7, 0, 0, 0, 0}, -1},
        // A shorter value lands in the low bytes of a number that starts at 0.
        {"two_bytes", {0x34, 0x12}, 0x1234},
        {"one_byte", {9}, 9},
        {"empty", {}, 0},
        // Only -1 of the negative numbers has a meaning: what would read as one is refused.
        {"all_ones", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {"above_int32", {0x00, 0x00, 0x00, 0x80}, -1},
        {"int32_max", {0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.bytes);
        EXPECT_EQ(GetBackLightLevel(), c.level);
    }
}

TEST_F(BackLight, MissingValueReadsMinusOne) {
    EXPECT_EQ(GetBackLightLevel(), -1);
}

TEST_F(BackLight, MissingKeyIsNeverCreated) {
    fs::remove_all(root_ / "corvane" / "HKEY_CURRENT_USER" / "ControlPanel");
    EXPECT_EQ(GetBackLightLevel(), -1);
    EXPECT_EQ(SetBackLightLevel(5), 0);
    EXPECT_FALSE(fs::exists(root_ / "corvane" / "HKEY_CURRENT_USER" / "ControlPanel"));
}

TEST_F(BackLight, EmptyConfigHomeFallsBackToHomeConfig) {
    const char* home = std::getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    const fs::path homeKey =
        root_ / "home" / ".config" / "corvane" / "HKEY_CURRENT_USER" / "ControlPanel" / "BackLight";
    fs::create_directories(homeKey);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", "", 1);

    EXPECT_EQ(SetBackLightLevel(9), 1);
    EXPECT_EQ(GetBackLightLevel(), 9);
    EXPECT_TRUE(fs::exists(homeKey / "BattLightLever"));
    EXPECT_FALSE(fs::exists(value()));

    if (home != nullptr) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

}  // namespace
