// lintaradlg_test.cpp - the real server dialog under a private X server, driven through its
// controls, its callbacks and real loopback clients; message boxes are intercepted.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "aboutdlg.h"
#include "dialog_fixture.h"
#include "lintara/testing/case_names.h"
#include "lintara/testing/stderr_capture.h"
#include "lintaradlg.h"
#include "port_text.h"
#include "received_text.h"
#include "resource_ids.h"
#include "resource_tables.h"
#include "tcpcustom.h"
#include "textlist.h"

namespace {

// A received row is this prefix, the sender's address, two spaces and the decoded text. Tests that
// read the text back skip exactly that many characters, so a change to the row format has to be
// made in those prefixes too.
const std::wstring kFrom = L"来自： ";

class DialogTest : public DialogFixture {
protected:
    // Copies the entries in list order with duplicates kept, so a comparison covers order and
    // count as well as text.
    std::vector<std::wstring> ClientEntries() {
        std::vector<std::wstring> v;
        for (std::size_t i = 0; i < Clients()->GetCount(); ++i) {
            v.push_back(Clients()->GetString(i).ToStdWstring());
        }
        return v;
    }
    // The empty list is answered first because n is unsigned: n - 1 would wrap to a huge index.
    std::wstring LastRow() {
        const std::size_t n = Recv()->GetCount();
        return n == 0 ? std::wstring() : Recv()->GetString(n - 1).ToStdWstring();
    }

    // The three enabled flags as one value, in the order Listen, Close, Disconnect, so that one
    // comparison catches a wrong combination. {true, false, false} is the state at start and again
    // after Close; {false, true, false} is a running server that has had no client yet.
    struct Buttons {
        bool bListen, bClose, bDisconnect;
        bool operator==(const Buttons&) const = default;
    };
    Buttons ButtonStates() {
        return {m_pDlg->m_btnListen->IsEnabled(), m_pDlg->m_btnClose->IsEnabled(),
                m_pDlg->m_btnDisconnect->IsEnabled()};
    }
};

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(DialogTest, StartsAsTheTableSays) {
    EXPECT_EQ(m_pDlg->GetLabel(), wxString(L"TCP服务端"));
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_EDIT_PORT)->GetValue(), "8000");
    EXPECT_EQ(m_pDlg->Port(), 8000u);
    EXPECT_EQ(ButtonStates(), (Buttons{true, false, false}));
    EXPECT_FALSE(Ctl<wxCheckBox>(IDC_CHECK_AUTOREPLY)->IsChecked());
    EXPECT_EQ(m_pDlg->m_editAddress->GetValue().ToStdWstring(), CLintaraDlg::GetLocalAddresses());
    EXPECT_EQ(m_pDlg->GetDefaultItem(), nullptr) << "no default button";
    EXPECT_EQ(Clients()->GetCount(), 0u);
    EXPECT_EQ(Recv()->GetCount(), 0u);
}

// Walks the dialog's children and the template's table side by side. This relies on wxWidgets
// keeping children in creation order, so a control created out of table order fails here even if
// it stands in the right place.
TEST_F(DialogTest, ControlsStandInTableOrderAtTheirDialogUnits) {
    const DlgTemplate* pTmpl = FindDlgTemplate(IDD_LINTARA_DIALOG);
    ASSERT_NE(pTmpl, nullptr);
    const wxWindowList& children = m_pDlg->GetChildren();
    ASSERT_EQ(children.size(), pTmpl->nControls);
    std::size_t i = 0;
    std::vector<int> tabOrder;
    for (wxWindow* pChild : children) {
        const DlgControl& c = pTmpl->pControls[i++];
        // Controls with the id IDC_STATIC have no id of their own to compare. Their position and
        // size are still checked below.
        if (c.nId != IDC_STATIC) {
            EXPECT_EQ(pChild->GetId(), c.nId);
        }
        EXPECT_EQ(pChild->GetPosition(), m_pDlg->ConvertDialogToPixels(wxPoint(c.x, c.y)))
            << "control " << i;
        EXPECT_EQ(pChild->GetSize(), m_pDlg->ConvertDialogToPixels(wxSize(c.cx, c.cy)))
            << "control " << i;
        // False for disabled controls, so what is collected is the order Tab follows right now,
        // not the whole table.
        if (pChild->CanAcceptFocusFromKeyboard()) {
            tabOrder.push_back(pChild->GetId());
        }
    }
    const std::vector<int> expected = {IDC_EDIT_PORT,    IDC_LIST_RECV,       IDC_BTN_LISTEN,
                                       IDC_LIST_CLIENTS, IDC_CHECK_AUTOREPLY, IDC_EDIT_ADDRESS,
                                       IDC_BTN_CLEAR};
    // Close and Disconnect are disabled at start, so they are not in the order yet.
    EXPECT_EQ(tabOrder, expected);
    EXPECT_EQ(m_pDlg->GetClientSize(), m_pDlg->ConvertDialogToPixels(wxSize(326, 287)));
}

TEST_F(DialogTest, ListsDrawTheirBorder) {
    // What is on the screen across the left edge of each list, one pixel either side: a
    // border is a pixel that is neither the dialog's background nor the list's.
    for (CTextList* pList : {Clients(), Recv()}) {
        // Inflated by one pixel, so column 0 of the picture lies just outside the list, column 1
        // is the list's own first pixel, and column 5 lies four pixels further in.
        const wxRect r = pList->GetScreenRect().Inflate(1);
        const int y = r.height / 2;
        wxImage image;
        // Captures image by reference, so it reads whatever picture the wait below took last. The
        // packed value compares directly with GetRGB of the two background colours.
        const auto rgb = [&](int x) {
            return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)).GetRGB();
        };
        const wxUint32 nOutside = m_pDlg->GetBackgroundColour().GetRGB();
        const wxUint32 nInside = pList->GetBackgroundColour().GetRGB();
        // The window may reach the screen a little later on a loaded machine.
        ASSERT_TRUE(PumpUntil([&] {
            // Refresh only marks the window for repainting; Update has it painted now, so that
            // this try does not copy an older picture.
            m_pDlg->Refresh();
            m_pDlg->Update();
            wxBitmap bitmap(r.width, r.height);
            {
                // The inner block ends the memory DC before the bitmap is converted: a bitmap
                // should not be read while it is still selected into a DC.
                wxScreenDC screen;
                wxMemoryDC mem(bitmap);
                mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
            }
            image = bitmap.ConvertToImage();
            // Column 5 is past the border, so the list's background colour there shows that the
            // list itself has been drawn. Looking for the border any sooner could judge an
            // unpainted window.
            return rgb(5) == nInside;
        })) << "list "
            << pList->GetId() << " is not on the screen";
        bool bBorder = false;
        // Columns 0 to 2 are the pixel outside and the first two of the list. One of them in a
        // third colour is enough, so the exact border colour is left to the theme.
        for (int x = 0; x < 3; ++x) {
            bBorder = bBorder || (rgb(x) != nOutside && rgb(x) != nInside);
        }
        EXPECT_TRUE(bBorder) << "list " << pList->GetId() << " shows no border";
    }
}

