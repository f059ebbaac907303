// workbench_test.cpp - the operator's tools of the server dialog, in process under a private
// X server: the three line views over old and new lines, save and receive-to-file byte for
// byte, their failures, find and copy, the send dialog, client information and the reply.
#include <gtest/gtest.h>

#include <time.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>

#include "dialog_fixture.h"
#include "input_dlg.h"
#include "lintara/testing/files.h"
#include "lintara/testing/stamp.h"
#include "lintaradlg.h"
#include "resource_ids.h"
#include "tcpcustom.h"
#include "textlist.h"

namespace {

namespace fs = std::filesystem;
using lt::NowMs;
using lt::ReadFile;

// Start of a receive row. The client's address, two blanks and the chunk's text follow, and with
// the time view on a stamp stands before it.
const std::wstring kFrom = L"来自： ";

// The stamp of an instant, then the blank before the line.
std::wstring Stamp(std::int64_t nMs) {
    // The stamp has the form [HH:MM:SS.mmm], 14 characters, or 15 with the blank. It is plain
    // ASCII, so widening it character by character is enough.
    const std::string strStamp = lt::LocalStamp(nMs) + " ";
    return std::wstring(strStamp.begin(), strStamp.end());
}

// Builds the expected hex view independently of the dialog: two upper-case digits per byte with
// single blanks between, so "abc" gives 61 62 63 and no bytes give an empty text.
std::wstring Hex(const std::string& bytes) {
    std::wstring out;
    // Unsigned on purpose: a byte such as FF held in a signed char would widen to a negative int
    // and print as eight digits, too long for the buffer, which has room for a blank, two digits
    // and the end.
    for (unsigned char c : bytes) {
        wchar_t sz[4];
        std::swprintf(sz, std::size(sz), out.empty() ? L"%02X" : L" %02X", c);
        out += sz;
    }
    return out;
}

// Files are written in UTF-8, so expected rows pass through this before they are compared with a
// file's bytes.
std::string Utf8(const std::wstring& text) {
    return std::string(wxString(text).utf8_str());
}

// Equal, or where they part.
testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) {
        return testing::AssertionSuccess();
    }
    // Ends at the first differing byte, or at the shorter length when one text merely continues
    // the other.
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    // Begins the excerpt 40 bytes before the difference, or at 0 when there are fewer, as the
    // unsigned subtraction would wrap. A difference at 100 shows bytes 60 to 179. The start never
    // passes the end of either text, so substr() cannot throw.
    const std::size_t nFrom = i < 40 ? 0 : i - 40;
    return testing::AssertionFailure()
           << got.size() << " bytes instead of " << want.size() << ", apart at " << i << ": got "
           << testing::PrintToString(got.substr(nFrom, 120)) << ", want "
           << testing::PrintToString(want.substr(nFrom, 120));
}

// Feeds the dialog mostly through its receive callback, with no socket, and runs its commands
// through OnCommand() as the menu would. Message boxes are collected in m_hook.m_boxes and other
// dialogs go to m_hook.m_onOther, so no test waits for an operator. A test that expects a box
// clears the list before it goes on to count further ones.
class WorkbenchTest : public DialogFixture {
protected:
    // Runs once before the suite's first test, and the zone stays set for the rest of the process.
    // In a POSIX zone string the sign is reversed: -8 means eight hours ahead of UTC.
    static void SetUpTestSuite() {
        // Eight hours east of UTC, without a zone file: local time must not be UTC.
        setenv("TZ", "CST-8", 1);
        // Makes the C library take up the new TZ value, since localtime_r() is not required to
        // look at it by itself.
        tzset();
    }
    void SetUp() override {
        m_dir = lt::MakeTempDir("lintara_workbench");
        // A failure here skips the test body, so no test runs without a folder of its own to write
        // to.
        ASSERT_FALSE(m_dir.empty());
        DialogFixture::SetUp();
    }
    void TearDown() override {
        // The dialog goes first, since it may still have a recording open in the folder that is
        // removed next.
        DialogFixture::TearDown();
        fs::remove_all(m_dir);
    }

