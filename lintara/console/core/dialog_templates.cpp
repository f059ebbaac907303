// dialog_templates.cpp - dialogs 100 and 102 to 105, and string 101.
#include "dialog_templates.h"

#include <iterator>

#include "resource_ids.h"

namespace {

constexpr unsigned kEditStyle = kCtlBorder | kCtlTabStop | kCtlAutoHScroll;
constexpr unsigned kListStyle = kCtlNotify | kCtlBorder | kCtlTabStop | kCtlNoIntegralHeight;

// ---------------------------------------------------------------------------------------------
// Dialog 102, the server dialog. Order is the tab order.
const DlgControl s_ctlServer[] = {
    {IDC_EDIT_PORT, CtlKind::Edit, "", 53, 37, 44, 13, kEditStyle},
    {IDC_STATIC, CtlKind::FramedText, "客户端列表", 160, 5, 156, 73, kCtlSunken},
    {IDC_STATIC, CtlKind::FramedText, "数据接受区", 11, 86, 304, 160, kCtlSunken},
    {IDC_LIST_RECV, CtlKind::ListBox, "", 22, 100, 288, 140,
     kListStyle | kCtlExtendedSel | kCtlHScroll},
    {IDC_BTN_LISTEN, CtlKind::PushButton, "监听", 54, 260, 50, 17, kCtlTabStop},
    {IDC_BTN_CLOSE, CtlKind::PushButton, "关闭", 137, 260, 50, 17, kCtlTabStop},
    {IDC_LIST_CLIENTS, CtlKind::ListBox, "", 168, 17, 142, 53, kListStyle},
    {IDC_STATIC, CtlKind::GroupBox, "IP地址和端口号", 8, 5, 147, 48, 0},
    {IDC_STATIC, CtlKind::Text, "端口号", 21, 38, 25, 8, 0},
    {IDC_STATIC, CtlKind::Text, "IP地址", 21, 19, 24, 8, 0},
    {IDC_CHECK_AUTOREPLY, CtlKind::CheckBox, "自动回复", 20, 65, 48, 10, kCtlTabStop},
    {IDC_BTN_DISCONNECT, CtlKind::PushButton, "断开客户端", 96, 61, 55, 20, kCtlTabStop},
    {IDC_EDIT_ADDRESS, CtlKind::Edit, "", 53, 19, 98, 13, kEditStyle},
    {IDC_BTN_CLEAR, CtlKind::PushButton, "清空接收区", 220, 260, 50, 17, kCtlTabStop},
    // Under the buttons, in the bottom margin of the template.
    {IDC_STATUS_LINE, CtlKind::Text, "", 11, 278, 304, 9, kCtlNoPrefix},
};

// The receive list and its frame take the extra width and height, the client list and its
// frame the extra width; the buttons keep their spread and stay under the receive list.
const ResizeRule s_resizeServer[] = {
    {0, 0, 0, 0},      // port
    {0, 100, 0, 0},    // 客户端列表 frame
    {0, 100, 0, 100},  // 数据接受区 frame
    {0, 100, 0, 100},  // receive list
    {24, 0, 100, 0},   // 监听
    {50, 0, 100, 0},   // 关闭
    {0, 100, 0, 0},    // client list
    {0, 0, 0, 0},      // IP地址和端口号
    {0, 0, 0, 0},      // 端口号
    {0, 0, 0, 0},      // IP地址
    {0, 0, 0, 0},      // 自动回复
    {0, 0, 0, 0},      // 断开客户端
    {0, 0, 0, 0},      // address
    {75, 0, 100, 0},   // 清空接收区
    {0, 100, 100, 0},  // status line
};
static_assert(std::size(s_resizeServer) == std::size(s_ctlServer));

// Dialog 100, the About box. Icon 128 does not exist; the box shows the application icon.
const DlgControl s_ctlAbout[] = {
    {IDR_MAINFRAME, CtlKind::Icon, "", 11, 17, 20, 20, 0},
    {IDC_STATIC, CtlKind::Text, "Lintara Version 1.0", 40, 10, 119, 8, kCtlNoPrefix},
    {ID_DLG_OK, CtlKind::DefPushButton, "OK", 178, 7, 50, 16, kCtlTabStop},
};

// Dialogs 103 to 105: a text (or hex) to send, the automatic reply, a text to find. The
// status line says what the last press of the first button did.
const DlgControl s_ctlSend[] = {
    {IDC_INPUT_TEXT, CtlKind::Edit, "", 7, 7, 224, 13, kEditStyle},
    {IDC_INPUT_HEX, CtlKind::CheckBox, "十六进制", 7, 26, 46, 10, kCtlTabStop},
    {IDC_STATIC, CtlKind::Text, "行尾", 56, 27, 16, 8, 0},
    {IDC_INPUT_ENDING, CtlKind::DropList, "", 73, 24, 50, 14, kCtlTabStop},
    {IDC_INPUT_GO, CtlKind::DefPushButton, "发送", 127, 24, 50, 15, kCtlTabStop},
    {ID_DLG_CANCEL, CtlKind::PushButton, "关闭", 181, 24, 50, 15, kCtlTabStop},
    {IDC_STATIC, CtlKind::Text, "历史", 7, 46, 16, 8, 0},
    {IDC_INPUT_HISTORY, CtlKind::DropList, "", 26, 43, 205, 14, kCtlTabStop},
    {IDC_STATIC, CtlKind::Text, "间隔(ms)", 7, 65, 32, 8, 0},
    {IDC_INPUT_INTERVAL, CtlKind::Edit, "", 41, 62, 40, 13, kEditStyle},
    {IDC_INPUT_REPEAT, CtlKind::PushButton, "定时发送", 85, 61, 60, 15, kCtlTabStop},
    {IDC_INPUT_FILE, CtlKind::PushButton, "发送文件…", 171, 61, 60, 15, kCtlTabStop},
    {IDC_INPUT_STATUS, CtlKind::Text, "", 7, 82, 224, 10, kCtlNoPrefix},
    {IDC_INPUT_ACTIVITY, CtlKind::Text, "", 7, 95, 224, 10, kCtlNoPrefix},
};

const DlgControl s_ctlReply[] = {
    {IDC_INPUT_TEXT, CtlKind::Edit, "", 7, 7, 224, 13, kEditStyle},
    {IDC_INPUT_HEX, CtlKind::CheckBox, "十六进制", 7, 26, 70, 10, kCtlTabStop},
    {IDC_INPUT_GO, CtlKind::DefPushButton, "确定", 127, 24, 50, 15, kCtlTabStop},
    {ID_DLG_CANCEL, CtlKind::PushButton, "取消", 181, 24, 50, 15, kCtlTabStop},
    {IDC_INPUT_STATUS, CtlKind::Text, "", 7, 45, 224, 10, kCtlNoPrefix},
};

const DlgControl s_ctlFind[] = {
    {IDC_INPUT_TEXT, CtlKind::Edit, "", 7, 7, 224, 13, kEditStyle},
    {IDC_INPUT_GO, CtlKind::DefPushButton, "查找下一个", 117, 24, 60, 15, kCtlTabStop},
    {ID_DLG_CANCEL, CtlKind::PushButton, "关闭", 181, 24, 50, 15, kCtlTabStop},
    {IDC_INPUT_STATUS, CtlKind::Text, "", 7, 45, 224, 10, kCtlNoPrefix},
};

constexpr const char* kFont = "MS Shell Dlg";
constexpr unsigned kMainStyle =
    kDlgCaption | kDlgSysMenu | kDlgMinimizeBox | kDlgModalFrame | kDlgAppWindow | kDlgResizable;
constexpr unsigned kBoxStyle = kDlgCaption | kDlgSysMenu | kDlgModalFrame;

// The server dialog has no default button; its OK is Enter on any control but a button.
const DlgTemplate s_templates[] = {
    {IDD_LINTARA_DIALOG, "TCP服务端", 326, 287, s_ctlServer, std::size(s_ctlServer), kMainStyle,
     kFont, 8, ID_DLG_OK, ID_DLG_CANCEL, s_resizeServer},
    {IDD_ABOUTBOX, "About Lintara", 235, 55, s_ctlAbout, std::size(s_ctlAbout), kBoxStyle, kFont, 8,
     ID_DLG_OK, ID_DLG_CANCEL, nullptr},
    {IDD_SEND, "发送", 238, 110, s_ctlSend, std::size(s_ctlSend), kBoxStyle, kFont, 8, 0,
     ID_DLG_CANCEL, nullptr},
    {IDD_REPLY, "回复内容", 238, 60, s_ctlReply, std::size(s_ctlReply), kBoxStyle, kFont, 8, 0,
     ID_DLG_CANCEL, nullptr},
    {IDD_FIND, "查找", 238, 60, s_ctlFind, std::size(s_ctlFind), kBoxStyle, kFont, 8, 0,
     ID_DLG_CANCEL, nullptr},
};

struct ResString {
    int nId;
    const char* pszText;
};

const ResString s_strings[] = {
    {IDS_ABOUTBOX, "&About Lintara..."},
};

}  // namespace

const DlgTemplate* FindDlgTemplate(int nId) {
    for (const DlgTemplate& t : s_templates) {
        if (t.nId == nId) {
            return &t;
        }
    }
    return nullptr;
}

std::string LoadResString(int nId) {
    for (const ResString& s : s_strings) {
        if (s.nId == nId) {
            return s.pszText;
        }
    }
    return std::string();
}
