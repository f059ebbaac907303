// dialog_templates.cpp - dialogs 100 and 102 to 107, and string 101.
#include "dialog_templates.h"

#include <iterator>

#include "link_ids.h"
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

// Dialog 106, TCP客户端: where the server is, 连接/断开 and the reconnect above the receive
// list; the reply and send buttons under it, as the server dialog's buttons are.
const DlgControl s_ctlClient[] = {
    {IDC_LINK_HOST, CtlKind::Edit, "", 53, 18, 120, 13, kEditStyle},
    {IDC_LINK_PORT, CtlKind::Edit, "", 208, 18, 40, 13, kEditStyle},
    {IDC_LINK_CONNECT, CtlKind::PushButton, "连接", 256, 17, 50, 15, kCtlTabStop},
    {IDC_LINK_RECONNECT, CtlKind::CheckBox, "自动重连", 21, 37, 48, 10, kCtlTabStop},
    {IDC_LINK_RECONNECT_SECS, CtlKind::Edit, "", 72, 35, 24, 13, kEditStyle},
    {IDC_STATIC, CtlKind::Text, "秒", 99, 38, 10, 8, 0},
    {IDC_LINK_LOCAL, CtlKind::Text, "", 120, 38, 186, 8, kCtlNoPrefix},
    {IDC_STATIC, CtlKind::GroupBox, "服务器地址和端口号", 8, 5, 308, 50, 0},
    {IDC_STATIC, CtlKind::Text, "服务器", 21, 20, 28, 8, 0},
    {IDC_STATIC, CtlKind::Text, "端口号", 180, 20, 25, 8, 0},
    {IDC_STATIC, CtlKind::FramedText, "数据接受区", 11, 60, 304, 186, kCtlSunken},
    {IDC_LIST_RECV, CtlKind::ListBox, "", 22, 74, 288, 166,
     kListStyle | kCtlExtendedSel | kCtlHScroll},
    {IDC_CHECK_AUTOREPLY, CtlKind::CheckBox, "自动回复", 22, 263, 48, 10, kCtlTabStop},
    {IDC_LINK_REPLY_TEXT, CtlKind::PushButton, "回复内容…", 72, 260, 50, 17, kCtlTabStop},
    {IDC_LINK_SEND, CtlKind::PushButton, "发送…", 150, 260, 50, 17, kCtlTabStop},
    {IDC_BTN_CLEAR, CtlKind::PushButton, "清空接收区", 220, 260, 50, 17, kCtlTabStop},
    {IDC_STATUS_LINE, CtlKind::Text, "", 11, 278, 304, 9, kCtlNoPrefix},
};

// The host field takes the extra width, and what stands right of it moves with it.
const ResizeRule s_resizeClient[] = {
    {0, 100, 0, 0},    // host
    {100, 0, 0, 0},    // port
    {100, 0, 0, 0},    // 连接
    {0, 0, 0, 0},      // 自动重连
    {0, 0, 0, 0},      // seconds
    {0, 0, 0, 0},      // 秒
    {0, 100, 0, 0},    // local end
    {0, 100, 0, 0},    // group
    {0, 0, 0, 0},      // 服务器
    {100, 0, 0, 0},    // 端口号
    {0, 100, 0, 100},  // 数据接受区 frame
    {0, 100, 0, 100},  // receive list
    {0, 0, 100, 0},    // 自动回复
    {0, 0, 100, 0},    // 回复内容…
    {50, 0, 100, 0},   // 发送…
    {75, 0, 100, 0},   // 清空接收区
    {0, 100, 100, 0},  // status line
};
static_assert(std::size(s_resizeClient) == std::size(s_ctlClient));

// Dialog 107, UDP: the local port and where sends go above the receive list.
const DlgControl s_ctlUdp[] = {
    {IDC_LINK_LOCAL_PORT, CtlKind::Edit, "", 56, 18, 40, 13, kEditStyle},
    {IDC_LINK_BIND, CtlKind::PushButton, "绑定", 102, 17, 50, 15, kCtlTabStop},
    {IDC_LINK_HOST, CtlKind::Edit, "", 56, 36, 110, 13, kEditStyle},
    {IDC_LINK_PORT, CtlKind::Edit, "", 194, 36, 40, 13, kEditStyle},
    {IDC_LINK_ANSWER_LAST, CtlKind::CheckBox, "回复最后发送方", 21, 55, 76, 10, kCtlTabStop},
    {IDC_LINK_BROADCAST, CtlKind::CheckBox, "允许广播", 104, 55, 50, 10, kCtlTabStop},
    {IDC_LINK_LOCAL, CtlKind::Text, "", 160, 20, 146, 8, kCtlNoPrefix},
    {IDC_STATIC, CtlKind::GroupBox, "本地端口和目标地址", 8, 5, 308, 65, 0},
    {IDC_STATIC, CtlKind::Text, "本地端口", 21, 20, 32, 8, 0},
    {IDC_STATIC, CtlKind::Text, "目标地址", 21, 38, 32, 8, 0},
    {IDC_STATIC, CtlKind::Text, "端口", 172, 38, 18, 8, 0},
    {IDC_STATIC, CtlKind::FramedText, "数据接受区", 11, 76, 304, 170, kCtlSunken},
    {IDC_LIST_RECV, CtlKind::ListBox, "", 22, 90, 288, 150,
     kListStyle | kCtlExtendedSel | kCtlHScroll},
    {IDC_CHECK_AUTOREPLY, CtlKind::CheckBox, "自动回复", 22, 263, 48, 10, kCtlTabStop},
    {IDC_LINK_REPLY_TEXT, CtlKind::PushButton, "回复内容…", 72, 260, 50, 17, kCtlTabStop},
    {IDC_LINK_SEND, CtlKind::PushButton, "发送…", 150, 260, 50, 17, kCtlTabStop},
    {IDC_BTN_CLEAR, CtlKind::PushButton, "清空接收区", 220, 260, 50, 17, kCtlTabStop},
    {IDC_STATUS_LINE, CtlKind::Text, "", 11, 278, 304, 9, kCtlNoPrefix},
};

const ResizeRule s_resizeUdp[] = {
    {0, 0, 0, 0},      // local port
    {0, 0, 0, 0},      // 绑定
    {0, 100, 0, 0},    // target host
    {100, 0, 0, 0},    // target port
    {0, 0, 0, 0},      // 回复最后发送方
    {0, 0, 0, 0},      // 允许广播
    {0, 100, 0, 0},    // local end
    {0, 100, 0, 0},    // group
    {0, 0, 0, 0},      // 本地端口
    {0, 0, 0, 0},      // 目标地址
    {100, 0, 0, 0},    // 端口
    {0, 100, 0, 100},  // 数据接受区 frame
    {0, 100, 0, 100},  // receive list
    {0, 0, 100, 0},    // 自动回复
    {0, 0, 100, 0},    // 回复内容…
    {50, 0, 100, 0},   // 发送…
    {75, 0, 100, 0},   // 清空接收区
    {0, 100, 100, 0},  // status line
};
static_assert(std::size(s_resizeUdp) == std::size(s_ctlUdp));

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
    {IDD_TCP_CLIENT, "TCP客户端", 326, 287, s_ctlClient, std::size(s_ctlClient), kMainStyle, kFont,
     8, ID_DLG_OK, ID_DLG_CANCEL, s_resizeClient},
    {IDD_UDP, "UDP", 326, 287, s_ctlUdp, std::size(s_ctlUdp), kMainStyle, kFont, 8, ID_DLG_OK,
     ID_DLG_CANCEL, s_resizeUdp},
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
