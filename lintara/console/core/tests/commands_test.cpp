// commands_test.cpp - the command table: its keys against its labels, the menus built from
// it, and every command run through it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands.h"
#include "console_session.h"
#include "fake_view.h"
#include "resource_ids.h"

namespace {

// The letter after '&', upper case; 0 when the label has none.
char AccessKey(const std::string& strLabel) {
    const std::size_t n = strLabel.find('&');
    if (n == std::string::npos || n + 1 >= strLabel.size()) {
        return 0;
    }
    const char c = strLabel[n + 1];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

TEST(CommandTable, KeysMatchTheirLabelsAndNoneIsTwice) {
    std::set<std::pair<int, unsigned>> keys;
    std::set<int> ids;
    for (const auto& c : CConsoleSession::Commands().Rows()) {
        EXPECT_TRUE(ids.insert(c.nId).second) << "command " << c.nId << " twice";
        EXPECT_GE(c.nId, IDM_ABOUTBOX);
        if (c.nKey == kKeyNone) {
            continue;
        }
        EXPECT_TRUE(keys.insert({c.nKey, c.nMods}).second)
            << AcceleratorText(c.nKey, c.nMods) << " twice";
        ASSERT_NE(c.pszLabel, nullptr);
        // A Ctrl+letter accelerator is the letter the label underlines.
        if (c.nMods == kModCtrl && c.nKey >= 'A' && c.nKey <= 'Z') {
            EXPECT_EQ(AccessKey(c.pszLabel), static_cast<char>(c.nKey)) << c.pszLabel;
        }
        EXPECT_EQ(CConsoleSession::Commands().FindByKey(c.nKey, c.nMods), &c);
    }
    const struct {
        int nId;
        const char* pszAccel;
    } accels[] = {{ID_RECV_COPY, "Ctrl+C"},      {ID_RECV_SELECT_ALL, "Ctrl+A"},
                  {ID_RECV_SHOW_TIME, "Ctrl+T"}, {ID_RECV_SHOW_HEX, "Ctrl+H"},
                  {ID_RECV_FIND, "Ctrl+F"},      {ID_RECV_FIND_NEXT, "F3"},
                  {ID_RECV_SAVE, "Ctrl+S"},      {ID_RECV_TO_FILE, ""}};
    for (const auto& a : accels) {
        const auto* pRow = CConsoleSession::Commands().Find(a.nId);
        ASSERT_NE(pRow, nullptr);
        EXPECT_EQ(AcceleratorText(pRow->nKey, pRow->nMods), a.pszAccel);
    }
}

class CommandMenus : public testing::Test {
protected:
    void SetUp() override { m_view.m_pSession = &m_session; }
    CFakeView m_view;
    CConsoleSession m_session{m_view};
};

TEST_F(CommandMenus, EachMenuEndsWithAboutAndNoAccessKeyIsTwice) {
    for (int nControl : {IDC_LIST_RECV, IDC_LIST_CLIENTS, IDC_CHECK_AUTOREPLY}) {
        const std::vector<MenuEntry> menu = m_session.ContextMenu(nControl);
        ASSERT_GE(menu.size(), 3u);
        EXPECT_EQ(menu.back().nId, IDM_ABOUTBOX);
        EXPECT_EQ(menu.back().strLabel, "About Lintara...") << "without its access key";
        EXPECT_EQ(menu[menu.size() - 2].nId, 0) << "a separator before About";
        std::set<char> keys;
        for (const MenuEntry& e : menu) {
            if (e.nId == 0) {
                continue;
            }
            ASSERT_NE(CConsoleSession::Commands().Find(e.nId), nullptr) << e.strLabel;
            const char c = AccessKey(e.strLabel);
            EXPECT_TRUE(c == 0 || keys.insert(c).second) << e.strLabel << " in " << nControl;
        }
    }
    const std::vector<MenuEntry> sys = m_session.ContextMenu(0);
    ASSERT_EQ(sys.size(), 2u);
    EXPECT_EQ(sys[0].nId, 0);
    EXPECT_EQ(sys[1].strLabel, "&About Lintara...");
}

TEST_F(CommandMenus, CheckItemsShowTheStateOfTheMoment) {
    const auto checked = [&](int nId) {
        for (const MenuEntry& e : m_session.ContextMenu(IDC_LIST_RECV)) {
            if (e.nId == nId) {
                EXPECT_TRUE(e.bCheck);
                return e.bChecked;
            }
        }
        ADD_FAILURE() << nId << " not in the menu";
        return false;
    };
    EXPECT_FALSE(checked(ID_RECV_SHOW_TIME));
    EXPECT_FALSE(checked(ID_RECV_SHOW_HEX));
    m_session.RunCommand(ID_RECV_SHOW_HEX);
    EXPECT_FALSE(checked(ID_RECV_SHOW_TIME));
    EXPECT_TRUE(checked(ID_RECV_SHOW_HEX));
    m_session.RunCommand(ID_RECV_SHOW_TIME);
    EXPECT_TRUE(checked(ID_RECV_SHOW_TIME));
    EXPECT_FALSE(checked(ID_RECV_TO_FILE));
}

TEST_F(CommandMenus, EveryCommandRunsAndAsksWhatItShould) {
    // With no client and nothing received: the client commands answer with their boxes, the
    // others open their dialog or file chooser (cancelled here).
    const struct {
        int nId;
        const char* pszBox;  // nullptr: none
        int nInput;          // the input dialog it opens, 0 none
    } cases[] = {
        {ID_RECV_COPY, nullptr, 0},
        {ID_RECV_SELECT_ALL, nullptr, 0},
        {ID_RECV_FIND, nullptr, IDD_FIND},
        {ID_RECV_FIND_NEXT, nullptr, IDD_FIND},  // nothing searched for yet
        {ID_RECV_SAVE, nullptr, 0},
        {ID_RECV_TO_FILE, nullptr, 0},
        {ID_CLIENT_SEND, "当前没有连接", 0},
        {ID_CLIENT_SEND_ALL, "当前没有连接", 0},
        {ID_CLIENT_DISCONNECT, "当前没有连接", 0},
        {ID_CLIENT_INFO, "当前没有连接", 0},
        {ID_REPLY_TEXT, nullptr, IDD_REPLY},
        {IDM_ABOUTBOX, "", 0},
    };
    for (const auto& c : cases) {
        m_view.m_boxes.clear();
        m_view.m_inputs.clear();
        ASSERT_TRUE(m_session.RunCommand(c.nId)) << c.nId;
        if (c.pszBox == nullptr) {
            EXPECT_TRUE(m_view.m_boxes.empty()) << c.nId;
        } else {
            ASSERT_EQ(m_view.m_boxes.size(), 1u) << c.nId;
            EXPECT_EQ(m_view.m_boxes[0].strText, c.pszBox) << c.nId;
        }
        EXPECT_EQ(m_view.m_inputs.empty() ? 0 : m_view.m_inputs[0].nTemplate, c.nInput) << c.nId;
    }
    EXPECT_FALSE(m_session.RunCommand(ID_RECV_COPY - 1));
    EXPECT_FALSE(m_session.Recv().IsRecording()) << "a cancelled chooser started a recording";
}

}  // namespace

// The table over a handler of its own: what runs, what is taken, what the menu shows.
struct CCounter {
    int nRuns = 0;
    bool bOn = false;
    bool bCanRun = true;
};

TEST(CommandTableOverAHandler, DispatchKeysAndMenuStateComeFromTheRows) {
    const CCommandTable<CCounter> table({
        {1, "一(&O)", 'O', kModCtrl, true, [](CCounter& c) { ++c.nRuns; },
         [](const CCounter& c) { return c.bOn; }, [](const CCounter& c) { return c.bCanRun; }},
        {2, "二(&T)", kKeyF3, kModNone, false, [](CCounter& c) { c.nRuns += 10; }},
    });
    CCounter counter;
    EXPECT_TRUE(table.Run(counter, 1));
    EXPECT_TRUE(table.RunKey(counter, kKeyF3, kModNone, true)) << "an edit has no F3 of its own";
    EXPECT_EQ(counter.nRuns, 11);
    EXPECT_FALSE(table.RunKey(counter, 'O', kModCtrl, true)) << "the edit's own key";
    EXPECT_FALSE(table.RunKey(counter, 'O', kModCtrl | kModShift, false));
    EXPECT_FALSE(table.Run(counter, 3));
    EXPECT_EQ(counter.nRuns, 11);

    // A command that cannot run now is taken, so that its key goes nowhere else, and does
    // nothing.
    counter.bCanRun = false;
    EXPECT_TRUE(table.Run(counter, 1));
    EXPECT_TRUE(table.RunKey(counter, 'O', kModCtrl, false));
    EXPECT_EQ(counter.nRuns, 11);

    counter.bOn = true;
    const std::vector<MenuEntry> menu = table.Menu(counter, {1, 0, 2});
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].strLabel, "一(&O)");
    EXPECT_EQ(menu[0].strAccel, "Ctrl+O");
    EXPECT_TRUE(menu[0].bCheck);
    EXPECT_TRUE(menu[0].bChecked);
    EXPECT_FALSE(menu[0].bEnabled);
    EXPECT_EQ(menu[1].nId, 0) << "a separator";
    EXPECT_EQ(menu[2].strAccel, "F3");
    EXPECT_FALSE(menu[2].bCheck);
    EXPECT_TRUE(menu[2].bEnabled);
}