// ---------------------------------------------------------------------------------------------
// Received lines

TEST_F(DialogTest, EveryChunkBecomesOneLine) {
    // Text ends at the first zero byte, so "ab\0cd" shows as "ab" and a leading zero gives a row
    // with an empty text. The strings with zeros need their explicit length, or std::string would
    // stop there itself. The six UTF-8 bytes would also pair up as GBK characters, so their case
    // holds only if UTF-8 is preferred; the four GBK bytes are not valid UTF-8. Bytes valid in
    // neither give one U+FFFD each.
    const struct {
        const char* pszName;
        const wchar_t* pszAddress;
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"five letters", L"10.0.0.1", "hello", kFrom + L"10.0.0.1  hello"},
        {"zero byte inside", L"10.0.0.1", std::string("ab\0cd", 5), kFrom + L"10.0.0.1  ab"},
        {"zero byte first", L"10.0.0.2", std::string("\0cd", 3), kFrom + L"10.0.0.2  "},
        {"full chunk", L"192.168.100.200", std::string(1024, 'z'),
         kFrom + L"192.168.100.200  " + std::wstring(1024, L'z')},
        {"gbk", L"10.0.0.3", "\xc4\xe3\xba\xc3", kFrom + L"10.0.0.3  你好"},
        {"utf8", L"10.0.0.3", "\xe4\xbd\xa0\xe5\xa5\xbd", kFrom + L"10.0.0.3  你好"},
        {"invalid", L"10.0.0.3", "\xff\xfe", kFrom + L"10.0.0.3  \uFFFD\uFFFD"},
    };
    std::size_t nRows = 0;
    for (const auto& c : cases) {
        // A client object that was never connected is enough: the callback is called directly, as
        // a worker would, and takes the address from the object.
        CTcpCustom client;
        client.m_strAddress = c.pszAddress;
        CLintaraDlg::OnClientReceive(m_pDlg, &client, c.bytes.data(),
                                     static_cast<int>(c.bytes.size()));
        // Waits for this case's row before the next chunk goes in, so that LastRow belongs to this
        // case.
        ASSERT_TRUE(WaitRows(++nRows)) << c.pszName;
        EXPECT_EQ(LastRow(), c.expected) << c.pszName;
    }
    Pump();
    // GetCount is what the list stores and GetItemCount what the control shows. The two may differ
    // until events have been processed, hence the Pump before this check.
    EXPECT_EQ(Recv()->GetItemCount(), nRows) << "rows not shown after the pass";
    EXPECT_TRUE(m_hook.m_boxes.empty());
    Click(IDC_BTN_CLEAR);
    EXPECT_EQ(Recv()->GetCount(), 0u);
    EXPECT_EQ(Recv()->GetItemCount(), 0u);
}

