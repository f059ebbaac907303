// send_text_test.cpp - what the send and reply dialogs make of the operator's entries: line
// endings, the history, the period, the field's bytes and the status after a send.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recv_view.h"
#include "send_text.h"

namespace {

TEST(SendText, LineEndingsAreAddedToTheTextAsChosen) {
    struct Case {
        int nChoice;
        std::string want;
    };
    const Case cases[] = {{0, "ab"},     {1, "ab\r"}, {2, "ab\n"},
                          {3, "ab\r\n"}, {4, "ab"},   {-1, "ab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nChoice);
        EXPECT_EQ(WithLineEnding("ab", LineEndingAt(c.nChoice)), c.want);
    }
    EXPECT_EQ(LineEndingNames().size(), 4u);
}

TEST(SendText, HistoryKeepsTwentyNewestFirstEachOnce) {
    CSendHistory history;
    for (int i = 0; i < 25; ++i) {
        history.Add({"entry " + std::to_string(i), false});
    }
    ASSERT_EQ(history.Entries().size(), 20u);
    EXPECT_EQ(history.Entries().front().strText, "entry 24");
    EXPECT_EQ(history.Entries().back().strText, "entry 5");

    // A repeat moves up; the same text as hex is another entry.
    history.Add({"entry 10", false});
    history.Add({"entry 10", true});
    ASSERT_EQ(history.Entries().size(), 20u);
    EXPECT_EQ(history.Entries()[0], (SentEntry{"entry 10", true}));
    EXPECT_EQ(history.Entries()[1], (SentEntry{"entry 10", false}));
    EXPECT_EQ(std::count(history.Entries().begin(), history.Entries().end(),
                         SentEntry{"entry 10", false}),
              1);
    EXPECT_EQ(history.Labels()[0], "[十六进制] entry 10");
    EXPECT_EQ(history.Labels()[1], "entry 10");

    // Remembered and restored as it was; what is not an entry is left out.
    CSendHistory restored;
    restored.Restore(history.Saved());
    EXPECT_EQ(restored.Entries(), history.Entries());
    std::vector<std::string> saved = {"text:a", "junk", "hex:41", "text:", "text:a", "hex:41 42"};
    for (int i = 0; i < 30; ++i) {
        saved.push_back("text:more " + std::to_string(i));
    }
    restored.Restore(saved);
    ASSERT_EQ(restored.Entries().size(), 20u);
    EXPECT_EQ(restored.Entries()[0], (SentEntry{"a", false}));
    EXPECT_EQ(restored.Entries()[1], (SentEntry{"41", true}));
    EXPECT_EQ(restored.Entries()[2], (SentEntry{"41 42", true}));
    EXPECT_EQ(restored.Entries()[3], (SentEntry{"more 0", false}));
}

TEST(SendText, IntervalIsTenMillisecondsOrMoreAndANumber) {
    struct Case {
        const char* pszText;
        int nWant;  // 0: refused
        const char* pszStatusStart;
    };
    const Case cases[] = {
        {"10", 10, ""},
        {" 250 ", 250, ""},
        {"3600000", 3600000, ""},
        {"9", 0, "间隔超出范围"},
        {"0", 0, "间隔超出范围"},
        {"3600001", 0, "间隔超出范围"},
        {"99999999999999999999", 0, "间隔超出范围"},
        {"", 0, "间隔为空"},
        {"  ", 0, "间隔为空"},
        {"-20", 0, "间隔不是数字"},
        {"1e3", 0, "间隔不是数字"},
        {"20 ms", 0, "间隔不是数字"},
        {"１００", 0, "间隔不是数字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        std::string strStatus;
        const std::optional<int> nMs = ParseInterval(c.pszText, strStatus);
        EXPECT_EQ(nMs.value_or(0), c.nWant);
        EXPECT_EQ(strStatus.rfind(c.pszStatusStart, 0), 0u) << strStatus;
        if (c.nWant == 0) {
            EXPECT_NE(strStatus.find("间隔须为 10 到 3600000 毫秒"), std::string::npos);
        }
    }
}

TEST(SendText, FieldBytesAndTheirRefusals) {
    const struct {
        const char* pszName;
        std::string text;
        bool bHex;
        bool bRead;
        std::string result;  // the bytes, or the status when refused
    } cases[] = {
        {"text as utf-8", "héllo", false, true, "h\xc3\xa9llo"},
        {"hex pairs", "41 42 0d0A 00", true, true, std::string("AB\r\n\0", 5)},
        {"not a digit", "41 4G", true, false, "十六进制有误：第 5 个字符不是十六进制数字"},
        {"position in characters", "你 4G", true, false,
         "十六进制有误：第 1 个字符不是十六进制数字"},
        {"half byte inside", "41 424", true, false, "十六进制有误：第 6 个字符起的字节只有一位"},
        {"half byte at the end", "41 0", true, false, "十六进制有误：第 4 个字符起的字节只有一位"},
        {"empty", "", false, false, "内容为空"},
        {"blanks as hex", "   ", true, false, "内容为空"},
        {"at the cap", std::string(16384, 'a'), false, true, std::string(16384, 'a')},
        {"past the cap", std::string(16385, 'a'), false, false, "内容太长：最多 16384 字节"},
    };
    for (const auto& c : cases) {
        std::string bytes, strStatus;
        EXPECT_EQ(ReadFieldBytes(c.text, c.bHex, bytes, strStatus), c.bRead) << c.pszName;
        EXPECT_EQ(c.bRead ? bytes : strStatus, c.result) << c.pszName;
    }
    const HexResult half = ParseHex("41 0");
    EXPECT_EQ(half.error, HexResult::kHalfByte);
    EXPECT_EQ(half.nAt, 4u);
    EXPECT_TRUE(half.bytes.empty());
}

TEST(SendText, SendStatusSaysWhatWasSent) {
    const struct {
        bool bAll;
        std::size_t nTargets, nFailed, nBytes;
        const char* pszStatus;
    } cases[] = {
        {false, 1, 0, 13, "已发送 13 字节"},
        {false, 1, 1, 13, "发送失败"},
        {false, 0, 0, 13, "发送失败"},
        {true, 3, 0, 2, "已发送给 3 个连接，各 2 字节"},
        {true, 3, 1, 2, "发送失败：3 个连接中有 1 个"},
        {true, 0, 0, 2, "发送失败"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendStatusText(c.bAll, c.nTargets, c.nFailed, c.nBytes), c.pszStatus);
    }
}

}  // namespace
