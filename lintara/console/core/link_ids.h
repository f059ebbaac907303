// link_ids.h - numbers of the TCP client and UDP windows and of their own controls; the receive
// list, the automatic reply's check box, 清空接收区 and the status line keep the server dialog's.
#pragma once

#define IDD_TCP_CLIENT 106
#define IDD_UDP 107

// Both windows: where the peer is.
#define IDC_LINK_HOST 1040
#define IDC_LINK_PORT 1041
// TCP客户端: 连接/断开, the reconnect check box and its seconds, the local end once connected.
#define IDC_LINK_CONNECT 1042
#define IDC_LINK_RECONNECT 1043
#define IDC_LINK_RECONNECT_SECS 1044
#define IDC_LINK_LOCAL 1045
// Both: 发送… and 回复内容….
#define IDC_LINK_SEND 1046
#define IDC_LINK_REPLY_TEXT 1047
// UDP: the local port, 绑定/关闭, answering the last sender, broadcast.
#define IDC_LINK_LOCAL_PORT 1048
#define IDC_LINK_BIND 1049
#define IDC_LINK_ANSWER_LAST 1050
#define IDC_LINK_BROADCAST 1051

// The server dialog's menu entries and accelerators that open the windows: in the system menu,
// so multiples of 16 below 0xF000, as IDM_ABOUTBOX.
#define ID_OPEN_TCP_CLIENT 0x0020
#define ID_OPEN_UDP 0x0030
