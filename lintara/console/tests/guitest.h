// guitest.h - what the in-process dialog tests share: a wx application on a private X
// server, pumping the event loop, intercepted message boxes, loopback clients.
#pragma once

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lintara/testing/peer.h"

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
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
