// workbench_e2e_test.cpp - the operator's tools of the built program, from the keyboard on a
// private X server with real TCP clients: the views and a save typed into the save dialog,
// and the receive file through a burst of several clients.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lintara/testing/stamp.h"
#include "program_fixture.h"

using lt::ReadFile;

namespace {

namespace fs = std::filesystem;

const std::string kFrom = "来自： 127.0.0.1  ";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t nStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(nStart, i - nStart));
            nStart = i + 1;
        }
    }
    if (nStart < text.size()) {
        lines.push_back(text.substr(nStart) + "<no line end>");
    }
    return lines;
}

// "[HH:MM:SS.mmm]" of the local time now.
std::string StampNow() {
    return lt::LocalStamp(lt::NowMs());
}

class WorkbenchProgramTest : public ProgramFixture {
protected:
    // Types a path into the file dialog of that title and presses Enter; true once the
    // dialog has gone.
    bool ChooseFile(const std::string& strTitle, const fs::path& path) {
        std::string strDialog;
        if (!Within([&] { return !(strDialog = WindowTitled(strTitle)).empty(); }, 20000)) {
            return false;
        }
        // GTK maps the chooser before its name field takes the keyboard; keys typed earlier
        // go to the folder list's search.
        RunCommand("xdotool windowfocus --sync " + strDialog);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Keys("ctrl+a");
        Type(path.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Keys("Return");
        if (!Within([&] { return WindowTitled(strTitle).empty(); })) {
            return false;
        }
        Focus();
        return true;
    }

    // What the test's folder holds, for a failure.
    std::string Listing() const {
        std::string s = "files:";
        for (const std::string& strName : lt::FileNames(m_dir)) {
            s += ' ';
            s += strName;
        }
        return s;
    }
};

TEST_F(WorkbenchProgramTest, TimeAndHexThenSaveTypedIntoTheSaveDialog) {
    // Ctrl+A is the port edit's own: it selects the edit's text, which the port replaces.
    const int nPort = FreePort();
    Keys("End ctrl+a");
    Type(std::to_string(nPort));
    Keys("Tab Tab space");
    CPeer client;
    ASSERT_TRUE(ConnectWithin(client, nPort)) << "Ctrl+A did not select the port text";

    const std::string strBefore = StampNow();
    const std::vector<std::string> chunks = {"abc", std::string("\0\x01\xfe\xff", 4),
                                             "\xe4\xbd\xa0\xe5\xa5\xbd"};
    for (const std::string& chunk : chunks) {
        ASSERT_TRUE(client.SendAll(chunk));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // one chunk each
    }
    const std::string strAfter = StampNow();

    Keys("ctrl+t ctrl+h ctrl+s");
    const fs::path saved = m_dir / "saved.txt";
    ASSERT_TRUE(ChooseFile("保存接收区", saved)) << "no save dialog, or it stayed";
    ASSERT_TRUE(Within([&] { return fs::exists(saved); })) << Listing();
    const std::vector<std::string> lines = Lines(ReadFile(saved));
    const std::vector<std::string> hex = {"61 62 63", "00 01 FE FF", "E4 BD A0 E5 A5 BD"};
    ASSERT_EQ(lines.size(), hex.size()) << ReadFile(saved);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_GT(lines[i].size(), 15u) << lines[i];
        const std::string strStamp = lines[i].substr(0, 14);
        EXPECT_TRUE(strStamp >= strBefore && strStamp <= strAfter)
            << strStamp << " not within " << strBefore << " to " << strAfter;
        EXPECT_EQ(lines[i].substr(14), " " + kFrom + hex[i]);
    }

    // Both off again: the plain lines, old ones included.
    Keys("ctrl+t ctrl+h ctrl+s");
    const fs::path plain = m_dir / "plain.txt";
    ASSERT_TRUE(ChooseFile("保存接收区", plain));
    ASSERT_TRUE(Within([&] { return fs::exists(plain); })) << Listing();
    EXPECT_EQ(ReadFile(plain), kFrom + "abc\n" + kFrom + "\n" + kFrom + "你好\n");

    Keys("Escape");
    EXPECT_EQ(Program().WaitExit(std::chrono::seconds(10)), 0);
}

TEST_F(WorkbenchProgramTest, ReceiveFileHoldsEveryChunkOfABurst) {
    const int nPort = FreePort();
    Type(std::to_string(nPort));
    Keys("Tab Tab space");
    CPeer probe;
    ASSERT_TRUE(ConnectWithin(probe, nPort));

    // From Close back to list 1003 (Listen is disabled), its menu, the receive file.
    Keys("shift+Tab");
    const int nBefore = VisibleWindows();
    Keys("Menu");
    ASSERT_TRUE(Within([&] { return VisibleWindows() > nBefore; })) << "no menu";
    Keys("r");
    const fs::path recorded = m_dir / "recorded.txt";
    ASSERT_TRUE(ChooseFile("接收转向文件", recorded)) << "no file dialog, or it stayed";
    ASSERT_TRUE(Within([&] { return fs::exists(recorded); }));

    const char firsts[] = {'a', 'k', 'A', 'K'};
    std::vector<std::string> streams;
    std::vector<CPeer> clients;
    for (char c : firsts) {
        streams.push_back(lt::CounterStream(c, 300000));
        clients.push_back(CPeer::Connect(nPort));
        ASSERT_TRUE(clients.back().IsOpen());
    }
    std::vector<std::thread> senders;
    for (std::size_t k = 0; k < clients.size(); ++k) {
        senders.emplace_back([&, k] { clients[k].SendAll(streams[k]); });
    }
    for (std::thread& t : senders) {
        t.join();
    }

    // Line by line, each client's text in file order gives back its stream.
    std::vector<std::string> got;
    std::size_t nLines = 0;
    const auto collect = [&] {
        got.assign(streams.size(), std::string());
        const std::vector<std::string> lines = Lines(ReadFile(recorded));
        nLines = lines.size();
        for (const std::string& line : lines) {
            if (line.rfind(kFrom, 0) != 0 || line.size() == kFrom.size()) {
                return false;
            }
            const char c = line[kFrom.size()];
            for (std::size_t k = 0; k < streams.size(); ++k) {
                if (lt::InCounterStream(firsts[k], c)) {
                    got[k] += line.substr(kFrom.size());
                }
            }
        }
        return got == streams;
    };
    EXPECT_TRUE(Within(collect, 60000)) << nLines << " lines; bytes lost, added or out of order";
    EXPECT_GT(nLines, 4u * 300000 / 1024) << "lines of at most 1024 bytes each";

    // Unchecked from the menu again: the file gets nothing more.
    const int nOpen = VisibleWindows();
    Keys("Menu");
    ASSERT_TRUE(Within([&] { return VisibleWindows() > nOpen; })) << "no menu";
    Keys("r");
    ASSERT_TRUE(Within([&] { return VisibleWindows() == nOpen; }));
    const std::string strRecorded = ReadFile(recorded);
    ASSERT_TRUE(probe.SendAll("after"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadFile(recorded), strRecorded) << "written after it was unchecked";
    EXPECT_TRUE(Program().IsRunning()) << "the program died";
}

}  // namespace