TEST_F(DialogTest, ReceiveListDropsItsOldestRowsAndSaysHowMany) {
    // The list's bounds, small: rows go a block of 1024 at a time, the newest always stay.
    const struct {
        const char* pszName;
        std::size_t nMaxRows, nMaxBytes, nAppend;
        std::uint64_t nDropped;
    } cases[] = {
        {"within both bounds", 5000, 1u << 20, 3000, 0},
        {"past the row bound", 2000, 1u << 20, 5000, 3072},
        {"past the byte bound", 100000, 20000, 3000, 1024},
    };
    for (const auto& c : cases) {
        CTextList* pList = Recv();
        // Clear must also set the dropped count back to zero: the last case expects 1024, not the
        // 3072 of the case before added to it.
        pList->Clear();
        pList->SetLimits(c.nMaxRows, c.nMaxBytes);
        for (std::size_t i = 0; i < c.nAppend; ++i) {
            pList->Append(wxString::Format("row %05zu", i));  // 9 bytes
        }
        Pump();
        // For 5000 rows against a bound of 2000, two blocks would leave 2952, so three go: 5000 -
        // 3072 = 1928. For 3000 rows of 9 bytes, 27000 bytes against 20000, one block is enough:
        // 1976 rows or 17784 bytes.
        const std::size_t nKept = c.nAppend - static_cast<std::size_t>(c.nDropped);
        EXPECT_EQ(pList->GetDroppedCount(), c.nDropped) << c.pszName;
        ASSERT_EQ(pList->GetRowCount(), nKept) << c.pszName;
        EXPECT_LE(pList->GetRowCount(), c.nMaxRows) << c.pszName;
        EXPECT_LE(pList->GetRowCount() * 9, c.nMaxBytes) << c.pszName;
        // Once rows have gone, a note stands at index 0. It counts in GetCount but not in
        // GetRowCount, and it moves the real rows down by one, so nNote is also the index of the
        // oldest row kept.
        const std::size_t nNote = c.nDropped > 0 ? 1 : 0;
        ASSERT_EQ(pList->GetCount(), nKept + nNote) << c.pszName;
        EXPECT_EQ(pList->GetItemCount(), pList->GetCount()) << c.pszName << ": not shown";
        if (nNote == 1) {
            EXPECT_EQ(pList->GetString(0).ToStdWstring(),
                      L"（已省略最早的 " + std::to_wstring(c.nDropped) + L" 行）")
                << c.pszName;
        }
        // Rows are numbered from 0, so the oldest one left carries the number of rows dropped:
        // after 3072 drops it is "row 03072".
        EXPECT_EQ(pList->GetString(nNote),
                  wxString::Format("row %05llu", static_cast<unsigned long long>(c.nDropped)))
            << c.pszName << ": the oldest row kept";
        EXPECT_EQ(pList->GetString(pList->GetCount() - 1),
                  wxString::Format("row %05zu", c.nAppend - 1))
            << c.pszName << ": the newest row";
    }

    // The note is kept up to date, and a selected row stays selected as the rows above go.
    CTextList* pList = Recv();
    pList->Clear();
    // The row bound is two blocks exactly. The byte bound is far away (2048 rows are 18432 bytes),
    // so only the row bound acts from here on.
    pList->SetLimits(2048, 1u << 20);
    for (std::size_t i = 0; i < 2048; ++i) {
        pList->Append(wxString::Format("row %05zu", i));
    }
    Pump();
    // Nothing has been dropped yet and there is no note, so index 1500 is row 1500. The next 1024
    // rows push out rows 0 to 1023 and bring the note, which should put it at 1500 - 1024 + 1 =
    // 477. The block after that takes rows 1024 to 2047, and row 1500 with them.
    pList->SetSelection(1500);
    for (std::size_t i = 2048; i < 2048 + 1024; ++i) {
        pList->Append(wxString::Format("row %05zu", i));
    }
    Pump();
    EXPECT_EQ(pList->GetString(0).ToStdWstring(), L"（已省略最早的 1024 行）");
    ASSERT_NE(pList->GetSelection(), wxNOT_FOUND);
    // Checked by text, not by index: the selection must follow the row to its new place.
    EXPECT_EQ(pList->GetString(static_cast<std::size_t>(pList->GetSelection())), "row 01500");
    for (std::size_t i = 3072; i < 3072 + 1024; ++i) {
        pList->Append(wxString::Format("row %05zu", i));
    }
    Pump();
    EXPECT_EQ(pList->GetString(0).ToStdWstring(), L"（已省略最早的 2048 行）");
    EXPECT_EQ(pList->GetSelection(), wxNOT_FOUND) << "the selected row went";

    Click(IDC_BTN_CLEAR);
    EXPECT_EQ(pList->GetCount(), 0u);
    // The Clear button also forgets the dropped rows, so no note is left in the emptied list.
    EXPECT_EQ(pList->GetDroppedCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Client entries

TEST_F(DialogTest, ClientEntriesComeAndGoByExactText) {
    // The first address is a prefix of the other two, and those two are equal. Removing by prefix
    // would take the wrong entry, and removing every match would take two where one client left.
    CTcpCustom a, b, c;
    a.m_strAddress = L"10.0.0.1";
    b.m_strAddress = L"10.0.0.12";
    c.m_strAddress = L"10.0.0.12";
    CLintaraDlg::OnClientConnect(m_pDlg, &a);
    CLintaraDlg::OnClientConnect(m_pDlg, &b);
    CLintaraDlg::OnClientConnect(m_pDlg, &c);
    ASSERT_TRUE(WaitClients(3));
    EXPECT_EQ(Clients()->GetItemCount(), 3u) << "entries stored but not shown";
    EXPECT_TRUE(m_pDlg->m_btnDisconnect->IsEnabled());

    CLintaraDlg::OnClientDisconnect(m_pDlg, &a);
    ASSERT_TRUE(WaitClients(2));
    EXPECT_EQ(ClientEntries(), (std::vector<std::wstring>{L"10.0.0.12", L"10.0.0.12"}));

    // A failing connection reports error then disconnect: only the disconnect removes.
    CLintaraDlg::OnClientError(m_pDlg, &b, 104);
    CLintaraDlg::OnClientDisconnect(m_pDlg, &b);
    ASSERT_TRUE(WaitClients(1));
    Pump();
    EXPECT_EQ(ClientEntries(), (std::vector<std::wstring>{L"10.0.0.12"}));

    CLintaraDlg::OnClientDisconnect(m_pDlg, &a);  // no entry any more: nothing happens
    Pump();
    EXPECT_EQ(ClientEntries(), (std::vector<std::wstring>{L"10.0.0.12"}));
    // Listen was never pressed, so Close stays disabled, while the first connect enabled
    // Disconnect and the later removals left it so.
    EXPECT_EQ(ButtonStates(), (Buttons{true, false, true}));
}

TEST_F(DialogTest, SelectedClientThatLeavesTakesTheSelectionWithIt) {
    CTcpCustom a, b, c;
    for (CTcpCustom* p : {&a, &b, &c}) {
        p->m_strAddress = L"10.0.0.1";
        CLintaraDlg::OnClientConnect(m_pDlg, p);
    }
    ASSERT_TRUE(WaitClients(3));
    Clients()->SetSelection(2);
    CLintaraDlg::OnClientDisconnect(m_pDlg, &a);
    ASSERT_TRUE(WaitClients(2));
    Pump();
    EXPECT_EQ(Clients()->GetSelection(), 1) << "the selection left its client";
    CLintaraDlg::OnClientDisconnect(m_pDlg, &c);
    ASSERT_TRUE(WaitClients(1));
    Pump();
    EXPECT_EQ(Clients()->GetSelection(), wxNOT_FOUND) << "a client never picked is selected";
    Click(IDC_BTN_DISCONNECT);
    Pump();
    EXPECT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_TRUE(!m_hook.m_boxes.empty() && m_hook.m_boxes[0].strText == L"请选中一个连接");
    CLintaraDlg::OnClientDisconnect(m_pDlg, &b);
    ASSERT_TRUE(WaitClients(0));
}

// Three presses of Disconnect in three states: an empty list, an entry with none selected, and a
// selected entry without a connection behind it. The first two each give their own message and the
// third gives none, so two boxes are expected.
TEST_F(DialogTest, DisconnectAnswersEmptyListAndNoSelection) {
    CTcpCustom a;
    a.m_strAddress = L"10.0.0.1";
    CLintaraDlg::OnClientConnect(m_pDlg, &a);
    ASSERT_TRUE(WaitClients(1));
    CLintaraDlg::OnClientDisconnect(m_pDlg, &a);
    ASSERT_TRUE(WaitClients(0));
    ASSERT_TRUE(m_pDlg->m_btnDisconnect->IsEnabled()) << "stays enabled on an empty list";

    Click(IDC_BTN_DISCONNECT);
    CLintaraDlg::OnClientConnect(m_pDlg, &a);
    ASSERT_TRUE(WaitClients(1));
    Clients()->SetSelection(wxNOT_FOUND);
    Click(IDC_BTN_DISCONNECT);
    // A selected entry that the listener does not have: nothing happens, the entry stays.
    Clients()->SetSelection(0);
    Click(IDC_BTN_DISCONNECT);
    Pump();

    const std::wstring strTitle = wxTheApp->GetAppName().ToStdWstring();
    ASSERT_EQ(m_hook.m_boxes.size(), 2u);
    EXPECT_EQ(m_hook.m_boxes[0].strText, L"当前没有连接");
    EXPECT_EQ(m_hook.m_boxes[1].strText, L"请选中一个连接");
    for (const CBoxHook::Box& box : m_hook.m_boxes) {
        EXPECT_EQ(box.strCaption, strTitle);
        EXPECT_EQ(box.nIcon, 0) << "the box draws no icon without an icon flag";
    }
    EXPECT_EQ(ClientEntries(), (std::vector<std::wstring>{L"10.0.0.1"}));
}

// ---------------------------------------------------------------------------------------------
// Port exchange

TEST_F(DialogTest, PortTextIsReadAsAnUnsignedNumber) {
    const struct {
        const wchar_t* pszText;
        bool bRead;
        std::uint32_t nPort;  // m_nPort afterwards
    } cases[] = {
        {L"8001x", true, 8001},     {L" 9000", true, 9000},
        {L"-1", true, 4294967295u}, {L"abc", false, 4294967295u},
        {L"", false, 4294967295u},  {L"+12", true, 12},
        {L"-", false, 12},
    };
    wxWindow* pPort = Ctl(IDC_EDIT_PORT);
    wxWindow* pClear = Ctl(IDC_BTN_CLEAR);
    for (const auto& c : cases) {
        m_hook.m_boxes.clear();
        SetPort(c.pszText);
        pClear->SetFocus();
        EXPECT_EQ(m_pDlg->UpdateData(true), c.bRead) << c.pszText;
        EXPECT_EQ(m_pDlg->Port(), c.nPort) << c.pszText;
        if (c.bRead) {
            EXPECT_TRUE(m_hook.m_boxes.empty()) << c.pszText;
            EXPECT_EQ(wxWindow::FindFocus(), pClear) << c.pszText;
        } else {
            ASSERT_EQ(m_hook.m_boxes.size(), 1u) << c.pszText;
            EXPECT_EQ(m_hook.m_boxes[0].strText, L"Please enter a positive integer.");
            EXPECT_EQ(m_hook.m_boxes[0].strCaption, wxTheApp->GetAppName().ToStdWstring());
            EXPECT_EQ(wxWindow::FindFocus(), pPort) << c.pszText << ": the focus goes to the port";
        }
    }
}

TEST_F(DialogTest, ListenUsesTheLowSixteenBitsAndTheLastGoodPort) {
    // "-1" is 4294967295: the server listens on 65535.
    SetPort("-1");
    Click(IDC_BTN_LISTEN);
    // A box here means the listen failed, most likely because something else holds the port. This
    // number cannot be swapped for a free one, as it follows from the text "-1".
    if (!m_hook.m_boxes.empty()) {
        GTEST_SKIP() << "port 65535 is taken on this machine";
    }
    {
        CPeer client;
        EXPECT_TRUE(client.Open(65535));
        EXPECT_TRUE(WaitClients(1));
    }
    Click(IDC_BTN_CLOSE);

    // A text without a number: the message, then the server starts on the last good port.
    const int nPort = FreePort();
    // Digits followed by a letter read as the digits. UpdateData stores the number as the last
    // good port without starting the server, which sets up the failed read that follows.
    SetPort(wxString::Format("%dx", nPort));
    ASSERT_TRUE(m_pDlg->UpdateData(true));
    SetPort("no number");
    Click(IDC_BTN_LISTEN);
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_EQ(m_hook.m_boxes[0].strText, L"Please enter a positive integer.");
    // The failed read shows its message but does not stop Listen: m_nPort still holds nPort, and
    // the client below connects to it.
    EXPECT_EQ(ButtonStates(), (Buttons{false, true, false})) << "Listen went on";
    CPeer client;
    EXPECT_TRUE(client.Open(nPort));
    EXPECT_TRUE(WaitClients(1));
}

// ---------------------------------------------------------------------------------------------
// The running server with real clients

TEST_F(DialogTest, ListenClientsRepliesDisconnectAndClose) {
    const int nPort = Listen();
    // Disconnect stays disabled until the first client arrives, though the server is running.
    EXPECT_EQ(ButtonStates(), (Buttons{false, true, false}));

    CPeer first, second;
    ASSERT_TRUE(first.Open(nPort));
    ASSERT_TRUE(WaitClients(1));
    EXPECT_EQ(ButtonStates(), (Buttons{false, true, true}));

    ASSERT_TRUE(first.SendAll("hello"));
    ASSERT_TRUE(WaitRows(1));
    EXPECT_EQ(LastRow(), kFrom + L"127.0.0.1  hello");
    EXPECT_EQ(PumpReceive(first, 1, 200), "") << "no reply while the box is unchecked";

    SetAutoReply(true);
    // Each reply is read before the next ping is sent. Sent back to back, two pings could arrive
    // as one chunk and get one reply between them.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(first.SendAll("ping"));
        EXPECT_EQ(PumpReceive(first, 7), "recv ok");
    }
    EXPECT_EQ(PumpReceive(first, 1, 200), "") << "one reply per chunk";

    // Two clients from one host: equal entries; Disconnect closes the one selected.
    ASSERT_TRUE(second.Open(nPort));
    ASSERT_TRUE(WaitClients(2));
    EXPECT_EQ(ClientEntries(), (std::vector<std::wstring>{L"127.0.0.1", L"127.0.0.1"}));
    // Both entries have the same text, so only the index can tell the two connections apart. Index
    // 1 is the one that was opened second.
    Clients()->SetSelection(1);
    Click(IDC_BTN_DISCONNECT);
    EXPECT_TRUE(second.SeesClose());
    ASSERT_TRUE(WaitClients(1));
    ASSERT_TRUE(first.SendAll("still here"));
    EXPECT_EQ(PumpReceive(first, 7), "recv ok");
    // One row from "hello", three from the pings and this one make five.
    ASSERT_TRUE(WaitRows(5));
    EXPECT_EQ(LastRow(), kFrom + L"127.0.0.1  still here");

    // A client that comes and goes.
    {
        CPeer brief;
        ASSERT_TRUE(brief.Open(nPort));
        // The entry has to be seen arriving first. Without this wait, the later wait for one
        // client could succeed before the brief client had been listed at all.
        ASSERT_TRUE(WaitClients(2));
    }
    ASSERT_TRUE(WaitClients(1));

    CPeer third;
    ASSERT_TRUE(third.Open(nPort));
    ASSERT_TRUE(WaitClients(2));
    Click(IDC_BTN_CLOSE);
    EXPECT_TRUE(first.SeesClose());
    EXPECT_TRUE(third.SeesClose());
    // Close itself empties both lists; there is no WaitClients before this check.
    EXPECT_EQ(Clients()->GetCount(), 0u);
    EXPECT_EQ(Recv()->GetCount(), 0u);
    EXPECT_EQ(ButtonStates(), (Buttons{true, false, false}));
    EXPECT_TRUE(m_hook.m_boxes.empty());

    // And once more.
    const int nAgain = Listen();
    CPeer fourth;
    ASSERT_TRUE(fourth.Open(nAgain));
    EXPECT_TRUE(WaitClients(1));
}

TEST_F(DialogTest, ManyClientsEachChunkOneLineInOrder) {
    // Ten clients interleave numbered tokens; the rows of one client, read in list order,
    // must give back exactly what it sent, and every row belongs to one client.
    constexpr int kClients = 10;
    constexpr int kTokens = 200;
    const int nPort = Listen();
    std::vector<std::unique_ptr<CPeer>> clients;
    for (int k = 0; k < kClients; ++k) {
        clients.push_back(std::make_unique<CPeer>());
        ASSERT_TRUE(clients.back()->Open(nPort));
        // Each client is listed before the next one connects.
        ASSERT_TRUE(WaitClients(static_cast<std::size_t>(k) + 1));
    }
    std::vector<std::string> sent(kClients);
    for (int i = 0; i < kTokens; ++i) {
        for (int k = 0; k < kClients; ++k) {
            char token[32];
            std::snprintf(token, sizeof token, "c%d:%d;", k, i);
            ASSERT_TRUE(clients[static_cast<std::size_t>(k)]->SendAll(token));
            sent[static_cast<std::size_t>(k)] += token;
        }
        if (i % 20 == 0) {
            // Handling some messages between the rounds mixes the dialog's work with the arrival
            // of new chunks, instead of leaving it all to the end.
            Pump();
        }
    }
    std::size_t nBytes = 0;
    for (const std::string& s : sent) {
        nBytes += s.size();
    }
    const std::wstring strPrefix = kFrom + L"127.0.0.1  ";
    std::vector<std::string> got(kClients);
    // TCP may join or split tokens, so the number of rows cannot be foretold, but the number of
    // bytes can. The tokens are ASCII, so characters in the rows and bytes sent are the same
    // count.
    ASSERT_TRUE(PumpUntil([&] {
        std::size_t n = 0;
        for (std::size_t r = 0; r < Recv()->GetCount(); ++r) {
            n += Recv()->GetString(r).size() - strPrefix.size();
        }
        return n >= nBytes;
    }));
    for (std::size_t r = 0; r < Recv()->GetCount(); ++r) {
        const std::wstring strRow = Recv()->GetString(r).ToStdWstring();
        ASSERT_EQ(strRow.compare(0, strPrefix.size(), strPrefix), 0) << r;
        const std::string text(strRow.begin() + static_cast<std::ptrdiff_t>(strPrefix.size()),
                               strRow.end());
        ASSERT_FALSE(text.empty()) << "row " << r << " is empty";
        const int k = std::stoi(text.substr(1));
        ASSERT_TRUE(k >= 0 && k < kClients) << text;
        // A chunk is what one socket delivered, so one row never mixes two clients.
        for (std::size_t pos = 0; (pos = text.find('c', pos)) != std::string::npos; ++pos) {
            EXPECT_EQ(std::stoi(text.substr(pos + 1)), k) << "row " << r << " mixes clients";
        }
        got[static_cast<std::size_t>(k)] += text;
    }
    for (int k = 0; k < kClients; ++k) {
        // Comparing the whole text catches a lost, repeated or reordered piece, wherever the
        // chunks were cut.
        EXPECT_EQ(got[static_cast<std::size_t>(k)], sent[static_cast<std::size_t>(k)]) << k;
    }
    Pump();
    EXPECT_EQ(Recv()->GetItemCount(), Recv()->GetCount()) << "rows stored but not shown";
}

TEST_F(DialogTest, ListenOnATakenPortFails) {
    {
        // The block keeps this listener, and with it the port, until the click has been handled.
        lt::CPlainListener taken;
        ASSERT_TRUE(taken.Open(1));
        SetPort(wxString::Format("%d", taken.Port()));
        Click(IDC_BTN_LISTEN);
    }
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_EQ(m_hook.m_boxes[0].strText, L"监听失败");
    EXPECT_EQ(m_hook.m_boxes[0].nIcon, wxICON_WARNING);
    EXPECT_EQ(m_hook.m_boxes[0].strCaption, wxTheApp->GetAppName().ToStdWstring());
    EXPECT_EQ(ButtonStates(), (Buttons{true, false, false}));
    // Listen can be pressed again.
    m_hook.m_boxes.clear();
    Listen();
    EXPECT_EQ(ButtonStates(), (Buttons{false, true, false}));
}

TEST_F(DialogTest, LateMessagesAfterCloseStillCount) {
    Listen();
    Click(IDC_BTN_CLOSE);
    SetAutoReply(true);
    CTcpCustom gone;
    gone.m_strAddress = L"10.0.0.9";
    // The server is closed and this client was never in it, yet the chunk still becomes a row.
    // With the automatic reply on, the reply then has no connection to go to, which gives the one
    // warning box.
    CLintaraDlg::OnClientReceive(m_pDlg, &gone, "late", 4);
    ASSERT_TRUE(WaitRows(1));
    EXPECT_EQ(LastRow(), kFrom + L"10.0.0.9  late");
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_EQ(m_hook.m_boxes[0].strText, L"发送失败");
    EXPECT_EQ(m_hook.m_boxes[0].nIcon, wxICON_WARNING);

    CLintaraDlg::OnClientConnect(m_pDlg, &gone);
    ASSERT_TRUE(WaitClients(1));
    // A late connect is listed and enables Disconnect, but it must not make the dialog look as if
    // it were listening: Listen stays enabled and Close disabled.
    EXPECT_EQ(ButtonStates(), (Buttons{true, false, true}));
}

TEST_F(DialogTest, ReplyNeverReachesAClientAcceptedLater) {
    const int nPort = Listen();
    const CClientRoster& roster = m_pDlg->Session().Roster();
    std::uint64_t nOldSerial = 0;
    {
        CPeer old;
        ASSERT_TRUE(old.Open(nPort));
        ASSERT_TRUE(old.SendAll("a"));
        ASSERT_TRUE(WaitRows(1));
        ASSERT_TRUE(WaitClients(1));
        // The serial number is kept because the entry goes with its client, and the forged message
        // below needs it.
        nOldSerial = roster.Entry(0).nSerial;
    }
    ASSERT_TRUE(WaitClients(0));

    CPeer later;
    ASSERT_TRUE(later.Open(nPort));
    ASSERT_TRUE(later.SendAll("b"));
    ASSERT_TRUE(WaitRows(2));
    ASSERT_TRUE(WaitClients(1));
    CTcpCustom* pLater = roster.Entry(0).pClient;
    // A new client object may get the address of a deleted one, so a pointer alone does not
    // identify a connection. The serial numbers must differ even then.
    ASSERT_NE(roster.Entry(0).nSerial, nOldSerial);

    // A message of the old connection that names the later one's object: no reply to it.
    SetAutoReply(true);
    // Built by hand to get the mix a real run gives only by chance: the old connection's serial
    // number together with a pointer to the later client's object. The buffer has four bytes for a
    // length of three, as the terminating zero is not counted.
    RecvDataPtr pRecv(new RECVDATA{});
    pRecv->nLength = 3;
    pRecv->pData = new char[4]{'o', 'l', 'd', '\0'};
    std::wcscpy(pRecv->szAddress, L"127.0.0.1");
    pRecv->nSerial = nOldSerial;
    // wxQueueEvent takes ownership of the event, which must therefore be made with new. It is
    // handled when the loop next runs, inside WaitRows.
    wxQueueEvent(m_pDlg, new CRecvDataEvent(std::move(pRecv), pLater));
    ASSERT_TRUE(WaitRows(3));
    // The row is still added, but the serial number does not match, so the reply fails with a box
    // instead of going to the client the pointer names.
    ASSERT_EQ(m_hook.m_boxes.size(), 1u);
    EXPECT_EQ(m_hook.m_boxes[0].strText, L"发送失败");
    EXPECT_EQ(PumpReceive(later, 1, 300), "");

    // Its own messages are still answered.
    ASSERT_TRUE(later.SendAll("c"));
    EXPECT_EQ(PumpReceive(later, 7), "recv ok");
}

// ---------------------------------------------------------------------------------------------
// Back-pressure

// A client that sends more than the dialog holds unhandled, on a thread of its own: the
// kernel's buffers fill while the dialog does not drain. Its bytes spell an eight-digit
// counter in an alphabet of its own, so every row tells whose it is.
class CFlooder {
public:
    CFlooder(char cFirst, std::size_t nBytes)
        : m_cFirst(cFirst), m_stream(lt::CounterStream(cFirst, nBytes)) {}
    ~CFlooder() {
        m_client.Close();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool Connect(int nPort) { return m_client.Open(nPort); }
    void Send() {
        m_thread = std::thread([this] { m_client.SendAll(m_stream); });
    }
    bool Owns(wchar_t c) const { return lt::InCounterStream(m_cFirst, c); }
    const std::string& Stream() const { return m_stream; }
    CPeer& Client() { return m_client; }

private:
    char m_cFirst;
    std::string m_stream;
    CPeer m_client;
    std::thread m_thread;
};

class BackPressureTest : public DialogTest {
protected:
    // Each flooder sends as much as the queue's limit, and the tests run at least two at a time,
    // so together they send at least twice that.
    static constexpr std::size_t kEach = CRecvQueue::kMaxPendingBytes;

    // Connects the flooders, then has them send and waits, without running the dialog's loop
    // (which would take a flood in as fast as it comes), until every one has a receive thread
    // waiting for room.
    bool FloodUntilWaiting(std::vector<std::unique_ptr<CFlooder>>& flooders, int nPort) {
        const std::size_t nBefore = Clients()->GetCount();
        for (auto& pFlooder : flooders) {
            if (!pFlooder->Connect(nPort)) {
                return false;
            }
        }
        if (!WaitClients(nBefore + flooders.size())) {
            return false;
        }
        for (auto& pFlooder : flooders) {
            pFlooder->Send();
        }
        return lt::Eventually([&] { return m_pDlg->ReceiversWaiting() == flooders.size(); });
    }

    // Row text after the prefix, in list order, for each flooder: rows from nFirst on are
    // appended to got, and the next row to read is returned, so that a wait which reads the
    // list again and again stays linear in its rows.
    std::size_t AppendRowsByFlooder(const std::vector<std::unique_ptr<CFlooder>>& flooders,
                                    std::vector<std::string>& got, std::size_t nFirst) {
        const std::wstring strPrefix = kFrom + L"127.0.0.1  ";
        const std::size_t nRows = Recv()->GetCount();
        for (std::size_t r = nFirst; r < nRows; ++r) {
            const std::wstring strRow = Recv()->GetString(r).ToStdWstring();
            // Skips rows with no text after the prefix, since the first character of the text is
            // read next.
            if (strRow.size() <= strPrefix.size()) {
                continue;
            }
            for (std::size_t k = 0; k < flooders.size(); ++k) {
                // The first character decides whose row it is. The loop does not stop at a match,
                // so the flooders' alphabets must not overlap, or a row would be added to two of
                // them.
                if (flooders[k]->Owns(strRow[strPrefix.size()])) {
                    got[k].append(strRow.begin() + static_cast<std::ptrdiff_t>(strPrefix.size()),
                                  strRow.end());
                }
            }
        }
        // The count taken before the loop is returned, so rows added later are left for the next
        // call and none is read twice.
        return nRows;
    }

    // Reads from the first row again, so the final comparison does not depend on the piecemeal
    // reading done during a wait.
    std::vector<std::string> RowsByFlooder(const std::vector<std::unique_ptr<CFlooder>>& flooders) {
        std::vector<std::string> got(flooders.size());
        AppendRowsByFlooder(flooders, got, 0);
        return got;
    }

    // A member, so that it lives through the whole test and one count at the end covers every stop
    // made in it.
    lt::CStderrCapture m_capture;
};

// Takes the three ways a waiting receive thread can be stopped, one after the other on one dialog:
// Disconnect for one client, Close for all of them, and deleting the dialog while the server runs.
// The clients must see the close each time, and no stop may fall back to force.
TEST_F(BackPressureTest, WaitingReceiversAreLetGoByDisconnectCloseAndTheDialogsEnd) {
    const int nPort = Listen();
    SetAutoReply(false);

    // Disconnect: the first client's receive thread waits, and is stopped without force;
    // the others keep waiting, and once the dialog drains every byte of theirs arrives, in
    // order.
    std::vector<std::unique_ptr<CFlooder>> flooders;
    for (char c : {'a', 'k', 'A'}) {
        flooders.push_back(std::make_unique<CFlooder>(c, kEach));
    }
    ASSERT_TRUE(FloodUntilWaiting(flooders, nPort));
    Clients()->SetSelection(0);
    Click(IDC_BTN_DISCONNECT);
    EXPECT_TRUE(flooders[0]->Client().SeesClose());
    // Let go while the close ran, the others wait again, without the dialog draining.
    EXPECT_TRUE(lt::Eventually([&] { return m_pDlg->ReceiversWaiting() == 2u; }));
    // seen and nSeen carry over from one poll to the next, so each poll adds only the new rows.
    // The wait ends once both remaining streams have come in full, with up to 60 seconds allowed
    // for it.
    std::vector<std::string> seen(flooders.size());
    std::size_t nSeen = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            nSeen = AppendRowsByFlooder(flooders, seen, nSeen);
            return seen[1].size() >= kEach && seen[2].size() >= kEach;
        },
        60000));
    const std::vector<std::string> got = RowsByFlooder(flooders);
    // Written as a plain comparison inside EXPECT_TRUE so that a failure prints the short message
    // and not two complete streams.
    EXPECT_TRUE(got[1] == flooders[1]->Stream()) << "bytes lost or out of order";
    EXPECT_TRUE(got[2] == flooders[2]->Stream()) << "bytes lost or out of order";
    // The checks above rest on this. Had the list dropped old rows, their bytes would be missing
    // and the row numbers kept in nSeen would have shifted.
    EXPECT_EQ(Recv()->GetDroppedCount(), 0u);

    // Close.
    std::vector<std::unique_ptr<CFlooder>> closed;
    for (char c : {'a', 'k'}) {
        closed.push_back(std::make_unique<CFlooder>(c, kEach));
    }
    // The two drained flooders are still connected and listed, but they have nothing left to send,
    // so only the two new ones count as waiting. Close then has four clients to let go.
    ASSERT_TRUE(FloodUntilWaiting(closed, nPort));
    Click(IDC_BTN_CLOSE);
    for (auto& pFlooder : closed) {
        EXPECT_TRUE(pFlooder->Client().SeesClose());
    }
    EXPECT_EQ(m_pDlg->ReceiversWaiting(), 0u);
    EXPECT_EQ(ButtonStates(), (Buttons{true, false, false}));

    // The dialog's end, with the server still running.
    const int nAgain = Listen();
    std::vector<std::unique_ptr<CFlooder>> ended;
    for (char c : {'a', 'k'}) {
        ended.push_back(std::make_unique<CFlooder>(c, kEach));
    }
    ASSERT_TRUE(FloodUntilWaiting(ended, nAgain));
    delete m_pDlg;
    // Cleared so that nothing later reaches the deleted dialog through the fixture's pointer.
    m_pDlg = nullptr;
    for (auto& pFlooder : ended) {
        EXPECT_TRUE(pFlooder->Client().SeesClose());
    }
    // The text must match what the program prints to the byte, including the space before the line
    // end. If the program's wording changes, change it here too, or the count is zero whatever
    // happens.
    EXPECT_EQ(m_capture.CountOf("强制终止客户端线程 \n"), 0u) << "a stop needed the forced path";
    EXPECT_EQ(m_capture.CountOf("强制终止服务器端线程\n"), 0u);
    EXPECT_TRUE(g_listClients.empty());
    EXPECT_TRUE(m_hook.m_boxes.empty());
}