    std::wstring Row(std::size_t n) { return Recv()->GetString(n).ToStdWstring(); }

    // A chunk reported by a receive thread of a client at strAddress; returns the moments
    // between which its time was taken.
    std::pair<std::int64_t, std::int64_t> Receive(const wchar_t* pszAddress,
                                                  const std::string& bytes) {
        // Lives only for this call, while the row appears later when events are pumped. Callers
        // therefore wait with WaitRows() or PumpUntil() before they look at the list.
        CTcpCustom client;
        client.m_strAddress = pszAddress;
        // The dialog takes its time somewhere between the two readings, so a stamp is right if it
        // matches any millisecond from the first to the second, both included.
        const std::int64_t nBefore = NowMs();
        CLintaraDlg::OnClientReceive(m_pDlg, &client, bytes.data(), static_cast<int>(bytes.size()));
        return {nBefore, NowMs()};
    }

    // The next dialog that the command opens, driven by drive() instead of the operator.
    void WithDialog(int nCommand, const std::function<void(CInputDlg&)>& drive) {
        // Without this flag a command that opens no dialog would pass unnoticed, because none of
        // the checks inside drive() would run.
        bool bSeen = false;
        m_hook.m_onOther = [&](wxDialog* pDialog) {
            // The failing ASSERT leaves only this lambda: for a dialog of another type drive() is
            // skipped and bSeen stays false.
            auto* pInput = dynamic_cast<CInputDlg*>(pDialog);
            ASSERT_NE(pInput, nullptr);
            bSeen = true;
            drive(*pInput);
        };
        m_pDlg->OnCommand(nCommand);
        // Removed at once, because the lambda refers to locals of this call and must not be run by
        // a later dialog.
        m_hook.m_onOther = nullptr;
        EXPECT_TRUE(bSeen) << "command " << nCommand << " opened no dialog";
    }
    static wxString Submit(CInputDlg& dlg, const wxString& strText, bool bHex) {
        // ChangeValue() sets the text without sending a text event, unlike SetValue(). The status
        // is read after Submit(), so the caller gets the dialog's answer to just this input.
        dlg.TextField()->ChangeValue(strText);
        dlg.HexCheck()->SetValue(bHex);
        dlg.Submit();
        return dlg.GetStatus();
    }

    fs::path m_dir;
};

// ---------------------------------------------------------------------------------------------
// Views

struct ViewCase {
    // One chunk and how it must look. The hex view needs no field of its own, as Hex(bytes) gives
    // it.
    const char* pszName;
    std::string bytes;
    std::wstring text;  // what the plain line shows after the address
};

// Covers how plain text is made: it ends at a zero byte, bytes that fit no encoding become one
// U+FFFD each, and GB18030 text is read as such. Lengths are given where a zero byte would cut the
// literal short, and one literal is split in two so that the letter b is not read as a further hex
// digit.
const ViewCase kViewCases[] = {
    {"zero byte inside", std::string("ab\0cd", 5), L"ab"},
    {"invalid utf-8",
     "a\x80\xff"
     "b",
     L"a\uFFFD\uFFFDb"},
    {"gb18030", "\xc4\xe3\xba\xc3\x81\x30\x81\x30", L"你好\u0080"},
    {"full chunk", std::string(1024, 'q'), std::wstring(1024, L'q')},
};

