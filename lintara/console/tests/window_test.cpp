// window_test.cpp - the server dialog's window under a private X server with real loopback
// clients: following the newest line, resizing, the status line, remembered settings.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dialog_templates.h"
#include "lintara/testing/files.h"
#include "lintara/testing/stderr_capture.h"
#include "resource_ids.h"
#include "tcpcustom.h"

namespace {

namespace fs = std::filesystem;

#ifdef LINTARA_TRACE
// Picks at build time whether the settings test also asks for the "settings: " text on stderr. A
// constant instead of an #ifdef around the check keeps that check compiled in either build.
constexpr bool kTraces = true;
#else
constexpr bool kTraces = false;
#endif

// Drives the fixture's dialog the way an operator and clients would: lines arrive from a real
// socket or through the receive callback, and the tests pump events until the effect shows.
// Nothing in the window changes on its own between pumps, so a check that depends on an event
// needs a Pump() or PumpUntil() before it. Googletest builds a new object for each test, so
// m_nLine starts at 0 again.
class WindowTest : public DialogFixture {
protected:
    wxString Status() { return Ctl<wxStaticText>(IDC_STATUS_LINE)->GetLabel(); }

    // One line from a real client, waited for until the list shows it.
    void Line(CPeer& client, const std::string& strText) {
        // Taken before the send, so the wait is for exactly one row more. Waiting here also keeps
        // lines apart: TCP has no message boundaries, and two lines sent without a pause could
        // arrive as one chunk and make one row.
        const std::size_t n = Recv()->GetCount();
        ASSERT_TRUE(client.SendAll(strText));
        ASSERT_TRUE(PumpUntil([&] { return Recv()->GetItemCount() == n + 1; })) << strText;
        // Until the list has been painted and its scroll bars have settled.
        Recv()->Update();
        Pump();
    }
    // Every seventh line is longer than the list is wide.
    void Lines(CPeer& client, int nCount) {
        for (int i = 0; i < nCount; ++i) {
            // The number runs on from call to call, so no two lines of a test are alike. After
            // Lines(client, 60) has used 0 to 59, the next call starts at 60 and its first long
            // line is 63.
            const int n = m_nLine++;
            // A failed ASSERT inside Line() leaves only Line(). This wrapper makes it leave this
            // loop as well, and callers wrap Lines() the same way for the same reason.
            ASSERT_NO_FATAL_FAILURE(Line(
                client, "line " + std::to_string(n) + std::string(n % 7 == 0 ? 300 : 10, 'x')));
        }
    }
    // The last row is in view whole.
    testing::AssertionResult AtEnd() {
        // Returning an AssertionResult lets a test use this with both EXPECT_TRUE and
        // EXPECT_FALSE. The message names the selection too, because a selected row stops the
        // following just as scrolling up does.
        CTextList* pList = Recv();
        if (pList->LastRowInView()) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "rows " << pList->GetVisibleRowsBegin() << " to " << pList->GetVisibleRowsEnd()
               << " of " << pList->GetItemCount() << " in view, "
               << (pList->HasSelectedEntry() ? "a row selected" : "none selected");
    }

