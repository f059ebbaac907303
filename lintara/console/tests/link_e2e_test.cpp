// link_e2e_test.cpp - the built program on a private X server: the TCP client and UDP windows
// opened by their keys, driven by the keyboard against loopback peers, closed on their own and
// with the program.
#include <string>

#include "lintara/testing/files.h"
#include "program_fixture.h"

namespace {

using lt::CDatagramPeer;
using lt::CPlainListener;

class LinkProgramTest : public ProgramFixture {
protected:
    // Opens a window by its key at the server dialog; its id.
    std::string OpenByKey(const std::string& strKey, const std::string& strTitle) {
        Focus();
        Keys(strKey);
        std::string strId;
        EXPECT_TRUE(Within([&] { return !(strId = WindowTitled(strTitle)).empty(); }))
            << strTitle << " did not open";
        if (!strId.empty()) {
            RunCommand("xdotool windowfocus --sync " + strId);
        }
        return strId;
    }
    // Replaces the text of the edit with the focus, then goes on to the next control.
    void Field(const std::string& strText) {
        Keys("ctrl+a");
        Type(strText);
        Keys("Tab");
    }
};

TEST_F(LinkProgramTest, TcpClientWindowConnectsToIpv6LoopbackAndClosesOnItsOwn) {
    CPlainListener server;
    ASSERT_TRUE(server.OpenOn("::1", 4));
    const std::string strId = OpenByKey("ctrl+shift+t", "TCP客户端");
    ASSERT_FALSE(strId.empty());
    // The focus starts in the address: address, port, then 连接.
    Field("::1");
    Field(std::to_string(server.Port()));
    Keys("space");
    CPeer peer = server.Accept();
    ASSERT_TRUE(peer.IsOpen());
    // Connected, the address and port are disabled: past the list, 自动回复.
    Keys("Tab Tab space");
    ASSERT_TRUE(peer.SendAll("hi"));
    EXPECT_EQ(peer.Receive(7), "recv ok");
    Keys("Escape");
    EXPECT_TRUE(Within([&] { return WindowTitled("TCP客户端").empty(); }));
    EXPECT_TRUE(peer.SeesClose());
    // The program goes on.
    EXPECT_TRUE(Program().IsRunning());
    Focus();
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

TEST_F(LinkProgramTest, UdpWindowBindsAndIsReopenedAfterARestart) {
    ASSERT_FALSE(OpenByKey("ctrl+shift+d", "UDP").empty());
    const int nPort = FreePort();
    // Local port, 绑定.
    Field(std::to_string(nPort));
    Keys("space");
    // The port taken proves the bind.
    EXPECT_TRUE(Within([&] { return !CDatagramPeer().Open("0.0.0.0", nPort); }));
    // The program's end closes the window with it and remembers it.
    Focus();
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
    const std::string strSettings = lt::ReadFile(SettingsFile());
    EXPECT_NE(strSettings.find("udp=1"), std::string::npos) << strSettings;
    EXPECT_NE(strSettings.find("local_port=" + std::to_string(nPort)), std::string::npos)
        << strSettings;
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    EXPECT_TRUE(Within([&] { return !WindowTitled("UDP").empty(); }));
    Focus();
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

}  // namespace