TEST_F(WorkbenchTest, ThreeViewsOfEveryLineOldAndNew) {
    // Some lines while both views are off, more after each toggle: every line is drawn in
    // the view of the moment, whenever it came.
    std::vector<std::pair<std::int64_t, std::int64_t>> times;
    // Runs parallel to times: entry i of both belongs to list row i, whose address is 10.0.0.(i +
    // 1). The pointers stay valid because the cases are a constant array.
    std::vector<const ViewCase*> rows;
    // Goes through all rows so far, not just the latest, so each toggle is also tested on lines
    // that came under another view.
    const auto check = [&](const char* pszView) {
        ASSERT_TRUE(WaitRows(rows.size())) << pszView;
        // The expectation follows the flags the dialog reports, and pszView serves only to label
        // failures.
        const RecvView view = m_pDlg->GetRecvView();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ViewCase& c = *rows[i];
            const std::wstring strRest = kFrom + L"10.0.0." + std::to_wstring(i + 1) + L"  " +
                                         (view.bHex ? Hex(c.bytes) : c.text);
            const std::wstring strRow = Row(i);
            if (!view.bTime) {
                EXPECT_EQ(strRow, strRest) << pszView << ", " << c.pszName;
                continue;
            }
            // The stamp of one of the milliseconds around the call, then the same line.
            bool bStampFits = false;
            // Usually one or two milliseconds to try. The whole row is compared each time, so the
            // stamp and the text after it are checked together.
            for (std::int64_t t = times[i].first; t <= times[i].second && !bStampFits; ++t) {
                bStampFits = strRow == Stamp(t) + strRest;
            }
            EXPECT_TRUE(bStampFits)
                << pszView << ", " << c.pszName << ": "
                << testing::PrintToString(strRow.substr(0, 60)) << " want "
                << testing::PrintToString((Stamp(times[i].first) + strRest).substr(0, 60));
        }
    };
    const auto receive = [&] {
        for (const ViewCase& c : kViewCases) {
            const std::wstring strAddress = L"10.0.0." + std::to_wstring(rows.size() + 1);
            times.push_back(Receive(strAddress.c_str(), c.bytes));
            rows.push_back(&c);
        }
    };
    receive();
    check("both off");
    m_pDlg->OnCommand(ID_RECV_SHOW_TIME);
    receive();
    check("time");
    m_pDlg->OnCommand(ID_RECV_SHOW_HEX);
    receive();
    check("time and hex");
    // No more chunks come from here on. The last two checks are purely about the twelve old rows
    // being drawn again, first in hex alone and then plain.
    m_pDlg->OnCommand(ID_RECV_SHOW_TIME);
    check("hex");
    m_pDlg->OnCommand(ID_RECV_SHOW_HEX);
    check("both off again");
    EXPECT_TRUE(m_hook.m_boxes.empty());
}