    // The operator drags the vertical scroll bar's thumb to this row.
    void ScrollTo(std::size_t nRow) {
        CTextList* pList = Recv();
        // A drag reports its position while the thumb moves and once more when it is let go, so
        // both events are sent. Row 5 becomes the first one in view; for the last row, which
        // cannot be at the top of a full page, the tests expect the end of the list in view.
        for (const wxEventType type : {wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
            wxScrollWinEvent event(type, static_cast<int>(nRow), wxVERTICAL);
            event.SetEventObject(pList);
            pList->HandleWindowEvent(event);
        }
        pList->Update();
        Pump();
    }

    // The size is in dialog units, which wxWidgets scales by the dialog's font. Converting at each
    // call keeps the expected pixels right whatever font the X server offers.
    wxSize TemplateSize() { return m_pDlg->ConvertDialogToPixels(wxSize(326, 287)); }

    // A fresh dialog on the same settings, as after a restart.
    void Restart() {
        // Deleting the dialog destroys its child controls, so a pointer taken from Recv() or Ctl()
        // before this call must not be used after it. Tests that want their settings kept call
        // OnCancel() first.
        delete m_pDlg;
        Pump();
        m_pDlg = new CLintaraDlg();
        m_pDlg->Show();
        Pump();
    }

    // Number of the next line to send, and so also the count of lines numbered so far; the bounded
    // list's test relies on that second meaning.
    int m_nLine = 0;
};

// ---------------------------------------------------------------------------------------------
// Following the newest line

TEST_F(WindowTest, NewLinesAreFollowedUntilTheOperatorScrollsUpOrSelectsAndThenAgain) {
    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(client.Open(nPort));
    ASSERT_TRUE(WaitClients(1));
    CTextList* pList = Recv();
    ASSERT_NO_FATAL_FAILURE(Lines(client, 60));
    // Guards the test itself: if the 60 lines fitted into the view, the last row would be visible
    // without any scrolling and the next check would prove nothing.
    ASSERT_GT(pList->GetVisibleRowsBegin(), 0u) << "60 lines fit: the test shows nothing";
    EXPECT_TRUE(AtEnd()) << "not following the newest line";

    // Scrolled up: the view stays where the operator put it.
    ScrollTo(5);
    ASSERT_NO_FATAL_FAILURE(Lines(client, 10));
    // The top row is compared by index, which works here because no limit is set and the test
    // expects ten more rows to leave the earlier ones in place.
    EXPECT_EQ(pList->GetVisibleRowsBegin(), 5u);
    EXPECT_FALSE(AtEnd());

    // Back at the bottom, following resumes.
    ScrollTo(pList->GetItemCount() - 1);
    ASSERT_TRUE(AtEnd());
    ASSERT_NO_FATAL_FAILURE(Lines(client, 10));
    EXPECT_TRUE(AtEnd()) << "following did not resume at the bottom";

    // A line selected at the bottom keeps the view too, until nothing is selected.
    pList->SelectOnly(pList->GetItemCount() - 1);
    // The row was selected while the list stood at its end, so a view that now stays put can only
    // be held by the selection, not by an earlier scroll up.
    const std::size_t nTop = pList->GetVisibleRowsBegin();
    ASSERT_NO_FATAL_FAILURE(Lines(client, 10));
    EXPECT_EQ(pList->GetVisibleRowsBegin(), nTop);
    EXPECT_FALSE(AtEnd());
    // Ten rows came in below the view while the row was selected. The test therefore goes back to
    // the end besides clearing the selection, and the next three lines must be followed from
    // there.
    pList->DeselectAll();
    ScrollTo(pList->GetItemCount() - 1);
    ASSERT_NO_FATAL_FAILURE(Lines(client, 3));
    EXPECT_TRUE(AtEnd());

    // A dialog made shorter keeps the newest line in view.
    m_pDlg->SetClientSize(TemplateSize() + wxSize(0, 200));
    // Lets the taller layout settle before the next resize. Without this pump the two sizes could
    // fall together and the list would never really shrink by 200 pixels.
    Pump();
    m_pDlg->SetClientSize(TemplateSize());
    Pump();
    EXPECT_TRUE(AtEnd()) << "the newest line went below the view as the dialog shrank";
}

// The list exactly as high as its rows: the last is in view whole, and the next is followed.
TEST_F(WindowTest, RowsThatFillTheListExactlyAreStillFollowed) {
    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(client.Open(nPort));
    ASSERT_TRUE(WaitClients(1));
    CTextList* pList = Recv();
    const int nRows = 6;
    pList->SetClientSize(pList->GetClientSize().x, nRows * pList->RowHeight());
    Pump();
    ASSERT_EQ(pList->GetClientSize().y, nRows * pList->RowHeight());
    for (int i = 0; i < nRows; ++i) {
        ASSERT_NO_FATAL_FAILURE(Line(client, "fill " + std::to_string(i)));
    }
    ASSERT_EQ(pList->GetVisibleRowsBegin(), 0u);
    ASSERT_TRUE(AtEnd());
    ASSERT_NO_FATAL_FAILURE(Line(client, "one more"));
    EXPECT_EQ(pList->GetVisibleRowsBegin(), 1u) << "the newest line was not followed";
    EXPECT_TRUE(AtEnd());
}

TEST_F(WindowTest, TheBoundedListFollowsAsItsOldestRowsDrop) {
    CTextList* pList = Recv();
    // The limit of 2000 lies below the 3000 rows sent first, so the oldest ones have to go.
    pList->SetLimits(2000, 1u << 20);
    // Stands in for a connected client without a socket. The address is set because the expected
    // row text starts with it.
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.9";
    const auto send = [&](int nCount) {
        for (int i = 0; i < nCount; ++i) {
            const std::string strLine = "row " + std::to_string(m_nLine++);
            CLintaraDlg::OnClientReceive(m_pDlg, &client, strLine.data(),
                                         static_cast<int>(strLine.size()));
        }
        // Rows held plus rows dropped gives the number handled. The row count alone would not do,
        // since it stops growing at the limit: of 3000 lines, 1000 dropped and 2000 held would end
        // the wait.
        return PumpUntil([&] {
            return pList->GetRowCount() + pList->GetDroppedCount() ==
                   static_cast<std::size_t>(m_nLine);
        });
    };
    ASSERT_TRUE(send(3000));
    ASSERT_GT(pList->GetDroppedCount(), 0u);
    EXPECT_TRUE(AtEnd()) << "the drop left the view behind";
    const std::string strLast = "来自： 10.0.0.9  row " + std::to_string(m_nLine - 1);
    EXPECT_EQ(pList->GetString(pList->GetItemCount() - 1).utf8_string(), strLast);

    // Scrolled up, the rows in view stay in view while older ones drop.
    ScrollTo(pList->GetItemCount() - 300);
    // Text is compared instead of an index, because each dropped row shifts the indexes of those
    // after it. The row chosen is about 300 from the end and about 800 after the next 500 lines,
    // well inside the limit of 2000.
    const wxString strTop = pList->GetString(pList->GetVisibleRowsBegin());
    const std::uint64_t nDropped = pList->GetDroppedCount();
    ASSERT_TRUE(send(500));
    ASSERT_GT(pList->GetDroppedCount(), nDropped) << "no rows dropped while scrolled up";
    EXPECT_FALSE(AtEnd());
    EXPECT_EQ(pList->GetString(pList->GetVisibleRowsBegin()), strTop);
}

// ---------------------------------------------------------------------------------------------
// Resizing

TEST_F(WindowTest, ListsTakeTheExtraSizeAndTheTemplatePositionsHoldAtTheInitialSize) {
    EXPECT_TRUE(m_pDlg->HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(m_pDlg->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(m_pDlg->GetClientSize(), TemplateSize());
    const DlgTemplate* pTmpl = FindDlgTemplate(IDD_LINTARA_DIALOG);
    std::vector<wxRect> initial;
    // Taken before any resize. rectOf() below pairs entry i with control i of the template, so it
    // depends on the children being listed in the template's order.
    for (wxWindow* pChild : m_pDlg->GetChildren()) {
        initial.push_back(pChild->GetRect());
    }
    // Finds a control's first rectangle by its ID. An ID that the template lacks gives an empty
    // rectangle, which makes the comparison fail.
    const auto rectOf = [&](int nId) {
        for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
            if (pTmpl->pControls[i].nId == nId) {
                return initial[i];
            }
        }
        return wxRect();
    };

    const wxSize extra(400, 300);
    m_pDlg->SetClientSize(TemplateSize() + extra);
    Pump();
    ASSERT_EQ(m_pDlg->GetClientSize(), TemplateSize() + extra);
    // The 400 by 300 extra pixels are shared out by role: the receive list grows both ways, the
    // client list only in width, the status line and buttons move down by 300, and the port edit
    // stays.
    EXPECT_EQ(Recv()->GetSize(), rectOf(IDC_LIST_RECV).GetSize() + extra);
    EXPECT_EQ(Clients()->GetSize(), rectOf(IDC_LIST_CLIENTS).GetSize() + wxSize(extra.x, 0));
    EXPECT_EQ(Ctl(IDC_STATUS_LINE)->GetPosition().y, rectOf(IDC_STATUS_LINE).y + extra.y);
    for (const int nButton : {IDC_BTN_LISTEN, IDC_BTN_CLOSE, IDC_BTN_CLEAR}) {
        EXPECT_EQ(Ctl(nButton)->GetPosition().y, rectOf(nButton).y + extra.y) << nButton;
        // Moving down by the right amount is not enough, as the list above grows by the same 300
        // pixels; the buttons must also not end up higher than its bottom edge.
        EXPECT_GE(Ctl(nButton)->GetPosition().y, Recv()->GetRect().GetBottom()) << nButton;
    }
    EXPECT_EQ(Ctl(IDC_EDIT_PORT)->GetRect(), rectOf(IDC_EDIT_PORT)) << "the port edit moved";

    // Never below the template's size; back at it, everything is where the template says.
    m_pDlg->SetClientSize(TemplateSize() - wxSize(100, 100));
    Pump();
    // The size asked for was 100 pixels too small both ways, so the dialog has to hold it at the
    // minimum.
    EXPECT_EQ(m_pDlg->GetClientSize(), TemplateSize());
    std::size_t i = 0;
    for (wxWindow* pChild : m_pDlg->GetChildren()) {
        // Children and template controls are again paired by order. The index moves on here, so
        // the control number in a failure message counts from 1.
        const DlgControl& c = pTmpl->pControls[i++];
        EXPECT_EQ(pChild->GetPosition(), m_pDlg->ConvertDialogToPixels(wxPoint(c.x, c.y)))
            << "control " << i;
        EXPECT_EQ(pChild->GetSize(), m_pDlg->ConvertDialogToPixels(wxSize(c.cx, c.cy)))
            << "control " << i;
    }
}

TEST_F(WindowTest, ReceiveListScrollsSidewaysToItsLongestLine) {
    const int nPort = Listen();
    CPeer client;
    ASSERT_TRUE(client.Open(nPort));
    ASSERT_NO_FATAL_FAILURE(Line(client, std::string(1024, 'w')));
    CTextList* pList = Recv();
    const int nPage = pList->GetClientSize().x;
    // Each try repaints the list before it reads the range, since the scroll bar may get its range
    // only some time after the row has arrived.
    ASSERT_TRUE(PumpUntil([&] {
        pList->Refresh();
        pList->Update();
        return pList->GetScrollRange(wxHORIZONTAL) > nPage;
    })) << "no horizontal scroll bar for a 1024-byte line";
    // The thumb equals the visible width in pixels, so the range is in pixels too, and the
    // furthest offset is range minus page: a range of 7000 and a page of 700 would end at 6300.
    EXPECT_EQ(pList->GetScrollThumb(wxHORIZONTAL), nPage);

    wxScrollWinEvent event(wxEVT_SCROLLWIN_THUMBTRACK, 500, wxHORIZONTAL);
    event.SetEventObject(pList);
    pList->HandleWindowEvent(event);
    EXPECT_EQ(pList->GetHScroll(), 500);
    wxScrollWinEvent end(wxEVT_SCROLLWIN_BOTTOM, 0, wxHORIZONTAL);
    end.SetEventObject(pList);
    pList->HandleWindowEvent(end);
    EXPECT_EQ(pList->GetHScroll(), pList->GetScrollRange(wxHORIZONTAL) - nPage)
        << "scrolled past the longest line";
    // Vertical scrolling is still the list's own.
    EXPECT_EQ(pList->GetVisibleRowsBegin(), 0u);

    // Clearing must also take back the sideways offset. Left at its old value, it would push new
    // short lines out of view to the left.
    Click(IDC_BTN_CLEAR);
    EXPECT_EQ(pList->GetHScroll(), 0);
    EXPECT_LE(pList->GetScrollRange(wxHORIZONTAL), nPage);
}

// ---------------------------------------------------------------------------------------------
// The status line

TEST_F(WindowTest, StatusLineShowsThePortActuallyBoundAndTheTraffic) {
    EXPECT_EQ(Status(), L"未监听");
    // The edit takes numbers beyond the 16 bits of a port, and the status line must name the port
    // really bound: 99999 - 65536 = 34463.
    const struct {
        const wchar_t* pszTyped;
        int nExpected;  // 0: the system's pick
    } cases[] = {{L"0", 0}, {L"99999", 34463}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszTyped);
        SetPort(c.pszTyped);
        Click(IDC_BTN_LISTEN);
        // A fixed port can be in use on the test machine, so a box in that case skips it. The
        // boxes are cleared to leave none behind for later checks. With port 0 the system picks a
        // free one, and a box there is a failure.
        if (c.nExpected != 0 && !m_hook.m_boxes.empty()) {
            std::printf("port %d is held by another program: not tried\n", c.nExpected);
            m_hook.m_boxes.clear();
            continue;
        }
        ASSERT_TRUE(m_hook.m_boxes.empty());
        const wxString strHead = L"正在监听 0.0.0.0:";
        ASSERT_TRUE(Status().StartsWith(strHead)) << Status();
        long nShown = 0;
        // The number sits between the colon and the next blank, so a head followed by "34463  |"
        // reads as 34463.
        ASSERT_TRUE(Status().Mid(strHead.length()).BeforeFirst(' ').ToLong(&nShown));
        if (c.nExpected != 0) {
            EXPECT_EQ(nShown, c.nExpected);
        }
        CPeer client;
        // Connecting to the number shown is the real proof that it is the bound port and not
        // merely the typed one.
        ASSERT_TRUE(client.Open(static_cast<int>(nShown))) << "nothing listens where it says";
        ASSERT_TRUE(client.SendAll("12345"));
        // The counts come with the next redraw, a fraction of a second later.
        EXPECT_TRUE(PumpUntil([&] {
            return Status().Contains(L"客户端 1  |  接收 1 块 5 字节  |  发送 0 块 0 字节");
        })) << Status();
        // Closed before the next case, which listens afresh and expects its counts to start from
        // zero again.
        Click(IDC_BTN_CLOSE);
        EXPECT_EQ(Status(), L"未监听");
    }
}

TEST_F(WindowTest, FailedListenKeepsItsBoxAndTheStatusLineSaysWhy) {
    // Port 0 lets the system choose a free port, which this listener then holds. The dialog asked
    // to listen on it must fail with EADDRINUSE, without any fixed number that might clash.
    CTcpListener holder;
    holder.m_nPort = 0;
    ASSERT_EQ(holder.Open(), 1);
    SetPort(wxString::Format("%d", holder.BoundPort()));
    Click(IDC_BTN_LISTEN);
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_EQ(m_hook.m_boxes[0].strText, L"监听失败");
    EXPECT_EQ(m_hook.m_boxes[0].nIcon, wxICON_WARNING);
    // The box keeps its short text, while the status line adds the port and the system's own
    // message. strerror() supplies that message here, so the check does not depend on its wording.
    EXPECT_EQ(Status(), wxString::FromUTF8("未监听（端口 " + std::to_string(holder.BoundPort()) +
                                           " 监听失败：" + std::strerror(EADDRINUSE) + "）"));
    holder.Close(1, L"");
}

// ---------------------------------------------------------------------------------------------
// Remembered settings

TEST_F(WindowTest, SettingsSurviveARestart) {
    SetPort("99999");
    SetAutoReply(true);
    ASSERT_TRUE(m_pDlg->SetReply("pong"));
    m_pDlg->OnCommand(ID_RECV_SHOW_TIME);
    m_pDlg->SetClientSize(TemplateSize() + wxSize(120, 80));
    Pump();
    m_pDlg->OnCancel();
    ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
    // Written whole and renamed into place: nothing else is left beside it.
    EXPECT_EQ(lt::FileNames(SettingsFile().parent_path()),
              (std::vector<std::string>{"lintara.conf"}));

    Restart();
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_EDIT_PORT)->GetValue(), "99999");
    EXPECT_TRUE(Ctl<wxCheckBox>(IDC_CHECK_AUTOREPLY)->IsChecked());
    EXPECT_EQ(m_pDlg->GetReply(), "pong");
    EXPECT_TRUE(m_pDlg->GetRecvView().bTime);
    EXPECT_FALSE(m_pDlg->GetRecvView().bHex);
    EXPECT_EQ(m_pDlg->GetClientSize(), TemplateSize() + wxSize(120, 80));
    // And the controls stand as that size puts them.
    EXPECT_EQ(Recv()->GetSize(), m_pDlg->ConvertDialogToPixels(wxSize(288, 140)) + wxSize(120, 80));
    EXPECT_TRUE(m_hook.m_boxes.empty());
}

