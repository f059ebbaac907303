// send_e2e_test.cpp - the send dialog of the built program on a private X server, with the
// keyboard and the pointer and real TCP clients: the focus after 十六进制 and the line ending,
// line endings and the history, the repeated send and each of its ends, and a file to a slow
// reader while the program goes on answering.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "program_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the send dialog's controls are, in dialog units (the template's rectangles' middles).
struct Spot {
    int x, y;
};
constexpr Spot kHex{12, 31};
constexpr Spot kEnding{98, 31};
constexpr Spot kClose{206, 31};
constexpr Spot kHistory{128, 50};
constexpr Spot kInterval{61, 68};
constexpr Spot kRepeat{115, 68};
constexpr Spot kFile{201, 68};
constexpr double kDialogCx = 238, kDialogCy = 110;

class SendProgramTest : public ProgramFixture {
protected:
    // Types a free port over the selected 8000 and presses Listen; returns the port.
    int Listen() {
        const int nPort = FreePort();
        Type(std::to_string(nPort));
        Keys("Tab Tab space");
        return nPort;
    }

    // From the main dialog: the client list's first entry and its context menu's 发送… (or
    // 发送给全部…). True once the send dialog is up; it has the keyboard then.
    bool OpenSend(bool bAll) {
        Focus();
        // Listen handed the focus to Close; the client list is next.
        Keys(m_bListFocused ? "Home" : "Tab Home");
        m_bListFocused = true;
        Keys("shift+F10");
        std::this_thread::sleep_for(300ms);
        Keys(bAll ? "a" : "s");
        if (!Within([&] { return !(m_strDialog = WindowTitled("发送")).empty(); })) {
            return false;
        }
        RunCommand("xdotool windowfocus --sync " + m_strDialog);
        const std::string strGeometry = RunCommand("xdotool getwindowgeometry " + m_strDialog);
        int nWidth = 0, nHeight = 0;
        const char* p = std::strstr(strGeometry.c_str(), "Geometry: ");
        if (p == nullptr || std::sscanf(p, "Geometry: %dx%d", &nWidth, &nHeight) != 2) {
            return false;
        }
        m_dScaleX = nWidth / kDialogCx;
        m_dScaleY = nHeight / kDialogCy;
        std::this_thread::sleep_for(200ms);
        return true;
    }
    bool DialogGone() {
        return Within([&] { return WindowTitled("发送").empty(); });
    }
    void Click(Spot spot) {
        RunCommand("xdotool mousemove --window " + m_strDialog + " " +
                   std::to_string(static_cast<int>(spot.x * m_dScaleX)) + " " +
                   std::to_string(static_cast<int>(spot.y * m_dScaleY)) + " click 1");
        std::this_thread::sleep_for(200ms);
    }
    // Opens a drop-down list and takes its entry n (0 the first).
    void Choose(Spot spot, int n) {
        Click(spot);
        std::this_thread::sleep_for(300ms);
        std::string strKeys = "Home ";
        const int nDown = n;
        for (int i = 0; i < nDown; ++i) {
            strKeys += "Down ";
        }
        Keys(strKeys + "Return");
        std::this_thread::sleep_for(300ms);
    }
    // Replaces the text of the edit with the focus.
    void Retype(const std::string& strText) {
        Keys("ctrl+a");
        Type(strText);
    }

    // Reads what comes until quiet for nQuietMs, for three seconds at most; empty when
    // nothing came.
    static std::string Drain(CPeer& client, int nQuietMs = 400) {
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        for (auto now = start; now - start < 3s && now - last < std::chrono::milliseconds(nQuietMs);
             now = std::chrono::steady_clock::now()) {
            char buf[4096];
            const long n = client.ReceiveNow(buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<std::size_t>(n));
                last = now;
            } else if (n != lt::kNothingYet) {
                break;
            } else {
                std::this_thread::sleep_for(5ms);
            }
        }
        return out;
    }

    std::string m_strDialog;
    double m_dScaleX = 1, m_dScaleY = 1;
    bool m_bListFocused = false;
};