TEST_F(WorkbenchTest, StampIsTheLocalTimeNotUtc) {
    const auto [nBefore, nAfter] = Receive(L"10.0.0.1", "x");
    ASSERT_TRUE(WaitRows(1));
    m_pDlg->OnCommand(ID_RECV_SHOW_TIME);
    const std::wstring strRow = Row(0);
    // Fourteen characters of stamp and a blank; a shorter row has no stamp, and reading the hour
    // from it would be meaningless.
    ASSERT_GE(strRow.size(), 15u);
    // Milliseconds since the epoch divided by 3600000 give whole hours, and the remainder by 24 is
    // the hour in UTC. With 20 there, the row must show (20 + 8) % 24 = 4.
    const int nUtcHour = static_cast<int>((nBefore / 3600000) % 24);
    // Skips the opening bracket and takes the two digits of the hour.
    const int nShown = std::stoi(strRow.substr(1, 2));
    // Eight hours east; the call may straddle an hour only in a millisecond or two.
    const int nAfterHour = static_cast<int>((nAfter / 3600000) % 24);
    EXPECT_TRUE(nShown == (nUtcHour + 8) % 24 || nShown == (nAfterHour + 8) % 24)
        << testing::PrintToString(strRow);
}

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(WorkbenchTest, SaveAndRecordingByteForByteWithTheDroppedLines) {
    // A list that keeps only the newest two blocks of rows: the recording keeps them all.
    Recv()->SetLimits(2048, 1u << 30);
    const fs::path recorded = m_dir / "recorded.txt";
    ASSERT_TRUE(m_pDlg->StartRecording(wxString::FromUTF8(recorded.string())));
    std::string expectRecorded;
    std::vector<std::string> shownText;  // each line in the plain view
    std::vector<std::string> shownHex;
    const std::size_t nLines = 3500;
    for (std::size_t i = 0; i < nLines; ++i) {
        std::string bytes = "line " + std::to_string(i);
        std::wstring strShown(bytes.begin(), bytes.end());
        if (i % 500 == 7) {
            bytes += std::string("\0tail", 5);  // the plain view ends at the zero byte
        } else if (i % 500 == 9) {
            bytes += "\tx\r\ny";  // breaks stay on the line, as blanks
            strShown += L" x  y";
        }
        if (i == 1000) {
            // The recording follows the view of the moment each line is handled.
            ASSERT_TRUE(PumpUntil(
                [&] { return Recv()->GetRowCount() + Recv()->GetDroppedCount() == 1000; }));
            m_pDlg->OnCommand(ID_RECV_SHOW_HEX);
        }
        std::wstring strPlain = kFrom;
        strPlain += L"10.0.0.2  ";
        strPlain += strShown;
        const std::wstring strHex = kFrom + L"10.0.0.2  " + Hex(bytes);
        expectRecorded += Utf8(i >= 1000 ? strHex : strPlain) + "\n";
        shownText.push_back(Utf8(strPlain));
        shownHex.push_back(Utf8(strHex));
        Receive(L"10.0.0.2", bytes);
        if (i % 256 == 0) {
            Pump();
        }
    }
    ASSERT_TRUE(
        PumpUntil([&] { return Recv()->GetRowCount() + Recv()->GetDroppedCount() == nLines; }));
    ASSERT_GT(Recv()->GetDroppedCount(), 0u) << "the list dropped nothing: no test of the file";
    EXPECT_TRUE(SameBytes(ReadFile(recorded), expectRecorded));

    // The save holds the lines still held, as shown now, without the note of dropped ones.
    const std::size_t nFirstKept = static_cast<std::size_t>(Recv()->GetDroppedCount());
    const auto expectSaved = [&](const std::vector<std::string>& shown) {
        std::string s;
        for (std::size_t i = nFirstKept; i < nLines; ++i) {
            s += shown[i] + "\n";
        }
        return s;
    };
    const fs::path saved = m_dir / "saved.txt";
    ASSERT_TRUE(m_pDlg->SaveReceived(wxString::FromUTF8(saved.string())));
    EXPECT_TRUE(SameBytes(ReadFile(saved), expectSaved(shownHex)));
    m_pDlg->OnCommand(ID_RECV_SHOW_HEX);
    ASSERT_TRUE(m_pDlg->SaveReceived(wxString::FromUTF8(saved.string())));
    EXPECT_TRUE(SameBytes(ReadFile(saved), expectSaved(shownText)))
        << "a second save replaces the first";

    // Unchecked: the file is closed and gets nothing more.
    m_pDlg->OnCommand(ID_RECV_TO_FILE);
    EXPECT_FALSE(m_pDlg->IsRecording());
    Receive(L"10.0.0.2", "after");
    ASSERT_TRUE(
        PumpUntil([&] { return Row(Recv()->GetCount() - 1) == kFrom + L"10.0.0.2  after"; }));
    EXPECT_TRUE(SameBytes(ReadFile(recorded), expectRecorded));
    EXPECT_TRUE(m_hook.m_boxes.empty());
    EXPECT_EQ(lt::FileNames(m_dir), (std::vector<std::string>{"recorded.txt", "saved.txt"}));
}

TEST_F(WorkbenchTest, FailuresOfSaveAndRecordingAreToldOnce) {
    Receive(L"10.0.0.2", "a");
    ASSERT_TRUE(WaitRows(1));
    // The parent folder does not exist. The save has to fail with the system's message and must
    // not create the folder on the way.
    const fs::path missing = m_dir / "gone" / "saved.txt";
    EXPECT_FALSE(m_pDlg->SaveReceived(wxString::FromUTF8(missing.string())));
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_EQ(m_hook.m_boxes[0].strText,
              L"保存失败：No such file or directory\n" + missing.wstring());
    EXPECT_EQ(m_hook.m_boxes[0].nIcon, wxICON_WARNING);
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    m_hook.m_boxes.clear();

    // A disk that is full while recording: closed, unchecked, one box; later chunks are
    // still shown and open none.
    ASSERT_TRUE(m_pDlg->StartRecording("/dev/full"));
    // On Linux /dev/full opens normally but refuses each write with "No space left on device", so
    // the failure comes with the chunks and not at the start of the recording.
    for (int i = 0; i < 50; ++i) {
        Receive(L"10.0.0.2", "more");
    }
    // The first "a" and these 50 make 51 rows: losing the file must not cost the list any line.
    ASSERT_TRUE(WaitRows(51));
    // Gives a second box the chance to appear before the boxes are counted.
    Pump();
    EXPECT_FALSE(m_pDlg->IsRecording());
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_EQ(m_hook.m_boxes[0].strText, L"接收转向文件失败：No space left on device\n/dev/full");
    EXPECT_EQ(m_hook.m_boxes[0].nIcon, wxICON_WARNING);
}