// ---------------------------------------------------------------------------------------------
// Ending

TEST(DialogEnd, EndingWithTheServerRunningClosesItAndReleasesQueuedMessages) {
    // No dialog fixture here, because the test itself decides when the dialog is deleted. The hook
    // comes first so that it also covers the dialog's construction and end.
    CBoxHook hook;
    auto* pDlg = new CLintaraDlg();
    pDlg->Show();
    const int nPort = FreePort();
    // ChangeValue sends no text event, so UpdateData is called below to bring the number into
    // m_nPort.
    static_cast<wxTextCtrl*>(pDlg->FindWindow(IDC_EDIT_PORT))
        ->ChangeValue(wxString::Format("%d", nPort));
    pDlg->UpdateData(true);
    wxCommandEvent click(wxEVT_BUTTON, IDC_BTN_LISTEN);
    // HandleWindowEvent runs the handler before it returns, so the server is up, or has failed, by
    // the next line.
    pDlg->m_btnListen->HandleWindowEvent(click);
    ASSERT_TRUE(pDlg->m_btnClose->IsEnabled());

    CPeer a, b;
    ASSERT_TRUE(a.Open(nPort));
    ASSERT_TRUE(b.Open(nPort));
    ASSERT_TRUE(a.SendAll("queued and never handled"));
    // Give the workers time to report; their messages are never handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Deleted directly and not through Destroy, which could put the deletion off until an event
    // loop runs. No loop has run since the clients connected, so their messages are still pending
    // when the dialog goes.
    delete pDlg;
    EXPECT_TRUE(a.SeesClose());
    EXPECT_TRUE(b.SeesClose());
    EXPECT_TRUE(hook.m_boxes.empty());
}

