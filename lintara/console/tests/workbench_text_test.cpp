// workbench_text_test.cpp - the operator's byte texts (hex in, hex out) and the line files:
// a save that fails part way leaves nothing behind, a recording that fails says why.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "line_file.h"
#include "lintara/testing/child_process.h"
#include "lintara/testing/files.h"
#include "recv_view.h"

namespace {

namespace fs = std::filesystem;

// Checks ParseHex against a table of inputs and a round trip through HexBytes, then SaveLines and
// CLineRecorder against real files. The file tests share a fixture that gives each one its own
// directory and removes it afterwards. They compare the bytes on disk, the names left in the
// directory and the system's error text, so a stray temporary or a vague reason fails them. The
// write errors are real ones, provoked by a process size limit and by /dev/full.
TEST(ParseHex, PairsWithBlanksAndWhereItFails) {
    const struct {
        const char* pszText;
        HexResult::Error error;
        // Counted from 1, with 0 for success: in "41 4G" the G is the fifth character, so 5. For a
        // half byte it is the place of the lone digit, 4 in "41 4 42".
        std::size_t nAt;
        // A std::string rather than a C string, since the expected bytes may include a NUL.
        std::string bytes;
    } cases[] = {
        {"41 42 43", HexResult::kNone, 0, "ABC"},
        {"414243", HexResult::kNone, 0, "ABC"},
        {"  0d0A\tff  00 ", HexResult::kNone, 0, std::string("\r\n\xff\0", 4)},
        {"aB cD", HexResult::kNone, 0, "\xab\xcd"},
        {"", HexResult::kNone, 0, ""},
        {"41 4G", HexResult::kNotHex, 5, ""},
        {"0x41", HexResult::kNotHex, 2, ""},
        {"41 4 42", HexResult::kHalfByte, 4, ""},
        {"414", HexResult::kHalfByte, 3, ""},
        {"41，42", HexResult::kNotHex, 3, ""},
    };
    for (const auto& c : cases) {
        const HexResult r = ParseHex(c.pszText);
        EXPECT_EQ(r.error, c.error) << testing::PrintToString(c.pszText);
        EXPECT_EQ(r.nAt, c.nAt) << testing::PrintToString(c.pszText);
        EXPECT_EQ(r.bytes, c.bytes) << testing::PrintToString(c.pszText);
    }
    // Every byte there and back.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(ParseHex(HexBytes(all)).bytes, all);
}

class LineFileTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = lt::MakeTempDir("lintara_lines");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(LineFileTest, SaveThatRunsOutOfRoomLeavesTheOldFileAndNoTemporary) {
    const fs::path target = m_dir / "saved.txt";
    std::ofstream(target) << "old\n";
    // In a child with a small file size limit: the write fails part way, as on a full disk.
    lt::CChildProcess child;
    // The limit is set in a child process because it holds for the whole process, and a lowered
    // hard limit cannot be raised again without privilege.
    ASSERT_TRUE(child.Start([&] {
        // By default SIGXFSZ kills the process at the limit; ignored, the write fails with EFBIG
        // and SaveLines can report it.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        int n = 0;
        std::string strError;
        const bool bSaved = SaveLines(
            target,
            [&](std::string& line) {
                line.assign(100, 'x');
                // Offers 1000 lines of 100 characters, over 100000 bytes against a limit of 8192,
                // so the failure comes after some lines could already be written.
                return ++n <= 1000;
            },
            strError);
        std::printf("reason: %s\n", strError.c_str());
        // The exit code carries the result to the parent: 0 for the expected reason, 1 for a save
        // that succeeded, 2 for any other reason.
        return bSaved ? 1 : strError == "File too large" ? 0 : 2;
    }));
    EXPECT_EQ(child.WaitExit(std::chrono::seconds(10)), 0) << "1: saved anyway; 2: another reason";
    EXPECT_EQ(lt::ReadFile(target), "old\n");
    EXPECT_EQ(lt::FileNames(m_dir), std::vector<std::string>{"saved.txt"})
        << "a temporary file stayed";
}

TEST_F(LineFileTest, SaveReplacesWholeAndFailsWithTheSystemsReason) {
    const fs::path target = m_dir / "saved.txt";
    std::ofstream(target) << "a much longer old content\n";
    const std::vector<std::string> lines = {"one", "", "来自： 三"};
    std::size_t i = 0;
    std::string strError;
    ASSERT_TRUE(SaveLines(
        target,
        [&](std::string& line) {
            if (i == lines.size()) {
                return false;
            }
            // The callback fills the line and returns true until the lines run out; the empty
            // second line must not be taken for the end.
            line = lines[i++];
            return true;
        },
        strError));
    EXPECT_EQ(lt::ReadFile(target), "one\n\n来自： 三\n");
    EXPECT_EQ(lt::FileNames(m_dir), std::vector<std::string>{"saved.txt"});

    // Supplies no lines at all, so the failures below come from the target path and not from the
    // content.
    const auto none = [](std::string&) { return false; };
    EXPECT_FALSE(SaveLines(m_dir / "no such folder" / "x.txt", none, strError));
    EXPECT_EQ(strError, "No such file or directory");
    EXPECT_FALSE(SaveLines(m_dir, none, strError)) << "a folder is no file to save to";
    EXPECT_EQ(lt::FileNames(m_dir), std::vector<std::string>{"saved.txt"});
}

// Saves of the same file from two writers at once, and a writer killed at any moment: at every
// instant there is one whole file at the path, the old one or a new one.
TEST_F(LineFileTest, ThereIsAlwaysOneWholeFileWhateverHappensDuringTheSave) {
    const fs::path target = m_dir / "saved.txt";
    const auto content = [](char c) { return std::string(40, c) + "\n"; };
    const auto lines = [](char c) {
        return [c, n = 0](std::string& line) mutable {
            line.assign(39, c);
            return n++ < 40;
        };
    };
    std::ofstream(target) << content('o');
    const auto isWhole = [&](const std::string& s) {
        if (s.size() != std::size_t{40} * 40 && s != content('o')) {
            return false;
        }
        return s.find_first_not_of(s.substr(0, 1) + "\n") == std::string::npos;
    };

    std::atomic<bool> bDone{false};
    std::atomic<int> nBroken{0};
    std::thread reader([&] {
        while (!bDone.load()) {
            if (!isWhole(lt::ReadFile(target))) {
                nBroken.fetch_add(1);
            }
        }
    });
    std::vector<std::thread> writers;
    for (const char c : {'a', 'b'}) {
        writers.emplace_back([&, c] {
            std::string strError;
            for (int i = 0; i < 300; ++i) {
                EXPECT_TRUE(SaveLines(target, lines(c), strError)) << strError;
            }
        });
    }
    for (std::thread& t : writers) {
        t.join();
    }
    bDone = true;
    reader.join();
    EXPECT_EQ(nBroken.load(), 0) << "a moment without a whole file";
    EXPECT_EQ(lt::FileNames(m_dir), std::vector<std::string>{"saved.txt"});

    for (int round = 0; round < 10; ++round) {
        lt::CChildProcess child;
        ASSERT_TRUE(child.Start([&] {
            std::string strError;
            for (;;) {
                SaveLines(target, lines(round % 2 == 0 ? 'c' : 'd'), strError);
            }
            return 0;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
        child.Kill();
        EXPECT_TRUE(isWhole(lt::ReadFile(target))) << "round " << round;
    }
}

TEST_F(LineFileTest, RecordingAppendsEachLineAtOnceAndTellsAFullDisk) {
    const fs::path path = m_dir / "rec.txt";
    std::ofstream(path) << "before\n";
    CLineRecorder recorder;
    std::string strError;
    ASSERT_TRUE(recorder.Open(path, strError));
    ASSERT_TRUE(recorder.Append("first", strError));
    EXPECT_EQ(lt::ReadFile(path), "before\nfirst\n") << "not written out at once";
    ASSERT_TRUE(recorder.Append("", strError));
    EXPECT_EQ(lt::ReadFile(path), "before\nfirst\n\n");
    recorder.Close();
    EXPECT_FALSE(recorder.IsOpen());

    // /dev/full opens normally and fails each write with ENOSPC, so Append can report it here only
    // if it writes through at once rather than leaving the line in a buffer.
    ASSERT_TRUE(recorder.Open("/dev/full", strError));
    EXPECT_FALSE(recorder.Append("x", strError));
    EXPECT_EQ(strError, "No space left on device");
    EXPECT_FALSE(recorder.Open(m_dir / "no such folder" / "r.txt", strError));
    EXPECT_EQ(strError, "No such file or directory");
}

// A recording that runs out of room ends with its last whole line, and one whose folder or file
// went away says so instead of writing on where nobody finds it.
TEST_F(LineFileTest, RecordingKeepsWholeLinesOnAFullDiskAndNoticesItsFileGone) {
    const fs::path path = m_dir / "rec.txt";
    lt::CChildProcess child;
    ASSERT_TRUE(child.Start([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        CLineRecorder recorder;
        std::string strError;
        if (!recorder.Open(path, strError)) {
            return 3;
        }
        for (int i = 0; i < 1000; ++i) {
            if (!recorder.Append(std::string(100, 'x'), strError)) {
                std::printf("reason: %s\n", strError.c_str());
                return strError == "File too large" ? 0 : 2;
            }
        }
        return 1;
    }));
    EXPECT_EQ(child.WaitExit(std::chrono::seconds(10)), 0) << "1: all written; 2: another reason";
    const std::string recorded = lt::ReadFile(path);
    EXPECT_EQ(recorded.size(), 8192 / 101 * 101u) << "a torn line at the end";
    EXPECT_EQ(recorded.find_first_not_of("x\n"), std::string::npos);

    struct Case {
        const char* pszName;
        std::function<void(const fs::path&)> fnTakeAway;
    };
    const Case cases[] = {
        {"folder removed", [](const fs::path& p) { fs::remove_all(p.parent_path()); }},
        {"file removed", [](const fs::path& p) { fs::remove(p); }},
        {"file replaced",
         [](const fs::path& p) {
             std::ofstream(p.string() + ".new") << "other\n";
             fs::rename(p.string() + ".new", p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const fs::path gone = m_dir / "gone" / "rec.txt";
        fs::create_directories(gone.parent_path());
        CLineRecorder recorder;
        std::string strError;
        ASSERT_TRUE(recorder.Open(gone, strError));
        ASSERT_TRUE(recorder.Append("first", strError));
        c.fnTakeAway(gone);
        EXPECT_FALSE(recorder.Append("second", strError));
        EXPECT_EQ(strError, "No such file or directory");
        fs::remove_all(gone.parent_path());
    }
}

}  // namespace