// A size remembered on a larger screen: the dialog opens whole on this one.
TEST_F(WindowTest, ASizeFromALargerScreenOpensTheDialogWithinThisOne) {
    const wxRect area = wxDisplay(0u).GetClientArea();
    std::filesystem::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile(), std::ios::binary)
        << "[window]\nwidth=" << area.width * 2 << "\nheight=" << area.height + 300 << "\n";
    Restart();
    const wxRect rect = m_pDlg->GetRect();
    EXPECT_TRUE(area.Contains(rect))
        << "the dialog at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
        << " on a work area of " << area.width << "x" << area.height;
    EXPECT_GT(m_pDlg->GetClientSize().x, TemplateSize().x) << "the size was not taken at all";
}

TEST_F(WindowTest, ABrokenOrUnreadableSettingsFileGivesTheDefaults) {
    const struct {
        const char* pszName;
        std::string contents;  // empty: a folder stands where the file should
        const char* pszNote;   // what the status line tells the operator
    } cases[] = {
        {"binary garbage", std::string("\x89PNG\r\n\x1a\n\xff\xfe\x00\x01", 12), "无法读取的行"},
        {"lines that are no settings", "[unterminated\nport\n=\n%%%\n", "无法读取的行"},
        {"values that do not read",
         "port=abc\nautoreply=yes\nreply=zz\nshow_time=2\n[window]\nwidth=-1\nheight=x\n",
         "设置中 6 项无法读取"},
        {"a folder in its place", "", "无法读取设置文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(SettingsFile());
        std::filesystem::create_directories(SettingsFile().parent_path());
        if (c.contents.empty()) {
            std::filesystem::create_directories(SettingsFile());
        } else {
            std::ofstream(SettingsFile(), std::ios::binary) << c.contents;
        }
        lt::CStderrCapture capture;
        Restart();
        EXPECT_EQ(Ctl<wxTextCtrl>(IDC_EDIT_PORT)->GetValue(), "8000");
        EXPECT_EQ(m_pDlg->Port(), 8000u);
        EXPECT_FALSE(Ctl<wxCheckBox>(IDC_CHECK_AUTOREPLY)->IsChecked());
        EXPECT_EQ(m_pDlg->GetReply(), "recv ok");
        EXPECT_FALSE(m_pDlg->GetRecvView().bTime);
        EXPECT_EQ(m_pDlg->GetClientSize(), TemplateSize());
        EXPECT_TRUE(m_hook.m_boxes.empty()) << "a box for a settings file";
        EXPECT_NE(Status().find(wxString::FromUTF8(c.pszNote)), wxString::npos) << Status();
        if (kTraces) {
            EXPECT_NE(capture.Text().find("settings: "), std::string::npos) << "no trace";
        }
        // Ending writes the settings afresh where it can, and ends anyway where it cannot.
        m_pDlg->OnCancel();
        EXPECT_EQ(m_pDlg->GetReturnCode(), wxID_CANCEL);
        EXPECT_TRUE(m_hook.m_boxes.empty());
    }
    // The file written over the broken one reads back.
    ASSERT_TRUE(std::filesystem::is_directory(SettingsFile()));
    std::filesystem::remove_all(SettingsFile());
    std::ofstream(SettingsFile(), std::ios::binary) << "\xff\xfe garbage";
    Restart();
    SetPort("4321");
    m_pDlg->OnCancel();
    Restart();
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_EDIT_PORT)->GetValue(), "4321");
}