struct EndCase {
    const char* pszName;
    const wchar_t* pszPort;
    int nFocus;  // control with the focus
    int nKey;    // 0: the close box
    // Whether the key itself ends the dialog. nResult is compared only when this is true.
    bool bEnds;
    int nResult;
    const wchar_t* pszBox;  // nullptr: no box
};

LINTARA_PRINTS_NAME(EndCase)

class DialogEndKeys : public testing::TestWithParam<EndCase> {};

// ShowModal blocks, so the key is sent from a CallAfter function that runs inside the modal loop.
// That function notes whether the key ended the dialog and, if not, ends it itself so that the
// test can go on.
TEST_P(DialogEndKeys, EnterEscapeAndCloseBox) {
    const EndCase& c = GetParam();
    CBoxHook hook;
    CLintaraDlg dlg;
    // The hook takes over dialogs that are shown modally. This one has to get through to a real
    // modal loop, while any message box it opens is still caught.
    hook.m_pPassThrough = &dlg;
    bool bEndedByKey = false;
    dlg.CallAfter([&] {
        static_cast<wxTextCtrl*>(dlg.FindWindow(IDC_EDIT_PORT))->ChangeValue(c.pszPort);
        wxWindow* pFocus = dlg.FindWindow(c.nFocus);
        pFocus->SetFocus();
        // Lets the focus change take effect before the key is handled, since the answer to Enter
        // depends on the focused control.
        Pump();
        if (c.nKey == 0) {
            wxCloseEvent close(wxEVT_CLOSE_WINDOW, dlg.GetId());
            close.SetEventObject(&dlg);
            dlg.HandleWindowEvent(close);
        } else {
            // The key goes to the dialog as a wxEVT_CHAR_HOOK, the event wxWidgets sends ahead of
            // normal key handling, with the focused control as its object.
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = c.nKey;
            key.SetEventObject(pFocus);
            dlg.HandleWindowEvent(key);
        }
        // Must be read before OnCancel, which ends the dialog too and would hide what the key did.
        bEndedByKey = !dlg.IsModal();
        if (!bEndedByKey) {
            dlg.OnCancel();
        }
    });
    const int nResult = dlg.ShowModal();
    EXPECT_EQ(bEndedByKey, c.bEnds);
    if (c.bEnds) {
        // When the key did not end the dialog, the result comes from the OnCancel above and says
        // nothing about the key.
        EXPECT_EQ(nResult, c.nResult);
    }
    if (c.pszBox == nullptr) {
        EXPECT_TRUE(hook.m_boxes.empty());
    } else {
        ASSERT_EQ(hook.m_boxes.size(), 1u);
        EXPECT_EQ(hook.m_boxes[0].strText, c.pszBox);
    }
}