// ---------------------------------------------------------------------------------------------
// Find, select, copy

TEST_F(WorkbenchTest, FindWrapsAndCopyTakesTheSelectedLinesAsShown) {
    for (const char* p : {"alpha", "beta\tx", "alphabet", "gamma"}) {
        Receive(L"10.0.0.3", p);
    }
    ASSERT_TRUE(WaitRows(4));
    // The search goes on from the selected row: first row 0, then row 2 since alphabet contains
    // alpha, then past the end and back to row 0.
    const std::vector<int> expected = {0, 2, 0};
    for (int n : expected) {
        ASSERT_TRUE(m_pDlg->FindNext("alpha"));
        EXPECT_EQ(Recv()->GetSelections(), std::vector<std::size_t>{static_cast<std::size_t>(n)});
    }
    EXPECT_FALSE(m_pDlg->FindNext("delta"));
    EXPECT_EQ(Recv()->GetSelections(), std::vector<std::size_t>{0}) << "a miss moved the selection";
    m_pDlg->OnCommand(ID_RECV_SHOW_HEX);
    // 67 61 are the first two letters of gamma in row 3. The search runs over the text as drawn,
    // so it can match only while the hex view is on.
    ASSERT_TRUE(m_pDlg->FindNext("67 61")) << "finds what the hex view shows";
    EXPECT_EQ(Recv()->GetSelections(), std::vector<std::size_t>{3});
    m_pDlg->OnCommand(ID_RECV_SHOW_HEX);

    m_pDlg->OnCommand(ID_RECV_SELECT_ALL);
    EXPECT_EQ(m_pDlg->SelectedRecvText(),
              kFrom + L"10.0.0.3  alpha\n" + kFrom + L"10.0.0.3  beta x\n" + kFrom +
                  L"10.0.0.3  alphabet\n" + kFrom + L"10.0.0.3  gamma\n");
    // Extended selection: two lines apart.
    Recv()->DeselectAll();
    // Rows 1 and 3 without the one between, to show that the copy follows the selection and not a
    // range from first to last.
    Recv()->Select(1);
    Recv()->Select(3);
    EXPECT_EQ(m_pDlg->SelectedRecvText(),
              kFrom + L"10.0.0.3  beta x\n" + kFrom + L"10.0.0.3  gamma\n");
    m_pDlg->OnCommand(ID_RECV_COPY);
    wxString strClip;
    // If the clipboard cannot be opened, strClip stays empty and the comparison below fails. Once
    // opened it has to be closed again, or other uses of it are blocked.
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) {
            strClip = data.GetText();
        }
        wxTheClipboard->Close();
    }
    EXPECT_EQ(strClip, kFrom + L"10.0.0.3  beta x\n" + kFrom + L"10.0.0.3  gamma\n");
}

// ---------------------------------------------------------------------------------------------
// Clients: send, information

