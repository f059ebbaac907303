// dialog_fixture.h - what the in-process dialog tests share: pumping the event loop (the wx
// application on a private X server is gui_main.cpp's), intercepted message boxes, loopback
// clients, and the fixture around one real server dialog.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lintara/testing/files.h"
#include "lintara/testing/peer.h"
#include "lintaradlg.h"
#include "resource_ids.h"
#include "textlist.h"

using lt::CPeer;
using lt::FreePort;

// Runs whatever is pending: X events, queued events, one idle round.
inline void Pump() {
    wxEventLoopBase* pLoop = wxEventLoopBase::GetActive();
    for (int i = 0; i < 3; ++i) {
        while (pLoop != nullptr && pLoop->Pending()) {
            pLoop->Dispatch();
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// Pumps until pred() holds; false after a generous bound that only a hang exceeds.
template <class Pred>
bool PumpUntil(Pred pred, int nTimeoutMs = 10000) {
    return pred() || lt::Eventually(
                         [&] {
                             Pump();
                             return pred();
                         },
                         std::chrono::milliseconds(nTimeoutMs));
}

// What arrives on a client while the dialog's loop keeps running: until nBytes came or the
// bound passed.
inline std::string PumpReceive(CPeer& client, std::size_t nBytes, int nTimeoutMs = 5000) {
    std::string out;
    PumpUntil(
        [&] {
            out += client.Receive(nBytes - out.size(), 0);
            return out.size() >= nBytes;
        },
        nTimeoutMs);
    return out;
}

// Message boxes and About boxes are answered with OK at once and recorded.
class CBoxHook : public wxModalDialogHook {
public:
    struct Box {
        std::wstring strText;
        std::wstring strCaption;
        long nIcon;  // the box's wxICON_* bits; 0 draws none
    };

    CBoxHook() { Register(); }
    ~CBoxHook() override { Unregister(); }

    std::vector<Box> m_boxes;
    std::vector<wxDialog*> m_others;  // other modal dialogs, seen while open
    wxDialog* m_pPassThrough = nullptr;
    std::function<void(wxDialog*)> m_onOther;

protected:
    int Enter(wxDialog* pDialog) override {
        if (auto* pBox = dynamic_cast<wxMessageDialogBase*>(pDialog)) {
            m_boxes.push_back({pBox->GetMessage().ToStdWstring(), pBox->GetCaption().ToStdWstring(),
                               pBox->GetMessageDialogStyle() & wxICON_MASK});
            return wxID_OK;
        }
        if (pDialog == m_pPassThrough) {
            return wxID_NONE;
        }
        m_others.push_back(pDialog);
        if (m_onOther) {
            m_onOther(pDialog);
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// One server dialog, shown, for each test; its boxes are answered and recorded. Its settings
// are in a folder of the test's own, empty at the start, so that no test sees what another
// (or the user) left there.
class DialogFixture : public testing::Test {
protected:
    void SetUp() override {
        const char* pszOuter = ::getenv("XDG_CONFIG_HOME");
        m_strOuterConfig = pszOuter != nullptr ? pszOuter : "";
        m_configDir = lt::MakeTempDir("lintara_config");
        ASSERT_FALSE(m_configDir.empty());
        ::setenv("XDG_CONFIG_HOME", m_configDir.c_str(), 1);
        m_pDlg = new CLintaraDlg();
        m_pDlg->Show();
        Pump();
    }
    void TearDown() override {
        delete m_pDlg;
        Pump();
        if (!m_configDir.empty()) {
            std::filesystem::remove_all(m_configDir);
            ::setenv("XDG_CONFIG_HOME", m_strOuterConfig.c_str(), 1);
        }
    }

    // The file the dialog's settings live in.
    std::filesystem::path SettingsFile() const { return m_configDir / "lintara" / "lintara.conf"; }

    template <class T = wxWindow>
    T* Ctl(int nId) {
        return dynamic_cast<T*>(m_pDlg->FindWindow(nId));
    }
    CTextList* Clients() { return Ctl<CTextList>(IDC_LIST_CLIENTS); }
    CTextList* Recv() { return Ctl<CTextList>(IDC_LIST_RECV); }

    // Presses a push button as a click would; a disabled button cannot be pressed.
    void Click(int nId) {
        auto* pButton = Ctl<wxButton>(nId);
        ASSERT_NE(pButton, nullptr);
        ASSERT_TRUE(pButton->IsEnabled()) << "button " << nId << " is disabled";
        wxCommandEvent event(wxEVT_BUTTON, nId);
        event.SetEventObject(pButton);
        pButton->HandleWindowEvent(event);
    }

    // Sets the automatic reply's check box as a click would.
    void SetAutoReply(bool bOn) {
        auto* pCheck = Ctl<wxCheckBox>(IDC_CHECK_AUTOREPLY);
        ASSERT_NE(pCheck, nullptr);
        pCheck->SetValue(bOn);
        wxCommandEvent event(wxEVT_CHECKBOX, IDC_CHECK_AUTOREPLY);
        event.SetEventObject(pCheck);
        event.SetInt(bOn ? 1 : 0);
        pCheck->HandleWindowEvent(event);
    }

    void SetPort(const wxString& strText) { Ctl<wxTextCtrl>(IDC_EDIT_PORT)->ChangeValue(strText); }

    // Starts the server on a free port and returns it. The machine is shared: a port free a
    // moment ago may have been taken since, then another one is tried.
    int Listen() {
        for (int nTry = 0; nTry < 5; ++nTry) {
            const int nPort = FreePort();
            SetPort(wxString::Format("%d", nPort));
            Click(IDC_BTN_LISTEN);
            if (m_hook.m_boxes.empty()) {
                return nPort;
            }
            EXPECT_EQ(m_hook.m_boxes.back().strText, L"监听失败");
            m_hook.m_boxes.clear();
        }
        ADD_FAILURE() << "no port could be listened on";
        return 0;
    }

    bool WaitClients(std::size_t n) {
        return PumpUntil([&] { return Clients()->GetCount() == n; });
    }
    bool WaitRows(std::size_t n) {
        return PumpUntil([&] { return Recv()->GetCount() == n; });
    }

    CBoxHook m_hook;
    CLintaraDlg* m_pDlg = nullptr;
    std::filesystem::path m_configDir;
    std::string m_strOuterConfig;
};
