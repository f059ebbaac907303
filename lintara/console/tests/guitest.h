// guitest.h - what the in-process dialog tests share: a wx application on a private X
// server, pumping the event loop, intercepted message boxes, loopback clients.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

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

// Message boxes and About boxes are answered with OK at once and recorded.
class CBoxHook : public wxModalDialogHook {
public:
    struct Box {
        std::wstring strText;
        std::wstring strCaption;
        long nIcon;  // the box's wxICON_* bits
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
            m_boxes.push_back({pBox->GetMessage().ToStdWstring(),
                               pBox->GetCaption().ToStdWstring(),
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

// A free loopback port at this moment.
inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// One TCP client over loopback.
class CClient {
public:
    CClient() = default;
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;
    ~CClient() { Close(); }

    bool Connect(int nPort) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    bool Send(const std::string& bytes) {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Reads what arrives until nBytes came, the peer closed, or nTimeoutMs passed quietly.
    std::string Receive(std::size_t nBytes, int nTimeoutMs = 5000) {
        std::string out;
        while (out.size() < nBytes) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, nTimeoutMs) <= 0) {
                break;
            }
            char buf[4096];
            const ssize_t n = recv(m_fd, buf, std::min(sizeof buf, nBytes - out.size()), 0);
            if (n <= 0) {
                m_bPeerClosed = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // True when the server closed the connection (end of stream or reset) within the bound.
    bool SeesClosed(int nTimeoutMs = 10000) {
        if (m_bPeerClosed) {
            return true;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    m_bPeerClosed = true;
                    return true;
                }
            }
        }
        return false;
    }

    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    bool m_bPeerClosed = false;
};