TEST_F(WorkbenchTest, SendDialogTextHexBadHexAndAGoneClient) {
    const int nPort = Listen();
    CPeer client, other;
    ASSERT_TRUE(client.Open(nPort));
    // Waiting for each client before the next one connects fixes the order of the list, so that
    // row 0 is client and row 1 is other.
    ASSERT_TRUE(WaitClients(1));
    ASSERT_TRUE(other.Open(nPort));
    ASSERT_TRUE(WaitClients(2));

    // Nothing selected yet: the boxes of Disconnect.
    m_pDlg->OnCommand(ID_CLIENT_SEND);
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_EQ(m_hook.m_boxes[0].strText, L"请选中一个连接");
    m_hook.m_boxes.clear();

    Clients()->SetSelection(0);
    WithDialog(ID_CLIENT_SEND, [&](CInputDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), L"发送到 127.0.0.1");
        // Thirteen bytes of UTF-8: six for the first word, because é takes two, one for the blank
        // and three for each of the two Chinese characters.
        EXPECT_EQ(Submit(dlg, L"héllo 你好", false), L"已发送 13 字节");
        EXPECT_EQ(PumpReceive(client, 13), "h\xc3\xa9llo \xe4\xbd\xa0\xe5\xa5\xbd");
        // Blanks between bytes are optional and both letter cases count, so 0d0A gives two bytes.
        // The zero at the end must be sent too.
        EXPECT_EQ(Submit(dlg, L"41 42 0d0A 00", true), L"已发送 5 字节");
        EXPECT_EQ(PumpReceive(client, 5), std::string("AB\r\n\0", 5));
        // Positions count from 1 and include blanks: the G is the fifth character. In the next
        // input the sixth character begins a byte that has no second digit.
        EXPECT_EQ(Submit(dlg, L"41 4G", true), L"十六进制有误：第 5 个字符不是十六进制数字");
        EXPECT_EQ(Submit(dlg, L"41 424", true), L"十六进制有误：第 6 个字符起的字节只有一位");
        EXPECT_EQ(Submit(dlg, L"", false), L"内容为空");
        // One byte over the limit of 16384, so this is the shortest input that must be refused for
        // its length.
        EXPECT_EQ(Submit(dlg, wxString(16385, 'a'), false), L"内容太长：最多 16384 字节");
        // None of the four refused inputs may have sent anything, not even the good bytes before
        // the bad digit. The short wait gives such bytes time to arrive.
        EXPECT_EQ(PumpReceive(client, 1, 300), "") << "sent although it did not parse";
        EXPECT_EQ(PumpReceive(other, 1, 100), "") << "sent to the other client";

        // The client goes while the dialog is open.
        client.Close();
        // Waits until the dialog's list has lost the client, so the send that follows is aimed at
        // a connection already known to be gone.
        ASSERT_TRUE(WaitClients(1));
        EXPECT_EQ(Submit(dlg, L"anyone?", false), L"发送失败");
        EXPECT_TRUE(dlg.IsShown() || dlg.GetReturnCode() != wxID_OK) << "a send ended it";
    });
    EXPECT_TRUE(m_hook.m_boxes.empty()) << "the dialog tells, no box";

    CPeer third;
    ASSERT_TRUE(third.Open(nPort));
    ASSERT_TRUE(WaitClients(2));
    // The clients left are other and third, hence two connections with three bytes each.
    WithDialog(ID_CLIENT_SEND_ALL, [&](CInputDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), L"发送给全部");
        EXPECT_EQ(Submit(dlg, L"all", false), L"已发送给 2 个连接，各 3 字节");
        EXPECT_EQ(PumpReceive(other, 3), "all");
        EXPECT_EQ(PumpReceive(third, 3), "all");
    });
}

