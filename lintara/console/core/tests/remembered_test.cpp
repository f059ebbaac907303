// remembered_test.cpp - what is remembered between runs: written and read back, values that do
// not read, a size cut to the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_layout.h"
#include "fake_view.h"
#include "remembered.h"
#include "settings.h"

namespace {

TEST(Remembered, WhatIsWrittenReadsBackAndTheHistoryKeepsTwentyNewestFirst) {
    CMapSettings settings;
    EXPECT_EQ(ReadRemembered(settings).strPort, "8000") << "an empty store gives the defaults";
    Remembered r;
    r.strPort = "99999";
    r.bAutoReply = true;
    r.reply = std::string("\x00\x01ok\r\n", 6);
    r.bShowTime = true;
    r.bShowHex = true;
    r.windowSize = std::make_pair(1200, 900);
    r.folder = "/tmp/日志";
    for (int i = 0; i < 25; ++i) {
        r.history.push_back("entry " + std::to_string(i));
    }
    ASSERT_TRUE(WriteRemembered(settings, r));
    const Remembered back = ReadRemembered(settings);
    EXPECT_EQ(back.strPort, "99999");
    EXPECT_TRUE(back.bAutoReply);
    EXPECT_EQ(back.reply, r.reply);
    EXPECT_TRUE(back.bShowTime);
    EXPECT_TRUE(back.bShowHex);
    EXPECT_EQ(back.windowSize, r.windowSize);
    EXPECT_EQ(back.folder, r.folder);
    ASSERT_EQ(back.history.size(), 20u);
    EXPECT_EQ(back.history.front(), "entry 0");
    EXPECT_EQ(back.history.back(), "entry 19");

    // A shorter list leaves none of the longer one's tail behind.
    r.history = {"a", "b"};
    ASSERT_TRUE(WriteRemembered(settings, r));
    EXPECT_EQ(ReadRemembered(settings).history, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(settings.m_values.count("history/2"), 0u);

    settings.m_bFlushWorks = false;
    EXPECT_FALSE(WriteRemembered(settings, r));
}

TEST(Remembered, ValuesThatDoNotReadGiveTheirDefaults) {
    const Remembered defaults;
    const struct {
        const char* pszKey;
        std::string strValue;
    } cases[] = {
        {"port", "abc"},
        {"port", ""},
        {"port", std::string(30, '1')},
        {"port", "\xff\xfe"},
        {"autoreply", "yes"},
        {"reply", "zz"},
        {"reply", ""},
        {"reply", "4"},
        {"show_time", "2"},
        {"show_hex", ""},
        {"window/width", "-5"},
        {"window/width", "0"},
        {"window/width", "99999999999"},
        {"window/width", "12px"},
        {"folder", "\xc0\x80"},
        {"history/0", "\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszKey) + " = " + c.strValue);
        CMapSettings settings;
        settings.m_values = {{"window/width", "800"}, {"window/height", "600"}};
        settings.m_values[c.pszKey] = c.strValue;
        const Remembered r = ReadRemembered(settings);
        EXPECT_EQ(r.strPort, defaults.strPort);
        EXPECT_EQ(r.bAutoReply, defaults.bAutoReply);
        EXPECT_EQ(r.reply, defaults.reply);
        EXPECT_EQ(r.bShowTime, defaults.bShowTime);
        EXPECT_EQ(r.bShowHex, defaults.bShowHex);
        EXPECT_EQ(r.folder, defaults.folder);
        EXPECT_TRUE(r.history.empty());
        if (std::string(c.pszKey) == "window/width") {
            EXPECT_FALSE(r.windowSize.has_value()) << "half a size is no size";
        } else {
            EXPECT_EQ(r.windowSize, std::make_pair(800, 600));
        }
    }
}

// A size remembered on a larger screen is cut to what this one shows, each way on its own.
TEST(RememberedSize, IsCutToTheLargestClientAreaThisScreenShows) {
    const struct {
        DialogSize remembered, largest, shown;
    } cases[] = {
        {{900, 700}, {1920, 1050}, {900, 700}},   {{1920, 1050}, {1920, 1050}, {1920, 1050}},
        {{2500, 1400}, {1260, 690}, {1260, 690}}, {{2500, 600}, {1260, 690}, {1260, 600}},
        {{800, 1400}, {1260, 690}, {800, 690}},
    };
    for (const auto& c : cases) {
        CMapSettings settings;
        settings.m_values = {{"window/width", std::to_string(c.remembered.cx)},
                             {"window/height", std::to_string(c.remembered.cy)}};
        CFakeView view;
        CConsoleSession session{view};
        view.m_pSession = &session;
        view.m_largest = c.largest;
        session.Settings().Use(&settings);
        session.Init();
        EXPECT_EQ(view.m_size, c.shown) << c.remembered.cx << "x" << c.remembered.cy << " on "
                                        << c.largest.cx << "x" << c.largest.cy;
        session.Shutdown();
    }
}

}  // namespace
