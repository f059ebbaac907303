// commands.cpp - the command table.
#include "commands.h"

#include "console_session.h"
#include "resource_ids.h"

// Holds the command table and the lookups over it: a caller finds a row by number or by key and
// runs its member pointer on a session. The table is built at the first call and stays for the
// program's run, so pointers to its rows stay valid. Lookups scan from the top and the first match
// wins; a number or key given twice would hide the later row.
const std::vector<ConsoleCommand>& ConsoleCommands() {
    using S = CConsoleSession;
    // clang-format off
    static const std::vector<ConsoleCommand> s_commands = {
        // The receive list.
        {ID_RECV_COPY, "复制(&C)", 'C', kModCtrl, true, nullptr, &S::CopySelected},
        {ID_RECV_SELECT_ALL, "全选(&A)", 'A', kModCtrl, true, nullptr, &S::SelectAllRecv},
        {ID_RECV_SHOW_TIME, "显示时间(&T)", 'T', kModCtrl, false, &S::IsTimeShown, &S::ToggleTime},
        {ID_RECV_SHOW_HEX, "十六进制显示(&H)", 'H', kModCtrl, false, &S::IsHexShown, &S::ToggleHex},
        {ID_RECV_FIND, "查找(&F)…", 'F', kModCtrl, false, nullptr, &S::OpenFindDialog},
        {ID_RECV_FIND_NEXT, "查找下一个(&N)", kKeyF3, kModNone, false, nullptr, &S::FindAgain},
        {ID_RECV_SAVE, "保存接收区(&S)…", 'S', kModCtrl, false, nullptr, &S::ChooseSaveFile},
        {ID_RECV_TO_FILE, "接收转向文件(&R)…", kKeyNone, kModNone, false, &S::IsRecording,
         &S::ToggleRecording},
        // The client list.
        {ID_CLIENT_SEND, "发送(&S)…", kKeyNone, kModNone, false, nullptr, &S::OpenSendDialog},
        {ID_CLIENT_SEND_ALL, "发送给全部(&A)…", kKeyNone, kModNone, false, nullptr,
         &S::OpenSendAllDialog},
        {ID_CLIENT_DISCONNECT, "断开(&D)", kKeyNone, kModNone, false, nullptr,
         &S::OnBnClickedDisconnect},
        {ID_CLIENT_INFO, "信息(&I)", kKeyNone, kModNone, false, nullptr, &S::ShowClientInfo},
        // The check box of the automatic reply.
        {ID_REPLY_TEXT, "回复内容(&R)…", kKeyNone, kModNone, false, nullptr, &S::OpenReplyDialog},
        // Every menu's last entry; its label is string 101.
        {IDM_ABOUTBOX, nullptr, kKeyNone, kModNone, false, nullptr, &S::ShowAbout},
    };
    // clang-format on
    return s_commands;
}

const ConsoleCommand* FindCommand(int nId) {
    for (const ConsoleCommand& c : ConsoleCommands()) {
        if (c.nId == nId) {
            return &c;
        }
    }
    return nullptr;
}

const ConsoleCommand* FindCommandByKey(int nKey, unsigned nMods) {
    // Rows without an accelerator hold kKeyNone and kModNone; without this test, key 0 with no
    // modifier would find the first of them, 接收转向文件.
    if (nKey == kKeyNone) {
        return nullptr;
    }
    for (const ConsoleCommand& c : ConsoleCommands()) {
        // The modifiers must match exactly: Ctrl+Shift+C does not find the row of Ctrl+C.
        if (c.nKey == nKey && c.nMods == nMods) {
            return &c;
        }
    }
    return nullptr;
}

std::string AcceleratorText(const ConsoleCommand& command) {
    if (command.nKey == kKeyNone) {
        return std::string();
    }
    std::string strText;
    if ((command.nMods & kModCtrl) != 0) {
        strText += "Ctrl+";
    }
    if ((command.nMods & kModShift) != 0) {
        strText += "Shift+";
    }
    if ((command.nMods & kModAlt) != 0) {
        strText += "Alt+";
    }
    if (command.nKey == kKeyF3) {
        strText += "F3";
    } else {
        // Whatever is not F3 is taken for a letter's ASCII code, so another special key in CmdKey
        // needs a branch of its own above.
        strText.push_back(static_cast<char>(command.nKey));
    }
    return strText;
}
