// settings_binding.h - what the console remembers between runs, bound to the parts that hold
// it: read and applied as the dialog starts, gathered and written as it ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "auto_reply.h"
#include "console_view.h"
#include "recv_commands.h"
#include "remembered.h"
#include "server_control.h"
#include "settings.h"

class CSettingsBinding {
public:
    // Everything given must outlive the binding.
    CSettingsBinding(IControls& controls, CServerControl& server, CAutoReply& reply,
                     CRecvCommands& recv)
        : m_controls(controls), m_server(server), m_reply(reply), m_recv(recv) {}
    CSettingsBinding(const CSettingsBinding&) = delete;
    CSettingsBinding& operator=(const CSettingsBinding&) = delete;

    // Where Load reads and Save writes; without (nullptr, the default) nothing is remembered.
    // Must outlive the binding.
    void Use(ISettings* pSettings) { m_pSettings = pSettings; }
    // Reads and applies what was remembered; what went wrong with it, for the status line
    // (empty when nothing did).
    std::string Load();
    void Save();
    // The send history: fnSet gets the remembered entries at Load (or now, when Load has
    // run), fnGet gives them back at Save. Without, they are kept as read.
    void SetHistoryHooks(std::function<std::vector<std::string>()> fnGet,
                         std::function<void(std::vector<std::string>)> fnSet);

private:
    IControls& m_controls;
    CServerControl& m_server;
    CAutoReply& m_reply;
    CRecvCommands& m_recv;
    ISettings* m_pSettings = nullptr;
    Remembered m_remembered;
    bool m_bLoaded = false;
    std::function<std::vector<std::string>()> m_fnGetHistory;
    std::function<void(std::vector<std::string>)> m_fnSetHistory;
};