// Enter reads the port first, so a bad one gives the message and keeps the dialog open, while
// Escape and the close box end it with the same bad text and no message. Enter on a push button
// does not end the dialog. The numeric keypad's Enter counts like the main one.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogEndKeys,
    testing::Values(
        EndCase{"EnterOnEdit", L"8000", IDC_EDIT_PORT, WXK_RETURN, true, wxID_OK, nullptr},
        EndCase{"EnterBadPort", L"x", IDC_EDIT_PORT, WXK_RETURN, false, 0,
                L"Please enter a positive integer."},
        EndCase{"EnterOnCheckBox", L"8000", IDC_CHECK_AUTOREPLY, WXK_NUMPAD_ENTER, true, wxID_OK,
                nullptr},
        EndCase{"EnterOnClientList", L"8000", IDC_LIST_CLIENTS, WXK_RETURN, true, wxID_OK, nullptr},
        EndCase{"EnterOnPushButton", L"8000", IDC_BTN_CLEAR, WXK_RETURN, false, 0, nullptr},
        EndCase{"EscapeBadPort", L"x", IDC_EDIT_PORT, WXK_ESCAPE, true, wxID_CANCEL, nullptr},
        EndCase{"CloseBox", L"x", IDC_LIST_RECV, 0, true, wxID_CANCEL, nullptr}),
    lt::CaseName{});

