// settings_binding.cpp - reading, applying and writing what is remembered.
#include "settings_binding.h"

#include <utility>

#include "dialog_layout.h"
#include "lintara/platform/netplat.h"
#include "port_text.h"
#include "resource_ids.h"

std::string CSettingsBinding::Load() {
    m_bLoaded = true;
    if (m_pSettings == nullptr) {
        return std::string();
    }
    m_remembered = ReadRemembered(*m_pSettings);
    const Remembered& r = m_remembered;
    m_server.SetPortNumber(ReadUnsigned(r.strPort).value_or(m_server.Port()));
    m_controls.SetControlText(IDC_EDIT_PORT, r.strPort);
    m_reply.SetOn(r.bAutoReply);
    m_reply.SetReply(r.reply);
    m_recv.SetView({r.bShowTime, r.bShowHex});
    m_recv.SetFolder(r.folder);
    if (r.windowSize) {
        m_controls.ResizeClientArea(FitClientArea({r.windowSize->first, r.windowSize->second},
                                                  m_controls.LargestClientArea()));
    }
    if (m_fnSetHistory) {
        m_fnSetHistory(r.history);
    }
    std::string strNote = m_pSettings->Problem();
    if (strNote.empty() && r.nUnread > 0) {
        strNote = "设置中 " + std::to_string(r.nUnread) + " 项无法读取，已用默认值";
    }
    return strNote;
}

void CSettingsBinding::Save() {
    if (m_pSettings == nullptr) {
        return;
    }
    Remembered& r = m_remembered;
    // A text that is no port is not worth keeping: the last good one stays.
    const std::string strPort = m_controls.ControlText(IDC_EDIT_PORT);
    if (strPort.size() <= 20 && ReadUnsigned(strPort)) {
        r.strPort = strPort;
    }
    r.bAutoReply = m_reply.IsOn();
    r.reply = m_reply.Reply();
    r.bShowTime = m_recv.View().bTime;
    r.bShowHex = m_recv.View().bHex;
    r.folder = m_recv.Folder();
    const DialogSize size = m_controls.ClientArea();
    if (size.cx > 0 && size.cy > 0) {
        r.windowSize = std::make_pair(size.cx, size.cy);
    }
    if (m_fnGetHistory) {
        r.history = m_fnGetHistory();
    }
    if (!WriteRemembered(*m_pSettings, r)) {
        LINTARA_TRACE_TEXT("settings: could not be stored\n");
    }
}

void CSettingsBinding::SetHistoryHooks(std::function<std::vector<std::string>()> fnGet,
                                       std::function<void(std::vector<std::string>)> fnSet) {
    m_fnGetHistory = std::move(fnGet);
    m_fnSetHistory = std::move(fnSet);
    if (m_bLoaded && m_fnSetHistory) {
        m_fnSetHistory(m_remembered.history);
    }
}