TEST_F(WindowTest, ABadLineLeavesTheRestAndTheOperatorIsTold) {
    SetPort("4321");
    SetAutoReply(true);
    m_pDlg->OnCancel();
    std::string text = lt::ReadFile(SettingsFile());
    ASSERT_NE(text.find("port=4321\n"), std::string::npos) << text;
    // A byte that is no UTF-8 in a line of its own, and one in a value the program wrote.
    text.insert(text.find("port="), "note=\xff\xfe\n");
    std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << text;
    Restart();
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_EDIT_PORT)->GetValue(), "4321");
    EXPECT_TRUE(Ctl<wxCheckBox>(IDC_CHECK_AUTOREPLY)->IsChecked());
    EXPECT_NE(Status().find(wxString::FromUTF8("无法读取的行")), wxString::npos) << Status();
    EXPECT_TRUE(m_hook.m_boxes.empty());
    // Said once: 监听 has the line for the server.
    const int nPort = Listen();
    EXPECT_EQ(Status().find(wxString::FromUTF8("无法读取的行")), wxString::npos) << Status();
    m_pDlg->OnCancel();
    text = lt::ReadFile(SettingsFile());
    EXPECT_EQ(text.find('\xff'), std::string::npos) << "the bad line was kept";
    EXPECT_NE(text.find("port=" + std::to_string(nPort) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("autoreply=1\n"), std::string::npos) << text;
    // Told once: the next start has nothing to say.
    Restart();
    EXPECT_EQ(Status(), wxString::FromUTF8("未监听"));
}

