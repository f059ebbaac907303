// file_sender_test.cpp - a file in pieces against a send that takes little, and the failures
// of the socket and of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_sender.h"
#include "lintara/testing/files.h"
#include "session_fixture.h"

namespace {

namespace fs = std::filesystem;

class FileSenderTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = lt::MakeTempDir("lintara_file_sender");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(FileSenderTest, ASocketThatTakesLittleGetsEveryByteInOrder) {
    const std::string bytes = Pattern(3 * CFileSender::kPieceBytes + 4321, 7);
    WriteFile(m_dir / "f.bin", bytes);
    CFileSender sender;
    std::string strError;
    ASSERT_TRUE(sender.Open(m_dir / "f.bin", strError)) << strError;
    EXPECT_EQ(sender.Size(), bytes.size());

    // Takes at most 1000 bytes a call, and every third call nothing, as a full socket would.
    std::string got;
    int nCalls = 0;
    const auto send = [&](const char* pData, std::size_t nCount) -> long {
        if (++nCalls % 3 == 0) {
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(nCount, 1000);
        got.append(pData, n);
        return static_cast<long>(n);
    };
    int nFull = 0, nMore = 0, nTurns = 0;
    CFileSender::Result result;
    while ((result = sender.Pump(send, 5000)) != CFileSender::Result::Done && nTurns++ < 100000) {
        ASSERT_TRUE(result == CFileSender::Result::Full || result == CFileSender::Result::More);
        (result == CFileSender::Result::Full ? nFull : nMore) += 1;
        EXPECT_EQ(sender.Sent(), got.size());
    }
    EXPECT_EQ(result, CFileSender::Result::Done);
    EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size();
    EXPECT_GT(nFull, 0);
    EXPECT_EQ(nMore, 0) << "two calls of 1000 bytes never reach the bound of 5000";

    // A bound below what the socket takes ends the turn with More.
    CFileSender again;
    ASSERT_TRUE(again.Open(m_dir / "f.bin", strError));
    EXPECT_EQ(again.Pump([](const char*, std::size_t n) { return static_cast<long>(n); }, 1),
              CFileSender::Result::More);
    EXPECT_EQ(again.Sent(), CFileSender::kPieceBytes);
}

TEST_F(FileSenderTest, FailuresOfTheSocketAndOfTheFile) {
    const std::string bytes = Pattern(2 * CFileSender::kPieceBytes, 3);
    WriteFile(m_dir / "f.bin", bytes);
    std::string strError;
    CFileSender failing;
    ASSERT_TRUE(failing.Open(m_dir / "f.bin", strError));
    EXPECT_EQ(failing.Pump([](const char*, std::size_t) { return -1L; }, 1 << 30),
              CFileSender::Result::SendFailed);

    // Cut short after it was opened: what is missing is never made up.
    CFileSender shrunk;
    ASSERT_TRUE(shrunk.Open(m_dir / "f.bin", strError));
    fs::resize_file(m_dir / "f.bin", CFileSender::kPieceBytes + 10);
    std::string got;
    EXPECT_EQ(shrunk.Pump(
                  [&](const char* p, std::size_t n) {
                      got.append(p, n);
                      return static_cast<long>(n);
                  },
                  1 << 30),
              CFileSender::Result::ReadFailed);
    EXPECT_EQ(got, bytes.substr(0, CFileSender::kPieceBytes));

    CFileSender none;
    EXPECT_FALSE(none.Open(m_dir / "missing.bin", strError));
    EXPECT_FALSE(strError.empty());
    EXPECT_FALSE(none.Open(m_dir, strError));
    EXPECT_EQ(strError, "这是一个文件夹");
}

}  // namespace
