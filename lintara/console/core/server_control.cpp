// server_control.cpp - the port, 监听, 关闭 and one connection's close.
#include "server_control.h"

#include <string>

#include "lintara/platform/netplat.h"
#include "port_text.h"
#include "resource_ids.h"

CServerControl::CServerControl(IControls& controls, CIngest& ingest, CBoxQueue& boxes,
                               CStatusLine& status)
    : m_controls(controls), m_ingest(ingest), m_boxes(boxes), m_status(status) {
    m_ingest.Attach(m_listener);
}

void CServerControl::Init() {
    UpdateData(false);
    SetButton(IDC_BTN_CLOSE, false);
    SetButton(IDC_BTN_DISCONNECT, false);
}

bool CServerControl::UpdateData(bool bSaveAndValidate) {
    if (!bSaveAndValidate) {
        m_controls.SetControlText(IDC_EDIT_PORT, std::to_string(m_nPort));
        return true;
    }
    const std::optional<std::uint32_t> nPort = ReadUnsigned(m_controls.ControlText(IDC_EDIT_PORT));
    if (!nPort) {
        m_boxes.Show(BoxKind::Warning, "Please enter a positive integer.");
        m_controls.FocusControl(IDC_EDIT_PORT);
        return false;
    }
    m_nPort = *nPort;
    return true;
}

void CServerControl::Listen() {
    UpdateData(true);
    m_listener.m_nPort = static_cast<int>(m_nPort);
    if (m_listener.Open() > 0) {
        m_bListening = true;
        m_status.Listening(m_listener.BoundPort());
        SetButton(IDC_BTN_CLOSE, true);
        SetButton(IDC_BTN_LISTEN, false);
        return;
    }
    const int nError = m_listener.OpenError();
    m_status.Failed(static_cast<int>(m_nPort & 0xFFFF),
                    nError != 0 ? netplat::ErrorText(nError) : std::string());
    m_boxes.Show(BoxKind::Warning, "监听失败");
}

bool CServerControl::Close() {
    const int nResult =
        m_ingest.WithReceiversReleased([this] { return m_listener.Close(1, std::wstring()); });
    if (nResult <= 0) {
        m_boxes.Show(BoxKind::Warning, "关闭TCP服务器失败");
        return false;
    }
    m_bListening = false;
    m_status.Stopped();
    SetButton(IDC_BTN_LISTEN, true);
    SetButton(IDC_BTN_CLOSE, false);
    SetButton(IDC_BTN_DISCONNECT, false);
    return true;
}

void CServerControl::Disconnect(const ClientEntry& entry) {
    const int nResult = m_ingest.WithReceiversReleased(
        [&] { return m_listener.CloseConnection(entry.pClient, entry.nSerial); });
    if (nResult == 1) {
        m_ingest.QueueChange(
            {false, entry.pClient, entry.nSerial, entry.address, entry.nPort, CIngest::NowMs()});
    }
}

void CServerControl::Shutdown() {
    if (m_bListening && m_listener.Close(1, std::wstring()) > 0) {
        m_bListening = false;
    }
}

void CServerControl::SetButton(int nId, bool bEnable) {
    if (!bEnable && m_controls.HasFocus(nId)) {
        m_controls.FocusNextControl();
    }
    m_controls.EnableButton(nId, bEnable);
}