TEST_F(WindowTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    const fs::path folder = SettingsFile().parent_path();
    struct Case {
        const char* pszName;
        std::function<bool()> fnMake;  // false: cannot be made here
    };
    const Case cases[] = {
        {"a named pipe in its place",
         [&] {
             fs::remove(SettingsFile());
             return ::mkfifo(SettingsFile().c_str(), 0600) == 0;
         }},
        {"no permission to read it",
         [&] {
             std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << "port=4321\n";
             fs::permissions(SettingsFile(), fs::perms::none);
             // Root reads it all the same.
             return lt::ReadFile(SettingsFile()).empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        fs::create_directories(folder);
        if (!c.fnMake()) {
            std::printf("skipped \"%s\": this user reads a file of mode 000\n", c.pszName);
            continue;
        }
        const fs::file_status before = fs::status(SettingsFile());
        Restart();
        EXPECT_EQ(Ctl<wxTextCtrl>(IDC_EDIT_PORT)->GetValue(), "8000");
        EXPECT_NE(Status().find(wxString::FromUTF8("无法读取设置文件")), wxString::npos)
            << Status();
        SetPort("5555");
        m_pDlg->OnCancel();
        EXPECT_EQ(fs::status(SettingsFile()).type(), before.type());
        EXPECT_EQ(fs::status(SettingsFile()).permissions(), before.permissions());
        EXPECT_EQ(lt::FileNames(folder), std::vector<std::string>{"lintara.conf"});
        fs::permissions(SettingsFile(), fs::perms::owner_all);
        fs::remove(SettingsFile());
    }
}

// A file system of its own for the settings folder; needs the right to mount one.
class SmallFileSystem {
public:
    explicit SmallFileSystem(fs::path dir) : m_dir(std::move(dir)) {
        fs::create_directories(m_dir);
        m_bMounted = Run("mount -t tmpfs -o size=64k tmpfs ");
    }
    ~SmallFileSystem() {
        if (m_bMounted) {
            Run("umount ");
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_bMounted; }
    bool ReadOnly(bool bOn) { return Run(bOn ? "mount -o remount,ro " : "mount -o remount,rw "); }

private:
    bool Run(const std::string& strCommand) const {
        return std::system((strCommand + "'" + m_dir.string() + "' 2>/dev/null").c_str()) == 0;
    }

    fs::path m_dir;
    bool m_bMounted = false;
};

TEST_F(WindowTest, OnAReadOnlyOrFullFileSystemTheLastGoodFileStays) {
    SmallFileSystem small(SettingsFile().parent_path());
    if (!small.Mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here (root can)";
    }
    SetPort("4321");
    m_pDlg->OnCancel();
    const std::string good = lt::ReadFile(SettingsFile());
    ASSERT_NE(good.find("port=4321\n"), std::string::npos);

    ASSERT_TRUE(small.ReadOnly(true));
    Restart();
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_EDIT_PORT)->GetValue(), "4321");
    EXPECT_NE(Status().find(wxString::FromUTF8("不可写")), wxString::npos) << Status();
    SetPort("5555");
    m_pDlg->OnCancel();
    EXPECT_EQ(lt::ReadFile(SettingsFile()), good);

    ASSERT_TRUE(small.ReadOnly(false));
    {
        // Filled to the last block.
        std::ofstream filler(SettingsFile().parent_path() / "filler", std::ios::binary);
        const std::string block(512, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               filler.flush()) {
        }
    }
    Restart();
    SetPort("6666");
    m_pDlg->OnCancel();
    EXPECT_EQ(lt::ReadFile(SettingsFile()), good);
    EXPECT_EQ(lt::FileNames(SettingsFile().parent_path()),
              (std::vector<std::string>{"filler", "lintara.conf"}))
        << "a temporary file stayed";
}

}  // namespace