TEST_F(CommandMenus, CopyIsGreyedUntilALineIsSelected) {
    const auto copyEnabled = [&] {
        const std::vector<MenuEntry> menu = m_session.ContextMenu(IDC_LIST_RECV);
        return !menu.empty() && menu[0].nId == ID_RECV_COPY && menu[0].bEnabled;
    };
    RecvChunk chunk;
    chunk.address = "10.0.0.1";
    chunk.bytes = "abc";
    m_session.OnChunk(chunk);
    EXPECT_FALSE(copyEnabled());
    m_view.Select(IDC_LIST_RECV, {0});
    EXPECT_TRUE(copyEnabled());
    EXPECT_TRUE(m_session.HandleKey('C', kModCtrl, false));
    EXPECT_NE(m_view.m_strClipboard.find("abc"), std::string::npos) << m_view.m_strClipboard;
}

// Which menu a request for one shows, by the pointer or the keyboard, with a system menu to
// hold the dialog's commands or without.
TEST(ContextMenuRoute, ControlsWithMenusGetTheirsAndOnlyTheClientListSelectsUnderThePointer) {
    using Route = CConsoleSession::MenuRoute;
    const struct {
        int nControl;
        bool bByPointer;
        bool bSystemMenu;
        std::optional<int> menu;
        bool bSelect;
    } cases[] = {
        {IDC_LIST_RECV, true, false, IDC_LIST_RECV, false},
        {IDC_LIST_RECV, false, true, IDC_LIST_RECV, false},
        {IDC_LIST_CLIENTS, true, true, IDC_LIST_CLIENTS, true},
        {IDC_LIST_CLIENTS, false, false, IDC_LIST_CLIENTS, false},
        {IDC_CHECK_AUTOREPLY, true, false, IDC_CHECK_AUTOREPLY, false},
        {0, true, false, 0, false},            // the background holds the dialog's commands
        {0, true, true, std::nullopt, false},  // the system menu holds them
        {IDC_EDIT_PORT, true, false, std::nullopt, false},  // the edit's own menu
        {IDC_EDIT_PORT, false, false, 0, false},
        {IDC_EDIT_PORT, false, true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const Route route =
            CConsoleSession::RouteContextMenu(c.nControl, c.bByPointer, c.bSystemMenu);
        EXPECT_EQ(route.menu, c.menu) << c.nControl << " " << c.bByPointer << c.bSystemMenu;
        EXPECT_EQ(route.bSelectUnderPointer, c.bSelect) << c.nControl << " " << c.bByPointer;
    }
}