// The fault that was found: after a click on 十六进制 the check box kept the keyboard, so a
// typed blank toggled it back and Enter sent the field's old text.
TEST_F(SendProgramTest, FocusReturnsToTheFieldLineEndingsApplyToTextAndTheHistoryRefills) {
    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(ConnectWithin(client, nPort));
    ASSERT_TRUE(OpenSend(false));

    Type("41");
    Click(kHex);
    Type(" 42");
    Keys("Return");
    EXPECT_EQ(client.Receive(2), "AB");
    EXPECT_EQ(Drain(client), "");

    // Text again; the line ending CRLF, chosen from its list.
    Click(kHex);
    Choose(kEnding, 3);
    Retype("cd");
    Keys("Return");
    EXPECT_EQ(client.Receive(4), "cd\r\n");
    // The ending is the text's only.
    Click(kHex);
    Retype("0A");
    Keys("Return");
    EXPECT_EQ(client.Receive(1), "\n");
    EXPECT_EQ(Drain(client), "");

    // Newest first: "0A" (hex), "cd", "41 42" (hex). The third brings back its hex mode.
    Click(kHex);  // text now: the entry must set hex itself
    Choose(kHistory, 2);
    Keys("Return");
    EXPECT_EQ(client.Receive(2), "AB");
    Choose(kHistory, 2);
    Keys("Return");
    EXPECT_EQ(client.Receive(4), "cd\r\n");
    EXPECT_EQ(Drain(client), "");

    Keys("Escape");
    ASSERT_TRUE(DialogGone());
    Focus();
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

// To one client, stopped by its own button, by 关闭, and by ending the dialog with Escape.
TEST_F(SendProgramTest, RepeatToOneStopsByItsButtonByCloseAndByTheDialogsEnd) {
    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(ConnectWithin(client, nPort));

    const char* const ends[] = {"button", "close", "escape"};
    for (const char* pszEnd : ends) {
        SCOPED_TRACE(pszEnd);
        ASSERT_TRUE(OpenSend(false));
        Type("t");
        Click(kInterval);
        Retype("20");
        Click(kRepeat);
        const std::string got = client.Receive(10, 5000);
        EXPECT_EQ(got, "tttttttttt") << "no repeats";
        const std::string strEnd = pszEnd;
        if (strEnd == "button") {
            Click(kRepeat);
        } else if (strEnd == "close") {
            Click(kClose);
            ASSERT_TRUE(DialogGone());
        } else {
            Keys("Escape");
            ASSERT_TRUE(DialogGone());
        }
        const std::string rest = Drain(client, 300);
        EXPECT_EQ(rest, std::string(rest.size(), 't'));
        EXPECT_EQ(Drain(client, 600), "") << "still sending after it was stopped";
        if (strEnd == "button") {
            Keys("Escape");
            ASSERT_TRUE(DialogGone());
        }
    }
    Focus();
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

// To all: a client that leaves is left out, and when the last has gone it stops; one that
// comes afterwards gets nothing.
TEST_F(SendProgramTest, RepeatToAllGoesOnWithThoseLeftAndStopsWhenTheLastLeaves) {
    const int nPort = Listen();
    auto first = std::make_unique<CPeer>();
    auto second = std::make_unique<CPeer>();
    ASSERT_TRUE(ConnectWithin(*first, nPort));
    ASSERT_TRUE(second->Open(nPort));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(OpenSend(true));
    Type("all");
    Click(kInterval);
    Retype("25");
    Click(kRepeat);
    EXPECT_EQ(first->Receive(9, 5000), "allallall");
    EXPECT_EQ(second->Receive(9, 5000), "allallall");

    first.reset();
    std::this_thread::sleep_for(300ms);
    second->Receive(1 << 20, 0);  // what came before
    EXPECT_EQ(second->Receive(9, 5000), "allallall") << "the one left got no more";

    second.reset();
    std::this_thread::sleep_for(500ms);
    CPeer late;
    ASSERT_TRUE(late.Open(nPort));
    EXPECT_EQ(late.Receive(1, 800), "") << "the repeated send outlived the last client";
    Keys("Escape");
    ASSERT_TRUE(DialogGone());
    Focus();
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

// 10 MB to a reader that takes 16 KiB every 10 ms and stops for two seconds half way, while
// another client's chunks keep being answered.
TEST_F(SendProgramTest, FileReachesASlowReaderByteForByteWhileTheProgramAnswers) {
    std::string bytes(std::size_t{10} << 20, '\0');
    unsigned x = 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    const fs::path path = m_dir / "ten.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    const int nPort = Listen();
    // The automatic reply on (past the client list to the check box), for the other client.
    Keys("Tab Tab space");
    Keys("shift+Tab shift+Tab");
    m_bListFocused = false;
    CPeer reader = CPeer::Connect(
        nPort, "127.0.0.1", [](lt::Fd fd) { lt::SetBufferSize(fd, lt::Buffer::kReceive, 16384); });
    ASSERT_TRUE(Within([&] { return reader.Fd() >= 0; }));
    std::this_thread::sleep_for(300ms);
    CPeer other;
    ASSERT_TRUE(other.Open(nPort));
    std::this_thread::sleep_for(300ms);

    ASSERT_TRUE(OpenSend(false));
    Click(kFile);
    std::string strChooser;
    ASSERT_TRUE(Within([&] { return !(strChooser = WindowTitled("发送文件")).empty(); }, 20000));
    RunCommand("xdotool windowfocus --sync " + strChooser);
    std::this_thread::sleep_for(500ms);
    Keys("ctrl+l");
    Type(path.string());
    std::this_thread::sleep_for(200ms);
    Keys("Return");
    ASSERT_TRUE(Within([&] { return WindowTitled("发送文件").empty(); }));

    std::string got;
    std::atomic<std::size_t> nGot{0};
    std::atomic<bool> bReading{true};
    std::thread slow([&] {
        char buf[16384];
        const auto start = std::chrono::steady_clock::now();
        bool bPaused = false;
        while (bReading && got.size() < bytes.size()) {
            if (!bPaused && got.size() > bytes.size() / 2) {
                bPaused = true;
                std::this_thread::sleep_for(2s);
            }
            const long n = reader.ReceiveNow(buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
                nGot = got.size();
            } else if (n == 0 || std::chrono::steady_clock::now() - start > 120s) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    // The program keeps answering the other client the whole time, the pause included.
    int nAnswered = 0;
    for (int i = 0; i < 40 && nGot < bytes.size(); ++i) {
        ASSERT_TRUE(other.SendAll("ping"));
        if (other.Receive(7, 5000) == "recv ok") {
            ++nAnswered;
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(nAnswered, 20);
    slow.join();
    bReading = false;
    EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes";
    EXPECT_TRUE(reader.StaysQuiet(300ms)) << "more than the file";

    Keys("Escape");
    ASSERT_TRUE(DialogGone());
    Focus();
    Keys("Escape");
    EXPECT_EQ(WaitExit(10000), 0);
}

}  // namespace