TEST_F(WorkbenchTest, InformationCountsWhatCameAndWent) {
    const int nPort = Listen();
    const std::int64_t nBefore = NowMs();
    CPeer client;
    ASSERT_TRUE(client.Open(nPort));
    ASSERT_TRUE(WaitClients(1));
    const std::int64_t nAfter = NowMs();
    ASSERT_TRUE(client.SendAll("abc"));
    ASSERT_TRUE(WaitRows(1));
    ASSERT_TRUE(client.SendAll("de"));
    ASSERT_TRUE(WaitRows(2));
    SetAutoReply(true);
    ASSERT_TRUE(client.SendAll("f"));
    EXPECT_EQ(PumpReceive(client, 7), "recv ok");
    Clients()->SetSelection(0);
    WithDialog(ID_CLIENT_SEND, [&](CInputDlg& dlg) { Submit(dlg, L"xy", false); });
    EXPECT_EQ(PumpReceive(client, 2), "xy");

    m_pDlg->OnCommand(ID_CLIENT_INFO);
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    const std::wstring strInfo = m_hook.m_boxes[0].strText;
    EXPECT_EQ(m_hook.m_boxes[0].nIcon, 0);
    // Connected-since: one of the milliseconds around the connect, as local date and time.
    bool bTimeFits = false;
    for (std::int64_t t = nBefore; t <= nAfter && !bTimeFits; ++t) {
        const time_t s = static_cast<time_t>(t / 1000);
        struct tm parts {};
        localtime_r(&s, &parts);
        wchar_t sz[64];
        std::swprintf(sz, std::size(sz), L"%04d-%02d-%02d %02d:%02d:%02d.%03d",
                      parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                      parts.tm_min, parts.tm_sec, static_cast<int>(t % 1000));
        bTimeFits = strInfo == L"客户端：127.0.0.1:" + std::to_wstring(client.LocalPort()) +
                                   L"\n连接时间：" + sz + L"\n收到：3 块，6 字节\n发出：9 字节";
    }
    EXPECT_TRUE(bTimeFits) << testing::PrintToString(strInfo);

    // 断开 does what the button does.
    m_pDlg->OnCommand(ID_CLIENT_DISCONNECT);
    EXPECT_TRUE(client.SeesClose());
    EXPECT_TRUE(WaitClients(0));
}

// ---------------------------------------------------------------------------------------------
// The automatic reply

TEST_F(WorkbenchTest, ReplyTextIsChosenShownInTheTipAndNeverEmpty) {
    auto* pCheck = Ctl<wxCheckBox>(IDC_CHECK_AUTOREPLY);
    EXPECT_EQ(m_pDlg->GetReply(), "recv ok");
    EXPECT_EQ(pCheck->GetToolTipText(), L"回复内容：recv ok");
    EXPECT_EQ(pCheck->GetLabel(), L"自动回复");

    WithDialog(ID_REPLY_TEXT, [&](CInputDlg& dlg) {
        EXPECT_EQ(dlg.TextField()->GetValue(), L"recv ok") << "the current reply, as text";
        EXPECT_FALSE(dlg.HexCheck()->IsChecked());
        EXPECT_EQ(Submit(dlg, L"", false), L"回复内容不能为空");
        EXPECT_EQ(Submit(dlg, L"  ", true), L"回复内容不能为空");
        EXPECT_EQ(Submit(dlg, L"4F 4B 0D 0X", true), L"十六进制有误：第 11 个字符不是十六进制数字");
        EXPECT_EQ(m_pDlg->GetReply(), "recv ok") << "a refused reply was taken";
        Submit(dlg, L"4F 4B 0D 0A", true);
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK) << "an accepted reply ends the dialog";
    });
    EXPECT_EQ(m_pDlg->GetReply(), "OK\r\n");
    EXPECT_EQ(pCheck->GetToolTipText(), L"回复内容（十六进制）：4F 4B 0D 0A");
    EXPECT_EQ(pCheck->GetLabel(), L"自动回复");

    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(client.Open(nPort));
    ASSERT_TRUE(WaitClients(1));
    SetAutoReply(true);
    ASSERT_TRUE(client.SendAll("ping"));
    EXPECT_EQ(PumpReceive(client, 4), "OK\r\n");
    EXPECT_EQ(PumpReceive(client, 1, 200), "");

    WithDialog(ID_REPLY_TEXT, [&](CInputDlg& dlg) {
        EXPECT_EQ(dlg.TextField()->GetValue(), L"4F 4B 0D 0A") << "not plain text: as hex";
        EXPECT_TRUE(dlg.HexCheck()->IsChecked());
        Submit(dlg, L"好的", false);
    });
    EXPECT_EQ(pCheck->GetToolTipText(), L"回复内容：好的");
    ASSERT_TRUE(client.SendAll("ping"));
    EXPECT_EQ(PumpReceive(client, 6), "\xe5\xa5\xbd\xe7\x9a\x84");
}

}  // namespace
