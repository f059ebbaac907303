// lintara_e2e_test.cpp - the built program on a private X server, driven only from the
// keyboard in tab order, with real TCP clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "program_fixture.h"

namespace {

class ProgramTest : public ProgramFixture {
protected:
    // Types a free port over the selected 8000 in the port edit, which has the focus, and
    // presses Listen (past list 1003). Returns the port.
    int Listen() {
        const int nPort = FreePort();
        Type(std::to_string(nPort));
        Keys("Tab Tab space");
        return nPort;
    }

    // Right after Listen, which handed the focus on to Close as it disabled itself: on to
    // list 1004 and the check box 1009, checks it, and waits until a client is answered.
    bool CheckAutoReply(CPeer& client) {
        Keys("Tab Tab space");
        bool bReplying = false;
        for (int i = 0; i < 50 && !bReplying; ++i) {
            if (!client.SendAll("sync")) {
                return false;
            }
            bReplying = client.Receive(7, 200) == "recv ok";
        }
        // Replies to sync chunks still under way end with the quiet gap; a loaded machine may
        // stall the program for longer than a few hundred milliseconds.
        client.Receive(1000, 1000);
        return bReplying;
    }

    // Message boxes carry the application title as caption; the dialog has its own.
    int SendFailureBoxes() {
        const std::string out = RunCommand("xdotool search --onlyvisible --name '^lintara$'");
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    }

    bool AboutBoxShown() {
        return !RunCommand("xdotool search --onlyvisible --name '^About Lintara$'").empty();
    }
};

TEST_F(ProgramTest, KeyboardDrivesTheServerAndTheDialogEnds) {
    const int nPort = Listen();

    CPeer first, second;
    ASSERT_TRUE(ConnectWithin(first, nPort, 10000)) << "Listen did not start the server";
    ASSERT_TRUE(second.Open(nPort));

    ASSERT_TRUE(CheckAutoReply(first)) << "the automatic reply never came on";

    for (CPeer* pClient : {&first, &second}) {
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(pClient->SendAll("chunk " + std::to_string(i)));
            EXPECT_EQ(pClient->Receive(7), "recv ok") << "chunk " << i;
        }
        EXPECT_EQ(pClient->Receive(1, 300), "") << "more than one reply per chunk";
    }

    // Back to list 1004, take its first entry, on to Disconnect.
    Keys("shift+Tab Home Tab Tab space");
    EXPECT_TRUE(first.SeesClose()) << "Disconnect did not close the first client";
    ASSERT_TRUE(second.SendAll("after"));
    EXPECT_EQ(second.Receive(7), "recv ok");

    CPeer third;
    ASSERT_TRUE(third.Open(nPort));
    // From Disconnect back past the check box and list 1004 to Close.
    Keys("shift+Tab shift+Tab shift+Tab space");
    EXPECT_TRUE(second.SeesClose()) << "Close left a client open";
    EXPECT_TRUE(third.SeesClose()) << "Close left a client open";

    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

// Every chunk still queued from a client that has gone fails its reply; the boxes must not
// open one inside the other (a few thousand of them ran the program out of stack).
TEST_F(ProgramTest, PeerThatFloodsAndLeavesGivesOneSendFailureBox) {
    const int nPort = Listen();
    CPeer stays;
    ASSERT_TRUE(ConnectWithin(stays, nPort, 10000));
    ASSERT_TRUE(CheckAutoReply(stays)) << "the automatic reply never came on";

    {
        CPeer flood;
        ASSERT_TRUE(flood.Open(nPort));
        ASSERT_TRUE(flood.SendAll(std::string(3000000, 'a')));
    }
    ASSERT_TRUE(Within([&] { return SendFailureBoxes() >= 1; }, 30000)) << "no box at all";
    // While it stays open every chunk left is handled; none opens another box.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(SendFailureBoxes(), 1);
        ASSERT_TRUE(Program().IsRunning()) << "the program died";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    RunCommand("xdotool search --onlyvisible --name '^lintara$' windowfocus --sync key Return");
    ASSERT_TRUE(Within([&] { return SendFailureBoxes() == 0; })) << "the box stayed";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(SendFailureBoxes(), 0) << "another box came after the first was dismissed";

    // The program lives on and still answers.
    ASSERT_TRUE(Program().IsRunning());
    ASSERT_TRUE(stays.SendAll("alive"));
    EXPECT_EQ(stays.Receive(7), "recv ok");
    RunCommand("xdotool windowfocus --sync " + Window());
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

TEST_F(ProgramTest, EndingWithClientsConnectedClosesThem) {
    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(ConnectWithin(client, nPort, 10000));
    ASSERT_TRUE(client.SendAll("bye"));
    // Enter outside a push button is OK: the port reads well, so the dialog ends.
    Keys("Tab Return");
    EXPECT_TRUE(client.SeesClose());
    EXPECT_EQ(WaitExit(10000), 0);
}

TEST_F(ProgramTest, ContextMenuOpensTheAboutBox) {
    // The keyboard's two ways, and a right click on the dialog's background left of the
    // check box.
    const std::string strRightClick = "mousemove --window " + Window() + " 6 120 click 3";
    for (const std::string& strOpen :
         {std::string("key shift+F10"), std::string("key Menu"), strRightClick}) {
        const int nBefore = VisibleWindows();
        RunCommand("xdotool " + strOpen);
        ASSERT_TRUE(Within([&] { return VisibleWindows() > nBefore; })) << strOpen << ": no menu";
        Keys("Down Return");
        EXPECT_TRUE(Within([&] { return AboutBoxShown(); })) << strOpen << ": no About box";
        Keys("Return");  // OK is the default button
        EXPECT_TRUE(Within([&] { return !AboutBoxShown(); })) << "the About box stayed";
    }
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

// The port typed and the automatic reply come back with the next start.
TEST_F(ProgramTest, SettingsSurviveARestart) {
    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(ConnectWithin(client, nPort, 10000));
    ASSERT_TRUE(CheckAutoReply(client)) << "the automatic reply never came on";
    Keys("Escape");
    ASSERT_EQ(WaitExit(10000), 0);
    ASSERT_TRUE(std::filesystem::exists(SettingsFile())) << "nothing written at the end";

    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    // The port edit has the focus with the remembered port: straight on to Listen. A loaded
    // machine may map the window before it takes keys; the first run's typing gave it time.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Focus();
    Keys("Tab Tab space");
    CPeer again;
    ASSERT_TRUE(ConnectWithin(again, nPort, 10000)) << "the port was not remembered";
    ASSERT_TRUE(again.SendAll("hello"));
    EXPECT_EQ(again.Receive(7), "recv ok") << "the automatic reply was not remembered";
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

// A settings file that is no settings file: the program starts as it always did, with no
// box (nor a toolkit's assertion dialog) in the way.
TEST_F(ProgramTest, BrokenSettingsFileGivesTheDefaults) {
    Keys("Escape");
    ASSERT_EQ(WaitExit(10000), 0);
    std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc)
        << std::string("=\n[\n\x00\xff\xfe", 7) << std::string(5000, '\x1a');
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(ConnectWithin(client, nPort, 10000));
    ASSERT_TRUE(client.SendAll("hello"));
    EXPECT_EQ(client.Receive(7, 500), "") << "the automatic reply is on";
    EXPECT_EQ(VisibleWindows(), 1) << "something opened beside the dialog";
    ASSERT_TRUE(Program().IsRunning());
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

}  // namespace
