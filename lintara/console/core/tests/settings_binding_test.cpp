// settings_binding_test.cpp - what was remembered applied to the parts as the dialog starts,
// and what they show written as it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remembered.h"
#include "resource_ids.h"
#include "session_fixture.h"

namespace {

// Checks the round trip between an in-memory settings store and a running session. Each test fills
// the map and hands it over with Use before Init, because Init is where the values reach the view,
// server, reply, receive part and window size. OnCancel then collects what those parts hold at
// that moment and writes it back to the same map. The send history takes its own path, through a
// pair of hooks where a test sets them and otherwise through the sender.
class SettingsBindingTest : public SessionFixture {};

TEST_F(SettingsBindingTest, SessionShowsWhatWasRememberedAndWritesWhatIsShown) {
    CMapSettings settings;
    settings.m_values = {{"port", "99999"},        {"autoreply", "1"},
                         {"reply", "41 42"},       {"show_time", "1"},
                         {"show_hex", "0"},        {"window/width", "900"},
                         {"window/height", "700"}, {"folder", "/tmp/saved"},
                         {"history/0", "newest"},  {"history/1", "older"}};
    // Both hooks capture this local by reference, so the test sees what Init restores and OnCancel
    // sees what the test inserts later.
    std::vector<std::string> history;
    m_session.Settings().SetHistoryHooks(
        [&] { return history; },
        [&](std::vector<std::string> entries) { history = std::move(entries); });
    m_session.Settings().Use(&settings);
    Init();
    EXPECT_EQ(m_view.m_text[IDC_EDIT_PORT], "99999");
    // The number is kept as typed, above 65535, and is not reduced to 16 bits here.
    EXPECT_EQ(m_session.Server().Port(), 99999u);
    EXPECT_TRUE(m_view.m_checked[IDC_CHECK_AUTOREPLY]);
    // The reply is stored as hex bytes: 41 42 reads as "AB".
    EXPECT_EQ(m_session.Reply().Reply(), "AB");
    EXPECT_EQ(m_view.m_strReplyTip, "回复内容：AB");
    EXPECT_TRUE(m_session.Recv().View().bTime);
    EXPECT_FALSE(m_session.Recv().View().bHex);
    EXPECT_EQ(m_view.m_size, (DialogSize{900, 700}));
    EXPECT_EQ(history, (std::vector<std::string>{"newest", "older"}));

    // A save starts in the remembered folder; the folder chosen is the next one remembered.
    m_view.m_chosenFile = "/tmp/elsewhere/接收区.txt";
    m_session.Recv().ChooseSaveFile();
    ASSERT_EQ(m_view.m_fileRequests.size(), 1u);
    EXPECT_EQ(m_view.m_fileRequests[0].folder, "/tmp/saved");
    m_view.m_boxes.clear();

    m_view.m_text[IDC_EDIT_PORT] = "4321";
    m_session.OnAutoReplyClicked(false);
    m_session.Recv().ToggleHex();
    m_view.m_size = {1000, 800};
    history.insert(history.begin(), "newer still");
    m_session.OnCancel();
    // One flush for the whole run: Init, the save and the toggle flush nothing themselves.
    EXPECT_EQ(settings.m_nFlushes, 1);
    EXPECT_EQ(settings.m_values["port"], "4321");
    EXPECT_EQ(settings.m_values["autoreply"], "0");
    EXPECT_EQ(settings.m_values["reply"], "41 42");
    EXPECT_EQ(settings.m_values["show_time"], "1");
    EXPECT_EQ(settings.m_values["show_hex"], "1");
    EXPECT_EQ(settings.m_values["window/width"], "1000");
    EXPECT_EQ(settings.m_values["window/height"], "800");
    EXPECT_EQ(settings.m_values["folder"], "/tmp/elsewhere");
    EXPECT_EQ(settings.m_values["history/0"], "newer still");
    // The insert at the front moved "newest" to 1 and "older" from 1 to 2.
    EXPECT_EQ(settings.m_values["history/2"], "older");

    // A port text that does not read is not kept over the last good one.
    m_view.m_text[IDC_EDIT_PORT] = "port";
    m_session.OnCancel();
    EXPECT_EQ(settings.m_values["port"], "4321");
}

TEST_F(SettingsBindingTest, TheSendHistoryIsReadIntoTheSenderAndStoredFromIt) {
    CMapSettings settings;
    // The sender takes the first entry and refuses "junk", so its list is one long and the store
    // must lose history/1.
    settings.m_values = {{"history/0", "text:kept"}, {"history/1", "junk"}};
    m_session.Settings().Use(&settings);
    Init();
    EXPECT_EQ(m_session.Sender().History(), (std::vector<std::string>{"text:kept"}));
    m_session.OnCancel();
    EXPECT_EQ(settings.m_values["history/0"], "text:kept");
    // count is used because operator[] would create the key it looks for.
    EXPECT_EQ(settings.m_values.count("history/1"), 0u) << "an entry the sender refused stays";
    // Hooks set after Init get the entries at once.
    std::vector<std::string> history;
    m_session.Settings().SetHistoryHooks(
        [&] { return history; },
        [&](std::vector<std::string> entries) { history = std::move(entries); });
    // The local started empty, so the entry can only have come through the hook during
    // SetHistoryHooks.
    EXPECT_EQ(history, (std::vector<std::string>{"text:kept"}));
}

}  // namespace
