// server_control.h - the server of the dialog: the port edit, 监听 and 关闭, and closing one
// client's connection. It shows what the buttons may do next and tells the status line what
// the server does; what a close empties is its owner's business.
#pragma once

#include <cstdint>

#include "box_queue.h"
#include "client_roster.h"
#include "console_view.h"
#include "ingest.h"
#include "resource_ids.h"
#include "status_line.h"
#include "tcplistener.h"

class CServerControl {
public:
    // Everything given must outlive the part; the ingest is attached to the listener.
    CServerControl(IControls& controls, CIngest& ingest, CBoxQueue& boxes, CStatusLine& status);
    CServerControl(const CServerControl&) = delete;
    CServerControl& operator=(const CServerControl&) = delete;

    // Close and Disconnect disabled, the port shown.
    void Init();
    // Moves the port between edit 1000 and Port(). Reading fails on a text without a number:
    // then the operator is told, the edit gets the focus and Port() keeps its value.
    bool UpdateData(bool bSaveAndValidate = true);
    std::uint32_t Port() const { return m_nPort; }
    void SetPortNumber(std::uint32_t nPort) { m_nPort = nPort; }

    // 监听 with the port of the edit; a failure is told in the status line and a box.
    void Listen();
    // 关闭: every connection closed; false (and a box) when the listener refused.
    bool Close();
    // Closes this connection (another client of the same host has the same text); its entry
    // goes when the removal is handled, as a worker's report would be.
    void Disconnect(const ClientEntry& entry);
    // A client came: Disconnect has one to close.
    void ClientCame() { SetButton(IDC_BTN_DISCONNECT, true); }
    // The console ends: a running server closes, its receive threads let go first.
    void Shutdown();

    bool IsListening() const { return m_bListening; }
    CTcpListener& Listener() { return m_listener; }

private:
    // A disabled button that kept the focus would take the keyboard with it (on GTK not even
    // Escape reaches the dialog then): the focus goes on to the next control first.
    void SetButton(int nId, bool bEnable);

    IControls& m_controls;
    CIngest& m_ingest;
    CBoxQueue& m_boxes;
    CStatusLine& m_status;
    CTcpListener m_listener;
    std::uint32_t m_nPort = 8000;
    bool m_bListening = false;
};