// ---------------------------------------------------------------------------------------------
// About

TEST_F(DialogTest, AboutEntryOpensTheAboutBox) {
    std::wstring strTitle, strText;
    bool bDefaultOk = false, bIcon = false;
    // Called with the box while it exists. What the test needs is copied into the locals above,
    // because the box is gone once OnSysCommand returns.
    m_hook.m_onOther = [&](wxDialog* pDialog) {
        strTitle = pDialog->GetLabel().ToStdWstring();
        for (wxWindow* pChild : pDialog->GetChildren()) {
            // The controls are recognised by their class, not by id. With several static texts the
            // last one would be kept.
            if (auto* pText = dynamic_cast<wxStaticText*>(pChild)) {
                strText = pText->GetLabel().ToStdWstring();
            }
            if (auto* pBitmap = dynamic_cast<wxStaticBitmap*>(pChild)) {
                bIcon = pBitmap->GetBitmap().IsOk();
            }
        }
        bDefaultOk = pDialog->GetDefaultItem() == pDialog->FindWindow(wxID_OK);
    };
    m_pDlg->OnSysCommand(0xF020, 0);  // another system command: no About box
    // Checked before the real command, so that the count of one further down can only come from
    // that.
    EXPECT_TRUE(m_hook.m_others.empty());
    m_pDlg->OnSysCommand(IDM_ABOUTBOX | 0xF, 0);  // the low four bits are the system's
    ASSERT_EQ(m_hook.m_others.size(), 1u);
    EXPECT_EQ(strTitle, L"About Lintara");
    EXPECT_EQ(strText, L"Lintara Version 1.0");
    EXPECT_TRUE(bDefaultOk);
    EXPECT_TRUE(bIcon);
    // The ampersand marks the menu entry's access key and is part of the stored text.
    EXPECT_EQ(LoadResString(IDS_ABOUTBOX), "&About Lintara...");
}

}  // namespace
